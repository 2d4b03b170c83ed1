#pragma once
// TFRipristino ("Ripristino archivi"): a backup archive put back into the open
// company, thin over TRipristino. The safety copy before anything is replaced is
// the backup window's unattended backup.
#include <memory>

#include "app/admin/backup/S_Ripristino.h"
#include "app/admin/backup/windows/U_AmbienteBackup.h"
#include "app/core/windows/U_ZelBtns.h"
#include "app/core/windows/WindowsForms.h"
#include "platform/ui/ComCtrls.h"
#include "platform/ui/FormFile.h"
#include "platform/ui/StdCtrls.h"

namespace zelvora {

class TFRipristino : public TShapedForm {
public:
    TFRipristino(zel::ui::TComponent* AOwner, const TAmbienteFinestreBackup& amb);
    static const zel::ui::TWindowClass& Classe();  // layout: U_FRipristino.zfm

    // daCompattazione: started by the maintenance compaction (no confirmation,
    // no second safety copy). True when every database was restored.
    bool Ripristina(bool daCompattazione = false);

    void FormShow();
    void BtnSfogliaClick();
    void BtnOkClick();
    void BtnAnnullaClick();
    void FormCloseQuery(bool& CanClose);
    void FormClose(zel::ui::TCloseAction& Action);

    zel::ui::TLabel *Label1 = nullptr, *labINFO = nullptr;
    zel::ui::TEdit* cxDir = nullptr;
    zel::ui::TCheckBox *IncludiImg = nullptr, *AnniPrec = nullptr;
    zel::ui::TProgressBar *ProgressBar1 = nullptr, *ProgressBar2 = nullptr;
    ZelBitBtn *BtnOk = nullptr, *BtnAnnulla = nullptr, *BtnSfoglia = nullptr;

private:
    TAmbienteFinestreBackup amb_;
    TVarGlob* g_ = nullptr;
    std::unique_ptr<TRipristino> ripristino_;
    bool inCorso_ = false;
};

}  // namespace zelvora
