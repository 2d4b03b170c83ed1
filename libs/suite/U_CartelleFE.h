#pragma once
// The company's e-invoice folders under its images folder ("Img"): the files it
// sent (and the receipts about them) and the files it received. The main program
// writes and reads them, the user service writes them; file names compare with
// case here, so both use these names and no other spelling.
#include <string_view>

namespace zelvora {

inline constexpr std::string_view CartellaFeInviate = "Out";
inline constexpr std::string_view CartellaFeRicevute = "In";

}  // namespace zelvora
