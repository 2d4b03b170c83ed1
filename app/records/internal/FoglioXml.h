#pragma once
// The XML parts of a spreadsheet, read apart from their zip: the first sheet of an
// .xlsx with its shared strings, the content of an .ods. The sheet readers of
// U_FoglioDati call them; the fuzz targets feed them XML directly.
#include <string>
#include <string_view>

#include "app/records/U_FoglioDati.h"

namespace zelvora::internal {

TFoglio FoglioXlsx(std::string_view foglio, std::string_view condivise, const std::string& nome);
TFoglio FoglioOds(std::string_view contenuto, const std::string& nome);

}  // namespace zelvora::internal
