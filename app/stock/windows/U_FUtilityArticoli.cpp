/*
 * Links items to a parent item, on two pages. On the first the user types the children's codes
 * into figli_ and cxRendiFigliClick assigns them, with their attributes, to padre_. On the second,
 * padri_ drives figliPadre_, whose ticked rows go to a candidate found in cerca_ or to a new
 * parent made from one of them. The flag carica_ silences the field and scroll handlers while the
 * code itself writes to the datasets. Changes to the database are followed by a reload or a
 * clearing of the lists they affect.
 */
#include "app/stock/windows/U_FUtilityArticoli.h"

#include <algorithm>

#include "app/core/U_GlobaliDB.h"
#include "platform/core/ScopeGuard.h"
#include "platform/core/Text.h"
#include "platform/db/Transaction.h"

ZEL_FORM(U_FUtilityArticoli)

namespace zelvora {

using namespace zel::ui;

namespace {
const bool registrata = (RegisterWindowClass(&TFUtilityArticoli::Classe), true);

// TAGLIA, COLORE and ALTRO hold names as text; IdAttributo turns them into IDs when the rows are
// assigned.
zel::db::FieldDefs CampiFigli() {
    using zel::db::FieldType;
    return {{"ID_AAA", FieldType::Integer}, {"CODA", FieldType::String, 20}, {"CODN", FieldType::String, 20},
            {"DES", FieldType::String, 100}, {"TAGLIA", FieldType::String}, {"COLORE", FieldType::String},
            {"ALTRO", FieldType::String}};
}
// PADRI, FIGLI (with the tick) and CERCA share their columns.
zel::db::FieldDefs CampiArticoli() {
    using zel::db::FieldType;
    return {{"SCEGLI", FieldType::Integer},       {"D", FieldType::Integer},          {"ID_PADRE", FieldType::Integer},
            {"ID_AAA", FieldType::Integer},       {"CODA", FieldType::String},         {"CODN", FieldType::String},
            {"DES", FieldType::String},           {"ACQ", FieldType::Numeric, 0, 4},  {"GIACENZA", FieldType::Numeric, 0, 4},
            {"TAGLIA", FieldType::String},        {"COLORE", FieldType::String},       {"MARCA", FieldType::String},
            {"ID_MARCA", FieldType::Integer}};
}
// The values follow the field order of CampiArticoli. SCEGLI is set to 0, so each reload loses the
// ticks.
void Carica(zel::db::Dataset& d, const std::vector<TArticoloUtility>& righe) {
    d.EmptyDataSet();
    for (const TArticoloUtility& a : righe)
        d.LoadRow({0, a.Cancellato ? 1 : 0, a.ID_PADRE, a.ID_AAA, a.CODA, a.CODN, a.DES, a.ACQ, a.GIACENZA, a.TAGLIA,
                   a.COLORE, a.MARCA, a.ID_MARCA});
    d.First();
}
// The tick column is the one left editable; the others are display only.
void Colonne(TDBGrid& g, bool spunta) {
    if (spunta) g.AddColumn("SCEGLI", "Scegli", 44);
    for (auto [campo, titolo, larghezza] :
         {std::tuple{"CODA", "Cod Alfa", 80}, {"CODN", "Cod Num", 90}, {"DES", "Descrizione", 160},
          {"TAGLIA", "Taglia", 50}, {"COLORE", "Colore", 60}, {"MARCA", "Marca", 60}, {"GIACENZA", "Giacenza", 60},
          {"D", "Canc.", 36}})
        g.AddColumn(campo, titolo, larghezza).ReadOnly = true;
    g.SetColumnSorting(false);
}
}  // namespace

const TWindowClass& TFUtilityArticoli::Classe() {
    using T = TFUtilityArticoli;
    static const TWindowClassOf<T> c = [] {
        TWindowClassOf<T> c("TFUtilityArticoli", zel::forms::U_FUtilityArticoli, "TShapedForm");
        c.On("BVarianticlick", &T::BVarianticlick).On("btnPadriFigliclick", &T::btnPadriFigliclick)
            .On("CodicePadreChange", &T::CodicePadreChange).On("cxGrid1Enter", &T::cxGrid1Enter)
            .On("cxRendiFigliClick", &T::cxRendiFigliClick).On("btnCercaClick", &T::btnCercaClick)
            .On("btnAssociaClick", &T::btnAssociaClick).On("btnCreaNuovoClick", &T::btnCreaNuovoClick)
            .On("FormKeyDown", &T::FormKeyDown).On("FormClose", &T::FormClose);
        c.Component("BVarianti", &T::BVarianti).Component("btnPadriFigli", &T::btnPadriFigli)
            .Component("cxRendiFigli", &T::cxRendiFigli).Component("btnCerca", &T::btnCerca)
            .Component("btnAssocia", &T::btnAssocia).Component("btnCreaNuovo", &T::btnCreaNuovo)
            .Component("Pagine", &T::Pagine).Component("TabVarianti", &T::TabVarianti)
            .Component("TabPadriFigli", &T::TabPadriFigli).Component("CodicePadre", &T::CodicePadre)
            .Component("DesPadre", &T::DesPadre).Component("cxMarca", &T::cxMarca).Component("DsFigli", &T::DsFigli)
            .Component("DsPadri", &T::DsPadri).Component("DsFigliPadre", &T::DsFigliPadre)
            .Component("DsCerca", &T::DsCerca).Component("cxGrid1", &T::cxGrid1).Component("gPadri", &T::gPadri)
            .Component("gFigli", &T::gFigli).Component("gCerca", &T::gCerca);
        return c;
    }();
    return c;
}

TFUtilityArticoli::TFUtilityArticoli(TComponent* AOwner, const TAmbienteMagazzino& amb)
    : TShapedForm(AOwner),
      amb_(amb),
      figli_(CampiFigli()),
      padri_(CampiArticoli()),
      figliPadre_(CampiArticoli()),
      cerca_(CampiArticoli()) {
    (void)registrata;
    LoadForm(*this, Classe());
    // Read when the window opens; IdAttributo checks the typed names against these lists.
    Lettura(amb_.Record.Connessione(), [&](zel::db::Transaction& tr) {
        taglie_ = Taglie(tr);
        colori_ = Colori(tr);
        altri_ = AltriAttributi(tr);
    });
    // The pages are chosen by the two buttons, not by tabs.
    TabVarianti->SetTabVisible(false);
    TabPadriFigli->SetTabVisible(false);
    Pagine->SetActivePage(TabVarianti);
    DsFigli->SetDataSet(&figli_);
    cxGrid1->AddColumn("CODA", "Cod Alfa / Cod Num", 110);
    cxGrid1->AddColumn("CODN", "Cod Num", 100).ReadOnly = true;
    cxGrid1->AddColumn("DES", "Descrizione", 220);
    cxGrid1->AddColumn("TAGLIA", "Taglia", 80);
    cxGrid1->AddColumn("COLORE", "Colore", 80);
    cxGrid1->AddColumn("ALTRO", "Altro", 80);
    cxGrid1->SetColumnSorting(false);
    // The typed code is looked up as soon as the field changes, and the rest of the row is filled
    // from the item found.
    figli_.FieldByName("CODA").SetOnChange([this](zel::db::Field f) { FigliCodiceCambiato(f); });
    figli_.FieldByName("DES").SetOnChange([this](zel::db::Field f) {
        // Clearing the description by hand takes the item off the row: ID_AAA goes to 0, which
        // cxGrid1Enter treats as an empty row. Clearing done by the lookup itself is ignored.
        if (!carica_ && zel::Trim(f.AsString()).empty()) figli_.FieldByName("ID_AAA").SetValue(0);
    });
    DsPadri->SetDataSet(&padri_);
    DsFigliPadre->SetDataSet(&figliPadre_);
    DsCerca->SetDataSet(&cerca_);
    Colonne(*gPadri, false);
    Colonne(*gFigli, true);
    Colonne(*gCerca, false);
    // Moving to another parent reloads its children. ApriPadri sets carica_ while it fills padri_,
    // so the moves made by the load do not each run a query.
    padri_.AfterScroll = [this](zel::db::Dataset&) {
        if (!carica_) ApriFigli();
    };
}

// The datasets are members and are destroyed before the base part of the form, so the sources are
// detached first.
TFUtilityArticoli::~TFUtilityArticoli() {
    for (TDataSource* d : {DsFigli, DsPadri, DsFigliPadre, DsCerca})
        if (d) d->SetDataSet(nullptr);
}

// Runs f as one unit of work. A failure is reported here and gives false, on which the callers
// return at once and leave the user's rows as they are.
bool TFUtilityArticoli::Scrivi(const std::function<void(zel::db::Transaction&)>& f) {
    try {
        UnitaDiLavoro(amb_.Record.Connessione(), f);
        return true;
    } catch (const std::exception& e) {
        if (amb_.Record.Avviso) amb_.Record.Avviso(std::string("Modifica non registrata: ") + e.what());
        return false;
    }
}

void TFUtilityArticoli::BVarianticlick() { Pagine->SetActivePage(TabVarianti); }

void TFUtilityArticoli::btnPadriFigliclick() {
    Pagine->SetActivePage(TabPadriFigli);
    // The parents are read again on each visit to the page.
    ApriPadri();
}

// Keeps the item found in padre_, which cxRendiFigliClick uses as the parent; an ID_AAA not above
// 0 means none, and the caption is blank.
void TFUtilityArticoli::CodicePadreChange() {
    Lettura(amb_.Record.Connessione(),
            [&](zel::db::Transaction& tr) { padre_ = ArticoloUtilityDaCodice(tr, CodicePadre->Text()); });
    DesPadre->SetCaption(padre_.ID_AAA > 0 ? padre_.CODA + "  " + padre_.CODN + "  " + padre_.DES : std::string());
}

void TFUtilityArticoli::FigliCodiceCambiato(const zel::db::Field& f) {
    // The handler writes CODA itself further down; without this check that write would start
    // another lookup.
    if (carica_) return;
    TArticoloUtility a;
    Lettura(amb_.Record.Connessione(), [&](zel::db::Transaction& tr) { a = ArticoloUtilityDaCodice(tr, f.AsString()); });
    carica_ = true;
    // The guard resets the flag even if a SetValue throws; otherwise the handlers would stay
    // silent for good.
    zel::ScopeGuard fine([this] { carica_ = false; });
    figli_.FieldByName("ID_AAA").SetValue(a.ID_AAA);
    figli_.FieldByName("CODN").SetValue(a.CODN);
    figli_.FieldByName("DES").SetValue(a.DES);
    // For an item found, the typed text gives way to the item's own CODA; otherwise it stays for
    // the user to correct, with a warning unless it is blank.
    if (a.ID_AAA > 0) {
        figli_.FieldByName("CODA").SetValue(a.CODA);
        figli_.FieldByName("TAGLIA").SetValue(a.TAGLIA);
        figli_.FieldByName("COLORE").SetValue(a.COLORE);
    } else if (!zel::Trim(f.AsString()).empty() && amb_.Record.Avviso) {
        amb_.Record.Avviso("Articolo non trovato: " + f.AsString());
    }
}

// Gives the user a blank row to type in on entering the grid. A pending row that has an item is
// posted first, and one without an item is reused, so blank rows do not pile up.
void TFUtilityArticoli::cxGrid1Enter() {
    const bool pendente =
        figli_.State() == zel::db::DataSetState::Insert || figli_.State() == zel::db::DataSetState::Edit;
    if (pendente && figli_.FieldByName("ID_AAA").AsInteger() <= 0) return;  // an empty row is already there
    if (pendente) figli_.Post();
    figli_.Append();
}

// Matches without regard to case or outer spaces, so " rosso " finds "Rosso". A blank name gives 0
// and is valid; an unknown one gives 0 and sets ok to false. As the caller passes the same ok for
// all rows, only the first unknown name raises a warning.
int TFUtilityArticoli::IdAttributo(const std::vector<TNomeVariante>& v, const std::string& nome, const char* cosa,
                                   bool& ok) {
    const std::string n = zel::UpperCase(zel::Trim(nome));
    if (n.empty()) return 0;
    for (const TNomeVariante& x : v)
        if (zel::UpperCase(zel::Trim(x.Nome)) == n) return x.ID;
    if (ok && amb_.Record.Avviso) amb_.Record.Avviso(std::string(cosa) + " sconosciuto: " + nome);
    ok = false;
    return 0;
}

void TFUtilityArticoli::cxRendiFigliClick() {
    // The row being edited is settled before the count, so that the rows read below are complete.
    if (figli_.State() != zel::db::DataSetState::Browse && figli_.State() != zel::db::DataSetState::Inactive) {
        if (figli_.FieldByName("ID_AAA").AsInteger() > 0) figli_.Post();
        else figli_.Cancel();  // the empty row appended on entering the grid
    }
    if (padre_.ID_AAA < 1) {
        if (amb_.Record.Messaggio) amb_.Record.Messaggio("Scegliere l'articolo padre !");
        return;
    }
    std::vector<TArticoloUtility> righe;
    bool ok = true;
    // Record numbers start at 1, so the loop includes RecordCount.
    for (int k = 1; k <= figli_.RecordCount(); ++k)
        figli_.ReadRow(k, [&](const zel::db::Dataset& d) {
            TArticoloUtility a;
            a.ID_AAA = d.FieldByName("ID_AAA").IsNull() ? 0 : d.FieldByName("ID_AAA").AsInteger();
            a.ID_TAGLIA = IdAttributo(taglie_, d.FieldByName("TAGLIA").AsString(), "Taglia", ok);
            a.ID_COLORI = IdAttributo(colori_, d.FieldByName("COLORE").AsString(), "Colore", ok);
            a.ID_ALTRO = IdAttributo(altri_, d.FieldByName("ALTRO").AsString(), "Altro", ok);
            righe.push_back(a);
        });
    // One unknown name stops the whole assignment before anything is written.
    if (!ok) return;
    // The fields are cleared only after a successful write, so a failed one keeps the typed rows.
    if (!Scrivi([&](zel::db::Transaction& tr) { RendiFigli(tr, padre_.ID_AAA, righe); })) return;
    if (amb_.Record.Messaggio) amb_.Record.Messaggio("fatto");
    CodicePadre->SetText("");
    figli_.EmptyDataSet();
}

void TFUtilityArticoli::ApriPadri() {
    std::vector<TArticoloUtility> p;
    Lettura(amb_.Record.Connessione(), [&](zel::db::Transaction& tr) { p = Padri(tr); });
    {
        // The inner block limits the flag to the fill; the children are then loaded once, for the
        // row that ends up current.
        carica_ = true;
        zel::ScopeGuard fine([this] { carica_ = false; });
        Carica(padri_, p);
    }
    ApriFigli();
}

void TFUtilityArticoli::ApriFigli() {
    std::vector<TArticoloUtility> f;
    // With no parents the ID is 0, the query is skipped and the children's list is emptied.
    const int padre = padri_.IsEmpty() ? 0 : padri_.FieldByName("ID_AAA").AsInteger();
    if (padre > 0) Lettura(amb_.Record.Connessione(), [&](zel::db::Transaction& tr) { f = FigliDi(tr, padre); });
    Carica(figliPadre_, f);
}

std::vector<int> TFUtilityArticoli::Spuntati() {
    // A tick just set may still be in the edit buffer, so it is posted before the rows are read.
    if (figliPadre_.State() == zel::db::DataSetState::Edit) figliPadre_.Post();
    std::vector<int> r;
    for (int k = 1; k <= figliPadre_.RecordCount(); ++k)
        figliPadre_.ReadRow(k, [&](const zel::db::Dataset& d) {
            if (!d.FieldByName("SCEGLI").IsNull() && d.FieldByName("SCEGLI").AsInteger() == 1)
                r.push_back(d.FieldByName("ID_AAA").AsInteger());
        });
    return r;
}

void TFUtilityArticoli::btnCercaClick() {
    if (figliPadre_.IsEmpty()) return;
    // The search starts from the current child, ticked or not, and passes just its CODA and brand
    // ID; a null brand becomes 0.
    TArticoloUtility figlio;
    figlio.CODA = figliPadre_.FieldByName("CODA").AsString();
    figlio.ID_MARCA = figliPadre_.FieldByName("ID_MARCA").IsNull() ? 0 : figliPadre_.FieldByName("ID_MARCA").AsInteger();
    std::vector<TArticoloUtility> c;
    Lettura(amb_.Record.Connessione(),
            [&](zel::db::Transaction& tr) { c = CandidatiPadre(tr, figlio, cxMarca->Checked()); });
    Carica(cerca_, c);
}

void TFUtilityArticoli::btnAssociaClick() {
    // The current row of the search results becomes the parent, and the ticked rows, not the
    // current one, become its children.
    const int candidato = cerca_.IsEmpty() ? 0 : cerca_.FieldByName("ID_AAA").AsInteger();
    if (candidato <= 0) return;
    const std::vector<int> figli = Spuntati();
    if (!Scrivi([&](zel::db::Transaction& tr) { AssociaFigli(tr, candidato, figli); })) return;
    ApriFigli();
    // The results belonged to the children just moved, so they are emptied along with the reload.
    cerca_.EmptyDataSet();
}

void TFUtilityArticoli::btnCreaNuovoClick() {
    if (figliPadre_.IsEmpty()) return;
    const std::vector<int> figli = Spuntati();
    // The current row is the model for the new parent, so it has to be one of the ticked children:
    // with 7 and 9 ticked and 8 current, nothing happens.
    const int corrente = figliPadre_.FieldByName("ID_AAA").AsInteger();
    if (std::find(figli.begin(), figli.end(), corrente) == figli.end()) return;  // only a ticked row
    try {
        // Takes the record environment rather than a transaction, so it cannot go through Scrivi
        // and has its own handler.
        CreaPadreDaFiglio(amb_.Record, corrente, figli);
    } catch (const std::exception& e) {
        if (amb_.Record.Avviso) amb_.Record.Avviso(std::string("Articolo padre non creato: ") + e.what());
        return;
    }
    ApriFigli();
}

void TFUtilityArticoli::FormKeyDown(Word& Key, TShiftState Shift) {
    // Keys act on the grid the user edits on the active page: the typed codes on the first, the
    // children with their ticks on the second.
    TDBGrid* g = Pagine->ActivePage() == TabVarianti ? cxGrid1 : gFigli;
    TastiFinestra(*this, g, Key, Shift);
}

// Closing frees the window instead of hiding it, so the next opening starts from an empty state.
void TFUtilityArticoli::FormClose(TCloseAction& Action) { Action = caFree; }

}  // namespace zelvora
