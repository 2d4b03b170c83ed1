/*
 * Holds what the order summary windows share: filling the item boxes, and opening a window by
 * class name, which loads the item's lines before it is shown.
 */
#include "app/stock/windows/U_TestaRiepilogo.h"

#include <utility>

#include "app/core/windows/U_Messaggi.h"
#include "app/core/windows/U_RegistroFinestre.h"

namespace zelvora {

TFRiepilogoOrdine::TFRiepilogoOrdine(zel::ui::TComponent* AOwner, const TAmbienteMagazzino& amb,
                                     zel::db::FieldDefs campi)
    : TShapedForm(AOwner), amb_(amb), righe_(std::move(campi)) {}

TFRiepilogoOrdine::~TFRiepilogoOrdine() {
    // righe_ is destroyed before the base form, so the data source lets go of it first; DsRighe is
    // null if the layout was never loaded.
    if (DsRighe) DsRighe->SetDataSet(nullptr);
}

void TFRiepilogoOrdine::MostraTesta(const TTestaRiepilogo& t) {
    CODA->SetText(t.CODA);
    CODN->SetText(t.CODN);
    DES->SetText(t.DES);
    TAGLIA->SetText(t.TAGLIA);
    COLORE->SetText(t.COLORE);
    ALTRO->SetText(t.ALTRO);
    PanelVarianti->SetVisible(t.Variante);
}

void ApriRiepilogo(const std::string& classe, int ID_AAA) {
    zel::ui::TForm* f = CreaFinestraUnaVolta(classe);
    if (!f) {
        // Drops the first letter of the class name, so "TFArticoli" would read "FArticoli non
        // registrata".
        MessaggioAttenzione(classe.substr(1) + " non registrata");
        return;
    }
    if (auto* r = dynamic_cast<TFRiepilogoOrdine*>(f)) r->CaricaRiepilogo(ID_AAA);
    f->Show();
}

}  // namespace zelvora
