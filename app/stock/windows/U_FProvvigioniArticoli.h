#pragma once
// TFProvvigioniArticoli ("Provvigioni articoli"): the commission of every item of
// one category (that category only) and, list by list, of their price rows; each
// step asked first.
#include <vector>

#include "app/core/windows/WindowsForms.h"
#include "app/stock/windows/U_AmbienteMagazzino.h"
#include "platform/db/Dataset.h"
#include "platform/ui/DBCtrls.h"
#include "platform/ui/FormFile.h"
#include "platform/ui/StdCtrls.h"

namespace zelvora {

class TFProvvigioniArticoli : public TShapedForm {
public:
    TFProvvigioniArticoli(zel::ui::TComponent* AOwner, const TAmbienteMagazzino& amb);
    ~TFProvvigioniArticoli() override;
    static const zel::ui::TWindowClass& Classe();  // layout: U_FProvvigioniArticoli.zfm

    zel::ui::TComboBox* Categoria = nullptr;  // by path; the empty choice is category 0
    zel::ui::TEdit* Provvigione = nullptr;
    zel::ui::TDataSource* DsListini = nullptr;
    zel::ui::TDBGrid* Griglia = nullptr;  // "Listino", "Provv", "Cambia" (1 ticked)
    zel::ui::TButton* BtnAssocia = nullptr;

    void AssociaClick();
    void FormClose(zel::ui::TCloseAction& Action);

private:
    TAmbienteMagazzino amb_;
    zel::db::Dataset listini_;
    std::vector<int> categorie_;
    std::vector<std::string> percorsi_;
};

}  // namespace zelvora
