#pragma once
// TFTEST_CONNNESSIONE ("Test Connessione"): three connection tests on a database
// path typed or taken from the settings, each listing what it used (the password
// masked) and what the server answered.
#include "app/admin/manutenzione/windows/U_AmbienteManutenzione.h"
#include "platform/ui/FormFile.h"
#include "platform/ui/Forms.h"
#include "platform/ui/StdCtrls.h"

namespace zelvora {

class TFTEST_CONNNESSIONE : public zel::ui::TForm {
public:
    TFTEST_CONNNESSIONE(zel::ui::TComponent* AOwner, const TAmbienteManutenzione& amb);
    static const zel::ui::TWindowClass& Classe();  // layout: U_TestConnessione.zfm

    void ConnettiAD();
    void ConnettiDBX();
    void ConnettiFIBS();
    void butADClick() { ConnettiAD(); }
    void butDBXClick() { ConnettiDBX(); }
    void butFIBSClick() { ConnettiFIBS(); }
    void FormKeyDown(zel::ui::Word& key, zel::ui::TShiftState shift);
    void FormClose(zel::ui::TCloseAction& Action);

    zel::ui::TEdit *edPath = nullptr, *edLogin = nullptr, *edPassword = nullptr;
    zel::ui::TButton *butAD = nullptr, *butDBX = nullptr, *butFIBS = nullptr;
    zel::ui::TMemo* Memo = nullptr;

private:
    TVarGlob* G() const { return amb_.VarGlob ? amb_.VarGlob() : nullptr; }
    // The typed path as the engine reaches it (a company alias on this disk: its file).
    std::string Database() const;
    TAmbienteManutenzione amb_;
};

}  // namespace zelvora
