#pragma once
// The clipboard payload: an item, a goods receipt, a sales document or a supplier
// order as the program's XML text (UTF-8, one element a line, CR LF), each kind
// under its own clipboard format, so that a record copied in one company (or one
// instance of the program) is pasted into another. Writers and readers of every
// kind live here; the windows put the text on the clipboard and take it back.
//
// Values: texts in a CDATA section (a "]]>" inside is split across two sections),
// numbers with a decimal comma and no grouping, dates dd/mm/yyyy, null as nothing.
// Readers take a record's values by position, as the format has always been read;
// only the extra columns of a document row are matched by name.
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "app/core/U_ZelFunctionChiavi.h"
#include "app/records/U_DatiAggiuntivi.h"
#include "app/records/recDOCDET.h"
#include "platform/core/Currency.h"
#include "platform/core/DateTime.h"
#include "platform/db/Value.h"

namespace zel::db {
class Transaction;
}

namespace zelvora {

enum class TTipoAppunti { Nessuno, Articolo, Carico, Documento, OrdineFornitore };

// The clipboard format of a kind: "ARTICOLO_STR", "CARICO_DET_STR", "DOCUMENTO_STR",
// "ORDINE_FORNITORI_STR" ("" for none).
const char* FormatoAppunti(TTipoAppunti tipo);
// What a payload text holds, by its root element.
TTipoAppunti TipoAppunti(const std::string& testo);
// The question asked before pasting rows of that kind ("" for an item or nothing).
std::string DomandaIncolla(TTipoAppunti tipo);

// The item with its price and stock rows.
std::string CopiaArticolo(zel::db::Transaction& tr, int ID_AAA);
// A new item from the payload: a new key (newID_AAA) and number, no stock or
// costs, on the till and the e-shop; its price rows and its warehouses (at 0).
// Returns its key; 0 when the text holds no item. A write that fails raises,
// and the caller's unit of work undoes the rest.
int IncollaArticolo(zel::db::Transaction& tr, const TGeneratori& gen, const std::string& testo);
// The goods receipt: its header and rows.
std::string CopiaCarico(zel::db::Transaction& tr, int ID_CARICO);
// The sales document: its header and its rows in ORD order, each followed by the
// company's extra row columns `agg` (DOCDET_AGG, from the catalogue).
std::string CopiaDocumento(zel::db::Transaction& tr, int ID_DOC, const std::vector<TColonnaAggiuntiva>& agg);
// The supplier order: its header and rows, a free-text row with its text (RL).
std::string CopiaOrdineFornitore(zel::db::Transaction& tr, int ID_ORD);

// One record of a payload table: values by position, with their element names.
struct TRigaAppunti {
    std::vector<std::string> Nomi, Valori;
    std::string Testo(std::size_t i) const;
    std::optional<int> Intero(std::size_t i) const;
    zel::db::Value Chiave(std::size_t i) const;  // null when empty
    zel::Currency Importo(std::size_t i) const;  // 0 when empty
    std::optional<zel::TDateTime> Data(std::size_t i) const;
};
// The records of a table of the payload (a one-record table gives one), parsed
// without network or external entities; a malformed text raises zel::xml::XmlError.
std::vector<TRigaAppunti> RigheAppunti(const std::string& testo, const char* tabella);

// What a paste into a sales document needs of the document.
struct TDestinazioneIncolla {
    std::string CS;                 // the document's movement code
    int ID_M = 0, ID_M2 = 0;        // its name's warehouses
    int ID_IVA_CLI = 0;             // the customer's VAT code
    int ID_LISTINO = 0;             // the customer's price list
    int OrdMassimo = 0;             // the highest ORD of its rows (0: none)
    int DecimaliImporti = 2;        // the company's amount decimals
    int IvaRigheLibere = 0;         // the company's VAT code of free-text rows
};
// Reads the name's warehouses, the customer's VAT code and price list and the
// company's settings; CS and OrdMassimo are the caller's.
TDestinazioneIncolla DestinazioneIncolla(zel::db::Transaction& tr, int ID_NOMEDOC, int ID_CLI);

struct TRigaIncollata {
    rDOCDET Riga;
    std::map<std::string, std::string> Aggiuntivi;  // extra row columns by name (upper case)
};
struct TIncollaDocumento {
    std::vector<TRigaIncollata> Righe;
    std::vector<std::string> Errori;  // one per row left out, saying which and why
};
// The rows of a document, supplier order or goods receipt on the clipboard as new
// rows of a sales document. A document's rows come as they were (new keys, the
// target's movement code, not invoiced, no quantity ordered); an order's or a
// receipt's rows are priced again for the document's customer. They follow the
// document's rows (ORD from OrdMassimo + 1). A row naming an item this company
// lacks, or an extra column it lacks, is left out and said in Errori. `agg`: the
// company's extra row columns. Another kind gives nothing.
TIncollaDocumento RigheDocumentoDaAppunti(const TAmbienteRecord& amb, zel::db::Transaction& tr,
                                          const std::string& testo, const TDestinazioneIncolla& d,
                                          const std::vector<TColonnaAggiuntiva>& agg);

}  // namespace zelvora
