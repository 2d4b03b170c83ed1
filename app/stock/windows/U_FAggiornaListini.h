#pragma once
// TFAggiornaListini ("Aggiornamento listini"): raises the purchase prices (with
// or without every list price of those items) or fills a list from another list
// or from the purchase prices with a markup; limited to a preferred supplier
// and/or a category. Each run is one transaction.
#include <vector>

#include "app/core/windows/WindowsForms.h"
#include "app/stock/windows/U_AmbienteMagazzino.h"
#include "platform/db/Dataset.h"
#include "platform/ui/ComCtrls.h"
#include "platform/ui/DBCtrls.h"
#include "platform/ui/FormFile.h"
#include "platform/ui/StdCtrls.h"

namespace zelvora {

class TFAggiornaListini : public TShapedForm {
public:
    TFAggiornaListini(zel::ui::TComponent* AOwner, const TAmbienteMagazzino& amb);
    ~TFAggiornaListini() override;
    static const zel::ui::TWindowClass& Classe();  // layout: U_FAggiornaListini.zfm

    zel::ui::TComboBox *Fornitore = nullptr, *Categoria = nullptr;
    zel::ui::TDataSource* DsListini = nullptr;
    // One row per list and the last, "Acquisto", for the purchase price; only the
    // percentage is typed in the grid, the source is chosen below it.
    zel::ui::TDBGrid* Griglia = nullptr;
    zel::ui::TComboBox* Sorgente = nullptr;  // "A " of the current row
    zel::ui::TButton* BtnApplica = nullptr;
    zel::ui::TProgressBar* Progresso = nullptr;

    void SorgenteChange();
    void ApplicaClick();
    void TastoGiu(zel::ui::Word& key, zel::ui::TShiftState shift);
    void FormClose(zel::ui::TCloseAction& Action);

private:
    void MostraSorgente();
    TAmbienteMagazzino amb_;
    zel::db::Dataset righe_;
    std::vector<int> fornitori_, categorie_, sorgenti_;
    std::vector<std::string> nomiSorgenti_;
    bool carica_ = true;
};

}  // namespace zelvora
