#pragma once
// TFSimulazioneAmmortamentoCespiti "Simulazione ammortamento": the depreciation
// plan of values typed in, stored nowhere. Opened by the asset register; one at
// a time, freed when closed.
#include "app/core/windows/WindowsForms.h"
#include "platform/db/Dataset.h"
#include "platform/ui/DBCtrls.h"
#include "platform/ui/FormFile.h"
#include "platform/ui/StdCtrls.h"

namespace zelvora {

class TFSimulazioneAmmortamentoCespiti : public TShapedForm {
public:
    explicit TFSimulazioneAmmortamentoCespiti(zel::ui::TComponent* AOwner);
    ~TFSimulazioneAmmortamentoCespiti() override;
    static const zel::ui::TWindowClass& Classe();  // layout: U_SimulazioneAmmortamentoCespiti.zfm

    zel::ui::TDataSource* DsAm = nullptr;
    zel::ui::TEdit *Importo = nullptr, *Entrata = nullptr, *Ordinaria = nullptr, *Accelerata = nullptr;
    zel::ui::TComboBox* Tipo = nullptr;
    zel::ui::TButton *btnCalcola = nullptr, *btnInserisci = nullptr;
    zel::ui::TDBGrid* gAm = nullptr;

    void btnCalcolaClick();
    void btnInserisciClick();
    void TastoGiu(zel::ui::Word& Key, zel::ui::TShiftState Shift);
    void FormClose(zel::ui::TCloseAction& Action);

    zel::db::Dataset& Piano() { return am_; }

private:
    zel::db::Dataset am_;
};

void RegistraFinestraSimulazioneAmmortamento();

}  // namespace zelvora
