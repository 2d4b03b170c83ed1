#pragma once
// "Importa Tech Data": the distributor's file opened with "Apri" and previewed
// (its first rows, columns named by the first line); nothing is written.
#include <memory>

#include "app/core/windows/U_ZelBtns.h"
#include "app/core/windows/WindowsForms.h"
#include "app/stock/windows/U_AmbienteMagazzino.h"
#include "platform/db/Dataset.h"
#include "platform/ui/DBCtrls.h"
#include "platform/ui/FormFile.h"
#include "platform/ui/StdCtrls.h"

namespace zelvora {

class TFImportaTechData : public TShapedForm {
public:
    TFImportaTechData(zel::ui::TComponent* AOwner, const TAmbienteMagazzino& amb);
    ~TFImportaTechData() override;
    static const zel::ui::TWindowClass& Classe();  // layout: U_FImportaTechData.zfm

    // Rows of the file shown at most.
    static constexpr int kRigheAnteprima = 50;

    ZelBitBtn* Apri = nullptr;
    zel::ui::TLabel* LabFile = nullptr;
    zel::ui::TDataSource* DsAnteprima = nullptr;
    zel::ui::TDBGrid* Anteprima = nullptr;

    void ApriClick();
    void FormClose(zel::ui::TCloseAction& Action);

private:
    TAmbienteMagazzino amb_;
    std::unique_ptr<zel::db::Dataset> righe_;
};

}  // namespace zelvora
