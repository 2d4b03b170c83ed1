/*
 * Drives the e-invoice viewer window from the rules object regole_. Handlers such as
 * FoglioDiStileChange pass the user's action to regole_, which settles the page file, the raw text
 * and what is visible; Mostra then copies that state to the controls, so a change in regole_ stays
 * unseen until Mostra runs. ApriFEView obtains the window by its registered name, so
 * RegistraFinestreFE must have run before it. Whether the page is loaded again depends on
 * DocComplete and paginaMostrata_, which Mostra keeps up to date. Saving copies the original
 * invoice file, while printing and PDF go through the converter in regole_.
 */
#include "app/einvoice/windows/U_FEView.h"

#include "app/einvoice/windows/U_FFatturaPA.h"
#include "app/einvoice/windows/U_ViewXML.h"

#include <filesystem>
#include <fstream>
#include <sstream>

#include <unistd.h>

#include "app/core/windows/U_Main.h"
#include "app/core/windows/U_RegistroFinestre.h"
#include "app/core/windows/U_ZelFunctionGriglie.h"
#include "platform/core/Text.h"
#include "platform/report/Output.h"
#include "platform/ui/FileDialogs.h"
#include "platform/ui/PrintDialogs.h"

ZEL_FORM(U_FEView)

namespace zelvora {

using namespace zel::ui;
namespace fs = std::filesystem;

// Set by ApriFEView and cleared by the destructor, so it does not outlive the window it points to.
TFormFEView* FEView = nullptr;

namespace {

// The registration is a side effect of initialising this constant; the constructor's cast to void
// just marks it as used.
const bool registrata = (RegisterWindowClass(&TFormFEView::Classe), true);

// Returns the whole file byte for byte. A file that cannot be opened gives an empty string and no
// exception, so Mostra then shows a blank page.
std::string LeggiFile(const std::string& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// The settings' stylesheet choice, when the main window has its settings.
TVariabiliINI* Impostazioni() { return FormMain ? FormMain->VariabiliINI() : nullptr; }

std::string PercorsoDi(const std::string& url) {
    return url.rfind("file://", 0) == 0 ? url.substr(7) : url;
}

}  // namespace

const TWindowClass& TFormFEView::Classe() {
    using T = TFormFEView;
    // Built once, on the first call, and shared by later windows. On ties a handler name to a
    // method and Component a control name to the field that will point to it.
    static const TWindowClassOf<T> c = [] {
        TWindowClassOf<T> c("TFEView", zel::forms::U_FEView, "TShapedForm");
        c.On("FoglioDiStileChange", &T::FoglioDiStileChange)
            .On("WebBrowser1LinkClick", &T::WebBrowser1LinkClick)
            .On("BitBtnSalvaClick", &T::BitBtnSalvaClick)
            .On("BitBtnStampaClick", &T::BitBtnStampaClick)
            .On("BitBtnPdfClick", &T::BitBtnPdfClick)
            .On("BitBtnScartoClick", &T::BitBtnScartoClick)
            .On("BitBtnGrigliaClick", &T::BitBtnGrigliaClick)
            .On("FormShow", &T::FormShow)
            .On("FormClose", &T::FormClose);
        c.Component("Barra", &T::Barra).Component("BitBtnSalva", &T::BitBtnSalva)
            .Component("BitBtnStampa", &T::BitBtnStampa).Component("BitBtnPdf", &T::BitBtnPdf)
            .Component("BitBtnScarto", &T::BitBtnScarto).Component("BitBtnGriglia", &T::BitBtnGriglia)
            .Component("LabFoglio", &T::LabFoglio).Component("FoglioDiStile", &T::FoglioDiStile)
            .Component("WebBrowser1", &T::WebBrowser1).Component("memoXML", &T::memoXML);
        return c;
    }();
    return c;
}

TFormFEView::TFormFEView(TComponent* AOwner, zel::os::ShellLauncher launcher)
    : TShapedForm(AOwner), regole_(CartellaRisorse(), std::move(launcher)) {
    (void)registrata;
    // Must come before any use of a control: the pointers are null until the layout is loaded.
    LoadForm(*this, Classe());
    regole_.DocComplete = false;
    // Without the main window's settings the rules keep their own stylesheet choice, and the combo
    // box follows it.
    if (const TVariabiliINI* ini = Impostazioni()) regole_.FoglioDiStile = ini->ZelXSLT();
    FoglioDiStile->SetItemIndex(regole_.FoglioDiStile);
    Vesti();
}

TFormFEView::~TFormFEView() {
    // Tested first, so that destroying one viewer does not clear a pointer that already refers to
    // another.
    if (FEView == this) FEView = nullptr;
}

// Gives the buttons their pictures. The ones from the main window's set are skipped when that set
// does not exist, and a picture that fails to load does not stop the window from opening.
void TFormFEView::Vesti() {
    if (FormMain && FormMain->ZelBmp()) {
        TZelBmp& bmp = *FormMain->ZelBmp();
        ZelSalvaFileBot(*BitBtnSalva, bmp);
        ZelBotStampa(*BitBtnStampa, bmp);
        ZelBotScarto(*BitBtnScarto, bmp);
        try {
            BitBtnGriglia->SetAnimGlyph(bmp.VistaTabellare());
        } catch (const std::exception&) {
            // keeps its caption without a face
        }
    }
    try {
        CaricaGlifoBottone(*BitBtnPdf, "Pdf");
    } catch (const std::exception&) {
        // keeps its caption without a face
    }
    // Redrawn after both attempts, whether or not the pictures were loaded.
    BitBtnPdf->Disegna();
    BitBtnGriglia->Disegna();
}

void TFormFEView::Apri(const TRZelSdiXmlPath& p) {
    regole_.Apri(p);
    // Just the file name, without its folder. Stampa uses this caption again as the print dialog's
    // title and the job's name.
    SetCaption(fs::path(p._origFile).filename().string());
    Mostra();
}

void TFormFEView::Mostra() {
    if (!regole_.Avviso.empty()) {
        // Taken out and cleared before the box opens, so a further Mostra, even one that runs
        // while the box is up, does not repeat the warning.
        std::string a = std::move(regole_.Avviso);
        regole_.Avviso.clear();
        MessaggioAttenzione(a);
    }
    BitBtnScarto->SetVisible(regole_.EsitoVisibile);
    BitBtnGriglia->SetVisible(regole_.EsitoVisibile);
    WebBrowser1->SetVisible(regole_.BrowserVisibile);
    // The page and the raw text exclude each other: one flag in the rules decides both.
    memoXML->SetVisible(!regole_.BrowserVisibile);
    if (memoXML->Text() != regole_.memoXML) memoXML->SetText(regole_.memoXML);
    // A new rendering (DocComplete cleared) or another page: shown now, in full.
    if (!regole_.DocComplete || regole_.Pagina != paginaMostrata_) {
        paginaMostrata_ = regole_.Pagina;
        // The ending picks the way of showing: "f.html" is rendered, "f.txt" goes in as plain
        // text. The length test comes first because compare would throw on a start position past
        // the end of a name shorter than five characters.
        if (regole_.Pagina.empty()) WebBrowser1->SetHtml("");
        else if ((regole_.Pagina.size() >= 5 && regole_.Pagina.compare(regole_.Pagina.size() - 5, 5, ".html") == 0)) WebBrowser1->SetHtml(LeggiFile(regole_.Pagina));
        else WebBrowser1->SetPlainText(LeggiFile(regole_.Pagina));
        // Marks the page as shown, so that a later Mostra with the same page does not read the
        // file again.
        regole_.DocComplete = true;
    }
}

// The choice goes to the rules before they render, and Mostra shows the outcome. Focus moves to
// the page just when it is visible, not while the raw text has its place.
void TFormFEView::FoglioDiStileChange() {
    regole_.FoglioDiStile = FoglioDiStile->ItemIndex();
    regole_.FoglioDiStilePropertiesChange();
    Mostra();
    if (WebBrowser1->Visible()) WebBrowser1->SetFocus();
}

void TFormFEView::WebBrowser1LinkClick(TObject*, const std::string& URL) {
    std::optional<TFEView::Salvataggio> salva;
    // The rules fill `salva` when the link is something to save; when it stays empty no dialog
    // opens.
    regole_.WebBrowser1BeforeNavigate2(URL, salva);
    // A navigation that would proceed leaves the page as it is: the viewer fetches nothing.
    if (salva) {
        TSaveDialog d(this);
        d.SetTitle(salva->titolo);
        d.SetFilter(salva->filtro);
        d.SetFileName(salva->nomeFile);
        if (d.Execute()) {
            std::string dest = d.FileName();
            // The extension is added when the user typed none: "allegato" with "pdf" becomes
            // "allegato.pdf", while "allegato.doc" stays as typed.
            if (fs::path(dest).extension().empty() && !salva->estensione.empty()) dest += "." + salva->estensione;
            std::error_code ec;
            fs::copy_file(fs::weakly_canonical(PercorsoDi(URL)), dest, fs::copy_options::overwrite_existing, ec);
            if (ec) MessaggioAttenzione("Impossibile salvare il file:\r\n\r\n" + ec.message());
        }
    }
    Mostra();
}

// Returns to the page view, then copies the original file of the set, not the rendering on screen.
void TFormFEView::BitBtnSalvaClick() {
    regole_.BrowserVisibile = true;
    Mostra();
    TFEView::Salvataggio s = regole_.SalvaFattura();
    TSaveDialog d(this);
    d.SetTitle(s.titolo);
    d.SetFilter(s.filtro);
    d.SetFileName(s.nomeFile);
    if (!d.Execute()) return;
    std::error_code ec;
    fs::copy_file(regole_.SdiXml()._origFile, d.FileName(), fs::copy_options::overwrite_existing, ec);
    // A copy that did not happen is said, not passed over.
    if (ec) MessaggioAttenzione("Impossibile salvare il file:\r\n\r\n" + ec.message());
}

// The page goes, as the PDF the converter makes of it, where the print dialog says:
// a queue, the job named after the invoice's file (not the temporary one) so the queue
// shows which it is, or a file.
bool TFormFEView::Stampa() {
    regole_.BrowserVisibile = true;
    Mostra();
    TPrintDialog d(this);
    d.SetTitle(Caption());
    if (!d.Execute()) return false;
    // With a file chosen in the dialog the converter writes straight to it, and no temporary copy
    // is made.
    if (!d.OutputFile().empty()) {
        try {
            regole_.BitBtnPdfClick(d.OutputFile());
            return true;
        } catch (const std::exception& e) {
            MessaggioAttenzione(std::string("Impossibile stampare la fattura:\n\n") + e.what());
            return false;
        }
    }
    // The process number in the name keeps two running copies of the program from writing the same
    // temporary file.
    fs::path pdf = fs::temp_directory_path() / ("zel_fe_stampa_" + std::to_string(::getpid()) + ".pdf");
    bool fatto = false;
    try {
        regole_.BitBtnPdfClick(pdf.string());
        zel::report::PrintPdf(pdf.string(), d.Printer(), d.Copies(), Caption());
        // Reached when both the conversion and the printing went through without an exception.
        fatto = true;
    } catch (const std::exception& e) {
        MessaggioAttenzione(std::string("Impossibile stampare la fattura:\n\n") + e.what());
    }
    std::error_code ec;
    // Runs after a failure too, so no temporary file is left behind. The error is ignored because
    // the file may not exist if the conversion failed.
    fs::remove(pdf, ec);
    return fatto;
}

// False covers both a cancelled dialog and a failed conversion; the failure has already been told
// to the user.
bool TFormFEView::Pdf() {
    TFEView::Salvataggio s = regole_.SalvaPdf();
    TSaveDialog d(this);
    d.SetTitle(s.titolo);
    d.SetFilter(s.filtro);
    d.SetFileName(s.nomeFile);
    if (!d.Execute()) return false;
    std::string dest = d.FileName();
    if (fs::path(dest).extension().empty()) dest += ".pdf";
    try {
        regole_.BitBtnPdfClick(dest);
        return true;
    } catch (const std::exception& e) {
        MessaggioAttenzione(std::string("Impossibile creare il PDF:\n\n") + e.what());
        return false;
    }
}

void TFormFEView::BitBtnScartoClick() {
    regole_.BitBtnScartoClick();
    Mostra();
}

void TFormFEView::BitBtnGrigliaClick() {
    regole_.BitBtnGrigliaClick();
    Mostra();
}

void TFormFEView::FormShow() {
    // The combo box is aligned first because FoglioDiStileChange reads the stylesheet back from
    // it. The first rendering happens here, when a file set is loaded but has no page yet.
    FoglioDiStile->SetItemIndex(regole_.FoglioDiStile);
    if (regole_.Pagina.empty() && !regole_.SdiXml()._normXml.empty()) FoglioDiStileChange();
}

void TFormFEView::FormClose(TCloseAction& Action) {
    // Saved for the next viewer, whose constructor reads it back.
    if (TVariabiliINI* ini = Impostazioni()) ini->SetZelXSLT(FoglioDiStile->ItemIndex());
    // Closing destroys the form, and the destructor then clears FEView.
    Action = caFree;
}

// Loads the file set before showing the window, so that FormShow finds something to render. A
// minimised window is restored first. Gives nullptr when the registry returns no viewer.
TFormFEView* ApriFEView(const TRZelSdiXmlPath& p) {
    auto* f = dynamic_cast<TFormFEView*>(CreaFinestraUnaVolta("TFEView"));
    if (!f) return nullptr;
    FEView = f;
    f->BitBtnSalva->SetVisible(true);
    f->BitBtnStampa->SetVisible(true);
    f->Apri(p);
    if (f->WindowState() == wsMinimized) f->SetWindowState(wsNormal);
    f->Show();
    return f;
}

void RegistraFinestreFE() {
    RegistraFinestra("TFEView", [](TComponent* o) -> TForm* { return new TFormFEView(o); });
    RegistraFinestraFatturaPA();
    // The plain viewer XmlVisualizza opens, one per file.
    RegistraFinestra("TFViewXML", [](TComponent* o) -> TForm* {
        // Several may be open at once: each gets a name of its own under its owner.
        static int contatore = 0;
        // Created without an owner so that its distinct name, such as FViewXML_1, is set before it
        // joins the owner's components.
        auto* f = new TFViewXML(nullptr);
        f->SetName("FViewXML_" + std::to_string(++contatore));
        if (o) o->InsertComponent(f);
        return f;
    });
}

}  // namespace zelvora
