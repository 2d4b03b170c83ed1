#include "app/journal/U_FaiPrimaNotaPdf.h"

#include <cstdio>
#include <filesystem>
#include <stdexcept>

#include "app/core/U_FunzioniGlobali.h"
#include "app/reports/U_RepView.h"
#include "platform/core/Text.h"
#include "platform/db/Statement.h"

namespace zelvora {
namespace fs = std::filesystem;

std::string NomePdfPrimaNota(int ID_PN) {
    char n[32];
    std::snprintf(n, sizeof n, "PN%06d.pdf", ID_PN);
    return n;
}

std::string CartellaPdfPrimaNota(const std::string& bmpDir, TCartellaDati cartella) {
    std::string base = bmpDir;
    if (!base.empty() && base.back() != '/') base += '/';
    if (cartella == cdDati || cartella == cdCorrente) return base;
    const std::string sotto = base + CartellaAnnoToStr(cartella) + "/";
    fs::create_directories(sotto);
    return sotto;
}

std::string TemplatePdfPrimaNota(const std::string& reportDir, int ID_TIPODOC, const std::string& REPORT) {
    std::string base = reportDir;
    if (!base.empty() && base.back() != '/') base += '/';
    char prefisso[8];
    std::snprintf(prefisso, sizeof prefisso, "%02d-", ID_TIPODOC);
    std::string primo;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(base.empty() ? "." : base, ec)) {
        const std::string n = e.path().filename().string();
        if (e.is_directory(ec) && n.rfind(prefisso, 0) == 0 && (primo.empty() || n < primo)) primo = n;
    }
    const std::string nome = zel::Trim(REPORT);
    if (primo.empty() || nome.empty()) return {};
    const std::string file = base + primo + "/" + nome;
    return fs::is_regular_file(file, ec) ? file : std::string();
}

std::string SalvaPdf(TRepView& host, const TAmbienteRecord& amb, const std::string& bmpDir, TCartellaDati cartella,
                     int ID_DOC, int ID_PN) {
    if (bmpDir.empty()) throw std::runtime_error("cartella immagini dell'azienda non impostata");
    int tipo = 0;
    std::string report;
    Lettura(amb.Connessione(), [&](zel::db::Transaction& tr) {
        zel::db::Statement s(tr, "Select d.ID_TIPODOC, n.REPORT From DOCMAST d Left Join NOMEDOC n "
                                 "On n.ID_NOMEDOC = d.ID_NOMEDOC Where d.ID_DOC = :D");
        s.Set("D", ID_DOC);
        if (s.Next()) {
            tipo = s.IsNull(0) ? 0 : static_cast<int>(s.GetInt64(0));
            report = s.IsNull(1) ? std::string() : zel::Trim(s.GetString(1));
        }
    });
    const std::string modello = TemplatePdfPrimaNota(host.ReportDir(), tipo, report);
    if (modello.empty()) {
        Avvisa(amb.Avviso, " il report selezionato: " + report +
                               " non esiste! per cui non posso associare il pdf del documento alla scrittura di prima nota");
        return {};
    }
    TRichiestaReport r;
    r.Report = modello;
    r.Variabili = {"ID_DOC=" + std::to_string(ID_DOC)};
    return host.EsportaPDF(r, CartellaPdfPrimaNota(bmpDir, cartella) + NomePdfPrimaNota(ID_PN));
}

}  // namespace zelvora
