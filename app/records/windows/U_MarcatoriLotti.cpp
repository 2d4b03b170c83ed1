#include "app/records/windows/U_MarcatoriLotti.h"

#include "app/core/windows/U_Messaggi.h"
#include "app/records/U_ObjArticolo.h"
#include "platform/core/Text.h"

ZEL_FORM(U_ColoriPrincipali)
ZEL_FORM(U_NewLotto)

namespace zelvora {

using namespace zel::ui;

namespace {
const bool registrate = (RegisterWindowClass(&TFColoriPrincipali::Classe), RegisterWindowClass(&TFNewLotto::Classe), true);
}

const TWindowClass& TFColoriPrincipali::Classe() {
    using T = TFColoriPrincipali;
    static const TWindowClassOf<T> c = [] {
        TWindowClassOf<T> c("TFColoriPrincipali", zel::forms::U_ColoriPrincipali, "TShapedForm");
        c.On("TipoClick", &T::TipoClick).On("ColoreUscita", &T::ColoreUscita).On("MostraClick", &T::MostraClick)
            .On("TastoGiu", &T::TastoGiu);
        c.Component("lbTipi", &T::lbTipi).Component("edColore", &T::edColore).Component("lblR", &T::lblR)
            .Component("lblG", &T::lblG).Component("lblB", &T::lblB);
        return c;
    }();
    return c;
}

TFColoriPrincipali::TFColoriPrincipali(TComponent* AOwner, const TAmbienteRecord& amb) : TShapedForm(AOwner), amb_(amb) {
    (void)registrate;
    LoadForm(*this, Classe());
    tipi_ = TipiMarcatore(amb_.Connessione());
    for (const TTipoMarcatore& t : tipi_) lbTipi->Items().Add(t.TIPO);
    if (!tipi_.empty()) {
        lbTipi->SetItemIndex(0);
        TipoClick();
    }
}

void TFColoriPrincipali::TipoClick() {
    const int i = lbTipi->ItemIndex();
    if (i >= 0 && i < static_cast<int>(tipi_.size())) edColore->SetText(std::to_string(tipi_[static_cast<std::size_t>(i)].COLORE));
}

void TFColoriPrincipali::ColoreUscita() {
    const int i = lbTipi->ItemIndex();
    if (i < 0 || i >= static_cast<int>(tipi_.size())) return;
    TTipoMarcatore& t = tipi_[static_cast<std::size_t>(i)];
    const int v = zel::StrToIntDef(zel::Trim(edColore->Text()), -1);
    if (v < 0 || v > 0xFFFFFF) {
        MessaggioAttenzione("Colore non valido: " + edColore->Text());
        edColore->SetText(std::to_string(t.COLORE));
        return;
    }
    if (v == t.COLORE) return;
    SalvaColoreMarcatore(amb_.Connessione(), t.ID, v);
    t.COLORE = v;
}

void TFColoriPrincipali::MostraClick() {
    ColoreUscita();
    const auto c = ComponentiColore(zel::StrToIntDef(zel::Trim(edColore->Text()), 0));
    lblR->SetCaption("R " + c[0]);
    lblG->SetCaption("G " + c[1]);
    lblB->SetCaption("B " + c[2]);
}

void TFColoriPrincipali::TastoGiu(Word& Key, TShiftState Shift) {
    if (Key == VK_ESCAPE) {
        Close();
    } else if (Key == VK_RETURN) {
        if (TWinControl* n = FindNextControl(ActiveControl(), !Shift.Contains(ssShift))) SetActiveControl(n);
        Key = 0;
    }
}

// ---------------------------------------------------------------- new batch

const TWindowClass& TFNewLotto::Classe() {
    using T = TFNewLotto;
    static const TWindowClassOf<T> c = [] {
        TWindowClassOf<T> c("TFNewLotto", zel::forms::U_NewLotto, "TShapedForm");
        c.On("OkClick", &T::OkClick).On("AnnullaClick", &T::AnnullaClick);
        c.Component("lblArticolo", &T::lblArticolo).Component("LOTTO", &T::LOTTO).Component("DATA", &T::DATA)
            .Component("NSERIE", &T::NSERIE).Component("ALTRO", &T::ALTRO).Component("NOTE", &T::NOTE);
        return c;
    }();
    return c;
}

TFNewLotto::TFNewLotto(TComponent* AOwner, const TAmbienteRecord& amb) : TShapedForm(AOwner), amb_(amb) {
    LoadForm(*this, Classe());
}

void TFNewLotto::NuovoLotto() {
    for (TEdit* e : {LOTTO, DATA, NSERIE, ALTRO}) e->SetText("");
    NOTE->SetText("");
    lblArticolo->SetCaption("Articolo");
    if (ID_AAA > 0) lblArticolo->SetCaption("Articolo: " + TdbArticolo(amb_, ID_AAA).DES());
}

void TFNewLotto::OkClick() {
    TLotto l;
    l.ID_AAA = ID_AAA;
    l.LOTTO = LOTTO->Text();
    l.NSERIE = NSERIE->Text();
    l.ALTRO = ALTRO->Text();
    l.NOTE = NOTE->Text();
    zel::TDateTime d;
    if (!zel::Trim(DATA->Text()).empty()) {
        if (!zel::TryStrToDate(zel::Trim(DATA->Text()), d)) {
            MessaggioAttenzione("Data non valida: " + DATA->Text());
            return;
        }
        l.DATA = d;
    }
    try {
        if (const auto id = SalvaLotto(amb_.Connessione(), l); id && tabella) {
            if (tabella->State() != zel::db::DataSetState::Edit && tabella->State() != zel::db::DataSetState::Insert)
                tabella->Edit();
            tabella->FieldByName("ID_LOTTO").SetValue(zel::db::Value(*id));
        }
    } catch (const std::exception& e) {
        MessaggioAttenzione(std::string("Lotto non salvato:\n") + e.what());
        return;
    }
    SetModalResult(mrOk);
    Close();
}

void TFNewLotto::AnnullaClick() {
    SetModalResult(mrCancel);
    Close();
}

}  // namespace zelvora
