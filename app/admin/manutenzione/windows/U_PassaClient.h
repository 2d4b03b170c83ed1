#pragma once
// TFPassaClient ("Impostazioni client"): on a client workstation, the server is
// chosen (typed, or the one configured), its shared settings folder and database
// port are checked, its share can be connected with the user's own credentials
// when it is not reachable, the workstation's user on the server can be added or edited
// by the administrator, and OK proves the login before it is stored. The caller
// tells the role by Tag (1: administrative client) and reads ModalResult (mrOk:
// connected).
#include <cstdint>
#include <string>
#include <vector>

#include "app/admin/manutenzione/windows/U_AmbienteManutenzione.h"
#include "app/core/windows/U_ZelBtns.h"
#include "app/core/windows/WindowsForms.h"
#include "platform/ui/ExtCtrls.h"
#include "platform/ui/FormFile.h"
#include "platform/ui/StdCtrls.h"

namespace zelvora {

class TFPassaClient : public TShapedForm {
public:
    TFPassaClient(zel::ui::TComponent* AOwner, const TAmbienteManutenzione& amb);
    static const zel::ui::TWindowClass& Classe();  // layout: U_PassaClient.zfm

    void SetTipoLan(TTipoLan tipo);
    bool Connesso() const { return FConnesso; }

    void FormShow();
    void FormKeyDown(zel::ui::Word& key, zel::ui::TShiftState shift);
    void ecoScandaglioTimer();
    void cxServerPropertiesEditValueChanged();
    void Timer1Timer();
    void SpeedButton1Click();  // users
    void SpeedButton2Click();  // manual server
    void SpeedButton3Click();  // connect the share
    void cxWinUserPropertiesEditValueChanged();
    void cxWinPwPropertiesEditValueChanged();
    void BtnOkClick();
    void BtnAnnullaClick();

    void ElencaServer();
    void VerificaServer(const std::string& host);
    void AggiornaPulsanti();
    // The picture beside a status line: 1 success, 0 failure, -1 none.
    void MostraEsito(zel::ui::TImage& img, int esito);

    TTipoLan FTipoLan = pcClient;
    std::string Utente;
    bool FConnesso = false;
    bool EsitoDir = false, EsitoPing = false, EsitoPorta = false;
    int PortaServer = 3050;  // the database port of every server

    zel::ui::TComboBox* cxServer = nullptr;
    zel::ui::TEdit *cxIP_Server = nullptr, *cxPassword = nullptr, *cxWinUser = nullptr, *cxWinPw = nullptr;
    zel::ui::TLabel *labIP = nullptr, *labUserName = nullptr, *labDir = nullptr, *labPing = nullptr,
                    *labPorta = nullptr;
    zel::ui::TImage *imgDir = nullptr, *imgPing = nullptr, *imgPorta = nullptr;
    zel::ui::TCheckBox* ricorda = nullptr;
    ZelBitBtn *SpeedButton1 = nullptr, *SpeedButton2 = nullptr, *SpeedButton3 = nullptr, *BtnOk = nullptr,
              *BtnAnnulla = nullptr;
    zel::ui::TTimer *ecoScandaglio = nullptr, *Timer1 = nullptr;

private:
    TVarGlob& G() const;
    TVariabiliINI* Ini() const { return amb_.Ini ? amb_.Ini() : nullptr; }
    std::string Valore() const;
    TAmbienteManutenzione amb_;
    std::vector<std::uint8_t> immagini_[2];  // failure, success, as read from the resources folder
};

}  // namespace zelvora
