#pragma once
// TFCespitiRicerca "Ricerca cespiti": assets found by exact values of their
// description, category, accounts, depreciation kind, entry-into-service date
// and rates; "<<<" shows the asset in the register. Opened by the register's
// search button; one at a time, freed when closed.
#include <vector>

#include "app/core/windows/WindowsForms.h"
#include "app/records/U_Tipi_Per_Rec.h"
#include "app/vat/U_CespitiRicerca.h"
#include "platform/db/Dataset.h"
#include "platform/ui/DBCtrls.h"
#include "platform/ui/FormFile.h"
#include "platform/ui/StdCtrls.h"

namespace zelvora {

class TFCespitiRicerca : public TShapedForm {
public:
    TFCespitiRicerca(zel::ui::TComponent* AOwner, const TAmbienteRecord& amb);
    ~TFCespitiRicerca() override;
    static const zel::ui::TWindowClass& Classe();  // layout: U_CespitiRicerca.zfm

    zel::ui::TLabel* lblCategoria = nullptr;
    zel::ui::TComboBox *cbCategoria = nullptr, *cbDescrizione = nullptr, *cbCespite = nullptr, *cbContoAmm = nullptr,
                       *cbContoFondo = nullptr, *cbContoAmmAnt = nullptr, *cbContoFondoAnt = nullptr,
                       *cbAmmortamento = nullptr, *cbEntrata = nullptr, *cbAliqOrd = nullptr, *cbAliqAcc = nullptr;
    zel::ui::TDataSource* DsCerca = nullptr;
    zel::ui::TDBGrid* cxGCespiti = nullptr;

    void FiltroChange(zel::ui::TObject* Sender);
    // Delete clears the filter (and searches again).
    void FiltroKeyDown(zel::ui::TObject* Sender, zel::ui::Word& Key, zel::ui::TShiftState Shift);
    void lblCategoriaClick();
    void TastoGiu(zel::ui::Word& Key, zel::ui::TShiftState Shift);
    void FormClose(zel::ui::TCloseAction& Action);

    // Runs the search with the filters shown.
    void Cerca();
    // "<<<" of the current row: the asset in the register, when the register is open.
    void ApriCespite();
    zel::db::Dataset& Risultato() { return cds_; }
    bool inGrid = false;

private:
    // The value chosen in a filter (none when its text is empty or matches no choice).
    const zel::db::Value* Valore(zel::ui::TComboBox* c) const;
    TAmbienteRecord amb_;
    TListeRicercaCespiti liste_;
    std::vector<std::pair<zel::ui::TComboBox*, const std::vector<TVoceFiltroCespiti>*>> filtri_;
    zel::db::Dataset cds_;
};

}  // namespace zelvora
