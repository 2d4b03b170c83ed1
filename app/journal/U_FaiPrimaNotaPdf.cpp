/*
 * Prints a saved document to a PDF named after its journal entry. SalvaPdf looks up the document's
 * type and report name, resolves them to a template, then joins folder and file name into the path
 * given to the host's export. TemplateDelDocumento uses the same lookup without printing.
 */
#include "app/journal/U_FaiPrimaNotaPdf.h"

#include <cstdio>
#include <filesystem>
#include <stdexcept>

#include "app/core/U_FunzioniGlobali.h"
#include "app/reports/U_ModelliDocumento.h"
#include "app/reports/U_RepView.h"
#include "platform/core/Text.h"
#include "platform/db/Statement.h"

namespace zelvora {
namespace fs = std::filesystem;

std::string NomePdfPrimaNota(int ID_PN) {
    char n[32];
    // Six is a minimum width, so 123 gives PN000123.pdf; 32 bytes hold the longest int with its
    // prefix and extension.
    std::snprintf(n, sizeof n, "PN%06d.pdf", ID_PN);
    return n;
}

std::string CartellaPdfPrimaNota(const std::string& bmpDir, TCartellaDati cartella) {
    std::string base = bmpDir;
    if (!base.empty() && base.back() != '/') base += '/';
    // These two values use the images folder itself, which is not created here; the sub-folder of
    // another year is.
    if (cartella == cdDati || cartella == cdCorrente) return base;
    const std::string sotto = base + CartellaAnnoToStr(cartella) + "/";
    fs::create_directories(sotto);
    return sotto;
}

namespace {
struct TModelloDoc {
    int tipo = 0;
    std::string report;
};
// A missing document, or null columns, leave type 0 and an empty report name for TemplateDocumento
// to resolve.
TModelloDoc ModelloDelDocumento(const TAmbienteRecord& amb, int ID_DOC) {
    TModelloDoc m;
    Lettura(amb.Connessione(), [&](zel::db::Transaction& tr) {
        zel::db::Statement s(tr, "Select d.ID_TIPODOC, n.REPORT From DOCMAST d Left Join NOMEDOC n "
                                 "On n.ID_NOMEDOC = d.ID_NOMEDOC Where d.ID_DOC = :D");
        s.Set("D", ID_DOC);
        if (s.Next()) {
            m.tipo = s.IsNull(0) ? 0 : static_cast<int>(s.GetInt64(0));
            m.report = s.IsNull(1) ? std::string() : zel::Trim(s.GetString(1));
        }
    });
    return m;
}
}  // namespace

std::string TemplateDelDocumento(TRepView& host, const TAmbienteRecord& amb, int ID_DOC) {
    const TModelloDoc m = ModelloDelDocumento(amb, ID_DOC);
    return TemplateDocumento(host.ReportDir(), host.ModelliDir(), m.tipo, m.report);
}

std::string SalvaPdf(TRepView& host, const TAmbienteRecord& amb, const std::string& bmpDir, TCartellaDati cartella,
                     int ID_DOC, int ID_PN) {
    // Checked first because an empty folder would turn the target into a path relative to the
    // working directory.
    if (bmpDir.empty()) throw std::runtime_error("cartella immagini dell'azienda non impostata");
    const TModelloDoc m = ModelloDelDocumento(amb, ID_DOC);
    TRichiestaReport r;
    // Only the template lookup is inside the try: errors from creating the folder or exporting
    // must reach the caller instead of being told as a missing template.
    try {
        r.Report = TemplateDocumento(host.ReportDir(), host.ModelliDir(), m.tipo, m.report);
    } catch (const std::runtime_error&) {
        Avvisa(amb.Avviso, " il report selezionato: " + m.report +
                               " non esiste! per cui non posso associare il pdf del documento alla scrittura di prima nota");
        return {};
    }
    r.Variabili = {"ID_DOC=" + std::to_string(ID_DOC)};
    return host.EsportaPDF(r, CartellaPdfPrimaNota(bmpDir, cartella) + NomePdfPrimaNota(ID_PN), true);
}

}  // namespace zelvora
