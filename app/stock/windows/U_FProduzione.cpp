/*
 * Drives the production order window, which shows one order at a time with the items produced and
 * the components consumed for it. Navigation fills testa_, then MostraRighe reads prodotti_ and
 * scaricati_ and copies them in the same order into the datasets behind the two grids, so a grid
 * row number leads to its stored row. A grid edit fires the field's change handler, which writes
 * through Scrivi and then shows again what is stored. Header edits stay in the window until the
 * header is saved. carica_ is up while code fills the datasets, so that the handlers react only to
 * the user's changes.
 */
#include "app/stock/windows/U_FProduzione.h"

#include "app/core/windows/U_Messaggi.h"
#include "app/stock/windows/U_ApriMagazzino.h"

#include <algorithm>
#include <filesystem>
#include <map>

#include "app/core/U_FunzioniGlobali.h"
#include "app/core/U_GlobaliDB.h"
#include "app/core/windows/U_ImportiDigitati.h"
#include "app/core/windows/U_Main.h"
#include "app/core/windows/U_RegistroFinestre.h"
#include "app/core/windows/U_ZelFunctionGriglie.h"
#include "app/records/U_EditorComuni.h"
#include "app/records/U_ObjLotto.h"
#include "app/records/windows/U_ComuniForm.h"
#include "app/records/windows/U_RicercaPop.h"
#include "app/reports/U_DialoghiComuni.h"
#include "app/reports/U_ModelliDocumento.h"
#include "app/reports/U_ModuloReport.h"
#include "app/reports/U_ReportFunction.h"
#include "app/reports/windows/U_NotaCliente.h"
#include "app/reports/windows/U_Stampa.h"
#include "app/stock/U_CassettoOrdini.h"
#include "app/stock/U_GestioneLotti.h"
#include "app/stock/windows/U_FCTRLLotto.h"
#include "app/stock/windows/U_FDistinta.h"
#include "platform/core/ScopeGuard.h"
#include "platform/core/Text.h"
#include "platform/db/DbError.h"
#include "platform/db/Statement.h"
#include "platform/db/Transaction.h"
#include "app/stock/windows/internal/Produzione.h"

ZEL_FORM(U_FProduzione_nuova)

