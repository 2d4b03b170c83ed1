#pragma once
// The annual VAT: the registers' work tables of the connection filled for the
// whole fiscal year, by registration date and without the cash-basis step, for
// the annual templates. Database errors reach the caller.
#include <string>

#include "platform/core/DateTime.h"

namespace zel::db {
class Transaction;
}

namespace zelvora {

// Refills PN_REGISTRI_IVA, REIV_REGISTRI_IVA, REGISTRI_IVA_TOTALI and
// PN_REGISTRI_IVA_ESCLUSI of this connection with [Dal, Al].
void EstraiIvaAnnuale(zel::db::Transaction& tr, zel::TDateTime Dal, zel::TDateTime Al);

// The annual templates' folder: the last "45-..." folder of the report folder, with
// a trailing '/'; empty when there is none.
std::string CartellaIvaAnnuale(const std::string& reportDir);

}  // namespace zelvora
