// The due dates checked: those carried from the previous year, the doubles, the dates, the
// ledger against the account cards.
#include "app/journal/windows/U_ScadenzarioFinestra.h"

#include <algorithm>

#include "app/core/U_ZelFunctionChiavi.h"
#include "app/core/windows/U_ApriFinestre.h"
#include "app/core/windows/U_Messaggi.h"
#include "app/core/windows/U_RegistroFinestre.h"
#include "app/core/windows/U_TastiNavigatore.h"
#include "app/core/windows/U_ZelFunctionGriglie.h"
#include "app/journal/windows/U_CampiPN.h"
#include "app/journal/windows/U_PN.h"
#include "app/journal/windows/internal/Scadenzario.h"
#include "platform/db/OpenDataset.h"

// Four windows check the due dates. Each runs a search into a vector of rows and copies that
// vector into an in-memory dataset for its grid; a clicked record number minus one is the index
// back into the vector, so both must keep the same order. Reads go through Lettura and changes
// through UnitaDiLavoro or Lavora, after which the affected grids are filled again. The recovery
// window and the ledger check also reach the previous year, through amb_.Anno with the folder
// number plus one. In the ledger check the lower grids show datasets opened straight from the
// database, replaced at each choice of a row.
ZEL_FORM(U_ScadenzeInfrannuali)
ZEL_FORM(U_ScadenzeDoppie)
ZEL_FORM(U_ControlloDateScadenze)
ZEL_FORM(U_ControlloScadenzario)

