#pragma once
// The pictures of an item: three slots stored as files in the company's picture
// folder under the names of NomeImmagineArticolo. A chosen file replaces every
// file of its slot; GIF, JPEG (.jpg) and PNG are kept as they are, other formats
// are stored as a JPEG of quality 80.
#include <optional>
#include <string>
#include <utility>

#include "platform/graphics/Graphics.h"

namespace zelvora {

// Every file of the slot, whatever its extension, is deleted.
void CancellaImmagineArticolo(const std::string& cartella, int slot, int ID_AAA);

// Stores `sorgente` as the slot's picture and returns the stored file. The file
// is read before the slot is emptied, so choosing the slot's own file again
// loses nothing. A file that cannot be read or converted raises
// std::runtime_error with the reason and leaves the slot as it was.
std::string SalvaImmagineArticolo(const std::string& cartella, int slot, int ID_AAA, const std::string& sorgente);

// "Incolla": the clipboard's picture as the slot's only file, a JPEG of quality
// 80 under the slot's name with ".jpg" (a JPEG on the clipboard kept as it is).
// An empty clipboard or a picture that cannot be converted raises
// std::runtime_error and leaves the slot as it was.
std::string IncollaImmagineArticolo(const std::string& cartella, int slot, int ID_AAA, const zel::ui::TPicture& foto);

// The display area of a pasted picture: 264 x 258, one side shortened in
// proportion when the picture is larger than that along its longer side.
std::pair<int, int> AreaImmagineIncollata(int larghezza, int altezza);

// A category's picture: "CAT" + key + extension in the same folder, looked for
// as .jpg, .jpeg, .gif, .bmp. A chosen file keeps its format; the category's
// other picture files go, so the loader finds the new one.
std::string CercaImmagineCategoria(const std::string& cartella, int ID_CAT);
std::string SalvaImmagineCategoria(const std::string& cartella, int ID_CAT, const std::string& sorgente);
void CancellaImmagineCategoria(const std::string& cartella, int ID_CAT);
// "Incolla" on a category: the clipboard's picture as "CAT" + key + ".jpg"
// (JPEG quality 80), its other picture files removed; errors as for an item.
std::string IncollaImmagineCategoria(const std::string& cartella, int ID_CAT, const zel::ui::TPicture& foto);

// Width and height read from a JPEG, GIF, PNG or BMP file's header; nothing
// when the file is not one of them or is cut short.
std::optional<std::pair<int, int>> DimensioniImmagine(const std::string& file);

// The warning for a picture the e-shop cannot show ("" when it can).
std::string ControlloFormatoImmagine(const std::string& file);

}  // namespace zelvora
