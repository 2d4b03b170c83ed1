#pragma once
// The rows of a file to import: delimited text (";" or "," between fields, texts
// in double quotes), .xls (through FreeXL), .xlsx and .ods (zipped XML, read
// through libarchive and the outside-XML parser). The first sheet only; every
// cell as text (numbers without a useless ".0", dates dd/mm/yyyy).
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

namespace zelvora {

using TFoglio = std::vector<std::vector<std::string>>;

// A file that cannot be read as a sheet: the message names it.
class EFoglio : public std::runtime_error {
    using std::runtime_error::runtime_error;
};

TFoglio LeggiFoglio(const std::filesystem::path& file);

// Delimited text alone (the separator is the one of the first line's ";" or ",").
TFoglio LeggiTestoDelimitato(const std::string& testo);

}  // namespace zelvora
