#pragma once
// TFImportaOstrani "Importa Ostrani": the documents an Ostrani order file gives,
// previewed each with its rows, then saved as sales documents of the chosen name and
// the first shown in the sales editor.
#include <string>
#include <vector>

#include "app/core/windows/WindowsForms.h"
#include "app/documents/U_ImportaOstrani.h"
#include "app/documents/windows/U_DocumentiAccompagnatori.h"
#include "platform/db/Dataset.h"
#include "platform/ui/DBCtrls.h"
#include "platform/ui/FormFile.h"
#include "platform/ui/LevelGrid.h"
#include "platform/ui/StdCtrls.h"

namespace zelvora {

void RegistraImportaOstrani();

class TFImportaOstrani : public TShapedForm {
public:
    TFImportaOstrani(zel::ui::TComponent* AOwner, const TAmbienteDocumenti& amb);
    ~TFImportaOstrani() override;
    static const zel::ui::TWindowClass& Classe();  // layout: U_ImportaOstrani.zfm

    zel::ui::TButton *btnFile = nullptr, *btnImporta = nullptr;
    zel::ui::TEdit* cxFile = nullptr;
    zel::ui::TComboBox* cxNomeDoc = nullptr;
    zel::ui::TCheckBox* cxChiudi = nullptr;
    zel::ui::TDataSource *DsDocumenti = nullptr, *DsRighe = nullptr;
    // The documents, each opening on its rows.
    zel::ui::TDBLevelGrid* gDocumenti = nullptr;

    void FileClick();
    // Reads the file (one already read last is left alone).
    void ApriFile(const std::string& file);
    void FileTrascinati(const std::vector<std::string>& files);
    void ImportaClick();
    void FormKeyDown(zel::ui::Word& Key, zel::ui::TShiftState Shift);
    void FormClose(zel::ui::TCloseAction& Action);

    const std::vector<TDocumentoOstrani>& Documenti() const { return documenti_; }
    // The rows of every document shown, each with its document's ID_DOC.
    zel::db::Dataset& Righe() { return righe_; }
    // The chosen document name (0: none).
    int ID_NOMEDOC() const;

private:
    void MostraDocumenti();
    TAmbienteDocumenti amb_;
    std::vector<int> nomi_;
    std::vector<TDocumentoOstrani> documenti_;
    std::string letto_;
    zel::db::Dataset testate_, righe_;
};

}  // namespace zelvora
