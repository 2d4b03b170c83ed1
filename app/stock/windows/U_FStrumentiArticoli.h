#pragma once
// A tool of the item editor: the comparison of the items with the year before,
// which copies the missing ones either way.
#include <vector>

#include "app/core/windows/U_ZelBtns.h"
#include "app/core/windows/WindowsForms.h"
#include "app/records/U_Copiatore.h"
#include "app/stock/windows/U_AmbienteMagazzino.h"
#include "platform/db/Dataset.h"
#include "platform/ui/ComCtrls.h"
#include "platform/ui/DBCtrls.h"
#include "platform/ui/FormFile.h"
#include "platform/ui/StdCtrls.h"

namespace zelvora {

class TFArticoliAnnoPrecedente : public TShapedForm {
public:
    TFArticoliAnnoPrecedente(zel::ui::TComponent* AOwner, const TAmbienteMagazzino& amb);
    ~TFArticoliAnnoPrecedente() override;
    static const zel::ui::TWindowClass& Classe();  // layout: U_FArticoliAnnoPrecedente.zfm

    ZelBitBtn *BtnCarica = nullptr, *BtnVersoPrecedente = nullptr, *BtnVersoCorrente = nullptr;
    zel::ui::TCheckBox* NoSync = nullptr;
    zel::ui::TProgressBar* Progresso = nullptr;
    zel::ui::TDataSource* DsLista = nullptr;
    zel::ui::TDBGrid* Griglia = nullptr;
    zel::ui::TStatusBar* StatusBar1 = nullptr;

    void CaricaClick();
    void VersoPrecedenteClick();
    void VersoCorrenteClick();

private:
    void Copia(bool versoPrecedente);
    void Mostra();
    TAmbienteMagazzino amb_;
    std::vector<TDifferenzaArticolo> lista_;
    zel::db::Dataset vista_;
};

}  // namespace zelvora
