#pragma once
// TFChiusura "Chiusura" and TFApertura "Apertura": the year-end closing and the
// opening of the accounts. A warning page, "Sì" shows the entries about to be
// written, "OK" writes them (S_Chiusura, S_Apertura rules); a refusal or a
// failure is shown and the window stays. Opened by the main window's commands;
// freed when closed.
#include <string>

#include "app/core/U_ObjComuni.h"
#include "app/core/windows/U_ZelBtns.h"
#include "app/core/windows/WindowsForms.h"
#include "platform/ui/ExtCtrls.h"
#include "platform/ui/FormFile.h"
#include "platform/ui/StdCtrls.h"

namespace zelvora {

// Registers TFChiusura and TFApertura (commands "FChiusura", "FApertura").
void RegistraFinestreChiusuraApertura();

// The two pages and the buttons both windows share.
class TFScrittureAnnuali : public TShapedForm {
public:
    zel::ui::TBevel* Bevel1 = nullptr;
    zel::ui::TLabel* Label1 = nullptr;
    ZelBitBtn* BtnOk = nullptr;
    ZelBitBtn* BtnAnnulla = nullptr;

    void FormClose(zel::ui::TCloseAction& Action);
    // First click: the second page; second click: the run.
    void BtnOkClick();
    void BtnAnnullaClick();
    bool SecondaPagina() const { return seconda_; }

protected:
    TFScrittureAnnuali(zel::ui::TComponent* AOwner, const TAmbienteDati& amb);
    void Prepara(zel::ui::TLabel* seconda);
    void Didascalie(const char* ok, const char* annulla);
    // The run: a refusal or failure to show, empty when done; `chiudi`: the
    // window closes after showing it.
    virtual std::string Esegui(bool& chiudi) = 0;
    TAmbienteDati amb_;

private:
    zel::ui::TLabel* pagina2_ = nullptr;
    bool seconda_ = false;
};

class TFChiusura : public TFScrittureAnnuali {
public:
    TFChiusura(zel::ui::TComponent* AOwner, const TAmbienteDati& amb);
    static const zel::ui::TWindowClass& Classe();  // layout: S_Chiusura.zfm
    zel::ui::TLabel* Label2 = nullptr;

protected:
    std::string Esegui(bool& chiudi) override;
};

class TFApertura : public TFScrittureAnnuali {
public:
    TFApertura(zel::ui::TComponent* AOwner, const TAmbienteDati& amb);
    static const zel::ui::TWindowClass& Classe();  // layout: S_Apertura.zfm
    zel::ui::TLabel* Label5 = nullptr;

protected:
    std::string Esegui(bool& chiudi) override;
};

}  // namespace zelvora
