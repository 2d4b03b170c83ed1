#pragma once
// "Generatore codice alfa Numerico": rebuilds the CODA of every child of a parent
// from the pattern grid, whose columns the user may drag into another order.
#include <vector>

#include "app/core/windows/U_ZelBtns.h"
#include "app/core/windows/WindowsForms.h"
#include "app/stock/U_GestioneVarianti.h"
#include "app/stock/windows/U_AmbienteMagazzino.h"
#include "app/stock/windows/U_ApriMagazzino.h"
#include "platform/db/Dataset.h"
#include "platform/ui/DBCtrls.h"
#include "platform/ui/FormFile.h"

namespace zelvora {

class TFGeneraCodAlfa : public TShapedForm, public IFinestraGeneraCodAlfa {
public:
    TFGeneraCodAlfa(zel::ui::TComponent* AOwner, const TAmbienteMagazzino& amb);
    ~TFGeneraCodAlfa() override;
    static const zel::ui::TWindowClass& Classe();  // layout: U_FGeneraCodAlfa.zfm

    zel::ui::TDataSource* DsSchema = nullptr;
    zel::ui::TDBGrid* Schema = nullptr;
    ZelBitBtn* cxGenera = nullptr;

    void SetPadre(int ID_AAA) override { FID_AAA = ID_AAA; }
    int Padre() const { return FID_AAA; }
    // The pattern as the grid shows it now (column order and the row "Valore").
    std::vector<TParteSchemaCodice> SchemaMostrato() const;

    void cxGeneraClick();
    void FormKeyDown(zel::ui::Word& Key, zel::ui::TShiftState Shift);
    void FormClose(zel::ui::TCloseAction& Action);

private:
    TAmbienteMagazzino amb_;
    int FID_AAA = 0;
    zel::db::Dataset schema_;
};

}  // namespace zelvora
