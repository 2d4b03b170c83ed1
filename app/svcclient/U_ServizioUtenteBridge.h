#pragma once
// The per-user service as the main program reaches it: through the bridge
// library, with the process-wide bridge record filled by the join.
#include <functional>
#include <string>

#include "app/core/U_ServizioUtente.h"
#include "app/svcclient/ZelSvc.Bridge.h"

namespace zelvora {

struct TOpzioniServizioBridge {
    std::string Cartella;   // the program folder the service serves
    std::string Libreria;   // empty: libZelSvc.so beside this program's file
    std::uint16_t Porta = 30400;
    // Subscribes the program's push handlers on a newly joined bridge, before
    // its push channel opens.
    std::function<void(ZelSvc::Bridge::IZelSvcBridge&)> RegistraRotte;
};

// Inizializza joins (starting the service when needed), registers the push
// routes, opens the push channel and fills TRZelSvcBridge::Process(); a request
// on an empty record joins first. Ferma stops the service through a bridge of
// its own (one not running is no error).
IServizioUtentePtr ServizioUtenteBridge(TOpzioniServizioBridge opzioni);

// A request with a body through the process-wide bridge (joining first when
// empty): headers "content-type" and "content-name", the bytes as content.
// Raises unless the service answered with success.
void RichiestaConContenutoBridge(const std::string& metodo, const std::string& risorsa,
                                 const std::vector<std::pair<std::string, std::string>>& parametri,
                                 const std::string& contentType, const std::string& contentName,
                                 const std::string& dati);

}  // namespace zelvora
