#include "app/reports/windows/U_Anteprima.h"

#include <QBuffer>
#include <QImage>

#include <filesystem>

#include "app/core/windows/U_Messaggi.h"
#include "app/reports/U_ModuloReport.h"
#include "app/reports/windows/U_IndyMail.h"
#include "platform/report/Output.h"
#include "platform/ui/Dialogs.h"

ZEL_FORM(U_Anteprima)

namespace zelvora {

using namespace zel::ui;

namespace {
const bool registrata = (RegisterWindowClass(&TFAnteprima::Classe), true);
}

const TWindowClass& TFAnteprima::Classe() {
    using T = TFAnteprima;
    static const TWindowClassOf<T> c = [] {
        TWindowClassOf<T> c("TFAnteprima", zel::forms::U_Anteprima, "TShapedForm");
        c.On("PrimaClick", &T::PrimaClick).On("DopoClick", &T::DopoClick).On("StampaClick", &T::StampaClick)
            .On("PdfClick", &T::PdfClick).On("MailClick", &T::MailClick).On("TastoGiu", &T::TastoGiu).On("FormClose", &T::FormClose);
        c.Component("BtnPrima", &T::BtnPrima).Component("BtnDopo", &T::BtnDopo).Component("BtnStampa", &T::BtnStampa)
            .Component("BtnPdf", &T::BtnPdf).Component("BtnMail", &T::BtnMail).Component("LabPagina", &T::LabPagina).Component("Pagina", &T::Pagina);
        return c;
    }();
    return c;
}

TFAnteprima::TFAnteprima(TComponent* AOwner) : TShapedForm(AOwner) {
    (void)registrata;
    LoadForm(*this, Classe());
}

void TFAnteprima::Mostra(std::shared_ptr<zel::report::PreparedReport> report, const std::string& titolo) {
    report_ = std::move(report);
    titolo_ = titolo;
    pagina_ = 0;
    SetCaption("Anteprima - " + titolo);
    Disegna();
}

void TFAnteprima::Disegna() {
    const int n = report_ ? static_cast<int>(report_->pages.size()) : 0;
    LabPagina->SetCaption(n ? "Pagina " + std::to_string(pagina_ + 1) + " di " + std::to_string(n) : "Nessuna pagina");
    BtnPrima->SetEnabled(pagina_ > 0);
    BtnDopo->SetEnabled(pagina_ + 1 < n);
    BtnStampa->SetEnabled(n > 0);
    BtnPdf->SetEnabled(n > 0);
    BtnMail->SetEnabled(n > 0);
    if (!n) {
        Pagina->Picture().Clear();
        return;
    }
    QImage img = zel::report::RenderPage(*report_, pagina_, 110);
    QByteArray bytes;
    QBuffer buf(&bytes);
    buf.open(QIODevice::WriteOnly);
    img.save(&buf, "PNG");
    Pagina->Picture().LoadFromBytes(std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
}

void TFAnteprima::PrimaClick() {
    if (pagina_ > 0) --pagina_;
    Disegna();
}

void TFAnteprima::DopoClick() {
    if (report_ && pagina_ + 1 < static_cast<int>(report_->pages.size())) ++pagina_;
    Disegna();
}

namespace {
std::string CartellaUscita() {
    TModuloReport* m = ModuloReport();
    if (m && !m->ScambioDir.empty()) return m->ScambioDir;
    return std::filesystem::temp_directory_path().string();
}
}  // namespace

void TFAnteprima::StampaClick() {
    if (!report_) return;
    std::string pdf = (std::filesystem::path(CartellaUscita()) / ("zelvora-anteprima-" + titolo_ + ".pdf")).string();
    try {
        zel::report::WritePdf(*report_, pdf);
        zel::report::PrintPdf(pdf, "", 1);
    } catch (const std::exception& e) {
        MessaggioAttenzione(std::string("non riesco a stampare\r\n") + e.what());
    }
    std::error_code ec;
    std::filesystem::remove(pdf, ec);
}

void TFAnteprima::PdfClick() {
    if (!report_) return;
    std::string pdf = (std::filesystem::path(CartellaUscita()) / (titolo_ + ".pdf")).string();
    try {
        zel::report::WritePdf(*report_, pdf);
        ShowMessage("Salvato il file " + pdf);
    } catch (const std::exception& e) {
        MessaggioAttenzione(e.what());
    }
}

void TFAnteprima::MailClick() {
    if (!report_) return;
    std::string pdf = (std::filesystem::path(CartellaUscita()) / (titolo_ + ".PDF")).string();
    try {
        zel::report::WritePdf(*report_, pdf);
    } catch (const std::exception& e) {
        MessaggioAttenzione(e.what());
        return;
    }
    TFIndyMail* m = ApriComposizione();
    m->cxOggetto->SetText(titolo_);
    m->AllegaFileCancella(pdf);
    m->Show();
}

void TFAnteprima::TastoGiu(Word& key, TShiftState) {
    if (key == VK_ESCAPE) Close();
    else if (key == VK_NEXT || key == VK_RIGHT) DopoClick();
    else if (key == VK_PRIOR || key == VK_LEFT) PrimaClick();
}

void TFAnteprima::FormClose(TCloseAction& Action) {
    Action = TCloseAction::caFree;
}

TFAnteprima* ApriAnteprima(std::shared_ptr<zel::report::PreparedReport> report, const std::string& titolo) {
    auto* f = new TFAnteprima(nullptr);
    // Several may be open at once: each gets a name of its own under the application.
    static int contatore = 0;
    f->SetName("FAnteprima_" + std::to_string(++contatore));
    Application().InsertComponent(f);
    f->Mostra(std::move(report), titolo);
    f->Show();
    return f;
}

}  // namespace zelvora
