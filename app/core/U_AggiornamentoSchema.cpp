/*
 * Builds the error for a company database newer than the program, putting both versions into the
 * user's text and keeping them as numbers for the catcher.
 */
#include "app/core/U_AggiornamentoSchema.h"

#include <string>

namespace zelvora {

EDatabasePiuRecente::EDatabasePiuRecente(int versioneDb, int versioneProgramma)
    : std::runtime_error("Il database dell'azienda è alla versione " + std::to_string(versioneDb) +
                         ", più recente di questo programma (" + std::to_string(versioneProgramma) +
                         "): aggiornare Zelvora su questa postazione."),
      VersioneDb(versioneDb),
      VersioneProgramma(versioneProgramma) {}

}  // namespace zelvora
