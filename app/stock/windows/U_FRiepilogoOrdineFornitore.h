#pragma once
// TFRiepilogoOrdineFornitore ("Ordinato a fornitore"): the supplier-order lines of
// an item and the receipt rows booked against them, with the balance row; read-only.
#include "app/stock/windows/U_TestaRiepilogo.h"

namespace zelvora {

class TFRiepilogoOrdineFornitore : public TFRiepilogoOrdine {
public:
    TFRiepilogoOrdineFornitore(zel::ui::TComponent* AOwner, const TAmbienteMagazzino& amb);
    static const zel::ui::TWindowClass& Classe();  // layout: U_FRiepilogoOrdineFornitore.zfm

    void CaricaRiepilogo(int ID_AAA) override;
    void EsportaClick();
};

// Shows the window (created once) for the item.
void ApriRiepilogoOrdineFornitore(int ID_AAA);

}  // namespace zelvora
