#pragma once
// The due dates (SCADFA) of a journal entry: the instalments of its payment term
// turned into rows, and the writing of those rows.
//
// The instalment arithmetic itself (amounts by VAT mode, month arithmetic,
// August and Christmas moves) is the payment term's rule, CalcolaScadenze of
// app/records; this unit reads the term, signs the amounts, fills the entry's
// columns and writes them. Every write runs in the caller's transaction: a
// failed row raises, so a posting that writes due dates is all or nothing.
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/records/U_RegolePagamentiIva.h"
#include "app/records/recPN.h"
#include "platform/core/Currency.h"
#include "platform/core/DateTime.h"
#include "platform/db/Transaction.h"

namespace zelvora {

class TAnnoSeguente;

// A failed due-date write or read; the text is the message for the user.
class EScadenze : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// What the due-date rows of an entry take from the entry.
struct TScritturaScadenze {
    int ID_PN = 0;
    int CF = 0;      // 0 customer, 1 supplier, 2 account (the entry's TSOGG)
    int ID_CHI = 0;  // the entry's NSOGG (or the document's customer)
    std::optional<int> ID_AGE;  // empty: not read, a due date keeps its own
    bool Negativo = false;  // credit-note causal (ACC 1) or document type 4
    bool Assoluto = false;  // with Negativo: -|amount| (causal) instead of -amount (document)
    int NPROT = 0;          // 0: written as null
    std::string NDOC;       // the entry's NDOCALFA
    TDataNull DATDOC;
    int ID_PAG = 0;
    int IVA_PER_CASSA = 0;
    // An instalment's amount with the entry's sign.
    zel::Currency Importo(zel::Currency importo) const;
};

// -|importo| for a credit-note causal (ACC 1), else the amount unchanged.
zel::Currency SegnoImportoScadenza(int ACC, zel::Currency importo);

// The entry's columns on one of its due dates: CF, ID_CHI, NPROT, NDOC,
// DATDOC, ID_PAG, IVA_PER_CASSA, and ID_AGE when it was read. Every path that
// builds or saves an entry's due dates fills them here.
void DatiScritturaInScadenza(rSCADFA& r, const TScritturaScadenze& pn);

// The due-date rows of an entry, one per instalment of `regola` running from
// `DataInizio`, for the VAT `Imposta` and the taxable `Imponibile`: open
// (PAGATO 0), ANNO 0, no key yet (ID_SCADFA 0), amounts signed as `pn` says.
std::vector<rSCADFA> ScadenzeScrittura(const TRegolaPagamento& regola, zel::TDateTime DataInizio, zel::Currency Imposta,
                                       zel::Currency Imponibile, const TScritturaScadenze& pn);

// The payment term ID_PAG as the due-date computation reads it, in `tr`.
// Empty when the term does not exist; EScadenze("manca il n° di rate sul
// pagamento?!?") when its number of instalments is missing.
std::optional<TRegolaPagamento> LeggiRegolaPagamento(zel::db::Transaction& tr, int ID_PAG);

// The instalments of the term ID_PAG (none when it does not exist).
std::vector<TRata> CalcolaScadenzePagamento(zel::db::Transaction& tr, int ID_PAG, zel::Currency Imposta,
                                            zel::Currency Imponibile, zel::TDateTime DataInizio);

// The entry's part of its due dates as the entry holds it: subject from TSOGG
// and NSOGG, protocol, document, payment term, cash-basis flag; no agent, no sign.
TScritturaScadenze DatiScrittura(const rPN& pn);
// The same with what is read in `tr`: the agent (a customer's: the document's
// when ID_DOC >= 1, else the customer's; nobody's for other subjects) and the
// sign from the causal's ACC.
TScritturaScadenze DatiScrittura(zel::db::Transaction& tr, const rPN& pn);

// An entry posted from a document, as stored: DatiScrittura of its PN row, with
// the amounts negated for a document of type 4 (whatever the causal says).
// EScadenze when the entry or its document cannot be found.
TScritturaScadenze DatiScritturaDaDocumento(zel::db::Transaction& tr, int ID_PN);

// Inserts `righe` (each with a new key from "ID_SCADFA", written back into the
// row) and, when `seguente` is working for the previous year, a copy of each in
// the following year's database. A failed row raises EScadenze("Errore
// inserimento scadenze" + the database's text).
void ScriviScadenze(zel::db::Transaction& tr, std::vector<rSCADFA>& righe, TAnnoSeguente* seguente = nullptr);

// Computes and writes the due dates of an entry in one go; the rows written.
std::vector<rSCADFA> ScriviScadenzeScrittura(zel::db::Transaction& tr, const TScritturaScadenze& pn,
                                             zel::Currency Imposta, zel::Currency Imponibile,
                                             zel::TDateTime DataInizio, TAnnoSeguente* seguente = nullptr);

}  // namespace zelvora
