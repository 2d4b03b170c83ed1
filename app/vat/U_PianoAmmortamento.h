#pragma once
// The depreciation plan: the yearly instalments that depreciate an amount
// completely from its entry into service, by type and rates. Amounts are the
// exact product rounded to cents (halves away from zero); percentages are kept
// to cents, so half of 15 % is 7.50. The last row takes what is left, amount and
// percentage, so a plan always adds up to the amount and to 100 %.
#include <string>
#include <vector>

#include "platform/core/Currency.h"
#include "platform/core/DateTime.h"

namespace zelvora {

struct TRigaPiano {
    int N = 0;             // instalment number, from 1
    zel::TDateTime data;   // 31 December of the instalment's year
    zel::Currency importo, Aliq, Acc, Residuo;
};

// C the amount, E the entry into service, tipo 0..4 (TTipoAmmortamento), o and x
// the ordinary and accelerated rates in percent. An amount of 0 or less gives the
// first row only; a yearly amount that rounds to 0 closes the plan at once with
// the rest; an unknown type gives no rows.
std::vector<TRigaPiano> PianoAmmortamento(zel::Currency C, zel::TDateTime E, int tipo, zel::Currency o, zel::Currency x);

// Why a plan of type `tipo` cannot be simulated with these rates (the user's
// message), "" when it can: types 0, 1 and 3 need the ordinary rate, type 2 the
// accelerated one.
std::string VerificaAliquotePiano(int tipo, zel::Currency o, zel::Currency x);

}  // namespace zelvora
