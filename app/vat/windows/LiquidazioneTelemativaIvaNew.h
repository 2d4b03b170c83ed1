#pragma once
// TFLiquidazioneTelemativaIvaNew "Nuova Liquidazione telematica iva": the modal
// dialog of "Aggiungi" that asks for the quarter of a new communication and, for
// the fourth, whether the payer is a special quarterly one and the advance
// method; "Ok" creates and computes it.
#include <functional>
#include <string>
#include <vector>

#include "app/core/windows/WindowsForms.h"
#include "app/vat/U_LiquidazioneTelematica.h"
#include "platform/ui/FormFile.h"
#include "platform/ui/StdCtrls.h"

namespace zelvora {

class TFLiquidazioneTelemativaIvaNew : public TShapedForm {
public:
    struct Ambiente {
        std::vector<TTrimestre> Trimestri;
        std::string RegimeIva;  // "T" quarterly
        zel::TDateTime Oggi{};
        bool Debug = false;
        // The final-print check of a quarter (debug mode only).
        std::function<TControlloPeriodoLipe(const TTrimestre&)> Controlla;
        // Creates and computes the communication: quarter 1-4, special payer, advance method (-1 none).
        std::function<void(int periodo, bool speciale, int acconto)> NuovaLiquidazione;
        std::function<void(const std::string&)> Avviso;
    };

    TFLiquidazioneTelemativaIvaNew(zel::ui::TComponent* AOwner, Ambiente amb);
    static const zel::ui::TWindowClass& Classe();  // layout: LiquidazioneTelemativaIvaNew.zfm

    zel::ui::TComboBox *cxPeriodo = nullptr, *cxAcconto = nullptr;
    zel::ui::TLabel *txtMsg = nullptr, *lblAcconto = nullptr;
    zel::ui::TCheckBox* cxCheckBox1 = nullptr;
    zel::ui::TButton *btnOK = nullptr, *btnAnnulla = nullptr;

    void cxPeriodoPropertiesChange();
    void btnOKClick() { NuovaDichiarazione(); }
    void btnAnnullaClick() { Close(); }
    // Refuses an "Ok" without a quarter; otherwise creates the communication and closes.
    void NuovaDichiarazione();
    void FormKeyDown(zel::ui::Word& Key, zel::ui::TShiftState Shift);

private:
    Ambiente amb_;
};

}  // namespace zelvora
