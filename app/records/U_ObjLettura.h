#pragma once
// How a lookup object reads its one row: a query on the main connection, each
// selected column into the field of the same name. A failure shows the class's
// warning and leaves the fields read so far; a key without a row is no failure.
#include <functional>
#include <string>

#include "app/records/U_Tipi_Per_Rec.h"

namespace zelvora {

// Readers without setters: a lookup is filled only by its constructor.
#define ZEL_LK_CAMPI(LISTA)                                                    \
    LISTA(ZEL_REC_MEMBRO, ZEL_REC_MEMBRO)                                      \
    LISTA(ZEL_REC_LETTORE, ZEL_REC_LETTORE)                                    \
    void LeggiDa(const ::zel::db::Statement& st) { LISTA(ZEL_REC_LEGGI, ZEL_REC_LEGGI) }

// Opens `sql` with `params` and hands the first row (when there is one) to
// `copia`. With `avviso` not empty any failure shows it in the warning box and
// returns false; with it empty the failure reaches the caller.
bool LeggiLookup(const TAmbienteRecord& amb, const std::string& sql, const zel::db::Params& params,
                 const std::function<void(const zel::db::Statement&)>& copia, const std::string& avviso);

// The first column of the first row of a query as Currency (0 when none or NULL).
zel::Currency LeggiValuta(const TAmbienteRecord& amb, const std::string& sql, const zel::db::Params& params);
// The same as an integer.
int LeggiIntero(const TAmbienteRecord& amb, const std::string& sql, const zel::db::Params& params);
std::string LeggiTesto(const TAmbienteRecord& amb, const std::string& sql, const zel::db::Params& params);

}  // namespace zelvora
