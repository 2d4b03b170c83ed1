#pragma once
// The pictures of an item: three slots stored as files in the company's picture
// folder under the names of NomeImmagineArticolo. A chosen file replaces every
// file of its slot; GIF, JPEG (.jpg) and PNG are kept as they are, other formats
// are stored as a JPEG of quality 80.
#include <string>

namespace zelvora {

// Every file of the slot, whatever its extension, is deleted.
void CancellaImmagineArticolo(const std::string& cartella, int slot, int ID_AAA);

// Stores `sorgente` as the slot's picture and returns the stored file. The file
// is read before the slot is emptied, so choosing the slot's own file again
// loses nothing. A file that cannot be read or converted raises
// std::runtime_error with the reason and leaves the slot as it was.
std::string SalvaImmagineArticolo(const std::string& cartella, int slot, int ID_AAA, const std::string& sorgente);

// The warning for a picture the e-shop cannot show ("" when it can).
std::string ControlloFormatoImmagine(const std::string& file);

}  // namespace zelvora
