#include "app/records/windows/U_GrigliaAnagrafica.h"

ZEL_FORM(U_GrigliaAnagrafica)

namespace zelvora {

using namespace zel::ui;

namespace {
const bool registrata = (RegisterWindowClass(&TFGrigliaAnagrafica::Classe), true);
}

const TWindowClass& TFGrigliaAnagrafica::Classe() {
    using T = TFGrigliaAnagrafica;
    static const TWindowClassOf<T> c = [] {
        TWindowClassOf<T> c("TFGrigliaAnagrafica", zel::forms::U_GrigliaAnagrafica, "TShapedForm");
        c.On("FiltroCambiato", &T::FiltroCambiato).On("TrovaClick", &T::TrovaClick).On("TastoGiu", &T::TastoGiu);
        c.Component("edFiltro", &T::edFiltro).Component("cxCk", &T::cxCk).Component("lbRighe", &T::lbRighe);
        return c;
    }();
    return c;
}

TFGrigliaAnagrafica::TFGrigliaAnagrafica(TComponent* AOwner, const TAmbienteRecord& amb, bool fornitori,
                                         std::function<void(int)> mostra)
    : TShapedForm(AOwner), amb_(amb), fornitori_(fornitori), mostra_(std::move(mostra)) {
    (void)registrata;
    LoadForm(*this, Classe());
    SetCaption(fornitori ? "Tabella fornitori" : "Tabella clienti");
    FiltroCambiato();
}

void TFGrigliaAnagrafica::FiltroCambiato() {
    righe_ = TabellaAnagrafica(amb_.Connessione(), fornitori_, edFiltro->Text());
    lbRighe->Items().Clear();
    for (const TRigaTabellaAnagrafica& r : righe_)
        lbRighe->Items().Add(std::to_string(r.N) + "  " + r.RAG + "  " + r.INDI + "  " + r.LOCALITA + " " + r.PROV +
                             "  " + r.PIVA + "  " + r.CCON);
}

void TFGrigliaAnagrafica::TrovaClick() {
    const int i = lbRighe->ItemIndex();
    if (i < 0 || i >= static_cast<int>(righe_.size())) return;
    if (mostra_ && righe_[static_cast<std::size_t>(i)].ID > 0) mostra_(righe_[static_cast<std::size_t>(i)].ID);
    if (!cxCk->Checked()) {
        SetModalResult(mrOk);
        Close();
    }
}

void TFGrigliaAnagrafica::TastoGiu(Word& Key, TShiftState) {
    if (Key == VK_ESCAPE) Close();
}

}  // namespace zelvora
