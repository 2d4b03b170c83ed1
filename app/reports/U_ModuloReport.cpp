/*
 * Keeps a plain pointer to the host without owning it; null until set.
 */
#include "app/reports/U_ModuloReport.h"

namespace zelvora {

namespace {
TModuloReport* modulo = nullptr;
}

void ImpostaModuloReport(TModuloReport* m) {
    modulo = m;
}

TModuloReport* ModuloReport() {
    return modulo;
}

}  // namespace zelvora
