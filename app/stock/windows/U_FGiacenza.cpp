/*
 * Lets the user look at one article's stock and change it: its movement history with sums per
 * warehouse, a move between warehouses, a manual correction, and a panel of availability figures.
 * Reads that fill the history, transfer and correction windows run through Lettura, while changes
 * are handed to a TFunzioniMagazzino built on the same record environment. The detail window is
 * the hub: it opens the transfer and correction windows modally and reloads itself when they
 * close. Grids work on in-memory datasets, so a typed value reaches the database only through a
 * post handler or a confirm button. Components exist only after LoadForm, so each constructor
 * calls it before touching them.
 */
#include "app/stock/windows/U_FGiacenza.h"

#include <cmath>
#include <stdexcept>

#include "app/core/windows/U_ImportiDigitati.h"
#include "app/records/windows/U_ComuniForm.h"
#include "platform/core/SysUtils.h"
#include "platform/core/Text.h"
#include "platform/db/OpenDataset.h"
#include "platform/db/Statement.h"
#include "platform/db/Transaction.h"

ZEL_FORM(U_FRiepilogoGiacenza)
ZEL_FORM(U_FSpostaArticoli)
ZEL_FORM(U_FCorreggiGiacenza)
ZEL_FORM(U_FAllarmeArticoli)

