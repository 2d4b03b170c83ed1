#pragma once
// The assets of the previous fiscal year copied into the open one with their
// movements, and with the accounts and VAT rates they use that the open year
// lacks. An open-year asset of the same description is replaced.
#include <string>
#include <vector>

namespace zel::db {
class Transaction;
}

namespace zelvora {

struct TCespiteAnnoPrima {
    int ID_CES = 0;          // in the previous year
    std::string DESCRIZIONE;
    int P_ID_CES = 0;        // the open year's asset of exactly that description (0: none)
    bool IMPORTA = false;
};

// The previous year's assets with a description, each with its open-year match.
std::vector<TCespiteAnnoPrima> CespitiAnnoPrima(zel::db::Transaction& prima, zel::db::Transaction& aperto);

// Copies one asset from `prima` into `aperto` (replacing its match): a new key,
// its accounts and VAT rate made available, its movements with ANNO + 1 and the
// purchases' sale links following the new keys. The texts ("code - description")
// of the accounts added go to `aggiunti`. Returns the new key.
int ImportaCespite(zel::db::Transaction& prima, zel::db::Transaction& aperto, const TCespiteAnnoPrima& c,
                   std::vector<std::string>& aggiunti);

}  // namespace zelvora
