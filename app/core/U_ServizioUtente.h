#pragma once
// The per-user service as the main program reaches it through the service
// bridge. Until a bridge client is installed the program holds the stand-in that
// behaves as an unreachable service.
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/core/U_Tipi.h"

namespace Zel::SHTC {
class IZelSHTCResponse;
}

namespace zelvora {

// The per-user service: stop, join with the routes it pushes to, requests through
// the service bridge. Every call raises when the service cannot be reached or
// answers without success.
class IServizioUtente {
public:
    virtual ~IServizioUtente() = default;
    virtual void Ferma() = 0;        // FermaServizioUtente
    virtual void Inizializza() = 0;  // InizializzaSvc
    // TRZelSvcBridge.SendReq with a required successful response.
    virtual void Richiesta(const std::string& metodo, const std::string& risorsa,
                           const std::vector<std::pair<std::string, std::string>>& parametri) = 0;
    virtual void MostraUI() = 0;     // ServizioMostraUI
    // The server whose service Inizializza joins (empty: this machine's).
    virtual void ImpostaIndirizzo(const std::string& /*indirizzo*/) {}
};
using IServizioUtentePtr = std::shared_ptr<IServizioUtente>;
// The user service while this program has no bridge to it: every call raises
// "Servizio utente non raggiungibile".
IServizioUtentePtr ServizioUtenteNonRaggiungibile();
// The user service of the program folder, reached over its pipe
// (<cartella>/Scambio/ZelSvcU.sock). Inizializza joins it and opens the channel
// it pushes on; Ferma asks it to stop (one that is not running is no error).
// A request that does not succeed raises with the service's error text.
IServizioUtentePtr ServizioUtenteLocale(const std::string& cartellaProgramma);
// Raises with the service's error text ("x-shtc-error") when the answer is no success.
void VerificaRispostaServizio(Zel::SHTC::IZelSHTCResponse& rsp);
// The address the service is joined with for an installation type: "localhost"
// on the server, the database server's name on a client, none otherwise.
std::string IndirizzoServizioUtente(TTipoLan tipoLan, const std::string& serverName);

}  // namespace zelvora
