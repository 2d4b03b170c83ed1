#include "app/records/windows/U_CassettoAgenti.h"

#include "app/core/windows/U_Messaggi.h"
#include "app/records/U_RigaScheda.h"
#include "platform/core/Text.h"

ZEL_FORM(U_CassettoAgenti)

namespace zelvora {

using namespace zel::ui;

namespace {
const bool registrata = (RegisterWindowClass(&TFCassettoAgenti::Classe), true);
}

const TWindowClass& TFCassettoAgenti::Classe() {
    using T = TFCassettoAgenti;
    static const TWindowClassOf<T> c = [] {
        TWindowClassOf<T> c("TFCassettoAgenti", zel::forms::U_CassettoAgenti, "TShapedForm");
        c.On("NodoClick", &T::NodoClick).On("PadreClick", &T::PadreClick).On("FiglioClick", &T::FiglioClick)
            .On("SalvaClick", &T::SalvaClick).On("CancellaClick", &T::CancellaClick).On("TastoGiu", &T::TastoGiu);
        c.Component("lbRete", &T::lbRete).Component("cbAgente", &T::cbAgente).Component("edProvv", &T::edProvv);
        return c;
    }();
    return c;
}

TFCassettoAgenti::TFCassettoAgenti(TComponent* AOwner, const TAmbienteRecord& amb) : TShapedForm(AOwner), amb_(amb) {
    (void)registrata;
    LoadForm(*this, Classe());
    Lettura(amb_.Connessione(), [&](zel::db::Transaction& tr) {
        zel::db::Statement st(tr, "select ID_AGE, RAG from AGENTI where coalesce(D, 0) = 0 order by RAG");
        while (st.Next()) agenti_.emplace_back(st.GetInt(0), st.IsNull(1) ? "" : zel::Trim(st.GetString(1)));
    });
    for (const auto& a : agenti_) cbAgente->Items().Add(a.second);
    Carica();
    PadreClick();
}

void TFCassettoAgenti::Carica() {
    rete_ = ReteAgenti(amb_.Connessione());
    lbRete->Items().Clear();
    for (const TNodoRete& n : rete_)
        lbRete->Items().Add(std::string(static_cast<std::size_t>(n.Livello) * 4, ' ') + n.AGENTE + "  " +
                            TestoValore(zel::db::Value(n.PROVV), TTipoColonna::Valuta));
}

void TFCassettoAgenti::NodoClick() {
    const int i = lbRete->ItemIndex();
    if (i < 0 || i >= static_cast<int>(rete_.size())) return;
    corrente_ = rete_[static_cast<std::size_t>(i)];
    int a = -1;
    for (std::size_t k = 0; k < agenti_.size(); ++k)
        if (agenti_[k].first == corrente_.ID_AGE) a = static_cast<int>(k);
    cbAgente->SetItemIndex(a);
    edProvv->SetText(TestoValore(zel::db::Value(corrente_.PROVV), TTipoColonna::Valuta));
}

void TFCassettoAgenti::PadreClick() {
    corrente_ = TNodoRete{};
    cbAgente->SetItemIndex(-1);
    edProvv->SetText("");
}

void TFCassettoAgenti::FiglioClick() {
    const int padre = corrente_.ID;
    if (padre < 1) {
        MessaggioAttenzione("Scegliere prima il nodo sotto cui aggiungere");
        return;
    }
    PadreClick();
    corrente_.PADRE = padre;
}

void TFCassettoAgenti::SalvaClick() {
    const int a = cbAgente->ItemIndex();
    if (a < 0 || a >= static_cast<int>(agenti_.size())) return;
    corrente_.ID_AGE = agenti_[static_cast<std::size_t>(a)].first;
    try {
        corrente_.PROVV = *ValoreTesto(edProvv->Text(), {"PROVV", TTipoColonna::Valuta, 0}).GetIf<zel::Currency>();
        corrente_.ID = SalvaNodoRete(amb_.Connessione(), corrente_);
    } catch (const std::exception& e) {
        MessaggioAttenzione(std::string("Nodo non salvato:\n") + e.what());
        return;
    }
    Carica();
}

void TFCassettoAgenti::CancellaClick() {
    if (corrente_.ID < 1) return;
    CancellaNodoRete(amb_.Connessione(), corrente_.ID);
    Carica();
    PadreClick();
}

void TFCassettoAgenti::TastoGiu(Word& Key, TShiftState) {
    if (Key == VK_ESCAPE) Close();
}

}  // namespace zelvora
