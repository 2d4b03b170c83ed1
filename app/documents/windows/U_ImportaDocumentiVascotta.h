#pragma once
// TFImportaDocumentiVascotta "Vascotta": the lines of the Vascotta spreadsheet and
// their import as sales documents; the last file kept in vascotta.ini.
#include <string>
#include <vector>

#include "app/core/windows/WindowsForms.h"
#include "app/documents/U_ImportaVascotta.h"
#include "app/documents/windows/U_DocumentiAccompagnatori.h"
#include "platform/db/Dataset.h"
#include "platform/ui/ComCtrls.h"
#include "platform/ui/DBCtrls.h"
#include "platform/ui/FormFile.h"
#include "platform/ui/StdCtrls.h"

namespace zelvora {

void RegistraImportaVascotta();

class TFImportaDocumentiVascotta : public TShapedForm {
public:
    TFImportaDocumentiVascotta(zel::ui::TComponent* AOwner, const TAmbienteDocumenti& amb, std::string fileIni);
    ~TFImportaDocumentiVascotta() override;
    static const zel::ui::TWindowClass& Classe();  // layout: U_ImportaDocumentiVascotta.zfm

    zel::ui::TEdit* cxFILE_IMP = nullptr;
    zel::ui::TButton *cxFileButton = nullptr, *btnApri = nullptr, *btnImporta = nullptr;
    zel::ui::TDataSource* DsRighe = nullptr;
    zel::ui::TDBGrid* Griglia = nullptr;
    zel::ui::TProgressBar* cxBar = nullptr;

    void FileCambiato();
    void FileButtonClick();
    void ApriClick();
    void ImportaClick();
    void FormKeyDown(zel::ui::Word& Key, zel::ui::TShiftState Shift);
    // Refused while the import writes its documents (the window's edit state).
    void FormCloseQuery(bool& CanClose);
    void FormClose(zel::ui::TCloseAction& Action);

    const std::vector<TRigaVascotta>& Lette() const { return lette_; }
    zel::db::Dataset& Righe() { return righe_; }

private:
    void Mostra();
    TAmbienteDocumenti amb_;
    std::string fileIni_, file_;
    std::vector<TRigaVascotta> lette_;
    // Edit while the import runs: the progress lets the window's events through.
    TStatoDoc frmStato_ = TStatoDoc::stBrowse;
    zel::db::Dataset righe_;
};

}  // namespace zelvora
