#pragma once
// A program update package's signature and installation, apart from the download
// so that the elevated setup tool checks and unpacks a package with the very same
// rules, without the application core.
#include <optional>
#include <string>
#include <string_view>

namespace zelvora {

inline constexpr std::string_view EstensionePacchetto = ".tar.xz";
inline constexpr std::string_view EstensioneFirma = ".sig";

// "ver" + 6 digits + ".tar.xz", nothing else (the name becomes a file path).
bool NomePacchettoValido(std::string_view nome);

// True only when `firma` is a valid signature of `file` under the PEM public key
// `chiavePem`; any unreadable file or key gives false.
bool VerificaFirmaPacchetto(const std::string& file, const std::string& firma, const std::string& chiavePem);
// Unpacks the package into `cartella`. Every member must be a plain file or
// folder with a relative path that stays inside (no "..", no links, no devices):
// the whole package is checked before anything is written. Raises
// std::runtime_error with the reason.
void InstallaPacchetto(const std::string& pacchetto, const std::string& cartella);
// The first place the package would write that this user may not: the folder
// itself (or, while missing, the folder it would be made in), a file it replaces,
// a folder that receives a new member. Empty when the user can install it alone.
// Raises std::runtime_error when the package cannot be read.
std::optional<std::string> PrimoNonScrivibile(const std::string& pacchetto, const std::string& cartella);

}  // namespace zelvora
