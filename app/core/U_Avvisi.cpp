/*
 * Routes messages and yes/no questions through one process-wide pair of replaceable callbacks,
 * each with its own fallback to standard error.
 */
#include "app/core/U_Avvisi.h"

#include <cstdio>

namespace zelvora {

namespace {
TAvvisiUtente& Avvisi() {
    // Created on first use, so it is ready whenever a message is first shown.
    static TAvvisiUtente a;
    return a;
}
}  // namespace

void ImpostaAvvisiUtente(TAvvisiUtente avvisi) { Avvisi() = std::move(avvisi); }

void MostraMessaggio(const std::string& testo) {
    if (Avvisi().Messaggio) return Avvisi().Messaggio(testo);
    std::fprintf(stderr, "%s\n", testo.c_str());
}

bool ChiediConferma(const std::string& titolo, const std::string& testo) {
    if (Avvisi().Conferma) return Avvisi().Conferma(titolo, testo);
    std::fprintf(stderr, "%s: %s (no)\n", titolo.c_str(), testo.c_str());
    return false;
}

}  // namespace zelvora
