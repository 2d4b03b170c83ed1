#pragma once
// The e-invoice viewer: one invoice of the exchange system (sent or received)
// rendered through the chosen stylesheet, its receipt or notification, the raw
// XML, a copy of the transmitted file, the page printed or turned into PDF, and
// the attachments the page links to. The rules are in app/einvoice/S_FEView.
#include "app/core/windows/U_Messaggi.h"
#include "app/einvoice/S_FEView.h"
#include "platform/ui/ExtCtrls.h"
#include "platform/ui/HtmlView.h"
#include "platform/ui/StdCtrls.h"

namespace zelvora {

class TFormFEView : public TShapedForm {
public:
    // `launcher`: how a file is opened with the system (none: the desktop's opener).
    explicit TFormFEView(zel::ui::TComponent* AOwner, zel::os::ShellLauncher launcher = {});
    ~TFormFEView() override;
    static const zel::ui::TWindowClass& Classe();  // layout: U_FEView.zfm

    zel::ui::TPanel* Barra = nullptr;
    ZelBitBtn* BitBtnSalva = nullptr;
    ZelBitBtn* BitBtnStampa = nullptr;
    ZelBitBtn* BitBtnPdf = nullptr;
    ZelBitBtn* BitBtnScarto = nullptr;
    ZelBitBtn* BitBtnGriglia = nullptr;
    zel::ui::TLabel* LabFoglio = nullptr;
    zel::ui::TComboBox* FoglioDiStile = nullptr;
    zel::ui::THtmlView* WebBrowser1 = nullptr;
    zel::ui::TMemo* memoXML = nullptr;

    // Shows a file set (again in this same window when it is already open).
    void Apri(const TRZelSdiXmlPath& p);
    bool DocComplete() const { return regole_.DocComplete; }

    void FoglioDiStileChange();
    void WebBrowser1LinkClick(zel::ui::TObject* Sender, const std::string& URL);
    void BitBtnSalvaClick();
    void BitBtnStampaClick() { Stampa(); }
    void BitBtnPdfClick() { Pdf(); }
    // Whether the page was printed, or saved as PDF where the user chose (a failure is said).
    bool Stampa();
    bool Pdf();
    void BitBtnScartoClick();
    void BitBtnGrigliaClick();
    void FormShow();
    void FormClose(zel::ui::TCloseAction& Action);

private:
    // Shows what the rules decided: warning, buttons, page or raw text.
    void Mostra();
    void Vesti();

    TFEView regole_;
    std::string paginaMostrata_;
};

// The one viewer of the program; nullptr when none is open.
extern TFormFEView* FEView;

// Opens the viewer on a file set (creating it on first use) with "Salva" and
// "Stampa" shown: what the send/receive window and the viewer command call.
TFormFEView* ApriFEView(const TRZelSdiXmlPath& p);

// Registers "TFEView" and "TFViewXML" with the main program's window registry; called at start-up.
void RegistraFinestreFE();

}  // namespace zelvora
