#include "app/stock/windows/U_FCassettoArticoli.h"

#include "platform/core/Text.h"
#include "platform/db/Transaction.h"

ZEL_FORM(U_FCassettoArticoli)

namespace zelvora {

using namespace zel::ui;

namespace {
const bool registrata = (RegisterWindowClass(&TFCassettoArticoli::Classe), true);
int Intero(const std::string& s) {
    try {
        return zel::Trim(s).empty() ? 0 : std::stoi(zel::Trim(s));
    } catch (const std::exception&) {
        return 0;
    }
}
std::string Testo(int v) { return v ? std::to_string(v) : std::string(); }
}  // namespace

const TWindowClass& TFCassettoArticoli::Classe() {
    using T = TFCassettoArticoli;
    static const TWindowClassOf<T> c = [] {
        TWindowClassOf<T> c("TFCassettoArticoli", zel::forms::U_FCassettoArticoli, "TShapedForm");
        c.On("ValoreExit", &T::ValoreExit);
        c.Component("ID_IVA", &T::ID_IVA).Component("ID_UM", &T::ID_UM).Component("ID_VAL", &T::ID_VAL)
            .Component("ID_M", &T::ID_M).Component("PREFISSO_EAN", &T::PREFISSO_EAN).Component("RIC_SCO", &T::RIC_SCO)
            .Component("CODICE_AUTOMATICO", &T::CODICE_AUTOMATICO);
        return c;
    }();
    return c;
}

TFCassettoArticoli::TFCassettoArticoli(TComponent* AOwner, const TAmbienteMagazzino& amb)
    : TShapedForm(AOwner), amb_(amb) {
    (void)registrata;
    LoadForm(*this, Classe());
    Lettura(amb_.Record.Connessione(),
            [&](zel::db::Transaction& tr) { default_ = std::make_unique<TDefaultArticoli>(tr); });
    ID_IVA->SetText(Testo(default_->ID_IVA()));
    ID_UM->SetText(Testo(default_->ID_UM()));
    ID_VAL->SetText(Testo(default_->ID_VAL()));
    ID_M->SetText(Testo(default_->ID_M()));
    RIC_SCO->SetItemIndex(default_->RIC_SCO() == 1 ? 1 : 0);
    PREFISSO_EAN->SetText(default_->PREFISSO_EAN());
    CODICE_AUTOMATICO->SetChecked(default_->CODICE_AUTOMATICO() == 1);
    apertura_ = false;
}

void TFCassettoArticoli::ValoreExit() {
    if (apertura_) return;
    std::string prefisso;
    for (char c : PREFISSO_EAN->Text())
        if (c >= '0' && c <= '9') prefisso += c;  // digits only
    PREFISSO_EAN->SetText(prefisso);
    UnitaDiLavoro(amb_.Record.Connessione(), [&](zel::db::Transaction& tr) {
        default_->SetID_IVA(tr, Intero(ID_IVA->Text()));
        default_->SetID_UM(tr, Intero(ID_UM->Text()));
        default_->SetID_VAL(tr, Intero(ID_VAL->Text()));
        default_->SetID_M(tr, Intero(ID_M->Text()));
        default_->SetRIC_SCO(tr, RIC_SCO->ItemIndex() == 1 ? 1 : 0);
        default_->SetPREFISSO_EAN(tr, prefisso);
        default_->SetCODICE_AUTOMATICO(tr, CODICE_AUTOMATICO->Checked() ? 1 : 0);
    });
}

}  // namespace zelvora
