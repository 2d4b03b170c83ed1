#pragma once
// The settings cipher: passwords and company data kept in files and in the
// company database are enciphered with it. The other programs of the suite (the
// user service, the console backup program) decipher the same values, so the
// bytes written here are fixed: AES-192 keyed by the SHA-1 of a pass phrase, 8-bit
// cipher feedback, Base64. It hides values from a casual reader; it is not a
// protection against someone who holds the pass phrases.
#include <string>
#include <string_view>

namespace zel::ini {
class TIniFile;
}

namespace zelvora {

// The pass phrases, one per kind of value. They are settings (section "Cifratura"
// of Zelvora.ini) whose defaults are the values every program of the suite uses;
// change one only together with every program that reads those values.
struct TChiaviCifratura {
    std::string Azienda = "Wq7TnB2xLm9RvKc4PaZ";      // rows of the company record
    std::string Pec = "k9#Tw!pZ2@rQv8$Lm^Yd5&Hn";     // certified-mail password ("2$" form)
    std::string Ini = "lantermusk";                   // passwords in Zelvora.ini
    std::string DataIni = "tamburellovino";           // administrator password in Data.ini
    std::string ServizioDb = "Pw4nRb8qLe";            // database password in ZelSvc.ini

    // Keys Azienda, Pec, Ini, DataIni, ServizioDb of the section "Cifratura"; a
    // missing or empty key keeps its default.
    static TChiaviCifratura Leggi(const zel::ini::TIniFile& ini);
};

inline constexpr std::string_view SezioneCifratura = "Cifratura";

// Clear text (UTF-8, carried as Windows-1252 bytes; a character outside that code
// page becomes '?') to Base64 of as many cipher bytes as it has bytes. The same
// text under the same pass phrase always gives the same result. "" gives "".
std::string CifraTesto(std::string_view testo, std::string_view frase);
// The inverse. Never fails: text enciphered under another pass phrase, or not
// Base64 at all, gives meaningless text of the decoded length. "" gives "".
std::string DecifraTesto(std::string_view cifrato, std::string_view frase);

// The certified-mail password form: "2$" followed by the text enciphered under
// the certified-mail pass phrase.
inline constexpr std::string_view PrefissoPec = "2$";

// An online shop's web-service key (ECOMMERCE.SHOPPANELURL): "2$" followed by
// the key enciphered under the company pass phrase. A key stored by older
// versions has no prefix and is read as it stands (a shop's key never holds
// "$"); it is enciphered at its next save. "" stays "".
std::string CifraChiaveNegozio(std::string_view chiave, std::string_view frase);
std::string ChiaveNegozioInChiaro(std::string_view memorizzata, std::string_view frase);

}  // namespace zelvora
