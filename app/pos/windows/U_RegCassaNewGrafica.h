#pragma once
// TFregCassaNewGrafica ("Impostazioni grafiche  registratore di cassa"): the touch
// till's receipt row height and font size and its keypad's width and height, each
// stored as it changes and applied to an open touch till at once.
#include "app/core/windows/WindowsForms.h"
#include "platform/ui/FormFile.h"
#include "platform/ui/StdCtrls.h"

namespace zelvora {

class TVariabiliINI;

class TFregCassaNewGrafica : public TShapedForm {
public:
    TFregCassaNewGrafica(zel::ui::TComponent* AOwner, TVariabiliINI* ini);
    static const zel::ui::TWindowClass& Classe();  // layout: U_RegCassaNewGrafica.zfm

    zel::ui::TEdit *AltezzaRighe = nullptr, *FontScontrino = nullptr, *LarghezzaTastiera = nullptr,
                   *AltezzaTastiera = nullptr;

    void ValoreChange(zel::ui::TObject* Sender);
    void FormKeyDown(zel::ui::Word& Key, zel::ui::TShiftState Shift);
    void FormClose(zel::ui::TCloseAction& Action);

private:
    TVariabiliINI* ini_;
    bool Apertura = true;
};

}  // namespace zelvora
