/*
 * Provides three item lookups: by storage location, the purchases of one item from suppliers, and
 * a filtered article search that can load its results in pages. The windows read rows through
 * Lettura into a local dataset and then place them in the member dataset their grid shows, with
 * the data source detached during the change. The location and article searches wait for a pause
 * in typing, using a timer that key events restart, and pass the chosen item to the open item
 * card. The purchases window instead expects Apri with the item's key and closes on show if its
 * database connection failed.
 */
#include "app/stock/windows/U_FRicercheArticolo.h"

#include "app/core/U_ZelFunctionDB.h"
#include "app/core/windows/U_RegistroFinestre.h"
#include "app/core/windows/WindowsForms.h"
#include "app/stock/U_PagineDati.h"
#include "app/stock/U_RicercheArticolo.h"
#include "app/stock/windows/U_FArticoli.h"
#include "platform/core/Currency.h"
#include "platform/core/Text.h"
#include "platform/db/Statement.h"

ZEL_FORM(U_FUbicazRicerca)
ZEL_FORM(U_FAcquistatoDaFornitori)
ZEL_FORM(U_FRicercaArticoliElabolata)

namespace zelvora {

using namespace zel::ui;

namespace {

// The comma expression registers the three window classes during static initialisation and leaves
// true in the constant.
const bool registrate = (RegisterWindowClass(&TFUbicazRicerca::Classe),
                         RegisterWindowClass(&TFAcquistatoDaFornitori::Classe),
                         RegisterWindowClass(&TFRicercaArticoliElabolata::Classe), true);

// The item card, when open, shows the item; the lookup stays open.
void MostraNellaScheda(int ID_AAA) {
    if (auto* ed = dynamic_cast<TFArticoli*>(IstanzaFinestra("TFArticoli"))) ed->Mostra(ID_AAA);
}

// Gives 0 for a closed or empty dataset and for a null field, so callers can treat 0 as no row
// chosen.
int Chiave(zel::db::Dataset& d, const char* campo) {
    if (!d.Active() || d.IsEmpty()) return 0;
    const zel::db::Field f = d.FieldByName(campo);
    return f.IsNull() ? 0 : f.AsInteger();
}


}  // namespace

// ---- Search by location ------------------------------------------------------------

const TWindowClass& TFUbicazRicerca::Classe() {
    using T = TFUbicazRicerca;
    static const TWindowClassOf<T> c = [] {
        TWindowClassOf<T> c("TFUbicazRicerca", zel::forms::U_FUbicazRicerca, "TShapedForm");
        c.On("SerchKeyDown", &T::SerchKeyDown).On("SerchKeyUp", &T::SerchKeyUp).On("TTimer", &T::TTimer)
            .On("GrigliaKeyDown", &T::GrigliaKeyDown).On("FormClose", &T::FormClose);
        c.Component("Serch", &T::Serch).Component("T", &T::T).Component("DsD", &T::DsD).Component("Griglia", &T::Griglia);
        return c;
    }();
    return c;
}

TFUbicazRicerca::TFUbicazRicerca(TComponent* AOwner, const TAmbienteMagazzino& amb) : TShapedForm(AOwner), amb_(amb) {
    (void)registrate;
    LoadForm(*this, Classe());
    DsD->SetDataSet(&d_);
    TColumn& vai = Griglia->AddColumn("ID_AAA", "", 40);
    // The column is bound to the key but displays a fixed "<<<", which makes the cell act as a
    // button; the click handler recognises it by its field name.
    vai.OnGetText = [](const zel::db::Field&) { return std::string("<<<"); };
    Griglia->OnCellClick = [this](TColumn& col) {
        if (col.FieldName == "ID_AAA") MostraArticolo();
    };
    Griglia->AddColumn("UBICAZ", "Ubicazione", 90);
    Griglia->AddColumn("CODA", "Cod.Alfa", 100);
    Griglia->AddColumn("CODN", "Cod. Num", 110);
    Griglia->AddColumn("DES", "Descrizione", 260);
}

// d_ is destroyed before the base form, so the data source must be detached first.
TFUbicazRicerca::~TFUbicazRicerca() {
    if (DsD) DsD->SetDataSet(nullptr);
}

// Pressing a key suspends the pending search, and releasing it starts the wait again. Down moves
// the focus to the results, and GrigliaKeyDown offers the way back.
void TFUbicazRicerca::SerchKeyDown(Word& Key, TShiftState) {
    T->SetEnabled(false);
    if (Key == VK_DOWN) {
        Key = 0;
        SetActiveControl(Griglia);
    }
}

// Switching the timer off and on restarts its interval, so quick typing leads to one search after
// the last key instead of one per letter.
void TFUbicazRicerca::SerchKeyUp(Word&, TShiftState) {
    T->SetEnabled(false);
    T->SetEnabled(true);
}

// The timer is stopped first so that it fires once per pause and does not repeat the search.
void TFUbicazRicerca::TTimer() {
    T->SetEnabled(false);
    Cerca();
}

// The query fills a local dataset first: if it throws, the grid keeps the rows it had. The data
// source is detached while d_ is replaced, so the grid does not look at a dataset in the middle of
// the move.
void TFUbicazRicerca::Cerca() {
    zel::db::Dataset d;
    Lettura(amb_.Record.Connessione(), [&](zel::db::Transaction& tr) { d = ArticoliPerUbicazione(tr, Serch->Text()); });
    DsD->SetDataSet(nullptr);
    d_ = std::move(d);
    DsD->SetDataSet(&d_);
    d_.First();
}

void TFUbicazRicerca::MostraArticolo() {
    if (const int id = Chiave(d_, "ID_AAA"); id >= 1) MostraNellaScheda(id);
}

void TFUbicazRicerca::GrigliaKeyDown(Word& Key, TShiftState) {
    if (Key == VK_RETURN) {
        Key = 0;
        // Enter acts on the current row just like a click on "<<<"; with no rows the key is 0 and
        // nothing opens.
        MostraArticolo();
    } else if (Key == VK_UP && (d_.IsEmpty() || d_.RecNo() <= 1)) {
        Key = 0;
        SetActiveControl(Serch);
    }
}

void TFUbicazRicerca::FormClose(TCloseAction& Action) { Action = caFree; }

// ---- Purchases from suppliers -------------------------------------------------------

const TWindowClass& TFAcquistatoDaFornitori::Classe() {
    using T = TFAcquistatoDaFornitori;
    static const TWindowClassOf<T> c = [] {
        TWindowClassOf<T> c("TFAcquistatoDaFornitori", zel::forms::U_FAcquistatoDaFornitori, "TShapedForm");
        c.On("FormShow", &T::FormShow).On("FormKeyDown", &T::FormKeyDown).On("FormClose", &T::FormClose);
        c.Component("Articolo", &T::Articolo).Component("DsCarichi", &T::DsCarichi).Component("Griglia", &T::Griglia);
        return c;
    }();
    return c;
}

TFAcquistatoDaFornitori::TFAcquistatoDaFornitori(TComponent* AOwner, const TAmbienteMagazzino& amb)
    : TShapedForm(AOwner), amb_(amb) {
    (void)registrate;
    LoadForm(*this, Classe());
    DsCarichi->SetDataSet(&carichi_);
    Griglia->AddColumn("RAG", "Fornitore", 200);
    Griglia->AddColumn("NDOC", "N°Doc", 60);
    Griglia->AddColumn("NDOCALFA", "Alfa Doc", 60);
    Griglia->AddColumn("DATDOC", "Data Doc", 80);
    Griglia->AddColumn("QUAN", "Q.tà", 70);
    Griglia->AddColumn("PREZZO", "P.zzo Acq", 80);
    // LISTINO and SCONTO are added but start hidden.
    Griglia->AddColumn("LISTINO", "Listino", 80).Visible = false;
    Griglia->AddColumn("SCONTO", "Sconto", 60).Visible = false;
    Griglia->ColumnsChanged();
    // Without the company database there is nothing to list: the window closes when shown.
    connesso_ = amb_.Record.Dati && ConnettiDB(*amb_.Record.Dati, amb_.Record.Avviso);
}

TFAcquistatoDaFornitori::~TFAcquistatoDaFornitori() {
    if (DsCarichi) DsCarichi->SetDataSet(nullptr);
}

// Loads the purchases and the item's heading in the same read. Without a connection it just
// records the key, and FormShow then closes the window.
void TFAcquistatoDaFornitori::Apri(int ID_AAA) {
    FID_AAA = ID_AAA;
    if (!connesso_) return;
    zel::db::Dataset d;
    Lettura(amb_.Record.Connessione(), [&](zel::db::Transaction& tr) {
        d = AcquistiDaFornitori(tr, ID_AAA);
        zel::db::Statement st(tr, "Select CODA, CODN, DES From AAA Where ID_AAA = :A");
        st.Set("A", ID_AAA);
        // Nulls count as empty texts and the trim removes the outer blanks: a null CODA with CODN
        // "123" and DES "Vite" gives "123  Vite". If the item is not found the caption stays as it
        // was.
        if (st.Next())
            Articolo->SetCaption(zel::Trim((st.IsNull(0) ? "" : st.GetString(0)) + "  " +
                                           (st.IsNull(1) ? "" : st.GetString(1)) + "  " +
                                           (st.IsNull(2) ? "" : st.GetString(2))));
    });
    DsCarichi->SetDataSet(nullptr);
    carichi_ = std::move(d);
    DsCarichi->SetDataSet(&carichi_);
    carichi_.First();
}

void TFAcquistatoDaFornitori::FormShow() {
    // The connection is tried in the constructor, but the window can close itself only once it is
    // being shown.
    if (!connesso_) {
        Close();
        return;
    }
    PosizionaFinestra(*this);
}

void TFAcquistatoDaFornitori::FormKeyDown(Word& Key, TShiftState Shift) { TastiFinestra(*this, nullptr, Key, Shift); }

void TFAcquistatoDaFornitori::FormClose(TCloseAction& Action) { Action = caFree; }

// ---- Experimental search ---------------------------------------------------------------

const TWindowClass& TFRicercaArticoliElabolata::Classe() {
    using T = TFRicercaArticoliElabolata;
    static const TWindowClassOf<T> c = [] {
        TWindowClassOf<T> c("TFRicercaArticoliElabolata", zel::forms::U_FRicercaArticoliElabolata, "TShapedForm");
        c.On("cxXXXKeyDown", &T::cxXXXKeyDown).On("cxXXXKeyUp", &T::cxXXXKeyUp).On("TDTimer", &T::TDTimer)
            .On("cxMARCAChange", &T::cxMARCAChange).On("cxAttivaClick", &T::cxAttivaClick)
            .On("cxNumeroChange", &T::cxNumeroChange).On("cxGRisultatoKeyDown", &T::cxGRisultatoKeyDown)
            .On("cxOkClick", &T::cxOkClick).On("cxAnnullaClick", &T::cxAnnullaClick)
            .On("FormKeyDown", &T::FormKeyDown).On("FormClose", &T::FormClose);
        c.Component("cxXXX", &T::cxXXX).Component("cxMARCA", &T::cxMARCA).Component("cxFornitore", &T::cxFornitore)
            .Component("cxAttiva", &T::cxAttiva).Component("Categorie", &T::Categorie).Component("cxNumero", &T::cxNumero)
            .Component("TD", &T::TD).Component("DsRisultato", &T::DsRisultato).Component("cxGRisultato", &T::cxGRisultato)
            .Component("cxOk", &T::cxOk).Component("cxAnnulla", &T::cxAnnulla);
        return c;
    }();
    return c;
}

TFRicercaArticoliElabolata::TFRicercaArticoliElabolata(TComponent* AOwner, const TAmbienteMagazzino& amb)
    : TShapedForm(AOwner), amb_(amb) {
    (void)registrate;
    LoadForm(*this, Classe());
    DsRisultato->SetDataSet(&risultato_);
    cxGRisultato->AddColumn("ID_PADRE", "TC", 40);
    cxGRisultato->AddColumn("CODA", "Cod. Alfa", 100);
    cxGRisultato->AddColumn("CODN", "Cod. num", 110);
    cxGRisultato->AddColumn("DES", "Descrizione", 240);
    cxGRisultato->AddColumn("TAGLIA", "Taglia", 60);
    cxGRisultato->AddColumn("COLORE", "Colore", 70);
    cxGRisultato->AddColumn("ALTRO", "Altro", 60);
    // The three lists are read together and copied into the controls afterwards, so these datasets
    // need not outlive the constructor.
    zel::db::Dataset marche, fornitori, categorie;
    Lettura(amb_.Record.Connessione(), [&](zel::db::Transaction& tr) {
        marche = MarcheRicerca(tr);
        fornitori = FornitoriPreferiti(tr);
        categorie = CategorieRicerca(tr);
    });
    // The first entry of each list is "no filter".
    cxMARCA->Items().Add("");
    // The keys go into marche_ in the order of the names. Because of the blank first entry, list
    // position i matches marche_[i - 1]; the suppliers below follow the same rule.
    for (marche.First(); !marche.Eof(); marche.Next()) {
        marche_.push_back(marche.FieldByName("ID_MARCA").AsInteger());
        cxMARCA->Items().Add(marche.FieldByName("MARCA").AsString());
    }
    cxFornitore->Items().Add("");
    for (fornitori.First(); !fornitori.Eof(); fornitori.Next()) {
        fornitori_.push_back(fornitori.FieldByName("ID_FOR").AsInteger());
        cxFornitore->Items().Add(fornitori.FieldByName("RAG").AsString());
    }
    Categorie->Columns() = {{"Categoria", 220}};
    Categorie->ColumnsChanged();
    Categorie->LoadFromDataset(categorie, "ID_CAT", "PADRE", {"D_BREVE"});
    // Attached after the tree is loaded, so filling it starts no search. Moving through the
    // categories matters only while cxAttiva is checked, since Cerca ignores the category
    // otherwise.
    Categorie->OnFocusedNodeChanged = [this](TObject*, TTreeListNode*, TTreeListNode*) {
        if (cxAttiva->Checked()) Cerca();
    };
}

TFRicercaArticoliElabolata::~TFRicercaArticoliElabolata() {
    // The handler captures this and calls Cerca, so it is removed before the members it uses are
    // destroyed.
    if (Categorie) Categorie->OnFocusedNodeChanged = nullptr;
    if (DsRisultato) DsRisultato->SetDataSet(nullptr);
}

// Takes a snapshot of the filters, reads the first page and decides whether the grid may ask for
// more. The old fetch handler is removed first, so it cannot append rows while the results are
// being replaced.
void TFRicercaArticoliElabolata::Cerca() {
    TFiltroArticoli f;
    f.Testo = cxXXX->Text();
    // The category counts only with cxAttiva checked, a focused node and an integer key; otherwise
    // ID_CAT keeps its default.
    if (cxAttiva->Checked())
        if (const TTreeListNode* n = Categorie->FocusedNode())
            if (const auto* k = n->Key.GetIf<std::int64_t>()) f.ID_CAT = static_cast<int>(*k);
    // Positions 0 (the blank entry) and -1 (nothing selected) set no filter; position 3 takes
    // marche_.at(2).
    if (const int i = cxMARCA->ItemIndex(); i >= 1) f.ID_MARCA = marche_.at(static_cast<std::size_t>(i - 1));
    if (const int i = cxFornitore->ItemIndex(); i >= 1) f.ID_FOR = fornitori_.at(static_cast<std::size_t>(i - 1));
    // Later pages use this copy, so a box changed in the meantime cannot mix two searches in one
    // list.
    filtro_ = f;
    cxGRisultato->OnFetchMore = nullptr;
    DsRisultato->SetDataSet(nullptr);
    // Zero makes Leggi treat the next read as the first page.
    letti_ = 0;
    const int pacchetto = aPacchetti_ ? nRisultato_ : 0;
    // A full page suggests there are more rows: with a page size of 50, reading 50 enables
    // fetching and reading 37 does not. The test on pacchetto is needed because, without paging,
    // an empty result would also compare equal, 0 to 0.
    const bool altre = Leggi(pacchetto) == pacchetto && pacchetto > 0;
    DsRisultato->SetDataSet(&risultato_);
    // The page size is captured by value, so the handler keeps the size this search started with.
    // When the total is an exact multiple, one further read returns 0 rows and ends the fetching.
    if (altre) cxGRisultato->OnFetchMore = [this, pacchetto] { return Leggi(pacchetto) == pacchetto; };
    risultato_.First();
}

// Reads the next rows of the current filter, starting after the letti_ already loaded, and returns
// how many came. With pages of 50 the calls start from 0, 50 and 100.
int TFRicercaArticoliElabolata::Leggi(int quante) {
    zel::db::Dataset d;
    Lettura(amb_.Record.Connessione(),
            [&](zel::db::Transaction& tr) { d = RicercaArticoliElaborata(tr, filtro_, letti_, quante); });
    // The count is taken before d is moved into AccodaPagina, and letti_ grows only after the rows
    // are added, so the first-page test still sees the old value.
    const int n = d.RecordCount();
    AccodaPagina(risultato_, std::move(d), letti_ == 0);
    letti_ += n;
    return n;
}

void TFRicercaArticoliElabolata::cxXXXKeyDown(Word&, TShiftState) { TD->SetEnabled(false); }

// Restarts the wait at every key released, so the search runs once typing pauses.
void TFRicercaArticoliElabolata::cxXXXKeyUp(Word&, TShiftState) {
    TD->SetEnabled(false);
    TD->SetEnabled(true);
}

void TFRicercaArticoliElabolata::TDTimer() {
    TD->SetEnabled(false);
    Cerca();
}

void TFRicercaArticoliElabolata::cxMARCAChange() { Cerca(); }
void TFRicercaArticoliElabolata::cxAttivaClick() { Cerca(); }

// Sets the page size. Unreadable or negative input is ignored and decimals are cut off, so "50.7"
// means 50. Zero turns paging off, and an unchanged size does not repeat the search.
void TFRicercaArticoliElabolata::cxNumeroChange() {
    const auto v = zel::ParseTypedAmount(cxNumero->Text());
    if (!v || v->ToDouble() < 0) return;
    const int n = static_cast<int>(v->ToDouble());
    if (n == nRisultato_) return;
    nRisultato_ = n;
    aPacchetti_ = n > 0;
    Cerca();
}

void TFRicercaArticoliElabolata::cxGRisultatoKeyDown(Word& Key, TShiftState) {
    if (Key == VK_RETURN) {
        Key = 0;
        // Enter in the results does the same as the OK button.
        cxOkClick();
    }
}

void TFRicercaArticoliElabolata::cxOkClick() {
    // With no current row the key is 0 and the item card is left alone.
    if (const int id = Chiave(risultato_, "ID_AAA"); id != 0) MostraNellaScheda(id);
}

void TFRicercaArticoliElabolata::cxAnnullaClick() { Close(); }

void TFRicercaArticoliElabolata::FormKeyDown(Word& Key, TShiftState Shift) {
    TastiFinestra(*this, cxGRisultato, Key, Shift);
}

void TFRicercaArticoliElabolata::FormClose(TCloseAction& Action) { Action = caFree; }

}  // namespace zelvora
