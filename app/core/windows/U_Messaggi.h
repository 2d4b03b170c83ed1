#pragma once
// The program's message box and yes/no question: a modal, borderless,
// always-on-top dialog of the program's own look. The answer of the last dialog
// is kept in RisultatoDialogo: 7 before every dialog, 1 for the first button or
// Enter, 7 for the second button, Esc or any other way of closing it.
#include <string>
#include <string_view>

#include "app/core/windows/WindowsForms.h"
#include "platform/ui/ExtCtrls.h"
#include "platform/ui/FormFile.h"
#include "platform/ui/StdCtrls.h"

namespace zelvora {

class TVariabiliINI;

extern int RisultatoDialogo;

class TMsgDlg : public TShapedForm {
public:
    explicit TMsgDlg(zel::ui::TComponent* AOwner);
    static const zel::ui::TWindowClass& Classe();  // layout: U_Messaggi.zfm
    zel::ui::TBevel* Box = nullptr;
    zel::ui::TLabel* Msg = nullptr;
    ZelBitBtn* Ok = nullptr;
    ZelBitBtn* No = nullptr;
    // OK answers 1, Annulla 7 (RisultatoDialogo); Enter and Escape as the buttons.
    void OkClick();
    void NoClick();
    void TastoGiu(zel::ui::Word& key, zel::ui::TShiftState shift);
    void FormClose(zel::ui::TCloseAction& Action);
    // Lays the text out: a long text makes the dialog taller, a short one is centred.
    void AdattaTesto();
};

// Mode 0: two buttons spaced evenly; 1: the first button alone, centred; any
// other: both where the design puts them. Returns 1 or 7.
int DialogoMessaggio(std::string_view Caption, std::string_view Text, int Mode, std::string_view OkCaption,
                     std::string_view NoCaption, zel::ui::TColor Colour = 0);
// The warning box: caption "Attenzione !", one "OK" button.
void MessaggioAttenzione(std::string_view Msg, zel::ui::TColor Colour = 0);
// Shown only when the workstation's Debug switch is on (caption "Zelvora DEBUG").
void MessaggioDebug(std::string_view Msg);
// The workstation settings MessaggioDebug reads (set by the main window; none: off).
void ImpostaVariabiliINIMessaggi(const TVariabiliINI* ini);

}  // namespace zelvora
