#pragma once
// The privacy-compliance wizard: a page per check, the checks of TVerificaGdpr
// run by the window's timers, the operator's buttons, the switch for the next start.
#include <functional>
#include <memory>

#include "app/core/U_Gdpr.h"
#include "app/core/windows/WindowsForms.h"
#include "platform/ui/ComCtrls.h"
#include "platform/ui/ExtCtrls.h"
#include "platform/ui/FileDialogs.h"
#include "platform/ui/FormFile.h"
#include "platform/ui/StdCtrls.h"

namespace zelvora {

class TFGdpr : public TShapedForm {
public:
    explicit TFGdpr(zel::ui::TComponent* AOwner);
    static const zel::ui::TWindowClass& Classe();  // layout: S_gdpr.zfm

    void PagineChange();
    void Timer1Timer(zel::ui::TObject* Sender);
    void BtnSuccessivoClick();
    void BtnRipetiClick();
    void BtnEsciClick();
    void SchermataDiBloccoClick();
    void AntivirusButtonClick();
    void AntivirusTestClick();
    void TestFirewallClick();
    void CheckBox1Click();

    const TVerificaGdpr& Verifica() const { return *verifica_; }

    zel::ui::TPageControl* Pagine = nullptr;
    zel::ui::TTabSheet *Premessa = nullptr, *SistemaOperativo = nullptr, *Antivirus = nullptr, *Firewall = nullptr,
                       *Backup = nullptr, *Crittografia = nullptr, *Informativa = nullptr;
    zel::ui::TLabel *EsitoSistemaOperativo = nullptr, *TestoSistemaOperativo = nullptr, *EsitoAntivirus = nullptr,
                    *TestoAntivirus = nullptr, *EsitoFirewall = nullptr, *TestoFirewall = nullptr,
                    *EsitoBackup = nullptr, *TestoBackup = nullptr, *EsitoCrittografia = nullptr,
                    *TestoCrittografia = nullptr, *EsitoInformativa = nullptr, *TestoInformativa = nullptr;
    zel::ui::TButton *BtnRipeti = nullptr, *BtnSuccessivo = nullptr, *BtnEsci = nullptr, *BtnFine = nullptr,
                     *SchermataDiBlocco = nullptr, *AntivirusButton = nullptr, *AntivirusTest = nullptr,
                     *TestFirewall = nullptr;
    zel::ui::TCheckBox* CheckBox1 = nullptr;
    zel::ui::TTimer *Timer1 = nullptr, *Timer2 = nullptr, *Timer3 = nullptr, *Timer4 = nullptr, *Timer5 = nullptr;
    zel::ui::TSaveDialog* SaveDialog1 = nullptr;

private:
    void Aggiorna();
    std::unique_ptr<ISistemaGdpr> sistema_;
    std::unique_ptr<TVerificaGdpr> verifica_;
};

// What the wizard reads of the system; empty: this machine. (Tests give their own.)
void ImpostaSistemaGdpr(std::function<std::unique_ptr<ISistemaGdpr>()> crea);
// Registers TFGdpr in the window registry (the main window opens it by name).
void RegistraFinestraGdpr();

}  // namespace zelvora
