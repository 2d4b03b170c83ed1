#pragma once
// TFGestioneOrdini ("Gestione ordini"): an order file made for this program chosen
// and its orders and lines shown, read-only. Nothing is imported from here.
// Thin handlers over app/documents/U_GestioneOrdini.h.
#include <string>

#include "app/core/windows/WindowsForms.h"
#include "app/documents/U_GestioneOrdini.h"
#include "platform/ui/DBCtrls.h"
#include "platform/ui/FileDialogs.h"
#include "platform/ui/FormFile.h"
#include "platform/ui/StdCtrls.h"

namespace zelvora {

// Registers TFGestioneOrdini, which the main window's "FGestioneOrdini" opens.
void RegistraGestioneOrdini();

class TFGestioneOrdini : public TShapedForm {
public:
    explicit TFGestioneOrdini(zel::ui::TComponent* AOwner);
    ~TFGestioneOrdini() override;
    static const zel::ui::TWindowClass& Classe();  // layout: U_GestioneOrdini.zfm

    zel::ui::TEdit* cxOrdineDb = nullptr;
    zel::ui::TButton* BtnOrdineDb = nullptr;
    zel::ui::TDataSource *DsOrdini = nullptr, *DsRighe = nullptr;
    zel::ui::TDBGrid *GrOrdini = nullptr, *GrRighe = nullptr;
    zel::ui::TOpenDialog* dlgOrdine = nullptr;

    // The file chosen in the open dialog becomes the order file.
    void OrdineDbClick();
    // Shows the file's orders; a file that is not an order file is said and nothing is shown.
    void SetOrdineDb(const std::string& percorso);
    const std::string& OrdineDb() const { return FOrdineDb; }
    void TastoGiu(zel::ui::Word& Key, zel::ui::TShiftState Shift);
    void FormClose(zel::ui::TCloseAction& Action);

private:
    void Scollega();
    static void Colonne(zel::ui::TDBGrid& g, const zel::db::Dataset& ds, const std::vector<std::string>& campi);

    std::string FOrdineDb;
    TFileOrdine file_;
};

}  // namespace zelvora
