#include "app/records/windows/U_LookupScheda.h"

namespace zelvora {

TLookupScheda::TLookupScheda(zel::ui::TComboBox* box, TSQLConnection& Dati, TElenco quale, bool vuoto)
    : box_(box), dati_(Dati), quale_(quale), vuoto_(vuoto) {
    box_->SetStyle(zel::ui::csDropDownList);
    Riempi();
    box_->OnChange = [this](zel::ui::TObject*) {
        const int i = box_->ItemIndex();
        if (i < 0 || i >= static_cast<int>(voci_.size())) return;
        chiave_ = voci_[static_cast<std::size_t>(i)].ID;
        scelta_ = true;
        if (OnScelta) OnScelta(chiave_);
    };
}

void TLookupScheda::Riempi() {
    voci_ = Elenco(dati_, quale_);
    if (vuoto_) voci_.insert(voci_.begin(), TVoceElenco{0, ""});
    box_->Items().Clear();
    for (const TVoceElenco& v : voci_) box_->Items().Add(v.Testo);
}

void TLookupScheda::Mostra(int chiave) {
    chiave_ = chiave;
    scelta_ = false;
    int indice = -1;
    for (std::size_t i = 0; i < voci_.size(); ++i)
        if (voci_[i].ID == chiave) indice = static_cast<int>(i);
    box_->SetItemIndex(indice);
}

void TLookupScheda::Ricarica() {
    Riempi();
    Mostra(chiave_);
}

}  // namespace zelvora
