#pragma once
// Lists read a page at a time: each later page's rows go after those read.
#include "platform/db/Dataset.h"

namespace zelvora {

// The first page becomes `righe` (its fields with it); a later one, read by the
// same query, is appended row by row.
void AccodaPagina(zel::db::Dataset& righe, zel::db::Dataset&& pagina, bool prima);

}  // namespace zelvora
