#include "app/admin/manutenzione/U_PassaClient.h"

#include "platform/core/Text.h"
#include "platform/os/FileOps.h"

namespace zelvora {

std::string CartellaAz1Res(const std::string& radiceCondivisioni, const std::string& host) {
    return (zel::os::SafeJoin(radiceCondivisioni, host) / "Az1Res").string() + "/";
}

std::string NomeServer(const std::string& testoLista, const std::string& indirizzo) {
    const std::string scelto = zel::Trim(testoLista);
    if (scelto == VoceServerManuale || scelto == ValoreServerManuale) return zel::Trim(indirizzo);
    return scelto;
}

}  // namespace zelvora
