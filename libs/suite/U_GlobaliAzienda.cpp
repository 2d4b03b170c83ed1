/*
 * Reads the pass phrases from an ini file and converts values between clear and enciphered text.
 * Each conversion builds its own cipher object from the phrase it is given, so the caller must
 * pass the phrase that belongs to that kind of value.
 */
#include "libs/suite/U_GlobaliAzienda.h"

#include <string>

#include "libs/foundation/core/ZelXDK.Crypto.h"
#include "platform/ini/IniFile.h"

namespace zelvora {
TChiaviCifratura TChiaviCifratura::Leggi(const zel::ini::TIniFile& ini) {
    TChiaviCifratura k;
    auto leggi = [&](std::string_view chiave, std::string& campo) {
        // With "" as the fallback a missing key looks like an empty one, so one test covers both.
        std::string v = ini.ReadString(SezioneCifratura, chiave, "");
        if (!v.empty())
            campo = std::move(v);
    };
    leggi("Azienda", k.Azienda);
    leggi("Pec", k.Pec);
    leggi("Ini", k.Ini);
    leggi("DataIni", k.DataIni);
    leggi("ServizioDb", k.ServizioDb);
    return k;
}

std::string CifraTesto(std::string_view testo, std::string_view frase) {
    return ZelXDK::Crypto::TRZel4Crypto(std::string(frase)).Encrypt(testo);
}

std::string DecifraTesto(std::string_view cifrato, std::string_view frase) {
    return ZelXDK::Crypto::TRZel4Crypto(std::string(frase)).Decrypt(cifrato);
}

std::string CifraChiaveNegozio(std::string_view chiave, std::string_view frase) {
    // Without this return an empty key would be stored as a bare "2$".
    if (chiave.empty()) return {};
    return std::string(PrefissoPec) + CifraTesto(chiave, frase);
}

std::string ChiaveNegozioInChiaro(std::string_view memorizzata, std::string_view frase) {
    // substr stops at the end of the text, so a value shorter than the prefix, such as "2",
    // compares unequal and comes back unchanged.
    if (memorizzata.substr(0, PrefissoPec.size()) != PrefissoPec) return std::string(memorizzata);
    return DecifraTesto(memorizzata.substr(PrefissoPec.size()), frase);
}

}  // namespace zelvora
