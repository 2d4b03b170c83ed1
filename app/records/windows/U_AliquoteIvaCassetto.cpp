#include "app/records/windows/U_AliquoteIvaCassetto.h"

#include "app/core/windows/U_Messaggi.h"
#include "app/records/U_RigaScheda.h"

ZEL_FORM(U_AliquoteIvaCassetto)

namespace zelvora {

using namespace zel::ui;

namespace {
const bool registrata = (RegisterWindowClass(&TFAliquoteIvaCassetto::Classe), true);
}

const TWindowClass& TFAliquoteIvaCassetto::Classe() {
    using T = TFAliquoteIvaCassetto;
    static const TWindowClassOf<T> c = [] {
        TWindowClassOf<T> c("TFAliquoteIvaCassetto", zel::forms::U_AliquoteIvaCassetto, "TShapedForm");
        c.On("EditClick", &T::EditClick).On("SalvaClick", &T::SalvaClick).On("SpuntaClick", &T::SpuntaClick)
            .On("PuoChiudere", &T::PuoChiudere).On("TastoGiu", &T::TastoGiu);
        c.Component("lbAliquote", &T::lbAliquote).Component("btnEdit", &T::btnEdit).Component("btnSalva", &T::btnSalva)
            .Component("btnSpunta", &T::btnSpunta);
        return c;
    }();
    return c;
}

TFAliquoteIvaCassetto::TFAliquoteIvaCassetto(TComponent* AOwner, const TAmbienteRecord& amb) : TShapedForm(AOwner), amb_(amb) {
    (void)registrata;
    LoadForm(*this, Classe());
    righe_ = AliquotePerArticoli(amb_.Connessione());
    Mostra();
    Stato();
}

void TFAliquoteIvaCassetto::Mostra() {
    const int sel = lbAliquote->ItemIndex();
    lbAliquote->Items().Clear();
    for (const TIvaArticoli& r : righe_)
        lbAliquote->Items().Add(std::string(r.ARTICOLI ? "[x] " : "[ ] ") + r.IV_A + "  " +
                                TestoValore(zel::db::Value(r.ALIVA), TTipoColonna::Valuta) + "%");
    if (sel >= 0 && sel < lbAliquote->Items().Count()) lbAliquote->SetItemIndex(sel);
}

void TFAliquoteIvaCassetto::Stato() {
    btnEdit->SetEnabled(!modifica_);
    btnSalva->SetEnabled(modifica_);
    btnSpunta->SetEnabled(modifica_);
}

void TFAliquoteIvaCassetto::EditClick() {
    modifica_ = true;
    Stato();
}

void TFAliquoteIvaCassetto::SpuntaClick() {
    const int i = lbAliquote->ItemIndex();
    if (!modifica_ || i < 0 || i >= static_cast<int>(righe_.size())) return;
    righe_[static_cast<std::size_t>(i)].ARTICOLI = !righe_[static_cast<std::size_t>(i)].ARTICOLI;
    Mostra();
}

void TFAliquoteIvaCassetto::SalvaClick() {
    try {
        SalvaAliquotePerArticoli(amb_.Connessione(), righe_);
    } catch (const std::exception& e) {
        MessaggioAttenzione(std::string("Errore nel salvataggio !\n") + e.what());
        return;
    }
    modifica_ = false;
    Stato();
}

void TFAliquoteIvaCassetto::PuoChiudere(bool& CanClose) {
    CanClose = !modifica_;
    if (modifica_) MessaggioAttenzione("Salvare le modifiche prima di chiudere la finestra !");
}

void TFAliquoteIvaCassetto::TastoGiu(Word& Key, TShiftState) {
    if (Key == VK_ESCAPE) Close();
}

}  // namespace zelvora