namespace zelvora {

using namespace produzione;

using namespace zel::ui;
using zel::Currency;

namespace {
// The key a navigator button moves to: the first of `sql`, with the shown one as :K.
int ChiaveNavigata(TSQLConnection& c, const char* sql, int corrente) {
    // Stays 0 when the query finds no row, as when asking for the order before the first; Vai
    // takes 0 as "do not move".
    int id = 0;
    Lettura(c, [&](zel::db::Transaction& tr) {
        zel::db::Statement st(tr, sql);
        // The first and last queries have no :K, so the parameter is set only where the SQL names
        // it.
        if (st.HasParam("K")) st.Set("K", corrente);
        if (st.Next()) id = st.GetInt(0);
    });
    return id;
}

}  // namespace

// The comma operator runs the six registrations for their effect and leaves the constant true.
// They take the address of Classe, so a class description is built only when somebody calls it.
const bool produzione::registrate = (RegisterWindowClass(&TFProduzione_nuova::Classe),
                                     RegisterWindowClass(&TFProduzioneArticolo::Classe), RegisterWindowClass(&TFProduzione::Classe),
                                     RegisterWindowClass(&TFRicercaProduzioneNuova::Classe),
                                     RegisterWindowClass(&TFCassettoProduzioneNuova::Classe),
                                     RegisterWindowClass(&TFCassettoProduzione::Classe), true);

// Pairs the names of handlers and components with members of the window. The description is a
// static local, built once on the first call, so the returned reference stays valid. A new button
// needs its pointer in Component and its handler in On.
const TWindowClass& TFProduzione_nuova::Classe() {
    using T = TFProduzione_nuova;
    static const TWindowClassOf<T> c = [] {
        TWindowClassOf<T> c("TFProduzione_nuova", zel::forms::U_FProduzione_nuova, "TShapedForm");
        c.On("PrimoClick", &T::PrimoClick).On("PrecClick", &T::PrecClick).On("SuccClick", &T::SuccClick)
            .On("UltimoClick", &T::UltimoClick).On("NuovoClick", &T::NuovoClick).On("SalvaClick", &T::SalvaClick)
            .On("CancellaClick", &T::CancellaClick).On("InserisciProdottoClick", &T::InserisciProdottoClick)
            .On("CancellaProdottoClick", &T::CancellaProdottoClick).On("CercaClick", &T::CercaClick)
            .On("CassettoClick", &T::CassettoClick).On("FormClose", &T::FormClose)
            .On("NSERIEKeyDown", &T::NSERIEKeyDown).On("AggiungiScaricoClick", &T::AggiungiScaricoClick)
            .On("CancellaScaricoClick", &T::CancellaScaricoClick).On("StampaClick", &T::StampaClick)
            .On("NotaClienteClick", &T::NotaClienteClick).On("PaginaClick", &T::PaginaClick)
            .On("EseguiReportClick", &T::EseguiReportClick);
        c.Component("BtnStampa", &T::BtnStampa).Component("BtnNotaCliente", &T::BtnNotaCliente);
        c.Component("BtnPagPrincipale", &T::BtnPagPrincipale).Component("BtnPagReport", &T::BtnPagReport)
            .Component("BtnPagAltro", &T::BtnPagAltro).Component("PaginaPrincipale", &T::PaginaPrincipale)
            .Component("PaginaReport", &T::PaginaReport).Component("PaginaAltro", &T::PaginaAltro)
            .Component("GrigliaReportAggiuntivi", &T::GrigliaReportAggiuntivi).Component("cxReport", &T::cxReport)
            .Component("BtnReportAnteprima", &T::BtnReportAnteprima).Component("BtnReportStampa", &T::BtnReportStampa)
            .Component("BtnReportModifica", &T::BtnReportModifica);
        c.Component("BtnAggiungiScarico", &T::BtnAggiungiScarico).Component("BtnCancellaScarico", &T::BtnCancellaScarico)
            .Component("DsSceltaScarico", &T::DsSceltaScarico).Component("ArticoloScarico", &T::ArticoloScarico)
            .Component("QuanScarico", &T::QuanScarico).Component("DsCliente", &T::DsCliente)
            .Component("ID_CLI", &T::ID_CLI).Component("RAG", &T::RAG);
        c.Component("BtnCerca", &T::BtnCerca).Component("BtnCassetto", &T::BtnCassetto).Component("NSERIE", &T::NSERIE);
        c.Component("BtnPrimo", &T::BtnPrimo).Component("BtnPrec", &T::BtnPrec).Component("BtnSucc", &T::BtnSucc)
            .Component("BtnUltimo", &T::BtnUltimo).Component("BtnNuovo", &T::BtnNuovo).Component("BtnSalva", &T::BtnSalva)
            .Component("BtnCancella", &T::BtnCancella).Component("BtnInserisciProdotto", &T::BtnInserisciProdotto)
            .Component("BtnCancellaProdotto", &T::BtnCancellaProdotto).Component("DATA", &T::DATA).Component("N", &T::N)
            .Component("DESCRIZIONE", &T::DESCRIZIONE).Component("NOTE", &T::NOTE)
            .Component("DsProdotti", &T::DsProdotti).Component("DsScaricati", &T::DsScaricati)
            .Component("GrigliaProdotti", &T::GrigliaProdotti).Component("GrigliaScaricati", &T::GrigliaScaricati)
            .Component("TOTALE", &T::TOTALE);
        return c;
    }();
    return c;
}

// The steps depend on each other: the layout is loaded first, then the datasets are attached, the
// columns made, the handlers hung on the fields, and only at the end is an order shown. Showing
// one earlier would fill grids whose columns and handlers are not yet in place.
TFProduzione_nuova::TFProduzione_nuova(TComponent* AOwner, const TAmbienteMagazzino& amb)
    : TShapedForm(AOwner),
      amb_(amb),
      dsProdotti_(CampiProdotti()),
      dsScaricati_(CampiScaricati()),
      sceltaScarico_(zel::db::Dataset::CreateInMemory(
          {{"ID_AAA", zel::db::FieldType::Integer}, {"ARTICOLO", zel::db::FieldType::String, 80}})),
      cliente_(zel::db::Dataset::CreateInMemory({{"ID_CLI", zel::db::FieldType::Integer}})) {
    (void)registrate;
    // The component pointers bound in Classe are filled here; the lines below use them without a
    // null check.
    LoadForm(*this, Classe());
    // The customer box edits a field, and a field needs a row: this one row lasts as long as the
    // window and only its value changes.
    cliente_.Append();
    DsCliente->SetDataSet(&cliente_);
    if (TFComuniForm* c = FComuni()) ID_CLI->SetRepositoryItem(c->Item("cxPopCCC"));
    // A customer chosen is the order's; its name shows beside it.
    cliente_.FieldByName("ID_CLI").SetOnChange([this](zel::db::Field f) {
        // MostraCliente writes ID_CLI back into this same field, so without the flag the handler
        // would call itself again.
        if (carica_) return;
        // The choice goes into testa_ only; it reaches the database when the header is saved. An
        // emptied box becomes 0, which stands for no customer throughout the window.
        testa_.ID_CLI = f.IsNull() ? 0 : f.AsInteger();
        MostraCliente();
        // A customer whose note is meant for production shows it at once.
        if (testa_.ID_CLI < 1) return;
        // When the note cannot be read the user gets the message, nota stays false and the
        // customer remains chosen.
        bool nota = false;
        try {
            nota = LeggiNotaProduzione(amb_.Record.Connessione(), testa_.ID_CLI).Visualizza;
        } catch (const std::exception& e) {
            if (amb_.Record.Avviso) amb_.Record.Avviso(e.what());
        }
        if (nota) NotaClienteClick();
    });
    DsProdotti->SetDataSet(&dsProdotti_);
    DsScaricati->SetDataSet(&dsScaricati_);
    sceltaScarico_.Append();
    DsSceltaScarico->SetDataSet(&sceltaScarico_);
    if (TFComuniForm* c = FComuni()) ArticoloScarico->SetRepositoryItem(c->Item("cxPopAAA"));
    // ScegliScarico sets this field again, which carica_ keeps from looping. An emptied field is
    // skipped, since there is no item to look up.
    sceltaScarico_.FieldByName("ID_AAA").SetOnChange([this](zel::db::Field f) {
        if (!carica_ && !f.IsNull()) ScegliScarico(f.AsInteger());
    });
    // Set on each column as it is made: a later AddColumn may move the grid's columns.
    TEditRepositoryItem* magazzini = FComuni() ? FComuni()->Lookup("LkMagazzino") : nullptr;
    GrigliaProdotti->AddColumn("CODA", "Cod. alfanumerico", 100);
    GrigliaProdotti->AddColumn("CODN", "Cod numerico", 100);
    GrigliaProdotti->AddColumn("DES", "Descrizione", 300);
    GrigliaProdotti->AddColumn("QUAN", "Quantità", 80);
    GrigliaProdotti->AddColumn("PREZZO", "Prezzo", 80);
    GrigliaProdotti->AddColumn("ID_M", "Magazzino", 100).RepositoryItem = magazzini;
    GrigliaProdotti->AddColumn("LOTTO", "N° lotto", 80);
    GrigliaProdotti->AddColumn("NSERIE", "N° serie", 80);
    GrigliaProdotti->AddColumn("ALTRO_LOTTO", "Lotto altro", 80);
    GrigliaProdotti->AddColumn("DATA_LOTTO", "Lotto data", 80);
    GrigliaScaricati->AddColumn("CODA", "Cod. alfanumerico", 100);
    GrigliaScaricati->AddColumn("CODN", "Cod. numerico", 100);
    GrigliaScaricati->AddColumn("DES", "Articolo", 280);
    GrigliaScaricati->AddColumn("UM", "U.m.", 40);
    GrigliaScaricati->AddColumn("ID_M", "Magazzino", 100).RepositoryItem = magazzini;
    GrigliaScaricati->AddColumn("QUAN", "Q.tà", 70);
    GrigliaScaricati->AddColumn("PREZZO", "Prezzo", 70);
    GrigliaScaricati->AddColumn("IMPONIBILE", "Imponibile", 80);
    GrigliaScaricati->AddColumn("LOTTO", "N° lotto", 80);
    GrigliaScaricati->AddColumn("DATA_LOTTO", "Data lotto", 80);
    GrigliaScaricati->AddColumn("NSERIE", "N° Serie", 80);
    GrigliaScaricati->AddColumn("ALTRO_LOTTO", "Altro lotto", 80);
    // Quantity, cost and warehouse are edited in their cells; a produced row's batch through the shared
    // batch drop-down (every batch of the item), a consumed row's through the chooser over
    // the batches in stock.
    for (TDBGrid* g : {GrigliaProdotti, GrigliaScaricati})
        for (int i = 0; i < g->ColumnCount(); ++i) {
            // The reference is taken only now that both grids have all their columns, and it is
            // not kept beyond one turn of the loop.
            TColumn& c = g->Columns(i);
            const bool lotto = c.FieldName == "LOTTO" || c.FieldName == "NSERIE" || c.FieldName == "ALTRO_LOTTO" ||
                               c.FieldName == "DATA_LOTTO";
            // Only the batch columns, quantity, price and warehouse stay open to editing. This
            // also locks DES, which is opened again further down once the item search is attached;
            // without the shared form it stays locked.
            c.ReadOnly = !lotto && c.FieldName != "QUAN" && c.FieldName != "PREZZO" && c.FieldName != "ID_M";
            if (TFComuniForm* comuni = FComuni(); lotto && comuni && g == GrigliaProdotti)
                c.RepositoryItem = comuni->Item("PopLotto");
        }
    // Consumed rows choose their batch through this control, so the loop above gives the PopLotto
    // drop-down to the produced grid alone.
    LottiScaricati = new TFCTRLLotto(this, amb_);
    LottiScaricati->SetGriglia(GrigliaScaricati, "PRODUZIONE_SCARICO");
    LottiScaricati->SetmodalitaDefault(TModalitaLotto::mdPositivi);
    // The chooser lists the batches in the order of the column it is opened from.
    for (const auto& [campo, ordine] : {std::pair<const char*, const char*>{"LOTTO", "LOTTO"}, {"NSERIE", "NSERIE"},
                                        {"ALTRO_LOTTO", "ALTRO"}, {"DATA_LOTTO", "DATA"}})
        LottiScaricati->ServiColonna(campo, ordine);
    // The columns as the user left them.
    if (amb_.FileGriglie) fileGriglie_ = amb_.FileGriglie();
    // The saved layout is applied after all the columns exist. With no file name the widths and
    // order given above remain.
    if (!fileGriglie_.empty()) {
        ApriGriglia(*GrigliaProdotti, kVistaProdotti, fileGriglie_);
        ApriGriglia(*GrigliaScaricati, kVistaScaricati, fileGriglie_);
    }
    // Six handlers, three fields for each grid, all calling ValoreCambiato, which compares all
    // three values and so need not know which field fired. prodotto is captured by value because
    // the loop variable is gone by the time a handler runs.
    for (bool prodotto : {true, false})
        for (const char* campo : {"QUAN", "PREZZO", "ID_M"})
            (prodotto ? dsProdotti_ : dsScaricati_).FieldByName(campo).SetOnChange([this, prodotto](zel::db::Field) {
                ValoreCambiato(prodotto);
            });
    // ID_LOTTO is the field that decides a row's batch; the four visible batch columns are only
    // refilled from it by LottoCambiato.
    dsProdotti_.FieldByName("ID_LOTTO").SetOnChange([this](zel::db::Field) { LottoCambiato(true); });
    dsScaricati_.FieldByName("ID_LOTTO").SetOnChange([this](zel::db::Field) { LottoCambiato(false); });
    // An item chosen in a stored row's item cell replaces the row's item at once.
    dsProdotti_.FieldByName("ID_AAA").SetOnChange([this](zel::db::Field) { ArticoloCambiato(true); });
    dsScaricati_.FieldByName("ID_AAA").SetOnChange([this](zel::db::Field) { ArticoloCambiato(false); });
    if (TFComuniForm* c = FComuni()) {
        TPannelloRicerca::TOpzioniArticolo opz;
        if (TVariabiliDB* v = amb_.VarDB ? amb_.VarDB() : nullptr) opz.DecimaliQuantita = v->DecimaliQuantita();
        RicercaProdotti = c->RicercaArticolo(this, GrigliaProdotti, "DES", opz);
        RicercaScaricati = c->RicercaArticolo(this, GrigliaScaricati, "DES", opz);
        // The item cell is edited only through its search, never typed over.
        for (TDBGrid* g : {GrigliaProdotti, GrigliaScaricati})
            for (int i = 0; i < g->ColumnCount(); ++i)
                if (g->Columns(i).FieldName == "DES") g->Columns(i).ReadOnly = false;
    }
    // A batch text or date emptied in its cell unlinks the row's batch.
    for (zel::db::Dataset* ds : {&dsProdotti_, &dsScaricati_})
        for (const char* campo : {"LOTTO", "NSERIE", "ALTRO_LOTTO", "DATA_LOTTO"})
            ds->FieldByName(campo).SetOnChange([this, ds](zel::db::Field f) {
                // Emptying NSERIE, for example, clears ID_LOTTO, whose handler reads null as 0,
                // stores that the row has no batch and blanks the other three batch cells as well.
                // The flag keeps that refill, which also sets empty texts, from coming back here.
                if (!carica_ && (f.IsNull() || zel::Trim(f.AsString()).empty())) ds->FieldByName("ID_LOTTO").Clear();
            });
    GrigliaReportAggiuntivi->AddColumn("REPORT", "Report aggiuntivi", 380);
    GrigliaReportAggiuntivi->AddColumn("STAMPA", "Stampa", 80);
    // The production templates: the first folder "48-*" of the company's report folder.
    if (TModuloReport* m = ModuloReport(); m && m->RepView) {
        // The folder gets a trailing slash before it is compared with the result of
        // CartellaReport, so that an unchanged folder is recognised as equal. An empty
        // cartellaReport_ goes together with an empty report_.
        std::string dir = m->RepView->ReportDir();
        if (!dir.empty() && dir.back() != '/') dir += '/';
        // Without such a folder the report folder itself comes back: nothing to list.
        if (!dir.empty() && (cartellaReport_ = CartellaReport(dir, 48)) != dir) report_ = ElencoReport(dir, "", 48);
        else cartellaReport_.clear();
    }
    cxReport->Items().Assign(report_);
    if (!report_.empty()) cxReport->SetItemIndex(0);
    // Opens on the order with the highest key. On an empty table Vai changes nothing, the key is
    // still not positive, and a blank order is started instead.
    UltimoClick();
    if (testa_.ID_PRO <= 0) NuovoClick();
}

// The datasets are members and are destroyed right after this body, before the TShapedForm base.
// Detaching the sources first leaves none of them pointing at a dataset that is gone.
TFProduzione_nuova::~TFProduzione_nuova() {
    for (TDataSource* d : {DsProdotti, DsScaricati, DsSceltaScarico, DsCliente})
        if (d) d->SetDataSet(nullptr);
}

// The same series must serve the number preview in NuovoClick and the saving of the header, so
// both take it from here. Without the settings object it is 0.
int TFProduzione_nuova::SerieNumerica() {
    TVariabiliDB* v = amb_.VarDB ? amb_.VarDB() : nullptr;
    return v ? v->NProduzione() : 0;
}

// Runs f as one unit of work and turns a database error into a message headed by soggetto. It
// returns false on such an error, and callers change their own copies of the data only on true.
// Exceptions other than DbError pass through to the caller.
bool TFProduzione_nuova::Scrivi(const std::function<void(zel::db::Transaction&)>& f, const char* soggetto) {
    try {
        UnitaDiLavoro(amb_.Record.Connessione(), f);
        return true;
    } catch (const zel::db::DbError& e) {
        if (amb_.Record.Avviso) amb_.Record.Avviso(std::string(soggetto) + "\r\n" + e.what());
    }
    return false;
}

// When there is no order to move to, the window stays on the one shown. CancellaClick relies on
// this to tell whether a move took place.
void TFProduzione_nuova::Vai(const char* sql) {
    if (const int id = ChiaveNavigata(amb_.Record.Connessione(), sql, testa_.ID_PRO); id > 0) Mostra(id);
}

void TFProduzione_nuova::PrimoClick() { Vai("Select First 1 ID_PRO From PRODUZIONE_TESTA Order By ID_PRO"); }
// Desc is what makes the nearest lower key come first: with orders 3, 5 and 9 and 9 shown it finds
// 5, while ascending order would find 3.
void TFProduzione_nuova::PrecClick() {
    Vai("Select First 1 ID_PRO From PRODUZIONE_TESTA Where ID_PRO < :K Order By ID_PRO Desc");
}
// Ascending order puts the nearest higher key first. On an order not yet stored, with key 0, this
// goes to the first order of the table.
void TFProduzione_nuova::SuccClick() { Vai("Select First 1 ID_PRO From PRODUZIONE_TESTA Where ID_PRO > :K Order By ID_PRO"); }
void TFProduzione_nuova::UltimoClick() { Vai("Select First 1 ID_PRO From PRODUZIONE_TESTA Order By ID_PRO Desc"); }

// Reads the header into a local before touching testa_, so an order that no longer exists leaves
// the previous one on display, complete with its rows.
void TFProduzione_nuova::Mostra(int ID_PRO) {
    std::optional<TTestaProduzione> t;
    Lettura(amb_.Record.Connessione(), [&](zel::db::Transaction& tr) { t = LeggiTestaProduzione(tr, ID_PRO); });
    if (!t) return;
    testa_ = *t;
    nuova_ = false;
    DATA->SetDate(testa_.DATA);
    N->SetText(std::to_string(testa_.N));
    DESCRIZIONE->SetText(testa_.DESCRIZIONE);
    NOTE->SetText(testa_.NOTE);
    MostraCliente();
    MostraRighe();
}

// Looks up the name for testa_.ID_CLI and puts both in the window. With no customer, or one that
// is not found, the name is blank.
void TFProduzione_nuova::MostraCliente() {
    std::string rag;
    if (testa_.ID_CLI > 0)
        Lettura(amb_.Record.Connessione(), [&](zel::db::Transaction& tr) {
            zel::db::Statement st(tr, "Select RAG From CCC Where ID_CLI = :C");
            st.Set("C", testa_.ID_CLI);
            if (st.Next()) rag = zel::Trim(st.GetString(0));
        });
    testa_.RAG = rag;
    RAG->SetText(rag);
    carica_ = true;
    // The guard lowers the flag on every way out, exceptions included; left up, it would silence
    // all later edits.
    zel::ScopeGuard fine([this] { carica_ = false; });
    // A value can be set only while the row is being edited. After Append it already is, so Edit
    // is called only from the browse state.
    if (cliente_.State() == zel::db::DataSetState::Browse) cliente_.Edit();
    // No customer is shown as null, not as 0, so the box is empty and does not look for a customer
    // with key 0.
    cliente_.FieldByName("ID_CLI").SetValue(testa_.ID_CLI > 0 ? zel::db::Value(testa_.ID_CLI) : zel::db::Value());
}

// Rebuilds both lists and both grids from the database and recomputes the total. Called after each
// change that adds or removes rows; it leaves both grids on their first row, so a caller that
// wants another position must restore it.
void TFProduzione_nuova::MostraRighe() {
    carica_ = true;
    zel::ScopeGuard fine([this] { carica_ = false; });
    prodotti_.clear();
    scaricati_.clear();
    // An order not yet stored has no rows to read: both grids are emptied and the total is zero.
    if (testa_.ID_PRO > 0)
        Lettura(amb_.Record.Connessione(), [&](zel::db::Transaction& tr) {
            prodotti_ = RigheProdotte(tr, testa_.ID_PRO);
            scaricati_ = RigheScaricate(tr, testa_.ID_PRO);
        });
    dsProdotti_.EmptyDataSet();
    // Each list is copied in its own order, one dataset row for each element. RigaMemorizzata
    // depends on this match.
    for (const TRigaProdotta& r : prodotti_) {
        dsProdotti_.Append();
        MostraRiga(dsProdotti_, r);
        dsProdotti_.Post();
    }
    dsProdotti_.First();
    // The total covers the consumed rows only; produced rows do not enter it.
    Currency totale;
    dsScaricati_.EmptyDataSet();
    for (const TRigaScaricata& r : scaricati_) {
        totale += Imponibile(r);
        dsScaricati_.Append();
        MostraRiga(dsScaricati_, r);
        dsScaricati_.Post();
    }
    dsScaricati_.First();
    TOTALE->SetCaption(Q4(totale));
}

// Turns the current grid row, counted from 1, into an index of the stored list. With three stored
// rows, row 3 gives index 2, while row 4, still being added, gives nothing, and the handlers then
// leave it alone.
std::optional<std::size_t> TFProduzione_nuova::RigaMemorizzata(bool prodotto) {
    const int r = (prodotto ? dsProdotti_ : dsScaricati_).RecNo() - 1;
    const std::size_t n = prodotto ? prodotti_.size() : scaricati_.size();
    if (r < 0 || static_cast<std::size_t>(r) >= n) return std::nullopt;
    return static_cast<std::size_t>(r);
}

// Stores the batch just chosen or removed for the current row, then refills the row's batch cells
// from the batch record. It works on the list element and the dataset row together, so the two
// agree whether or not the write succeeds.
void TFProduzione_nuova::LottoCambiato(bool prodotto) {
    if (carica_) return;
    zel::db::Dataset& ds = prodotto ? dsProdotti_ : dsScaricati_;
    const std::optional<std::size_t> riga = RigaMemorizzata(prodotto);
    if (!riga) return;
    const std::size_t i = *riga;
    const zel::db::Field f = ds.FieldByName("ID_LOTTO");
    const int lotto = f.IsNull() ? 0 : f.AsInteger();
    // A reference into the list, so assigning it updates the stored row. It holds because nothing
    // here reloads or resizes the lists.
    int& attuale = prodotto ? prodotti_[i].ID_LOTTO : scaricati_[i].ID_LOTTO;
    // Choosing the batch the row already has counts as written without touching the database; the
    // cells are still refilled, which undoes any text typed over them.
    const bool scritto = lotto == attuale || Scrivi(
                                                [&](zel::db::Transaction& tr) {
                                                    if (prodotto) CambiaLottoProdotto(tr, prodotti_[i].ID_PRO_CA, lotto);
                                                    else CambiaLottoScaricato(tr, scaricati_[i].ID_PRO_SCA, lotto);
                                                },
                                                "LOTTO");
    if (scritto) attuale = lotto;
    // The row shows the batch now stored: the new one, or the old one when it could not be written.
    carica_ = true;
    zel::ScopeGuard fine([this] { carica_ = false; });
    std::optional<TRigaLotto> l;
    // attuale is read after the outcome is known. With 0, or a batch that is not found, l stays
    // empty and the texts and the date below become blank.
    if (attuale > 0) Lettura(amb_.Record.Connessione(), [&](zel::db::Transaction& tr) { l = LeggiLotto(tr, attuale); });
    std::string& testo = prodotto ? prodotti_[i].LOTTO : scaricati_[i].LOTTO;
    std::string& serie = prodotto ? prodotti_[i].NSERIE : scaricati_[i].NSERIE;
    std::string& altro = prodotto ? prodotti_[i].ALTRO_LOTTO : scaricati_[i].ALTRO_LOTTO;
    std::optional<zel::TDateTime>& data = prodotto ? prodotti_[i].DATA_LOTTO : scaricati_[i].DATA_LOTTO;
    testo = l ? zel::Trim(l->LOTTO) : std::string();
    serie = l ? zel::Trim(l->NSERIE) : std::string();
    altro = l ? zel::Trim(l->ALTRO) : std::string();
    data = l ? l->DATA : std::nullopt;
    ds.FieldByName("ID_LOTTO").SetValue(zel::db::Value(attuale));
    ds.FieldByName("LOTTO").SetValue(testo);
    ds.FieldByName("NSERIE").SetValue(serie);
    ds.FieldByName("ALTRO_LOTTO").SetValue(altro);
    ds.FieldByName("DATA_LOTTO").SetValue(data ? zel::db::Value(*data) : zel::db::Value());
}

// Replaces the item of a stored row. An empty choice or the same item writes nothing, and the row
// is simply shown again as stored.
void TFProduzione_nuova::ArticoloCambiato(bool prodotto) {
    if (carica_) return;
    zel::db::Dataset& ds = prodotto ? dsProdotti_ : dsScaricati_;
    const std::optional<std::size_t> riga = RigaMemorizzata(prodotto);
    if (!riga) return;
    const std::size_t i = *riga;
    const zel::db::Field f = ds.FieldByName("ID_AAA");
    const int articolo = f.IsNull() ? 0 : f.AsInteger();
    const int attuale = prodotto ? prodotti_[i].ID_AAA : scaricati_[i].ID_AAA;
    if (articolo > 0 && articolo != attuale) {
        const int id = prodotto ? prodotti_[i].ID_PRO_CA : scaricati_[i].ID_PRO_SCA;
        const int ordine = testa_.ID_PRO;
        // The rows are read again inside the same unit of work, because the other columns of the
        // row may change with its item. They land in locals first, so a failed write leaves the
        // lists as they were.
        std::vector<TRigaProdotta> p;
        std::vector<TRigaScaricata> sc;
        if (Scrivi(
                [&](zel::db::Transaction& tr) {
                    if (prodotto) {
                        CambiaArticoloProdotto(tr, id, articolo);
                        p = RigheProdotte(tr, ordine);
                    } else {
                        CambiaArticoloScaricato(tr, id, articolo);
                        sc = RigheScaricate(tr, ordine);
                    }
                },
                prodotto ? "CARICO" : "SCARICO")) {
            // The row is found by its key, not by position, since the fresh list need not have it
            // at index i. Only the edited row is taken over.
            for (const TRigaProdotta& l : p)
                if (l.ID_PRO_CA == id) prodotti_[i] = l;
            for (const TRigaScaricata& l : sc)
                if (l.ID_PRO_SCA == id) scaricati_[i] = l;
        }
    }
    // The row shows what is stored: the new item, or the old one when it could not be written.
    carica_ = true;
    zel::ScopeGuard fine([this] { carica_ = false; });
    if (prodotto) MostraRiga(ds, prodotti_[i]);
    else MostraRiga(ds, scaricati_[i]);
}

// Handles a change of quantity, price or warehouse by comparing all three with the stored row,
// writing those that differ and showing the result. For a consumed row it also renews the row
// amount and the order total.
void TFProduzione_nuova::ValoreCambiato(bool prodotto) {
    if (carica_) return;
    zel::db::Dataset& ds = prodotto ? dsProdotti_ : dsScaricati_;
    const std::optional<std::size_t> riga = RigaMemorizzata(prodotto);
    if (!riga) return;
    const std::size_t i = *riga;
    // An emptied quantity or price counts as zero, unlike the warehouse below.
    auto Letto = [&ds](const char* campo) {
        const zel::db::Field f = ds.FieldByName(campo);
        return f.IsNull() ? Currency() : f.AsCurrency();
    };
    Currency& quan = prodotto ? prodotti_[i].QUAN : scaricati_[i].QUAN;
    Currency& prezzo = prodotto ? prodotti_[i].PREZZO : scaricati_[i].PREZZO;
    int& magazzino = prodotto ? prodotti_[i].ID_M : scaricati_[i].ID_M;
    // A consumed quantity is stored negative whatever the sign typed.
    const Currency q = prodotto ? Letto("QUAN") : -zel::Abs(Letto("QUAN"));
    const Currency p = Letto("PREZZO");
    const zel::db::Field fm = ds.FieldByName("ID_M");
    // A warehouse left empty keeps the stored one: a movement needs its warehouse.
    const int m = fm.IsNull() || fm.AsInteger() <= 0 ? magazzino : fm.AsInteger();
    // Nothing is written when the three values match the stored ones. Typing 3 over a consumed
    // quantity of -3 gives q = -3: no write takes place, and the cell returns to -3.
    const bool scritto = (q == quan && p == prezzo && m == magazzino) ||
                         Scrivi(
                             [&](zel::db::Transaction& tr) {
                                 if (prodotto) {
                                     // Up to three updates share one Scrivi call, so the values in
                                     // memory change together and only after all of them went
                                     // through.
                                     if (q != quan) CambiaQuantitaProdotto(tr, prodotti_[i].ID_PRO_CA, q);
                                     if (p != prezzo) CambiaPrezzoProdotto(tr, prodotti_[i].ID_PRO_CA, p);
                                     if (m != magazzino) CambiaMagazzinoProdotto(tr, prodotti_[i].ID_PRO_CA, m);
                                 } else {
                                     if (q != quan) CambiaQuantitaScaricato(tr, scaricati_[i].ID_PRO_SCA, q);
                                     if (p != prezzo) CambiaPrezzoScaricato(tr, scaricati_[i].ID_PRO_SCA, p);
                                     if (m != magazzino) CambiaMagazzinoScaricato(tr, scaricati_[i].ID_PRO_SCA, m);
                                 }
                             },
                             prodotto ? "CARICO" : "SCARICO");
    if (scritto) {
        quan = q;
        prezzo = p;
        magazzino = m;
    }
    // The row shows what is stored: the new values, or the old ones when they could not be written.
    carica_ = true;
    zel::ScopeGuard fine([this] { carica_ = false; });
    ds.FieldByName("QUAN").SetValue(quan);
    ds.FieldByName("PREZZO").SetValue(prezzo);
    ds.FieldByName("ID_M").SetValue(magazzino);
    // Amount and total exist only for consumed rows.
    if (prodotto) return;
    ds.FieldByName("IMPONIBILE").SetValue(Imponibile(scaricati_[i]));
    // Summed again over the whole list, after the edited row took its new values, so no difference
    // has to be carried from one edit to the next.
    Currency totale;
    for (const TRigaScaricata& s : scaricati_) totale += Imponibile(s);
    TOTALE->SetCaption(Q4(totale));
}

// Does nothing without a customer. It serves both the button and the customer box, which calls it
// when the note is marked for display.
void TFProduzione_nuova::NotaClienteClick() {
    if (testa_.ID_CLI >= 1) ApriNotaProduzione(amb_.Record.Connessione(), testa_.ID_CLI);
}

// Prepares a blank order in the window without storing anything. The row in the database is
// created by OrdineCorrente, on Save or on the first serial number entered.
void TFProduzione_nuova::NuovoClick() {
    testa_ = TTestaProduzione{};
    testa_.DATA = zel::Date();
    nuova_ = true;
    // This number is only a preview and is not put in testa_. The final one comes from saving the
    // header, and OrdineCorrente then replaces the text.
    int anteprima = 0;
    Lettura(amb_.Record.Connessione(),
            [&](zel::db::Transaction& tr) { anteprima = AnteprimaNumeroProduzione(tr, SerieNumerica()); });
    DATA->SetDate(testa_.DATA);
    N->SetText(std::to_string(anteprima));
    DESCRIZIONE->SetText("");
    NOTE->SetText("");
    MostraCliente();
    MostraRighe();
}

// Takes over only the boxes that have no change handler. The customer is already in testa_, and
// the number is not read because the N box only displays it. Call it before saving the header, or
// the typed text is left out.
void TFProduzione_nuova::Leggi() {
    testa_.DATA = DATA->Date();
    testa_.DESCRIZIONE = zel::Trim(DESCRIZIONE->Text());
    testa_.NOTE = NOTE->Text();
}

// Returns the key of the order shown, storing the header first if it has none yet. A result of 0
// means the header could not be written, and the caller must stop.
int TFProduzione_nuova::OrdineCorrente() {
    if (testa_.ID_PRO > 0) return testa_.ID_PRO;
    Leggi();
    // Saving fills in the key and the number, so it works on a copy. If the write fails, testa_
    // still has no key and the next attempt again counts as a new order.
    TTestaProduzione t = testa_;
    if (!Scrivi([&](zel::db::Transaction& tr) { SalvaTestaProduzione(tr, t, SerieNumerica()); }, "TESTA")) return 0;
    testa_ = t;
    nuova_ = false;
    N->SetText(std::to_string(testa_.N));
    return testa_.ID_PRO;
}

// A new order goes through OrdineCorrente, which also shows the number assigned; a stored one is
// updated under its existing key.
void TFProduzione_nuova::SalvaClick() {
    if (testa_.ID_PRO <= 0) {
        OrdineCorrente();
        return;
    }
    Leggi();
    Scrivi([&](zel::db::Transaction& tr) { SalvaTestaProduzione(tr, testa_, SerieNumerica()); }, "TESTA");
}

// Asks first when a Chiedi callback is set, then deletes the order and moves to a neighbour.
void TFProduzione_nuova::CancellaClick() {
    if (testa_.ID_PRO <= 0) return;
    const std::string domanda = "Cancellare la produzione n° " + std::to_string(testa_.N) + " ?";
    if (amb_.Chiedi && !amb_.Chiedi(domanda)) return;
    const int id = testa_.ID_PRO;
    if (!Scrivi([&](zel::db::Transaction& tr) { CancellaProduzione(tr, id); }, "TESTA")) return;
    // The neighbouring order, else a new one.
    testa_.ID_PRO = id;
    // The deleted key still marks the place between its neighbours, and an unchanged key means the
    // move found nothing. With orders 4, 7 and 9, deleting 7 shows 4; deleting 4 finds nothing
    // before it and shows 7. When no order is left, a new one is started.
    const int prima = testa_.ID_PRO;
    PrecClick();
    if (testa_.ID_PRO == prima) SuccClick();
    if (testa_.ID_PRO == prima) NuovoClick();
}

// Shows the description of the component picked for consumption. Nothing is stored until
// AggiungiScaricoClick reads the choice back from sceltaScarico_.
void TFProduzione_nuova::ScegliScarico(int ID_AAA) {
    std::string des;
    Lettura(amb_.Record.Connessione(), [&](zel::db::Transaction& tr) { des = DesArticolo(tr, ID_AAA); });
    carica_ = true;
    zel::ScopeGuard fine([this] { carica_ = false; });
    if (sceltaScarico_.State() == zel::db::DataSetState::Browse) sceltaScarico_.Edit();
    sceltaScarico_.FieldByName("ID_AAA").SetValue(ID_AAA);
    sceltaScarico_.FieldByName("ARTICOLO").SetValue(des);
}

// Adds the chosen component to the consumption of the current produced row. It needs both a chosen
// item and a stored produced row, and the same message answers when either is missing.
void TFProduzione_nuova::AggiungiScaricoClick() {
    const zel::db::Field scelto = sceltaScarico_.FieldByName("ID_AAA");
    const int r = dsProdotti_.RecNo() - 1;
    if (scelto.IsNull() || scelto.AsInteger() <= 0 || dsProdotti_.IsEmpty() || r < 0 ||
        static_cast<std::size_t>(r) >= prodotti_.size()) {
        if (amb_.Record.Avviso) amb_.Record.Avviso("scegliere un articolo");
        return;
    }
    Currency q;
    // An empty box passes a zero quantity on; a text that cannot be read as an amount stops here,
    // before anything is written.
    if (!zel::Trim(QuanScarico->Text()).empty() && !ImportoDaCasella(*QuanScarico, q)) return;
    const int ordine = testa_.ID_PRO, prodotto = prodotti_[static_cast<std::size_t>(r)].ID_PRO_CA;
    const int componente = scelto.AsInteger();
    // On failure the chosen item and the typed quantity stay in place, so the user can try again.
    if (!Scrivi([&](zel::db::Transaction& tr) { AggiungiScaricato(tr, ordine, prodotto, componente, q, Currency()); },
                "SCARICO"))
        return;
    {
        // The block ends the guard before MostraRighe runs. carica_ is a plain flag, not a
        // counter, so the inner of two nested guards would lower it for both.
        carica_ = true;
        zel::ScopeGuard fine([this] { carica_ = false; });
        sceltaScarico_.FieldByName("ID_AAA").Clear();
        sceltaScarico_.FieldByName("ARTICOLO").Clear();
    }
    QuanScarico->SetText("");
    MostraRighe();
    // The reload went back to the first row; this returns to the product just served, so further
    // components can be added to it.
    dsProdotti_.SetRecNo(r + 1);
}

// Deletes the current consumed row without a question. The grids are reloaded only if the deletion
// was written.
void TFProduzione_nuova::CancellaScaricoClick() {
    const int r = dsScaricati_.RecNo() - 1;
    if (dsScaricati_.IsEmpty() || r < 0 || static_cast<std::size_t>(r) >= scaricati_.size()) return;
    const int id = scaricati_[static_cast<std::size_t>(r)].ID_PRO_SCA;
    if (Scrivi([&](zel::db::Transaction& tr) { CancellaScaricato(tr, id); }, "SCARICO")) MostraRighe();
}

// Only the order's key is passed on, so header text not yet saved is not part of the request.
void TFProduzione_nuova::StampaClick() {
    ApriStampa("48", "Report Produzione", {"ID_PRO=" + std::to_string(testa_.ID_PRO)});
}

// The button pressed decides the page: each comparison holds for one button, so showing one page
// hides the other two.
void TFProduzione_nuova::PaginaClick(TObject* Sender) {
    auto* b = dynamic_cast<TSpeedButton*>(Sender);
    if (!b) return;
    b->SetDown(true);
    PaginaPrincipale->SetVisible(b == BtnPagPrincipale);
    PaginaReport->SetVisible(b == BtnPagReport);
    PaginaAltro->SetVisible(b == BtnPagAltro);
}

// One handler serves three buttons and tells them apart by Sender; a sender that is neither Modify
// nor Preview prints.
void TFProduzione_nuova::EseguiReportClick(TObject* Sender) {
    TModuloReport* m = ModuloReport();
    TRepView* host = m ? m->RepView.get() : nullptr;
    if (!host) {
        if (amb_.Record.Avviso) amb_.Record.Avviso("Stampa non disponibile");
        return;
    }
    const int k = cxReport->ItemIndex();
    // With nothing selected, or an index beyond the list, the name stays empty and ends in the
    // same message as a missing file.
    const std::string file =
        k >= 0 && static_cast<std::size_t>(k) < report_.size() ? cartellaReport_ + report_[static_cast<std::size_t>(k)] : std::string();
    std::error_code ec;
    // The error_code form makes an unreadable path count as "not a file" instead of throwing,
    // since this check stands outside the try block.
    if (file.empty() || !std::filesystem::is_regular_file(file, ec)) {
        if (amb_.Record.Avviso) amb_.Record.Avviso("Il report selezionato non esiste !\r\nSelezionane un altro");
        return;
    }
    TRichiestaReport r{file};
    // An order without a key is passed as ID_PRO=0, never as a negative number.
    r.Variabili = {"ID_PRO=" + std::to_string(std::max(0, testa_.ID_PRO))};
    try {
        if (Sender == BtnReportModifica) {
            host->ReportModifica(r);
        } else if (Sender == BtnReportAnteprima) {
            // The preview offers the print with its queue and copies.
            TOpzioniAnteprima o;
            o.Titolo = "Produzione " + std::to_string(testa_.N);
            if (!host->Anteprima(r, o) && amb_.Record.Avviso) amb_.Record.Avviso("Anteprima non disponibile");
        } else {
            host->ReportStampa(r, 1, "");
        }
    } catch (const std::exception& e) {
        if (amb_.Record.Avviso) amb_.Record.Avviso(e.what());
    }
}

// The search window opens beside this one and both stay usable; FormClose closes it together with
// the order window.
void TFProduzione_nuova::CercaClick() {
    if (TForm* f = CreaFinestraUnaVolta("TFRicercaProduzioneNuova")) f->Show();
}

// Modal, unlike the search: the order window waits until the drawer is closed.
void TFProduzione_nuova::CassettoClick() {
    if (TForm* f = CreaFinestraUnaVolta("TFCassettoProduzioneNuova")) f->ShowModal();
}

// Takes a serial number on Enter and lets ScansioneSeriale apply it to the order, then reloads the
// rows.
void TFProduzione_nuova::NSERIEKeyDown(Word& key, TShiftState) {
    if (key != VK_RETURN) return;
    // Clearing the key marks Enter as handled, so it has no further effect after this handler.
    key = 0;
    const std::string testo = zel::Trim(NSERIE->Text());
    // Emptied before the work starts, so the box is ready for the next number even when this one
    // fails.
    NSERIE->SetText("");
    if (testo.empty()) return;
    // The scan needs a stored order to attach to, so on a new one the header is saved first.
    const int id = OrdineCorrente();
    if (id <= 0) return;
    std::string esito;
    if (!Scrivi([&](zel::db::Transaction& tr) { esito = ScansioneSeriale(tr, id, testo); }, "SCARICO")) return;
    // A message from the scan is not a failed write: the rows are reloaded after it all the same.
    if (!esito.empty() && amb_.Record.Messaggio) amb_.Record.Messaggio(esito);
    MostraRighe();
}

// Saves the column layout under the same view names and file that the constructor reads, then
// closes the search window if there is one.
void TFProduzione_nuova::FormClose(TCloseAction&) {
    SalvaGriglie({{GrigliaProdotti, kVistaProdotti}, {GrigliaScaricati, kVistaScaricati}}, fileGriglie_, amb_);
    if (TForm* r = IstanzaFinestra("TFRicercaProduzioneNuova")) r->Close();
}

// Only opens the item window, and does not wait for it; no row is added here.
void TFProduzione_nuova::InserisciProdottoClick() {
    if (TForm* f = CreaFinestraUnaVolta("TFProduzioneArticolo")) f->Show();
}

// Asks with the item's description, then deletes the current produced row and reloads both grids.
void TFProduzione_nuova::CancellaProdottoClick() {
    const int r = dsProdotti_.RecNo() - 1;
    if (dsProdotti_.IsEmpty() || r < 0 || static_cast<std::size_t>(r) >= prodotti_.size()) return;
    const TRigaProdotta& riga = prodotti_[static_cast<std::size_t>(r)];
    if (amb_.Chiedi && !amb_.Chiedi(DomandaCancellaProdotto(zel::Trim(riga.DES)))) return;
    // The key is copied out because riga refers into prodotti_, which MostraRighe clears and fills
    // again.
    const int id = riga.ID_PRO_CA;
    if (Scrivi([&](zel::db::Transaction& tr) { CancellaProdotto(tr, id); }, "CARICO")) MostraRighe();
}

}  // namespace zelvora
