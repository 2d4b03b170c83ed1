/*
 * Lets a form close in every state except edit and insert, where it warns and refuses.
 */
#include "app/core/windows/U_TipiComuni.h"

#include "app/core/windows/U_Messaggi.h"

namespace zelvora {

bool FormChiudibile(TStato stato) {
    if (stato != stEdit && stato != stInsert) return true;
    MessaggioAttenzione("Salvare le modifiche prima di chiudere la finestra !");
    return false;
}

}  // namespace zelvora
