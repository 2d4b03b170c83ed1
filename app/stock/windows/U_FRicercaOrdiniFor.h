#pragma once
// TFRicercaOrdiniFor: the supplier order search, thin over CercaOrdiniFor; every
// change of a filter searches again, "<<<" (or Enter in the grid) shows the chosen
// order in the supplier order editor.
#include <vector>

#include "app/core/windows/U_ZelBtns.h"
#include "app/core/windows/WindowsForms.h"
#include "app/stock/U_RicercaOrdiniFor.h"
#include "app/stock/windows/U_AmbienteMagazzino.h"
#include "platform/db/Dataset.h"
#include "platform/ui/DBCtrls.h"
#include "platform/ui/FormFile.h"
#include "platform/ui/Popups.h"
#include "platform/ui/StdCtrls.h"

namespace zelvora {

class TFRicercaOrdiniFor : public TShapedForm {
public:
    TFRicercaOrdiniFor(zel::ui::TComponent* AOwner, const TAmbienteMagazzino& amb);
    ~TFRicercaOrdiniFor() override;
    static const zel::ui::TWindowClass& Classe();  // layout: U_FRicercaOrdiniFor.zfm

    zel::ui::TComboBox *cNumero = nullptr, *cData = nullptr, *cTipoOrdine = nullptr;
    // Customer, supplier and item chosen in the shared searches.
    zel::ui::TDBPopupEdit *Cliente = nullptr, *Fornitore = nullptr, *Articolo = nullptr;
    zel::ui::TLabel *NomeCliente = nullptr, *NomeFornitore = nullptr, *NomeArticolo = nullptr;  // the names chosen
    zel::ui::TCheckBox *cbRimaniAperto = nullptr, *cbCaricaTutti = nullptr;
    ZelBitBtn* BtnScegli = nullptr;
    zel::ui::TDataSource *DsFiltri = nullptr, *DsCerca = nullptr;
    zel::ui::TDBGrid* gCerca = nullptr;

    void FormShow();
    void FormClose(zel::ui::TCloseAction& Action);
    void FiltroChange();
    void ScegliClick();
    // All rows are always loaded: the box switches the grid's sorting and footer.
    void CaricaTuttiClick();

    void CercaOrdini();

private:
    TAmbienteMagazzino amb_;
    zel::db::Dataset filtri_, cerca_;
    std::vector<int> numeri_;
    std::vector<zel::TDateTime> date_;
    int cli_ = 0, for_ = 0, aaa_ = 0;  // the keys chosen (0: no filter)
    bool carica_ = false;
};

}  // namespace zelvora
