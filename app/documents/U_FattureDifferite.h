#pragma once
// Deferred invoicing: the transport documents still to invoice up to a date, and
// the generator that turns a customer's ticked ones into deferred invoices (type
// 10). A customer that groups its notes (CCC.RAGGB) gets one invoice per group of
// bank, payment, invoice document name, discount texts, the customer discount's
// kind (on the rows or on the total) and rows' payment class; otherwise one per
// note and payment class. An invoice applies the customer discount as its notes did. The invoice's rows stay rows of their
// notes (DOCDET.ID_FATT); a note is invoiced while its FLAG holds its invoice.
//
// Each invoice is one unit of work: head, rows attached, notes flagged, totals and,
// for a definitive run, the number taken from its series and the journal entry.
// A failed invoice leaves its notes to invoice. A trial run numbers from a copy of
// the counters and runs inside the caller's transaction, which the caller rolls
// back once the invoices were shown: nothing of a trial outlives it.
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "app/records/U_Tipi_Per_Rec.h"
#include "platform/core/Currency.h"
#include "platform/core/DateTime.h"

namespace zelvora {

// A transport document still to invoice, as the selection tree lists it.
struct TDdtDaFatturare {
    int ID_DOC = 0;
    int ID_CLI = 0;
    std::string Cliente;      // CCC.RAG
    std::string Descrizione;  // NOMEDOC, NUMDOC, ALFADOC and DATDOC joined by blanks
    zel::Currency Totale, TotImp;
    int ID_DES = 0;
    std::string Destinazione;  // destination name, a blank, its address
};

// The notes of types 0 and 13, not invoiced, whose transport causal invoices
// (CT.SF = 1), dated up to `finoAl`: by customer name, customer, number.
std::vector<TDdtDaFatturare> DdtDaFatturare(const TAmbienteRecord& amb, zel::TDateTime finoAl);

// The selection list of the window: a line per customer, per destination (work-site
// mode only) and per note, indented by level. Ticking a line ticks the lines below
// it; the ticked notes are handed to the generator per customer (and destination).
struct TVoceSelezione {
    int Livello = 0;  // 0 customer, 1 destination, 2 note (1 without work sites)
    int ID_CLI = 0, ID_DES = 0, ID_DOC = 0;
    std::string Testo;
    zel::Currency Totale, TotImp;
    bool Ch = false;
};
class TSelezioneDdt {
public:
    void Carica(const std::vector<TDdtDaFatturare>& ddt, bool cantieri);
    const std::vector<TVoceSelezione>& Voci() const { return voci_; }
    // Line i and every line below it of a deeper level take `v`.
    void Spunta(std::size_t i, bool v);
    // The ticked notes, one list per customer (per customer and destination with
    // work sites), in list order.
    std::vector<std::pair<int, std::vector<int>>> Selezione() const;
    // Sum of the ticked notes' totals and taxable amounts.
    zel::Currency Totale() const;
    zel::Currency Imponibile() const;

private:
    std::vector<TVoceSelezione> voci_;
    bool cantieri_ = false;
};

// The payment terms' charge or discount of an invoice head.
struct TSpesePagamento {
    std::string PAG_SCO;  // a discount percentage, as text
    zel::Currency PAG_SP, PAG_PER;
    int PAG_IVA = 0;
};
// The charge of payment `ID_PAG` on a document of type ID_TIPODOC whose head VAT
// is `ivaTesta`: nothing for types other than 2, 3, 4, 5, 10; an amount charge
// (SPE_SCO 1) is IMP_SPESE, times the instalments for expense 1 (the collection
// charge per bill); a discount (SPE_SCO -1) its percentage.
TSpesePagamento SpesePagamento(zel::db::Transaction& tr, int ID_TIPODOC, int ID_PAG, int ivaTesta);

struct TAmbienteFattureDifferite {
    TAmbienteRecord Rec;
    // The PDF of a posted invoice beside its journal entry (unset: none written).
    std::function<void(int ID_DOC, int ID_PN)> PdfPrimaNota;
};

class TGeneratoreFattureDifferite {
public:
    // `prova`: a trial run (numbers from a copy of the counters, no posting).
    TGeneratoreFattureDifferite(const TAmbienteFattureDifferite& amb, zel::TDateTime finoAl, bool prova);

    // The invoices of one customer's notes (`ddt`, in the order listed). Notes that
    // are no longer to invoice (another workstation invoiced them) are left out.
    void FatturaCliente(int ID_CLI, const std::vector<int>& ddt);

    // The invoices created so far, in creation order.
    const std::vector<int>& ListaFatture() const { return fatture_; }

private:
    struct Ddt;
    void CreaFattura(const std::vector<const Ddt*>& gruppo, int classe);

    TAmbienteFattureDifferite amb_;
    zel::TDateTime finoAl_;
    bool prova_;
    std::map<int, int> numeri_;         // trial: ID_NUM -> next number, a copy of NUMERAZIONE
    std::set<int> speseAddebitate_;     // notes whose expenses and cash discount an invoice took
    std::set<int> serieFuoriData_;      // series whose dates "Fino al" would put out of order
    std::vector<int> fatture_;
};

}  // namespace zelvora
