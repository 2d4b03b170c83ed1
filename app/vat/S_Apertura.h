#pragma once
// The opening of the accounts: five journal entries of causal 5, dated on the
// open year's first day, mirroring the closing entries of the year before
// (assets, liabilities, customers, suppliers, the result): every line to the
// other side, 020000 becoming 010000 and, in the result's entry, 000000
// becoming 507000.
//
// The closing entries are those of causal 5 dated on the previous year's last
// day, in the order they were written; the opening needs exactly the seven of
// a closing. The five entries are one unit of work in the open year.
#include <functional>
#include <string>
#include <vector>

#include "app/vat/S_Chiusura.h"

namespace zel::db {
class Transaction;
class Connection;
}  // namespace zel::db

namespace zelvora {

// The five entries in `aperto` from the closing entries `chiusure` (keys in
// the previous year, in their order) read in `precedente`; returns their keys.
std::vector<int> ScriviAperture(zel::db::Transaction& aperto, zel::db::Transaction& precedente,
                                const std::vector<int>& chiusure, zel::TDateTime inizio);

struct TEsitoApertura {
    bool Fatta = false;
    std::string Messaggio;  // the refusal or the failure, in Italian; empty when done
    bool Chiudi = false;    // the window closes after the message (the opening was already done)
    std::vector<int> ID_PN;
};

// The whole opening: `dati` is the open year, `precedente` the year before
// (already connected). Refusals as the user reads them; a failure writes nothing.
TEsitoApertura EseguiApertura(zel::db::Connection& dati, zel::db::Connection& precedente);

}  // namespace zelvora
