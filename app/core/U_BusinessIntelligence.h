#pragma once
// The business-intelligence export's folder, kept in the workstation's
// Zelvora.ini (section BusinessIntelligence, key Directory).
#include <string>

namespace zelvora {

// The stored folder; the exchange folder (with a trailing '/') when none is stored.
std::string CartellaBusinessIntelligence(const std::string& fileIni, const std::string& scambioDir);
// Stores the folder as an absolute path (a relative one is taken from the current folder).
void ScriviCartellaBusinessIntelligence(const std::string& fileIni, const std::string& cartella);

}  // namespace zelvora
