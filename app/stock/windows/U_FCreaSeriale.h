#pragma once
// "Crea modello n° serie": the serial-number series, each change saved at once,
// and a preview of the next serials of the focused series.
#include <vector>

#include "app/core/windows/U_ZelBtns.h"
#include "app/core/windows/WindowsForms.h"
#include "app/stock/U_Seriali.h"
#include "app/stock/windows/U_AmbienteMagazzino.h"
#include "app/stock/windows/U_ApriMagazzino.h"
#include "platform/db/Dataset.h"
#include "platform/ui/DBCtrls.h"
#include "platform/ui/FormFile.h"
#include "platform/ui/StdCtrls.h"

namespace zelvora {

class TFCreaSeriale : public TShapedForm, public IFinestraCreaSeriale {
public:
    TFCreaSeriale(zel::ui::TComponent* AOwner, const TAmbienteMagazzino& amb);
    ~TFCreaSeriale() override;
    static const zel::ui::TWindowClass& Classe();  // layout: U_FCreaSeriale.zfm

    zel::ui::TDataSource* DsSerie = nullptr;
    zel::ui::TDBGrid* Griglia = nullptr;
    ZelBitBtn* cxTest = nullptr;
    zel::ui::TEdit* Quanti = nullptr;
    zel::ui::TListBox* Anteprima = nullptr;

    void Posiziona(int ID_NSERIE) override;
    void cxTestClick();
    void FormClose(zel::ui::TCloseAction& Action);
    zel::db::Dataset& Serie() { return serie_; }

private:
    void Carica();
    TAmbienteMagazzino amb_;
    zel::db::Dataset serie_;
    bool carica_ = false;
};

}  // namespace zelvora
