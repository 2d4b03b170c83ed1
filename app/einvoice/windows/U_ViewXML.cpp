/*
 * Shows an e-invoice file as a styled page, or as plain text when no page could be made. A file
 * set from outside or dropped on the window goes through the same steps: the view is prepared and
 * stored, the labels are filled, the page is loaded and the warnings follow. The font boxes change
 * the viewer's font and load the stored view again, without reading the file.
 */
#include "app/einvoice/windows/U_ViewXML.h"

#include <filesystem>

#include "app/core/windows/U_ImportiDigitati.h"
#include "app/core/windows/U_Messaggi.h"
#include "platform/core/Text.h"

ZEL_FORM(U_ViewXML)

namespace zelvora {

using namespace zel::ui;

namespace {
const bool registrata = (RegisterWindowClass(&TFViewXML::Classe), true);
}

const TWindowClass& TFViewXML::Classe() {
    using C = TFViewXML;
    static const TWindowClassOf<C> c = [] {
        TWindowClassOf<C> c("TFViewXML", zel::forms::U_ViewXML, "TShapedForm");
        c.On("cxFontChange", &C::cxFontChange).On("cxSizeChange", &C::cxSizeChange).On("FormClose", &C::FormClose)
            .On("FileTrascinati", &C::FileTrascinati);
        c.Component("Barra", &C::Barra).Component("labFileName", &C::labFileName).Component("labFoglio", &C::labFoglio)
            .Component("cxFont", &C::cxFont).Component("cxSize", &C::cxSize).Component("HtmlViewer1", &C::HtmlViewer1);
        return c;
    }();
    return c;
}

TFViewXML::TFViewXML(TComponent* AOwner) : TShapedForm(AOwner) {
    (void)registrata;
    // The layout is loaded first because it fills in the component pointers used below.
    LoadForm(*this, Classe());
    TFont f = HtmlViewer1->Font();
    f.Name = "Times New Roman";
    f.Size = 10;
    HtmlViewer1->SetFont(f);
    cxFont->SetText(f.Name);
    cxSize->SetText(std::to_string(f.Size));
}

void TFViewXML::SetXmlInput(const std::string& file) {
    XmlInput_ = file;
    vista_ = PreparaVistaXml(file, CartellaRisorse());
    labFileName->SetCaption(vista_.NomeFile);
    labFoglio->SetCaption(vista_.Foglio.empty() ? std::string() : "Foglio di stile: " + vista_.Foglio);
    Carica();
    // Warnings come last, so the page and its labels are already those of the new file when the
    // messages appear.
    for (const std::string& a : vista_.Avvisi) MessaggioAttenzione(a);
}

void TFViewXML::FileTrascinati(const std::vector<std::string>& files) {
    for (const std::string& f : files) {
        // The extension is compared in upper case, so "fattura.Xml" is taken too; for "x.xml.p7m"
        // only ".P7M" counts.
        const std::string ext = zel::UpperCase(std::filesystem::path(f).extension().string());
        if (ext == ".XML" || ext == ".P7M") SetXmlInput(f);
    }
}

void TFViewXML::Carica() {
    if (!vista_.Html.empty()) HtmlViewer1->SetHtml(vista_.Html);
    else HtmlViewer1->SetPlainText(vista_.Testo);
}

void TFViewXML::cxFontChange() {
    if (cxFont->Text().empty()) return;
    TFont f = HtmlViewer1->Font();
    f.Name = cxFont->Text();
    HtmlViewer1->SetFont(f);
    Carica();
}

void TFViewXML::cxSizeChange() {
    const auto letto = InteroDigitato(cxSize->Text());
    if (!letto) return;  // still being typed
    const int size = *letto;
    // Sizes 4 to 72 are accepted, ends included. The 1 typed on the way to 12 is out of range and
    // leaves the page as it was.
    if (size < 4 || size > 72) return;
    TFont f = HtmlViewer1->Font();
    f.Size = size;
    HtmlViewer1->SetFont(f);
    Carica();
}

void TFViewXML::FormClose(TCloseAction& Action) { Action = caFree; }

}  // namespace zelvora
