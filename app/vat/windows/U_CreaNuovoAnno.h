#pragma once
// TFCreaAnno "Crea il nuovo anno": the chain that turns the current year into
// the next one: other users checked, the opening stock valued, every year's
// database moved one folder back by backup and restore, Dati emptied in one
// transaction (a failure puts every year back from the shift's archive), the
// per-year folders moved, the post-check; the log in LogCreazioneAnno.txt.
// Opened by the main window's "Crea il nuovo anno"; freed when closed.
#include <string>
#include <vector>

#include "app/core/U_ObjComuni.h"
#include "app/core/windows/U_FDebug.h"
#include "app/core/windows/U_ZelBtns.h"
#include "app/core/windows/WindowsForms.h"
#include "platform/ui/ComCtrls.h"
#include "platform/ui/ExtCtrls.h"
#include "platform/ui/FormFile.h"
#include "platform/ui/StdCtrls.h"

namespace zelvora {

// Registers TFCreaAnno (command "FCreaAnno").
void RegistraFinestraCreaAnno();

class TFCreaAnno : public TShapedForm {
public:
    TFCreaAnno(zel::ui::TComponent* AOwner, const TAmbienteDati& amb);
    static const zel::ui::TWindowClass& Classe();  // layout: U_CreaNuovoAnno.zfm

    zel::ui::TMemo* Memo = nullptr;
    zel::ui::TRadioGroup* cxRimanenze = nullptr;
    zel::ui::TLabel* Disp = nullptr;
    zel::ui::TProgressBar* cxBar = nullptr;
    ZelBitBtn* Ok = nullptr;
    ZelBitBtn* No = nullptr;
    // Runs the same chain as "OK"; shown only with the program's debug switch.
    zel::ui::TButton* cxTest = nullptr;
    // With the workstation's [General] Debug the log also goes to this window.
    TFDebug* MyDebug = nullptr;

    int CNA_TR = 0;

    void FormShow();
    void FormClose(zel::ui::TCloseAction& Action);
    void OkClick();
    void NoClick();
    void cxTestClick();
    // The whole chain; true when the new year was created.
    bool CreaNuovoAnno();
    const std::vector<std::string>& Log() const { return log_; }

private:
    void MostraStato(const std::string& t);
    void ScriviLog(const std::string& t);
    TAmbienteDati amb_;
    std::vector<std::string> log_;
};

}  // namespace zelvora
