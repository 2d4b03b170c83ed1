#include "app/documents/U_StampaReport.h"

#include <filesystem>
#include <stdexcept>

#include "app/core/U_ObjComuni.h"
#include "app/reports/U_RepView.h"
#include "platform/core/Text.h"
#include "platform/db/Statement.h"

namespace zelvora {
namespace fs = std::filesystem;

std::string TemplateDocumento(const std::string& cartellaReport, int ID_TIPODOC, const std::string& REPORT) {
    std::string base = cartellaReport;
    if (!base.empty() && base.back() != '/') base += '/';
    std::string cartella = base;
    char prefisso[8];
    std::snprintf(prefisso, sizeof prefisso, "%02d-", ID_TIPODOC);
    std::error_code ec;
    std::string trovato;
    for (const auto& e : fs::directory_iterator(base.empty() ? "." : base, ec)) {
        const std::string n = e.path().filename().string();
        if (n.rfind(prefisso, 0) == 0 && (trovato.empty() || n < trovato)) trovato = n;
    }
    if (!trovato.empty()) cartella = base + trovato + "/";
    const std::string nome = zel::Trim(REPORT);
    if (!nome.empty()) {
        if (!fs::exists(cartella + nome))
            throw std::runtime_error("Il report selezionato non esiste !\n" + cartella + nome + "\nSelezionane un altro");
        return cartella + nome;
    }
    const std::string predefinito = ID_TIPODOC == 0 ? "DDT.zrp" : "Fattura.zrp";
    for (const std::string& c : {cartella, base + "01-Vendite/"})
        if (fs::exists(c + predefinito)) return c + predefinito;
    throw std::runtime_error("Il report selezionato non esiste !\n" + cartella + predefinito + "\nSelezionane un altro");
}

namespace {

class TStampaReport final : public IStampaDocumento {
public:
    TStampaReport(TAmbienteRecord amb, std::function<TRepView*()> host, std::string cartella)
        : amb_(std::move(amb)), host_(std::move(host)), cartella_(std::move(cartella)) {}

    std::string StampaPdf(int ID_DOC, const std::string& report) override {
        TRepView* host = host_ ? host_() : nullptr;
        if (!host) throw std::runtime_error("il motore dei report non è presente in questo programma");
        int tipo = 0, numdoc = 0;
        std::string nomeReport = report;
        {
            TTransazioneDati t(amb_.Connessione());
            zel::db::Statement s(t.Tr(), "Select d.ID_TIPODOC, d.NUMDOC, n.REPORT From DOCMAST d "
                                         "Left Join NOMEDOC n On n.ID_NOMEDOC = d.ID_NOMEDOC Where d.ID_DOC = :D");
            s.Set("D", ID_DOC);
            if (!s.Next()) throw std::runtime_error("documento " + std::to_string(ID_DOC) + " inesistente");
            tipo = s.IsNull(0) ? 0 : static_cast<int>(s.GetInt64(0));
            numdoc = s.IsNull(1) ? 0 : static_cast<int>(s.GetInt64(1));
            if (nomeReport.empty() && !s.IsNull(2)) nomeReport = s.GetString(2);
        }
        TRichiestaReport r;
        r.Report = TemplateDocumento(host->ReportDir(), tipo, nomeReport);
        r.Variabili = {"ID_DOC=" + std::to_string(ID_DOC)};
        fs::create_directories(cartella_);
        const std::string pdf = (fs::path(cartella_) / (fs::path(r.Report).stem().string() + " " +
                                                        std::to_string(numdoc) + ".PDF")).string();
        return host->EsportaPDF(r, pdf);
    }

private:
    TAmbienteRecord amb_;
    std::function<TRepView*()> host_;
    std::string cartella_;
};

}  // namespace

IStampaDocumentoPtr StampaDocumentoReport(TAmbienteRecord amb, std::function<TRepView*()> host,
                                          std::string cartellaPdf) {
    return std::make_shared<TStampaReport>(std::move(amb), std::move(host), std::move(cartellaPdf));
}

}  // namespace zelvora
