#pragma once
// The document beside its journal entry: after a posting, the saved document is
// printed with its own report template into "PN" + the entry's key (six digits at
// least) + ".pdf" in the company's images folder, or in that folder's "AnnoN"
// sub-folder when a previous fiscal year is open.
#include <string>

#include "app/core/U_Tipi.h"
#include "app/records/U_Tipi_Per_Rec.h"

namespace zelvora {

class TRepView;

// "PN000123.pdf"; a longer key is never cut ("PN1234567.pdf").
std::string NomePdfPrimaNota(int ID_PN);

// The folder of the entries' PDFs for the open fiscal-year folder (trailing '/'):
// `bmpDir` for the current year, else its sub-folder "Anno1", "Anno2"... (created).
std::string CartellaPdfPrimaNota(const std::string& bmpDir, TCartellaDati cartella);

// The report template document ID_DOC prints with (app/reports/U_ModelliDocumento.h);
// raises std::runtime_error "Il report selezionato non esiste !…" when it is missing.
std::string TemplateDelDocumento(TRepView& host, const TAmbienteRecord& amb, int ID_DOC);

// Prints document ID_DOC into the PDF of entry ID_PN through `host` and returns the
// file's path; `bmpDir` is the company's images folder. The template is the one the
// document prints with (app/reports/U_ModelliDocumento.h); the file is readable by
// its owner only. A missing template is told through amb.Avviso and nothing is
// written (empty result); report errors and a missing images folder reach the caller.
std::string SalvaPdf(TRepView& host, const TAmbienteRecord& amb, const std::string& bmpDir, TCartellaDati cartella,
                     int ID_DOC, int ID_PN);

}  // namespace zelvora
