#pragma once
// The program folder as every program of the suite finds it: the main program
// and the console backup program read the same Zelvora.ini.
#include <string>

namespace zelvora {

// The program folder as the settings know it, with '/': Zelvora.ini, Res/Data.ini,
// the exchange folder and the companies (zel::os::WorkFolder: $ZELVORA_DIR, or
// the executable's folder when it holds its settings, or the user's data folder).
std::string CartellaProgramma();

}  // namespace zelvora
