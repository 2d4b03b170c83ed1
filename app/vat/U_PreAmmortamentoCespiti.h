#pragma once
// The yearly depreciation run: the preview of one entry of two lines per asset
// that still has something to depreciate and no instalment at the year end yet,
// and the writing of one previewed asset (entry, instalment movement, fund).
#include <string>
#include <vector>

#include "platform/core/Currency.h"
#include "platform/core/DateTime.h"

namespace zel::db {
class Transaction;
}

namespace zelvora {

struct TRigaAnteprimaAmmortamento {
    int ID_CES = 0;
    zel::TDateTime DATA{};           // the fiscal year's last day
    std::string DESCRIZIONE;         // "Amm.to " + the asset's description
    std::string CCO1, DES1, CCO2, DES2;
    zel::Currency D1, A1, D2, A2;    // D1 = A2 = the instalment
    std::string ammDESCRIZIONE;
    zel::Currency ammPERC, ammQUOTA;
    int ammOPERAZIONE = 3;
    int ammRATA = 0;
};

struct TAnteprimaAmmortamento {
    std::vector<TRigaAnteprimaAmmortamento> Righe;
    // For a single asset: why it gives no row ("" when it may give one).
    std::string Info;
    // Assets left out with a warning (unknown depreciation type).
    std::vector<std::string> Avvisi;
};

// The preview of asset `ID_CES` (0: every asset) for the year ending `fine`.
// An asset qualifies when its fund (provisions less what sales released) is
// below its value and it has no instalment dated `fine`; then its next
// instalment, when above 0, gives a row.
TAnteprimaAmmortamento GeneraAnteprimaAmmortamento(zel::db::Transaction& tr, int ID_CES, zel::TDateTime fine);

// Writes one previewed asset: the journal entry (no causal, neither customer nor
// supplier, protocol 0), the instalment movement on its debit line, then the
// asset's running fund. Returns the entry's key. Everything in `tr`.
int ScriviAmmortamento(zel::db::Transaction& tr, const TRigaAnteprimaAmmortamento& r);

}  // namespace zelvora
