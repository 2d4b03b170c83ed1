#pragma once
// TFImportaOrdiniExt: the external order import; "Importa Ordine" chooses the
// order file (*.DB), kept in OrdineDB.
#include <string>

#include "app/core/windows/WindowsForms.h"
#include "platform/ui/FileDialogs.h"
#include "platform/ui/FormFile.h"
#include "platform/ui/StdCtrls.h"

namespace zelvora {

class TFImportaOrdiniExt : public TShapedForm {
public:
    explicit TFImportaOrdiniExt(zel::ui::TComponent* AOwner);
    static const zel::ui::TWindowClass& Classe();  // layout: U_ImportaOrdiniExt.zfm

    void cxImportaFileClick();
    void FormClose(zel::ui::TCloseAction& Action);
    const std::string& OrdineDB() const { return FOrdineDB; }
    void SetOrdineDB(const std::string& v);

    zel::ui::TButton* cxImportaFile = nullptr;
    zel::ui::TLabel* NomeFile = nullptr;
    zel::ui::TOpenDialog* O = nullptr;

private:
    std::string FOrdineDB;
};

}  // namespace zelvora
