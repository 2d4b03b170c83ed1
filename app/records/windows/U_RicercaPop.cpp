/*
 * Runs a search inside a drop-down: it sizes and fills the panel, turns keys into searches and
 * hands the chosen key back to the editor. Opening goes through InitPopup and then Popup, and
 * closing goes through CloseUp, which keeps the new size and forgets the editor. Typed text goes
 * to the shared TRicerca r_, and Seleziona delivers the current row. In item mode the grid's cell
 * editors feed the same panel, either when a typing pause ends or when a value is written.
 * Handlers hung on the search, the popup and the grid capture this panel, so the destructor takes
 * them back.
 */
#include "app/records/windows/U_RicercaPop.h"

#include "app/records/windows/U_RicercaImpostazioni.h"
#include "platform/core/Text.h"

ZEL_FORM(U_RicercaPop)

namespace zelvora {

using namespace zel::ui;

namespace {
// The comma expression registers the class during static initialisation and leaves the constant
// true; the constructor mentions it only so that it counts as used.
const bool registrata = (RegisterWindowClass(&TPannelloRicerca::Classe), true);
constexpr TColor kSfondoPop = 0xF1F1F1;
}  // namespace

const TWindowClass& TPannelloRicerca::Classe() {
    using T = TPannelloRicerca;
    // Built once, on the first call. The names given here must match those in the layout, or a
    // control or handler stays unbound.
    static const TWindowClassOf<T> c = [] {
        TWindowClassOf<T> c("TPannelloRicerca", zel::forms::U_RicercaPop, "TPanel");
        c.On("BotonClick", &T::BotonClick).On("CampiChange", &T::CampiChange).On("CampiKeyDown", &T::CampiKeyDown)
            .On("XXXKeyDown", &T::XXXKeyDown).On("XXXKeyUp", &T::XXXKeyUp).On("GrigliaKeyDown", &T::GrigliaKeyDown);
        c.Component("innerBoton", &T::innerBoton).Component("innerCAMPI", &T::innerCAMPI)
            .Component("innerXXX", &T::innerXXX).Component("DsRisultati", &T::DsRisultati)
            .Component("innerGrid", &T::innerGrid).Component("StatusBar1", &T::StatusBar1);
        return c;
    }();
    return c;
}

TPannelloRicerca::TPannelloRicerca(TComponent* AOwner, TRicerca& ricerca, TComponent* pop, std::string fileIni)
    : TPanel(AOwner), r_(ricerca), pop_(pop), fileIni_(std::move(fileIni)) {
    (void)registrata;
    // The control pointers are null until the layout is loaded, so nothing above this line may
    // touch them.
    LoadForm(*this, Classe());
    // One panel per search among the owner's components.
    if (AOwner && !AOwner->FindComponent("innerPanel" + zel::Trim(r_.Tabella())))
        SetName("innerPanel" + zel::Trim(r_.Tabella()));
    SetVisible(false);  // shown only inside a drop-down
    innerGrid->OnCellClick = [this](TColumn&) { Seleziona(); };
    DsRisultati->SetDataSet(&r_.Risultati());
    dim_ = LeggiDimensioniPop(fileIni_, zel::Trim(r_.Tabella()));
    SetBounds(0, 0, dim_.W, dim_.H);
    if (pop_) pop_->FreeNotification(this);
    // A pop_ that is neither a repository item nor a popup edit yields no properties, and the
    // panel then stays without drop-down events.
    if (TPopupProperties* p = Proprieta()) {
        if (auto* item = dynamic_cast<TEditRepositoryItem*>(pop_)) item->SetPopupControl(this);
        else if (auto* e = dynamic_cast<TCustomPopupEdit*>(pop_)) e->SetPopupControl(this);
        p->DeleteClears = true;
        p->ImmediatePopup = true;
        p->PopupAutoSize = true;
        p->PopupSizeable = true;
        p->PopupWidth = dim_.W;
        p->PopupHeight = dim_.H;
        p->PopupColor = kSfondoPop;
        p->OnInitPopup = [this](TObject* s, bool& a) { InitPopup(s, a); };
        p->OnPopup = [this](TObject* s) { Popup(s); };
        p->OnCloseUp = [this](TObject* s) { CloseUp(s); };
    }
    // The drop-down closes before the caller is asked to create the record.
    nuovo_ = r_.OnNewRecord;
    // nuovo_ keeps the caller's handler, both for the wrapper to call and for the destructor to
    // put back. With no handler set, none is installed.
    if (nuovo_)
        r_.OnNewRecord = [this](const std::string& t, const std::string& c, const std::string& a,
                                zel::db::Dataset* ds, const std::string& id) {
            ChiudiDropDown();
            nuovo_(t, c, a, ds, id);
        };
    Scelte();
    Colonne();
    Stato();
    // Until here CampiChange returns at once, so filling the field chooser in Scelte() cannot
    // start a change of field.
    inCreazione_ = false;
}

TPannelloRicerca::~TPannelloRicerca() {
    MarkDestroying();
    // The timer's callback captures this panel, so it is stopped before anything else goes.
    r_.FermaTimerAAA();
    if (griglia_) {
        griglia_->OnEditKeyDown = nullptr;
        griglia_->OnEditKeyUp = nullptr;
        griglia_->OnEditValueChanged = nullptr;
    }
    if (nuovo_) r_.OnNewRecord = nuovo_;
    if (DsRisultati) DsRisultati->SetDataSet(nullptr);
    // The events are cleared only if the popup still shows this panel; those of another panel hung
    // there later are left alone.
    if (TPopupProperties* p = Proprieta(); p && p->PopupControl == this) {
        p->OnInitPopup = nullptr;
        p->OnPopup = nullptr;
        p->OnCloseUp = nullptr;
    }
}

// Each pointer to a component that can die first is cleared here. Losing the grid also drops its
// cell editor and stops the pending search, which would have opened in that editor.
void TPannelloRicerca::Notification(TComponent* c, TOperation op) {
    TPanel::Notification(c, op);
    if (op != TOperation::opRemove) return;
    if (c == pop_) pop_ = nullptr;
    if (c == editor_) editor_ = nullptr;
    if (c == innerPop_) innerPop_ = nullptr;
    if (c == griglia_) {
        griglia_ = nullptr;
        innerPop_ = nullptr;
        r_.FermaTimerAAA();
    }
}

TPopupProperties* TPannelloRicerca::Proprieta() {
    if (auto* item = dynamic_cast<TEditRepositoryItem*>(pop_)) return item;
    if (auto* e = dynamic_cast<TCustomPopupEdit*>(pop_)) return &e->Properties();
    return nullptr;
}

void TPannelloRicerca::SetDimensioni(TDimensioniPop d) {
    // An unchanged or non-positive size is ignored, which spares the INI file a write at every
    // close. With 400 x 300 kept, 400 x 300 and 0 x 300 do nothing, while 500 x 300 resizes the
    // panel and is saved.
    if (d == dim_ || d.W <= 0 || d.H <= 0) return;
    dim_ = d;
    SetBounds(Left(), Top(), d.W, d.H);
    if (TPopupProperties* p = Proprieta()) {
        p->PopupWidth = d.W;
        p->PopupHeight = d.H;
    }
    ScriviDimensioniPop(fileIni_, zel::Trim(r_.Tabella()), d);
}

void TPannelloRicerca::InitPopup(TObject* Sender, bool& Allow) {
    // Results already loaded are reused; a search that is closed or has no rows is opened again at
    // each drop-down.
    if (!r_.Aperta() || r_.Risultati().IsEmpty()) r_.Open();
    Colonne();
    auto* e = dynamic_cast<TCustomPopupEdit*>(Sender);
    // The parents come from a data-aware editor: its source and dataset get the key.
    TDataSource* src = nullptr;
    zel::db::Dataset* ds = nullptr;
    if (auto* dbe = dynamic_cast<TDBPopupEdit*>(Sender)) {
        src = dbe->DataSource();
        ds = src ? src->DataSet() : nullptr;
    }
    if (src && ds && (!src->AutoEdit() || !ds->Active())) {
        Allow = false;  // a record in browse state: no drop-down, no message
        return;
    }
    // A shared search serves every window: a parent left by another (perhaps
    // closed) window never receives this choice.
    if (ds || dynamic_cast<TEditRepositoryItem*>(pop_)) r_.dbParent = ds;
    // Only the editor now in use should report its end, so the previous one is released before the
    // pointer moves.
    if (editor_ && editor_ != e) editor_->RemoveFreeNotification(this);
    editor_ = e;
    if (editor_) editor_->FreeNotification(this);
}

void TPannelloRicerca::Popup(TObject*) {
    if (!r_.ModArticolo) innerXXX->SetText("");  // in item mode it holds the cell's text
    if (innerXXX->CanFocus()) innerXXX->SetFocus();
    Stato();
}

void TPannelloRicerca::CloseUp(TObject* Sender) {
    if (auto* e = dynamic_cast<TCustomPopupEdit*>(Sender))
        SetDimensioni({e->PopupWindowWidth(), e->PopupWindowHeight()});
    // The size was read above, while the sender was still at hand; a close from some other editor
    // leaves editor_ as it is.
    if (Sender == editor_) {
        editor_->RemoveFreeNotification(this);
        editor_ = nullptr;
    }
}

void TPannelloRicerca::ChiudiDropDown() {
    // Closing the drop-down runs CloseUp(), which clears editor_, so a local copy is needed to
    // give the focus back afterwards.
    TCustomPopupEdit* e = editor_;
    if (e) e->CloseUp();
    innerXXX->SetText("");
    // The user goes on in the editor that dropped it down (a grid's cell editor too).
    if (e && e->CanFocus() && e->ParentForm()) e->SetFocus();
}

void TPannelloRicerca::Scelte() {
    innerCAMPI->Items().Clear();
    for (const TVoce& v : r_.Scelte()) innerCAMPI->Items().Add(v.Descrizione);
    if (!r_.Scelte().empty()) innerCAMPI->SetItemIndex(0);
}

void TPannelloRicerca::Colonne() {
    innerGrid->ClearColumns();
    for (const TColonnaRicerca& c : r_.Colonne()) {
        TColumn& col = innerGrid->AddColumn(c.Campo, c.Alias, 80);
        col.Visible = c.Visibile;
        col.Tag = c.Tag;
    }
    innerGrid->ColumnsChanged();
}

void TPannelloRicerca::Stato() { StatusBar1->SetSimpleText(r_.CampoCorrente().ALIAS); }

void TPannelloRicerca::BotonClick() {
    auto* f = new TFRicercaImpostazioni(&Application());
    f->SetIDRICERCAM(r_.IDRICERCAM());
    // ShowModal returns once the settings window is closed, so the definition reloaded next
    // includes what was saved there. Choices, columns and status text are all rebuilt from it.
    f->ShowModal();
    r_.CaricaDefinizione();
    Scelte();
    Colonne();
    Stato();
    ChiudiDropDown();
}

void TPannelloRicerca::CampiChange() {
    const int i = innerCAMPI->ItemIndex();
    // An index of -1 means no choice. The upper bound protects the lookup below should the box and
    // the search's list differ in length.
    if (inCreazione_ || i < 0 || i >= static_cast<int>(r_.Scelte().size())) return;
    innerXXX->SetText("");
    r_.SetScelta(r_.Scelte()[static_cast<std::size_t>(i)].Valore);
    Colonne();
    Stato();
}

void TPannelloRicerca::CampiKeyDown(Word& key, TShiftState) {
    if (key == VK_RETURN && innerXXX->CanFocus()) innerXXX->SetFocus();
}

void TPannelloRicerca::XXXKeyDown(Word& key, TShiftState) {
    // The search is told of every key, before the arrows move the focus: up to the field chooser,
    // down to the results if there are any.
    r_.TastoPremuto();
    if (key == VK_UP && innerCAMPI->CanFocus()) innerCAMPI->SetFocus();
    if (key == VK_DOWN && r_.Aperta() && !r_.Risultati().IsEmpty() && innerGrid->CanFocus()) innerGrid->SetFocus();
}

void TPannelloRicerca::XXXKeyUp(Word& key, TShiftState) {
    // The field is noted before the search runs, because TastoRilasciato may change it; the
    // comparison below then decides whether the columns need rebuilding. Arrow keys are flagged,
    // since they move the focus and do not edit the text.
    const int campo = r_.CampoCorrente().IDRICERCAD;
    r_.TastoRilasciato(innerXXX->Text(), key == VK_UP || key == VK_DOWN);
    // The intelligent choice took another field: its column comes first.
    if (r_.CampoCorrente().IDRICERCAD != campo) Colonne();
    Stato();
}

void TPannelloRicerca::GrigliaKeyDown(Word& key, TShiftState) {
    if (key == VK_RETURN) {
        Seleziona();
        // A zero key marks Enter as used, so it is not handled a second time.
        key = 0;
    } else if (key == VK_UP && innerGrid->Row() <= 0 && innerXXX->CanFocus()) {
        innerXXX->SetFocus();
    }
}

void TPannelloRicerca::Seleziona() {
    if (!r_.Aperta()) return;
    // Without a key nothing is delivered and the drop-down stays (the search warns).
    const bool consegna = !r_.GetPK().empty() && !r_.GetRisultato().IsNull();
    // The test above comes first, so that it judges the row being chosen and not what the delivery
    // leaves behind.
    r_.Seleziona();
    if (consegna) ChiudiDropDown();
}

void TPannelloRicerca::CercaTesto(TCustomPopupEdit* e, const std::string& testo) {
    // The drop-down must be open before the text is set: outside item mode Popup() empties the box
    // and would wipe it. If the editor refuses to open, no search is made.
    if (!e || (!e->DroppedDown() && !e->DropDown())) return;
    const int campo = r_.CampoCorrente().IDRICERCAD;
    innerXXX->SetText(testo);
    r_.SceltaIntelligente(testo);
    r_.Cerca(testo);
    if (r_.CampoCorrente().IDRICERCAD != campo) Colonne();
    Stato();
}

// ---- item mode

void TPannelloRicerca::RicercaArticolo(TDBGrid* griglia, TOpzioniArticolo opz) {
    // Free notification moves from the old grid to the new one, so that Notification() clears the
    // pointer if the grid dies first.
    if (griglia_) griglia_->RemoveFreeNotification(this);
    griglia_ = griglia;
    opz_ = opz;
    if (!griglia_) return;
    griglia_->FreeNotification(this);
    griglia_->ImmediateEditor = true;
    r_.dbParent = griglia_->DataSource() ? griglia_->DataSource()->DataSet() : nullptr;
    r_.ModArticolo = true;
    if (TPopupProperties* p = Proprieta()) p->ImmediatePopup = false;  // typing searches after the pause instead
    // Each key press stops the timer and each release may start it again, so the pause is counted
    // from the last key. The release starts it only for a modified, non-empty text in the
    // remembered editor.
    griglia_->OnEditKeyDown = [this](TObject* s, TColumn& c, Word&, TShiftState) {
        r_.FermaTimerAAA();
        Ricorda(s, c);
    };
    griglia_->OnEditKeyUp = [this](TObject* s, TColumn& c, Word&, TShiftState) {
        Ricorda(s, c);
        if (innerPop_ && innerPop_ == s && !xxxAAA_.empty() && innerPop_->Modified())
            r_.AvviaTimerAAA([this] { ScattoAAA(); });
    };
    griglia_->OnEditValueChanged = [this](TObject* s, TColumn& c, bool& accetta) {
        if (!NostraColonna(c)) return;
        Ricorda(s, c);
        r_.FermaTimerAAA();
        // Only a result of 1 lets the value through; any other result refuses it and opens the
        // search on the typed text.
        if (r_.CercaCodiceAAA(xxxAAA_, opz_.NcaretteriRicerca, opz_.DecimaliQuantita, opz_.RigheDocumento) == 1) return;
        accetta = false;  // not an item code: the user chooses in the drop-down
        if (innerPop_) CercaNelPop();
    };
}

bool TPannelloRicerca::NostraColonna(const TColumn& c) const {
    // Identity of the repository item decides, so cells of other columns are ignored; once pop_ is
    // gone no column matches.
    return pop_ && static_cast<const TComponent*>(c.RepositoryItem) == pop_;
}

void TPannelloRicerca::Ricorda(TObject* editor, const TColumn& c) {
    if (!NostraColonna(c)) return;
    auto* e = dynamic_cast<TGridPopupEdit*>(editor);
    if (!e) return;
    // The grid may use another editor for the next cell, so the notification follows it; the text
    // is taken again on each call.
    if (innerPop_ != e) {
        if (innerPop_) innerPop_->RemoveFreeNotification(this);
        innerPop_ = e;
        innerPop_->FreeNotification(this);
    }
    xxxAAA_ = e->Text();
}

void TPannelloRicerca::ScattoAAA() {
    // The timer fires later, when the editor may be gone (Notification has then cleared the
    // pointer) or hidden; in both cases nothing opens.
    if (innerPop_ && innerPop_->Visible()) CercaNelPop();
}

void TPannelloRicerca::CercaNelPop() { CercaTesto(innerPop_, xxxAAA_); }

}  // namespace zelvora
