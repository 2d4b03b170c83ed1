#pragma once
// The postal-code lookup over the catalogue "ZelCap.db": four filters searched
// 250 ms after the last keystroke, and the chosen row written into the address
// fields the opener handed over (ApriRicercaCap). The rules are in app/core/U_Cap.
#include <memory>

#include "app/core/U_Cap.h"
#include "app/core/windows/U_ZelBtns.h"
#include "app/core/windows/WindowsForms.h"
#include "platform/ui/DBCtrls.h"
#include "platform/ui/ExtCtrls.h"
#include "platform/ui/FormFile.h"
#include "platform/ui/StdCtrls.h"

namespace zelvora {

class TFCAP : public TShapedForm {
public:
    // `catalogo`: the SQLite file searched.
    TFCAP(zel::ui::TComponent* AOwner, std::string catalogo);
    ~TFCAP() override;
    static const zel::ui::TWindowClass& Classe();  // layout: U_CAP.zfm

    void FiltroChange();
    void TTimer();
    void Cerca();
    void OkClick();
    void NoClick();
    void FormClose(zel::ui::TCloseAction& Action);

    const zel::db::Dataset& Righe() const { return righe_; }

    zel::ui::TEdit* cxProv = nullptr;
    zel::ui::TEdit* cxLoc = nullptr;
    zel::ui::TEdit* cxCAP = nullptr;
    zel::ui::TEdit* cxINDI = nullptr;
    zel::ui::TDBGrid* cxGriglia = nullptr;
    zel::ui::TDataSource* dsCAP = nullptr;
    ZelBitBtn* Ok = nullptr;
    ZelBitBtn* No = nullptr;
    zel::ui::TTimer* T = nullptr;

private:
    std::string catalogo_;
    std::unique_ptr<zel::db::SqliteDatabase> adSQLITE_;
    zel::db::Dataset righe_;
};

// Registers "TFCAP" with the window registry, on the catalogue in the program's
// external-database folder.
void RegistraFinestraCap();

}  // namespace zelvora
