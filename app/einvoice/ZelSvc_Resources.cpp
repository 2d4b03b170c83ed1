/*
 * Hands out a private copy of the one built-in stylesheet and overwrites it when the object dies,
 * with random bytes or, if the generator fails, with zeros.
 */
#include "app/einvoice/ZelSvc_Resources.h"

#include <openssl/rand.h>

#include <stdexcept>

#include "app/einvoice/Risorse.h"

namespace zelvora {

TTZelSvcResource::TTZelSvcResource(const std::string& nome) {
    if (nome != "fe.xsl") throw std::invalid_argument("Risorsa sconosciuta: " + nome);
    _bytes.assign(risorse::fe_xsl, risorse::fe_xsl + risorse::fe_xsl_size);
}

void TTZelSvcResource::Cancella(std::vector<unsigned char>& byte) {
    if (byte.empty()) return;
    if (RAND_bytes(byte.data(), static_cast<int>(byte.size())) != 1)
        for (auto& b : byte) b = 0;
}

TTZelSvcResource::~TTZelSvcResource() { Cancella(_bytes); }

}  // namespace zelvora
