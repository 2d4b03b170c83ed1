#pragma once
// The privacy-compliance wizard: a page per check, the checks of TVerificaGdpr
// run by the window's timers, the operator's buttons, the switch for the next start.
#include <functional>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app/core/U_GlobaliAziendaRoutine.h"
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
    void CrittografaDBClick();
    void btnClientiClick();
    void btnFornitoriClick();
    void btnAgentiClick();
    void Label14Click();
    void W7TaskItem3Click();

    const TVerificaGdpr& Verifica() const { return *verifica_; }

    zel::ui::TPageControl* Pagine = nullptr;
    zel::ui::TTabSheet *Premessa = nullptr, *SistemaOperativo = nullptr, *Antivirus = nullptr, *Firewall = nullptr,
                       *Backup = nullptr, *Crittografia = nullptr, *Informativa = nullptr;
    // A check's result: the picture Ok.png, Ko.png or Attenzione.png of the resources folder.
    zel::ui::TImage *EsitoSistemaOperativo = nullptr, *EsitoPassword = nullptr, *EsitoBlocco = nullptr,
                    *EsitoAntivirus = nullptr, *EsitoFirewall = nullptr, *EsitoBackup = nullptr,
                    *EsitoCrittografia = nullptr, *EsitoInformativa = nullptr;
    zel::ui::TLabel *NomeSistema = nullptr, *TestoSistemaOperativo = nullptr, *TestoAntivirus = nullptr,
                    *TestoFirewall = nullptr, *TestoBackup = nullptr, *TestoCrittografia = nullptr,
                    *TestoRegistro = nullptr, *TestoInformativa = nullptr, *Label14 = nullptr, *W7TaskItem3 = nullptr;
    zel::ui::TButton *BtnRipeti = nullptr, *BtnSuccessivo = nullptr, *BtnEsci = nullptr, *BtnFine = nullptr,
                     *SchermataDiBlocco = nullptr, *AntivirusButton = nullptr, *AntivirusTest = nullptr,
                     *TestFirewall = nullptr, *btnClienti = nullptr, *btnFornitori = nullptr, *btnAgenti = nullptr,
                     *CrittografaDB = nullptr;
    zel::ui::TCheckBox* CheckBox1 = nullptr;
    zel::ui::TTimer *Timer1 = nullptr, *Timer2 = nullptr, *Timer3 = nullptr, *Timer4 = nullptr, *Timer5 = nullptr;
    zel::ui::TSaveDialog* SaveDialog1 = nullptr;

private:
    void Aggiorna();
    void MostraEsito(zel::ui::TImage& img, TVerdetto v);
    void RaccoltaIndirizzi(const std::string& chi);
    std::vector<std::uint8_t> immagini_[3];  // Ok, Ko, Attenzione as read from the resources folder
    std::unique_ptr<ISistemaGdpr> sistema_;
    std::unique_ptr<TVerificaGdpr> verifica_;
};

// What the wizard reads of the system; empty: this machine. (Tests give their own.)
void ImpostaSistemaGdpr(std::function<std::unique_ptr<ISistemaGdpr>()> crea);
// How the wizard hands its web pages to the system; empty members: the program's own.
void ImpostaShellGdpr(TShell shell);
// Shows the preview of a report template (the report host's); set by the program's wiring.
void ImpostaAnteprimaGdpr(std::function<void(const std::string& report, const std::string& titolo)> anteprima);
// The address-collection templates, under the report folder; chi is "Clienti", "Fornitori" or "Agenti".
std::string ReportRaccoltaIndirizzi(const std::string& chi);
// The preview of that template of the report folder `cartellaReport`; a folder
// that cannot be read, a missing template or no report host says
// "Errore durante l'apertura del report!".
void AnteprimaRaccoltaIndirizzi(const std::string& cartellaReport, const std::string& chi);
// Registers TFGdpr in the window registry (the main window opens it by name).
void RegistraFinestraGdpr();

}  // namespace zelvora
