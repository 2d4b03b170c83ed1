#pragma once
// The file attached to a journal entry: one name per entry ("PN" and the entry's id
// padded to six digits) with any extension, kept in the company's images folder, in
// the year's subfolder for an earlier fiscal year's database.
#include <string>
#include <string_view>
#include <vector>

#include "app/core/U_Tipi.h"

namespace zelvora {

// "PN000123" for 123; an id of six or more digits as it is.
std::string NomeFileAllegato(int idPn);
// `bmpDir` with a trailing '/', then "AnnoN/" when `cartella` is an earlier year's.
std::string CartellaAllegati(std::string_view bmpDir, TCartellaDati cartella);
// The files (never folders) of `cartella` named as the entry's attachment, with
// any extension, in name order; none when the folder does not exist.
std::vector<std::string> FileAllegati(const std::string& cartella, int idPn);
// Copies `sorgente` into `cartella` as the entry's attachment with its own
// extension, the folder made when missing; a file already of that name stays as
// it is. Returns the attachment's path; raises std::runtime_error (Italian) when
// the entry has no id or the copy fails.
std::string AggiungiAllegato(const std::string& cartella, int idPn, const std::string& sorgente);

}  // namespace zelvora
