/*
 * Binds a TRicerca to a window: the chooser picks the field, typed keys are passed to the search,
 * and its results feed the grid. SetTabella creates the search and must run before the handlers
 * can do anything, since they return at once without one. Confirming a row either writes its key
 * through the search into the caller's dataset or hands it to a callback, depending on what the
 * caller has set. Open windows are kept in a set shared by all instances, which RicercaAperta
 * consults.
 */
#include "app/records/windows/U_Ricerca.h"

#include <set>

#include "app/core/U_GlobaliINI.h"
#include "app/core/windows/U_Main.h"
#include "app/core/windows/U_RegistroFinestre.h"
#include "app/records/U_ModuliCondivisi.h"
#include "app/records/windows/U_RicercaImpostazioni.h"

ZEL_FORM(U_Ricerca)

namespace zelvora {

using namespace zel::ui;

namespace {
const bool registrata = (RegisterWindowClass(&TFRicerca::Classe), true);
// A window is in this set from construction to destruction, whether visible or not. Being local to
// the function, the set exists from its first use.
std::set<const TFRicerca*>& Aperte() {
    static std::set<const TFRicerca*> a;
    return a;
}
}  // namespace

bool RicercaAperta(const TFRicerca* tranne) {
    for (const TFRicerca* f : Aperte())
        if (f != tranne) return true;
    return false;
}

const TWindowClass& TFRicerca::Classe() {
    using T = TFRicerca;
    static const TWindowClassOf<T> c = [] {
        TWindowClassOf<T> c("TFRicerca", zel::forms::U_Ricerca, "TShapedForm");
        c.On("CampoCambiato", &T::CampoCambiato).On("TestoTastoGiu", &T::TestoTastoGiu)
            .On("TestoTastoSu", &T::TestoTastoSu).On("GrigliaTastoGiu", &T::GrigliaTastoGiu)
            .On("OkClick", &T::OkClick).On("FormClose", &T::FormClose).On("ImpostazioniClick", &T::ImpostazioniClick)
            .On("RimaniApertoClick", &T::RimaniApertoClick);
        c.Component("cxCAMPI", &T::cxCAMPI).Component("cxXXX", &T::cxXXX).Component("DsRicerca", &T::DsRicerca)
            .Component("Griglia", &T::Griglia).Component("StatusBar1", &T::StatusBar1).Component("Ok", &T::Ok)
            .Component("BtnImpostazioni", &T::BtnImpostazioni).Component("RimaniAperto", &T::RimaniAperto);
        return c;
    }();
    return c;
}

TFRicerca::TFRicerca(TComponent* AOwner) : TShapedForm(AOwner) {
    (void)registrata;
    LoadForm(*this, Classe());
    // A single click on a cell confirms the row, exactly as Enter or the button does.
    Griglia->OnCellClick = [this](TColumn&) { OkClick(); };
    Aperte().insert(this);
}

TFRicerca::~TFRicerca() {
    Aperte().erase(this);
    // The results belong to ricerca_, which is destroyed before the base class, so the data source
    // lets go of them first.
    if (DsRicerca) DsRicerca->SetDataSet(nullptr);
}

void TFRicerca::SetTabella(const std::string& tabella) {
    if (tabella == FTabella && ricerca_) return;
    TModuliCondivisi* m = ModuliCondivisi();
    if (!m) throw std::logic_error("Ricerca senza i moduli condivisi");
    FTabella = tabella;
    // Detached first, because the next line destroys the old search together with the results the
    // source points to.
    DsRicerca->SetDataSet(nullptr);
    ricerca_ = std::make_unique<TRicerca>(m->Comuni().Ambiente().Record, tabella, "", m->Comuni().Ambiente().Timer);
    ricerca_->dbParent = FCds;
    Scelte();
    DsRicerca->SetDataSet(&ricerca_->Risultati());
    ricerca_->Open();
    Colonne();
    Stato();
}

void TFRicerca::Scelte() {
    cxCAMPI->Items().Clear();
    for (const TVoce& v : ricerca_->Scelte()) cxCAMPI->Items().Add(v.Descrizione);
    if (!ricerca_->Scelte().empty()) cxCAMPI->SetItemIndex(0);
}

void TFRicerca::ImpostazioniClick() {
    if (!ricerca_) return;
    // The settings window frees itself on closing, so f must not be used after ShowModal returns.
    auto* f = new TFRicercaImpostazioni(&Application());
    f->SetIDRICERCAM(ricerca_->IDRICERCAM());
    f->ShowModal();
    ricerca_->CaricaDefinizione();
    // Rebuilds the chooser from the definition just read and goes back to its first field.
    Scelte();
    ricerca_->Open();
    Colonne();
    Stato();
}

void TFRicerca::Colonne() {
    Griglia->ClearColumns();
    for (const TColonnaRicerca& c : ricerca_->Colonne()) {
        TColumn& col = Griglia->AddColumn(c.Campo, c.Alias, 120);
        col.Visible = c.Visibile;
        col.Tag = c.Tag;
    }
    Griglia->ColumnsChanged();
}

void TFRicerca::Stato() {
    // The bar names the field the text is compared with.
    StatusBar1->SetSimpleText(ricerca_ ? ricerca_->CampoCorrente().ALIAS : std::string());
}

void TFRicerca::CampoCambiato() {
    if (!ricerca_) return;
    const int i = cxCAMPI->ItemIndex();
    if (i < 0 || i >= static_cast<int>(ricerca_->Scelte().size())) return;
    // The text was typed for the previous field, so it is cleared before the new choice is set.
    cxXXX->SetText("");
    ricerca_->SetScelta(ricerca_->Scelte()[static_cast<std::size_t>(i)].Valore);
    Colonne();
    Stato();
}

void TFRicerca::TestoTastoGiu(Word& key, TShiftState) {
    if (!ricerca_) return;
    ricerca_->TastoPremuto();
    if (key == VK_UP) cxCAMPI->SetFocus();
    // The focus moves down only when there is a result row to land on.
    if (key == VK_DOWN && ricerca_->Aperta() && !ricerca_->Risultati().IsEmpty()) Griglia->SetFocus();
}

void TFRicerca::TestoTastoSu(Word& key, TShiftState) {
    if (!ricerca_) return;
    // The flag tells the search that the key was an arrow, used here to move the focus, rather
    // than typed text.
    ricerca_->TastoRilasciato(cxXXX->Text(), key == VK_UP || key == VK_DOWN);
    Stato();
}

void TFRicerca::GrigliaTastoGiu(Word& key, TShiftState) {
    if (key == VK_RETURN) OkClick();
    if (key == VK_UP && Griglia->Row() <= 0) cxXXX->SetFocus();
}

void TFRicerca::ImpostaInserisci(std::function<void(int)> inserisci) {
    inserisci_ = std::move(inserisci);
    Ok->SetCaption(inserisci_ ? "Inserisci" : "OK");
    RimaniAperto->SetVisible(static_cast<bool>(inserisci_));
    // Stops RimaniApertoClick from writing the setting back while the box is set from it.
    carica_ = true;
    RimaniAperto->SetChecked(FormMain && FormMain->VariabiliINI() && FormMain->VariabiliINI()->RicercaRimaniAperto() == 1);
    carica_ = false;
}

void TFRicerca::RimaniApertoClick() {
    if (carica_ || !FormMain || !FormMain->VariabiliINI()) return;
    FormMain->VariabiliINI()->SetRicercaRimaniAperto(RimaniAperto->Checked() ? 1 : 0);
}

void TFRicerca::OkClick() {
    if (!ricerca_) return;
    // The callback is used when neither dataset is set; with either one present the key takes the
    // dataset route below.
    if (inserisci_ && !FCds && !FTarget) {
        if (!ricerca_->Aperta()) return;
        const zel::db::Value v = ricerca_->GetRisultato();
        // A key of 0 is no item.
        const std::int64_t* id = v.GetIf<std::int64_t>();
        // A key that is null or not an integer also inserts nothing. The window still closes
        // afterwards if the box is unticked.
        if (id && *id > 0) inserisci_(static_cast<int>(*id));
        if (!RimaniAperto->Checked()) Close();
        return;
    }
    ricerca_->dbParent = FCds;
    ricerca_->Seleziona();
    Stato();
}

// These windows are created with new and not deleted by their creator, so closing frees them.
void TFRicerca::FormClose(TCloseAction& Action) { Action = caFree; }

TFRicerca* ApriRicerca(TForm* chiamante, const std::string& tabella, int tipo, zel::db::Dataset* ds) {
    auto* f = new TFRicerca(&Application());
    f->FFrmChiamante = chiamante;
    f->FTipo = tipo;
    // Must be set before SetTabella, which copies it into the new search. The returned pointer is
    // valid until the window closes.
    f->FCds = ds;
    f->SetTabella(tabella);
    f->Show();
    return f;
}

}  // namespace zelvora
