#include "app/records/windows/U_IvaIndetraibile.h"

#include "app/core/windows/U_Messaggi.h"
#include "platform/core/Format.h"

ZEL_FORM(U_IvaIndetraibile)

namespace zelvora {

using namespace zel::ui;

namespace {
const bool registrata = (RegisterWindowClass(&TFIvaIndetraibile::Classe), true);
std::string Soldi(zel::Currency c) { return zel::FormatCurr("#,##0.00", c); }
}  // namespace

const TWindowClass& TFIvaIndetraibile::Classe() {
    using T = TFIvaIndetraibile;
    static const TWindowClassOf<T> c = [] {
        TWindowClassOf<T> c("TFIvaIndetraibile", zel::forms::U_IvaIndetraibile, "TShapedForm");
        c.On("IncludiClick", &T::IncludiClick).On("AvantiClick", &T::AvantiClick).On("OkClick", &T::OkClick)
            .On("AnnullaClick", &T::AnnullaClick);
        c.Component("lbCosti", &T::lbCosti).Component("lbProposta", &T::lbProposta).Component("BtnOk", &T::BtnOk);
        return c;
    }();
    return c;
}

TFIvaIndetraibile::TFIvaIndetraibile(TComponent* AOwner) : TShapedForm(AOwner) {
    (void)registrata;
    LoadForm(*this, Classe());
}

bool TFIvaIndetraibile::Imposta(std::vector<TRigaIndetraibile>& righe, zel::Currency ivaIndet) {
    righe_ = &righe;
    iva_ = ivaIndet;
    proposta_.clear();
    lbProposta->Items().Clear();
    BtnOk->SetEnabled(false);
    candidati_ = CandidatiIndetraibile(righe);
    inclusi_.assign(candidati_.size(), true);
    zel::Currency totale;
    for (std::size_t i : candidati_) totale += righe[i].CIFRA;
    if (totale <= zel::Currency()) return false;
    MostraCosti();
    SetModalResult(mrNone);
    return ShowModal() == mrOk;
}

void TFIvaIndetraibile::MostraCosti() {
    lbCosti->Items().Clear();
    for (std::size_t k = 0; k < candidati_.size(); ++k) {
        const TRigaIndetraibile& r = (*righe_)[candidati_[k]];
        lbCosti->Items().Add(std::string(inclusi_[k] ? "[x] " : "[ ] ") + r.CCO + "  " + r.DES + "  " + Soldi(r.CIFRA));
    }
}

void TFIvaIndetraibile::IncludiClick() {
    const int i = lbCosti->ItemIndex();
    if (i < 0 || i >= static_cast<int>(inclusi_.size())) return;
    inclusi_[static_cast<std::size_t>(i)] = !inclusi_[static_cast<std::size_t>(i)];
    MostraCosti();
    lbCosti->SetItemIndex(i);
}

void TFIvaIndetraibile::AvantiClick() {
    std::vector<TRigaIndetraibile> costi;
    for (std::size_t k = 0; k < candidati_.size(); ++k)
        if (inclusi_[k]) costi.push_back((*righe_)[candidati_[k]]);
    proposta_.clear();
    if (righe_->size() >= 3) proposta_ = RipartisciIndetraibile(iva_, (*righe_)[2], costi);
    lbProposta->Items().Clear();
    if (proposta_.empty()) {
        MessaggioAttenzione("Includere almeno un costo !");
        BtnOk->SetEnabled(false);
        return;
    }
    for (const TRigaIndetraibile& r : proposta_)
        lbProposta->Items().Add(r.CCO + "  " + r.DES + "  Dare " + Soldi(r.DARE) + "  Avere " + Soldi(r.AVERE));
    BtnOk->SetEnabled(true);
}

void TFIvaIndetraibile::OkClick() {
    if (proposta_.empty()) return;
    ApplicaIndetraibile(*righe_, proposta_);
    SetModalResult(mrOk);
}

void TFIvaIndetraibile::AnnullaClick() { SetModalResult(mrCancel); }

}  // namespace zelvora
