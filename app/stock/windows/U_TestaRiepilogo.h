#pragma once
// The item at the head of the ordered-quantity summaries (customer and supplier side).
#include "app/stock/U_RiepilogoOrdini.h"

namespace zelvora {

// Fills the window's item boxes and shows the variant panel only for a variant.
template <class Finestra>
void MostraTestaRiepilogo(Finestra& f, const TTestaRiepilogo& t) {
    f.CODA->SetText(t.CODA);
    f.CODN->SetText(t.CODN);
    f.DES->SetText(t.DES);
    f.TAGLIA->SetText(t.TAGLIA);
    f.COLORE->SetText(t.COLORE);
    f.ALTRO->SetText(t.ALTRO);
    f.PanelVarianti->SetVisible(t.Variante);
}

}  // namespace zelvora
