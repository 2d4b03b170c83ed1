#pragma once
// TFRiepilogoOrdineCliente ("Ordinato da clienti"): the customer-order lines that make
// up an item's quantity on customer order, with the balance row; read-only.
#include "app/core/windows/U_ZelBtns.h"
#include "app/core/windows/WindowsForms.h"
#include "app/stock/windows/U_AmbienteMagazzino.h"
#include "platform/db/Dataset.h"
#include "platform/ui/DBCtrls.h"
#include "platform/ui/ExtCtrls.h"
#include "platform/ui/FormFile.h"
#include "platform/ui/StdCtrls.h"

namespace zelvora {

class TFRiepilogoOrdineCliente : public TShapedForm {
public:
    TFRiepilogoOrdineCliente(zel::ui::TComponent* AOwner, const TAmbienteMagazzino& amb);
    ~TFRiepilogoOrdineCliente() override;
    static const zel::ui::TWindowClass& Classe();  // layout: U_FRiepilogoOrdineCliente.zfm

    ZelBitBtn* BtnEsporta = nullptr;
    zel::ui::TEdit *CODA = nullptr, *CODN = nullptr, *DES = nullptr, *TAGLIA = nullptr, *COLORE = nullptr,
                   *ALTRO = nullptr;
    zel::ui::TPanel* PanelVarianti = nullptr;
    zel::ui::TDataSource* DsRighe = nullptr;
    zel::ui::TDBGrid* Griglia = nullptr;
    int FID_AAA = 0;

    // The item's lines and panel; a second request reloads the window for the new item.
    void CaricaRiepilogo(int ID_AAA);
    void EsportaClick();

private:
    TAmbienteMagazzino amb_;
    zel::db::Dataset righe_;
};

// Shows the window (created once) for the item.
void ApriRiepilogoOrdineCliente(int ID_AAA);

}  // namespace zelvora
