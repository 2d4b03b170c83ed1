/*
 * Drives a window of stock checks, where lists compare computed figures with stored ones and
 * buttons run the matching repairs. A page button goes through MostraPagina, which closes lists of
 * the page being left with Nascondi and loads the new page with Mostra. The Apri methods read a
 * list inside a transaction and hand it to Carica, which also ties a master list to its detail, so
 * moving the row reloads the lower grid. The grids see the datasets through data sources bound
 * once in the constructor. Most repairs end by reading the list again, so the grid shows what is
 * left.
 */
#include "app/stock/windows/U_FControlloMagazzino.h"

#include "app/core/windows/U_Main.h"
#include "app/core/windows/U_Messaggi.h"
#include "app/core/windows/U_RegistroFinestre.h"
#include "app/core/U_GlobaliDB.h"
#include "app/records/U_EditorComuni.h"
#include "app/stock/U_ControlloMagazzino.h"
#include "app/stock/U_Magazzino.h"
#include "app/stock/windows/U_FArticoli.h"
#include "platform/db/Transaction.h"

ZEL_FORM(U_FControlloMagazzino)

namespace zelvora {

using namespace zel::ui;
using zel::db::Dataset;

namespace {
// Runs during static initialisation, so the class is registered before any code asks for the
// window by name. The comma expression only serves to give the constant a value.
const bool registrata = (RegisterWindowClass(&TFControlloMagazino::Classe), true);

// A list read again: the data source follows, and the detail behind it.
void Carica(Dataset& ds, Dataset nuovo, std::function<void()> dettaglio = {}) {
    // The assignment replaces the contents of the same Dataset object, so the data source that
    // points at it stays valid and needs no new binding.
    ds = std::move(nuovo);
    // The handler goes on after the assignment, because it has to belong to the dataset that is
    // now in place. Lists without a detail pass no function and get no handler.
    if (dettaglio) ds.AfterScroll = [dettaglio](Dataset&) { dettaglio(); };
    ds.First();
    // Called directly as well, so the detail is right even if First raises no scroll event, for
    // instance on an empty list, where the detail must be closed.
    if (dettaglio) dettaglio();
}

// Assigns an empty Dataset instead of destroying the member, so data sources keep a valid address.
// Afterwards Active() is the test for "not loaded", as in MostraPagina and Chiave.
void Chiudi(Dataset& ds) { ds = Dataset(); }

// Folds a closed list, an empty list and a null key into 0, which callers take as "no current
// row". A real key of 0 would therefore be treated as missing.
int Chiave(const Dataset& ds, const char* campo) {
    if (!ds.Active() || ds.IsEmpty()) return 0;
    const zel::db::Field f = ds.FieldByName(campo);
    return f.IsNull() ? 0 : f.AsInteger();
}

// Collects one key per row in list order, duplicates included, and gives an empty vector for a
// closed list. It moves the cursor through the whole list and leaves it on the first row, so on a
// list with a detail handler each step could reload the detail.
std::vector<int> Chiavi(Dataset& ds, const char* campo) {
    std::vector<int> v;
    if (!ds.Active()) return v;
    for (ds.First(); !ds.Eof(); ds.Next()) v.push_back(ds.FieldByName(campo).AsInteger());
    ds.First();
    return v;
}

// One grid column: field, title, width and whether it starts visible. The default lets most column
// lists leave the last value out.
struct Col {
    const char *campo, *titolo;
    int larghezza;
    bool visibile = true;
};
// Appends to the columns already there, so the order of calls is the order on screen. Every column
// added here is read-only, since these lists are for checking and not for editing.
void AggiungiColonne(TDBGrid* g, std::initializer_list<Col> colonne) {
    for (const Col& c : colonne) {
        TColumn& col = g->AddColumn(c.campo, c.titolo, c.larghezza);
        col.Visible = c.visibile;
        col.ReadOnly = true;
    }
}
}  // namespace

const TWindowClass& TFControlloMagazino::Classe() {
    using T = TFControlloMagazino;
    // Built once, on the first call, and shared by every instance of the window. The inner lambda
    // lets the long chain of bindings run before the constant is set.
    static const TWindowClassOf<T> c = [] {
        TWindowClassOf<T> c("TFControlloMagazino", zel::forms::U_FControlloMagazzino, "TShapedForm");
        // The strings are the handler names used by the form layout, so renaming a method here
        // leaves its string alone unless the layout changes too.
        c.On("BOrdCliClick", &T::BOrdCliClick).On("BOrdForClick", &T::BOrdForClick)
            .On("BGiacenzaClick", &T::BGiacenzaClick).On("BvarieClick", &T::BvarieClick)
            .On("bOrfaniClick", &T::bOrfaniClick).On("bVenditeClick", &T::bVenditeClick)
            .On("bCarichiClick", &T::bCarichiClick).On("SistemaOrdCliClick", &T::SistemaOrdCliClick)
            .On("SistemaOrdForClick", &T::SistemaOrdForClick).On("CorreggiClick", &T::CorreggiClick)
            .On("RigeneraClick", &T::RigeneraClick).On("RimanenzeClick", &T::RimanenzeClick)
            .On("MagInesistenteClick", &T::MagInesistenteClick).On("ControllaDoppiClick", &T::ControllaDoppiClick)
            .On("RimDoppieClick", &T::RimDoppieClick).On("CercaVenditeClick", &T::CercaVenditeClick)
            .On("SistemaVenditeClick", &T::SistemaVenditeClick).On("CercaCarichiClick", &T::CercaCarichiClick)
            .On("SistemaCarichiClick", &T::SistemaCarichiClick).On("FormClose", &T::FormClose);
        // Ties each named layout component to a member pointer. The constructor uses these
        // pointers without null checks, so they must be filled by LoadForm first.
        c.Component("BOrdCli", &T::BOrdCli).Component("BOrdFor", &T::BOrdFor).Component("BGiacenza", &T::BGiacenza)
            .Component("Bvarie", &T::Bvarie).Component("bOrfani", &T::bOrfani).Component("bVendite", &T::bVendite)
            .Component("bCarichi", &T::bCarichi).Component("Pagine", &T::Pagine).Component("PagineOrfani", &T::PagineOrfani)
            .Component("TordinatoDaCliente", &T::TordinatoDaCliente).Component("TordinatoAFornitore", &T::TordinatoAFornitore)
            .Component("Tgiacenza", &T::Tgiacenza).Component("TVarie", &T::TVarie).Component("TOrfani", &T::TOrfani)
            .Component("TVendite", &T::TVendite).Component("TCarichi", &T::TCarichi)
            .Component("DsOrdCli", &T::DsOrdCli).Component("DsOrdCliDet", &T::DsOrdCliDet)
            .Component("DsOrdFor", &T::DsOrdFor).Component("DsOrdForDet", &T::DsOrdForDet)
            .Component("DsGiacenza", &T::DsGiacenza).Component("DsStoria", &T::DsStoria)
            .Component("DsRisultati", &T::DsRisultati).Component("DsDoppi", &T::DsDoppi)
            .Component("DsOrfaniVendite", &T::DsOrfaniVendite).Component("DsOrfaniCarichi", &T::DsOrfaniCarichi)
            .Component("gOrdCli", &T::gOrdCli).Component("gOrdCliDet", &T::gOrdCliDet).Component("gOrdFor", &T::gOrdFor)
            .Component("gOrdForDet", &T::gOrdForDet).Component("gGiacenza", &T::gGiacenza).Component("gStoria", &T::gStoria)
            .Component("gRisultati", &T::gRisultati).Component("gDoppi", &T::gDoppi)
            .Component("gOrfaniVendite", &T::gOrfaniVendite).Component("gOrfaniCarichi", &T::gOrfaniCarichi)
            .Component("BtnSistemaOrdCli", &T::BtnSistemaOrdCli).Component("BtnSistemaOrdFor", &T::BtnSistemaOrdFor)
            .Component("BtnCorreggi", &T::BtnCorreggi).Component("BtnRigenera", &T::BtnRigenera)
            .Component("BtnRimanenze", &T::BtnRimanenze).Component("BtnMagInesistente", &T::BtnMagInesistente)
            .Component("BtnControllaDoppi", &T::BtnControllaDoppi).Component("BtnRimDoppie", &T::BtnRimDoppie)
            .Component("BtnCercaVendite", &T::BtnCercaVendite).Component("BtnSistemaVendite", &T::BtnSistemaVendite)
            .Component("BtnCercaCarichi", &T::BtnCercaCarichi).Component("BtnSistemaCarichi", &T::BtnSistemaCarichi)
            .Component("LabVendite", &T::LabVendite).Component("LabCarichi", &T::LabCarichi)
            .Component("Progresso", &T::Progresso);
        return c;
    }();
    return c;
}

// The results list lives in memory, with fields fixed here; ControllaDoppiClick loads its rows by
// position, so the order ID, TABELLA, RISULTATO, N must stay the same in both places.
TFControlloMagazino::TFControlloMagazino(TComponent* AOwner, const TAmbienteMagazzino& amb)
    : TShapedForm(AOwner),
      amb_(amb),
      risultati_(zel::db::FieldDefs{{"ID", zel::db::FieldType::Integer},
                                    {"TABELLA", zel::db::FieldType::String, 30},
                                    {"RISULTATO", zel::db::FieldType::String, 30},
                                    {"N", zel::db::FieldType::Integer}}) {
    (void)registrata;
    // Must come before everything that touches a control, because it creates the components and
    // fills the member pointers.
    LoadForm(*this, Classe());
    if (TZelBmp* bmp = FormMain ? FormMain->ZelBmp() : nullptr) ColoraBottoni(*this, *bmp);
    int anno = 0, m = 0, g = 0;
    zel::DecodeDate(zel::Date(), anno, m, g);
    // Fallback start of the fiscal year: 1 January of the current year, so a window opened on 20
    // May 2024 starts with 1 January 2024. The company setting replaces it only when it is not the
    // empty date.
    InizioEsercizio = zel::EncodeDate(anno, 1, 1);
    // The company's fiscal year, when the program gives its settings.
    if (TVariabiliDB* v = amb_.VarDB ? amb_.VarDB() : nullptr; v && v->InizioEsercizio() != zel::TDateTime())
        InizioEsercizio = v->InizioEsercizio();
    Colonne();
    // The sources get the addresses of member datasets that are still empty. Later loads change
    // the contents behind these addresses, so this binding is done only once.
    DsOrdCli->SetDataSet(&ordCli_);
    DsOrdCliDet->SetDataSet(&ordCliDet_);
    DsOrdFor->SetDataSet(&ordFor_);
    DsOrdForDet->SetDataSet(&ordForDet_);
    DsGiacenza->SetDataSet(&giacenza_);
    DsStoria->SetDataSet(&storia_);
    DsRisultati->SetDataSet(&risultati_);
    DsDoppi->SetDataSet(&doppi_);
    DsOrfaniVendite->SetDataSet(&orfaniVendite_);
    DsOrfaniCarichi->SetDataSet(&orfaniCarichi_);
    BOrdCli->SetDown(true);
    // Loads the first page explicitly. MostraPagina lets this call through even if the layout
    // already has that page active, because ordCli_ is not open yet.
    MostraPagina(TordinatoDaCliente);
}

TFControlloMagazino::~TFControlloMagazino() {
    // Members are destroyed before the base class, so the datasets go before anything the form
    // base still holds. Detaching first keeps the data sources from pointing at destroyed
    // datasets. The null test covers a component that was not bound.
    for (TDataSource* d : {DsOrdCli, DsOrdCliDet, DsOrdFor, DsOrdForDet, DsGiacenza, DsStoria, DsRisultati, DsDoppi,
                           DsOrfaniVendite, DsOrfaniCarichi})
        if (d) d->SetDataSet(nullptr);
}

// Sets up columns, cell styles and footers for all the grids. The order matters: the "<<<" column
// is added first to be column 0, and the steps that loop over columns need them to exist already.
void TFControlloMagazino::Colonne() {
    // "<<<" on the item lists: the item editor shows the row's item.
    const auto vai = [this](TDBGrid* g, Dataset& lista) {
        // Bound to ID_AAA only to have a field; the text shown is fixed. The click handler
        // recognises the column by its title, so changing "Vai" here means changing it in the test
        // below as well.
        TColumn& c = g->AddColumn("ID_AAA", "Vai", 40);
        c.ReadOnly = true;
        c.OnGetText = [](const zel::db::Field&) { return std::string("<<<"); };
        // The list is captured by reference, which holds because it is a member of the window.
        // Clicks on the other columns do nothing.
        g->OnCellClick = [this, &lista](TColumn& col) {
            if (col.Title == "Vai") Vai(lista);
        };
    };
    vai(gOrdCli, ordCli_);
    AggiungiColonne(gOrdCli, {{"ARTICOLO", "Descrizione", 300}, {"SALDO", "Ordine cliente calcolato", 140},
                              {"ORD_CLI", "Ordine cliente", 110}, {"CODA", "Cod.alfanumerico", 100, false},
                              {"CODN", "Cod.Numerico", 100, false}, {"ORDINATO", "Ordinato", 80, false},
                              {"CONSEGNATO", "Consegnato", 80, false}});
    AggiungiColonne(gOrdCliDet, {{"NOMEDOC", "Nome Doc", 120}, {"CLIENTE", "Cliente", 200}, {"NUMDOC", "N° doc", 60},
                                 {"DATDOC", "Data doc", 80}, {"ORDINATO", "Ordinato", 80}, {"CONSEGNATO", "Consegnato", 80},
                                 {"SALDO", "Saldo", 80}, {"STOP_ORDINE", "Esaudito", 60}});
    vai(gOrdFor, ordFor_);
    AggiungiColonne(gOrdFor, {{"ARTICOLO", "Descrizione", 300}, {"ORD_FOR_CALC", "Ord. Fornitore Calc.", 140},
                              {"ORD_FOR", "Ord. Fornitore", 110}, {"CODA", "Cod.alfanumerico", 100, false},
                              {"CODN", "Cod.Numerico", 100, false}, {"SALDO", "Saldo", 80, false}});
    AggiungiColonne(gOrdForDet, {{"DATA", "Data Doc.", 80}, {"NUM", "Num Doc", 60}, {"NDOCALFA", "Alfa Doc", 60},
                                 {"FORNITORE", "Fornitore", 200}, {"PREZZO", "Prezzo", 80}, {"ORDINATO", "Ordinato", 80},
                                 {"RICEVUTO", "Ricevuto", 80}, {"SALDO", "Saldo", 80}, {"STOP_ORDINE", "Esaudito", 60}});
    vai(gGiacenza, giacenza_);
    AggiungiColonne(gGiacenza, {{"D", "D", 30}, {"CODA", "Cod.alfanumerico", 100}, {"CODN", "Cod.Numerico", 100},
                                {"ARTICOLO", "Descrizione", 300}, {"G_C", "Saldo movimenti", 110},
                                {"GIACENZA", "Giacenza", 100}});
    AggiungiColonne(gStoria, {{"NOMEDOC", "Nome doc.", 120}, {"NUMDOC", "N° doc.", 60}, {"DATDOC", "Data", 80},
                              {"DESCRIZIONECS", "Movimento", 130}, {"CF", "Cliente/Fornitore", 200},
                              {"MAGAZZINO", "Magazzino", 100}, {"QUAN", "quantità", 80}, {"PREZZO", "Prezzo", 80, false}});
    AggiungiColonne(gRisultati, {{"TABELLA", "Tabella", 120}, {"RISULTATO", "Risultato", 160}, {"N", "N°", 60}});
    AggiungiColonne(gDoppi, {{"ID_AAA", "ID_AAA", 60}, {"N", "N", 40}, {"ID_M", "Magazzino", 70}, {"PREZZO", "Prezzo", 80},
                             {"QUAN", "Q.tà", 70}, {"CODA", "Cod.Alfa", 100}, {"CODN", "Cod.Num", 100},
                             {"DES", "Descrizione", 260}});
    // Both orphan grids share one layout, but the quantity field is called QUANTITA in the sales
    // list and QUAN in the loads list.
    for (TDBGrid* g : {gOrfaniVendite, gOrfaniCarichi})
        AggiungiColonne(g, {{"CODN", "Cod. num", 100}, {"CODA", "Cod. Alfa", 100}, {"DES", "Descrizione", 300},
                             {g == gOrfaniVendite ? "QUANTITA" : "QUAN", "Q.tà", 70}, {"PREZZO", "Prezzo", 80}});
    gOrfaniVendite->AddColumn("DOCUMENTO", "Documento", 220).ReadOnly = true;
    // The closing balance row shows its balance only, every other row a blank
    // balance; it is drawn in the shared totals style.
    const auto stile = [](const char* nome) {
        // If the shared style is not found, the default cell style is returned, so the grid still
        // draws.
        TCellStyle c;
        if (const std::optional<TStile> s = StileComune(nome, TColoriGriglia{})) {
            c.Color = s->Sfondo;
            c.TextColor = s->Testo;
            c.Bold = s->Grassetto;
        }
        return c;
    };
    const TCellStyle totali = stile("StileTotali"), errore = stile("StileErrore");
    // Applied to the two order detail grids, whose lists carry a RIGA_SALDO field. The styles and
    // the dataset pointer are captured by value, since the handlers run long after this method has
    // returned.
    const auto saldo = [totali](TDBGrid* g, Dataset* ds) {
        for (int i = 0; i < g->ColumnCount(); ++i) {
            TColumn& c = g->Columns(i);
            if (c.FieldName == "SALDO") continue;
            // A field alone does not tell which kind of row it is on, so the handler asks the
            // dataset for RIGA_SALDO. With 1 there, every column but SALDO comes out blank; null
            // values are blank on every row.
            c.OnGetText = [ds](const zel::db::Field& f) {
                if (ds->FieldByName("RIGA_SALDO").AsInteger() == 1 || f.IsNull()) return std::string();
                return f.AsString();
            };
        }
        g->OnGetContentStyle = [totali](const Dataset& r, const TColumn*, TCellStyle& s) {
            if (r.FieldByName("RIGA_SALDO").AsInteger() == 1) s = totali;
        };
        g->SetFooterVisible(true);
    };
    saldo(gOrdCliDet, &ordCliDet_);
    saldo(gOrdForDet, &ordForDet_);
    // Footers: the lines' quantities and the balance (the closing row's only).
    const auto somma = [](TDBGrid* g, std::initializer_list<std::string_view> campi) {
        // Matches columns by field name, so moving columns does not disturb the totals, and a name
        // that is not in the grid is simply passed over.
        for (int i = 0; i < g->ColumnCount(); ++i)
            for (std::string_view f : campi)
                if (g->Columns(i).FieldName == f) g->Columns(i).Summary = skSum;
    };
    somma(gOrdCliDet, {"ORDINATO", "CONSEGNATO", "SALDO"});
    somma(gOrdForDet, {"ORDINATO", "SALDO"});
    somma(gStoria, {"QUAN"});
    for (TDBGrid* g : {gOrdFor, gGiacenza, gStoria}) g->SetFooterVisible(true);
    // Column 0 is the "<<<" column in both grids, so the number of items appears under it.
    for (TDBGrid* g : {gOrdFor, gGiacenza}) g->Columns(0).Summary = skCount;
    // Colours only the D cell, and only when its value is 1. The column pointer is tested because
    // the handler may be asked for a style without a column.
    gGiacenza->OnGetContentStyle = [errore](const Dataset& r, const TColumn* c, TCellStyle& s) {
        if (c && c->FieldName == "D" && !r.FieldByName("D").IsNull() && r.FieldByName("D").AsInteger() == 1) s = errore;
    };
}

// ---- pages

void TFControlloMagazino::MostraPagina(TTabSheet* p) {
    // Pressing the button of the page already shown does nothing, so it does not reload the list.
    // The exception is the customer orders page with ordCli_ closed, which is the state when the
    // window opens.
    TTabSheet* prima = Pagine->ActivePage();
    if (prima == p && (ordCli_.Active() || p != TordinatoDaCliente)) return;
    if (prima && prima != p) Nascondi(prima);
    Pagine->SetActivePage(p);
    Mostra(p);
}

// Frees lists that the next visit reads again through Mostra. Closing a master does not run its
// detail handler, which is why ordForDet_ and storia_ are closed by name. risultati_ is left
// alone, since it keeps its own field definitions and its last results.
void TFControlloMagazino::Nascondi(TTabSheet* p) {
    if (p == TordinatoDaCliente) Chiudi(ordCli_);
    else if (p == TordinatoAFornitore) {
        Chiudi(ordFor_);
        Chiudi(ordForDet_);
    } else if (p == Tgiacenza) {
        Chiudi(giacenza_);
        Chiudi(storia_);
    } else if (p == TVarie) Chiudi(doppi_);
    else if (p == TOrfani) Chiudi(orfaniVendite_);
}

// Loads a page when it is entered. Some pages do work on the data before the list is read, so
// opening them is more than a display step.
void TFControlloMagazino::Mostra(TTabSheet* p) {
    if (p == TordinatoDaCliente) ApriOrdCli();
    else if (p == TordinatoAFornitore) {
        // Lines whose order is gone: removed only when the user agrees.
        int orfane = 0;
        // Only a count is taken inside the read; the question and the deletion come after it has
        // ended, so no transaction of this read waits for the user. Without a Chiedi callback
        // nothing is deleted.
        Lettura(amb_.Record.Connessione(), [&](zel::db::Transaction& tr) { orfane = RigheOrdiniSenzaOrdine(tr); });
        if (orfane > 0 && amb_.Chiedi &&
            amb_.Chiedi("Ci sono " + std::to_string(orfane) +
                        " righe di ordini fornitori senza il loro ordine: le elimino ?"))
            EliminaRigheOrdiniSenzaOrdine(amb_.Record.Connessione());
        ApriOrdFor();
    } else if (p == Tgiacenza) {
        // Runs at every entry to this page, ahead of the read, so the list reflects its effect.
        AzzeraGiacenzeNulle(amb_.Record.Connessione());
        ApriGiacenza();
    } else if (p == TVarie) ApriDoppi();
    else if (p == TOrfani) {
        // Entering the page starts no search: the captions are cleared and the sales tab is
        // brought forward. The lists are filled by the search and repair buttons.
        LabVendite->SetCaption("");
        LabCarichi->SetCaption("");
        bVendite->SetDown(true);
        MostraVendite();
    }
}

// The main buttons go through MostraPagina, so lists are closed and loaded with the page. The two
// orphan buttons only change the inner tab and read nothing.
void TFControlloMagazino::BOrdCliClick() { MostraPagina(TordinatoDaCliente); }
void TFControlloMagazino::BOrdForClick() { MostraPagina(TordinatoAFornitore); }
void TFControlloMagazino::BGiacenzaClick() { MostraPagina(Tgiacenza); }
void TFControlloMagazino::BvarieClick() { MostraPagina(TVarie); }
void TFControlloMagazino::bOrfaniClick() { MostraPagina(TOrfani); }
void TFControlloMagazino::bVenditeClick() { MostraVendite(); }
void TFControlloMagazino::bCarichiClick() { PagineOrfani->SetActivePage(TCarichi); }
void TFControlloMagazino::MostraVendite() { PagineOrfani->SetActivePage(TVendite); }

// ---- lists

void TFControlloMagazino::ApriOrdCli() {
    Dataset d;
    UnitaDiLavoro(amb_.Record.Connessione(), [&](zel::db::Transaction& tr) { d = LeggiControlloOrdiniClienti(tr); });
    Carica(ordCli_, std::move(d), [this] { DettaglioOrdCli(); });
}

// Runs each time the master row changes. With no current item the detail is closed, so it never
// shows the lines of an item that is no longer selected.
void TFControlloMagazino::DettaglioOrdCli() {
    const int id = Chiave(ordCli_, "ID_AAA");
    if (id == 0) return Chiudi(ordCliDet_);
    Dataset d;
    Lettura(amb_.Record.Connessione(), [&](zel::db::Transaction& tr) { d = LeggiOrdinatoCliente(tr, id); });
    Carica(ordCliDet_, std::move(d));
}

void TFControlloMagazino::ApriOrdFor() {
    Dataset d;
    UnitaDiLavoro(amb_.Record.Connessione(), [&](zel::db::Transaction& tr) { d = LeggiControlloOrdiniFornitori(tr); });
    Carica(ordFor_, std::move(d), [this] { DettaglioOrdFor(); });
}

void TFControlloMagazino::DettaglioOrdFor() {
    const int id = Chiave(ordFor_, "ID_AAA");
    if (id == 0) return Chiudi(ordForDet_);
    Dataset d;
    Lettura(amb_.Record.Connessione(), [&](zel::db::Transaction& tr) { d = LeggiOrdinatoFornitore(tr, id); });
    Carica(ordForDet_, std::move(d));
}

// The first row's movements are loaded at once, because Carica calls DettaglioStoria after placing
// the cursor.
void TFControlloMagazino::ApriGiacenza() {
    Dataset d;
    Lettura(amb_.Record.Connessione(), [&](zel::db::Transaction& tr) { d = LeggiControlloGiacenza(tr); });
    Carica(giacenza_, std::move(d), [this] { DettaglioStoria(); });
}

void TFControlloMagazino::DettaglioStoria() {
    const int id = Chiave(giacenza_, "ID_AAA");
    if (id == 0) return Chiudi(storia_);
    Dataset d;
    Lettura(amb_.Record.Connessione(), [&](zel::db::Transaction& tr) { d = LeggiStoriaArticolo(tr, id); });
    Carica(storia_, std::move(d));
}

void TFControlloMagazino::ApriDoppi() {
    Dataset d;
    Lettura(amb_.Record.Connessione(), [&](zel::db::Transaction& tr) { d = LeggiRimanenzeDoppie(tr); });
    Carica(doppi_, std::move(d));
}

// Takes the item from the list's current row. If the window found is not an item editor, or there
// is none, the cast gives null and the click has no effect.
void TFControlloMagazino::Vai(Dataset& lista) {
    const int id = Chiave(lista, "ID_AAA");
    if (id == 0) return;
    if (auto* ed = dynamic_cast<TFArticoli*>(IstanzaFinestra("TFArticoli"))) ed->Mostra(id);
}

// ---- repairs

void TFControlloMagazino::SistemaOrdCliClick() {
    TFunzioniMagazzino(amb_.Record).SistemaOrdiniClienti(true);
    ApriOrdCli();
}

// The list is read again after a failure too, so the grid shows the data as it really stands. The
// closing message appears only when the correction raised no error; a failure is reported with the
// exception's text.
void TFControlloMagazino::SistemaOrdForClick() {
    bool fatto = true;
    try {
        CorreggiOrdiniFornitori(amb_.Record.Connessione());
    } catch (const std::exception& e) {
        fatto = false;
        Avvisa(amb_.Record.Avviso, e.what());
    }
    ApriOrdFor();
    if (fatto && amb_.Record.Messaggio) amb_.Record.Messaggio("ho sistemato l'ordinato a fornitore");
}

void TFControlloMagazino::CorreggiClick() {
    // Every item's total and warehouse rows from its counting movements, locations kept.
    if (!amb_.Chiedi ||
        !amb_.Chiedi("Ricalcolo la giacenza di tutti gli articoli e dei loro magazzini dai movimenti ?"))
        return;
    gGiacenza->SetEnabled(false);
    // Enables the grid again when the method ends, even through an exception. It is declared right
    // after the disabling, so there is no gap, and the grid stays disabled until the reload and
    // the message are done.
    struct Riabilita {
        TDBGrid* g;
        ~Riabilita() { g->SetEnabled(true); }
    } riabilita{gGiacenza};
    TFunzioniMagazzino(amb_.Record).RicalcolaTutteLeGiacenze();
    ApriGiacenza();
    if (amb_.Record.Messaggio) amb_.Record.Messaggio("giacenze sistemate");
}

// If the rebuild throws, neither the recalculation nor the reload is reached.
void TFControlloMagazino::RigeneraClick() {
    TFunzioniMagazzino f(amb_.Record);
    f.RigeneraScarichi();
    // The rebuild writes no stock: the totals follow the rebuilt movements.
    f.RicalcolaTutteLeGiacenze();
    ApriGiacenza();
}

void TFControlloMagazino::RimanenzeClick() {
    // Passes the fiscal year start worked out in the constructor: the company's own date, or 1
    // January when none is set.
    TFunzioniMagazzino(amb_.Record).RimanenzeIniziali(InizioEsercizio);
    ApriGiacenza();
}

void TFControlloMagazino::MagInesistenteClick() { TFunzioniMagazzino(amb_.Record).SistemaMagazzinoInesistente(true); }

void TFControlloMagazino::ControllaDoppiClick() {
    std::vector<TRisultatoControlloMagazzino> v;
    Lettura(amb_.Record.Connessione(), [&](zel::db::Transaction& tr) { v = ControllaDoppi(tr); });
    // Emptied first, so a second check replaces the earlier results instead of adding to them.
    risultati_.EmptyDataSet();
    int id = 0;
    // ID is a running number made here, not a database key: three results get 1, 2 and 3. The
    // values follow the field order given in the constructor.
    for (const TRisultatoControlloMagazzino& r : v) risultati_.LoadRow({++id, r.TABELLA, r.RISULTATO, r.N});
    risultati_.First();
}

void TFControlloMagazino::RimDoppieClick() {
    EliminaRimanenzeDoppie(amb_.Record.Connessione());
    ApriDoppi();
    if (amb_.Record.Messaggio) amb_.Record.Messaggio("Finito");
}

void TFControlloMagazino::CercaVenditeClick() {
    LabVendite->SetCaption("Attendere l'esecuzione del controllo");
    LabVendite->Invalidate();
    Dataset d;
    Lettura(amb_.Record.Connessione(), [&](zel::db::Transaction& tr) { d = LeggiOrfaniVendite(tr); });
    // No detail function is passed, so Chiavi can later walk this list without causing further
    // reads.
    Carica(orfaniVendite_, std::move(d));
    LabVendite->SetCaption(orfaniVendite_.IsEmpty() ? "Controllo effettuato non ci sono problemi"
                                                    : "Controllo effettuato ci sono orfani");
}

void TFControlloMagazino::SistemaVenditeClick() {
    if (!orfaniVendite_.Active() || orfaniVendite_.IsEmpty()) return;
    // The keys are copied before the repair, because the search that follows replaces the list
    // they come from.
    const std::vector<int> righe = Chiavi(orfaniVendite_, "ID_DOCDET");
    // The bar's range is the number of rows, so 12 orphans give 0 to 12, and each call of the
    // progress function moves it by one.
    Progresso->SetRange(0, static_cast<int>(righe.size()));
    Progresso->SetPosition(0);
    Progresso->SetVisible(true);
    RigeneraOrfaniVendite(amb_.Record.Connessione(), righe, [this] {
        Progresso->StepBy(1);
        Progresso->Invalidate();
    });
    // Searches again instead of assuming success, so the caption below depends on what is really
    // left.
    CercaVenditeClick();
    LabVendite->SetCaption(orfaniVendite_.IsEmpty() ? "Controllo effettuato non ci sono proplemi"
                                                    : "Controllo effettuato ci sono orfani");
    if (amb_.Record.Messaggio) amb_.Record.Messaggio("Problema dovrebbe essere corretto !");
    Progresso->SetVisible(false);
}

void TFControlloMagazino::CercaCarichiClick() {
    LabCarichi->SetCaption("Attendere l'esecuzione del controllo");
    LabCarichi->Invalidate();
    Dataset d;
    Lettura(amb_.Record.Connessione(), [&](zel::db::Transaction& tr) { d = LeggiOrfaniCarichi(tr); });
    Carica(orfaniCarichi_, std::move(d));
    LabCarichi->SetCaption(orfaniCarichi_.IsEmpty() ? "Controllo effettuato non ci sono proplemi"
                                                    : "Controllo effettuato ci sono orfani");
}

void TFControlloMagazino::SistemaCarichiClick() {
    // If no search has been made, the list is closed and Chiavi hands over an empty set of keys.
    // The read that follows still fills the grid and sets the caption.
    EliminaOrfaniCarichi(amb_.Record.Connessione(), Chiavi(orfaniCarichi_, "ID_CARICO_DET"));
    Dataset d;
    Lettura(amb_.Record.Connessione(), [&](zel::db::Transaction& tr) { d = LeggiOrfaniCarichi(tr); });
    Carica(orfaniCarichi_, std::move(d));
    LabCarichi->SetCaption(orfaniCarichi_.IsEmpty() ? "Problema risolto" : "Ci sono ancora problemi");
}

// Closing frees the window instead of hiding it, so the lists and results do not survive until the
// next opening.
void TFControlloMagazino::FormClose(TCloseAction& Action) { Action = caFree; }

}  // namespace zelvora
