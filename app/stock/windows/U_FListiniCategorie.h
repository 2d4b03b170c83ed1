#pragma once
// TFLIstiniCategorie ("Crea Listini per categorie"): the items of the ticked
// categories (each category itself, not those below it) get a row in each
// ticked list they lack, in one transaction with its progress.
#include <functional>
#include <vector>

#include "app/core/windows/WindowsForms.h"
#include "app/records/windows/U_ApriListiniCategorie.h"
#include "app/stock/windows/U_AmbienteMagazzino.h"
#include "platform/ui/ComCtrls.h"
#include "platform/ui/FormFile.h"
#include "platform/ui/StdCtrls.h"

namespace zelvora {

class TFLIstiniCategorie : public TShapedForm, public IFinestraListiniCategorie {
public:
    TFLIstiniCategorie(zel::ui::TComponent* AOwner, const TAmbienteMagazzino& amb);
    static const zel::ui::TWindowClass& Classe();  // layout: U_FListiniCategorie.zfm

    void ApriDaOpzioni() override;
    void ApriDaClienti(int ID_CLI, std::function<void()> aggiorna) override;

    zel::ui::TCheckListBox *Listini = nullptr, *Categorie = nullptr;
    zel::ui::TButton* BtnAggiungi = nullptr;
    zel::ui::TProgressBar* Progresso = nullptr;

    void AggiungiClick();
    void ListiniClickCheck();
    void TastoGiu(zel::ui::Word& key, zel::ui::TShiftState shift);
    void FormClose(zel::ui::TCloseAction& Action);

private:
    void Carica(int ID_CLI);
    TAmbienteMagazzino amb_;
    std::vector<int> listini_, categorie_;
    std::vector<int> spuntati_;  // ticked lists in ticking order
    std::function<void()> aggiorna_;
};

}  // namespace zelvora
