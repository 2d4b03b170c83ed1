#pragma once
// The year-end closing of the accounts: seven journal entries of causal 5, dated
// on the fiscal year's last day, that bring every account of the open year to a
// zero balance (costs and revenues into 000000, the result into 508000 or
// 508100, customers, suppliers and the other accounts into 020000).
//
// The seven entries are one unit of work: each balance query sees the entries
// written before it in the same transaction, and a failure anywhere leaves none.
#include <optional>
#include <string>
#include <vector>

#include "platform/core/Currency.h"
#include "platform/core/DateTime.h"

namespace zel::db {
class Transaction;
class Connection;
}  // namespace zel::db

namespace zelvora {

// One line of the entry being built (the in-memory table Scrittura).
struct TRigaChiusura {
    std::string cco;
    std::string DA;  // "D" or "A"
    zel::Currency cifra;  // never negative
};

// Why the year's entries cannot take causal 5: it is missing, or it has a VAT
// register; empty when they can. Closing and opening refuse with it.
std::string CausaleChiusureMancante(zel::db::Transaction& tr);

// The fiscal-year start of a database (APP row 8), nullopt when it is empty or no date.
std::optional<zel::TDateTime> InizioEsercizioDi(zel::db::Transaction& tr);

// Writes one entry of causal 5 dated `data`: the header even without lines,
// then the lines with an amount, in order. Returns its key.
int ScriviScritturaAnnuale(zel::db::Transaction& tr, const std::vector<TRigaChiusura>& righe,
                           const std::string& descrizione, zel::Currency totale, zel::TDateTime data);

// The entries of causal 5 (key, registration number, date), by key.
struct TScritturaCausale5 {
    int ID_PN = 0;
    int NREG = 0;
    zel::TDateTime DATREG{};
};
std::vector<TScritturaCausale5> ScrittureCausale5(zel::db::Transaction& tr);

// The refusal when the closing was done: the last causal-5 entry is dated `fine`;
// the message names the earliest entry of that final run. Empty otherwise.
std::string ChiusuraGiaEseguita(zel::db::Transaction& tr, zel::TDateTime fine);

// The seven entries in `tr`, in their order; returns their keys.
std::vector<int> ScriviChiusure(zel::db::Transaction& tr, zel::TDateTime fine);

struct TEsitoChiusura {
    bool Fatta = false;
    std::string Messaggio;  // the refusal or the failure, in Italian; empty when done
    std::vector<int> ID_PN;
};

// The whole closing on `dati` in one transaction: dates, refusal, the seven
// entries, commit. A failure rolls everything back and says why.
TEsitoChiusura EseguiChiusura(zel::db::Connection& dati);

}  // namespace zelvora
