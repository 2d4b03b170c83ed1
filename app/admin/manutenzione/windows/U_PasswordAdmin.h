#pragma once
// TFPasswordAdmin: the database administrator password asked before any user
// administration, proved by a login on the role's server (S_Manutenzione).
// The caller shows it modally, reads Frisposta and frees it.
#include <optional>
#include <string>

#include "app/admin/manutenzione/windows/U_AmbienteManutenzione.h"
#include "app/core/windows/U_ZelBtns.h"
#include "app/core/windows/WindowsForms.h"
#include "platform/ui/FormFile.h"
#include "platform/ui/StdCtrls.h"

namespace zelvora {

class TFPasswordAdmin : public TShapedForm {
public:
    TFPasswordAdmin(zel::ui::TComponent* AOwner, const TAmbienteManutenzione& amb);
    static const zel::ui::TWindowClass& Classe();  // layout: U_PasswordAdmin.zfm

    bool Frisposta = false;

    void Verifica();
    void BtnOkClick();
    void BtnAnnullaClick();
    void FormKeyDown(zel::ui::Word& key, zel::ui::TShiftState shift);
    void cxPasswordKeyUp(zel::ui::Word& key, zel::ui::TShiftState shift);

    zel::ui::TLabel *labTitolo1 = nullptr, *labTitolo2 = nullptr, *labMaiusc = nullptr;
    zel::ui::TEdit* cxPassword = nullptr;
    ZelBitBtn *BtnOk = nullptr, *BtnAnnulla = nullptr;

private:
    void AggiornaMaiuscole();
    TAmbienteManutenzione amb_;
};

// The dialog shown modally and freed: true when the password was right.
bool ChiediPasswordAdmin(const TAmbienteManutenzione& amb);
// The same, giving the password that proved right (nothing otherwise).
std::optional<std::string> PasswordAdminProvata(const TAmbienteManutenzione& amb);

}  // namespace zelvora
