#pragma once
// TCespite: the arithmetic of a fixed asset over its movement rows
// (AMMORTAMENTO): running value, accumulated depreciation and residual, the
// next depreciation instalment, the depreciation charged on one purchase, and
// the label of an account. It keeps no state: every operation works on its
// arguments and on the caller's transaction, which decides what is committed.
//
// Rows of one asset are taken in the order DATA, RATA, ID_AMM.
#include <optional>
#include <string>

#include "platform/core/Currency.h"
#include "platform/core/DateTime.h"

namespace zel::db {
class Transaction;
}

namespace zelvora {

// Operations a movement can carry (OPERAZIONICES.ID_OP); any other is a free movement.
inline constexpr int OpAcquisto = 1;
inline constexpr int OpVendita = 2;
inline constexpr int OpAmmortamento = 3;

// Depreciation types (CESPITI.TIPOAMMORTAMENTO). "Ridotto" is offered by the register
// but has no rate: no instalment or plan is computed for it.
enum class TTipoAmmortamento : int { Ordinario = 0, Anticipato = 1, Accelerato = 2, Costante = 3, Totale = 4, Ridotto = 5 };

// The next instalment of an asset.
struct TRAmmortamento {
    zel::Currency Perc;  // percent: 12.5 for 12.5 %
    zel::Currency quota;
    zel::TDateTime Data;
    std::string Descrizione;
    int Rata = 0;
};

class TCespite {
public:
    // Rewrites IMPORTO_AGGIORNATO of every row with a value change (the running
    // sum of VARIAZIONE_IMPORTO); rows without a change keep what they hold.
    static void CalcolaValore(zel::db::Transaction& tr, int ID_CES);

    // Rewrites TOT_ACC (the running fund) and RESIDUO_AMM (running value less
    // the fund) of every row with a provision. The fund is the provisions less
    // the fund released by sales (UTILIZZAZIONE): a sale's fund row lowers the
    // value by what it releases, so the fund must drop with it.
    static void CalcolaAmmortamento(zel::db::Transaction& tr, int ID_CES);

    // The next instalment; reads only. The base is the value less the part that
    // is not depreciable; a purchase added in the instalment's year (after the
    // first) takes the type's first-year rate, the rest the year's rate, and Perc
    // is then the instalment's share of the base. An instalment over the residual
    // (base less fund) is the residual, with the percentage that brings the
    // asset's percentages to 100.
    // nullopt for a type with no rate rule (0..4 are known) or an asset that does
    // not exist.
    static std::optional<TRAmmortamento> ProssimoAmmortamento(zel::db::Transaction& tr, int ID_CES);

    // The depreciation charged on a purchase of ACQ by the asset's instalments
    // (operation 3) dated DATA or later: the sum of ACQ × PERC/100 rounded to
    // cents, halves away from zero, row by row.
    static zel::Currency CalcolaAmmortato(zel::db::Transaction& tr, int ID_CES, zel::Currency ACQ, zel::TDateTime DATA);

    // "<code> - <description>" of an account of PDC_IT; " - " for an empty code
    // or one the chart does not hold.
    static std::string DesPdc(zel::db::Transaction& tr, const std::string& xxx);

    // The percentage of the instalment number n + 1 (n instalments charged) of a
    // type, before the cap at the residual; nullopt for an unknown type.
    static std::optional<zel::Currency> PercentualeRata(int tipo, int n, zel::Currency ordinaria, zel::Currency accelerata);
};

}  // namespace zelvora
