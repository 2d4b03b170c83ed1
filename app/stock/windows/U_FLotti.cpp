/*
 * Lets the user inspect, correct and merge the batches of stock items through three windows.
 * TFLottiArticolo lists one item's batches with the movements of the focused one, opens TFLOTTO to
 * edit a single batch, and can zero a batch's stock or replace the chosen batches with another.
 * TFGestioneLotti covers all items on three pages: batches by item, groups of duplicates to merge,
 * and batches listed with a count of items. Rows live in in-memory datasets whose scroll events
 * load the dependent list, while flags silence those events during filling and ticking. Writes run
 * in a unit of work, and the merging and zeroing commands then reread their lists.
 */
#include "app/stock/windows/U_FLotti.h"

#include "app/core/windows/U_RegistroFinestre.h"
#include "app/records/U_EditorComuni.h"
#include "app/records/U_ObjArticolo.h"
#include "platform/core/ScopeGuard.h"
#include "platform/core/Text.h"
#include "platform/db/Transaction.h"
#include "platform/ui/Popups.h"

ZEL_FORM(U_FLottiArticolo)
ZEL_FORM(U_FLOTTO)
ZEL_FORM(U_FGestioneLotti)

namespace zelvora {

using namespace zel::ui;
using zel::db::FieldType;
using zel::db::Value;

namespace {
// Registers the three window classes during static initialisation; the constructors mention the
// constant only to keep it in use.
const bool registrate = (RegisterWindowClass(&TFLottiArticolo::Classe), RegisterWindowClass(&TFLOTTO::Classe),
                         RegisterWindowClass(&TFGestioneLotti::Classe), true);

// A batch or movement without a date becomes a null field instead of a made-up day.
Value DataValue(const std::optional<zel::TDateTime>& d) { return d ? Value(*d) : Value(); }
// Null reads as 0, the same number that stands for lines without a batch.
int Intero(const zel::db::Field& f) { return f.IsNull() ? 0 : f.AsInteger(); }

// ---- batches and movements as the lists show them ------------------------------------

zel::db::FieldDefs CampiLotti() {
    // CaricaRigheLotti passes its values by position, so this order and the one in LoadRow must
    // change together. OK and SCEGLI are ticks of the screen only and are not read from the batch.
    return {{"OK", FieldType::Boolean},          {"SCEGLI", FieldType::Boolean}, {"ID_AAA", FieldType::Integer},
            {"ID_LOTTO", FieldType::Integer},    {"LOTTO", FieldType::String, 30}, {"NSERIE", FieldType::String, 30},
            {"ALTRO", FieldType::String, 30},    {"DATA", FieldType::Date},      {"Q", FieldType::Numeric, 0, 4}};
}

// Both ticks start off, so each reload drops what the user had ticked. Filling moves the cursor
// and may fire AfterScroll, which is why the callers raise a flag around this call.
void CaricaRigheLotti(zel::db::Dataset& ds, const std::vector<TLottoDiArticolo>& v) {
    ds.EmptyDataSet();
    for (const TLottoDiArticolo& l : v)
        ds.LoadRow({false, false, l.ID_AAA, l.ID_LOTTO, l.LOTTO, l.NSERIE, l.ALTRO, DataValue(l.DATA), l.Q});
    ds.First();
}

// A tick of the list: a mark when set, nothing when not.
TEditRepositoryItem* Spunta(TComponent* owner) {
    auto* s = new TEditRepositoryCheckBoxItem(owner);
    s->Values.Add("False=");
    s->Values.Add("True=Sì");
    return s;
}

// "Ok" and, when `scegli`, "Scegli" editable in front of the batch.
void ColonneLotti(TDBGrid& g, bool scegli) {
    // One repository item serves both tick columns and is owned by the grid.
    TEditRepositoryItem* spunta = Spunta(&g);
    g.AddColumn("OK", "Ok", 30).RepositoryItem = spunta;
    if (scegli) g.AddColumn("SCEGLI", "Scegli", 44).RepositoryItem = spunta;
    for (const auto& [campo, titolo] : {std::pair{"LOTTO", "Lotto"}, std::pair{"NSERIE", "N° serie"},
                                        std::pair{"ALTRO", "Altro"}})
        g.AddColumn(campo, titolo, 120).ReadOnly = true;
    TColumn& d = g.AddColumn("DATA", "Data", 80);
    d.ReadOnly = true;
    d.DisplayFormat = "dd/mm/yyyy";
    TColumn& q = g.AddColumn("Q", "Q.tà", 70);
    q.ReadOnly = true;
    // Shows up to three decimals and drops trailing zeros: 1234.5 appears as 1,234.5, with the
    // separators of the locale.
    q.DisplayFormat = "#,##0.###";
    // The footer adds up the quantities of the batches listed.
    q.Summary = skSum;
    g.SetFooterVisible(true);
    g.ColumnsChanged();
}

zel::db::FieldDefs CampiMovimenti() {
    // ID and QS are no data of the movement: they are marks that EvidenziaMovimenti writes on the
    // page of duplicates. The other fields follow the order of the values in CaricaRigheMovimenti.
    return {{"ID", FieldType::Integer},          {"QS", FieldType::Numeric, 0, 2},
            {"ID_CARICO_DET", FieldType::Integer}, {"ID_CARICO", FieldType::Integer},
            {"ID_DOCDET", FieldType::Integer},   {"ID_DOC", FieldType::Integer},
            {"ID_AAA", FieldType::Integer},      {"ID_LOTTO", FieldType::Integer},
            {"ID_M", FieldType::Integer},        {"CS", FieldType::String, 2},
            {"TIPO_MOVIMENTO", FieldType::String, 50}, {"DATDOC", FieldType::Date},
            {"PREZZO", FieldType::Numeric, 0, 4}, {"NUMDOC", FieldType::Integer},
            {"ALFADOC", FieldType::String, 30},  {"NOMEDOC", FieldType::String, 50},
            {"CLIENTE", FieldType::String, 80},  {"FORNITORE", FieldType::String, 80},
            {"QUAN", FieldType::Numeric, 0, 4},  {"CODA", FieldType::String, 30},
            {"CODN", FieldType::String, 30},     {"DES", FieldType::String, 200}};
}

// The leading 0 and zero amount are the unmarked state of ID and QS, so a freshly loaded movement
// is not highlighted.
void CaricaRigheMovimenti(zel::db::Dataset& ds, const std::vector<TMovimentoDiLotto>& v) {
    ds.EmptyDataSet();
    for (const TMovimentoDiLotto& m : v)
        ds.LoadRow({0, zel::Currency{}, m.ID_CARICO_DET, m.ID_CARICO, m.ID_DOCDET, m.ID_DOC, m.ID_AAA, m.ID_LOTTO,
                    m.ID_M, m.CS, m.TIPO_MOVIMENTO, DataValue(m.DATDOC), m.PREZZO, m.NUMDOC, m.ALFADOC,
                    m.NOMEDOC, m.CLIENTE, m.FORNITORE, m.QUAN, m.CODA, m.CODN, m.DES});
    ds.First();
}

// Pass true for articolo when the rows can belong to several items, as on the page of multiple
// batches; elsewhere the item is already known from the list above.
void ColonneMovimenti(TDBGrid& g, bool articolo) {
    if (articolo) {
        g.AddColumn("CODA", "Cod Alfa", 90);
        g.AddColumn("CODN", "Cod Num", 90);
        g.AddColumn("DES", "Descrizione", 180);
    }
    g.AddColumn("TIPO_MOVIMENTO", "Movimento", 110);
    g.AddColumn("DATDOC", "Data", 80).DisplayFormat = "dd/mm/yyyy";
    g.AddColumn("PREZZO", "Prezzo", 80).DisplayFormat = "#,##0.00##";
    g.AddColumn("NUMDOC", "Numero", 60);
    g.AddColumn("NOMEDOC", "Documento", 120);
    g.AddColumn("CLIENTE", "Cliente", 150);
    g.AddColumn("FORNITORE", "Fornitore", 150);
    TColumn& q = g.AddColumn("QUAN", "Q.tà", 70);
    q.DisplayFormat = "#,##0.###";
    q.Summary = skSum;
    g.SetFooterVisible(true);
    g.ColumnsChanged();
}

// Once a row's tick `campo` is posted, every other row loses it: one target batch.
void SpuntaUnica(zel::db::Dataset& ds, const char* campo, bool& spuntando) {
    // Runs from AfterPost, and the posts below fire it again, so the flag stops the recursion. A
    // row posted without the tick changes nothing, which lets the user leave no row ticked at all.
    if (spuntando || ds.IsEmpty() || !ds.FieldByName(campo).AsBoolean()) return;
    spuntando = true;
    // Clears the flag also when a post throws; otherwise later ticks would no longer exclude each
    // other.
    zel::ScopeGuard fine([&] { spuntando = false; });
    // With row 1 ticked and row 3 just posted as ticked, mio is 3: row 1 is unticked, row 2 is
    // passed over as already clear, and the cursor goes back to 3.
    const int mio = ds.RecNo();
    for (int i = 1; i <= ds.RecordCount(); ++i) {
        if (i == mio) continue;
        ds.SetRecNo(i);
        if (!ds.FieldByName(campo).AsBoolean()) continue;
        ds.Edit();
        ds.FieldByName(campo).SetValue(Value(false));
        ds.Post();
    }
    // Done while the flag is still up, so returning to the row does not reload the movements.
    ds.SetRecNo(mio);
}

// The batch ticked "Ok" (0: none) and those ticked in `campo` besides it.
int Spuntato(zel::db::Dataset& ds, const char* campo) {
    // A tick still being edited in the grid would be missed, so it is posted first; that post also
    // runs SpuntaUnica, leaving at most one "Ok" before the search.
    if (ds.State() != zel::db::DataSetState::Browse) ds.Post();
    // Stops with the cursor on the ticked row, or past the last one if there is none. The result
    // is also 0 when the ticked row stands for lines without a batch, so callers accept only a
    // positive number as a target.
    for (ds.First(); !ds.Eof(); ds.Next())
        if (ds.FieldByName(campo).AsBoolean()) return Intero(ds.FieldByName("ID_LOTTO"));
    return 0;
}

void EditKeyDown(TForm& f, Word& Key, TShiftState Shift) {
    // In a grid Enter and Esc belong to the grid.
    if (dynamic_cast<TDBGrid*>(f.ActiveControl())) return;
    if (Key == VK_ESCAPE) {
        // Setting the key to 0 marks it as handled, so nothing else acts on it afterwards.
        Key = 0;
        f.Close();
    } else if (Key == VK_RETURN && !dynamic_cast<TMemo*>(f.ActiveControl())) {
        // Enter moves to the next control and Shift+Enter to the previous one. A memo is excluded
        // above because Enter makes a new line there.
        if (TWinControl* n = f.FindNextControl(f.ActiveControl(), !Shift.Contains(ssShift))) f.SetActiveControl(n);
        Key = 0;
    }
}

constexpr const char* kSalvare = "Salvare le modifiche prima di chiudere la finestra !";

}  // namespace

// ---- TFLOTTO -------------------------------------------------------------------------

const TWindowClass& TFLOTTO::Classe() {
    using T = TFLOTTO;
    // Built once, at the first call. The names must match those in the layout, since they tie its
    // events and components to the members.
    static const TWindowClassOf<T> c = [] {
        TWindowClassOf<T> c("TFLOTTO", zel::forms::U_FLOTTO, "TShapedForm");
        c.On("FormShow", &T::FormShow).On("FormClose", &T::FormClose).On("FormCloseQuery", &T::FormCloseQuery)
            .On("FormKeyDown", &T::FormKeyDown).On("cxSalvaClick", &T::cxSalvaClick)
            .On("cxAnnullaClick", &T::cxAnnullaClick);
        c.Component("LOTTO", &T::LOTTO).Component("NSERIE", &T::NSERIE).Component("ALTRO", &T::ALTRO)
            .Component("DATA", &T::DATA).Component("NOTE", &T::NOTE).Component("cxSalva", &T::cxSalva)
            .Component("cxAnnulla", &T::cxAnnulla);
        return c;
    }();
    return c;
}

TFLOTTO::TFLOTTO(TComponent* AOwner, const TAmbienteMagazzino& amb) : TShapedForm(AOwner), amb_(amb) {
    (void)registrate;
    LoadForm(*this, Classe());
    // Any change by the user puts the window in the edit state, which blocks closing. Changes made
    // by Mostra are filtered out through caricando_.
    for (TCustomEdit* e : std::initializer_list<TCustomEdit*>{LOTTO, NSERIE, ALTRO, DATA, NOTE})
        e->OnChange = [this](TObject*) {
            if (!caricando_) frmStato = TStatoLotti::stEdit;
        };
}

// Asking for the batch already held does nothing, so text being typed is kept. A batch that is not
// found leaves an empty row on show.
void TFLOTTO::ImpostaLotto(int ID_LOTTO) {
    if (ID_LOTTO == lotto_.ID_LOTTO) return;
    std::optional<TRigaLotto> l;
    Lettura(amb_.Record.Connessione(), [&](zel::db::Transaction& tr) { l = LeggiLotto(tr, ID_LOTTO); });
    lotto_ = l.value_or(TRigaLotto{});
    Mostra();
}

// Puts the fields back to lotto_, the last row read or saved, and returns to the browse state. It
// serves both to show a new batch and to discard edits.
void TFLOTTO::Mostra() {
    caricando_ = true;
    // SetText fires OnChange, so the flag stays up until the end of the method, even if a step
    // throws.
    zel::ScopeGuard fine([this] { caricando_ = false; });
    LOTTO->SetText(lotto_.LOTTO);
    NSERIE->SetText(lotto_.NSERIE);
    ALTRO->SetText(lotto_.ALTRO);
    DATA->SetText(lotto_.DATA ? zel::DateToStr(*lotto_.DATA) : std::string());
    NOTE->SetText(lotto_.NOTE);
    frmStato = TStatoLotti::stBrowse;
}

void TFLOTTO::FormShow() { PosizionaFinestra(*this); }
// Only hides the window: the caller holds it in a unique_ptr and destroys it after ShowModal, so
// freeing it here would destroy it twice.
void TFLOTTO::FormClose(TCloseAction& Action) { Action = caHide; }

void TFLOTTO::FormCloseQuery(bool& CanClose) {
    CanClose = frmStato == TStatoLotti::stBrowse;
    if (!CanClose && amb_.Record.Avviso) amb_.Record.Avviso(kSalvare);
}

void TFLOTTO::FormKeyDown(Word& Key, TShiftState Shift) { EditKeyDown(*this, Key, Shift); }

void TFLOTTO::cxSalvaClick() {
    if (lotto_.ID_LOTTO <= 0) return;
    // The edits go into a copy, so lotto_ still holds the earlier values if the date is refused or
    // the write fails, and Mostra can restore them.
    TRigaLotto l = lotto_;
    // The three codes are stored trimmed and in capitals: " ab12 " is saved as "AB12". The notes
    // keep the text as typed.
    l.LOTTO = zel::UpperCase(zel::Trim(LOTTO->Text()));
    l.NSERIE = zel::UpperCase(zel::Trim(NSERIE->Text()));
    l.ALTRO = zel::UpperCase(zel::Trim(ALTRO->Text()));
    l.NOTE = NOTE->Text();
    // An empty date box therefore removes the date the batch had.
    l.DATA.reset();
    if (const std::string d = zel::Trim(DATA->Text()); !d.empty()) {
        zel::TDateTime t{};
        if (!zel::TryStrToDate(d, t)) {
            if (amb_.Record.Avviso) amb_.Record.Avviso("Data del lotto non valida: " + d);
            // Leaves before any write and still in the edit state, so the window stays open on the
            // user's text.
            return;
        }
        l.DATA = t;
    }
    bool scritto = false;
    try {
        UnitaDiLavoro(amb_.Record.Connessione(), [&](zel::db::Transaction& tr) { scritto = SalvaRigaLotto(tr, l); });
    } catch (const std::exception& e) {
        if (amb_.Record.Avviso) amb_.Record.Avviso(std::string("Errore nel salvare il lotto\n") + e.what());
        // The state is not reset, so the user can correct the batch and save again, or cancel.
        return;
    }
    // An empty batch is not written: the row keeps what it had.
    if (scritto) lotto_ = l;
    frmStato = TStatoLotti::stBrowse;
}

void TFLOTTO::cxAnnullaClick() {
    // Must come before Close: it brings the state back to stBrowse, without which FormCloseQuery
    // would refuse to close.
    Mostra();  // what was not saved is lost
    Close();
}

// ---- TFLottiArticolo -----------------------------------------------------------------

const TWindowClass& TFLottiArticolo::Classe() {
    using T = TFLottiArticolo;
    // Built once and shared by all instances; the handlers and components are looked up by the
    // names used in the layout.
    static const TWindowClassOf<T> c = [] {
        TWindowClassOf<T> c("TFLottiArticolo", zel::forms::U_FLottiArticolo, "TShapedForm");
        c.On("FormShow", &T::FormShow).On("FormClose", &T::FormClose).On("FormCloseQuery", &T::FormCloseQuery)
            .On("FormKeyDown", &T::FormKeyDown)
            .On("gLOTTIMODIFICAPropertiesButtonClick", &T::gLOTTIMODIFICAPropertiesButtonClick)
            .On("gLOTTIAZZERAPropertiesButtonClick", &T::gLOTTIAZZERAPropertiesButtonClick)
            .On("cxSistemaLottoSingoloClick", &T::cxSistemaLottoSingoloClick);
        c.Component("CODA", &T::CODA).Component("CODN", &T::CODN).Component("DES", &T::DES)
            .Component("DsLotti", &T::DsLotti).Component("DsMovimenti", &T::DsMovimenti)
            .Component("gLOTTI", &T::gLOTTI).Component("gMovimenti", &T::gMovimenti)
            .Component("BtnModifica", &T::BtnModifica).Component("BtnAzzera", &T::BtnAzzera)
            .Component("cxSistemaLottoSingolo", &T::cxSistemaLottoSingolo);
        return c;
    }();
    return c;
}

TFLottiArticolo::TFLottiArticolo(TComponent* AOwner, const TAmbienteMagazzino& amb)
    : TShapedForm(AOwner), amb_(amb), lotti_(CampiLotti()), movimenti_(CampiMovimenti()) {
    (void)registrate;
    // The grids and data sources exist only after this call, so the columns and the links to the
    // datasets come later.
    LoadForm(*this, Classe());
    ColonneLotti(*gLOTTI, true);
    ColonneMovimenti(*gMovimenti, false);
    DsLotti->SetDataSet(&lotti_);
    DsMovimenti->SetDataSet(&movimenti_);
    // Only "Ok" is exclusive, because it names the single target batch; "Scegli" may be ticked on
    // several rows.
    lotti_.AfterPost = [this](zel::db::Dataset& d) { SpuntaUnica(d, "OK", spuntando_); };
    // The movements follow the focused batch (not while the list is being filled or ticked).
    lotti_.AfterScroll = [this](zel::db::Dataset&) {
        if (!caricando_ && !spuntando_) CaricaMovimenti();
    };
}

TFLottiArticolo::~TFLottiArticolo() {
    // The handlers capture this, so they are removed before the window is taken apart. The sources
    // are then detached, because the member datasets are destroyed before the base form.
    lotti_.AfterPost = nullptr;
    lotti_.AfterScroll = nullptr;
    if (DsLotti) DsLotti->SetDataSet(nullptr);
    if (DsMovimenti) DsMovimenti->SetDataSet(nullptr);
}

void TFLottiArticolo::ImpostaArticolo(int ID_AAA) {
    if (ID_AAA == ID_AAA_) return;
    // Has to be set before CaricaLotti, which reads the batches of ID_AAA_.
    ID_AAA_ = ID_AAA;
    const TdbArticolo a(amb_.Record, ID_AAA);
    CODA->SetCaption(a.CODA());
    CODN->SetCaption(a.CODN());
    DES->SetCaption(a.DES());
    CaricaLotti();
}

// Reads the batches before touching the list, so a failed read leaves the old rows in place. The
// cursor ends on the first row and both ticks are cleared.
void TFLottiArticolo::CaricaLotti() {
    std::vector<TLottoDiArticolo> v;
    Lettura(amb_.Record.Connessione(), [&](zel::db::Transaction& tr) { v = LottiDiArticolo(tr, ID_AAA_); });
    {
        caricando_ = true;
        zel::ScopeGuard fine([this] { caricando_ = false; });
        CaricaRigheLotti(lotti_, v);
    }
    // The scrolls of the filling were ignored, so the movements are loaded once here, after the
    // inner block has lowered the flag.
    CaricaMovimenti();
}

void TFLottiArticolo::CaricaMovimenti() {
    if (lotti_.IsEmpty()) {
        movimenti_.EmptyDataSet();
        return;
    }
    // A result of 0 is passed on as it is and asks for the movements of the lines without a batch.
    const int lotto = Intero(lotti_.FieldByName("ID_LOTTO"));
    try {
        std::vector<TMovimentoDiLotto> v;
        Lettura(amb_.Record.Connessione(), [&](zel::db::Transaction& tr) { v = MovimentiDiLotto(tr, ID_AAA_, lotto); });
        CaricaRigheMovimenti(movimenti_, v);
    } catch (const std::exception&) {
        // Emptied on failure, so that the movements of the previous batch are not shown beside the
        // newly focused one.
        movimenti_.EmptyDataSet();
        if (amb_.Record.Avviso) amb_.Record.Avviso("Errore apertura movimenti");
    }
}

// Gives -1 for an empty list, 0 for the row of lines without a batch and otherwise the batch
// number; the callers rely on telling these apart. A pending tick is posted first.
int TFLottiArticolo::LottoCorrente() {
    if (lotti_.IsEmpty()) return -1;
    if (lotti_.State() != zel::db::DataSetState::Browse) lotti_.Post();
    return Intero(lotti_.FieldByName("ID_LOTTO"));
}

void TFLottiArticolo::FormShow() { PosizionaFinestra(*this); }
// Unlike TFLOTTO, this window has the framework free it when it closes.
void TFLottiArticolo::FormClose(TCloseAction& Action) { Action = caFree; }

void TFLottiArticolo::FormCloseQuery(bool& CanClose) {
    // A row still being edited, such as a tick not yet posted, keeps the window open and brings up
    // the warning.
    CanClose = lotti_.State() == zel::db::DataSetState::Browse;
    if (!CanClose && amb_.Record.Avviso) amb_.Record.Avviso(kSalvare);
}

void TFLottiArticolo::FormKeyDown(Word& Key, TShiftState Shift) { EditKeyDown(*this, Key, Shift); }

void TFLottiArticolo::gLOTTIMODIFICAPropertiesButtonClick() {
    const int lotto = LottoCorrente();
    if (lotto <= 0) return;  // the lines without a batch have no row to change
    // The pointer owns the dialog and this window is also its owner; destroying it through the
    // pointer takes it off the owner's component list.
    std::unique_ptr<TFLOTTO> f(new TFLOTTO(this, amb_));
    f->ImpostaLotto(lotto);
    f->ShowModal();
    f.reset();
    // Reread whether the dialog was saved or cancelled. This puts the cursor on the first row,
    // hence the Locate that follows.
    CaricaLotti();
    lotti_.Locate("ID_LOTTO", Value(lotto));
}

void TFLottiArticolo::gLOTTIAZZERAPropertiesButtonClick() {
    const int lotto = LottoCorrente();
    // Batch 0 is allowed here, unlike in the edit command, because lines without a batch can also
    // hold stock. The test on lotto comes first so that Q is not read from an empty list. With a
    // quantity of zero there is nothing to do.
    if (lotto < 0 || lotti_.FieldByName("Q").AsCurrency().IsZero()) return;
    // When no question handler is set, the command goes ahead without asking.
    if (amb_.Chiedi && !amb_.Chiedi("Azzerare giacenza lotto?")) return;
    try {
        // The operation is given today's date.
        UnitaDiLavoro(amb_.Record.Connessione(),
                      [&](zel::db::Transaction& tr) { AzzeraLotto(tr, ID_AAA_, lotto, zel::Date()); });
    } catch (const std::exception& e) {
        if (amb_.Record.Avviso) amb_.Record.Avviso(e.what());
    }
    // The list is reread after a failure too, so it shows what the database holds.
    CaricaLotti();
    lotti_.Locate("ID_LOTTO", Value(lotto));
}

void TFLottiArticolo::cxSistemaLottoSingoloClick() {
    if (lotti_.IsEmpty()) return;
    if (amb_.Chiedi && !amb_.Chiedi("Sostituire i lotti?")) return;
    // Read before the loop below: it posts the pending edit, so a "Scegli" tick just made is
    // counted as well.
    const int destinazione = Spuntato(lotti_, "OK");
    if (destinazione <= 0) return;
    std::vector<int> scelti;
    // Collects each row ticked "Scegli" in list order, including the target if it carries both
    // ticks. If batches 4, 7 and 9 are listed, 4 has "Ok" and 7 and 9 have "Scegli", then
    // destinazione is 4 and scelti is 7, 9.
    for (lotti_.First(); !lotti_.Eof(); lotti_.Next())
        if (lotti_.FieldByName("SCEGLI").AsBoolean()) scelti.push_back(Intero(lotti_.FieldByName("ID_LOTTO")));
    try {
        UnitaDiLavoro(amb_.Record.Connessione(),
                      [&](zel::db::Transaction& tr) { SostituisciLotti(tr, ID_AAA_, destinazione, scelti); });
    } catch (const std::exception& e) {
        if (amb_.Record.Avviso) amb_.Record.Avviso(std::string("Lotti non sostituiti: ") + e.what());
        // Skips the reload, so the ticks stay and the user can try again; after a success they are
        // cleared.
        return;
    }
    CaricaLotti();
    if (amb_.Record.Messaggio) amb_.Record.Messaggio("Fatto !");
}

// ---- TFGestioneLotti -----------------------------------------------------------------

const TWindowClass& TFGestioneLotti::Classe() {
    using T = TFGestioneLotti;
    // Ties the layout's names to the members, once for all instances. TabMultipliShow and
    // TabMultipliHide are page events, which is how the third page loads and drops its rows
    // without a button.
    static const TWindowClassOf<T> c = [] {
        TWindowClassOf<T> c("TFGestioneLotti", zel::forms::U_FGestioneLotti, "TShapedForm");
        c.On("FormClose", &T::FormClose).On("btnAnalizzaclick", &T::btnAnalizzaclick)
            .On("btnDoppiclick", &T::btnDoppiclick).On("btnMultipliclick", &T::btnMultipliclick)
            .On("cxAnalizzaLottiClick", &T::cxAnalizzaLottiClick).On("cxNSERIEClick", &T::cxNSERIEClick)
            .On("cxLOTTOClick", &T::cxLOTTOClick).On("cxDATAClick", &T::cxDATAClick)
            .On("cxALTROClick", &T::cxALTROClick).On("cxTrovaDoppiClick", &T::cxTrovaDoppiClick)
            .On("cxSistemaLottoSingoloClick", &T::cxSistemaLottoSingoloClick)
            .On("cxSistemaTuttiClick", &T::cxSistemaTuttiClick).On("TabMultipliShow", &T::TabMultipliShow)
            .On("TabMultipliHide", &T::TabMultipliHide);
        c.Component("Pagine", &T::Pagine).Component("TabAnalizza", &T::TabAnalizza).Component("TabDoppi", &T::TabDoppi)
            .Component("TabMultipli", &T::TabMultipli).Component("btnAnalizza", &T::btnAnalizza)
            .Component("btnDoppi", &T::btnDoppi).Component("btnMultipli", &T::btnMultipli)
            .Component("cxAnalizzaLotti", &T::cxAnalizzaLotti).Component("cxTrovaDoppi", &T::cxTrovaDoppi)
            .Component("cxSistemaLottoSingolo", &T::cxSistemaLottoSingolo)
            .Component("cxSistemaTutti", &T::cxSistemaTutti).Component("cxNSERIE", &T::cxNSERIE)
            .Component("cxLOTTO", &T::cxLOTTO).Component("cxDATA", &T::cxDATA).Component("cxALTRO", &T::cxALTRO)
            .Component("DsAAA", &T::DsAAA).Component("DsLotti", &T::DsLotti).Component("DsMovimenti", &T::DsMovimenti)
            .Component("DsDoppi", &T::DsDoppi).Component("DsLottiDoppi", &T::DsLottiDoppi)
            .Component("DsMovimentiDoppi", &T::DsMovimentiDoppi).Component("DsMultipli", &T::DsMultipli)
            .Component("DsMovimentiMultipli", &T::DsMovimentiMultipli).Component("gAAA", &T::gAAA)
            .Component("gLotti", &T::gLotti).Component("gMovimenti", &T::gMovimenti).Component("gDoppi", &T::gDoppi)
            .Component("gLottiDoppi", &T::gLottiDoppi).Component("gMovimentiLottiDoppi", &T::gMovimentiLottiDoppi)
            .Component("gMultipli", &T::gMultipli).Component("gMovimentiMultipli", &T::gMovimentiMultipli);
        return c;
    }();
    return c;
}

namespace {
zel::db::FieldDefs CampiArticoli() {
    // cxAnalizzaLottiClick fills these fields by position, so keep the same order there.
    return {{"ID_AAA", FieldType::Integer},     {"CODA", FieldType::String, 30},
            {"CODN", FieldType::String, 30},    {"DES", FieldType::String, 200},
            {"GIACENZA", FieldType::Numeric, 0, 4}, {"D", FieldType::Boolean}};
}
zel::db::FieldDefs CampiDoppi() {
    // IDX is the position of the group in gruppi_, which is how a focused row finds its full group
    // again, whatever the order of the rows.
    return {{"IDX", FieldType::Integer},        {"ID_AAA", FieldType::Integer},     {"CODA", FieldType::String, 30},
            {"CODN", FieldType::String, 30},    {"DES", FieldType::String, 200},    {"NSERIE", FieldType::String, 30},
            {"LOTTO", FieldType::String, 30},   {"DATA", FieldType::Date},         {"ALTRO", FieldType::String, 30},
            {"N", FieldType::Integer}};
}
zel::db::FieldDefs CampiMultipli() {
    return {{"ID_LOTTO", FieldType::Integer},   {"LOTTO", FieldType::String, 30}, {"NSERIE", FieldType::String, 30},
            {"ALTRO", FieldType::String, 30},   {"DATA", FieldType::Date},       {"CONTA", FieldType::Integer}};
}
// Locks the columns that exist at the time of the call, so it must follow the last AddColumn.
void Sola(TDBGrid& g) {
    for (int i = 0; i < g.ColumnCount(); ++i) g.Columns(i).ReadOnly = true;
    g.ColumnsChanged();
}
}  // namespace

TFGestioneLotti::TFGestioneLotti(TComponent* AOwner, const TAmbienteMagazzino& amb)
    : TShapedForm(AOwner),
      amb_(amb),
      aaa_(CampiArticoli()),
      lotti_(CampiLotti()),
      movimenti_(CampiMovimenti()),
      doppi_(CampiDoppi()),
      lottiDoppi_(CampiLotti()),
      movimentiDoppi_(CampiMovimenti()),
      multipli_(CampiMultipli()),
      movimentiMultipli_(CampiMovimenti()) {
    (void)registrate;
    LoadForm(*this, Classe());
    gAAA->AddColumn("CODA", "Cod Alfa", 90);
    gAAA->AddColumn("CODN", "Cod Num", 90);
    gAAA->AddColumn("DES", "Descrizione", 220);
    gAAA->AddColumn("GIACENZA", "Giacenza", 70).DisplayFormat = "#,##0.###";
    gAAA->AddColumn("D", "Del", 30);
    Sola(*gAAA);
    ColonneLotti(*gLotti, false);
    Sola(*gLotti);
    ColonneMovimenti(*gMovimenti, false);
    gDoppi->AddColumn("ID_AAA", "ID_AAA", 50);
    gDoppi->AddColumn("CODA", "Cod. Alfanumerico", 100);
    gDoppi->AddColumn("CODN", "Cod. numerico", 90);
    gDoppi->AddColumn("DES", "Descrizione", 180);
    gDoppi->AddColumn("NSERIE", "N° serie", 90);
    gDoppi->AddColumn("LOTTO", "Lotto", 90);
    gDoppi->AddColumn("DATA", "Data", 80).DisplayFormat = "dd/mm/yyyy";
    gDoppi->AddColumn("ALTRO", "Altro", 90);
    gDoppi->AddColumn("N", "N°", 40);
    Sola(*gDoppi);
    // The "Ok" tick is the only editable column of this grid; it picks the batch that the others
    // of the group are merged into.
    gLottiDoppi->AddColumn("OK", "Ok", 30).RepositoryItem = Spunta(gLottiDoppi);
    gLottiDoppi->AddColumn("LOTTO", "N° lotto", 100).ReadOnly = true;
    TColumn& dl = gLottiDoppi->AddColumn("DATA", "Data lotto", 80);
    dl.ReadOnly = true;
    dl.DisplayFormat = "dd/mm/yyyy";
    gLottiDoppi->AddColumn("NSERIE", "N° serie", 100).ReadOnly = true;
    gLottiDoppi->AddColumn("ALTRO", "Altro lotto", 100).ReadOnly = true;
    TColumn& ql = gLottiDoppi->AddColumn("Q", "Q.tà", 70);
    ql.ReadOnly = true;
    ql.DisplayFormat = "#,##0.###";
    gLottiDoppi->ColumnsChanged();
    ColonneMovimenti(*gMovimentiLottiDoppi, false);
    // The focused batch's movements stand out.
    gMovimentiLottiDoppi->OnGetContentStyle = [](const zel::db::Dataset& r, const TColumn*, TCellStyle& st) {
        // ID is the mark left by EvidenziaMovimenti: 0 or null means the movement is not of the
        // focused batch and keeps the normal look.
        if (r.FieldByName("ID").IsNull() || r.FieldByName("ID").AsInteger() == 0) return;
        // If the shared style is not found, the cell stays as it is.
        if (const auto e = StileComune("StileVerde", TColoriGriglia{})) {
            st.Color = e->Sfondo;
            st.TextColor = e->Testo;
            st.Bold = e->Grassetto;
        }
    };
    gMultipli->AddColumn("LOTTO", "Lotto", 100);
    gMultipli->AddColumn("NSERIE", "N° serie", 100);
    gMultipli->AddColumn("ALTRO", "Altro", 100);
    gMultipli->AddColumn("DATA", "Data", 80).DisplayFormat = "dd/mm/yyyy";
    gMultipli->AddColumn("CONTA", "Articoli", 60);
    Sola(*gMultipli);
    // These movements are not tied to one item, so the item's codes and description are shown too.
    ColonneMovimenti(*gMovimentiMultipli, true);

    DsAAA->SetDataSet(&aaa_);
    DsLotti->SetDataSet(&lotti_);
    DsMovimenti->SetDataSet(&movimenti_);
    DsDoppi->SetDataSet(&doppi_);
    DsLottiDoppi->SetDataSet(&lottiDoppi_);
    DsMovimentiDoppi->SetDataSet(&movimentiDoppi_);
    DsMultipli->SetDataSet(&multipli_);
    DsMovimentiMultipli->SetDataSet(&movimentiMultipli_);
    // Each list follows the focus of the one above it, not the scrolls of its own filling.
    aaa_.AfterScroll = [this](zel::db::Dataset&) {
        if (!apreAAA_) CaricaLottiArticolo();
    };
    lotti_.AfterScroll = [this](zel::db::Dataset&) {
        if (!apreLotti_) CaricaMovimentiLotto();
    };
    doppi_.AfterScroll = [this](zel::db::Dataset&) {
        if (!apreDoppi_) CaricaGruppo();
    };
    // Merging needs one target, so ticking a batch here unticks the others of the group.
    lottiDoppi_.AfterPost = [this](zel::db::Dataset& d) { SpuntaUnica(d, "OK", spuntando_); };
    lottiDoppi_.AfterScroll = [this](zel::db::Dataset&) {
        // Moving between batches only changes the marks on the movements, since those of the whole
        // group are already loaded.
        if (!spuntando_ && !apreDoppi_) EvidenziaMovimenti();
    };
    multipli_.AfterScroll = [this](zel::db::Dataset&) { CaricaMovimentiMultipli(); };
    // Brings the columns of the duplicates grid in line with the state the layout gives the four
    // check boxes.
    ColonneFiltro();
    Pagine->SetActivePage(TabAnalizza);
}

TFGestioneLotti::~TFGestioneLotti() {
    // These are the datasets whose events capture this. The movement datasets have no handlers and
    // only need detaching from their sources below.
    for (zel::db::Dataset* d : {&aaa_, &lotti_, &doppi_, &lottiDoppi_, &multipli_}) {
        d->AfterScroll = nullptr;
        d->AfterPost = nullptr;
    }
    for (TDataSource* d : {DsAAA, DsLotti, DsMovimenti, DsDoppi, DsLottiDoppi, DsMovimentiDoppi, DsMultipli,
                           DsMovimentiMultipli})
        if (d) d->SetDataSet(nullptr);
}

void TFGestioneLotti::Avviso(const std::string& t) const {
    if (amb_.Record.Avviso) amb_.Record.Avviso(t);
}

void TFGestioneLotti::FormClose(TCloseAction& Action) { Action = caFree; }

void TFGestioneLotti::btnAnalizzaclick() { Pagine->SetActivePage(TabAnalizza); }
void TFGestioneLotti::btnDoppiclick() { Pagine->SetActivePage(TabDoppi); }
void TFGestioneLotti::btnMultipliclick() { Pagine->SetActivePage(TabMultipli); }

// Fills the first page from the top: the items, then the batches of the first one, then the
// movements of its first batch. If the items cannot be read, the rows already on show are kept.
void TFGestioneLotti::cxAnalizzaLottiClick() {
    std::vector<TArticoloConLotti> v;
    try {
        Lettura(amb_.Record.Connessione(), [&](zel::db::Transaction& tr) { v = ArticoliConLotti(tr); });
    } catch (const std::exception&) {
        Avviso("Errore apertura AAA");
        return;
    }
    {
        apreAAA_ = true;
        zel::ScopeGuard fine([this] { apreAAA_ = false; });
        aaa_.EmptyDataSet();
        for (const TArticoloConLotti& a : v) aaa_.LoadRow({a.ID_AAA, a.CODA, a.CODN, a.DES, a.GIACENZA, a.D});
        aaa_.First();
    }
    // Called by hand because the flag kept the scrolls of the filling from doing it. It also
    // clears the lower lists when no item was found.
    CaricaLottiArticolo();
}

// With no item, or after a failed read, v stays empty and is still loaded, so the batches of the
// item focused before do not remain on screen.
void TFGestioneLotti::CaricaLottiArticolo() {
    std::vector<TLottoDiArticolo> v;
    if (!aaa_.IsEmpty()) {
        const int id = Intero(aaa_.FieldByName("ID_AAA"));
        try {
            Lettura(amb_.Record.Connessione(), [&](zel::db::Transaction& tr) { v = LottiDiArticolo(tr, id); });
        } catch (const std::exception&) {
            Avviso("Errore apertura AAA");
        }
    }
    {
        apreLotti_ = true;
        zel::ScopeGuard fine([this] { apreLotti_ = false; });
        CaricaRigheLotti(lotti_, v);
    }
    // Completes the chain, since the scrolls of lotti_ were ignored while it was being filled.
    CaricaMovimentiLotto();
}

void TFGestioneLotti::CaricaMovimentiLotto() {
    std::vector<TMovimentoDiLotto> v;
    if (!lotti_.IsEmpty()) {
        // The item comes from the batch row itself, so the pair always belongs together.
        const int aaa = Intero(lotti_.FieldByName("ID_AAA")), lotto = Intero(lotti_.FieldByName("ID_LOTTO"));
        try {
            Lettura(amb_.Record.Connessione(), [&](zel::db::Transaction& tr) { v = MovimentiDiLotto(tr, aaa, lotto); });
        } catch (const std::exception&) {
            Avviso("Errore apertura movimenti");
        }
    }
    CaricaRigheMovimenti(movimenti_, v);
}

// Takes the check boxes as they are now. A search keeps its own copy in filtroGruppi_, because the
// boxes can change while its groups are still listed.
TFiltroDoppi TFGestioneLotti::Filtro() const {
    return {cxNSERIE->Checked(), cxLOTTO->Checked(), cxDATA->Checked(), cxALTRO->Checked()};
}

// Shows only those of the four batch columns that take part in the comparison; the item's columns
// and the count are left alone. With just "N° serie" ticked, the lot, date and other columns are
// hidden.
void TFGestioneLotti::ColonneFiltro() {
    const TFiltroDoppi f = Filtro();
    for (int i = 0; i < gDoppi->ColumnCount(); ++i) {
        TColumn& c = gDoppi->Columns(i);
        if (c.FieldName == "NSERIE") c.Visible = f.NSERIE;
        else if (c.FieldName == "LOTTO") c.Visible = f.LOTTO;
        else if (c.FieldName == "DATA") c.Visible = f.DATA;
        else if (c.FieldName == "ALTRO") c.Visible = f.ALTRO;
    }
    gDoppi->ColumnsChanged();
}

void TFGestioneLotti::cxNSERIEClick() { ColonneFiltro(); }
void TFGestioneLotti::cxLOTTOClick() { ColonneFiltro(); }
void TFGestioneLotti::cxDATAClick() { ColonneFiltro(); }
void TFGestioneLotti::cxALTROClick() { ColonneFiltro(); }

void TFGestioneLotti::cxTrovaDoppiClick() {
    const TFiltroDoppi f = Filtro();
    // With no field to compare there is no search, and the groups of the last one stay listed.
    if (f.Vuoto()) return;
    try {
        Lettura(amb_.Record.Connessione(), [&](zel::db::Transaction& tr) { gruppi_ = TrovaDoppi(tr, f); });
    } catch (const std::exception& e) {
        Avviso(std::string("Errore nella ricerca dei lotti doppi\n") + e.what());
        return;
    }
    // Stored only after the search has succeeded, so that it matches gruppi_. Reading or merging a
    // group with other criteria could pick different batches.
    filtroGruppi_ = f;
    {
        apreDoppi_ = true;
        zel::ScopeGuard fine([this] { apreDoppi_ = false; });
        doppi_.EmptyDataSet();
        // Numbers the rows from 0 like the vector: the third group gets IDX 2 and is found again
        // as gruppi_.at(2).
        int i = 0;
        for (const TGruppoLottiDoppi& g : gruppi_)
            doppi_.LoadRow({i++, g.ID_AAA, g.CODA, g.CODN, g.DES, g.NSERIE, g.LOTTO, DataValue(g.DATA), g.ALTRO, g.N});
        doppi_.First();
    }
    CaricaGruppo();
}

// Loads the batches and the movements of the focused group; with no group, or if reading fails
// before either list is filled, both grids are emptied.
void TFGestioneLotti::CaricaGruppo() {
    std::vector<TLottoDiArticolo> lotti;
    std::vector<TMovimentoDiLotto> mov;
    if (!doppi_.IsEmpty()) {
        const TGruppoLottiDoppi& g = gruppi_.at(static_cast<std::size_t>(Intero(doppi_.FieldByName("IDX"))));
        try {
            // Both reads share one transaction and the criteria of the search that produced the
            // group.
            Lettura(amb_.Record.Connessione(), [&](zel::db::Transaction& tr) {
                lotti = LottiDelGruppo(tr, filtroGruppi_, g);
                mov = MovimentiDelGruppo(tr, filtroGruppi_, g);
            });
        } catch (const std::exception& e) {
            Avviso(std::string("Errore apertura lotti del gruppo\n") + e.what());
        }
    }
    // Stays up to the end of the method, so a scroll of the batches does not mark movements that
    // are still those of the previous group. The marking is done once, when both lists are
    // complete.
    apreDoppi_ = true;
    zel::ScopeGuard fine([this] { apreDoppi_ = false; });
    CaricaRigheLotti(lottiDoppi_, lotti);
    CaricaRigheMovimenti(movimentiDoppi_, mov);
    EvidenziaMovimenti();
}

// Marks the movements of the focused batch for the grid's style. With batch 12 of quantity 5 in
// focus, its movements get ID 12 and QS 5, and those of batch 15 get 0 and 0. When the focused row
// has batch 0, ID stays 0 and nothing stands out.
void TFGestioneLotti::EvidenziaMovimenti() {
    if (movimentiDoppi_.IsEmpty()) return;
    const int lotto = lottiDoppi_.IsEmpty() ? 0 : Intero(lottiDoppi_.FieldByName("ID_LOTTO"));
    const zel::Currency q = lottiDoppi_.IsEmpty() ? zel::Currency{} : lottiDoppi_.FieldByName("Q").AsCurrency();
    // The loop moves the cursor over all the movements, so the row is remembered here and restored
    // at the end.
    const int riga = movimentiDoppi_.RecNo();
    for (movimentiDoppi_.First(); !movimentiDoppi_.Eof(); movimentiDoppi_.Next()) {
        const bool suo = Intero(movimentiDoppi_.FieldByName("ID_LOTTO")) == lotto;
        movimentiDoppi_.Edit();
        movimentiDoppi_.FieldByName("ID").SetValue(Value(suo ? lotto : 0));
        movimentiDoppi_.FieldByName("QS").SetValue(Value(suo ? q : zel::Currency{}));
        movimentiDoppi_.Post();
    }
    movimentiDoppi_.SetRecNo(riga);
}

// Merges the focused group into its batch ticked "Ok"; without a tick on a real batch it does
// nothing.
void TFGestioneLotti::cxSistemaLottoSingoloClick() {
    if (doppi_.IsEmpty()) return;
    const int destinazione = Spuntato(lottiDoppi_, "OK");
    if (destinazione <= 0) return;
    // A reference into gruppi_, valid because the vector is replaced only by a new search.
    const TGruppoLottiDoppi& g = gruppi_.at(static_cast<std::size_t>(Intero(doppi_.FieldByName("IDX"))));
    try {
        // Uses the criteria of the search and not the current boxes, so the batches merged are
        // chosen by the same rule as those on screen.
        UnitaDiLavoro(amb_.Record.Connessione(),
                      [&](zel::db::Transaction& tr) { UnisciGruppo(tr, filtroGruppi_, g, destinazione, false); });
    } catch (const std::exception& e) {
        Avviso(std::string("Lotti non sistemati: ") + e.what());
        return;
    }
    // Rereads only the lists of this group; the list of groups stays as found until the next
    // search.
    CaricaGruppo();
}

void TFGestioneLotti::cxSistemaTuttiClick() {
    // Here the boxes count as they are now, even if they were changed after the last search, and
    // no group needs to be listed or ticked beforehand.
    const TFiltroDoppi f = Filtro();
    if (f.Vuoto()) return;
    try {
        UnitaDiLavoro(amb_.Record.Connessione(), [&](zel::db::Transaction& tr) { SistemaTuttiDoppi(tr, f); });
    } catch (const std::exception& e) {
        Avviso(std::string("Lotti non sistemati: ") + e.what());
        return;
    }
    // Searches again with the same boxes, so the page shows what is left after the merge.
    cxTrovaDoppiClick();
    if (amb_.Record.Messaggio) amb_.Record.Messaggio("Fatto");
}

// Runs each time the page is shown, so the list is fresh on every visit. If the read fails, v is
// empty and so is the list.
void TFGestioneLotti::TabMultipliShow() {
    std::vector<TLottoMultiplo> v;
    try {
        Lettura(amb_.Record.Connessione(), [&](zel::db::Transaction& tr) { v = LottiMultipli(tr); });
    } catch (const std::exception& e) {
        Avviso(std::string("Errore apertura lotti\n") + e.what());
    }
    multipli_.EmptyDataSet();
    for (const TLottoMultiplo& l : v) multipli_.LoadRow({l.ID_LOTTO, l.LOTTO, l.NSERIE, l.ALTRO, DataValue(l.DATA), l.CONTA});
    multipli_.First();
    // Brings the movements in line with the first row, and empties them if no batch was listed.
    CaricaMovimentiMultipli();
}

void TFGestioneLotti::CaricaMovimentiMultipli() {
    std::vector<TMovimentoDiLotto> v;
    if (!multipli_.IsEmpty()) {
        const int lotto = Intero(multipli_.FieldByName("ID_LOTTO"));
        try {
            // The item is passed as 0 because the batch is looked at across items and not within
            // one.
            Lettura(amb_.Record.Connessione(), [&](zel::db::Transaction& tr) { v = MovimentiDiLotto(tr, 0, lotto); });
        } catch (const std::exception&) {
            Avviso("Errore apertura movimenti");
        }
    }
    CaricaRigheMovimenti(movimentiMultipli_, v);
}

// Drops the rows when the page is left; TabMultipliShow reads them again on return.
void TFGestioneLotti::TabMultipliHide() {
    multipli_.EmptyDataSet();
    movimentiMultipli_.EmptyDataSet();
}

}  // namespace zelvora
