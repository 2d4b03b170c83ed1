#pragma once
// TFListiniFornitori ("Listini Fornitori"): the live items of one preferred
// supplier get a row in each ticked list they lack, counting the rows added and
// the failures, in one transaction with its progress.
#include <vector>

#include "app/core/windows/WindowsForms.h"
#include "app/stock/windows/U_AmbienteMagazzino.h"
#include "platform/ui/ComCtrls.h"
#include "platform/ui/FormFile.h"
#include "platform/ui/StdCtrls.h"

namespace zelvora {

class TFListiniFornitori : public TShapedForm {
public:
    TFListiniFornitori(zel::ui::TComponent* AOwner, const TAmbienteMagazzino& amb);
    static const zel::ui::TWindowClass& Classe();  // layout: U_FListiniFornitori.zfm

    zel::ui::TComboBox* Fornitore = nullptr;  // the live suppliers by name
    zel::ui::TEdit* Conta = nullptr;
    zel::ui::TCheckListBox* Listini = nullptr;
    zel::ui::TLabel *LabInseriti = nullptr, *LabErrori = nullptr;
    zel::ui::TProgressBar* Progresso = nullptr;
    zel::ui::TButton* BtnAggiungi = nullptr;

    int ID_FOR() const { return idFor_; }
    void FornitoreChange();
    void AggiungiClick();
    void TastoGiu(zel::ui::Word& key, zel::ui::TShiftState shift);
    void FormClose(zel::ui::TCloseAction& Action);
    void FormShow();

private:
    void Contatori(int inseriti, int errori);
    TAmbienteMagazzino amb_;
    std::vector<int> fornitori_, listini_;
    int idFor_ = 0;
};

}  // namespace zelvora
