#pragma once
// TFRiepilogoOrdineCliente ("Ordinato da clienti"): the customer-order lines that make
// up an item's quantity on customer order, with the balance row; read-only.
#include "app/stock/windows/U_TestaRiepilogo.h"

namespace zelvora {

class TFRiepilogoOrdineCliente : public TFRiepilogoOrdine {
public:
    TFRiepilogoOrdineCliente(zel::ui::TComponent* AOwner, const TAmbienteMagazzino& amb);
    static const zel::ui::TWindowClass& Classe();  // layout: U_FRiepilogoOrdineCliente.zfm

    void CaricaRiepilogo(int ID_AAA) override;
    void EsportaClick();
};

// Shows the window (created once) for the item.
void ApriRiepilogoOrdineCliente(int ID_AAA);

}  // namespace zelvora
