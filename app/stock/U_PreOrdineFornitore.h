#pragma once
// The reorder proposal ("Importa ordine fornitore"): supplier by supplier, the
// items whose availability (stock + on order from suppliers - on order by
// customers) is below their minimum stock, with the quantity the database
// proposes. The user ticks suppliers and items and adjusts the quantities; each
// chosen supplier then gets one supplier order, written by the order's own save
// (header, lines and number in one transaction).
#include <cstddef>
#include <string>
#include <vector>

#include "app/records/U_Tipi_Per_Rec.h"
#include "platform/core/Currency.h"
#include "platform/core/DateTime.h"

namespace zelvora {

struct TFornitoreDaOrdinare {
    int ID_FOR = 0;
    std::string RAG, URAG;
    int SCEGLI = 0;
    int ID_PAG = 0, ID_BAN = 0;
};

struct TArticoloDaOrdinare {
    int ID_AAA = 0, ID_FOR = 0;
    std::string CODN, CODA, DES, TAGLIA, COLORE, ALTRO;
    zel::Currency ACQ, ORD_CLI, ORD_FOR, GIACENZA, SCORTA, RIORD;
    int EVAS = 0;  // days to delivery
    zel::Currency DA_ORDINARE;
    int ORDINA = 0;
    int ID_UM = 0, ID_AAA_FOR = 0;
    zel::Currency ACQ_FOR;  // the supplier's price (0 when it has none)
};

struct TEsitoPreOrdine {
    std::vector<int> Ordini;  // ID_ORD of the orders written, in the order of choice
    int PrimoOrdine = 0;
    std::vector<std::string> Errori;  // one per supplier whose order was not written
};

class TPreOrdineFornitore {
public:
    explicit TPreOrdineFornitore(const TAmbienteRecord& amb, int decimali = 2);

    // Realigns the quantities on order with the open orders, then reads the
    // suppliers with something to propose. A failing realignment is returned
    // (shown by the caller) and the proposal is read all the same.
    std::vector<std::string> Apri();
    const std::vector<TFornitoreDaOrdinare>& Fornitori() const { return fornitori_; }
    // The proposal of supplier f (read on first use).
    std::vector<TArticoloDaOrdinare>& Articoli(std::size_t f);
    // Ticking a supplier ticks (or unticks) all its items and adds it to (or
    // removes it from) the chosen list, kept in the order of choice.
    void Scegli(std::size_t f, bool scelto);
    const std::vector<std::size_t>& Scelti() const { return scelti_; }
    // Items ticked and quantity proposed over supplier f's rows.
    int N(std::size_t f);
    zel::Currency Q(std::size_t f);

    // One order per chosen supplier with N > 0 and Q > 0, on document name
    // ID_NOMEDOC, dated `oggi`; a line per ticked item with a quantity above 0,
    // delivered `oggi` + EVAS days, priced at the supplier's price when a supplier
    // price list is set (listinoFornitore != 0), else at the item's purchase
    // price. A supplier with nothing to write consumes no number; a failed order
    // is written not at all and reported, the others still are.
    TEsitoPreOrdine Genera(zel::TDateTime oggi, int ID_NOMEDOC, int listinoFornitore);

private:
    const TAmbienteRecord& amb_;
    int decimali_;
    std::vector<TFornitoreDaOrdinare> fornitori_;
    std::vector<std::vector<TArticoloDaOrdinare>> articoli_;
    std::vector<bool> letti_;
    std::vector<std::size_t> scelti_;
};

}  // namespace zelvora
