/*
 * Runs two windows over a day's receipts and the tills' closures, fed the same way: a query runs
 * inside Lettura, its result lands in a vector, and the vector is then loaded into in-memory
 * datasets that the grids show through data sources. Changes to the database go through
 * TTransazioneDati and count only once Commit is reached. In the duplicates window coppie_ is the
 * working list and doppi_ its picture, tied together by RIGA. The flag carica_ is raised while the
 * code itself fills or corrects rows, so that their change events are not taken for the user's.
 */
#include "app/pos/windows/U_VerdaliaControlli.h"

#include <cmath>
#include <memory>

#include "app/core/U_ObjComuni.h"
#include "app/core/windows/U_Messaggi.h"
#include "app/core/windows/U_RegistroFinestre.h"
#include "app/documents/windows/U_DocumentiAccompagnatori.h"
#include "app/pos/windows/U_RegCassaChiusure.h"
#include "platform/db/Transaction.h"

// The two names are the layouts that the Classe() functions below refer to under zel::forms.
ZEL_FORM(U_VerdaliaDoppi)
ZEL_FORM(U_VerdaliaControlli)

namespace zelvora {

using namespace zel::ui;
using zel::db::FieldType;
using zel::db::Value;

namespace {
// The comma expression runs both registrations while this source's static variables are
// initialized; the final true only gives the constant a value. Only the address of each Classe is
// handed over, so nothing here depends on a class description already being built.
const bool registrata = (RegisterWindowClass(&TFVerdaliaDoppi::Classe), RegisterWindowClass(&TFVerdaliaControlli::Classe), true);

constexpr TColor VerdeDispari = 0xC0DCC0;  // the shared green of odd groups
// Painted over the group green on rows marked for deletion.
constexpr TColor RossoSegnato = 7303167;
constexpr const char* Importo = "#,#0.00";

// A zero date is how the records say "no date"; it becomes a null value, so the grid cell stays
// empty instead of showing the calendar's day zero.
Value D(zel::TDateTime d) { return d.Val == 0 ? Value() : Value(d); }

// Shared by both windows' FormKeyDown. The key is zeroed before Close so that it counts as handled
// and is not touched once closing has begun.
void Esc(TForm& f, Word& key) {
    if (key == VK_ESCAPE) {
        key = 0;
        f.Close();
    }
}
}  // namespace

// The connection is looked up inside the lambdas, when a window is created, not when it is
// registered. A window therefore gets the company open at that moment, and registration can run
// before a company is open. With none open, creation throws before any form exists.
void RegistraFinestreVerdalia() {
    (void)registrata;
    RegistraFinestra("TFVerdaliaDoppi", [](TComponent* owner) -> TForm* {
        TSQLConnection* d = AmbienteDocumenti().Documento.Rec.Dati;
        if (!d) throw std::runtime_error("Nessuna azienda aperta");
        return new TFVerdaliaDoppi(owner, *d, zel::Now());
    });
    RegistraFinestra("TFVerdaliaControlli", [](TComponent* owner) -> TForm* {
        TSQLConnection* d = AmbienteDocumenti().Documento.Rec.Dati;
        if (!d) throw std::runtime_error("Nessuna azienda aperta");
        return new TFVerdaliaControlli(owner, *d, zel::Now());
    });
}

// ---------------------------------------------------------------- duplicates

const TWindowClass& TFVerdaliaDoppi::Classe() {
    using T = TFVerdaliaDoppi;
    // Built once, on the first call. The strings are the handler and component names used by the
    // layout, so renaming one means renaming it in the layout too. The component entries say which
    // member pointer receives which control.
    static const TWindowClassOf<T> c = [] {
        TWindowClassOf<T> c("TFVerdaliaDoppi", zel::forms::U_VerdaliaDoppi, "TShapedForm");
        c.On("GiornoChange", &T::GiornoChange).On("cxApriClick", &T::cxApriClick)
            .On("cxCancellaClick", &T::cxCancellaClick).On("FormKeyDown", &T::FormKeyDown)
            .On("FormClose", &T::FormClose);
        c.Component("DsDoppi", &T::DsDoppi).Component("DsRighe", &T::DsRighe).Component("Giorno", &T::Giorno)
            .Component("cxApri", &T::cxApri).Component("cxCancella", &T::cxCancella)
            .Component("Progresso", &T::Progresso).Component("lblStato", &T::lblStato)
            .Component("GrigliaDoppi", &T::GrigliaDoppi).Component("GrigliaRighe", &T::GrigliaRighe);
        return c;
    }();
    return c;
}

// The field order of both datasets is a contract: MostraDoppi and CaricaRighe pass their values to
// LoadRow by position, so a field added or moved here must be added or moved there too. RIGA is
// not shown in the grid; it carries the 1-based position of the row in coppie_.
TFVerdaliaDoppi::TFVerdaliaDoppi(TComponent* AOwner, TSQLConnection& dati, zel::TDateTime oggi)
    : TShapedForm(AOwner),
      dati_(dati),
      doppi_(zel::db::Dataset::CreateInMemory({{"RIGA", FieldType::Integer},
                                               {"ID_DOC", FieldType::Integer},
                                               {"ID_NOMEDOC", FieldType::Integer},
                                               {"NOMEDOC", FieldType::String, 20},
                                               {"NUMDOC", FieldType::Integer},
                                               {"ALFADOC", FieldType::String, 8},
                                               {"DATDOC", FieldType::Date},
                                               {"TOTALEFATTURA", FieldType::Numeric, 0, 2},
                                               {"ORACONS", FieldType::String, 5},
                                               {"DEL", FieldType::Boolean},
                                               {"GR", FieldType::Integer}})),
      righe_(zel::db::Dataset::CreateInMemory({{"CODA", FieldType::String, 20},
                                               {"CODN", FieldType::String, 20},
                                               {"DES", FieldType::String, 250},
                                               {"UM", FieldType::String, 10},
                                               {"QUANTITA", FieldType::Numeric, 0, 4},
                                               {"ALIVA", FieldType::Numeric, 0, 2},
                                               {"SCONTO", FieldType::String, 20},
                                               {"PREZZO", FieldType::Numeric, 0, 4},
                                               {"IMPORTO", FieldType::Numeric, 0, 2}})) {
    // Comes first because the control pointers are null until the layout is loaded, and everything
    // below uses them.
    LoadForm(*this, Classe());
    // The whole part of a date value is the day and the fraction the time, so floor turns 45000.75
    // (six in the evening) into 45000, the bare day.
    Giorno->SetDate(zel::TDateTime{std::floor(oggi.Val)});
    DsDoppi->SetDataSet(&doppi_);
    DsRighe->SetDataSet(&righe_);
    // The first column is a button in disguise: it is bound to ID_DOC, but its text is replaced by
    // "<<<", and clicking it opens the document.
    TColumn& apri = GrigliaDoppi->AddColumn("ID_DOC", "<<<", 40);
    apri.ReadOnly = true;
    apri.OnGetText = [](const zel::db::Field&) { return std::string("<<<"); };
    GrigliaDoppi->AddColumn("DEL", "Del", 40);
    TColumn& id = GrigliaDoppi->AddColumn("ID_DOC", "id_doc", 80);
    id.ReadOnly = true;
    id.Summary = skCount;
    for (auto [campo, titolo, largo] : {std::tuple{"NOMEDOC", "Cassa", 160}, {"DATDOC", "Data", 90},
                                        {"ORACONS", "Ora", 60}, {"NUMDOC", "Numero", 80}, {"TOTALEFATTURA", "Totale", 100}}) {
        TColumn& c = GrigliaDoppi->AddColumn(campo, titolo, largo);
        c.ReadOnly = true;
        // The loop variable is a C string, so it is wrapped in std::string to compare the text and
        // not the pointer.
        if (std::string(campo) == "TOTALEFATTURA") c.DisplayFormat = Importo;
    }
    GrigliaDoppi->SetFooterVisible(true);
    // Rows stay in the order of coppie_.
    GrigliaDoppi->SetColumnSorting(false);
    // The order of the two tests matters: a marked row of an odd group gets the green first and
    // then the red, so the mark wins. With GR 3 and DEL set the row is red; with GR 3 alone it is
    // green; with GR 4 alone it keeps its default colour.
    GrigliaDoppi->OnGetContentStyle = [](const zel::db::Dataset& r, const TColumn*, TCellStyle& s) {
        if (r.FieldByName("GR").AsInteger() % 2 == 1) s.Color = VerdeDispari;
        if (r.FieldByName("DEL").AsBoolean()) s.Color = RossoSegnato;
    };
    // The column is recognised by its title because two columns are bound to ID_DOC, and the field
    // name could not tell them apart.
    GrigliaDoppi->OnCellClick = [this](TColumn& c) {
        if (c.Title == "<<<") ApriDocumento();
    };
    // A tick is handled as soon as the field changes, without waiting for the row to be posted.
    doppi_.FieldByName("DEL").SetOnChange([this](zel::db::Field f) { DelCambiato(f); });
    // Moving to another receipt reloads the lower grid with that receipt's lines.
    doppi_.AfterScroll = [this](zel::db::Dataset&) { CaricaRighe(); };
    for (auto [campo, titolo, largo] : {std::tuple{"CODA", "Coda", 100}, {"CODN", "Codn", 110}, {"DES", "Articoli", 220},
                                        {"UM", "Um", 40}, {"QUANTITA", "Quantità", 70}, {"ALIVA", "Iva", 50},
                                        {"SCONTO", "Sconto", 60}, {"PREZZO", "Prezzo", 80}, {"IMPORTO", "Importo", 90}}) {
        TColumn& c = GrigliaRighe->AddColumn(campo, titolo, largo);
        // Counting on the first column gives the number of lines in the footer.
        if (std::string(campo) == "CODA") c.Summary = skCount;
        if (std::string(campo) == "IMPORTO") {
            c.Summary = skSum;
            c.SummaryFormat = "#,##.00";
            c.DisplayFormat = Importo;
        }
    }
    GrigliaRighe->SetFooterVisible(true);
}

// The datasets are members of this class, so they are destroyed before the base form. The scroll
// handler is removed first so that no late scroll can start a query, then the data sources let go
// of datasets that are about to vanish. The null tests cover pointers that were never filled.
TFVerdaliaDoppi::~TFVerdaliaDoppi() {
    doppi_.AfterScroll = nullptr;
    if (DsDoppi) DsDoppi->SetDataSet(nullptr);
    if (DsRighe) DsRighe->SetDataSet(nullptr);
}

int TFVerdaliaDoppi::Segnati() const {
    int n = 0;
    for (const TDoppioVerdalia& d : coppie_) n += d.DEL ? 1 : 0;
    return n;
}

// Results belong to the day they were searched for, so changing the day drops the pairs, the
// choice state and both grids. No search starts here; that waits for cxApriClick.
void TFVerdaliaDoppi::GiornoChange() {
    lblStato->SetCaption("");
    coppie_.clear();
    scelta_.Azzera();
    MostraDoppi();
}

// Searches the chosen day. The old result is cleared before reading, so a failed search leaves an
// empty list and not the pairs of an earlier one.
void TFVerdaliaDoppi::cxApriClick() {
    scelta_.Azzera();
    coppie_.clear();
    MostraDoppi();
    lblStato->SetCaption("Attendere la ricerca");
    try {
        std::vector<TScontrinoVerdalia> sc;
        // Only the reading happens inside the transaction; the comparison below works on the copy
        // in sc.
        Lettura(dati_, [&](zel::db::Transaction& tr) { sc = ScontriniDelGiorno(tr, Giorno->Date()); });
        // The bar's full length is the number of receipts read, and CercaDoppi moves it one step
        // for each call of the callback.
        Progresso->SetRange(0, static_cast<int>(sc.size()));
        Progresso->SetStep(1);
        coppie_ = CercaDoppi(sc, [this] { Progresso->StepIt(); });
    } catch (const std::exception& e) {
        Progresso->SetPosition(0);
        MessaggioAttenzione(e.what());
        return;
    }
    lblStato->SetCaption("Ricerca terminata");
    Progresso->SetPosition(0);
    MostraDoppi();
}

// Rebuilds the upper grid from coppie_, marks included, and then the lower one. It is the only
// place that fills doppi_, so whoever changes coppie_ as a whole must call it afterwards.
void TFVerdaliaDoppi::MostraDoppi() {
    // Keeps DelCambiato quiet while the DEL values are being loaded.
    carica_ = true;
    doppi_.EmptyDataSet();
    int i = 0;
    // RIGA is numbered from 1: the first pair entry, coppie_[0], becomes row 1.
    for (const TDoppioVerdalia& d : coppie_)
        doppi_.LoadRow({++i, d.S.ID_DOC, d.S.ID_NOMEDOC, d.S.NOMEDOC, d.S.NUMDOC, d.S.ALFADOC, D(d.S.DATDOC),
                        d.S.TOTALEFATTURA, d.S.ORACONS, d.DEL, d.GR});
    doppi_.First();
    carica_ = false;
    // Called explicitly so that the lines also match when the list is empty: CaricaRighe then just
    // clears them.
    CaricaRighe();
}

// Loads the lines of the current receipt. It empties the grid before anything else, so an empty
// list or a failed read leaves no lines of another receipt on show.
void TFVerdaliaDoppi::CaricaRighe() {
    righe_.EmptyDataSet();
    if (doppi_.RecordCount() == 0) return;
    const int id = doppi_.FieldByName("ID_DOC").AsInteger();
    std::vector<TRigaScontrinoVerdalia> v;
    try {
        Lettura(dati_, [&](zel::db::Transaction& tr) { v = RigheScontrinoVerdalia(tr, id); });
    } catch (const std::exception& e) {
        MessaggioAttenzione(e.what());
        return;
    }
    for (const TRigaScontrinoVerdalia& r : v)
        righe_.LoadRow({r.CODA, r.CODN, r.DES, r.UM, r.QUANTITA, r.ALIVA, r.SCONTO, r.PREZZO, r.IMPORTO});
    righe_.First();
}

// Passes a tick or untick on to scelta_, which may refuse it by returning a text. RIGA leads back
// to the entry: row 3 is coppie_[2]. The range test rejects a row without a valid number, and a
// null DEL counts as unticked.
void TFVerdaliaDoppi::DelCambiato(zel::db::Field f) {
    if (carica_) return;
    const int riga = doppi_.FieldByName("RIGA").AsInteger() - 1;
    if (riga < 0 || riga >= static_cast<int>(coppie_.size())) return;
    const std::string no = scelta_.Segna(coppie_, static_cast<std::size_t>(riga), !f.IsNull() && f.AsBoolean());
    if (!no.empty()) {
        // Taking the tick back changes the field again and would call this handler a second time;
        // the flag stops that. The message comes last, when the grid already shows the refused
        // state.
        carica_ = true;
        f.SetValue(false);
        carica_ = false;
        MessaggioAttenzione(no);
    }
}

// Deletes the marked receipts in one transaction, after a confirmation in which 1 means the first
// button, OK.
void TFVerdaliaDoppi::cxCancellaClick() {
    if (DialogoMessaggio("Attenzione !", "Cancellare i documenti selezionati?", 0, "OK", "Annulla") != 1) return;
    // A row still being edited is posted first, so the dataset is back in browse state before the
    // list is rebuilt.
    if (doppi_.State() != zel::db::DataSetState::Browse) doppi_.Post();
    try {
        TTransazioneDati t(dati_);
        CancellaDoppi(t.Tr(), coppie_);
        // An exception from CancellaDoppi skips this line, and the handler returns without
        // resetting the choice or reloading the grid.
        t.Commit();
    } catch (const std::exception& e) {
        MessaggioAttenzione(e.what());
        return;
    }
    // The marks went with their rows.
    scelta_.Azzera();
    // The grid is rebuilt from coppie_ as the deletion left it; the day is not searched again.
    MostraDoppi();
}

// Shows the current receipt in the document editor. An empty list gives id 0 and nothing happens,
// and the same goes when IstanzaFinestra returns no window of the editor's type.
void TFVerdaliaDoppi::ApriDocumento() {
    const int id = doppi_.RecordCount() ? doppi_.FieldByName("ID_DOC").AsInteger() : 0;
    if (id < 1) return;
    if (auto* ed = dynamic_cast<TFDocumentiAccompagnatori*>(IstanzaFinestra("TFDocumentiAccompagnatori"))) {
        ed->VaiADocumento(id);
        ed->Show();
    }
}

void TFVerdaliaDoppi::FormKeyDown(Word& Key, TShiftState) { Esc(*this, Key); }
// An unposted edit is dropped, since marks have no effect until cxCancellaClick. The form is then
// freed, not just hidden.
void TFVerdaliaDoppi::FormClose(TCloseAction& Action) {
    if (doppi_.State() != zel::db::DataSetState::Browse) doppi_.Cancel();
    Action = caFree;
}

// ---------------------------------------------------------------- checks

const TWindowClass& TFVerdaliaControlli::Classe() {
    using T = TFVerdaliaControlli;
    // Same scheme as the duplicates window: built on first use, with names that must match the
    // layout's.
    static const TWindowClassOf<T> c = [] {
        TWindowClassOf<T> c("TFVerdaliaControlli", zel::forms::U_VerdaliaControlli, "TShapedForm");
        c.On("PaginaClick", &T::PaginaClick).On("btnRicercaClick", &T::btnRicercaClick)
            .On("btnRicercaCategorieClick", &T::btnRicercaCategorieClick).On("btnAggiungiClick", &T::btnAggiungiClick)
            .On("btnModificaClick", &T::btnModificaClick).On("btnCancellaClick", &T::btnCancellaClick)
            .On("FormKeyDown", &T::FormKeyDown).On("FormClose", &T::FormClose);
        c.Component("DsImporti", &T::DsImporti).Component("DsCategorie", &T::DsCategorie)
            .Component("DsChiusure", &T::DsChiusure).Component("DsCasse", &T::DsCasse)
            .Component("btnConfronto", &T::btnConfronto).Component("btnChiusure", &T::btnChiusure)
            .Component("btnCodici", &T::btnCodici).Component("PagConfronto", &T::PagConfronto)
            .Component("PagChiusure", &T::PagChiusure).Component("PagCodici", &T::PagCodici)
            .Component("Giorno", &T::Giorno).Component("btnRicerca", &T::btnRicerca)
            .Component("btnRicercaCategorie", &T::btnRicercaCategorie).Component("btnAggiungi", &T::btnAggiungi)
            .Component("btnModifica", &T::btnModifica).Component("btnCancella", &T::btnCancella)
            .Component("GrigliaImporti", &T::GrigliaImporti).Component("GrigliaCategorie", &T::GrigliaCategorie)
            .Component("GrigliaChiusure", &T::GrigliaChiusure).Component("GrigliaCasse", &T::GrigliaCasse);
        return c;
    }();
    return c;
}

// As in the other window, LoadRow fills these four datasets by position, so the field lists here
// and the calls in btnRicercaClick, btnRicercaCategorieClick, ApriChiusure and ApriCasse must
// change together.
TFVerdaliaControlli::TFVerdaliaControlli(TComponent* AOwner, TSQLConnection& dati, zel::TDateTime oggi)
    : TShapedForm(AOwner),
      dati_(dati),
      importi_(zel::db::Dataset::CreateInMemory({{"DATDOC", FieldType::Date},
                                                 {"ID_NOMEDOC", FieldType::Integer},
                                                 {"NOMEDOC", FieldType::String, 20},
                                                 {"NUMERO_SC", FieldType::Integer},
                                                 {"TOTALE_DOC", FieldType::Numeric, 0, 2},
                                                 {"TOTALE_RIGHE", FieldType::Numeric, 0, 2},
                                                 {"TOTALE_CASSA", FieldType::Numeric, 0, 2},
                                                 {"SCONTRINI_CASSA", FieldType::Integer},
                                                 {"SCONTI_CASSA", FieldType::Numeric, 0, 2}})),
      categorie_(zel::db::Dataset::CreateInMemory({{"ID_CAT", FieldType::Integer},
                                                   {"CATEGORIA", FieldType::String, 50},
                                                   {"IMPORTO", FieldType::Numeric, 0, 2}})),
      chiusure_(zel::db::Dataset::CreateInMemory(
          {{"ID_CASSA_CHIUSURA_FISCALE", FieldType::Integer}, {"DATA", FieldType::Date}, {"ORA", FieldType::Time},
           {"NOMEDOC", FieldType::String, 20}, {"SHOPPING_PLUS", FieldType::String, 50},
           {"CORRISPETTIVI_GIORNO", FieldType::Numeric, 0, 2}, {"NOTE_CREDITO_GIORNO", FieldType::Numeric, 0, 2},
           {"STORNI", FieldType::Numeric, 0, 2}, {"RETTIFICHE", FieldType::Numeric, 0, 2},
           {"RESI", FieldType::Numeric, 0, 2}, {"SCONTI", FieldType::Numeric, 0, 2},
           {"MAGGIORAZIONI", FieldType::Numeric, 0, 2}, {"SCO_FIS_NON_RISCOSSI", FieldType::Integer},
           {"SCO_FIS_ANNULLATI", FieldType::Integer}, {"SCO_FIS_NUMERO", FieldType::Integer},
           {"SCO_NON_FISCALE", FieldType::Integer}, {"NUM_FATTURE", FieldType::Integer},
           {"TOT_FATTURE", FieldType::Numeric, 0, 2}})),
      casse_(zel::db::Dataset::CreateInMemory({{"ID_NOMEDOC", FieldType::Integer},
                                               {"NOMEDOC", FieldType::String, 20},
                                               {"SHOPPING_PLUS", FieldType::String, 50}})) {
    // Must precede the lines below, which use the controls it fills in.
    LoadForm(*this, Classe());
    Giorno->SetDate(zel::TDateTime{std::floor(oggi.Val)});
    DsImporti->SetDataSet(&importi_);
    DsCategorie->SetDataSet(&categorie_);
    DsChiusure->SetDataSet(&chiusure_);
    DsCasse->SetDataSet(&casse_);
    for (auto [campo, titolo, somma] :
         {std::tuple{"DATDOC", "Data", skNone}, {"NOMEDOC", "Documento", skNone}, {"NUMERO_SC", "N° doc", skSum},
          {"TOTALE_DOC", "Totale Doc", skSum}, {"TOTALE_RIGHE", "totale righe", skSum},
          {"TOTALE_CASSA", "Toale Cassa", skSum}, {"SCONTRINI_CASSA", "N° Scontrini", skSum},
          {"SCONTI_CASSA", "Totale Sconti Cassa", skSum}}) {
        TColumn& c = GrigliaImporti->AddColumn(campo, titolo, 105);
        c.Summary = somma;
        // Two of the summed columns are counts, not money. They get a footer format without
        // decimals and no display format of their own; the other sums get two decimals in both
        // places.
        const bool conteggio = std::string(campo) == "NUMERO_SC" || std::string(campo) == "SCONTRINI_CASSA";
        if (somma == skSum) c.SummaryFormat = conteggio ? "#,##" : "#,#0.00";
        if (somma == skSum && !conteggio) c.DisplayFormat = Importo;
    }
    GrigliaImporti->SetFooterVisible(true);
    GrigliaCategorie->AddColumn("CATEGORIA", "Categoria", 300);
    TColumn& tc = GrigliaCategorie->AddColumn("IMPORTO", "Totale", 120);
    tc.Summary = skSum;
    tc.SummaryFormat = "#,#0.00";
    tc.DisplayFormat = Importo;
    GrigliaCategorie->SetFooterVisible(true);
    for (auto [campo, titolo] : {std::pair{"DATA", "Data"}, {"ORA", "Ora"}, {"NOMEDOC", "Nome Cassa"},
                                 {"SHOPPING_PLUS", "Codice Cassa"}, {"CORRISPETTIVI_GIORNO", "Corrispettivi"},
                                 {"NOTE_CREDITO_GIORNO", "Note credito"}, {"STORNI", "Storni"},
                                 {"RETTIFICHE", "Rettifiche"}, {"RESI", "Resi"}, {"SCONTI", "Sconti"},
                                 {"MAGGIORAZIONI", "Maggiorazioni"}, {"SCO_FIS_NON_RISCOSSI", "Scontrini non riscorri"},
                                 {"SCO_FIS_ANNULLATI", "Scontrini annullati"}, {"SCO_FIS_NUMERO", "Scontrini Numero"},
                                 {"SCO_NON_FISCALE", "Scontrini non fiscali"}, {"NUM_FATTURE", "Fatture Numero"},
                                 {"TOT_FATTURE", "Fatture totale"}})
        GrigliaChiusure->AddColumn(campo, titolo, 90);
    TColumn& nome = GrigliaCasse->AddColumn("NOMEDOC", "Nome cassa", 220);
    // Only the code can be typed; the till's name is there to tell the rows apart.
    nome.ReadOnly = true;
    GrigliaCasse->AddColumn("SHOPPING_PLUS", "Codice cassa", 200);
    // Every posted code is written at once.
    casse_.AfterPost = [this](zel::db::Dataset& d) {
        // Without this test, rows just read from the database could be written straight back to
        // it.
        if (carica_) return;
        TCassaShoppingPlus c;
        c.ID_NOMEDOC = d.FieldByName("ID_NOMEDOC").AsInteger();
        // A cleared cell is null, and is passed on as an empty text because the record holds a
        // plain string.
        c.SHOPPING_PLUS = d.FieldByName("SHOPPING_PLUS").IsNull() ? "" : d.FieldByName("SHOPPING_PLUS").AsString();
        try {
            TTransazioneDati t(dati_);
            // The function takes a list; here it gets just the posted row.
            SalvaCasseShoppingPlus(t.Tr(), {c});
            t.Commit();
        } catch (const std::exception& e) {
            MessaggioAttenzione(e.what());
        }
    };
}

// The post handler goes first, so that nothing happening to casse_ during destruction can write to
// the database. The data sources are then detached, because the datasets die before the base form
// does.
TFVerdaliaControlli::~TFVerdaliaControlli() {
    casse_.AfterPost = nullptr;
    for (TDataSource* d : {DsImporti, DsCategorie, DsChiusure, DsCasse})
        if (d) d->SetDataSet(nullptr);
}

// Switches page according to which button is down. Pages being left are settled first: a code
// still being typed is posted and therefore saved, and the closures are emptied. Then the panels
// are swapped, and the page being entered reads its data afresh. The comparison page is left
// alone, so its last search is still there on return.
void TFVerdaliaControlli::PaginaClick() {
    if (!btnCodici->Down()) ChiudiCasse();
    // Skipped when the closures page stays selected, so ApriChiusure can still see which row was
    // current.
    if (!btnChiusure->Down()) chiusure_.EmptyDataSet();
    PagConfronto->SetVisible(btnConfronto->Down());
    PagChiusure->SetVisible(btnChiusure->Down());
    PagCodici->SetVisible(btnCodici->Down());
    if (btnChiusure->Down()) ApriChiusure();
    if (btnCodici->Down()) ApriCasse();
}

// Compares the day's documents with the till figures. The category totals are emptied as well, so
// figures of an earlier search do not stay beside the new ones; a failed read leaves both grids
// empty.
void TFVerdaliaControlli::btnRicercaClick() {
    categorie_.EmptyDataSet();
    importi_.EmptyDataSet();
    std::vector<TCtrlImporti> v;
    try {
        Lettura(dati_, [&](zel::db::Transaction& tr) { v = CtrlImporti(tr, Giorno->Date()); });
    } catch (const std::exception& e) {
        MessaggioAttenzione(e.what());
        return;
    }
    for (const TCtrlImporti& r : v)
        importi_.LoadRow({D(r.DATDOC), r.ID_NOMEDOC, r.NOMEDOC, r.NUMERO_SC, r.TOTALE_DOC, r.TOTALE_RIGHE,
                          r.TOTALE_CASSA, r.SCONTRINI_CASSA, r.SCONTI_CASSA});
    importi_.First();
}

// Fills only the category grid and leaves the comparison above it untouched. It reads the day from
// the same date picker.
void TFVerdaliaControlli::btnRicercaCategorieClick() {
    categorie_.EmptyDataSet();
    std::vector<TCtrlCategoria> v;
    try {
        Lettura(dati_, [&](zel::db::Transaction& tr) { v = CtrlCategorie(tr, Giorno->Date()); });
    } catch (const std::exception& e) {
        MessaggioAttenzione(e.what());
        return;
    }
    for (const TCtrlCategoria& r : v) categorie_.LoadRow({r.ID_CAT, r.CATEGORIA, r.IMPORTO});
    categorie_.First();
}

// Reads the closures again and returns to the one that was current. The id must be taken before
// the dataset is emptied. If closure 12 was current it is looked up again after loading; with no
// previous row, prima is 0 and the cursor stays on the first.
void TFVerdaliaControlli::ApriChiusure() {
    const int prima = chiusure_.RecordCount() ? chiusure_.FieldByName("ID_CASSA_CHIUSURA_FISCALE").AsInteger() : 0;
    chiusure_.EmptyDataSet();
    std::vector<TChiusuraFiscaleVerdalia> v;
    try {
        Lettura(dati_, [&](zel::db::Transaction& tr) { v = ChiusureFiscali(tr); });
    } catch (const std::exception& e) {
        MessaggioAttenzione(e.what());
        return;
    }
    for (const TChiusuraFiscaleVerdalia& c : v)
        chiusure_.LoadRow({c.ID_CASSA_CHIUSURA_FISCALE, D(c.DATA), c.ORA, c.NOMEDOC, c.SHOPPING_PLUS,
                           c.CORRISPETTIVI_GIORNO, c.NOTE_CREDITO_GIORNO, c.STORNI, c.RETTIFICHE, c.RESI, c.SCONTI,
                           c.MAGGIORAZIONI, c.SCO_FIS_NON_RISCOSSI, c.SCO_FIS_ANNULLATI, c.SCO_FIS_NUMERO,
                           c.SCO_NON_FISCALE, c.NUM_FATTURE, c.TOT_FATTURE});
    chiusure_.First();
    if (prima > 0) chiusure_.Locate("ID_CASSA_CHIUSURA_FISCALE", prima);
}

// Opens the closure window on one closure, or on a new one when ID is -1. The list is reloaded
// afterwards however the window was closed, and f is not used again after ShowModal.
void TFVerdaliaControlli::ApriChiusura(int ID) {
    if (auto* f = dynamic_cast<TFRegCassaChiusura*>(CreaFinestraUnaVolta("TFRegCassaChiusura"))) {
        f->ApriChiusura(ID);
        f->ShowModal();
    }
    ApriChiusure();
}

void TFVerdaliaControlli::btnAggiungiClick() { ApriChiusura(-1); }

void TFVerdaliaControlli::btnModificaClick() {
    // An empty list gives 0, which the test below turns into no action.
    const int id = chiusure_.RecordCount() ? chiusure_.FieldByName("ID_CASSA_CHIUSURA_FISCALE").AsInteger() : 0;
    if (id >= 1) ApriChiusura(id);
}

// Deletes the current closure after confirmation. The id is read from the dataset inside the
// transaction, so the rows must not be touched before that.
void TFVerdaliaControlli::btnCancellaClick() {
    if (chiusure_.RecordCount() == 0) return;
    if (DialogoMessaggio("Attenzione !", "Cancellare chiusura contabile selezionata?", 0, "OK", "Annulla") != 1) return;
    try {
        TTransazioneDati t(dati_);
        CancellaChiusuraFiscale(t.Tr(), chiusure_.FieldByName("ID_CASSA_CHIUSURA_FISCALE").AsInteger());
        t.Commit();
    } catch (const std::exception& e) {
        MessaggioAttenzione(e.what());
        return;
    }
    // Emptied beforehand so that ApriChiusure finds no current row and does not go looking for the
    // closure just deleted.
    chiusure_.EmptyDataSet();
    ApriChiusure();
}

// The tills are read before the grid is touched, so a failed read leaves the rows as they were.
// The flag is up during the loading so that AfterPost does not save what was only read.
void TFVerdaliaControlli::ApriCasse() {
    std::vector<TCassaShoppingPlus> v;
    try {
        Lettura(dati_, [&](zel::db::Transaction& tr) { v = CasseShoppingPlus(tr, 0); });
    } catch (const std::exception& e) {
        MessaggioAttenzione(e.what());
        return;
    }
    carica_ = true;
    casse_.EmptyDataSet();
    for (const TCassaShoppingPlus& c : v) casse_.LoadRow({c.ID_NOMEDOC, c.NOMEDOC, c.SHOPPING_PLUS});
    casse_.First();
    carica_ = false;
}

void TFVerdaliaControlli::ChiudiCasse() {
    // Must come before carica_ is raised: this post is what makes AfterPost save the code still
    // being typed. With the flag already up, it would be dropped without a word.
    if (casse_.State() != zel::db::DataSetState::Browse) casse_.Post();
    carica_ = true;
    casse_.EmptyDataSet();
    carica_ = false;
}

void TFVerdaliaControlli::FormKeyDown(Word& Key, TShiftState) { Esc(*this, Key); }
// Unlike the duplicates window, closing here saves a pending edit, through ChiudiCasse.
void TFVerdaliaControlli::FormClose(TCloseAction& Action) {
    ChiudiCasse();
    Action = caFree;
}

}  // namespace zelvora
