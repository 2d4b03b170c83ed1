#pragma once
// The rows of a file to import: delimited text (";" or "," between fields, texts
// in double quotes; UTF-8 with or without BOM, else Windows-1252), .xls (through
// FreeXL), .xlsx and .ods (zipped XML, read through libarchive and streamed through
// the outside-XML parser). The first sheet only (of an .xls also a named one); every cell as text (numbers
// as an Italian sheet shows them: decimal comma, no grouping, no useless ",0";
// dates dd/mm/yyyy).
//
// A file comes from anywhere, so what it may ask for is bounded before it is
// allocated: at most kMaxColonneFoglio columns (a spreadsheet's last is XFD),
// kMaxRigheFoglio rows and kMaxCelleFoglio cells per sheet (empty rows and cells
// before the last value count too), files and zipped parts of at most 256 MB.
// Past a bound the file is refused whole with EFoglio naming the cell.
#include <cstddef>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace zelvora {

using TFoglio = std::vector<std::vector<std::string>>;

inline constexpr std::size_t kMaxColonneFoglio = 16384;
inline constexpr std::size_t kMaxRigheFoglio = 1048576;
inline constexpr std::size_t kMaxCelleFoglio = 2000000;

// A file that cannot be read as a sheet: the message names it (and the cell).
class EFoglio : public std::runtime_error {
    using std::runtime_error::runtime_error;
};

enum class TFormatoFoglio { Testo, Xlsx, Ods };

// By the file's extension: .csv/.txt, .xls, .xlsx, .ods.
TFoglio LeggiFoglio(const std::filesystem::path& file);
// An .xls workbook's sheet named `foglio` (compared without regard to case); a
// workbook without it is refused with EFoglio naming the sheet.
TFoglio LeggiFoglioXls(const std::filesystem::path& file, std::string_view foglio);
// The same from the file's bytes; `nome` names it in messages.
TFoglio LeggiFoglio(std::string_view dati, TFormatoFoglio formato, const std::string& nome);

// Delimited text alone (the separator is the one of the first line's ";" or ",").
TFoglio LeggiTestoDelimitato(std::string_view testo);
// The same with a separator the file's kind fixes ('|' for some terminals) and
// the character that encloses a field (doubled inside it for itself).
TFoglio LeggiTestoDelimitato(std::string_view testo, char separatore, char virgolette = '"');
// A text file's content as UTF-8 (the same encodings and size bound as above).
std::string LeggiFileTesto(const std::filesystem::path& file);

// "B12" for column 1 of row 12 (both from 0 and 1 as a sheet shows them).
std::string NomeCella(std::size_t colonna, std::size_t riga);

}  // namespace zelvora
