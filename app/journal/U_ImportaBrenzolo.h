#pragma once
// A marketplace seller's order file ("|" between fields; "h" head records, "r"
// line records) turned into sales documents: buyers matched with customers (or
// created once per file), lines with items (or created), charges for shipping,
// insurance and cash on delivery, the marketplace and the payment transaction
// beside the document. The import's settings are the rows of BRENZOLO_IMPOSTAZIONI.
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/records/U_Tipi_Per_Rec.h"
#include "platform/core/Currency.h"
#include "platform/core/DateTime.h"

namespace zelvora {

struct TOrdineBrenzolo {
    int ID_ORDINE = 0;
    std::optional<zel::TDateTime> DATA_ORDINE;
    std::string NOME_COMPRATORE, INDIRIZZO1, INDIRIZZO2, CAP, CITTA, Provincia, CODICE_PAESE, TELEFONO, EMAIL,
        COD_FISC, P_IVA, METODO_PAGAMENTO;
    zel::Currency SPESE_SPEDIZIONE, TOT_ORDINE, SPESE_ASSICURAZIONE, SCONTI, SPESE_CONTRASSEGNO;
    std::string NOTE, MarketPlace, TransPayPal, CAMPO_TRUE, ID_COMPRATORE;
    int ID_CLI = 0, ID_PAG = 0;
    bool Importa = true, Ordine_Presente = false, Cliente_nuovo = false;
};

struct TRigaBrenzolo {
    std::string SKU, TITOLO, CAMPO_21;
    zel::Currency QUANTITA, PREZZO;  // unit price with VAT
    int ID_ORDINE = 0;
    std::string COD;  // the item code the SKU gives
    int ID_AAA = 0;
    bool Articolo_nuovo = false;
    std::string DES;  // the item chosen by the user
};

struct TImpostazioniBrenzolo {
    int ID_NOMEDOC = 0, ID_AAA_SPEDIZIONE = 0, ID_AAA_ASSICURAZIONE = 0, ID_AAA_CONTRASSEGNO = 0;
    struct TRiga {
        int ID = 0;
        std::string IMPOSTAZIONE;
        int VALORE = 0;
    };
    std::vector<TRiga> Pagamenti;  // 'P': payment text -> payment term
    std::vector<TRiga> Prefissi;   // 'C': code prefixes removed from SKUs
};
TImpostazioniBrenzolo LeggiImpostazioniBrenzolo(const TAmbienteRecord& amb);
// Row 1 (document name), 2, 3, 4 (shipping, insurance, cash-on-delivery items).
void ScriviImpostazioneBrenzolo(const TAmbienteRecord& amb, int id, int valore);
// A new 'P' or 'C' row (key: the greatest + 1), or an existing one rewritten; its key.
int ScriviRigaBrenzolo(const TAmbienteRecord& amb, char tipo, const TImpostazioniBrenzolo::TRiga& r);
void CancellaRigaBrenzolo(const TAmbienteRecord& amb, int id);

// The SKU without the first occurrence of each prefix (any case) and without "_", 20 characters, upper case.
std::string CodiceDaSku(const std::string& sku, const std::vector<TImpostazioniBrenzolo::TRiga>& prefissi);
// "nota;marketplace;transazione": the parts, missing ones empty.
void DividiNote(const std::string& campo, std::string& note, std::string& marketplace, std::string& transazione);

struct TFileBrenzolo {
    std::vector<TOrdineBrenzolo> Ordini;
    std::vector<TRigaBrenzolo> Righe;
    bool ArticoliNuovi = false;
};
// Reads the file and matches buyers, payments, existing orders and items. A number,
// amount or date that cannot be read raises, naming the line.
TFileBrenzolo LeggiFileBrenzolo(const TAmbienteRecord& amb, const TImpostazioniBrenzolo& imp, const std::string& file);

// One document for every order ticked, each order (its new customer, new items,
// document and extra data) in one transaction; an order that fails is rolled back
// whole and listed, the others go on. A buyer created for one order serves the
// later orders of the same name in the file. Returns the failures.
std::vector<std::string> CreaDocumentiBrenzolo(const TAmbienteRecord& amb, const TImpostazioniBrenzolo& imp,
                                               TFileBrenzolo& f);

}  // namespace zelvora
