#pragma once
// TFEMAIL_SPEDITE: the sent-mail log, read only.
#include "app/core/windows/WindowsForms.h"
#include "platform/db/Dataset.h"
#include "platform/ui/DBCtrls.h"
#include "platform/ui/FormFile.h"
#include "platform/ui/StdCtrls.h"

namespace zelvora {

class TFEMAIL_SPEDITE : public TShapedForm {
public:
    explicit TFEMAIL_SPEDITE(zel::ui::TComponent* AOwner);
    ~TFEMAIL_SPEDITE() override;
    static const zel::ui::TWindowClass& Classe();  // layout: U_MailSpedite.zfm

    // Loads the complete log once; a repeated call with the same value does nothing.
    void SetFull(bool v);
    const zel::db::Dataset& Spedite() const { return spedite_; }

    zel::ui::TButton* BtnRefresh = nullptr;
    zel::ui::TDataSource* DsSpedite = nullptr;
    zel::ui::TDBGrid* Griglia = nullptr;

    void RefreshClick();
    void TastoGiu(zel::ui::Word& key, zel::ui::TShiftState shift);
    void FormClose(zel::ui::TCloseAction& Action);

private:
    zel::db::Dataset spedite_;
    bool full_ = false;
};

}  // namespace zelvora
