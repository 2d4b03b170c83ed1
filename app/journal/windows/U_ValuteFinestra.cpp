/*
 * Drives the card that edits one currency and the modal window that replaces old currencies. The
 * card keeps its record in v_: Mostra and NuovoRecord fill it, Riempi copies it to the boxes, and
 * SalvaRecord reads the boxes into a copy that becomes v_ only once the save has succeeded.
 * Label1Click opens the second window, whose Prepara must run before ShowModal. There lista_ holds
 * the real state and righe_ is its copy for the grid, in the same row order. A choice goes from
 * the cell to lista_, cxCambiaClick passes lista_ to sistema_, and closing is refused until lista_
 * is empty.
 */
#include "app/journal/windows/U_ValuteFinestra.h"

#include <memory>

#include "app/core/U_FunzioniDatabase.h"
#include "app/core/windows/U_Messaggi.h"
#include "app/reports/windows/U_Stampa.h"
#include "app/records/U_Copiatore.h"
#include "platform/core/DateTime.h"
#include "platform/core/Text.h"
#include "platform/db/Transaction.h"

ZEL_FORM(U_ValuteFinestra)
ZEL_FORM(U_SistemaValute)

namespace zelvora {

using namespace zel::ui;

namespace {
// The comma expression exists for its side effect: both classes are registered while static
// objects are initialised, before a form is created through them.
const bool registrate = (RegisterWindowClass(&TFValute::Classe), RegisterWindowClass(&TFSistemaValute::Classe), true);

// The returned function captures its own copy of r, so it stays valid after this call and asks for
// the connection anew each time it runs. Lettore wraps work in Lettura, Scrittore in
// UnitaDiLavoro; the form's constructor hands both to sistema_.
TSistemaValute::CEsegui Lettore(const TAmbienteRecord& r) {
    return [r](const std::function<void(zel::db::Transaction&)>& f) { Lettura(r.Connessione(), f); };
}
TSistemaValute::CEsegui Scrittore(const TAmbienteRecord& r) {
    return [r](const std::function<void(zel::db::Transaction&)>& f) { UnitaDiLavoro(r.Connessione(), f); };
}
}  // namespace

// ---------------------------------------------------------------- currency card

const TWindowClass& TFValute::Classe() {
    using T = TFValute;
    // Built once, on the first call, and shared by all cards. The strings must match the event and
    // component names in the form layout, since LoadForm binds by them.
    static const TWindowClassOf<T> c = [] {
        TWindowClassOf<T> c("TFValute", zel::forms::U_ValuteFinestra, "TShapedForm");
        c.On("FormClose", &T::FormClose).On("TastoGiu", &T::TastoGiu).On("TastoSu", &T::TastoSu).On("PuoChiudere", &T::PuoChiudere)
            .On("Label1Click", &T::Label1Click);
        c.Component("Label1", &T::Label1).Component("lblN", &T::lblN).Component("DIVISA", &T::DIVISA)
            .Component("CODICE", &T::CODICE).Component("SIMBOLO", &T::SIMBOLO).Component("DATA", &T::DATA)
            .Component("CAMBIO", &T::CAMBIO).Component("LOCALE", &T::LOCALE);
        return c;
    }();
    return c;
}

TFValute::TFValute(TComponent* AOwner, const TAmbienteSchedeContabili& amb)
    : TSchedaBase(AOwner, amb.Record), amb_(amb) {
    (void)registrate;
    LoadForm(*this, Classe());
    Prepara("VALUTE", "ID_VAL", false);
    NAV->cassetto->SetVisible(false);
    NAV->Stampa->OnClick = [](TObject*) { ApriStampa("32", "Report Valute"); };
}

TFValute::~TFValute() {
    // The shared currency list follows what was changed here.
    if (amb_.RinfrescaLista) amb_.RinfrescaLista("VALUTE");
}

void TFValute::Riempi() {
    DIVISA->SetText(v_.DIVISA);
    CODICE->SetText(v_.CODICE);
    SIMBOLO->SetText(v_.SIMBOLO);
    DATA->SetText(v_.DATA ? zel::DateToStr(*v_.DATA) : "");
    // The stored rate has a decimal point and the box shows a comma: "1936.27" appears as
    // "1936,27".
    CAMBIO->SetText(zel::StringReplace(v_.CAMBIO, ".", ",", zel::rfReplaceAll));
    LOCALE->SetChecked(v_.LOCALE == 1);
    lblN->SetCaption(v_.N > 0 ? "N. " + std::to_string(v_.N) : "");
}

// v_ is reset before reading, so a k of 0 or an ID that is not found gives a blank card and not
// the previous currency.
void TFValute::Mostra(int k) {
    v_ = TValuta{};
    if (k > 0) Lettura(Ambiente().Connessione(), [&](zel::db::Transaction& tr) {
            if (auto v = LeggiValuta(tr, k)) v_ = *v;
        });
    Riempi();
}

// The number read here stays in v_.N and reaches the save, because SalvaRecord starts from a copy
// of v_.
void TFValute::NuovoRecord() {
    v_ = TValuta{};
    Lettura(Ambiente().Connessione(), [&](zel::db::Transaction& tr) { v_.N = LeggiNumeratore(tr, "VALUTE"); });
    Riempi();
    Focalizza(DIVISA);
}

// Returns the saved ID when positive. An unreadable date gives -1 after a warning, and a blank
// DIVISA gives 0 with no message from here; in both cases nothing is written and v_ keeps its old
// content.
int TFValute::SalvaRecord(bool inserimento) {
    TValuta v = v_;
    v.DIVISA = DIVISA->Text();
    v.CODICE = CODICE->Text();
    v.SIMBOLO = SIMBOLO->Text();
    v.LOCALE = LOCALE->Checked() ? 1 : 0;
    v.CAMBIO = CAMBIO->Text();
    const std::string data = zel::Trim(DATA->Text());
    // Cleared first, so that emptying the date box removes a date the record had before.
    v.DATA.reset();
    if (!data.empty()) {
        zel::TDateTime d;
        if (!zel::TryStrToDate(data, d)) {
            Avvisa(amb_.Record.Avviso, "Data cambio non valida: " + data);
            return -1;
        }
        v.DATA = d;
    }
    if (zel::Trim(v.DIVISA).empty()) return 0;
    // cartelle has to stay alive through the save, because gen is built from what it points to.
    const auto cartelle = ConnessioniAnniContabili(amb_);
    const TGeneratori gen = GeneratoriContabili(amb_, *cartelle);
    // The zelvora:: prefix is required: without it the name would resolve to this member, which
    // hides the free function.
    const int id = zelvora::SalvaRecord(Ambiente(), "Valuta", [&](zel::db::Transaction& tr) {
        return SalvaValuta(tr, gen, v, inserimento);
    }, [] {});
    if (id <= 0) return id;
    v_ = v;
    // Runs only after a successful insert. Changes to an existing currency are not carried to the
    // adjacent year from here.
    if (inserimento) CopiaAnnoAdiacente(amb_.Anni, [id](TCopiatore& c) { return c.CopiaValuta(id); });
    if (amb_.RinfrescaLista) amb_.RinfrescaLista("VALUTE");
    return id;
}

// Leaves the shared list alone; the destructor refreshes it when the card goes away.
void TFValute::CancellaRecord(int k) {
    UnitaDiLavoro(Ambiente().Connessione(), [k](zel::db::Transaction& tr) { CancellaValuta(tr, k); });
}

// The window has no owner, so the unique_ptr destroys it. When Prepara returns false nothing is
// left to choose and the window is never shown.
void TFValute::Label1Click() {
    std::unique_ptr<TFSistemaValute> f(CreateForm<TFSistemaValute>(nullptr, amb_));
    if (f->Prepara()) f->ShowModal();
}

// ---------------------------------------------------------------- replacement

const TWindowClass& TFSistemaValute::Classe() {
    using T = TFSistemaValute;
    static const TWindowClassOf<T> c = [] {
        TWindowClassOf<T> c("TFSistemaValute", zel::forms::U_SistemaValute, "TShapedForm");
        c.On("cxCambiaClick", &T::cxCambiaClick).On("cxAnnullaClick", &T::cxAnnullaClick)
            .On("PuoChiudere", &T::PuoChiudere).On("TastoGiu", &T::TastoGiu);
        c.Component("Griglia", &T::Griglia).Component("DsValute", &T::DsValute)
            .Component("cxCambia", &T::cxCambia).Component("cxAnnulla", &T::cxAnnulla);
        return c;
    }();
    return c;
}

TFSistemaValute::TFSistemaValute(TComponent* AOwner, const TAmbienteSchedeContabili& amb)
    : TShapedForm(AOwner),
      amb_(amb),
      sistema_(Lettore(amb.Record), Scrittore(amb.Record), amb.Record.Avviso),
      righe_(zel::db::FieldDefs{{"OLD_ID_VAL", zel::db::FieldType::Integer},
                                {"DIVISA", zel::db::FieldType::String, 80},
                                {"CODICE", zel::db::FieldType::String, 3},
                                {"NEW_ID_VAL", zel::db::FieldType::Integer}}),
      correntiDs_(zel::db::FieldDefs{{"ID_VAL", zel::db::FieldType::Integer},
                                     {"CODICE", zel::db::FieldType::String, 3},
                                     {"DIVISA", zel::db::FieldType::String, 80}}) {
    LoadForm(*this, Classe());
    // DsValute is null until LoadForm has bound the components, so the dataset can be attached
    // only after it.
    DsValute->SetDataSet(&righe_);
    DsCorrenti = new TDataSource(this);
    DsCorrenti->SetDataSet(&correntiDs_);
    // The new currency of a row is picked in its cell among the current list.
    LkNuova = new TEditRepositoryItem(this, ekLookupComboBox);
    LkNuova->SetKeyField("ID_VAL");
    LkNuova->SetListField("CODICE;DIVISA");
    LkNuova->SetListSource(DsCorrenti);
    LkNuova->SetImmediatePost(true);
    Griglia->AddColumn("OLD_ID_VAL", "Vecchio ID", 70).ReadOnly = true;
    Griglia->AddColumn("DIVISA", "Vecchia valuta", 160).ReadOnly = true;
    Griglia->AddColumn("CODICE", "Vecchio codice", 80).ReadOnly = true;
    Griglia->AddColumn("NEW_ID_VAL", "Nuova Valuta", 160).RepositoryItem = LkNuova;
    Griglia->ImmediateEditor = true;
    // Copies a choice made in the grid to lista_. RecNo counts from 1, so record 3 updates
    // lista_[2]; a cleared cell is stored as 0. While carica_ is set the change comes from
    // Ricarica, which is reading lista_ at that moment, and is ignored.
    righe_.FieldByName("NEW_ID_VAL").SetOnChange([this](zel::db::Field f) {
        const int r = righe_.RecNo() - 1;
        if (carica_ || r < 0 || r >= static_cast<int>(lista_.size())) return;
        lista_[static_cast<std::size_t>(r)].NEW_ID_VAL = f.IsNull() ? 0 : f.AsInteger();
    });
}

// The datasets are members and are destroyed before the base form and the components it owns. The
// editor is closed and the sources detached here so that none of them is left pointing to a
// dataset that no longer exists.
TFSistemaValute::~TFSistemaValute() {
    if (Griglia) Griglia->HideEditor(false, false);
    if (DsValute) DsValute->SetDataSet(nullptr);
    if (DsCorrenti) DsCorrenti->SetDataSet(nullptr);
}

bool TFSistemaValute::Prepara() {
    correnti_ = sistema_.ValuteCorrenti();
    correntiDs_.EmptyDataSet();
    for (const TValuta& v : correnti_) correntiDs_.AppendRecord({v.ID_VAL, v.CODICE, v.DIVISA});
    correntiDs_.First();
    lista_ = sistema_.CaricaValuteUsate();
    Ricarica();
    // With nothing to choose the caller does not show the window, so PuoChiudere would not get to
    // run Chiusura; it is done here instead.
    if (lista_.empty()) Chiusura();
    return !lista_.empty();
}

// Rebuilds the rows from lista_ in the same order, which the OnChange handler relies on to find
// the entry by row number. A NEW_ID_VAL of 0 is loaded as null, so the cell looks empty.
void TFSistemaValute::Ricarica() {
    carica_ = true;
    if (righe_.State() != zel::db::DataSetState::Browse) righe_.Cancel();
    righe_.EmptyDataSet();
    for (const TValutaDaScegliere& v : lista_)
        righe_.AppendRecord({v.OLD_ID_VAL, v.DIVISA, v.CODICE,
                             v.NEW_ID_VAL > 0 ? zel::db::Value(v.NEW_ID_VAL) : zel::db::Value()});
    righe_.First();
    carica_ = false;
}

void TFSistemaValute::cxCambiaClick() {
    // The open cell and the pending row are settled first, so that Conferma receives lista_ with
    // the last choice in it.
    Griglia->HideEditor();
    if (righe_.State() != zel::db::DataSetState::Browse) righe_.Post();
    sistema_.Conferma(lista_);
    // Shows what Conferma left in lista_. The window closes by itself only if that is nothing.
    Ricarica();
    if (lista_.empty()) Close();
}

void TFSistemaValute::cxAnnullaClick() { Close(); }

void TFSistemaValute::TastoGiu(Word& Key, TShiftState Shift) {
    // The "Nuova Valuta" list in a cell takes its choice with Enter and drops it with Esc.
    if (Griglia->CellEditor()) return;
    if (Key == VK_ESCAPE) {
        // Key is zeroed to mark it as handled.
        Key = 0;
        Close();
    } else if (Key == VK_RETURN) {
        if (TWinControl* n = FindNextControl(ActiveControl(), !Shift.Contains(ssShift))) SetActiveControl(n);
        Key = 0;
    }
}

// Picking a new currency in a cell is not enough to close: lista_ shrinks only through
// cxCambiaClick.
void TFSistemaValute::PuoChiudere(bool& CanClose) {
    CanClose = lista_.empty();
    if (!CanClose) {
        Avvisa(amb_.Record.Avviso, MsgChiudiSistemaValute);
        return;
    }
    Chiusura();
}

void TFSistemaValute::Chiusura() {
    if (fatto_) return;
    // Set before the question, so the old currencies are offered for deletion at most once per
    // window, even if Chiusura is entered again. Without a Chiedi callback nothing is deleted.
    fatto_ = true;
    // Old currencies go only when nobody uses them any more, and only when the user agrees.
    if (sistema_.ValuteVecchieInutilizzate() > 0 && amb_.Chiedi && amb_.Chiedi(DomandaCancellaValuteVecchie))
        sistema_.CancellaValuteVecchie();
    if (amb_.RinfrescaLista) amb_.RinfrescaLista("VALUTE");
}

}  // namespace zelvora

namespace zelvora {
// Both conditions count: a card with ds set but an empty idRisultato is freed like an ordinary
// one. With caHide the object outlives the closing, and the caller must destroy it.
void TFValute::FormClose(zel::ui::TCloseAction& Action) {
    // A card opened for a quick insert belongs to its caller.
    Action = ds && !idRisultato.empty() ? zel::ui::caHide : zel::ui::caFree;
}
}  // namespace zelvora
