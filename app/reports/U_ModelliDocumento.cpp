#include "app/reports/U_ModelliDocumento.h"

#include <algorithm>
#include <filesystem>
#include <stdexcept>

#include "app/reports/U_ReportFunction.h"
#include "platform/core/Text.h"

namespace zelvora {
namespace fs = std::filesystem;

namespace {

// One per document type that prints: the invoice-like types share one layout and
// the transport documents another; the title follows the document's type. The
// fiscal invoices and receipts of older versions (types 3 and 9) print as invoices.
constexpr TModelloSpedito kModelli[] = {
    {0, "00-Documenti di trasporto", "DDT.zrp"},
    {2, "02-Fatture", "Fattura.zrp"},
    {3, "02-Fatture", "Fattura.zrp"},
    {4, "04-Note di credito", "Nota di credito.zrp"},
    {5, "05-Parcelle", "Parcella.zrp"},
    {6, "06-Ordini clienti", "Ordine.zrp"},
    {7, "07-Preventivi", "Preventivo.zrp"},
    {9, "02-Fatture", "Fattura.zrp"},
    {10, "10-Fatture differite", "Fattura differita.zrp"},
    {12, "12-Riepilogo scontrini", "Riepilogo scontrini.zrp"},
    {13, "13-DDT triangolazione", "DDT.zrp"},
    {14, "14-Conto lavorazione", "DDT.zrp"},
    {15, "15-Trasferimenti", "DDT.zrp"},
    {16, "16-Autofattura", "Autofattura.zrp"},
};

bool Esiste(const std::string& file) {
    std::error_code ec;
    return fs::is_regular_file(file, ec);
}

// The file in the type's folder of the company, else of the installation; empty when neither has it.
std::string Cerca(const std::string& reportDir, const std::string& modelliDir, int tipo, const std::string& nome) {
    for (const std::string& base : {reportDir, modelliDir}) {
        if (base.empty()) continue;
        const std::string f = CartellaReport(base, tipo) + nome;
        if (Esiste(f)) return f;
    }
    return {};
}

[[noreturn]] void Manca(const std::string& percorso) {
    throw std::runtime_error("Il report selezionato non esiste !\n" + percorso + "\nSelezionane un altro");
}

}  // namespace

const TModelloSpedito* ModelloSpedito(int ID_TIPODOC) {
    for (const TModelloSpedito& m : kModelli)
        if (m.ID_TIPODOC == ID_TIPODOC) return &m;
    return nullptr;
}

std::string TemplateDocumento(const std::string& reportDir, const std::string& modelliDir, int ID_TIPODOC,
                              const std::string& REPORT) {
    const std::string nome = zel::Trim(REPORT);
    // A name that is a file name only: a path in the database never leaves the report folders.
    const bool vecchio = zel::SameText(fs::path(nome).extension().string(), ".fr3");
    if (!nome.empty() && !vecchio) {
        if (nome != fs::path(nome).filename().string()) Manca(nome);
        if (std::string f = Cerca(reportDir, modelliDir, ID_TIPODOC, nome); !f.empty()) return f;
        Manca(CartellaReport(reportDir, ID_TIPODOC) + nome);
    }
    const TModelloSpedito* m = ModelloSpedito(ID_TIPODOC);
    if (!m) Manca(CartellaReport(reportDir, ID_TIPODOC));
    if (std::string f = Cerca(reportDir, modelliDir, ID_TIPODOC, m->File); !f.empty()) return f;
    // The type's folder may be missing from a company carried over: the shipped layout then.
    for (const std::string& base : {reportDir, modelliDir}) {
        if (base.empty()) continue;
        const std::string f = (fs::path(base) / m->Cartella / m->File).string();
        if (Esiste(f)) return f;
    }
    Manca(CartellaReport(reportDir, ID_TIPODOC) + m->File);
}

std::string TemplateMailDocumento(const std::string& reportDir, const std::string& modelliDir, int ID_TIPODOC,
                                  const std::string& REPORT, const std::string& REPORT_MAIL) {
    const std::string mail = zel::Trim(REPORT_MAIL);
    if (!mail.empty() && mail == fs::path(mail).filename().string() &&
        !zel::SameText(fs::path(mail).extension().string(), ".fr3"))
        if (std::string f = Cerca(reportDir, modelliDir, ID_TIPODOC, mail); !f.empty()) return f;
    return TemplateDocumento(reportDir, modelliDir, ID_TIPODOC, REPORT);
}

std::vector<std::string> ElencoReport(const std::string& reportDir, const std::string& modelliDir, int ID_TIPODOC) {
    std::vector<std::string> r;
    for (const std::string& base : {reportDir, modelliDir}) {
        if (base.empty()) continue;
        std::error_code ec;
        for (const auto& e : fs::directory_iterator(CartellaReport(base, ID_TIPODOC), ec))
            if (e.is_regular_file(ec) && zel::SameText(e.path().extension().string(), ".zrp"))
                r.push_back(e.path().filename().string());
    }
    std::sort(r.begin(), r.end());
    r.erase(std::unique(r.begin(), r.end()), r.end());
    return r;
}

}  // namespace zelvora
