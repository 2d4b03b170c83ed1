#pragma once
// TFColoriPrincipali (the marker types' colours) and TFNewLotto (a new batch of
// an item, its key handed to the caller's dataset), over U_MarcatoriLotti.
#include <vector>

#include "app/core/windows/WindowsForms.h"
#include "app/records/U_MarcatoriLotti.h"
#include "platform/ui/FormFile.h"
#include "platform/ui/StdCtrls.h"

namespace zelvora {

class TFColoriPrincipali : public TShapedForm {
public:
    TFColoriPrincipali(zel::ui::TComponent* AOwner, const TAmbienteRecord& amb);
    static const zel::ui::TWindowClass& Classe();  // layout: U_ColoriPrincipali.zfm
    zel::ui::TListBox* lbTipi = nullptr;
    zel::ui::TEdit* edColore = nullptr;
    zel::ui::TLabel *lblR = nullptr, *lblG = nullptr, *lblB = nullptr;
    void TipoClick();
    void ColoreUscita();
    void MostraClick();
    void TastoGiu(zel::ui::Word& Key, zel::ui::TShiftState Shift);

private:
    TAmbienteRecord amb_;
    std::vector<TTipoMarcatore> tipi_;
};

class TFNewLotto : public TShapedForm {
public:
    TFNewLotto(zel::ui::TComponent* AOwner, const TAmbienteRecord& amb);
    static const zel::ui::TWindowClass& Classe();  // layout: U_NewLotto.zfm
    zel::ui::TLabel* lblArticolo = nullptr;
    zel::ui::TEdit *LOTTO = nullptr, *DATA = nullptr, *NSERIE = nullptr, *ALTRO = nullptr;
    zel::ui::TMemo* NOTE = nullptr;
    // Set by the caller: the item and the dataset whose ID_LOTTO gets the new key.
    int ID_AAA = 0;
    zel::db::Dataset* tabella = nullptr;
    void NuovoLotto();
    void OkClick();
    void AnnullaClick();

private:
    TAmbienteRecord amb_;
};

}  // namespace zelvora