namespace zelvora {

using namespace zel::ui;
using zel::Currency;

namespace {
// The comma expression registers the window classes while this unit's statics are initialised; its
// value is just true. The constructors mention the constant so that it counts as used.
const bool registrate = (RegisterWindowClass(&TFRiepilogoGiacenza::Classe), RegisterWindowClass(&TFSpostaArticoli::Classe),
                         RegisterWindowClass(&TFCorreggiGiacenza::Classe), RegisterWindowClass(&TFAllarmeArticoli::Classe),
                         true);

// Turns typed text into a whole number, used here for warehouse keys. Text that doesn't parse
// gives 0, and halves round away from zero, so a parsed 2.5 gives 3.
int Intero(const std::string& s) {
    const auto v = zel::ParseTypedAmount(s);
    return v ? static_cast<int>(std::llround(v->ToDouble())) : 0;
}
// The notice callback is optional: when it isn't set the message is dropped and the caller carries
// on with its own return or abort.
void Avvisa(const TAmbienteMagazzino& a, const std::string& t) {
    if (a.Record.Avviso) a.Record.Avviso(t);
}
}  // namespace

// ---- Stock detail -------------------------------------------------------------------

const TWindowClass& TFRiepilogoGiacenza::Classe() {
    using T = TFRiepilogoGiacenza;
    // Built once, on the first call, and shared by every instance. The strings are the names the
    // layout uses, so renaming a handler or component there means changing the string here as
    // well.
    static const TWindowClassOf<T> c = [] {
        TWindowClassOf<T> c("TFRiepilogoGiacenza", zel::forms::U_FRiepilogoGiacenza, "TShapedForm");
        c.On("TrasferisciClick", &T::TrasferisciClick).On("ManualeClick", &T::ManualeClick)
            .On("RicalcolaClick", &T::RicalcolaClick);
        c.Component("Articolo", &T::Articolo).Component("BtnTrasferisci", &T::BtnTrasferisci)
            .Component("BtnManuale", &T::BtnManuale).Component("BtnRicalcola", &T::BtnRicalcola)
            .Component("DsStoria", &T::DsStoria).Component("DsMagazzini", &T::DsMagazzini)
            .Component("GrigliaStoria", &T::GrigliaStoria).Component("GrigliaMagazzini", &T::GrigliaMagazzini);
        return c;
    }();
    return c;
}

namespace {
// The history columns a user may edit, asked by the read-only setup, the cell painting and the
// row-change handler. A column added here also needs its own branch in StoriaBeforePost, or its
// new value would never be passed on to be written.
const char* const ColonneModificabili[] = {"DATDOC", "ID_M", "QUAN", "PREZZO"};
bool ColonnaModificabile(const std::string& campo) {
    for (const char* c : ColonneModificabili)
        if (campo == c) return true;
    return false;
}
}  // namespace

// Builds the history grid and its editing rules. The field order of storia_ must match the column
// order of the query in LeggiStoria, because rows are loaded by position. No article is read here:
// that waits for Carica.
TFRiepilogoGiacenza::TFRiepilogoGiacenza(TComponent* AOwner, const TAmbienteMagazzino& amb)
    : TShapedForm(AOwner),
      amb_(amb),
      storia_(zel::db::FieldDefs{{"DATDOC", zel::db::FieldType::Date},
                                 {"NUMDOC", zel::db::FieldType::String, 40},
                                 {"DESCRIZIONECS", zel::db::FieldType::String, 50},
                                 {"QUAN", zel::db::FieldType::Numeric, 0, 4},
                                 {"PREZZO", zel::db::FieldType::Numeric, 0, 4},
                                 {"ID_M", zel::db::FieldType::Integer},
                                 {"CF", zel::db::FieldType::String, 80},
                                 {"CS", zel::db::FieldType::String, 2},
                                 {"ID_CARICO_DET", zel::db::FieldType::Integer}}) {
    (void)registrate;
    LoadForm(*this, Classe());
    DsStoria->SetDataSet(&storia_);
    DsMagazzini->SetDataSet(&magazzini_);
    GrigliaStoria->AddColumn("DATDOC", "Data", 80);
    GrigliaStoria->AddColumn("NUMDOC", "N° doc.", 70);
    GrigliaStoria->AddColumn("DESCRIZIONECS", "Movimento", 120);
    GrigliaStoria->AddColumn("QUAN", "Q.tà", 70);
    GrigliaStoria->AddColumn("PREZZO", "Prezzo", 70);
    TColumn& magazzino = GrigliaStoria->AddColumn("ID_M", "Magazzino", 110);
    // Without the shared form the column simply has no lookup attached; the rest of the grid is
    // set up the same way.
    if (TFComuniForm* c = FComuni()) magazzino.RepositoryItem = c->Lookup("LkMagazzino");
    GrigliaStoria->AddColumn("CF", "Cliente/Fornitore", 150);
    for (int i = 0; i < GrigliaStoria->ColumnCount(); ++i)
        GrigliaStoria->Columns(i).ReadOnly = !ColonnaModificabile(GrigliaStoria->Columns(i).FieldName);
    GrigliaStoria->ColumnsChanged();
    // The cells a row's kind lets the user change are drawn as entry cells.
    GrigliaStoria->OnGetContentStyle = [](const zel::db::Dataset& r, const TColumn* c, TCellStyle& st) {
        // Two conditions must both hold for the entry colour: the column is in the editable list
        // and the row's CS is a kind that may be changed. The row-change handler applies the same
        // pair, so colour and behaviour agree.
        if (c && ColonnaModificabile(c->FieldName) && RigaStoriaModificabile(r.FieldByName("CS").AsString()))
            st.Color = clWindow;
        else if (c)
            st.Color = clBtnFace;
    };
    // Only the editable kinds open their cells.
    DsStoria->OnDataChange = [this](TObject*) {
        // Column rights are switched only while browsing; during an edit or a post the columns
        // keep the rights they had when the row was entered.
        if (storia_.State() != zel::db::DataSetState::Browse) return;
        // ReadOnly belongs to the whole column, not to a cell, so it is set again for each focused
        // row. An empty history counts as not editable.
        const bool mod = !storia_.IsEmpty() && RigaStoriaModificabile(storia_.FieldByName("CS").AsString());
        for (int i = 0; i < GrigliaStoria->ColumnCount(); ++i)
            if (ColonnaModificabile(GrigliaStoria->Columns(i).FieldName)) GrigliaStoria->Columns(i).ReadOnly = !mod;
    };
    // Movements are neither added nor removed from this grid; EAbort stops the action without an
    // error message.
    storia_.BeforeInsert = [](zel::db::Dataset&) { throw zel::SysUtils::EAbort(); };
    storia_.BeforeDelete = [](zel::db::Dataset&) { throw zel::SysUtils::EAbort(); };
    // Guards the dataset itself, so an edit that doesn't come through a grid column is held to the
    // same rule on CS.
    storia_.BeforeEdit = [](zel::db::Dataset& d) {
        if (!RigaStoriaModificabile(d.FieldByName("CS").AsString())) throw zel::SysUtils::EAbort();
    };
    storia_.BeforePost = [this](zel::db::Dataset&) { StoriaBeforePost(); };
    storia_.AfterPost = [this](zel::db::Dataset&) { StoriaAfterPost(); };
}

// The handlers capture this, and the datasets are members, destroyed before the base form.
// Clearing the handlers and detaching the data sources first keeps anything from calling into or
// reading a dataset already gone.
TFRiepilogoGiacenza::~TFRiepilogoGiacenza() {
    storia_.BeforeInsert = storia_.BeforeDelete = storia_.BeforeEdit = storia_.BeforePost = storia_.AfterPost = nullptr;
    if (DsStoria) {
        DsStoria->OnDataChange = nullptr;
        DsStoria->SetDataSet(nullptr);
    }
    if (DsMagazzini) DsMagazzini->SetDataSet(nullptr);
}

// Shows the article given, or reads it again after a change. The key is stored first because
// LeggiStoria and the buttons work from it. The caption's stock comes from AAA, while the
// warehouse list sums the CARICO_DET rows, so the two figures have separate sources.
void TFRiepilogoGiacenza::Carica(int ID_AAA) {
    id_ = ID_AAA;
    Lettura(amb_.Record.Connessione(), [&](zel::db::Transaction& tr) {
        zel::db::Statement st(tr, "Select CODA, CODN, DES, GIACENZA From AAA Where ID_AAA = :A");
        st.Set("A", ID_AAA);
        // Null texts become blanks and a null stock becomes zero; a stock of 12.5 is shown as
        // 12,50. If the article isn't found the caption keeps its previous text.
        if (st.Next())
            Articolo->SetCaption((st.IsNull(0) ? "" : st.GetString(0)) + "  " + (st.IsNull(1) ? "" : st.GetString(1)) +
                                 "  " + (st.IsNull(2) ? "" : st.GetString(2)) + "   Giacenza: " +
                                 (st.IsNull(3) ? Currency{} : st.GetCurrency(3)).ToFixed(2, ','));
        st.CloseCursor();
        magazzini_ = zel::db::OpenDataset(tr,
                                          "Select R.ID_M, M.MAGAZZINO, Sum(R.QUAN) As QUAN From CARICO_DET R "
                                          "Left Join MAGAZZINO M On M.ID_M = R.ID_M Where R.ID_AAA = :A "
                                          "Group By R.ID_M, M.MAGAZZINO",
                                          {{"A", ID_AAA}});
    });
    LeggiStoria();
}

void TFRiepilogoGiacenza::LeggiStoria() {
    // The current row's key is kept before the rows are emptied, so the user returns to the same
    // movement even when a changed date has moved it elsewhere in the order. With no rows the
    // value stays null and no search is made.
    const zel::db::Value corrente = storia_.IsEmpty() ? zel::db::Value() : storia_.FieldByName("ID_CARICO_DET").AsValue();
    storia_.EmptyDataSet();
    Lettura(amb_.Record.Connessione(), [&](zel::db::Transaction& tr) {
        // The warehouse is taken from CARICO_DET, and the left join keeps movements that have no
        // row there. The document number joins its two parts, so 12 and A give 12A, and a missing
        // part adds nothing. The supplier is shown only when the customer is null or blank.
        zel::db::Statement st(tr,
                              "Select S.DATDOC, Coalesce(Cast(S.NDOC As Varchar(12)), '') || Coalesce(Trim(S.NDOCALFA), ''), "
                              "S.DESCRIZIONECS, S.QUAN, S.PREZZO, R.ID_M, "
                              "Coalesce(NullIf(Trim(S.CLIENTE), ''), S.FORNITORE), S.CS, S.ID_CARICO_DET "
                              "From P_STORIA_ARTICOLO(:A) S Left Join CARICO_DET R On R.ID_CARICO_DET = S.ID_CARICO_DET "
                              "Order By S.DATDOC Desc, S.ID_CARICO_DET Desc");
        st.Set("A", id_);
        while (st.Next()) {
            std::vector<zel::db::Value> v;
            // Nine values, in the order of the field definitions. Nulls are kept as null values,
            // so StoriaBeforePost can compare a field with its old value correctly.
            for (int i = 0; i < 9; ++i) v.push_back(st.IsNull(i) ? zel::db::Value() : st.Get(i));
            storia_.LoadRow(std::move(v));
        }
    });
    storia_.First();
    if (!corrente.IsNull()) storia_.Locate("ID_CARICO_DET", corrente);
}

// Writes an edited movement before the dataset accepts it. Only fields that differ from their old
// value are filled in: changing a quantity from 5 to 7 sets QUAN alone and leaves date, warehouse
// and price out of the request. Any EAbort here stops the post, so the grid doesn't take as saved
// a value that wasn't written.
void TFRiepilogoGiacenza::StoriaBeforePost() {
    TModificaStoria m;
    auto cambiato = [this](const char* campo) {
        const zel::db::Field f = storia_.FieldByName(campo);
        return !(f.AsValue() == f.OldValue());
    };
    if (cambiato("DATDOC")) {
        // A movement can't lose its date: a cleared one stops the post, without a notice.
        if (storia_.FieldByName("DATDOC").IsNull()) throw zel::SysUtils::EAbort();
        m.DATDOC = storia_.FieldByName("DATDOC").AsDateTime();
    }
    if (cambiato("ID_M")) {
        const zel::db::Field f = storia_.FieldByName("ID_M");
        // The lookup can leave the key null or zero, and neither names a warehouse, so the user is
        // told and the post stops.
        if (f.IsNull() || f.AsInteger() <= 0) {
            Avvisa(amb_, "Manca il magazzino");
            throw zel::SysUtils::EAbort();
        }
        m.ID_M = f.AsInteger();
    }
    if (cambiato("QUAN")) m.QUAN = storia_.FieldByName("QUAN").AsCurrency();
    if (cambiato("PREZZO")) m.PREZZO = storia_.FieldByName("PREZZO").AsCurrency();
    // Nothing changed: the post goes through without a write, and since rileggi_ isn't raised
    // there is no reload either.
    if (!m.DATDOC && !m.ID_M && !m.QUAN && !m.PREZZO) return;
    if (!TFunzioniMagazzino(amb_.Record).ModificaRigaStoria(storia_.FieldByName("ID_CARICO_DET").AsInteger(), m))
        throw zel::SysUtils::EAbort();
    // Raised only after the write succeeded. The reload itself waits for StoriaAfterPost, because
    // Carica empties storia_, which can't be done while its row is still being posted.
    rileggi_ = true;
}

void TFRiepilogoGiacenza::StoriaAfterPost() {
    if (!rileggi_) return;
    // Lowered before reloading, so one write leads to one reload and a later post without changes
    // doesn't repeat it.
    rileggi_ = false;
    // A date moves every row of the header, a quantity the signs and the sums.
    Carica(id_);
}

void TFRiepilogoGiacenza::TrasferisciClick() {
    if (id_ <= 0) return;
    // The reload follows however the dialog was closed, so the result of ShowModal isn't looked
    // at. The same holds for the correction dialog.
    TFSpostaArticoli f(this, amb_, id_);
    f.ShowModal();
    Carica(id_);
}

void TFRiepilogoGiacenza::ManualeClick() {
    if (id_ <= 0) return;
    TFCorreggiGiacenza f(this, amb_, id_);
    f.ShowModal();
    Carica(id_);
}

void TFRiepilogoGiacenza::RicalcolaClick() {
    if (id_ <= 0) return;
    TFunzioniMagazzino(amb_.Record).RicalcolaGiacenzaMagazzini(id_);
    Carica(id_);
}

// ---- Transfer ------------------------------------------------------------------------

const TWindowClass& TFSpostaArticoli::Classe() {
    using T = TFSpostaArticoli;
    static const TWindowClassOf<T> c = [] {
        TWindowClassOf<T> c("TFSpostaArticoli", zel::forms::U_FSpostaArticoli, "TShapedForm");
        c.On("ImpostaClick", &T::ImpostaClick).On("TrasferisciClick", &T::TrasferisciClick);
        c.Component("DATDOC", &T::DATDOC).Component("NOTE", &T::NOTE).Component("Q", &T::Q)
            .Component("ID_M", &T::ID_M).Component("UBICAZ", &T::UBICAZ).Component("DsRighe", &T::DsRighe)
            .Component("Griglia", &T::Griglia).Component("BtnImposta", &T::BtnImposta)
            .Component("BtnTrasferisci", &T::BtnTrasferisci);
        return c;
    }();
    return c;
}

// Loads the article's stock rows and keeps them in three vectors, righe_, descrizioni_ and
// giacenze_, where one index means one row. vista_ is only their display copy, in the same order,
// so its row number leads back to the index. ID_M starts as the row's present warehouse and
// becomes the destination once ImpostaClick sets it; ID_GIA goes on naming the stock row.
TFSpostaArticoli::TFSpostaArticoli(TComponent* AOwner, const TAmbienteMagazzino& amb, int ID_AAA)
    : TShapedForm(AOwner),
      amb_(amb),
      id_(ID_AAA),
      vista_(zel::db::FieldDefs{{"MAGAZZINO", zel::db::FieldType::String, 40},
                                {"UBICAZ", zel::db::FieldType::String, 10},
                                {"GIACENZA", zel::db::FieldType::Numeric, 0, 4},
                                {"Q", zel::db::FieldType::Numeric, 0, 4},
                                {"NUOVO_M", zel::db::FieldType::Integer},
                                {"NUOVA_UBICAZ", zel::db::FieldType::String, 10}}) {
    (void)registrate;
    LoadForm(*this, Classe());
    DATDOC->SetDate(zel::Date());
    Lettura(amb_.Record.Connessione(), [&](zel::db::Transaction& tr) {
        zel::db::Statement st(tr,
                              "Select G.ID_GIA, G.ID_M, M.MAGAZZINO, G.UBICAZ, Coalesce(G.GIACENZA, 0) From GIACENZA G "
                              "Left Join MAGAZZINO M On M.ID_M = G.ID_M Where G.ID_AAA = :A Order By G.ID_M, G.ID_GIA");
        st.Set("A", id_);
        while (st.Next()) {
            TSpostamento s;
            s.ID_GIA = st.GetInt(0);
            s.ID_M = st.IsNull(1) ? 0 : st.GetInt(1);
            s.UBICAZ = st.IsNull(3) ? "" : zel::Trim(st.GetString(3));
            righe_.push_back(s);
            descrizioni_.push_back(st.IsNull(2) ? "" : st.GetString(2));
            giacenze_.push_back(st.GetCurrency(4));
        }
    });
    DsRighe->SetDataSet(&vista_);
    Mostra();
}

TFSpostaArticoli::~TFSpostaArticoli() {
    if (DsRighe) DsRighe->SetDataSet(nullptr);
}

// Rebuilds the display from the vectors and goes back to the row that was focused. It must not
// reorder rows, because ImpostaClick finds its entry by position.
void TFSpostaArticoli::Mostra() {
    const int pos = vista_.RecNo();
    vista_.EmptyDataSet();
    for (std::size_t i = 0; i < righe_.size(); ++i)
        vista_.LoadRow({descrizioni_[i], righe_[i].UBICAZ.empty() ? "" : righe_[i].UBICAZ, giacenze_[i], righe_[i].Q,
                        righe_[i].ID_M, righe_[i].UBICAZ});
    vista_.First();
    // First already stands on row 1, so counting starts there: for a position of 3 the loop steps
    // twice. Stopping at the end covers a shorter list.
    for (int k = 1; k < pos && !vista_.Eof(); ++k) vista_.Next();
}

// Puts the quantity, warehouse and location typed in the boxes on the focused row. Nothing is
// written to the database until TrasferisciClick.
void TFSpostaArticoli::ImpostaClick() {
    if (vista_.IsEmpty()) return;
    // Row numbers start at 1 and the vectors at 0, so row 3 is index 2.
    const std::size_t i = static_cast<std::size_t>(vista_.RecNo() - 1);
    TSpostamento& s = righe_.at(i);
    Currency q;
    // An amount that can't be read ends the click before the row is touched.
    if (!ImportoDaCasella(*Q, q)) return;
    // Compared as whole numbers, as the quantity field does.
    if (std::llround(q.ToDouble()) > std::llround(giacenze_[i].ToDouble())) {
        // Too large a quantity becomes zero rather than being cut to the stock: with 10 in stock,
        // typing 12 leaves 0. The warehouse and location are still taken, but TrasferisciClick
        // skips the row until a valid quantity is set.
        Avvisa(amb_, "la quantità da spostare non può essere superiore alla giacenza !");
        q = {};
    }
    s.Q = q;
    // An empty warehouse box keeps the row's warehouse, so a move can change the location alone.
    // The location has no such rule: an empty box clears it.
    if (!zel::Trim(ID_M->Text()).empty()) s.ID_M = Intero(ID_M->Text());
    s.UBICAZ = zel::Trim(UBICAZ->Text());
    Mostra();
}

void TFSpostaArticoli::TrasferisciClick() {
    // Only rows with a quantity above zero are sent; the others were merely listed. A failure is
    // shown and the window stays open with the quantities still set, so the user can correct and
    // try again.
    std::vector<TSpostamento> righe;
    for (const TSpostamento& s : righe_)
        if (s.Q > Currency{}) righe.push_back(s);
    try {
        TFunzioniMagazzino(amb_.Record).SpostaArticoli(id_, DATDOC->Date(), NOTE->Text(), righe);
    } catch (const std::exception& e) {
        Avvisa(amb_, e.what());
        return;
    }
    SetModalResult(mrOk);
}

// ---- Correction ----------------------------------------------------------------------

const TWindowClass& TFCorreggiGiacenza::Classe() {
    using T = TFCorreggiGiacenza;
    static const TWindowClassOf<T> c = [] {
        TWindowClassOf<T> c("TFCorreggiGiacenza", zel::forms::U_FCorreggiGiacenza, "TShapedForm");
        c.On("ApplicaClick", &T::ApplicaClick).On("SistemaClick", &T::SistemaClick);
        c.Component("Pagine", &T::Pagine).Component("DATDOC", &T::DATDOC).Component("DataSistema", &T::DataSistema)
            .Component("Causale", &T::Causale).Component("Magazzino", &T::Magazzino).Component("Quantita", &T::Quantita)
            .Component("Prezzo", &T::Prezzo).Component("Note", &T::Note)
            .Component("DsSistema", &T::DsSistema).Component("GrigliaSistema", &T::GrigliaSistema)
            .Component("BtnApplica", &T::BtnApplica).Component("BtnSistema", &T::BtnSistema);
        return c;
    }();
    return c;
}

// Prepares both ways of correcting stock: a single manual movement, and a grid with the new stock
// per warehouse. The article's own warehouse, when it has one, is proposed for both.
TFCorreggiGiacenza::TFCorreggiGiacenza(TComponent* AOwner, const TAmbienteMagazzino& amb, int ID_AAA)
    : TShapedForm(AOwner),
      amb_(amb),
      id_(ID_AAA),
      sistema_(zel::db::FieldDefs{{"ID_M", zel::db::FieldType::Integer},
                                  {"S_Q", zel::db::FieldType::Numeric, 0, 4},
                                  {"N_Q", zel::db::FieldType::Numeric, 0, 4}}) {
    (void)registrate;
    LoadForm(*this, Classe());
    DATDOC->SetDate(zel::Date());
    DataSistema->SetDate(zel::Date());
    std::vector<TGiacenzaSistema> giacenze;
    Lettura(amb_.Record.Connessione(), [&](zel::db::Transaction& tr) {
        {
            // The inner block ends this statement before GiacenzeDaSistemare reads on the same
            // transaction.
            zel::db::Statement st(tr, "Select ID_M From AAA Where ID_AAA = :A");
            st.Set("A", id_);
            if (st.Next() && !st.IsNull(0)) magazzino_ = st.GetInt(0);
        }
        giacenze = GiacenzeDaSistemare(tr, id_);
    });
    Magazzino->SetText(magazzino_ > 0 ? std::to_string(magazzino_) : "");
    Prezzo->SetText("0");
    // Each warehouse starts at its stock: only the lines changed write a movement.
    for (const TGiacenzaSistema& g : giacenze) sistema_.LoadRow({g.ID_M, g.S_Q, g.S_Q});
    sistema_.First();
    // A line added by the user is for a warehouse not yet listed, so its present stock is zero and
    // the new one starts equal to it.
    sistema_.OnNewRecord = [this](zel::db::Dataset& d) {
        if (magazzino_ > 0) d.FieldByName("ID_M").SetValue(magazzino_);
        d.FieldByName("S_Q").SetValue(Currency{});
        d.FieldByName("N_Q").SetValue(Currency{});
    };
    DsSistema->SetDataSet(&sistema_);
    TColumn& m = GrigliaSistema->AddColumn("ID_M", "Magazzino", 180);
    if (TFComuniForm* c = FComuni()) m.RepositoryItem = c->Lookup("LkMagazzino");
    // The present stock is there for comparison; only the new stock and the warehouse can be
    // typed.
    GrigliaSistema->AddColumn("S_Q", "Giacenza", 100).ReadOnly = true;
    GrigliaSistema->AddColumn("N_Q", "Nuova giacenza", 100);
    GrigliaSistema->ColumnsChanged();
}

// The new-row handler captures this, so it is removed, and the data source detached, before the
// dataset member is destroyed.
TFCorreggiGiacenza::~TFCorreggiGiacenza() {
    sistema_.OnNewRecord = nullptr;
    if (DsSistema) DsSistema->SetDataSet(nullptr);
}

void TFCorreggiGiacenza::ApplicaClick() {
    const int k = Causale->ItemIndex();
    // The first entry of the list gives CM and the second SM. Any other index, including none
    // chosen, passes an empty code on to CaricoScaricoManuale. The order of the entries in the
    // layout must therefore stay as it is.
    const std::string cs = k == 0 ? "CM" : k == 1 ? "SM" : "";
    Currency quantita, prezzo;
    if (!ImportoDaCasella(*Quantita, quantita) || !ImportoDaCasella(*Prezzo, prezzo)) return;
    const std::string errore = TFunzioniMagazzino(amb_.Record)
                                   .CaricoScaricoManuale(id_, DATDOC->Date(), cs, Intero(Magazzino->Text()), quantita,
                                                         Note->Text(), prezzo);
    // This call reports a refusal as text, an empty one meaning success, unlike SistemaGiacenza
    // below, whose failures arrive as exceptions.
    if (!errore.empty()) {
        Avvisa(amb_, errore);
        return;
    }
    SetModalResult(mrOk);
}

void TFCorreggiGiacenza::SistemaClick() {
    // A cell still being edited isn't in the row yet; without this post the last quantity typed
    // would be left out of the list.
    if (sistema_.State() == zel::db::DataSetState::Edit || sistema_.State() == zel::db::DataSetState::Insert)
        sistema_.Post();
    std::vector<TNuovaGiacenza> righe;
    for (sistema_.First(); !sistema_.Eof(); sistema_.Next()) {
        const zel::db::Field m = sistema_.FieldByName("ID_M");
        // Every line is checked while the list is built, so a missing warehouse stops the click
        // before anything is written, with the grid standing on that line.
        if (m.IsNull() || m.AsInteger() <= 0) {
            Avvisa(amb_, "Manca il magazzino");
            return;
        }
        const zel::db::Field n = sistema_.FieldByName("N_Q");
        // What is passed is the new total, not the difference: a line going from 5 to 8 sends 8.
        // An empty cell counts as zero.
        righe.push_back({m.AsInteger(), n.IsNull() ? Currency{} : n.AsCurrency()});
    }
    try {
        // The callback lets the user answer a question raised during the work; where no Chiedi is
        // set, the answer is yes.
        TFunzioniMagazzino(amb_.Record)
            .SistemaGiacenza(id_, DataSistema->Date(), righe,
                             [this](const std::string& d) { return !amb_.Chiedi || amb_.Chiedi(d); });
    } catch (const std::exception& e) {
        Avvisa(amb_, std::string("Giacenza non sistemata, nulla è stato modificato: ") + e.what());
        return;
    }
    SetModalResult(mrOk);
}

// ---- Alarm -----------------------------------------------------------------------------

const TWindowClass& TFAllarmeArticoli::Classe() {
    using T = TFAllarmeArticoli;
    static const TWindowClassOf<T> c = [] {
        TWindowClassOf<T> c("TFAllarmeArticoli", zel::forms::U_FAllarmeArticoli, "TShapedForm");
        c.On("TastoGiu", &T::TastoGiu);
        c.Component("Messaggio", &T::Messaggio).Component("DES", &T::DES).Component("GIACENZA", &T::GIACENZA)
            .Component("OR_C", &T::OR_C).Component("SCORTA", &T::SCORTA).Component("DISP", &T::DISP);
        return c;
    }();
    return c;
}

TFAllarmeArticoli::TFAllarmeArticoli(TComponent* AOwner, const TAmbienteMagazzino& amb)
    : TShapedForm(AOwner), amb_(amb) {
    (void)registrate;
    LoadForm(*this, Classe());
}

// Fills the panel from the article in the ID_AAA member, not from a parameter, so the caller must
// set it before calling.
void TFAllarmeArticoli::Carica() {
    const TDisponibilita d = TFunzioniMagazzino(amb_.Record).Disponibilita(ID_AAA);
    DES->SetCaption(d.DES);
    GIACENZA->SetCaption(d.GIACENZA.ToFixed(2, ','));
    OR_C->SetCaption(d.OR_C.ToFixed(2, ','));
    SCORTA->SetCaption(d.SCORTA.ToFixed(2, ','));
    DISP->SetCaption(d.DISP.ToFixed(2, ','));
}

void TFAllarmeArticoli::TastoGiu(Word& key, TShiftState) {
    // Enter confirms the window. The key is zeroed so that it isn't handled again after this, and
    // Close follows the modal result so that the window also goes away when it wasn't shown
    // modally.
    if (key == 13) {
        key = 0;
        SetModalResult(mrOk);
        Close();
    }
}

}  // namespace zelvora
