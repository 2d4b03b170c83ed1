/*
 * Carries the closing stock of the previous year into the opening stock of the open one, through
 * three windows. The first compares the two years in memory and then corrects the differences, or
 * reloads the opening stock directly; a double click on a compared row opens the second, which
 * shows one item batch by batch with the movements of both years and corrects single batches. The
 * third edits and deletes the opening rows themselves. The previous year is read through its own
 * connection, at folder number plus one, while writes go to the open year inside a
 * TTransazioneDati that is committed last.
 */
#include "app/stock/windows/U_FRecuperaRimanenze.h"

#include "app/core/U_FunzioniDatabase.h"
#include "app/core/U_GlobaliDB.h"
#include "app/core/U_ObjComuni.h"
#include "app/core/windows/U_RegistroFinestre.h"
#include "app/core/windows/U_TastiNavigatore.h"
#include "platform/db/Statement.h"
#include "platform/core/Format.h"
#include "platform/core/SysUtils.h"
#include "platform/db/Transaction.h"

ZEL_FORM(U_FRecuperaRimanenze)
ZEL_FORM(U_FRimanenzeIniziali)
ZEL_FORM(U_FConfrontoRimanenze)

namespace zelvora {

using namespace zel::ui;
using zel::db::FieldType;
using zel::db::Value;

namespace {
// The comma expression runs the three registrations while the program's static objects are
// initialised and leaves the constant true. Each class is passed as a function, so its table can
// be built when asked for.
const bool registrata = (RegisterWindowClass(&TFRecuperaRimanenze::Classe),
                         RegisterWindowClass(&TFRimanenzeIniziali::Classe),
                         RegisterWindowClass(&TFConfrontoRimanenze::Classe), true);
}  // namespace

const TWindowClass& TFRecuperaRimanenze::Classe() {
    using T = TFRecuperaRimanenze;
    // Built once, on the first call, and shared afterwards. The quoted names are the link between
    // the layout and the members, so a rename has to be made on both sides.
    static const TWindowClassOf<T> c = [] {
        TWindowClassOf<T> c("TFRecuperaRimanenze", zel::forms::U_FRecuperaRimanenze, "TShapedForm");
        c.On("CaricaDatiClick", &T::CaricaDatiClick).On("SistemaRimanenzeClick", &T::SistemaRimanenzeClick)
            .On("SistemaFastClick", &T::SistemaFastClick).On("ConfrontoDblClick", &T::ConfrontoDblClick)
            .On("FormClose", &T::FormClose);
        c.Component("rgPrezzo", &T::rgPrezzo).Component("ckGiacenza", &T::ckGiacenza)
            .Component("cxPerMagazzino", &T::cxPerMagazzino).Component("cxPerLotto", &T::cxPerLotto)
            .Component("cxCaricaDati", &T::cxCaricaDati).Component("cxSistemaFast", &T::cxSistemaFast)
            .Component("cxSistemaRimanenze", &T::cxSistemaRimanenze).Component("PanelBasso", &T::PanelBasso)
            .Component("Progresso", &T::Progresso).Component("DsConfronto", &T::DsConfronto)
            .Component("gConfronto", &T::gConfronto);
        return c;
    }();
    return c;
}

TFRecuperaRimanenze::TFRecuperaRimanenze(TComponent* AOwner, const TAmbienteMagazzino& amb)
    : TShapedForm(AOwner),
      amb_(amb),
      vista_(zel::db::FieldDefs{{"ID", FieldType::Integer},
                                {"ID_AAA", FieldType::Integer},
                                {"DES", FieldType::String, 200},
                                {"CODA", FieldType::String, 30},
                                {"CODN", FieldType::String, 30},
                                {"ID_M", FieldType::Integer},
                                {"R_FINALE", FieldType::Numeric, 0, 4},
                                {"R_INIZIALE", FieldType::Numeric, 0, 4},
                                {"DQ", FieldType::Boolean},
                                {"P_FINALE", FieldType::Numeric, 0, 4},
                                {"P_INIZIALE", FieldType::Numeric, 0, 4},
                                {"DP", FieldType::Boolean}}) {
    (void)registrata;
    LoadForm(*this, Classe());
    // Both options start off whatever the layout says; they are read by SistemaFastClick alone.
    cxPerMagazzino->SetChecked(false);
    cxPerLotto->SetChecked(false);
    Progresso->SetRange(0, 100);
    DsConfronto->SetDataSet(&vista_);
}

TFRecuperaRimanenze::~TFRecuperaRimanenze() {
    // The data source must drop vista_ here, because members are destroyed before the base form.
    if (DsConfronto) DsConfronto->SetDataSet(nullptr);
}

void TFRecuperaRimanenze::Avviso(const std::string& t) const {
    if (amb_.Record.Avviso) amb_.Record.Avviso(t);
}

void TFRecuperaRimanenze::Messaggio(const std::string& t) const {
    if (amb_.Record.Messaggio) amb_.Record.Messaggio(t);
}

// Turns a count into a whole percentage and touches the bar only when that changes. With 2000
// rows, row 399 gives 19 and row 400 gives 20, which moves the bar and lets pending messages
// through; rows 401 to 419 still give 20 and return at once. A total of 0 gives 0 instead of
// dividing by it.
void TFRecuperaRimanenze::Avanza(int fatti, int totale) {
    const int p = totale > 0 ? fatti * 100 / totale : 0;
    if (p == Progresso->Position()) return;
    Progresso->SetPosition(p);
    if (p % 10 == 0) Application().ProcessMessages();
}

// Fetches the start date of the financial year, under which the opening stock is written. A
// missing TVariabiliDB and a default date both count as no date: the user is warned, d is left
// untouched and the caller must stop.
bool TFRecuperaRimanenze::Inizio(zel::TDateTime& d) {
    TVariabiliDB* v = amb_.VarDB ? amb_.VarDB() : nullptr;
    if (v && v->InizioEsercizio() != zel::TDateTime()) {
        d = v->InizioEsercizio();
        return true;
    }
    Avviso("Manca la data di inizio dell'esercizio: impossibile scrivere le rimanenze iniziali");
    return false;
}

// Fills confronto_ and the grid without writing anything; SistemaRimanenzeClick later works from
// this result, so the load has to come first.
void TFRecuperaRimanenze::CaricaDatiClick() {
    if (!amb_.Cartella || !amb_.Percorso) return;
    zel::db::Connection precedente;
    if (!ConnettiAnno(precedente, amb_.Principale, amb_.Percorso(amb_.Cartella() + 1), true,
                      [this](const std::string&, const std::string& t) { Avviso(t); }))
        return;
    PanelBasso->SetVisible(true);
    Progresso->SetPosition(0);
    // Read once before the comparison, because Avanza processes messages while it runs and the box
    // could change meanwhile.
    const bool negativa = ckGiacenza->Checked();
    // If ConfrontaAnni throws, the previous comparison, its option and the grid stay together as
    // they were.
    try {
        zel::db::Transaction p(precedente, zel::db::TransactionAccess::ReadOnly);
        Lettura(amb_.Record.Connessione(), [&](zel::db::Transaction& aperto) {
            confronto_ = ConfrontaAnni(p, aperto, rgPrezzo->ItemIndex(), negativa, amb_.Decimali,
                                       [this](int f, int t) { Avanza(f, t); });
        });
    } catch (const std::exception& e) {
        Avviso(e.what());
        return;
    }
    // Kept beside the comparison so that the correction uses the option the rows were loaded with,
    // not whatever the box shows by then.
    negativaCaricata_ = negativa;
    vista_.EmptyDataSet();
    // Values are placed by position, so their order must follow the field list given to vista_ in
    // the constructor.
    for (const TConfrontoRimanenza& r : confronto_.Righe)
        vista_.LoadRow({r.ID, r.ID_AAA, r.DES, r.CODA, r.CODN, r.ID_M, r.R_FINALE, r.R_INIZIALE, r.DQ, r.P_FINALE,
                        r.P_INIZIALE, r.DP});
    vista_.First();
}

// Writes the corrections found by the last load. It reads neither the previous year nor the grid
// again: everything comes from confronto_ and negativaCaricata_.
void TFRecuperaRimanenze::SistemaRimanenzeClick() {
    zel::TDateTime inizio;
    if (!Inizio(inizio)) return;
    Progresso->SetPosition(0);
    try {
        TTransazioneDati t(amb_.Record.Connessione());
        SistemaRimanenze(t.Tr(), confronto_, negativaCaricata_, inizio, [this](int f, int n) { Avanza(f, n); });
        // Commit is the last step of the block, so an exception in the correction skips it and the
        // warning below can say that nothing was changed.
        t.Commit();
    } catch (const std::exception& e) {
        Avviso(std::string("Rimanenze iniziali non sistemate, nulla è stato modificato:\n") + e.what());
        return;
    }
    // Emptied only after the commit: a second click will not pass the same entries again, while a
    // failed attempt keeps them for a retry.
    confronto_.SenzaFinale.clear();
    Messaggio("Sistemate le rimanenze iniziali");
}

// Rebuilds the opening stock straight from the previous year, ignoring any comparison on screen.
// The date is checked before the other year is connected, so a missing one costs no work.
void TFRecuperaRimanenze::SistemaFastClick() {
    if (!amb_.Cartella || !amb_.Percorso) return;
    zel::TDateTime inizio;
    if (!Inizio(inizio)) return;
    zel::db::Connection precedente;
    if (!ConnettiAnno(precedente, amb_.Principale, amb_.Percorso(amb_.Cartella() + 1), true,
                      [this](const std::string&, const std::string& t) { Avviso(t); }))
        return;
    PanelBasso->SetVisible(true);
    Progresso->SetPosition(0);
    TOpzioniRimanenze opz;
    opz.PerMagazzino = cxPerMagazzino->Checked();
    opz.PerLotto = cxPerLotto->Checked();
    opz.Decimali = amb_.Decimali;
    // Declared outside the block because its error list is shown after the transactions have
    // ended.
    TEsitoRicarica esito;
    try {
        // Both transactions belong to this block and precedente to the function, so they end
        // before the connection they use is closed. The previous year is opened read-only; only t
        // can write.
        zel::db::Transaction p(precedente, zel::db::TransactionAccess::ReadOnly);
        TTransazioneDati t(amb_.Record.Connessione());
        esito = RicaricaRimanenzeIniziali(p, t.Tr(), rgPrezzo->ItemIndex(), opz, inizio,
                                          [this](int f, int n) { Avanza(f, n); });
        t.Commit();
    } catch (const std::exception& e) {
        PanelBasso->SetVisible(false);
        Avviso(std::string("Rimanenze iniziali non ricaricate, nulla è stato modificato:\n") + e.what());
        return;
    }
    // These errors did not stop the reload: they are listed after the commit, and the closing
    // message still follows.
    for (const std::string& e : esito.Errori) Avviso(e);
    Messaggio("Fatto !");
    PanelBasso->SetVisible(false);
}

// Opens the batch window on the item of the current row. Row numbers start at 1, so anything lower
// means there is no row.
void TFRecuperaRimanenze::ConfrontoDblClick() {
    const int n = vista_.RecNo();
    if (n < 1) return;
    // The pointer is null when the cell does not hold an integer, and the double click then does
    // nothing.
    const auto* id = vista_.RowValue(n, "ID_AAA").GetIf<std::int64_t>();
    if (!id) return;
    auto* f = dynamic_cast<TFConfrontoRimanenze*>(CreaFinestraUnaVolta("TFConfrontoRimanenze"));
    if (!f) return;
    f->Show();
    f->ImpostaArticolo(static_cast<int>(*id));
}

void TFRecuperaRimanenze::FormClose(TCloseAction& Action) { Action = caFree; }

// ---- One item batch by batch ------------------------------------------------------------

const TWindowClass& TFConfrontoRimanenze::Classe() {
    using T = TFConfrontoRimanenze;
    static const TWindowClassOf<T> c = [] {
        TWindowClassOf<T> c("TFConfrontoRimanenze", zel::forms::U_FConfrontoRimanenze, "TShapedForm");
        c.On("FormKeyDown", &T::FormKeyDown).On("FormClose", &T::FormClose);
        c.Component("LabArticolo", &T::LabArticolo).Component("LabCODA", &T::LabCODA).Component("LabCODN", &T::LabCODN)
            .Component("DsConfronto", &T::DsConfronto).Component("DsMovA1", &T::DsMovA1)
            .Component("DsMovA0", &T::DsMovA0).Component("gConfronto", &T::gConfronto)
            .Component("gMovA1", &T::gMovA1).Component("gMovA0", &T::gMovA0);
        return c;
    }();
    return c;
}

namespace {
// One field list for both movement datasets, so the same loader in Movimenti can fill either; its
// value order must match this one.
zel::db::FieldDefs CampiMovimentiRimanenza() {
    return {{"MOVIMENTO", FieldType::String, 20}, {"DATA_MOV", FieldType::Date}, {"QUAN", FieldType::Numeric, 0, 4},
            {"CS", FieldType::String, 4}};
}
void ColonneMovimentiRimanenza(TDBGrid& g) {
    g.AddColumn("MOVIMENTO", "Movimento", 100).ReadOnly = true;
    g.AddColumn("DATA_MOV", "Data", 80).ReadOnly = true;
    TColumn& q = g.AddColumn("QUAN", "Q.tà", 70);
    q.ReadOnly = true;
    // The footer adds up the quantities, so the totals of the two years can be compared for the
    // selected batch.
    q.Summary = skSum;
    g.AddColumn("CS", "Cs", 40).ReadOnly = true;
    g.SetFooterVisible(true);
    g.ColumnsChanged();
}
}  // namespace

TFConfrontoRimanenze::TFConfrontoRimanenze(TComponent* AOwner, const TAmbienteMagazzino& amb)
    : TShapedForm(AOwner),
      amb_(amb),
      confronto_(zel::db::FieldDefs{{"ID", FieldType::Integer},
                                    {"ID_LOTTO", FieldType::Integer},
                                    {"ID_M", FieldType::Integer},
                                    {"LOTTO", FieldType::String, 30},
                                    {"NSERIE", FieldType::String, 30},
                                    {"LOTTO_DATA", FieldType::Date},
                                    {"LOTTO_ALTRO", FieldType::String, 30},
                                    {"R_FINALE", FieldType::Numeric, 0, 4},
                                    {"R_INIZIALE", FieldType::Numeric, 0, 4},
                                    {"BTN", FieldType::String, 10}}),
      movA1_(CampiMovimentiRimanenza()),
      movA0_(CampiMovimentiRimanenza()) {
    LoadForm(*this, Classe());
    for (const auto& [campo, titolo] : {std::pair{"LOTTO", "Lotto"}, std::pair{"NSERIE", "N°Serie"},
                                        std::pair{"LOTTO_DATA", "Data lotto"}, std::pair{"LOTTO_ALTRO", "altro lotto"}})
        gConfronto->AddColumn(campo, titolo, 100).ReadOnly = true;
    for (const auto& [campo, titolo] : {std::pair{"R_FINALE", "Rim. finale"}, std::pair{"R_INIZIALE", "Rim. iniziale"}}) {
        TColumn& c = gConfronto->AddColumn(campo, titolo, 90);
        c.ReadOnly = true;
        // Two sections, the first for positive amounts and the second for negative ones, which get
        // a leading minus.
        c.DisplayFormat = " ,0.00;- ,0.00";
        c.Summary = skSum;
        c.SummaryFormat = "#,#0.00";
    }
    // Column 0 is the batch, as it is the first added above; its footer counts rows instead of
    // adding.
    gConfronto->Columns(0).Summary = skCount;
    TColumn& b = gConfronto->AddColumn("BTN", "", 70);
    b.ReadOnly = true;
    // The field is loaded as an empty string, so the button text comes from here. The click is
    // recognised by field name, which keeps working if columns are moved.
    b.OnGetText = [](const zel::db::Field&) { return std::string("Coreggi"); };
    gConfronto->OnCellClick = [this](TColumn& c) {
        if (c.FieldName == "BTN") CorreggiRiga();
    };
    gConfronto->SetFooterVisible(true);
    gConfronto->ColumnsChanged();
    ColonneMovimentiRimanenza(*gMovA1);
    ColonneMovimentiRimanenza(*gMovA0);
    DsConfronto->SetDataSet(&confronto_);
    DsMovA1->SetDataSet(&movA1_);
    DsMovA0->SetDataSet(&movA0_);
    // Hooked last, when the grids and datasets it relies on are ready. From here on, moving to
    // another batch reloads both movement lists.
    confronto_.AfterScroll = [this](zel::db::Dataset&) { Movimenti(); };
}

TFConfrontoRimanenze::~TFConfrontoRimanenze() {
    // Removed first, so that detaching the datasets cannot start another load in a window that is
    // going away.
    confronto_.AfterScroll = nullptr;
    if (DsConfronto) DsConfronto->SetDataSet(nullptr);
    if (DsMovA1) DsMovA1->SetDataSet(nullptr);
    if (DsMovA0) DsMovA0->SetDataSet(nullptr);
}

// Loads the batches of one item from both years. Asking for the item already shown returns at
// once, without reading the data again.
void TFConfrontoRimanenze::ImpostaArticolo(int ID_AAA) {
    if (ID_AAA == id_) return;
    if (!amb_.Cartella || !amb_.Percorso) return;
    zel::db::Connection precedente;
    if (!ConnettiAnno(precedente, amb_.Principale, amb_.Percorso(amb_.Cartella() + 1), true,
                      [this](const std::string&, const std::string& t) {
                          if (amb_.Record.Avviso) amb_.Record.Avviso(t);
                      }))
        return;
    try {
        zel::db::Transaction p(precedente, zel::db::TransactionAccess::ReadOnly);
        Lettura(amb_.Record.Connessione(), [&](zel::db::Transaction& a) {
            zel::db::Statement st(a, "select DES, CODA, CODN from AAA where ID_AAA = :A");
            st.Set("A", ID_AAA);
            if (st.Next()) {
                // Null descriptions and codes become empty captions.
                LabArticolo->SetCaption(st.IsNull(0) ? "" : st.GetString(0));
                LabCODA->SetCaption(st.IsNull(1) ? "" : st.GetString(1));
                LabCODN->SetCaption(st.IsNull(2) ? "" : st.GetString(2));
            }
            righe_ = ConfrontaLottiArticolo(p, a, ID_AAA);
        });
    } catch (const std::exception& e) {
        if (amb_.Record.Avviso) amb_.Record.Avviso(e.what());
        return;
    }
    // Set only after a successful read, so a failed item can be asked for again. It must also come
    // before the rows are loaded, since scrolling calls Movimenti, which uses id_ and righe_.
    id_ = ID_AAA;
    confronto_.EmptyDataSet();
    // A batch without a date becomes a null value, not a default date.
    auto data = [](const std::optional<zel::TDateTime>& d) { return d ? Value(*d) : Value(); };
    // Rows go in exactly in the order of righe_. Movimenti and CorreggiRiga depend on it to get
    // from the current row to its record.
    for (const TConfrontoLottoRimanenza& r : righe_)
        confronto_.LoadRow({r.ID, r.ID_LOTTO, r.ID_M, r.LOTTO, r.NSERIE, data(r.LOTTO_DATA), r.LOTTO_ALTRO, r.R_FINALE,
                            r.R_INIZIALE, std::string()});
    confronto_.First();
    // Called directly so that the movement grids are refreshed, or emptied for an item with no
    // batches, without relying on First to raise the scroll event.
    Movimenti();
}

// Shows the movements of the current batch, the previous year in movA1_ and the open year in
// movA0_. Both are emptied first, so leaving early never shows those of another batch.
void TFConfrontoRimanenze::Movimenti() {
    movA1_.EmptyDataSet();
    movA0_.EmptyDataSet();
    const int n = confronto_.RecNo();
    if (n < 1 || n > static_cast<int>(righe_.size()) || !amb_.Cartella || !amb_.Percorso) return;
    // Row numbers start at 1 and the vector at 0: row 3 is righe_[2]. The check above also stops a
    // row number beyond the vector.
    const TConfrontoLottoRimanenza& r = righe_[static_cast<std::size_t>(n - 1)];
    auto carica = [](zel::db::Dataset& ds, const std::vector<TMovimentoRimanenza>& v) {
        for (const TMovimentoRimanenza& m : v)
            ds.LoadRow({m.MOVIMENTO, m.DATA_MOV ? Value(*m.DATA_MOV) : Value(), m.QUAN, m.CS});
        ds.First();
    };
    try {
        zel::db::Connection precedente;
        // No warning callback is given here. If the previous year cannot be connected, its list
        // stays empty and the open year is still read.
        if (ConnettiAnno(precedente, amb_.Principale, amb_.Percorso(amb_.Cartella() + 1), false)) {
            zel::db::Transaction p(precedente, zel::db::TransactionAccess::ReadOnly);
            carica(movA1_, MovimentiLottoArticolo(p, id_, r.ID_LOTTO));
        }
        Lettura(amb_.Record.Connessione(),
                [&](zel::db::Transaction& a) { carica(movA0_, MovimentiLottoArticolo(a, id_, r.ID_LOTTO)); });
    } catch (const std::exception& e) {
        if (amb_.Record.Avviso) amb_.Record.Avviso(e.what());
    }
}

// Brings the opening stock of the current batch to its closing stock. Equal quantities and
// negative closing ones are turned down before the user is asked, and nothing is written without a
// start date.
void TFConfrontoRimanenze::CorreggiRiga() {
    const int n = confronto_.RecNo();
    if (n < 1 || n > static_cast<int>(righe_.size())) return;
    // A reference, not a copy: the new opening quantity is stored back through it after the
    // commit.
    TConfrontoLottoRimanenza& r = righe_[static_cast<std::size_t>(n - 1)];
    auto messaggio = [this](const std::string& t) {
        if (amb_.Record.Messaggio) amb_.Record.Messaggio(t);
    };
    if (r.R_FINALE == r.R_INIZIALE) return messaggio("niente da correggere");
    if (r.R_FINALE < zel::Currency()) return messaggio("Rimanenze finali negative !");
    // The format drops trailing zeros and shows four decimals at most, the scale of the quantity
    // fields. Without a Chiedi callback the correction proceeds unasked.
    if (amb_.Chiedi && !amb_.Chiedi("Porto le rimanenze iniziali per il lotto: " + r.LOTTO + " A: " +
                                    zel::FormatCurr("0.####", r.R_FINALE) + "?"))
        return;
    TVariabiliDB* v = amb_.VarDB ? amb_.VarDB() : nullptr;
    const zel::TDateTime inizio = v ? v->InizioEsercizio() : zel::TDateTime();
    if (inizio == zel::TDateTime()) {
        if (amb_.Record.Avviso)
            amb_.Record.Avviso("Manca la data di inizio dell'esercizio: impossibile scrivere le rimanenze iniziali");
        return;
    }
    try {
        TTransazioneDati t(amb_.Record.Connessione());
        CorreggiRimanenzaLotto(t.Tr(), id_, r.ID_LOTTO, r.ID_M, r.R_FINALE, inizio);
        t.Commit();
    } catch (const std::exception& e) {
        if (amb_.Record.Avviso) amb_.Record.Avviso(std::string("Rimanenza non corretta: ") + e.what());
        return;
    }
    // Record and grid row are updated only once the commit has succeeded, without reading the
    // batches again. The two quantities are now equal, so another click answers that there is
    // nothing to correct.
    r.R_INIZIALE = r.R_FINALE;
    confronto_.Edit();
    confronto_.FieldByName("R_INIZIALE").SetValue(r.R_INIZIALE);
    confronto_.Post();
    // The open year has just been written, so its movements are read again.
    Movimenti();
}

void TFConfrontoRimanenze::FormKeyDown(Word& Key, TShiftState Shift) {
    TastiFinestra(*this, nullptr, Key, Shift);
}

void TFConfrontoRimanenze::FormClose(TCloseAction& Action) { Action = caFree; }

// ---- The opening-stock rows ----------------------------------------------------------------

const TWindowClass& TFRimanenzeIniziali::Classe() {
    using T = TFRimanenzeIniziali;
    static const TWindowClassOf<T> c = [] {
        TWindowClassOf<T> c("TFRimanenzeIniziali", zel::forms::U_FRimanenzeIniziali, "TShapedForm");
        c.On("FormClose", &T::FormClose);
        c.Component("DsRimanenze", &T::DsRimanenze).Component("gRimanenze", &T::gRimanenze);
        return c;
    }();
    return c;
}

TFRimanenzeIniziali::TFRimanenzeIniziali(TComponent* AOwner, const TAmbienteMagazzino& amb)
    : TShapedForm(AOwner),
      amb_(amb),
      righe_(zel::db::FieldDefs{{"ID_CARICO_DET", FieldType::Integer},
                                {"ID_AAA", FieldType::Integer},
                                {"CODA", FieldType::String, 30},
                                {"CODN", FieldType::String, 30},
                                {"DES", FieldType::String, 200},
                                {"QUAN", FieldType::Numeric, 0, 4},
                                {"PREZZO", FieldType::Numeric, 0, 4},
                                {"ID_M", FieldType::Integer},
                                {"Valore", FieldType::Numeric, 0, 4}}) {
    (void)registrata;
    LoadForm(*this, Classe());
    // The flag marks the columns that cannot be edited: quantity, price and warehouse can be
    // typed, the rest is only shown.
    struct Col {
        const char *campo, *titolo;
        bool sola;
    };
    static constexpr Col kColonne[] = {{"CODA", "Cod. alfanumerico", true}, {"CODN", "Cod. numerico", true},
                                       {"DES", "Articolo", true},            {"QUAN", "Quantità", false},
                                       {"PREZZO", "Prezzo", false},          {"ID_M", "Magazzino", false},
                                       {"Valore", "Valore", true}};
    for (const Col& c : kColonne) gRimanenze->AddColumn(c.campo, c.titolo, 100).ReadOnly = c.sola;
    // Index 6 is Valore, the seventh entry of kColonne; a column added before it means changing
    // this number.
    gRimanenze->Columns(6).Summary = skSum;
    gRimanenze->Columns(6).SummaryFormat = " ,0.00;- ,0.00";
    gRimanenze->SetFooterVisible(true);
    gRimanenze->ColumnsChanged();
    // Collects just what an update needs: the row key and the three editable values. A cleared
    // cell is written as 0.
    auto riga = [](zel::db::Dataset& d) {
        TRigaRimanenzaIniziale r;
        r.ID_CARICO_DET = d.FieldByName("ID_CARICO_DET").AsInteger();
        r.QUAN = d.FieldByName("QUAN").IsNull() ? zel::Currency() : d.FieldByName("QUAN").AsCurrency();
        r.PREZZO = d.FieldByName("PREZZO").IsNull() ? zel::Currency() : d.FieldByName("PREZZO").AsCurrency();
        r.ID_M = d.FieldByName("ID_M").IsNull() ? 0 : d.FieldByName("ID_M").AsInteger();
        return r;
    };
    // Rows come only from the database: a new one has no item to belong to.
    righe_.BeforeInsert = [](zel::db::Dataset&) { throw zel::SysUtils::EAbort(); };
    // Written before the grid takes the change: a failure keeps the edit and says why.
    righe_.BeforePost = [this, riga](zel::db::Dataset& d) {
        const TRigaRimanenzaIniziale r = riga(d);
        Scrivi("Riga non salvata: ", [&r](zel::db::Transaction& tr) { AggiornaRimanenzaIniziale(tr, r); });
        // Worked out after the write and before the post completes, so the row takes its new value
        // together with the edit. If Scrivi throws, this line is not reached.
        d.FieldByName("Valore").SetValue(ValoreRimanenzaIniziale(r.QUAN, r.PREZZO, amb_.Decimali));
    };
    // The database row goes first. If that fails, the exception from Scrivi stops the deletion and
    // the row stays in the grid.
    righe_.BeforeDelete = [this](zel::db::Dataset& d) {
        const int k = d.FieldByName("ID_CARICO_DET").AsInteger();
        Scrivi("Riga non cancellata: ", [k](zel::db::Transaction& tr) { CancellaRimanenzaIniziale(tr, k); });
    };
    DsRimanenze->SetDataSet(&righe_);
    // Runs with the hooks already in place, so rows must enter through LoadRow and not through an
    // insert, which BeforeInsert refuses.
    Carica();
}

TFRimanenzeIniziali::~TFRimanenzeIniziali() {
    // The post and delete handlers hold a pointer to this window, so they are cleared before the
    // dataset is detached.
    righe_.BeforeInsert = righe_.BeforePost = righe_.BeforeDelete = nullptr;
    if (DsRimanenze) DsRimanenze->SetDataSet(nullptr);
}

// Runs one write in its own transaction and returns only after the commit. On failure it shows the
// prefix with the reason, then throws EAbort, so the dataset operation that called it is cancelled
// without a second message.
void TFRimanenzeIniziali::Scrivi(const char* errore, const std::function<void(zel::db::Transaction&)>& f) {
    try {
        TTransazioneDati t(amb_.Record.Connessione());
        f(t.Tr());
        t.Commit();
    } catch (const std::exception& e) {
        if (amb_.Record.Avviso) amb_.Record.Avviso(errore + std::string(e.what()));
        throw zel::SysUtils::EAbort();
    }
}

// Replaces the grid content with the stored opening rows. If the read fails, the user is warned
// and v stays empty, so the grid is emptied too.
void TFRimanenzeIniziali::Carica() {
    std::vector<TRigaRimanenzaIniziale> v;
    try {
        Lettura(amb_.Record.Connessione(), [&](zel::db::Transaction& tr) { v = RigheRimanenzeIniziali(tr); });
    } catch (const std::exception& e) {
        if (amb_.Record.Avviso) amb_.Record.Avviso(e.what());
    }
    righe_.EmptyDataSet();
    for (const TRigaRimanenzaIniziale& r : v)
        righe_.LoadRow({r.ID_CARICO_DET, r.ID_AAA, r.CODA, r.CODN, r.DES, r.QUAN, r.PREZZO, r.ID_M,
                        ValoreRimanenzaIniziale(r.QUAN, r.PREZZO, amb_.Decimali)});
    righe_.First();
}

void TFRimanenzeIniziali::FormClose(TCloseAction& Action) { Action = caFree; }

}  // namespace zelvora