namespace zelvora {

// The ledger's shared helpers, with the names of the toolkit and the entry windows they use.
using namespace scadenzario;

// ---------------------------------------------------------------- recovery of the previous year

const TWindowClass& TFScadenzeInfrannuali::Classe() {
    using T = TFScadenzeInfrannuali;
    // Built once, at the first call, and shared by every window of the class. The strings tie
    // handlers and components to members, so renaming one means changing the string that names it
    // as well.
    static const TWindowClassOf<T> c = [] {
        TWindowClassOf<T> c("TFScadenzeInfrannuali", zel::forms::U_ScadenzeInfrannuali, "TShapedForm");
        c.On("cxRicercaScadenzeClick", &T::cxRicercaScadenzeClick).On("btnNonPresenteclick", &T::btnNonPresenteclick)
            .On("btnPagatoclick", &T::btnPagatoclick).On("btnCancellatoclick", &T::btnCancellatoclick)
            .On("btnDiversiclick", &T::btnDiversiclick).On("btnPagatoEntrambiclick", &T::btnPagatoEntrambiclick)
            .On("btnAcconticlick", &T::btnAcconticlick).On("cxSelezionaClick", &T::cxSelezionaClick)
            .On("cxAzioneClick", &T::cxAzioneClick);
        c.Component("btnNonPresente", &T::btnNonPresente).Component("btnPagato", &T::btnPagato)
            .Component("btnCancellato", &T::btnCancellato).Component("btnDiversi", &T::btnDiversi)
            .Component("btnPagatoEntrambi", &T::btnPagatoEntrambi).Component("btnAcconti", &T::btnAcconti)
            .Component("cxRicercaScadenze", &T::cxRicercaScadenze).Component("cxAzione", &T::cxAzione)
            .Component("lblElenco", &T::lblElenco).Component("cxSeleziona", &T::cxSeleziona)
            .Component("GRIGLIA", &T::GRIGLIA).Component("gDettaglio", &T::gDettaglio)
            .Component("DsRighe", &T::DsRighe).Component("DsDettaglio", &T::DsDettaglio);
        return c;
    }();
    return c;
}

namespace {
// Both grids of the recovery window use this one layout. Riempi loads its values by position, so a
// field added or moved here must be added or moved there too.
zel::db::FieldDefs CampiRecupero() {
    return {{"ID_SCADFA", FieldType::Integer}, {"Seleziona", FieldType::Integer}, {"CHI", FieldType::String, 10},
            {"SOGGETTO", FieldType::String, 80}, {"SCAD", FieldType::Date}, {"NDOC", FieldType::String, 20},
            {"DATDOC", FieldType::Date}, {"IMPOR", FieldType::Numeric, 0, 2}, {"NPROT", FieldType::Integer},
            {"PAGATO", FieldType::Integer}, {"RIF", FieldType::String, 300}, {"Controlla", FieldType::String, 10}};
}
// With tick the grid gets two leading columns, the "Controlla" cell and the tick; the detail grid
// is built without them because its rows are only looked at.
void ColonneRecupero(TDBGrid* g, bool tick) {
    if (tick) {
        TColumn& k = g->AddColumn("Controlla", "", 70);
        k.ReadOnly = true;
        TColumn& c = g->AddColumn("Seleziona", "Seleziona", 60);
        // The tick is stored as 1 or 0 and drawn as X or nothing; the null test comes first so
        // that AsInteger is not asked of an empty field.
        c.OnGetText = [](const zel::db::Field& f) { return !f.IsNull() && f.AsInteger() == 1 ? std::string("X") : ""; };
        c.Alignment = taCenter;
    }
    g->AddColumn("CHI", "Sogg.", 80);
    g->AddColumn("SOGGETTO", "Rag. Soc.", 200);
    g->AddColumn("SCAD", "Data Scad.", 80);
    g->AddColumn("NDOC", "N°Doc", 80);
    g->AddColumn("DATDOC", "Data Doc", 80);
    ColonnaImporto(g, "IMPOR", "Importo", 100, true);
    g->AddColumn("NPROT", "N° Prot.", 60);
    TColumn& p = g->AddColumn("PAGATO", "Pagato", 50);
    // Only the value 1 is drawn as X: a null, a 0 or any other number leaves the cell blank.
    p.OnGetText = [](const zel::db::Field& f) { return !f.IsNull() && f.AsInteger() == 1 ? std::string("X") : ""; };
    g->AddColumn("RIF", "Note", 200);
    g->SetFooterVisible(true);
}
}  // namespace

TFScadenzeInfrannuali::TFScadenzeInfrannuali(TComponent* AOwner, const TAmbienteScadenzario& amb)
    : TShapedForm(AOwner),
      amb_(amb),
      righe_(zel::db::Dataset::CreateInMemory(CampiRecupero())),
      dettaglio_(zel::db::Dataset::CreateInMemory(CampiRecupero())) {
    // Loading the form comes first, since the grids and data sources used below are bound by it.
    LoadForm(*this, Classe());
    ColonneRecupero(GRIGLIA, true);
    ColonneRecupero(gDettaglio, false);
    DsRighe->SetDataSet(&righe_);
    DsDettaglio->SetDataSet(&dettaglio_);
    // The tick of a row: a click on its cell.
    GRIGLIA->OnCellClick = [this](TColumn& c) {
        // Record numbers start at 1 and the vector at 0: a click on the third row gives RecNo 3
        // and index 2. The range tests below also cover an empty grid.
        const int i = righe_.RecNo() - 1;
        if (c.FieldName == "Controlla" && lista_ && i >= 0 && i < static_cast<int>(lista_->size())) {
            const int k = (*lista_)[static_cast<std::size_t>(i)].R.ID_SCADFA();
            // A row without a positive key has nothing to compare, so the click ends here without
            // opening the comparison window.
            if (k <= 0) return;
            // The cast gives null if the window could not be had in the expected class, and then
            // nothing is shown. The key is set before Show, so the window appears with its due
            // date already chosen.
            if (auto* f = dynamic_cast<TFConfrontaScadenze2anni*>(CreaFinestraUnaVolta("TFConfrontaScadenze2anni"))) {
                f->Imposta(k);
                f->Show();
            }
            return;
        }
        if (c.FieldName != "Seleziona" || !lista_ || i < 0 || i >= static_cast<int>(lista_->size())) return;
        TRigaRecupero& r = (*lista_)[static_cast<std::size_t>(i)];
        // The tick is turned in the list and not in the dataset, because the list is what
        // EseguiRecupero later receives; the grid is then redrawn from it.
        r.Seleziona = !r.Seleziona;
        Riempi(righe_, *lista_);
        // Riempi leaves the cursor on the first row, so it is put back on the clicked one: index 2
        // becomes record 3 again.
        righe_.SetRecNo(i + 1);
    };
}

TFScadenzeInfrannuali::~TFScadenzeInfrannuali() {
    // The datasets are members and are destroyed before the base class, so the data sources let go
    // of them first and are never left pointing at a dead dataset.
    if (DsRighe) DsRighe->SetDataSet(nullptr);
    if (DsDettaglio) DsDettaglio->SetDataSet(nullptr);
}

// Replaces the whole content of ds with the rows of v, in the same order, and ends on the first
// row. Callers that want to keep the cursor must restore it themselves.
void TFScadenzeInfrannuali::Riempi(zel::db::Dataset& ds, const std::vector<TRigaRecupero>& v) {
    // A row still being edited or inserted is dropped before the dataset is emptied; the list
    // holds the real state, so nothing is lost that the action would use.
    if (ds.State() != zel::db::DataSetState::Browse && ds.Active()) ds.Cancel();
    ds.EmptyDataSet();
    // A missing date becomes a null value, which leaves the cell blank instead of showing a
    // made-up day.
    const auto data = [](const TDataNull& d) { return d ? Value(*d) : Value(); };
    for (const TRigaRecupero& r : v)
        ds.LoadRow({Value(r.R.ID_SCADFA()), Value(r.Seleziona ? 1 : 0), Value(r.CHI), Value(r.SOGGETTO), data(r.R.SCAD()),
                    Value(r.R.NDOC()), data(r.R.DATDOC()), Value(r.R.IMPOR()), Value(r.R.NPROT()),
                    Value(int{r.R.PAGATO()}), Value(r.R.RIF()), Value("Controlla")});
    ds.First();
}

// Compares the open year with the previous one and keeps all the resulting lists in liste_. The
// previous year is opened inside the open year's unit of work, because RicercaScadenze needs both
// transactions at the same time.
void TFScadenzeInfrannuali::cxRicercaScadenzeClick() {
    const TCartellaDati cartella = CartellaDi(amb_);
    try {
        UnitaDiLavoro(amb_.Record.Connessione(), [&](zel::db::Transaction& aperto) {
            // Without a way to reach another year the search stops here; the exception is caught
            // below and shown as a message, like any failure of the search itself.
            if (!amb_.Anno) throw std::runtime_error("Anno precedente non raggiungibile");
            // Folder numbers grow going back in time: with folder 1 open, the previous year is
            // folder 2.
            amb_.Anno(cartella + 1, [&](zel::db::Transaction& prec) { liste_ = RicercaScadenze(aperto, prec); });
        });
    } catch (const std::exception& e) {
        Avvisa(amb_, e.what());
        return;
    }
    // Set only after a search that went through, since Mostra refuses to show any list before
    // that. A failed first search therefore leaves the list buttons without effect.
    cercato_ = true;
    const auto n = [](const std::vector<TRigaRecupero>& v) { return std::to_string(v.size()); };
    btnNonPresente->SetCaption("Non presente N°" + n(liste_.NonPresente));
    btnPagato->SetCaption("Pagato anno precedente N°" + n(liste_.PagatoPrecedente));
    btnCancellato->SetCaption("Cancellato anno precedente N°" + n(liste_.Cancellato));
    btnDiversi->SetCaption("Dati diversi N°" + n(liste_.Diversi));
    btnPagatoEntrambi->SetCaption("Pagato in entrambi anni N°" + n(liste_.PagatoEntrambi));
    // The first list is shown at once, which also points lista_ and azione_ at the fresh result.
    btnNonPresenteclick();
}

// Makes one list current together with the action that belongs to it. lista_ and azione_ are set
// in the same place so that the action button can't run one list's action on another. The pointer
// refers to a member of liste_, which stays in place when a new search assigns new content to it.
void TFScadenzeInfrannuali::Mostra(std::vector<TRigaRecupero>* lista, const std::string& azione, TAzioneRecupero tipo) {
    if (!cercato_) return;
    lista_ = lista;
    azione_ = tipo;
    // The lower grid belongs to the advances alone, so every other list hides it.
    gDettaglio->SetVisible(false);
    cxSeleziona->SetChecked(false);
    cxAzione->SetCaption(azione);
    cxAzione->SetVisible(true);
    Riempi(righe_, *lista_);
}

void TFScadenzeInfrannuali::btnNonPresenteclick() {
    Mostra(&liste_.NonPresente, "Importa scadenze non presenti", TAzioneRecupero::Importa);
}
void TFScadenzeInfrannuali::btnPagatoclick() {
    // Rows paid in the previous year and rows paid in both years share the action
    // CancellaCollegate, while rows deleted in the previous year are handled by CancellaPerChiave.
    Mostra(&liste_.PagatoPrecedente, "Cancella scadenze pagate anno precedente", TAzioneRecupero::CancellaCollegate);
}
void TFScadenzeInfrannuali::btnCancellatoclick() {
    Mostra(&liste_.Cancellato, "Cancella scadenze cancellate anno precedente", TAzioneRecupero::CancellaPerChiave);
}
void TFScadenzeInfrannuali::btnDiversiclick() {
    Mostra(&liste_.Diversi, "riconcilia dati scadenza con valori anno precedente", TAzioneRecupero::Riconcilia);
}
void TFScadenzeInfrannuali::btnPagatoEntrambiclick() {
    Mostra(&liste_.PagatoEntrambi, "Cancella scadenze pagate in entrambi anni", TAzioneRecupero::CancellaCollegate);
}

// With lista_ null this view is read-only: ticking a row, selecting all and the action each return
// at once. It does not go through Mostra, so before a search it simply shows two empty grids.
void TFScadenzeInfrannuali::btnAcconticlick() {
    // The previous year's rows above, the open year's rows carried from them below.
    lista_ = nullptr;
    cxAzione->SetVisible(false);
    Riempi(righe_, liste_.Acconti);
    Riempi(dettaglio_, liste_.AccontiDettaglio);
    gDettaglio->SetVisible(true);
}

// Gives every row of the current list the state of the box, overwriting ticks set one by one. The
// cursor returns to the first row.
void TFScadenzeInfrannuali::cxSelezionaClick() {
    if (!lista_) return;
    for (TRigaRecupero& r : *lista_) r.Seleziona = cxSeleziona->Checked();
    Riempi(righe_, *lista_);
}

void TFScadenzeInfrannuali::cxAzioneClick() {
    // lista_ is set only after a successful search, so a null here means no search yet or the
    // advances on show, and neither has an action.
    if (!lista_) return;
    std::vector<std::string> errori;
    try {
        // Both years stay open for the whole action: the previous one is opened inside the open
        // year's unit of work, and TAnnoSeguente hands the pair to EseguiRecupero.
        UnitaDiLavoro(amb_.Record.Connessione(), [&](zel::db::Transaction& aperto) {
            amb_.Anno(CartellaDi(amb_) + 1, [&](zel::db::Transaction& prec) {
                TAnnoSeguente anni(prec, &aperto);
                errori = EseguiRecupero(azione_, *lista_, aperto, anni);
            });
        });
    } catch (const std::exception& e) {
        // After an exception the grid keeps its rows and no "Fatto !" appears; the texts in errori
        // are another matter, as they come back from an action that ran to its end.
        Avvisa(amb_, e.what());
        return;
    }
    // The grid is drawn again from the list as the action left it, without a new search; the
    // counts on the buttons stay those of the last search.
    Riempi(righe_, *lista_);
    std::string testo = "Fatto !";
    // Each message goes on a line of its own under "Fatto !": two messages make a text of three
    // lines.
    for (const std::string& e : errori) testo += "\n" + e;
    Avvisa(amb_, testo);
}

// ---------------------------------------------------------------- consistency checks

const TWindowClass& TFScadenzeDoppie::Classe() {
    using T = TFScadenzeDoppie;
    static const TWindowClassOf<T> c = [] {
        TWindowClassOf<T> c("TFScadenzeDoppie", zel::forms::U_ScadenzeDoppie, "TShapedForm");
        c.On("cxCancellaScadenzaClick", &T::cxCancellaScadenzaClick).On("cxCancellaDoppiClick", &T::cxCancellaDoppiClick);
        c.Component("gGruppi", &T::gGruppi).Component("gMembri", &T::gMembri).Component("DsGruppi", &T::DsGruppi)
            .Component("DsMembri", &T::DsMembri).Component("cxCancellaScadenza", &T::cxCancellaScadenza)
            .Component("cxCancellaDoppi", &T::cxCancellaDoppi);
        return c;
    }();
    return c;
}

TFScadenzeDoppie::TFScadenzeDoppie(TComponent* AOwner, const TAmbienteScadenzario& amb)
    : TShapedForm(AOwner),
      amb_(amb),
      dsG_(zel::db::Dataset::CreateInMemory({{"COUNT_OF_ID_SCADFA", FieldType::Integer},
                                             {"NDOC", FieldType::String, 20},
                                             {"DATDOC", FieldType::Date},
                                             {"IMPOR", FieldType::Numeric, 0, 2},
                                             {"SCAD", FieldType::Date},
                                             {"CF", FieldType::String, 20},
                                             {"CliFOr", FieldType::String, 80}})),
      dsM_(zel::db::Dataset::CreateInMemory({{"ID_SCADFA", FieldType::Integer},
                                             {"ID_PN_SCADFA", FieldType::Integer},
                                             {"ANNO", FieldType::Integer},
                                             {"NPROT", FieldType::Integer},
                                             {"IMPOR", FieldType::Numeric, 0, 2},
                                             {"PAGATO", FieldType::Integer},
                                             {"RIF", FieldType::String, 300}})) {
    LoadForm(*this, Classe());
    gGruppi->AddColumn("COUNT_OF_ID_SCADFA", "Conteggio", 70);
    gGruppi->AddColumn("NDOC", "N°Doc", 90);
    gGruppi->AddColumn("DATDOC", "Data Doc", 90);
    ColonnaImporto(gGruppi, "IMPOR", "Importo", 100, false);
    gGruppi->AddColumn("SCAD", "Scadenza", 90);
    gGruppi->AddColumn("CF", "Cli/For", 80);
    gGruppi->AddColumn("CliFOr", "Soggetto", 220);
    gMembri->AddColumn("ID_PN_SCADFA", "PN", 70);
    gMembri->AddColumn("ANNO", "Anno", 50);
    gMembri->AddColumn("NPROT", "N°prot.", 60);
    ColonnaImporto(gMembri, "IMPOR", "Importo", 100, false);
    gMembri->AddColumn("PAGATO", "Pagato", 50);
    gMembri->AddColumn("RIF", "Descrizione", 300);
    DsGruppi->SetDataSet(&dsG_);
    DsMembri->SetDataSet(&dsM_);
    // A group chosen: its members below.
    gGruppi->OnCellClick = [this](TColumn&) { Membri(); };
    // Called last, when columns, data sources and the click handler are in place, so the window
    // opens with the groups already read.
    Apri();
}

TFScadenzeDoppie::~TFScadenzeDoppie() {
    if (DsGruppi) DsGruppi->SetDataSet(nullptr);
    if (DsMembri) DsMembri->SetDataSet(nullptr);
}

// Reads the groups of doubles again and rebuilds the upper grid. gruppi_ and dsG_ are filled in
// the same order, which is what lets Membri find the group from the record number.
void TFScadenzeDoppie::Apri() {
    dsG_.EmptyDataSet();
    Lettura(amb_.Record.Connessione(), [&](zel::db::Transaction& tr) {
        gruppi_ = GruppiDoppi(tr);
        for (const TGruppoDoppi& g : gruppi_) {
            // The name comes from the customer table for CF 0 and from the supplier table for CF
            // 1; any other value leaves both the name and the "Cli/For" cell empty.
            const std::string nome =
                g.CF == 0 ? LeggiTesto(amb_.Record, "Select RAG From CCC Where ID_CLI = :ID", {{"ID", g.ID_CHI}})
                : g.CF == 1 ? LeggiTesto(amb_.Record, "Select RAG From FORN Where ID_FOR = :ID", {{"ID", g.ID_CHI}})
                            : std::string();
            dsG_.LoadRow({Value(g.Conteggio), Value(g.NDOC), g.DATDOC ? Value(*g.DATDOC) : Value(), Value(g.IMPOR),
                          g.SCAD ? Value(*g.SCAD) : Value(), Value(g.CF == 0 ? "cliente" : g.CF == 1 ? "Fornitore" : ""),
                          Value(nome)});
        }
    });
    dsG_.First();
    // The cursor is on the first group by now, so its members are shown without waiting for a
    // click.
    Membri();
}

// Reads the members of the current group from the database at each call, so a call after a
// deletion shows what is left. With no group the index falls outside gruppi_ and the lower grid
// stays empty.
void TFScadenzeDoppie::Membri() {
    dsM_.EmptyDataSet();
    const int i = dsG_.RecNo() - 1;
    if (i >= 0 && i < static_cast<int>(gruppi_.size()))
        Lettura(amb_.Record.Connessione(), [&](zel::db::Transaction& tr) {
            for (const rSCADFA& m : MembriDoppi(tr, gruppi_[static_cast<std::size_t>(i)]))
                dsM_.LoadRow({Value(m.ID_SCADFA()), Value(m.ID_PN_SCADFA()), Value(int{m.ANNO()}), Value(m.NPROT()),
                              Value(m.IMPOR()), Value(int{m.PAGATO()}), Value(m.RIF())});
        });
    dsM_.First();
}

void TFScadenzeDoppie::cxCancellaScadenzaClick() {
    const int g = dsG_.RecNo() - 1;
    // Needs both a valid group and a member under the cursor; with either missing the click does
    // nothing.
    if (g < 0 || g >= static_cast<int>(gruppi_.size()) || dsM_.IsEmpty()) return;
    const int id = dsM_.FieldByName("ID_SCADFA").AsInteger();
    std::string no;
    // CancellaDoppio gets the group as well as the key and answers with a text, empty when it has
    // nothing to object. The text is shown only after the unit of work has ended, so no
    // transaction waits on a message.
    UnitaDiLavoro(amb_.Record.Connessione(),
                  [&](zel::db::Transaction& tr) { no = CancellaDoppio(tr, gruppi_[static_cast<std::size_t>(g)], id); });
    if (!no.empty()) Avvisa(amb_, no);
    Membri();
}

void TFScadenzeDoppie::cxCancellaDoppiClick() {
    UnitaDiLavoro(amb_.Record.Connessione(), [](zel::db::Transaction& tr) { CancellaDoppi(tr); });
    // The deletion can touch every group, so the groups are read again and not just the members.
    Apri();
}

const TWindowClass& TFControlloDateScadenze::Classe() {
    using T = TFControlloDateScadenze;
    static const TWindowClassOf<T> c = [] {
        TWindowClassOf<T> c("TFControlloDateScadenze", zel::forms::U_ControlloDateScadenze, "TShapedForm");
        c.On("cxControllaClick", &T::cxControllaClick).On("cxCorreggiTuttoClick", &T::cxCorreggiTuttoClick);
        c.Component("cxGrid1", &T::cxGrid1).Component("DsRighe", &T::DsRighe).Component("cxControlla", &T::cxControlla)
            .Component("cxCorreggiTutto", &T::cxCorreggiTutto);
        return c;
    }();
    return c;
}

TFControlloDateScadenze::TFControlloDateScadenze(TComponent* AOwner, const TAmbienteScadenzario& amb)
    : TShapedForm(AOwner),
      amb_(amb),
      ds_(zel::db::Dataset::CreateInMemory({{"DOCUMENTO", FieldType::String, 120},
                                            {"NREG", FieldType::Integer},
                                            {"SCAD", FieldType::Date},
                                            {"SCAD_CALC", FieldType::Date},
                                            {"PAGATO", FieldType::Integer},
                                            {"DIF", FieldType::Integer},
                                            {"Correggi", FieldType::String, 10}})) {
    LoadForm(*this, Classe());
    cxGrid1->AddColumn("DOCUMENTO", "Documento", 260);
    cxGrid1->AddColumn("NREG", "Prima nota", 70);
    cxGrid1->AddColumn("SCAD", "Scadenza", 90);
    cxGrid1->AddColumn("SCAD_CALC", "Scad. Ri-calcolata", 110);
    cxGrid1->AddColumn("PAGATO", "Pagato", 50);
    cxGrid1->AddColumn("DIF", "Diverse", 50);
    cxGrid1->AddColumn("Correggi", "", 70);
    DsRighe->SetDataSet(&ds_);
    cxGrid1->OnCellClick = [this](TColumn& c) {
        // The cell's column decides: "Correggi" corrects the row, while "NREG" opens its journal
        // entry through the environment's callback, if one is set. The entry is found by ID_PN,
        // not by the number shown in the cell.
        if (c.FieldName == "Correggi") Correggi();
        else if (c.FieldName == "NREG" && amb_.VerificaPrimaNotaAnno) {
            const int i = ds_.RecNo() - 1;
            if (i >= 0 && i < static_cast<int>(righe_.size())) amb_.VerificaPrimaNotaAnno(righe_[static_cast<std::size_t>(i)].ID_PN, 0);
        }
    };
}

TFControlloDateScadenze::~TFControlloDateScadenze() {
    if (DsRighe) DsRighe->SetDataSet(nullptr);
}

// Redraws the grid from righe_ without reading the database. The text "Correggi" appears only in
// rows whose date differs from the recalculated one.
void TFControlloDateScadenze::Mostra() {
    const int rec = ds_.RecNo();
    ds_.EmptyDataSet();
    const auto data = [](const TDataNull& d) { return d ? Value(*d) : Value(); };
    for (const TRigaDate& r : righe_)
        ds_.LoadRow({Value(r.DOCUMENTO), Value(r.NREG), data(r.SCAD), data(r.SCAD_CALC), Value(r.PAGATO),
                     Value(r.DIF ? 1 : 0), Value(r.DIF ? "Correggi" : "")});
    ds_.First();
    // The cursor returns to its old row if that still exists. With record 7 remembered and only 5
    // rows now, it stays on the first.
    if (rec > 0 && rec <= ds_.RecordCount()) ds_.SetRecNo(rec);
}

void TFControlloDateScadenze::cxControllaClick() {
    Lettura(amb_.Record.Connessione(), [&](zel::db::Transaction& tr) { righe_ = ControllaDateScadenze(tr); });
    Mostra();
}

void TFControlloDateScadenze::Correggi() {
    const int i = ds_.RecNo() - 1;
    if (i < 0 || i >= static_cast<int>(righe_.size())) return;
    std::string no;
    UnitaDiLavoro(amb_.Record.Connessione(),
                  [&](zel::db::Transaction& tr) { no = CorreggiDataScadenza(tr, righe_[static_cast<std::size_t>(i)]); });
    if (!no.empty()) Avvisa(amb_, no);
    Mostra();
}

void TFControlloDateScadenze::cxCorreggiTuttoClick() {
    // Paid instalments are skipped without a word.
    UnitaDiLavoro(amb_.Record.Connessione(), [&](zel::db::Transaction& tr) {
        // One unit of work covers all the rows. The text returned for each is dropped, where
        // Correggi would show it.
        for (TRigaDate& r : righe_) CorreggiDataScadenza(tr, r);
    });
    Mostra();
    Avvisa(amb_, "Fatto !");
}

// ---------------------------------------------------------------- the ledger against the account cards

const TWindowClass& TFControlloScadenzario::Classe() {
    using T = TFControlloScadenzario;
    static const TWindowClassOf<T> c = [] {
        TWindowClassOf<T> c("TFControlloScadenzario", zel::forms::U_ControlloScadenzario, "TShapedForm");
        c.On("cxControlloClientiClick", &T::cxControlloClientiClick)
            .On("cxControlloFornitoriClick", &T::cxControlloFornitoriClick)
            .On("cxFILTROPropertiesEditValueChanged", &T::cxFILTROPropertiesEditValueChanged);
        c.Component("cxControlloClienti", &T::cxControlloClienti).Component("cxControlloFornitori", &T::cxControlloFornitori)
            .Component("lblSoggetto", &T::lblSoggetto).Component("cxFILTRO", &T::cxFILTRO).Component("gCDS", &T::gCDS)
            .Component("gSCHEDA", &T::gSCHEDA).Component("gScadenze", &T::gScadenze).Component("DsCds", &T::DsCds)
            .Component("DsScheda", &T::DsScheda).Component("DsScadenze", &T::DsScadenze);
        return c;
    }();
    return c;
}

TFControlloScadenzario::TFControlloScadenzario(TComponent* AOwner, const TAmbienteScadenzario& amb)
    : TShapedForm(AOwner),
      amb_(amb),
      cds_(zel::db::Dataset::CreateInMemory({{"SOTTOCONTO", FieldType::String, 10},
                                             {"SOGGETTO", FieldType::String, 80},
                                             {"SCADENZARIO", FieldType::Numeric, 0, 2},
                                             {"SCHEDA_CONTABILE", FieldType::Numeric, 0, 2},
                                             {"Refresh", FieldType::String, 10}})) {
    LoadForm(*this, Classe());
    gCDS->AddColumn("SOTTOCONTO", "Sottoconto", 100);
    gCDS->AddColumn("SOGGETTO", "Cliente", 300);
    ColonnaImporto(gCDS, "SCADENZARIO", "Scadenzario", 120, false);
    ColonnaImporto(gCDS, "SCHEDA_CONTABILE", "Scheda contabile", 120, false);
    gCDS->AddColumn("Refresh", "", 70);
    DsCds->SetDataSet(&cds_);
    // A click on any column but "Refresh" loads the details of the row; Refresh ends by loading
    // them too.
    gCDS->OnCellClick = [this](TColumn& c) {
        if (c.FieldName == "Refresh") Refresh();
        else Dettaglio();
    };
    gScadenze->OnCellClick = [this](TColumn& c) {
        if (c.FieldName == "ID_SCADFA") CancellaScadenza();
    };
    Lettura(amb_.Record.Connessione(), [&](zel::db::Transaction& tr) {
        // Read once for the life of the window: Precedente uses the answer for each account it is
        // asked about.
        aperture_ = ScrittureAperture(tr, ImpostazioniDi(amb_).InizioEsercizio);
    });
}

TFControlloScadenzario::~TFControlloScadenzario() {
    for (TDataSource* d : {DsCds, DsScheda, DsScadenze})
        if (d) d->SetDataSet(nullptr);
}

// Gives the previous year's sums for one account, or empty sums when they don't apply. With
// opening entries in the open year the balance is already carried over: adding a previous 100 to
// an opening 100 would make 200.
TSommeConto TFControlloScadenzario::Precedente(const std::string& cco) {
    TSommeConto s;
    if (aperture_ || !amb_.Anno) return s;
    try {
        // s is assigned only if the whole reading succeeds, so an exception leaves it empty and
        // the check goes on with the open year alone.
        amb_.Anno(CartellaDi(amb_) + 1, [&](zel::db::Transaction& tr) { s = SommeConto(tr, cco); });
    } catch (const std::exception&) {
        // No previous year on this machine: nothing to add.
    }
    return s;
}

// Runs the check for customers (0) or suppliers (1) and adapts the window's wording to it. Any
// value other than 0 takes the supplier texts.
void TFControlloScadenzario::Controlla(int CF) {
    cf_ = CF;
    SetCaption(CF == 0 ? "Controllo pagamenti Clienti" : "Controllo pagamenti Fornitori");
    lblSoggetto->SetCaption(CF == 0 ? "Cliente:" : "Fornitore:");
    gCDS->Columns(1).Title = CF == 0 ? "Cliente" : "Fornitore";
    // The title above was written straight into the column, so the grid is told that its columns
    // changed.
    gCDS->ColumnsChanged();
    Lettura(amb_.Record.Connessione(), [&](zel::db::Transaction& tr) {
        // ControlloScadenzario receives Precedente as a function and so needs to know nothing of
        // folders or of the other year's connection.
        righe_ = ControlloScadenzario(tr, CF, [this](const std::string& c) { return Precedente(c); });
    });
    MostraRisultato();
    if (righe_.empty())
        Avvisa(amb_, CF == 0 ? "Nessun problema rilevato nei clienti" : "Nessun problema rilevato nei fornitori");
    // Also called with no rows: Dettaglio then clears the lower grids, which would otherwise keep
    // the details of the previous check.
    Dettaglio();
}

void TFControlloScadenzario::MostraRisultato() {
    const int rec = cds_.RecNo();
    cds_.EmptyDataSet();
    for (const TRigaControllo& r : righe_)
        cds_.LoadRow({Value(r.SOTTOCONTO), Value(r.SOGGETTO), Value(r.SCADENZARIO), Value(r.SCHEDA_CONTABILE), Value("Refresh")});
    cds_.First();
    // Keeps the user's row after a redraw, which Refresh relies on: it calls Dettaglio next, and
    // that reads the row under the cursor.
    if (rec > 0 && rec <= cds_.RecordCount()) cds_.SetRecNo(rec);
}

void TFControlloScadenzario::cxControlloClientiClick() {
    // Both checks write the same righe_, cf_ and captions, so the other button is off while this
    // one runs.
    cxControlloFornitori->SetEnabled(false);
    Controlla(0);
    cxControlloFornitori->SetEnabled(true);
}

void TFControlloScadenzario::cxControlloFornitoriClick() {
    cxControlloClienti->SetEnabled(false);
    Controlla(1);
    cxControlloClienti->SetEnabled(true);
}

void TFControlloScadenzario::Dettaglio() {
    // The data sources are detached before the datasets they show are replaced; a filter set on
    // the old datasets goes away with them.
    DsScheda->SetDataSet(nullptr);
    DsScadenze->SetDataSet(nullptr);
    scheda_ = zel::db::Dataset();
    scadenze_ = zel::db::Dataset();
    cxFILTRO->Items().Clear();
    const int i = cds_.RecNo() - 1;
    // With no row, or a row without an account, the method ends here with both lower grids and the
    // filter list empty.
    if (i < 0 || i >= static_cast<int>(righe_.size()) || righe_[static_cast<std::size_t>(i)].SOTTOCONTO.empty()) return;
    const TRigaControllo& r = righe_[static_cast<std::size_t>(i)];
    const TImpostazioniPagamenti imp = ImpostazioniDi(amb_);
    Lettura(amb_.Record.Connessione(), [&](zel::db::Transaction& tr) {
        // The card covers the financial year from the settings, while the due dates below are
        // chosen by kind and key of the subject, with no dates given.
        scheda_ = zel::db::OpenDataset(tr, "select * from P_SCHEDA_CONTABILE(:CCO,:DAL,:AL)",
                                       {{"CCO", r.SOTTOCONTO}, {"DAL", imp.InizioEsercizio}, {"AL", imp.FineEsercizio}});
        TFiltriScadenzario f;
        f.CF = r.CF;
        f.ID_CHI = r.ID_CHI;
        scadenze_ = LeggiScadenzario(tr, f);
    });
    DsScheda->SetDataSet(&scheda_);
    DsScadenze->SetDataSet(&scadenze_);
    // These two entries must stay first and in this order: the filter handler treats position 0 as
    // no filter, 1 as the openings, and 2 onwards as document numbers.
    cxFILTRO->Items().Add("Mostra tutto");
    cxFILTRO->Items().Add("Aperture");
    // One list of numbers already added serves both datasets, so a document found on the card and
    // in the ledger is offered once: card 12, 15 and ledger 15, 18 give 12, 15, 18.
    std::vector<std::string> visti;
    const auto aggiungi = [&](zel::db::Dataset& d, const char* campo) {
        // Rows are numbered from 1 up to and including RecordCount. Null and empty numbers are
        // passed over, as they would make a blank entry.
        for (int k = 1; k <= d.RecordCount(); ++k) {
            const Value& v = d.RowValue(k, campo);
            if (v.IsNull()) continue;
            const std::string t = d.ReadRow(k, [&](const zel::db::Dataset& x) { return x.FieldByName(campo).AsString(); });
            if (!t.empty() && std::find(visti.begin(), visti.end(), t) == visti.end()) {
                visti.push_back(t);
                cxFILTRO->Items().Add(t);
            }
        }
    };
    aggiungi(scheda_, "NDOCALFA");
    aggiungi(scadenze_, "NDOC");
    // No entry is chosen after a reload; the handler returns at once for a negative position.
    cxFILTRO->SetItemIndex(-1);
}

void TFControlloScadenzario::cxFILTROPropertiesEditValueChanged() {
    const int voce = cxFILTRO->ItemIndex();
    if (voce < 0) return;
    // The text is taken only from position 2 on. With the entries "Mostra tutto", "Aperture",
    // "12", "15", choosing the last gives position 3 and text "15", while "Aperture" gives 1 and
    // an empty text.
    const TFiltroVeloce f{voce, voce >= 2 ? cxFILTRO->Items()[voce] : std::string()};
    if (voce == 0) {
        scheda_.ClearFilter();
        scadenze_.ClearFilter();
        return;
    }
    // Both filters capture f by value, because the datasets keep and run them after this method
    // has returned.
    scheda_.SetFilter([f](const zel::db::Dataset& d) {
        return f.Scheda(d.FieldByName("DESCON").AsString(), d.FieldByName("NDOCALFA").AsString());
    });
    scadenze_.SetFilter([f](const zel::db::Dataset& d) {
        const zel::db::Field a = d.FieldByName("DERIVA_ANNO");
        // A null DERIVA_ANNO is passed on as 0, so the test always gets a number.
        return f.Scadenza(a.IsNull() ? 0 : a.AsInteger(), d.FieldByName("NDOC").AsString());
    });
}

void TFControlloScadenzario::Refresh() {
    const int i = cds_.RecNo() - 1;
    if (i < 0 || i >= static_cast<int>(righe_.size())) return;
    // A reference into righe_, so the new totals are stored there and MostraRisultato draws them.
    // The row stays in the list even if the two totals now agree; only a new check rebuilds the
    // list.
    TRigaControllo& r = righe_[static_cast<std::size_t>(i)];
    Lettura(amb_.Record.Connessione(), [&](zel::db::Transaction& tr) {
        r.SCADENZARIO = TotaleScadenzario(tr, r.CF, r.ID_CHI);
        // Without an account there is nothing to sum, so both years enter as empty sums and
        // neither is queried.
        r.SCHEDA_CONTABILE = SaldoConto(r.CF, r.SOTTOCONTO.empty() ? TSommeConto{} : SommeConto(tr, r.SOTTOCONTO),
                                        r.SOTTOCONTO.empty() ? TSommeConto{} : Precedente(r.SOTTOCONTO));
    });
    MostraRisultato();
    Dettaglio();
}

void TFControlloScadenzario::CancellaScadenza() {
    if (scadenze_.IsEmpty()) return;
    // The key is taken before the question is put, so the deletion concerns the row that was
    // clicked.
    const int id = scadenze_.FieldByName("ID_SCADFA").AsInteger();
    if (!Chiedi(amb_, "Cancellare scadenza selezionata?")) return;
    try {
        Lavora(amb_, [id](TAnnoSeguente& a) { CancellaScadenzaAperta(a, id); });
    } catch (const std::exception& e) {
        Avvisa(amb_, e.what());
        return;
    }
    // The card and the due dates are read again after the deletion; the totals in the upper grid
    // change only with Refresh or a new check.
    Dettaglio();
}

}  // namespace zelvora
