#pragma once
// TFImportaPardeline ("Importatore Pardeline"): the supplier's spreadsheet read
// into a staging grid (columns by their headers), the discount on its purchase
// prices, and the import of models and variants with progress. The fixed keys of
// the items written and the picture folder are settings of pardeline.ini.
#include <string>
#include <vector>

#include "app/core/windows/WindowsForms.h"
#include "app/stock/U_ImportaPardeline.h"
#include "app/stock/windows/U_AmbienteMagazzino.h"
#include "platform/db/Dataset.h"
#include "platform/ui/ComCtrls.h"
#include "platform/ui/DBCtrls.h"
#include "platform/ui/FormFile.h"
#include "platform/ui/StdCtrls.h"

namespace zelvora {

class TFImportaPardeline : public TShapedForm {
public:
    TFImportaPardeline(zel::ui::TComponent* AOwner, const TAmbienteMagazzino& amb);
    ~TFImportaPardeline() override;
    static const zel::ui::TWindowClass& Classe();  // layout: U_FImportaPardeline.zfm

    zel::ui::TEdit* Sconto = nullptr;
    zel::ui::TButton *btnApri = nullptr, *cxImporta = nullptr;
    zel::ui::TDataSource* DsRighe = nullptr;
    zel::ui::TDBGrid* Gimp = nullptr;
    zel::ui::TProgressBar* Progresso = nullptr;

    // The settings file (pardeline.ini of the program folder): section
    // "Default", keys ID_IVA, ID_UM, ID_CAT, FOR_PRE, ID_M, ID_TAGLIA, IMMAGINI
    // (the spreadsheet's folder when empty).
    static std::string FileImpostazioni();
    // Reads a spreadsheet into the staging grid (the rows before are dropped).
    void ApriFile(const std::string& file);
    const std::vector<TRigaPardeline>& Righe() const { return righe_; }

    void btnApriClick();
    void cxImportaClick();
    void FormKeyDown(zel::ui::Word& Key, zel::ui::TShiftState Shift);
    void FormClose(zel::ui::TCloseAction& Action);

private:
    void Mostra();
    const TAmbienteMagazzino& amb_;
    std::unique_ptr<TConnessioniCartelle> cartelle_;
    zel::db::Dataset staging_;
    std::vector<TRigaPardeline> righe_;
    std::string file_;
};

}  // namespace zelvora
