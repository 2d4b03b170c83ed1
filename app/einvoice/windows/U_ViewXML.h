#pragma once
// The plain XML viewer of an invoice file, one window per file (XmlVisualizza):
// the page through the stylesheet of its version, the font the page is shown in,
// and a line telling which stylesheet was used or why none could be.
#include "app/core/windows/U_ZelFunctionApri.h"
#include "app/core/windows/WindowsForms.h"
#include "app/einvoice/S_ViewXML.h"
#include "platform/ui/ExtCtrls.h"
#include "platform/ui/FormFile.h"
#include "platform/ui/HtmlView.h"
#include "platform/ui/StdCtrls.h"

namespace zelvora {

class TFViewXML : public TShapedForm, public IFinestraXml {
public:
    explicit TFViewXML(zel::ui::TComponent* AOwner);
    static const zel::ui::TWindowClass& Classe();  // layout: U_ViewXML.zfm

    // XmlInput: shows the file.
    void SetXmlInput(const std::string& file) override;
    const std::string& XmlInput() const { return XmlInput_; }
    const TVistaXml& Vista() const { return vista_; }

    // Files dropped on the window: each .xml or .p7m shown in turn (the last stays), others ignored.
    void FileTrascinati(const std::vector<std::string>& files);

    void cxFontChange();
    void cxSizeChange();
    void FormClose(zel::ui::TCloseAction& Action);

    zel::ui::TPanel* Barra = nullptr;
    zel::ui::TLabel* labFileName = nullptr;
    zel::ui::TLabel* labFoglio = nullptr;
    zel::ui::TComboBox* cxFont = nullptr;
    zel::ui::TComboBox* cxSize = nullptr;
    zel::ui::THtmlView* HtmlViewer1 = nullptr;

private:
    void Carica();

    std::string XmlInput_;
    TVistaXml vista_;
};

}  // namespace zelvora
