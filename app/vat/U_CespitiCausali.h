#pragma once
// The accounting causal each kind of asset posting uses (CESPITI_CAUSALI).
#include "platform/db/Dataset.h"

namespace zel::db {
class Transaction;
}

namespace zelvora {

// ID_CESPITI_CAUSALI, SCRITTURA, ID_CAUS and the causal's DESCON, by kind.
zel::db::Dataset CaricaCausaliCespiti(zel::db::Transaction& tr);
// The causal of one kind (0: none).
void SalvaCausaleCespiti(zel::db::Transaction& tr, int ID_CESPITI_CAUSALI, int ID_CAUS);

}  // namespace zelvora
