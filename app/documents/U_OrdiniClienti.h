#pragma once
// Delivering open customer orders ("Ordini clienti"): the customers with open order
// lines, their orders and lines, the quantity to deliver per line, the charges and
// discount the orders still have to give, and the delivery rows for a new sales
// document. A delivery row points back to its order line (ID_ORD): once the
// document is saved the triggers raise the line's delivered quantity (QLORDA) and
// lower the item's quantity on customer order.
#include <array>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "app/records/U_DatiAggiuntivi.h"
#include "app/records/U_Tipi_Per_Rec.h"
#include "app/records/recDOCDET.h"
#include "platform/core/Currency.h"

namespace zelvora {

struct TClienteOrdini {
    int ID_CLI = 0;
    std::string RAG;
};
// Customers with open order lines; `esaudito`: fulfilled lines count as open too.
std::vector<TClienteOrdini> ClientiConOrdini(zel::db::Transaction& tr, bool esaudito);

struct TOrdineAperto {
    int ID_DOC = 0;
    std::string Descrizione;  // "Ordine Cliente N°12/A Del:03/03/2026"
};
std::vector<TOrdineAperto> OrdiniAperti(zel::db::Transaction& tr, int ID_CLI, bool esaudito);

struct TRigaOrdineCliente {
    rDOCDET Riga;  // the order line as stored
    int ID_DOC = 0, ID_DES = 0;
    std::string Articolo, documento, CODA, CODN, LOTTO, NSERIE, LOTTO_ALTRO, LOTTO_DATA;
    std::string DATA1, DATA2, CHAR1, CHAR2, CHAR3, TAGLIA, COLORE, ALTRO;
    int LOGIC1 = 0, LOGIC2 = 0;
    // The order's destination (its address and town also in the group caption) and
    // its charges and discount, for the group caption.
    std::string D_RAG, D_INDI, D_CAP, D_NAZIONE, D_PROV, D_LOCALITA, SCONTO;
    std::array<zel::Currency, 3> SP{}, SP_PER{};
    zel::Currency SCONTOC;
    zel::Currency GIACENZA;
    std::optional<zel::Currency> QTA;  // quantity to deliver; empty until given
    zel::Currency DaConsegnare() const { return Riga.QUANTITA() - Riga.QLORDA(); }
};
// The customer's open lines of orders (types 6 and 14), by date, number and line.
std::vector<TRigaOrdineCliente> RigheOrdiniCliente(zel::db::Transaction& tr, int ID_CLI, bool esaudito);

// The group caption of a line's order: `documento`, then with `destinazione` " ->> "
// and the destination's address and town, with `spese` each charge (its percentage
// when it has one, else its amount when not 0) after its name, with `sconti` the
// order's discounts.
std::string DescrizioneOrdine(const TRigaOrdineCliente& r, bool destinazione, bool spese, bool sconti,
                              const std::array<std::string, 3>& nomiSpese);

// "Consegna tutto il possibile >>>": every line of an item in stock delivers what is
// still open, up to the stock; lines without stock keep their quantity.
void ConsegnaTuttoIlPossibile(std::vector<TRigaOrdineCliente>& righe);
// "Consegna tutto >>>": every line delivers what is still open.
void ConsegnaTutto(std::vector<TRigaOrdineCliente>& righe);
// The orders some line delivers from (QTA > 0), in first-seen order.
std::vector<int> OrdiniInConsegna(const std::vector<TRigaOrdineCliente>& righe);

// One row of the charges panel: "O" an order, "F" a document that already delivered
// from it (amounts and discount negated, its name prefixed "-> ").
struct TRigaSpese {
    std::string TIPO, Documento;
    std::array<zel::Currency, 3> SP{}, SP_PER{};
    zel::Currency SCONTOC;
    std::string SCONTO;
};
struct TSpeseOrdini {
    std::vector<TRigaSpese> Righe;
    // Proposed for the new document: amounts still to charge (never below 0), the
    // first order's percentages, the discount left (may be negative) and percentage.
    std::array<zel::Currency, 3> SP{}, SP_PER{};
    zel::Currency SCONTOC;
    std::string SCONTO;
};
// A charge given as a percentage counts 0 as an amount.
TSpeseOrdini CalcolaSpese(zel::db::Transaction& tr, const std::vector<int>& ordini);

// The movement kind of a delivery row of item ID_AAA under a document name: the
// name's kind, or when that is "S" the item's own (CS_ARTICOLO).
std::string MovimentoRiga(zel::db::Transaction& tr, int ID_AAA, int ID_NOMEDOC);

// "Trasforma in:": the names of the document types a delivery may become.
struct TNomeDocConsegna {
    int ID_NOMEDOC = 0;
    std::string TIPODOC, NOMEDOC;
};
std::vector<TNomeDocConsegna> NomiDocConsegna(zel::db::Transaction& tr);

// The rows a delivery writes: one per line with a quantity other than 0 (negative
// ones too), in order, numbered from `ordDa`.
// Warehouse: the head's when ≥ 1, else the item's. Amounts with the company's
// amount decimals.
std::vector<rDOCDET> RigheDiConsegna(zel::db::Transaction& tr, const std::vector<TRigaOrdineCliente>& righe,
                                     int ID_NOMEDOC, int ID_M, int ordDa);
// The user columns of the rows (DOCDET_AGG); none when the table cannot be read.
std::vector<TColonnaAggiuntiva> ColonneAggiuntiveRighe(TSQLConnection* Dati);

// Extra values of rows not written yet, written once the document is saved: a
// delivery's by the order line delivered (every row delivering it gets them, moved
// or not), a paste's by the row's ORD.
struct TAggiuntiviInSospeso {
    std::map<int, std::map<std::string, std::string>> PerOrdine, PerRiga;  // by ID_ORD, by ORD
    bool empty() const { return PerOrdine.empty() && PerRiga.empty(); }
    void clear() {
        PerOrdine.clear();
        PerRiga.clear();
    }
};
// Adds to `sospesi` the extra values of the order line each delivery row points
// to (ID_ORD); a line with nothing set adds nothing. The messages of the lines
// that could not be read are returned.
std::vector<std::string> AggiuntiviDelleConsegne(TSQLConnection& Dati, const std::vector<rDOCDET>& righe,
                                                 const std::vector<TColonnaAggiuntiva>& colonne,
                                                 TAggiuntiviInSospeso& sospesi);
// Writes `sospesi` onto the saved rows they belong to, in one transaction, and
// empties it (a failed write raises and loses them: the rows are saved already).
void ScriviAggiuntiviInSospeso(TSQLConnection& Dati, const std::vector<rDOCDET>& righe,
                               const std::vector<TColonnaAggiuntiva>& colonne, TAggiuntiviInSospeso& sospesi);

// The destination every delivered line's order shares; nullopt when they differ.
std::optional<int> DestinazioneComune(const std::vector<TRigaOrdineCliente>& righe);

// What "Gira a documento di  vendita >>>" hands to the document that receives the
// delivery: the customer, the document name, the proposed charges and discount and
// the lines shown (those with a quantity other than 0 are delivered).
struct TConsegnaOrdini {
    int ID_CLI = 0, ID_NOMEDOC = 0;
    std::array<zel::Currency, 3> SP{}, SP_PER{};
    zel::Currency SCONTOC;
    std::string SCONTO;
    std::vector<TRigaOrdineCliente> Righe;
};

// "Esaudito" of an order line, written at once.
void ImpostaEsauditoCliente(zel::db::Transaction& tr, int ID_DOCDET, bool esaudito);

}  // namespace zelvora
