#pragma once
// TFAutomatismiWizard ("Wizard automatismo prima nota"): the case, its three
// causals, the VAT rate of each of their cost and revenue rows and the
// self-invoice's document name; then the whole automatism in one transaction.
#include <vector>

#include "app/core/windows/WindowsForms.h"
#include "app/journal/U_CausaliMultiple.h"
#include "app/journal/windows/U_PianoDeiContiAmbiente.h"
#include "platform/db/Dataset.h"
#include "platform/ui/DBCtrls.h"
#include "platform/ui/ExtCtrls.h"
#include "platform/ui/FormFile.h"
#include "platform/ui/StdCtrls.h"

namespace zelvora {

class TFAutomatismiWizard : public TShapedForm {
public:
    TFAutomatismiWizard(zel::ui::TComponent* AOwner, const TAmbienteSchedeContabili& amb);
    ~TFAutomatismiWizard() override;
    static const zel::ui::TWindowClass& Classe();  // layout: U_AutomatismiWizard.zfm

    zel::ui::TComboBox *cxAutomatismo = nullptr, *cbCausale1 = nullptr, *cbCausale2 = nullptr, *cbCausale3 = nullptr,
                       *cbAutofattura = nullptr;
    zel::ui::TLabel *lblCausale1 = nullptr, *lblCausale2 = nullptr, *lblCausale3 = nullptr;
    zel::ui::TEdit* edDescrizione = nullptr;
    zel::ui::TDataSource* DsAliquote = nullptr;
    zel::ui::TDBGrid* grAliquote = nullptr;
    ZelBitBtn* btnAutomatismo = nullptr;

    // The causal of choice row `riga` (0 to 2) as the user picks it (0: none).
    void ScegliCausale(int riga, int idCaus);
    // The rate typed on a row of the rates grid, by its VAT code.
    void ScegliAliquota(int riga, const std::string& codice);
    zel::db::Dataset& Aliquote() { return aliquote_; }

    void cxAutomatismoPropertiesEditValueChanged();
    void causaliID_CAUSChange(zel::ui::TObject* Sender);
    void btnAutomatismoClick();
    void FormKeyDown(zel::ui::Word& Key, zel::ui::TShiftState Shift);
    void FormClose(zel::ui::TCloseAction& Action);

private:
    zel::ui::TComboBox* Combo(int riga) const;
    void PreparaCausali();
    void RiempiAliquote();
    TSceltaWizard Scelta() const;
    void Avviso(const std::string& t) const;

    TAmbienteSchedeContabili amb_;
    std::vector<int> causaliId_, nomiDoc_;
    int causali_[3] = {0, 0, 0};
    std::vector<TRigaAliquota> righe_;
    zel::db::Dataset aliquote_;
    bool cambiaID_CAUS = false;
};

}  // namespace zelvora
