/*
 * Declares a window that keeps the account being edited in private state, apart from the controls
 * showing it, with handlers reached by name through Classe.
 */
#pragma once
// TFImpostazioniMail: the sender accounts of MY_MAIL one at a time, over the
// rules of TImpostazioniMail; starts a test mail, the preferences and the log.
#include <memory>
#include <vector>

#include "app/core/windows/WindowsForms.h"
#include "app/reports/U_ImpostazioniMail.h"
#include "platform/ui/FormFile.h"
#include "platform/ui/StdCtrls.h"

namespace zelvora {

class TFImpostazioniMail : public TShapedForm {
public:
    explicit TFImpostazioniMail(zel::ui::TComponent* AOwner);
    static const zel::ui::TWindowClass& Classe();  // layout: U_ImpostazioniMail.zfm

    // The control pointers start null and are bound by the Component entries of Classe when the
    // constructor loads the form; a new control needs an entry there.
    zel::ui::TButton *BtnPrimo = nullptr, *BtnPrec = nullptr, *BtnSucc = nullptr, *BtnUltimo = nullptr,
                     *BtnNuovo = nullptr, *BtnSalva = nullptr, *BtnCancella = nullptr, *BtnTest = nullptr,
                     *BtnTabella = nullptr, *BtnCassetto = nullptr;
    zel::ui::TEdit *cxFROM_NAME = nullptr, *cxFROM_MAIL = nullptr, *cxFROM_COMPANY = nullptr, *cxSMTP_HOST = nullptr,
                   *cxSMTP_PORT = nullptr, *cxLOGIN = nullptr, *cxPSWRD = nullptr, *cxBCC = nullptr;
    zel::ui::TComboBox *cxAUTENTICAZIONE = nullptr, *cxUSE_TLS = nullptr, *cxTIPO = nullptr;
    zel::ui::TCheckBox *cxSSL_TLS = nullptr, *cxCONFERMA = nullptr;
    zel::ui::TMemo* cxSIGNATURE = nullptr;
    zel::ui::TLabel* cxID_MY_MAIL = nullptr;

    void PrimoClick();
    void PrecClick();
    void SuccClick();
    void UltimoClick();
    void NuovoClick();
    void SalvaClick();
    void CancellaClick();
    void TestClick();
    void TabellaClick();
    void CassettoClick();
    void AutenticazioneChange();
    void SslTlsClick();
    void TastoGiu(zel::ui::Word& key, zel::ui::TShiftState shift);
    void FormClose(zel::ui::TCloseAction& Action);

private:
    void Vai(int id);
    void Mostra();
    void Raccogli();
    // Created in the constructor once the form is loaded, and owned by the window.
    std::unique_ptr<TImpostazioniMail> regole_;
    // Must be in ascending order: the previous and next buttons search it by bisection.
    std::vector<int> chiavi_;
    // The account on show. The controls may be ahead of it until Raccogli runs.
    TContoMail conto_;
    // True only while Mostra fills the controls.
    bool mostra_ = false;
};

}  // namespace zelvora
