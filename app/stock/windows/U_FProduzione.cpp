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

ZEL_FORM(U_FProduzione_nuova)
ZEL_FORM(U_FProduzioneArticolo)
ZEL_FORM(U_FProduzioneVecchia)
ZEL_FORM(U_FRicercaProduzioneNuova)
ZEL_FORM(U_FCassettoProduzioneNuova)
ZEL_FORM(U_FCassettoProduzione)

namespace zelvora {

using namespace zel::ui;
using zel::Currency;

namespace {
// The key a navigator button moves to: the first of `sql`, with the shown one as :K.
int ChiaveNavigata(TSQLConnection& c, const char* sql, int corrente) {
    int id = 0;
    Lettura(c, [&](zel::db::Transaction& tr) {
        zel::db::Statement st(tr, sql);
        if (st.HasParam("K")) st.Set("K", corrente);
        if (st.Next()) id = st.GetInt(0);
    });
    return id;
}
const bool registrate = (RegisterWindowClass(&TFProduzione_nuova::Classe),
                         RegisterWindowClass(&TFProduzioneArticolo::Classe), RegisterWindowClass(&TFProduzione::Classe),
                         RegisterWindowClass(&TFRicercaProduzioneNuova::Classe),
                         RegisterWindowClass(&TFCassettoProduzioneNuova::Classe),
                         RegisterWindowClass(&TFCassettoProduzione::Classe), true);

zel::db::FieldDefs CampiProdotti() {
    return {{"CODA", zel::db::FieldType::String, 20},  {"CODN", zel::db::FieldType::String, 20},
            {"DES", zel::db::FieldType::String, 80},   {"QUAN", zel::db::FieldType::Numeric, 0, 4},
            {"PREZZO", zel::db::FieldType::Numeric, 0, 4}, {"ID_M", zel::db::FieldType::Integer},
            {"LOTTO", zel::db::FieldType::String, 30}, {"NSERIE", zel::db::FieldType::String, 30},
            {"ID_AAA", zel::db::FieldType::Integer}, {"ID_LOTTO", zel::db::FieldType::Integer},
            {"ALTRO_LOTTO", zel::db::FieldType::String, 30}, {"DATA_LOTTO", zel::db::FieldType::Date}};
}
zel::db::FieldDefs CampiScaricati() {
    return {{"CODA", zel::db::FieldType::String, 20},     {"CODN", zel::db::FieldType::String, 20},
            {"DES", zel::db::FieldType::String, 80},      {"ID_M", zel::db::FieldType::Integer},
            {"QUAN", zel::db::FieldType::Numeric, 0, 4},  {"PREZZO", zel::db::FieldType::Numeric, 0, 4},
            {"IMPONIBILE", zel::db::FieldType::Numeric, 0, 4}, {"LOTTO", zel::db::FieldType::String, 30},
            {"NSERIE", zel::db::FieldType::String, 30}, {"ID_AAA", zel::db::FieldType::Integer},
            {"ID_LOTTO", zel::db::FieldType::Integer}, {"ALTRO_LOTTO", zel::db::FieldType::String, 30},
            {"DATA_LOTTO", zel::db::FieldType::Date}, {"UM", zel::db::FieldType::String, 10}};
}
std::string Q4(Currency c) { return c.ToFixed(4, ','); }
// The grids' layouts into the workstation's file when a production window closes.
void SalvaGriglie(std::initializer_list<std::pair<const TDBGrid*, const char*>> griglie, const std::string& file,
                  const TAmbienteMagazzino& amb) {
    if (file.empty()) return;
    try {
        for (const auto& [g, nome] : griglie) SalvaGriglia(*g, nome, file);
    } catch (const std::exception& e) {
        // The production is unaffected; the user learns why the columns come back as designed.
        if (amb.Record.Avviso) amb.Record.Avviso("Disposizione della griglia non salvata: " + std::string(e.what()));
    }
}
const char* const kVistaProdotti = "gProduzioneNuovaCarico";
const char* const kVistaScaricati = "gProduzioneNuovaScarico";
// The consumed row's amount in the grid and in its footer sum.
Currency Imponibile(const TRigaScaricata& r) { return zel::Abs(r.QUAN * r.PREZZO); }
// A stored row into the grid's current record (the caller holds the change handlers off).
template <class Riga>
void CampiRiga(zel::db::Dataset& ds, const Riga& r) {
    ds.FieldByName("CODA").SetValue(r.CODA);
    ds.FieldByName("CODN").SetValue(r.CODN);
    ds.FieldByName("DES").SetValue(r.DES);
    ds.FieldByName("QUAN").SetValue(r.QUAN);
    ds.FieldByName("PREZZO").SetValue(r.PREZZO);
    ds.FieldByName("ID_M").SetValue(r.ID_M);
    ds.FieldByName("LOTTO").SetValue(r.LOTTO);
    ds.FieldByName("NSERIE").SetValue(r.NSERIE);
    ds.FieldByName("ALTRO_LOTTO").SetValue(r.ALTRO_LOTTO);
    ds.FieldByName("DATA_LOTTO").SetValue(r.DATA_LOTTO ? zel::db::Value(*r.DATA_LOTTO) : zel::db::Value());
    ds.FieldByName("ID_AAA").SetValue(r.ID_AAA);
    ds.FieldByName("ID_LOTTO").SetValue(r.ID_LOTTO);
}
void MostraRiga(zel::db::Dataset& ds, const TRigaProdotta& r) { CampiRiga(ds, r); }
void MostraRiga(zel::db::Dataset& ds, const TRigaScaricata& r) {
    CampiRiga(ds, r);
    ds.FieldByName("IMPONIBILE").SetValue(Imponibile(r));
    ds.FieldByName("UM").SetValue(r.UM);
}
}  // namespace

// ---- Orders ---------------------------------------------------------------------------------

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

TFProduzione_nuova::TFProduzione_nuova(TComponent* AOwner, const TAmbienteMagazzino& amb)
    : TShapedForm(AOwner),
      amb_(amb),
      dsProdotti_(CampiProdotti()),
      dsScaricati_(CampiScaricati()),
      sceltaScarico_(zel::db::Dataset::CreateInMemory(
          {{"ID_AAA", zel::db::FieldType::Integer}, {"ARTICOLO", zel::db::FieldType::String, 80}})),
      cliente_(zel::db::Dataset::CreateInMemory({{"ID_CLI", zel::db::FieldType::Integer}})) {
    (void)registrate;
    LoadForm(*this, Classe());
    cliente_.Append();
    DsCliente->SetDataSet(&cliente_);
    if (TFComuniForm* c = FComuni()) ID_CLI->SetRepositoryItem(c->Item("cxPopCCC"));
    // A customer chosen is the order's; its name shows beside it.
    cliente_.FieldByName("ID_CLI").SetOnChange([this](zel::db::Field f) {
        if (carica_) return;
        testa_.ID_CLI = f.IsNull() ? 0 : f.AsInteger();
        MostraCliente();
        // A customer whose note is meant for production shows it at once.
        if (testa_.ID_CLI < 1) return;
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
            TColumn& c = g->Columns(i);
            const bool lotto = c.FieldName == "LOTTO" || c.FieldName == "NSERIE" || c.FieldName == "ALTRO_LOTTO" ||
                               c.FieldName == "DATA_LOTTO";
            c.ReadOnly = !lotto && c.FieldName != "QUAN" && c.FieldName != "PREZZO" && c.FieldName != "ID_M";
            if (TFComuniForm* comuni = FComuni(); lotto && comuni && g == GrigliaProdotti)
                c.RepositoryItem = comuni->Item("PopLotto");
        }
    LottiScaricati = new TFCTRLLotto(this, amb_);
    LottiScaricati->SetGriglia(GrigliaScaricati, "PRODUZIONE_SCARICO");
    LottiScaricati->SetmodalitaDefault(TModalitaLotto::mdPositivi);
    // The chooser lists the batches in the order of the column it is opened from.
    for (const auto& [campo, ordine] : {std::pair<const char*, const char*>{"LOTTO", "LOTTO"}, {"NSERIE", "NSERIE"},
                                        {"ALTRO_LOTTO", "ALTRO"}, {"DATA_LOTTO", "DATA"}})
        LottiScaricati->ServiColonna(campo, ordine);
    // The columns as the user left them.
    if (amb_.FileGriglie) fileGriglie_ = amb_.FileGriglie();
    if (!fileGriglie_.empty()) {
        ApriGriglia(*GrigliaProdotti, kVistaProdotti, fileGriglie_);
        ApriGriglia(*GrigliaScaricati, kVistaScaricati, fileGriglie_);
    }
    for (bool prodotto : {true, false})
        for (const char* campo : {"QUAN", "PREZZO", "ID_M"})
            (prodotto ? dsProdotti_ : dsScaricati_).FieldByName(campo).SetOnChange([this, prodotto](zel::db::Field) {
                ValoreCambiato(prodotto);
            });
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
                if (!carica_ && (f.IsNull() || zel::Trim(f.AsString()).empty())) ds->FieldByName("ID_LOTTO").Clear();
            });
    GrigliaReportAggiuntivi->AddColumn("REPORT", "Report aggiuntivi", 380);
    GrigliaReportAggiuntivi->AddColumn("STAMPA", "Stampa", 80);
    // The production templates: the first folder "48-*" of the company's report folder.
    if (TModuloReport* m = ModuloReport(); m && m->RepView) {
        std::string dir = m->RepView->ReportDir();
        if (!dir.empty() && dir.back() != '/') dir += '/';
        // Without such a folder the report folder itself comes back: nothing to list.
        if (!dir.empty() && (cartellaReport_ = CartellaReport(dir, 48)) != dir) report_ = ElencoReport(dir, "", 48);
        else cartellaReport_.clear();
    }
    cxReport->Items().Assign(report_);
    if (!report_.empty()) cxReport->SetItemIndex(0);
    UltimoClick();
    if (testa_.ID_PRO <= 0) NuovoClick();
}

TFProduzione_nuova::~TFProduzione_nuova() {
    for (TDataSource* d : {DsProdotti, DsScaricati, DsSceltaScarico, DsCliente})
        if (d) d->SetDataSet(nullptr);
}

int TFProduzione_nuova::SerieNumerica() {
    TVariabiliDB* v = amb_.VarDB ? amb_.VarDB() : nullptr;
    return v ? v->NProduzione() : 0;
}

bool TFProduzione_nuova::Scrivi(const std::function<void(zel::db::Transaction&)>& f, const char* soggetto) {
    try {
        UnitaDiLavoro(amb_.Record.Connessione(), f);
        return true;
    } catch (const zel::db::DbError& e) {
        if (amb_.Record.Avviso) amb_.Record.Avviso(std::string(soggetto) + "\r\n" + e.what());
    }
    return false;
}

void TFProduzione_nuova::Vai(const char* sql) {
    if (const int id = ChiaveNavigata(amb_.Record.Connessione(), sql, testa_.ID_PRO); id > 0) Mostra(id);
}

void TFProduzione_nuova::PrimoClick() { Vai("Select First 1 ID_PRO From PRODUZIONE_TESTA Order By ID_PRO"); }
void TFProduzione_nuova::PrecClick() {
    Vai("Select First 1 ID_PRO From PRODUZIONE_TESTA Where ID_PRO < :K Order By ID_PRO Desc");
}
void TFProduzione_nuova::SuccClick() { Vai("Select First 1 ID_PRO From PRODUZIONE_TESTA Where ID_PRO > :K Order By ID_PRO"); }
void TFProduzione_nuova::UltimoClick() { Vai("Select First 1 ID_PRO From PRODUZIONE_TESTA Order By ID_PRO Desc"); }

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
    zel::ScopeGuard fine([this] { carica_ = false; });
    if (cliente_.State() == zel::db::DataSetState::Browse) cliente_.Edit();
    cliente_.FieldByName("ID_CLI").SetValue(testa_.ID_CLI > 0 ? zel::db::Value(testa_.ID_CLI) : zel::db::Value());
}

void TFProduzione_nuova::MostraRighe() {
    carica_ = true;
    zel::ScopeGuard fine([this] { carica_ = false; });
    prodotti_.clear();
    scaricati_.clear();
    if (testa_.ID_PRO > 0)
        Lettura(amb_.Record.Connessione(), [&](zel::db::Transaction& tr) {
            prodotti_ = RigheProdotte(tr, testa_.ID_PRO);
            scaricati_ = RigheScaricate(tr, testa_.ID_PRO);
        });
    dsProdotti_.EmptyDataSet();
    for (const TRigaProdotta& r : prodotti_) {
        dsProdotti_.Append();
        MostraRiga(dsProdotti_, r);
        dsProdotti_.Post();
    }
    dsProdotti_.First();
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

std::optional<std::size_t> TFProduzione_nuova::RigaMemorizzata(bool prodotto) {
    const int r = (prodotto ? dsProdotti_ : dsScaricati_).RecNo() - 1;
    const std::size_t n = prodotto ? prodotti_.size() : scaricati_.size();
    if (r < 0 || static_cast<std::size_t>(r) >= n) return std::nullopt;
    return static_cast<std::size_t>(r);
}

void TFProduzione_nuova::LottoCambiato(bool prodotto) {
    if (carica_) return;
    zel::db::Dataset& ds = prodotto ? dsProdotti_ : dsScaricati_;
    const std::optional<std::size_t> riga = RigaMemorizzata(prodotto);
    if (!riga) return;
    const std::size_t i = *riga;
    const zel::db::Field f = ds.FieldByName("ID_LOTTO");
    const int lotto = f.IsNull() ? 0 : f.AsInteger();
    int& attuale = prodotto ? prodotti_[i].ID_LOTTO : scaricati_[i].ID_LOTTO;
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

void TFProduzione_nuova::ValoreCambiato(bool prodotto) {
    if (carica_) return;
    zel::db::Dataset& ds = prodotto ? dsProdotti_ : dsScaricati_;
    const std::optional<std::size_t> riga = RigaMemorizzata(prodotto);
    if (!riga) return;
    const std::size_t i = *riga;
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
    const bool scritto = (q == quan && p == prezzo && m == magazzino) ||
                         Scrivi(
                             [&](zel::db::Transaction& tr) {
                                 if (prodotto) {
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
    if (prodotto) return;
    ds.FieldByName("IMPONIBILE").SetValue(Imponibile(scaricati_[i]));
    Currency totale;
    for (const TRigaScaricata& s : scaricati_) totale += Imponibile(s);
    TOTALE->SetCaption(Q4(totale));
}

void TFProduzione_nuova::NotaClienteClick() {
    if (testa_.ID_CLI >= 1) ApriNotaProduzione(amb_.Record.Connessione(), testa_.ID_CLI);
}

void TFProduzione_nuova::NuovoClick() {
    testa_ = TTestaProduzione{};
    testa_.DATA = zel::Date();
    nuova_ = true;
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

void TFProduzione_nuova::Leggi() {
    testa_.DATA = DATA->Date();
    testa_.DESCRIZIONE = zel::Trim(DESCRIZIONE->Text());
    testa_.NOTE = NOTE->Text();
}

int TFProduzione_nuova::OrdineCorrente() {
    if (testa_.ID_PRO > 0) return testa_.ID_PRO;
    Leggi();
    TTestaProduzione t = testa_;
    if (!Scrivi([&](zel::db::Transaction& tr) { SalvaTestaProduzione(tr, t, SerieNumerica()); }, "TESTA")) return 0;
    testa_ = t;
    nuova_ = false;
    N->SetText(std::to_string(testa_.N));
    return testa_.ID_PRO;
}

void TFProduzione_nuova::SalvaClick() {
    if (testa_.ID_PRO <= 0) {
        OrdineCorrente();
        return;
    }
    Leggi();
    Scrivi([&](zel::db::Transaction& tr) { SalvaTestaProduzione(tr, testa_, SerieNumerica()); }, "TESTA");
}

void TFProduzione_nuova::CancellaClick() {
    if (testa_.ID_PRO <= 0) return;
    const std::string domanda = "Cancellare la produzione n° " + std::to_string(testa_.N) + " ?";
    if (amb_.Chiedi && !amb_.Chiedi(domanda)) return;
    const int id = testa_.ID_PRO;
    if (!Scrivi([&](zel::db::Transaction& tr) { CancellaProduzione(tr, id); }, "TESTA")) return;
    // The neighbouring order, else a new one.
    testa_.ID_PRO = id;
    const int prima = testa_.ID_PRO;
    PrecClick();
    if (testa_.ID_PRO == prima) SuccClick();
    if (testa_.ID_PRO == prima) NuovoClick();
}

void TFProduzione_nuova::ScegliScarico(int ID_AAA) {
    std::string des;
    Lettura(amb_.Record.Connessione(), [&](zel::db::Transaction& tr) { des = DesArticolo(tr, ID_AAA); });
    carica_ = true;
    zel::ScopeGuard fine([this] { carica_ = false; });
    if (sceltaScarico_.State() == zel::db::DataSetState::Browse) sceltaScarico_.Edit();
    sceltaScarico_.FieldByName("ID_AAA").SetValue(ID_AAA);
    sceltaScarico_.FieldByName("ARTICOLO").SetValue(des);
}

void TFProduzione_nuova::AggiungiScaricoClick() {
    const zel::db::Field scelto = sceltaScarico_.FieldByName("ID_AAA");
    const int r = dsProdotti_.RecNo() - 1;
    if (scelto.IsNull() || scelto.AsInteger() <= 0 || dsProdotti_.IsEmpty() || r < 0 ||
        static_cast<std::size_t>(r) >= prodotti_.size()) {
        if (amb_.Record.Avviso) amb_.Record.Avviso("scegliere un articolo");
        return;
    }
    Currency q;
    if (!zel::Trim(QuanScarico->Text()).empty() && !ImportoDaCasella(*QuanScarico, q)) return;
    const int ordine = testa_.ID_PRO, prodotto = prodotti_[static_cast<std::size_t>(r)].ID_PRO_CA;
    const int componente = scelto.AsInteger();
    if (!Scrivi([&](zel::db::Transaction& tr) { AggiungiScaricato(tr, ordine, prodotto, componente, q, Currency()); },
                "SCARICO"))
        return;
    {
        carica_ = true;
        zel::ScopeGuard fine([this] { carica_ = false; });
        sceltaScarico_.FieldByName("ID_AAA").Clear();
        sceltaScarico_.FieldByName("ARTICOLO").Clear();
    }
    QuanScarico->SetText("");
    MostraRighe();
    dsProdotti_.SetRecNo(r + 1);
}

void TFProduzione_nuova::CancellaScaricoClick() {
    const int r = dsScaricati_.RecNo() - 1;
    if (dsScaricati_.IsEmpty() || r < 0 || static_cast<std::size_t>(r) >= scaricati_.size()) return;
    const int id = scaricati_[static_cast<std::size_t>(r)].ID_PRO_SCA;
    if (Scrivi([&](zel::db::Transaction& tr) { CancellaScaricato(tr, id); }, "SCARICO")) MostraRighe();
}

void TFProduzione_nuova::StampaClick() {
    ApriStampa("48", "Report Produzione", {"ID_PRO=" + std::to_string(testa_.ID_PRO)});
}

void TFProduzione_nuova::PaginaClick(TObject* Sender) {
    auto* b = dynamic_cast<TSpeedButton*>(Sender);
    if (!b) return;
    b->SetDown(true);
    PaginaPrincipale->SetVisible(b == BtnPagPrincipale);
    PaginaReport->SetVisible(b == BtnPagReport);
    PaginaAltro->SetVisible(b == BtnPagAltro);
}

void TFProduzione_nuova::EseguiReportClick(TObject* Sender) {
    TModuloReport* m = ModuloReport();
    TRepView* host = m ? m->RepView.get() : nullptr;
    if (!host) {
        if (amb_.Record.Avviso) amb_.Record.Avviso("Stampa non disponibile");
        return;
    }
    const int k = cxReport->ItemIndex();
    const std::string file =
        k >= 0 && static_cast<std::size_t>(k) < report_.size() ? cartellaReport_ + report_[static_cast<std::size_t>(k)] : std::string();
    std::error_code ec;
    if (file.empty() || !std::filesystem::is_regular_file(file, ec)) {
        if (amb_.Record.Avviso) amb_.Record.Avviso("Il report selezionato non esiste !\r\nSelezionane un altro");
        return;
    }
    TRichiestaReport r{file};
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

void TFProduzione_nuova::CercaClick() {
    if (TForm* f = CreaFinestraUnaVolta("TFRicercaProduzioneNuova")) f->Show();
}

void TFProduzione_nuova::CassettoClick() {
    if (TForm* f = CreaFinestraUnaVolta("TFCassettoProduzioneNuova")) f->ShowModal();
}

void TFProduzione_nuova::NSERIEKeyDown(Word& key, TShiftState) {
    if (key != VK_RETURN) return;
    key = 0;
    const std::string testo = zel::Trim(NSERIE->Text());
    NSERIE->SetText("");
    if (testo.empty()) return;
    const int id = OrdineCorrente();
    if (id <= 0) return;
    std::string esito;
    if (!Scrivi([&](zel::db::Transaction& tr) { esito = ScansioneSeriale(tr, id, testo); }, "SCARICO")) return;
    if (!esito.empty() && amb_.Record.Messaggio) amb_.Record.Messaggio(esito);
    MostraRighe();
}

void TFProduzione_nuova::FormClose(TCloseAction&) {
    SalvaGriglie({{GrigliaProdotti, kVistaProdotti}, {GrigliaScaricati, kVistaScaricati}}, fileGriglie_, amb_);
    if (TForm* r = IstanzaFinestra("TFRicercaProduzioneNuova")) r->Close();
}

void TFProduzione_nuova::InserisciProdottoClick() {
    if (TForm* f = CreaFinestraUnaVolta("TFProduzioneArticolo")) f->Show();
}

void TFProduzione_nuova::CancellaProdottoClick() {
    const int r = dsProdotti_.RecNo() - 1;
    if (dsProdotti_.IsEmpty() || r < 0 || static_cast<std::size_t>(r) >= prodotti_.size()) return;
    const TRigaProdotta& riga = prodotti_[static_cast<std::size_t>(r)];
    if (amb_.Chiedi && !amb_.Chiedi(DomandaCancellaProdotto(zel::Trim(riga.DES)))) return;
    const int id = riga.ID_PRO_CA;
    if (Scrivi([&](zel::db::Transaction& tr) { CancellaProdotto(tr, id); }, "CARICO")) MostraRighe();
}

// ---- Producing one item -----------------------------------------------------------------------

const TWindowClass& TFProduzioneArticolo::Classe() {
    using T = TFProduzioneArticolo;
    static const TWindowClassOf<T> c = [] {
        TWindowClassOf<T> c("TFProduzioneArticolo", zel::forms::U_FProduzioneArticolo, "TShapedForm");
        c.On("QuantitaExit", &T::QuantitaExit).On("ScaricaLottiClick", &T::ScaricaLottiClick)
            .On("ProduciClick", &T::ProduciClick).On("AbilitaClick", &T::AbilitaClick).On("ValidaClick", &T::ValidaClick);
        c.Component("chkLotto", &T::chkLotto).Component("chkData", &T::chkData).Component("chkAltro", &T::chkAltro)
            .Component("chkSeriali", &T::chkSeriali).Component("DsSeriali", &T::DsSeriali)
            .Component("GrigliaSeriali", &T::GrigliaSeriali);
        c.Component("DsScelta", &T::DsScelta).Component("Articolo", &T::Articolo).Component("Quantita", &T::Quantita)
            .Component("Prezzo", &T::Prezzo).Component("LOTTO", &T::LOTTO).Component("ALTRO", &T::ALTRO)
            .Component("DATA", &T::DATA).Component("ScaricaLotti", &T::ScaricaLotti).Component("Albero", &T::Albero)
            .Component("TOTALE", &T::TOTALE).Component("BtnProduci", &T::BtnProduci);
        return c;
    }();
    return c;
}

TFProduzioneArticolo::TFProduzioneArticolo(TComponent* AOwner, const TAmbienteMagazzino& amb)
    : TShapedForm(AOwner),
      amb_(amb),
      scelta_(zel::db::Dataset::CreateInMemory(
          {{"ID_AAA", zel::db::FieldType::Integer}, {"ARTICOLO", zel::db::FieldType::String, 80}})),
      dsSeriali_(zel::db::FieldDefs{{"NSERIE", zel::db::FieldType::String, 20},
                                    {"OK", zel::db::FieldType::String, 2},
                                    {"N", zel::db::FieldType::Integer}}) {
    (void)registrate;
    LoadForm(*this, Classe());
    scelta_.Append();
    DsScelta->SetDataSet(&scelta_);
    DsSeriali->SetDataSet(&dsSeriali_);
    GrigliaSeriali->AddColumn("NSERIE", "N° Serie", 150);
    GrigliaSeriali->AddColumn("OK", "", 30).ReadOnly = true;
    GrigliaSeriali->AddColumn("N", "", 60).ReadOnly = true;
    if (TFComuniForm* c = FComuni()) Articolo->SetRepositoryItem(c->Item("cxPopAAA"));
    scelta_.FieldByName("ID_AAA").SetOnChange([this](zel::db::Field f) {
        if (!carica_ && !f.IsNull()) ScegliArticolo(f.AsInteger());
    });
    Albero->Columns() = {{"Articolo", 220}, {"Q.tà", 60}, {"Prezzo", 60}, {"Totale", 70},
                         {"Giacenza", 60}, {"Tipo", 40}, {"Ord. Cli", 60}};
    Albero->ColumnsChanged();
    DATA->Clear();
    {
        carica_ = true;
        zel::ScopeGuard fine([this] { carica_ = false; });
        TVariabiliDB* v = amb_.VarDB ? amb_.VarDB() : nullptr;
        ScaricaLotti->SetChecked(v && v->Produzione_ScaricaLotti() == 1);
        chkLotto->SetChecked(!v || v->Produzione_Lotto() == 1);
        chkData->SetChecked(!v || v->Produzione_Data() == 1);
        chkAltro->SetChecked(!v || v->Produzione_Altro() == 1);
        chkSeriali->SetChecked(v && v->Produzione_NSerie() == 1);
    }
    LOTTO->SetEnabled(chkLotto->Checked());
    DATA->SetEnabled(chkData->Checked());
    ALTRO->SetEnabled(chkAltro->Checked());
    GrigliaSeriali->SetEnabled(chkSeriali->Checked());
}

void TFProduzioneArticolo::AbilitaClick() {
    if (carica_) return;
    LOTTO->SetEnabled(chkLotto->Checked());
    DATA->SetEnabled(chkData->Checked());
    ALTRO->SetEnabled(chkAltro->Checked());
    GrigliaSeriali->SetEnabled(chkSeriali->Checked());
    if (TVariabiliDB* v = amb_.VarDB ? amb_.VarDB() : nullptr) {
        v->SetProduzione_Lotto(chkLotto->Checked() ? 1 : 0);
        v->SetProduzione_Data(chkData->Checked() ? 1 : 0);
        v->SetProduzione_Altro(chkAltro->Checked() ? 1 : 0);
        v->SetProduzione_NSerie(chkSeriali->Checked() ? 1 : 0);
    }
    MostraSeriali();
}

void TFProduzioneArticolo::MostraSeriali() {
    seriali_.clear();
    if (chkSeriali->Checked() && articolo_ > 0)
        Lettura(amb_.Record.Connessione(),
                [&](zel::db::Transaction& tr) { seriali_ = SerialiProduzione(tr, articolo_, quantita_); });
    carica_ = true;
    zel::ScopeGuard fine([this] { carica_ = false; });
    dsSeriali_.EmptyDataSet();
    for (const TSerialeProduzione& s : seriali_) {
        dsSeriali_.Append();
        dsSeriali_.FieldByName("NSERIE").SetValue(s.NSERIE);
        dsSeriali_.FieldByName("OK").SetValue(s.OK ? "OK" : "");
        dsSeriali_.FieldByName("N").SetValue(s.N);
        dsSeriali_.Post();
    }
    dsSeriali_.First();
}

void TFProduzioneArticolo::LeggiSeriali() {
    if (dsSeriali_.State() != zel::db::DataSetState::Browse) dsSeriali_.Post();
    int i = 0;
    for (dsSeriali_.First(); !dsSeriali_.Eof() && static_cast<std::size_t>(i) < seriali_.size(); dsSeriali_.Next(), ++i) {
        TSerialeProduzione& s = seriali_[static_cast<std::size_t>(i)];
        if (s.OK) continue;
        const std::string typed = zel::Trim(dsSeriali_.FieldByName("NSERIE").AsString());
        if (typed != s.NSERIE) {
            s.NSERIE = typed;
            s.N = 0;  // typed by the user: the series does not follow it
        }
    }
}

bool TFProduzioneArticolo::Richiesta(TRichiestaProduzione& r) {
    r.ID_AAA = articolo_;
    r.Q = quantita_;
    if (!zel::Trim(Prezzo->Text()).empty() && !ImportoDaCasella(*Prezzo, r.PREZZO)) return false;
    r.LOTTO = chkLotto->Checked() ? zel::Trim(LOTTO->Text()) : std::string();
    r.ALTRO = chkAltro->Checked() ? zel::Trim(ALTRO->Text()) : std::string();
    if (chkData->Checked()) r.DATA = DATA->NullableDate();
    r.ScaricaLotti = ScaricaLotti->Checked();
    return true;
}

bool TFProduzioneArticolo::ValidaSeriali() {
    if (!chkSeriali->Checked()) return true;
    TRichiestaProduzione r;
    if (!Richiesta(r)) return false;
    LeggiSeriali();
    bool ok = false;
    UnitaDiLavoro(amb_.Record.Connessione(), [&](zel::db::Transaction& tr) { ok = zelvora::ValidaSeriali(tr, r, seriali_); });
    carica_ = true;
    {
        zel::ScopeGuard fine([this] { carica_ = false; });
        int i = 0;
        for (dsSeriali_.First(); !dsSeriali_.Eof() && static_cast<std::size_t>(i) < seriali_.size(); dsSeriali_.Next(), ++i) {
            dsSeriali_.Edit();
            dsSeriali_.FieldByName("OK").SetValue(seriali_[static_cast<std::size_t>(i)].OK ? "OK" : "");
            dsSeriali_.Post();
        }
    }
    if (!ok && amb_.Record.Avviso) amb_.Record.Avviso("alcuni seriali sono già stati inseriti");
    return ok;
}

TFProduzioneArticolo::~TFProduzioneArticolo() {
    if (DsScelta) DsScelta->SetDataSet(nullptr);
}

void TFProduzioneArticolo::ScegliArticolo(int ID_AAA) {
    articolo_ = ID_AAA;
    std::string des;
    Lettura(amb_.Record.Connessione(), [&](zel::db::Transaction& tr) { des = DesArticolo(tr, ID_AAA); });
    {
        carica_ = true;
        zel::ScopeGuard fine([this] { carica_ = false; });
        if (scelta_.State() == zel::db::DataSetState::Browse) scelta_.Edit();
        scelta_.FieldByName("ID_AAA").SetValue(ID_AAA);
        scelta_.FieldByName("ARTICOLO").SetValue(des);
    }
    Ricostruisci();
}

void TFProduzioneArticolo::QuantitaExit() {
    Currency q;
    if (zel::Trim(Quantita->Text()).empty()) q = Currency();
    else if (!ImportoDaCasella(*Quantita, q)) return;
    quantita_ = q;
    Ricostruisci();
}

void TFProduzioneArticolo::ScaricaLottiClick() {
    if (carica_) return;
    if (TVariabiliDB* v = amb_.VarDB ? amb_.VarDB() : nullptr) v->SetProduzione_ScaricaLotti(ScaricaLotti->Checked() ? 1 : 0);
}

void TFProduzioneArticolo::Ricostruisci() {
    nodi_.clear();
    if (articolo_ > 0)
        Lettura(amb_.Record.Connessione(), [&](zel::db::Transaction& tr) { nodi_ = EsplodiDistinta(tr, articolo_, quantita_); });
    Albero->Clear();
    std::map<int, TTreeListNode*> perId;
    Currency totale;
    for (const TNodoDistinta& n : nodi_) {
        const Currency tot = Arrotonda(n.Q * n.PREZZO, 4);
        totale += tot;
        auto it = perId.find(n.ID_PADRE);
        TTreeListNode* padre = it == perId.end() ? &Albero->Root() : it->second;
        TTreeListNode* nodo = Albero->Add(padre,
                                          {n.DES, Q4(n.Q), Q4(n.PREZZO), Q4(tot), Q4(n.GIACENZA), std::to_string(n.TIPO),
                                           Q4(n.ORD_CLI)});
        if (NodoCortoProduzione(n)) nodo->TextColor = clRed;
        perId[n.ID] = nodo;
    }
    Albero->FullExpand();
    TOTALE->SetCaption(Q4(totale));
    if (auto costo = CostoUnitarioProduzione(nodi_, quantita_, amb_.Decimali)) Prezzo->SetText(costo->ToFixed(amb_.Decimali, ','));
    MostraSeriali();
}

void TFProduzioneArticolo::ProduciClick() {
    QuantitaExit();
    auto* ordine = dynamic_cast<TFProduzione_nuova*>(IstanzaFinestra("TFProduzione_nuova"));
    if (!ordine) return;
    if (articolo_ <= 0) {
        if (amb_.Record.Avviso) amb_.Record.Avviso("scegliere un articolo");
        return;
    }
    TRichiestaProduzione r;
    if (!Richiesta(r)) return;
    const bool conSeriali = chkSeriali->Checked();
    if (conSeriali && !ValidaSeriali()) return;
    const int id = ordine->OrdineCorrente();
    if (id <= 0) return;
    try {
        UnitaDiLavoro(amb_.Record.Connessione(), [&](zel::db::Transaction& tr) {
            if (conSeriali) ProduciArticoloSeriali(tr, id, r, seriali_);
            else ProduciArticolo(tr, id, r);
        });
    } catch (const zel::db::DbError& e) {
        if (amb_.Record.Avviso) amb_.Record.Avviso(std::string("CARICO post error\r\n") + e.what());
        return;
    }
    ordine->Mostra(id);
    Close();
}

// ---- Search ------------------------------------------------------------------------------------

const TWindowClass& TFRicercaProduzioneNuova::Classe() {
    using T = TFRicercaProduzioneNuova;
    static const TWindowClassOf<T> c = [] {
        TWindowClassOf<T> c("TFRicercaProduzioneNuova", zel::forms::U_FRicercaProduzioneNuova, "TShapedForm");
        c.On("FiltroChange", &T::FiltroChange).On("FiltroTestoChange", &T::FiltroTestoChange).On("TastoGiu", &T::TastoGiu);
        c.Component("Data", &T::Data).Component("Numero", &T::Numero).Component("Descrizione", &T::Descrizione)
            .Component("Risultati", &T::Risultati).Component("Conteggio", &T::Conteggio);
        c.Component("Cliente", &T::Cliente).Component("ArticoloProdotto", &T::ArticoloProdotto)
            .Component("LottoProdotto", &T::LottoProdotto).Component("ArticoloScaricato", &T::ArticoloScaricato)
            .Component("LottoScaricato", &T::LottoScaricato);
        return c;
    }();
    return c;
}

namespace {
// Each filter's search: its table, among the rows of the table the orders keep it in.
struct TRicercaFiltro {
    TVoceRicercaProduzione voce;
    const char *tabella, *collegata;
};
constexpr TRicercaFiltro kRicercheProduzione[] = {
    {TVoceRicercaProduzione::Cliente, "CCC", "PRODUZIONE_TESTA"},
    {TVoceRicercaProduzione::ArticoloProdotto, "AAA", "PRODUZIONE_CARICO"},
    {TVoceRicercaProduzione::LottoProdotto, "LOTTO", "PRODUZIONE_CARICO"},
    {TVoceRicercaProduzione::ArticoloScaricato, "AAA", "PRODUZIONE_SCARICO"},
    {TVoceRicercaProduzione::LottoScaricato, "LOTTO", "PRODUZIONE_SCARICO"}};
}  // namespace

TFRicercaProduzioneNuova::TFRicercaProduzioneNuova(TComponent* AOwner, const TAmbienteMagazzino& amb)
    : TShapedForm(AOwner), amb_(amb) {
    (void)registrate;
    LoadForm(*this, Classe());
    Risultati->Columns() = {{"", 40, true, {"<<<"}}, {"Data", 90}, {"N°", 60}, {"Descrizione", 260}, {"Cliente", 160}};
    Risultati->ColumnsChanged();
    Risultati->OnButtonClick = [this](TObject*, TTreeListNode* n, int, int) { MostraOrdine(n); };
    for (const TRicercaFiltro& d : kRicercheProduzione) {
        auto r = std::make_unique<TRicerca>(amb_.Record, d.tabella, d.collegata);
        const TVoceRicercaProduzione voce = d.voce;
        r->OnRisultato = [this, voce](const std::string&, const zel::db::Value& v) {
            if (const auto* id = v.GetIf<std::int64_t>()) Scelto(voce, static_cast<int>(*id));
        };
        pannelli_.push_back(new TPannelloRicerca(this, *r, Casella(voce), FileRicercheIni()));
        ricerche_[static_cast<int>(voce)] = std::move(r);
    }
    Cerca();
}

TFRicercaProduzioneNuova::~TFRicercaProduzioneNuova() {
    // The drop-downs go before the searches they show.
    for (TPannelloRicerca* p : pannelli_) delete p;
}

TPopupEdit* TFRicercaProduzioneNuova::Casella(TVoceRicercaProduzione voce) const {
    switch (voce) {
        case TVoceRicercaProduzione::Cliente: return Cliente;
        case TVoceRicercaProduzione::ArticoloProdotto: return ArticoloProdotto;
        case TVoceRicercaProduzione::LottoProdotto: return LottoProdotto;
        case TVoceRicercaProduzione::ArticoloScaricato: return ArticoloScaricato;
        case TVoceRicercaProduzione::LottoScaricato: break;
    }
    return LottoScaricato;
}

void TFRicercaProduzioneNuova::Scelto(TVoceRicercaProduzione voce, int id) {
    std::string testo;
    Lettura(amb_.Record.Connessione(), [&](zel::db::Transaction& tr) { testo = TestoVoceRicercaProduzione(tr, voce, id); });
    scelti_[static_cast<int>(voce)] = id;
    {
        carica_ = true;
        zel::ScopeGuard fine([this] { carica_ = false; });
        Casella(voce)->SetText(testo);
    }
    Cerca();
}

void TFRicercaProduzioneNuova::FiltroChange() {
    if (!carica_) Cerca();
}

void TFRicercaProduzioneNuova::FiltroTestoChange(TObject* Sender) {
    if (carica_) return;
    for (const TRicercaFiltro& d : kRicercheProduzione) {
        int& scelto = scelti_[static_cast<int>(d.voce)];
        if (Casella(d.voce) == Sender && zel::Trim(Casella(d.voce)->Text()).empty() && scelto != 0) {
            scelto = 0;
            Cerca();
        }
    }
}

void TFRicercaProduzioneNuova::Cerca() {
    TFiltroProduzione f;
    if (zel::TDateTime d; !zel::Trim(Data->Text()).empty()) {
        // A date still being typed filters nothing yet.
        if (!zel::TryStrToDate(zel::Trim(Data->Text()), d)) return;
        f.DATA = d;
    }
    if (const std::string n = zel::Trim(Numero->Text()); !n.empty()) {
        f.N = zel::StrToIntDef(n, -1);
        if (f.N < 0) return;
    }
    f.DESCRIZIONE = Descrizione->Text();
    using V = TVoceRicercaProduzione;
    f.ID_CLI = scelti_[static_cast<int>(V::Cliente)];
    f.ID_AAA_C = scelti_[static_cast<int>(V::ArticoloProdotto)];
    f.ID_LOTTO_C = scelti_[static_cast<int>(V::LottoProdotto)];
    f.ID_AAA_S = scelti_[static_cast<int>(V::ArticoloScaricato)];
    f.ID_LOTTO_S = scelti_[static_cast<int>(V::LottoScaricato)];
    Lettura(amb_.Record.Connessione(), [&](zel::db::Transaction& tr) { trovate_ = CercaProduzioni(tr, f); });
    Risultati->Clear();
    for (const TTestaProduzione& t : trovate_) {
        TTreeListNode* n = Risultati->Add(&Risultati->Root(),
                                          {"", zel::DateToStr(t.DATA), std::to_string(t.N), t.DESCRIZIONE, t.RAG}, t.ID_PRO);
        n->ShowButtons = true;
    }
    Conteggio->SetCaption(std::to_string(trovate_.size()));
}

void TFRicercaProduzioneNuova::MostraOrdine(TTreeListNode* n) {
    if (!n || n->Data < 1) return;
    if (auto* o = dynamic_cast<TFProduzione_nuova*>(IstanzaFinestra("TFProduzione_nuova"))) {
        o->Mostra(static_cast<int>(n->Data));
        o->Show();
    }
}

void TFRicercaProduzioneNuova::TastoGiu(Word& key, TShiftState) {
    if (key == VK_ESCAPE) {
        key = 0;
        Close();
    }
}

// ---- Settings drawer ------------------------------------------------------------------------------

const TWindowClass& TFCassettoProduzioneNuova::Classe() {
    using T = TFCassettoProduzioneNuova;
    static const TWindowClassOf<T> c = [] {
        TWindowClassOf<T> c("TFCassettoProduzioneNuova", zel::forms::U_FCassettoProduzioneNuova, "TShapedForm");
        c.On("SerieChange", &T::SerieChange).On("OkClick", &T::OkClick).On("AnnullaClick", &T::AnnullaClick);
        c.Component("Serie", &T::Serie).Component("Prossimo", &T::Prossimo).Component("Lotto", &T::Lotto)
            .Component("Data", &T::Data).Component("Altro", &T::Altro).Component("NSerie", &T::NSerie)
            .Component("ScaricaLotti", &T::ScaricaLotti).Component("AllarmeLotto", &T::AllarmeLotto)
            .Component("BtnOk", &T::BtnOk).Component("BtnAnnulla", &T::BtnAnnulla);
        return c;
    }();
    return c;
}

TFCassettoProduzioneNuova::TFCassettoProduzioneNuova(TComponent* AOwner, const TAmbienteMagazzino& amb)
    : TShapedForm(AOwner), amb_(amb) {
    (void)registrate;
    LoadForm(*this, Classe());
    Lettura(amb_.Record.Connessione(), [&](zel::db::Transaction& tr) { serie_ = SerieNumeriche(tr); });
    TVariabiliDB* v = amb_.VarDB ? amb_.VarDB() : nullptr;
    const int scelta = v ? v->NProduzione() : 0;
    for (std::size_t i = 0; i < serie_.size(); ++i) {
        Serie->Items().Add(serie_[i].NOME);
        if (serie_[i].ID_NUM == scelta) Serie->SetItemIndex(static_cast<int>(i));
    }
    SerieChange();
    if (v) {
        Lotto->SetChecked(v->Produzione_Lotto() == 1);
        Data->SetChecked(v->Produzione_Data() == 1);
        Altro->SetChecked(v->Produzione_Altro() == 1);
        NSerie->SetChecked(v->Produzione_NSerie() == 1);
        ScaricaLotti->SetChecked(v->Produzione_ScaricaLotti() == 1);
        AllarmeLotto->SetChecked(v->Produzione_AllarmeLottoScarico() == 1);
    }
}

int TFCassettoProduzioneNuova::Scelta() const {
    const int i = Serie->ItemIndex();
    return i >= 0 && static_cast<std::size_t>(i) < serie_.size() ? serie_[static_cast<std::size_t>(i)].ID_NUM : 0;
}

void TFCassettoProduzioneNuova::SerieChange() {
    int n = 0;
    if (const int id = Scelta(); id > 0)
        Lettura(amb_.Record.Connessione(), [&](zel::db::Transaction& tr) { n = AnteprimaNumeroProduzione(tr, id); });
    Prossimo->SetText(std::to_string(n));
}

void TFCassettoProduzioneNuova::OkClick() {
    const int id = Scelta();
    const int prossimo = zel::StrToIntDef(zel::Trim(Prossimo->Text()), -1);
    if (id > 0 && prossimo < 0) {
        if (amb_.Record.Avviso) amb_.Record.Avviso("Valore non valido per Prossimo numero: " + Prossimo->Text());
        return;
    }
    if (TVariabiliDB* v = amb_.VarDB ? amb_.VarDB() : nullptr) {
        v->SetNProduzione(id);
        v->SetProduzione_Lotto(Lotto->Checked() ? 1 : 0);
        v->SetProduzione_Data(Data->Checked() ? 1 : 0);
        v->SetProduzione_Altro(Altro->Checked() ? 1 : 0);
        v->SetProduzione_NSerie(NSerie->Checked() ? 1 : 0);
        v->SetProduzione_ScaricaLotti(ScaricaLotti->Checked() ? 1 : 0);
        v->SetProduzione_AllarmeLottoScarico(AllarmeLotto->Checked() ? 1 : 0);
    }
    if (id > 0) UnitaDiLavoro(amb_.Record.Connessione(), [&](zel::db::Transaction& tr) { ImpostaProssimoNumero(tr, id, prossimo); });
    SetModalResult(mrOk);
    Close();
}

void TFCassettoProduzioneNuova::AnnullaClick() {
    SetModalResult(mrCancel);
    Close();
}

// ---- The older window ---------------------------------------------------------------------------

const TWindowClass& TFProduzione::Classe() {
    using T = TFProduzione;
    static const TWindowClassOf<T> c = [] {
        TWindowClassOf<T> c("TFProduzione", zel::forms::U_FProduzioneVecchia, "TShapedForm");
        c.On("SerieClick", &T::SerieClick).Component("BtnSerie", &T::BtnSerie);
        c.On("PrimoClick", &T::PrimoClick).On("PrecClick", &T::PrecClick).On("SuccClick", &T::SuccClick)
            .On("UltimoClick", &T::UltimoClick).On("NuovoClick", &T::NuovoClick).On("SalvaClick", &T::SalvaClick)
            .On("CancellaClick", &T::CancellaClick).On("DistintaClick", &T::DistintaClick)
            .On("StampaClick", &T::StampaClick).On("CassettoClick", &T::CassettoClick).On("FormClose", &T::FormClose);
        c.Component("BtnStampa", &T::BtnStampa).Component("BtnCassetto", &T::BtnCassetto)
            .Component("LabCodice", &T::LabCodice).Component("CodiceArticolo", &T::CodiceArticolo);
        c.Component("LOTTOLOTTO", &T::LOTTOLOTTO).Component("LOTTONSERIE", &T::LOTTONSERIE)
            .Component("LOTTOALTRO", &T::LOTTOALTRO).Component("LOTTODATA", &T::LOTTODATA);
        c.Component("BtnPrimo", &T::BtnPrimo).Component("BtnPrec", &T::BtnPrec).Component("BtnSucc", &T::BtnSucc)
            .Component("BtnUltimo", &T::BtnUltimo).Component("BtnNuovo", &T::BtnNuovo).Component("BtnSalva", &T::BtnSalva)
            .Component("BtnCancella", &T::BtnCancella).Component("BtnDistinta", &T::BtnDistinta)
            .Component("DATDOC", &T::DATDOC).Component("NOTE", &T::NOTE).Component("DsScelta", &T::DsScelta)
            .Component("DsScaricati", &T::DsScaricati).Component("Articolo", &T::Articolo)
            .Component("Quantita", &T::Quantita).Component("CU", &T::CU).Component("TOT", &T::TOT)
            .Component("GrigliaScaricati", &T::GrigliaScaricati);
        c.On("AggiungiScaricoClick", &T::AggiungiScaricoClick).On("CancellaScaricoClick", &T::CancellaScaricoClick)
            .Component("DsSceltaScarico", &T::DsSceltaScarico).Component("ArticoloScarico", &T::ArticoloScarico)
            .Component("BtnAggiungiScarico", &T::BtnAggiungiScarico).Component("BtnCancellaScarico", &T::BtnCancellaScarico);
        return c;
    }();
    return c;
}

TFProduzione::TFProduzione(TComponent* AOwner, const TAmbienteMagazzino& amb)
    : TShapedForm(AOwner),
      amb_(amb),
      scelta_(zel::db::Dataset::CreateInMemory({{"ID_AAA", zel::db::FieldType::Integer},
                                                {"ARTICOLO", zel::db::FieldType::String, 80},
                                                {"ID_LOTTO", zel::db::FieldType::Integer},
                                                {"LOTTOLOTTO", zel::db::FieldType::String, 30},
                                                {"LOTTONSERIE", zel::db::FieldType::String, 30},
                                                {"LOTTOALTRO", zel::db::FieldType::String, 30}})),
      scaricati_(zel::db::FieldDefs{{"DES", zel::db::FieldType::String, 80},
                                    {"QUAN", zel::db::FieldType::Numeric, 0, 4},
                                    {"PREZZO", zel::db::FieldType::Numeric, 0, 4},
                                    {"ID_M", zel::db::FieldType::Integer},
                                    {"PQ", zel::db::FieldType::Numeric, 0, 4},
                                    {"ID_AAA", zel::db::FieldType::Integer},
                                    {"ID_LOTTO", zel::db::FieldType::Integer},
                                    {"CS", zel::db::FieldType::String, 4},
                                    {"LOTTOLOTTO", zel::db::FieldType::String, 30},
                                    {"LOTTODATA", zel::db::FieldType::Date},
                                    {"LOTTONSERIE", zel::db::FieldType::String, 30},
                                    {"LOTTOALTRO", zel::db::FieldType::String, 30}}),
      sceltaScarico_(zel::db::Dataset::CreateInMemory(
          {{"ID_AAA", zel::db::FieldType::Integer}, {"ARTICOLO", zel::db::FieldType::String, 80}})) {
    (void)registrate;
    LoadForm(*this, Classe());
    scelta_.Append();
    scelta_.Post();  // a stored record: the batch drop-down refuses an empty set
    DsScelta->SetDataSet(&scelta_);
    DsScaricati->SetDataSet(&scaricati_);
    if (TFComuniForm* c = FComuni()) Articolo->SetRepositoryItem(c->Item("cxPopAAA"));
    scelta_.FieldByName("ID_AAA").SetOnChange([this](zel::db::Field f) {
        if (!carica_ && !f.IsNull()) ScegliArticolo(f.AsInteger());
    });
    if (TFComuniForm* c = FComuni()) LOTTOLOTTO->SetRepositoryItem(c->Item("PopLotto"));
    LOTTODATA->Clear();
    scelta_.FieldByName("ID_LOTTO").SetOnChange([this](zel::db::Field f) {
        if (!carica_) MostraLotto(f.IsNull() ? 0 : f.AsInteger());
    });
    for (const char* campo : {"LOTTOLOTTO", "LOTTONSERIE", "LOTTOALTRO"})
        scelta_.FieldByName(campo).SetOnChange([this](zel::db::Field f) {
            if (!carica_ && (f.IsNull() || zel::Trim(f.AsString()).empty())) MostraLotto(0);
        });
    LOTTODATA->OnChange = [this](TObject*) {
        if (!carica_ && LOTTODATA->IsNull()) MostraLotto(0);
    };
    GrigliaScaricati->AddColumn("DES", "Articolo", 320);
    GrigliaScaricati->AddColumn("QUAN", "Quantità", 90);
    GrigliaScaricati->AddColumn("PREZZO", "Prezzo", 90);
    TColumn& m = GrigliaScaricati->AddColumn("ID_M", "Magazzino", 120);
    if (TFComuniForm* c = FComuni()) m.RepositoryItem = c->Lookup("LkMagazzino");
    GrigliaScaricati->AddColumn("PQ", "Costo", 90);
    GrigliaScaricati->AddColumn("LOTTOLOTTO", "Lotto", 90);
    GrigliaScaricati->AddColumn("LOTTODATA", "Lotto data", 80);
    GrigliaScaricati->AddColumn("LOTTONSERIE", "Lotto N°serie", 90);
    GrigliaScaricati->AddColumn("LOTTOALTRO", "Lotto altro", 90);
    for (int i = 0; i < GrigliaScaricati->ColumnCount(); ++i) {
        TColumn& c = GrigliaScaricati->Columns(i);
        c.ReadOnly = c.FieldName != "QUAN" && c.FieldName != "PREZZO" && c.FieldName.rfind("LOTTO", 0) != 0;
    }
    LottiScarico = new TFCTRLLotto(this, amb_);
    LottiScarico->SetGriglia(GrigliaScaricati, "CARICO_DET");
    LottiScarico->SetmodalitaDefault(TModalitaLotto::mdPositivi);
    for (auto [campo, ordine] : {std::pair{"LOTTOLOTTO", "LOTTO"}, std::pair{"LOTTODATA", "DATA"},
                                 std::pair{"LOTTONSERIE", "NSERIE"}, std::pair{"LOTTOALTRO", "ALTRO"}})
        LottiScarico->ServiColonna(campo, ordine);
    for (const char* campo : {"QUAN", "PREZZO"})
        scaricati_.FieldByName(campo).SetOnChange([this](zel::db::Field) {
            if (!carica_) ComponenteCambiato();
        });
    scaricati_.FieldByName("ID_LOTTO").SetOnChange([this](zel::db::Field) {
        if (!carica_) LottoComponente();
    });
    // A batch text emptied (or its date) lets the row's batch go.
    for (const char* campo : {"LOTTOLOTTO", "LOTTONSERIE", "LOTTOALTRO", "LOTTODATA"})
        scaricati_.FieldByName(campo).SetOnChange([this](zel::db::Field f) {
            if (!carica_ && (f.IsNull() || zel::Trim(f.AsString()).empty())) scaricati_.FieldByName("ID_LOTTO").Clear();
        });
    sceltaScarico_.Append();
    DsSceltaScarico->SetDataSet(&sceltaScarico_);
    if (TFComuniForm* c = FComuni()) ArticoloScarico->SetRepositoryItem(c->Item("cxPopAAA"));
    sceltaScarico_.FieldByName("ID_AAA").SetOnChange([this](zel::db::Field f) {
        if (carica_ || f.IsNull()) return;
        std::string des;
        Lettura(amb_.Record.Connessione(), [&](zel::db::Transaction& tr) { des = DesArticolo(tr, f.AsInteger()); });
        carica_ = true;
        zel::ScopeGuard fine([this] { carica_ = false; });
        sceltaScarico_.FieldByName("ARTICOLO").SetValue(des);
    });
    // The columns as the user left them.
    if (amb_.FileGriglie) fileGriglie_ = amb_.FileGriglie();
    if (!fileGriglie_.empty()) ApriGriglia(*GrigliaScaricati, "gProduzioneScarico", fileGriglie_);
    // The workstation's choice: a short component refuses the production.
    if (FormMain && FormMain->VariabiliINI()) {
        const TVariabiliINI& ini = *FormMain->VariabiliINI();
        Bloccante = ini.BloccanteProduzione() == 1;
        CodiceMostrato = ini.CodiceArticoloProduzione() == 1 ? 1 : 0;
        QtaDefault = ini.QtaProduzione();
    }
    MostraCodice();
    UltimoClick();
    if (corrente_ <= 0) NuovoClick();
}

TFProduzione::~TFProduzione() {
    for (TDataSource* d : {DsScelta, DsScaricati, DsSceltaScarico})
        if (d) d->SetDataSet(nullptr);
}

void TFProduzione::Vai(const std::function<int(const std::vector<int>&)>& scegli) {
    std::vector<int> produzioni;
    Lettura(amb_.Record.Connessione(), [&](zel::db::Transaction& tr) { produzioni = ProduzioniPR(tr); });
    if (const int id = scegli(produzioni); id > 0) Mostra(id);
}

void TFProduzione::PrimoClick() {
    Vai([](const std::vector<int>& v) { return v.empty() ? 0 : v.front(); });
}
void TFProduzione::PrecClick() {
    Vai([this](const std::vector<int>& v) {
        const auto i = std::lower_bound(v.begin(), v.end(), corrente_);
        return i == v.begin() ? 0 : *std::prev(i);
    });
}
void TFProduzione::SuccClick() {
    Vai([this](const std::vector<int>& v) {
        const auto i = std::upper_bound(v.begin(), v.end(), corrente_);
        return i == v.end() ? 0 : *i;
    });
}
void TFProduzione::UltimoClick() {
    Vai([](const std::vector<int>& v) { return v.empty() ? 0 : v.back(); });
}

void TFProduzione::Mostra(int ID_CARICO) {
    std::optional<TProduzionePR> p;
    Lettura(amb_.Record.Connessione(), [&](zel::db::Transaction& tr) { p = LeggiProduzionePR(tr, ID_CARICO); });
    if (!p) return;
    corrente_ = p->ID_CARICO;
    articolo_ = p->ID_AAA;
    desArticolo_ = zel::Trim(p->DES);
    LeggiCodici();
    quantita_ = p->QUAN;
    prezzo_ = p->PREZZO;
    magazzino_ = p->ID_M;
    componenti_ = p->Componenti;
    MostraLotto(p->ID_LOTTO);
    DATDOC->SetDate(p->DATDOC);
    NOTE->SetText(p->NOTE);
    Quantita->SetText(quantita_.ToFixed(2, ','));
    {
        carica_ = true;
        zel::ScopeGuard fine([this] { carica_ = false; });
        if (scelta_.State() == zel::db::DataSetState::Browse) scelta_.Edit();
        scelta_.FieldByName("ID_AAA").SetValue(articolo_);
        scelta_.FieldByName("ARTICOLO").SetValue(desArticolo_);
    }
    MostraComponenti();
}

void TFProduzione::SerieClick() {
    if (corrente_ <= 0 || articolo_ <= 0) {
        MessaggioAttenzione("Salvare prima la produzione");
        return;
    }
    TSerieProduzione p;
    p.ID_AAA = articolo_;
    p.ID_M = magazzino_;
    p.ID_CARICO = corrente_;
    p.PREZZO = prezzo_;
    p.LOTTO = scelta_.FieldByName("LOTTOLOTTO").AsString();
    p.ALTRO = scelta_.FieldByName("LOTTOALTRO").AsString();
    p.DATA = LOTTODATA->NullableDate();
    ApriGeneraNumeroSerie(p, desArticolo_);
}

void TFProduzione::NuovoClick() {
    corrente_ = 0;
    articolo_ = 0;
    desArticolo_.clear();
    quantita_ = Currency::FromInt(1);
    componenti_.clear();
    MostraLotto(0);
    DATDOC->SetDate(zel::Date());
    NOTE->SetText("");
    Quantita->SetText("1");
    {
        carica_ = true;
        zel::ScopeGuard fine([this] { carica_ = false; });
        if (scelta_.State() == zel::db::DataSetState::Browse) scelta_.Edit();
        scelta_.FieldByName("ID_AAA").Clear();
        scelta_.FieldByName("ARTICOLO").Clear();
    }
    MostraComponenti();
}

void TFProduzione::MostraComponenti() {
    {
        const bool prima = carica_;
        carica_ = true;
        zel::ScopeGuard fine([this, prima] { carica_ = prima; });
        scaricati_.EmptyDataSet();
        for (std::size_t i = 0; i < componenti_.size(); ++i) {
            const TFogliaProduzione& f = componenti_[i];
            scaricati_.Append();
            scaricati_.FieldByName("DES").SetValue(f.DES);
            scaricati_.FieldByName("QUAN").SetValue(-zel::Abs(f.Q));
            scaricati_.FieldByName("PREZZO").SetValue(f.ACQ);
            scaricati_.FieldByName("ID_M").SetValue(f.ID_M);
            scaricati_.FieldByName("PQ").SetValue(Arrotonda(zel::Abs(f.ACQ * f.Q), amb_.Decimali));
            scaricati_.FieldByName("ID_AAA").SetValue(f.ID_AAA);
            scaricati_.FieldByName("CS").SetValue(std::string("PS"));
            scaricati_.Post();
            MostraLottoComponente(i);
        }
        scaricati_.First();
    }
    MostraTotali();
}

void TFProduzione::MostraTotali() {
    Currency tot;
    for (const TFogliaProduzione& f : componenti_) tot += Arrotonda(zel::Abs(f.ACQ * f.Q), amb_.Decimali);
    TOT->SetCaption(tot.ToFixed(amb_.Decimali, ','));
    CU->SetCaption(quantita_.IsZero() ? std::string() : (tot / quantita_).ToFixed(amb_.Decimali, ','));
}

int TFProduzione::RigaComponente() const {
    const int r = scaricati_.RecNo() - 1;
    return scaricati_.IsEmpty() || r < 0 || static_cast<std::size_t>(r) >= componenti_.size() ? -1 : r;
}

// The batch's texts on the current row of the grid, which is row i.
void TFProduzione::MostraLottoComponente(std::size_t i) {
    std::optional<TRigaLotto> l;
    if (const int id = componenti_[i].ID_LOTTO; id > 0)
        Lettura(amb_.Record.Connessione(), [&](zel::db::Transaction& tr) { l = LeggiLotto(tr, id); });
    const bool prima = carica_;
    carica_ = true;
    zel::ScopeGuard fine([this, prima] { carica_ = prima; });
    if (scaricati_.State() == zel::db::DataSetState::Browse) scaricati_.Edit();
    auto Testo = [](const std::string& t) { return t.empty() ? zel::db::Value() : zel::db::Value(t); };
    scaricati_.FieldByName("ID_LOTTO").SetValue(l ? zel::db::Value(componenti_[i].ID_LOTTO) : zel::db::Value());
    scaricati_.FieldByName("LOTTOLOTTO").SetValue(Testo(l ? zel::Trim(l->LOTTO) : std::string()));
    scaricati_.FieldByName("LOTTONSERIE").SetValue(Testo(l ? zel::Trim(l->NSERIE) : std::string()));
    scaricati_.FieldByName("LOTTOALTRO").SetValue(Testo(l ? zel::Trim(l->ALTRO) : std::string()));
    scaricati_.FieldByName("LOTTODATA").SetValue(l && l->DATA ? zel::db::Value(*l->DATA) : zel::db::Value());
    scaricati_.Post();
}

bool TFProduzione::ScriviComponente(std::size_t i) {
    if (corrente_ <= 0) return true;  // a new production is written whole by "Salva"
    const int id = corrente_;
    TFogliaProduzione f = componenti_[i];
    try {
        UnitaDiLavoro(amb_.Record.Connessione(), [&](zel::db::Transaction& tr) { ScriviComponentePR(tr, id, f); });
    } catch (const zel::db::DbError& e) {
        if (amb_.Record.Avviso) amb_.Record.Avviso(e.what());
        return false;
    }
    componenti_[i] = f;
    return true;
}

void TFProduzione::ComponenteCambiato() {
    const int r = RigaComponente();
    if (r < 0) return;
    const std::size_t i = static_cast<std::size_t>(r);
    auto Letto = [this](const char* campo) {
        const zel::db::Field f = scaricati_.FieldByName(campo);
        return f.IsNull() ? Currency() : f.AsCurrency();
    };
    const TFogliaProduzione prima = componenti_[i];
    componenti_[i].Q = zel::Abs(Letto("QUAN"));
    componenti_[i].ACQ = Letto("PREZZO");
    if (!ScriviComponente(i)) componenti_[i] = prima;
    // The row shows what is kept: a consumed quantity is negative whatever sign was typed.
    const bool c = carica_;
    carica_ = true;
    zel::ScopeGuard fine([this, c] { carica_ = c; });
    const TFogliaProduzione& f = componenti_[i];
    scaricati_.FieldByName("QUAN").SetValue(-zel::Abs(f.Q));
    scaricati_.FieldByName("PREZZO").SetValue(f.ACQ);
    scaricati_.FieldByName("PQ").SetValue(Arrotonda(zel::Abs(f.ACQ * f.Q), amb_.Decimali));
    fine.Dismiss();
    carica_ = c;
    MostraTotali();
}

void TFProduzione::LottoComponente() {
    const int r = RigaComponente();
    if (r < 0) return;
    const std::size_t i = static_cast<std::size_t>(r);
    const zel::db::Field f = scaricati_.FieldByName("ID_LOTTO");
    const int lotto = f.IsNull() ? 0 : f.AsInteger();
    if (lotto != componenti_[i].ID_LOTTO) {
        const int prima = componenti_[i].ID_LOTTO;
        componenti_[i].ID_LOTTO = lotto;
        if (!ScriviComponente(i)) componenti_[i].ID_LOTTO = prima;
    }
    MostraLottoComponente(i);
}

void TFProduzione::AggiungiScaricoClick() {
    const zel::db::Field scelto = sceltaScarico_.FieldByName("ID_AAA");
    if (scelto.IsNull() || scelto.AsInteger() <= 0) {
        if (amb_.Record.Avviso) amb_.Record.Avviso("scegliere un articolo");
        return;
    }
    TFogliaProduzione f;
    f.ID_AAA = scelto.AsInteger();
    Lettura(amb_.Record.Connessione(), [&](zel::db::Transaction& tr) {
        zel::db::Statement st(tr, "Select DES, Coalesce(ACQ, 0), Coalesce(ID_M, 0), Coalesce(GIACENZA, 0) From AAA Where ID_AAA = :A");
        st.Set("A", f.ID_AAA);
        if (!st.Next()) return;
        f.DES = zel::Trim(st.GetString(0));
        f.ACQ = Arrotonda(st.GetCurrency(1), amb_.Decimali);
        f.ID_M = st.GetInt(2);
        f.GIACENZA = st.GetCurrency(3);
    });
    f.Q = Currency::FromInt(QtaDefault);
    componenti_.push_back(f);
    if (!ScriviComponente(componenti_.size() - 1)) {
        componenti_.pop_back();
        return;
    }
    {
        carica_ = true;
        zel::ScopeGuard fine([this] { carica_ = false; });
        sceltaScarico_.FieldByName("ID_AAA").Clear();
        sceltaScarico_.FieldByName("ARTICOLO").Clear();
    }
    MostraComponenti();
    scaricati_.Last();
}

void TFProduzione::CancellaScaricoClick() {
    const int r = RigaComponente();
    if (r < 0) return;
    const std::size_t i = static_cast<std::size_t>(r);
    if (const int id = componenti_[i].ID_CARICO_DET; corrente_ > 0 && id > 0) {
        try {
            UnitaDiLavoro(amb_.Record.Connessione(), [&](zel::db::Transaction& tr) { CancellaComponentePR(tr, id); });
        } catch (const zel::db::DbError& e) {
            if (amb_.Record.Avviso) amb_.Record.Avviso(e.what());
            return;
        }
    }
    componenti_.erase(componenti_.begin() + r);
    MostraComponenti();
}

bool TFProduzione::LeggiQuantita(Currency& q) {
    q = Currency();
    return zel::Trim(Quantita->Text()).empty() || ImportoDaCasella(*Quantita, q);
}

void TFProduzione::ScegliArticolo(int ID_AAA) {
    MostraArticolo(ID_AAA);
    if (corrente_ <= 0) DistintaClick();
}

void TFProduzione::MostraArticolo(int ID_AAA) {
    if (ID_AAA != articolo_) MostraLotto(0);  // a batch belongs to its item
    articolo_ = ID_AAA;
    Lettura(amb_.Record.Connessione(), [&](zel::db::Transaction& tr) { desArticolo_ = DesArticolo(tr, ID_AAA); });
    LeggiCodici();
    carica_ = true;
    zel::ScopeGuard fine([this] { carica_ = false; });
    if (scelta_.State() == zel::db::DataSetState::Browse) scelta_.Edit();
    scelta_.FieldByName("ID_AAA").SetValue(ID_AAA);
    scelta_.FieldByName("ARTICOLO").SetValue(desArticolo_);
}

void TFProduzione::MostraLotto(int ID_LOTTO) {
    std::optional<TRigaLotto> l;
    if (ID_LOTTO > 0) Lettura(amb_.Record.Connessione(), [&](zel::db::Transaction& tr) { l = LeggiLotto(tr, ID_LOTTO); });
    lotto_ = l ? ID_LOTTO : 0;
    // Filling and emptying the four must not set each other off.
    const bool prima = carica_;
    carica_ = true;
    zel::ScopeGuard fine([this, prima] { carica_ = prima; });
    if (scelta_.State() == zel::db::DataSetState::Browse) scelta_.Edit();
    auto Testo = [](const std::string& t) { return t.empty() ? zel::db::Value() : zel::db::Value(t); };
    scelta_.FieldByName("ID_LOTTO").SetValue(lotto_ > 0 ? zel::db::Value(lotto_) : zel::db::Value());
    scelta_.FieldByName("LOTTOLOTTO").SetValue(Testo(l ? zel::Trim(l->LOTTO) : std::string()));
    scelta_.FieldByName("LOTTONSERIE").SetValue(Testo(l ? zel::Trim(l->NSERIE) : std::string()));
    scelta_.FieldByName("LOTTOALTRO").SetValue(Testo(l ? zel::Trim(l->ALTRO) : std::string()));
    if (l && l->DATA) LOTTODATA->SetDate(*l->DATA);
    else LOTTODATA->Clear();
}

void TFProduzione::LeggiCodici() {
    codaArticolo_.clear();
    codnArticolo_.clear();
    if (articolo_ > 0)
        Lettura(amb_.Record.Connessione(), [&](zel::db::Transaction& tr) {
            zel::db::Statement st(tr, "Select CODA, CODN From AAA Where ID_AAA = :A");
            st.Set("A", articolo_);
            if (!st.Next()) return;
            codaArticolo_ = zel::Trim(st.GetString(0));
            codnArticolo_ = zel::Trim(st.GetString(1));
        });
    MostraCodice();
}

void TFProduzione::MostraCodice() {
    LabCodice->SetCaption(CodiceMostrato == 1 ? "Cod.Numerico" : "Cod. Alfanumerico");
    CodiceArticolo->SetText(articolo_ > 0 ? (CodiceMostrato == 1 ? codnArticolo_ : codaArticolo_) : std::string());
}

void TFProduzione::CassettoClick() {
    TFCassettoProduzione d(nullptr, *this);
    d.ShowModal();
}

void TFProduzione::FormClose(TCloseAction&) {
    SalvaGriglie({{GrigliaScaricati, "gProduzioneScarico"}}, fileGriglie_, amb_);
    if (!FormMain || !FormMain->VariabiliINI()) return;
    TVariabiliINI& ini = *FormMain->VariabiliINI();
    ini.SetBloccanteProduzione(Bloccante ? 1 : 0);
    ini.SetCodiceArticoloProduzione(CodiceMostrato);
    ini.SetQtaProduzione(QtaDefault);
}

const TWindowClass& TFCassettoProduzione::Classe() {
    using T = TFCassettoProduzione;
    static const TWindowClassOf<T> c = [] {
        TWindowClassOf<T> c("TFCassettoProduzione", zel::forms::U_FCassettoProduzione, "TShapedForm");
        c.On("CodiceClick", &T::CodiceClick).On("QuantitaExit", &T::QuantitaExit).On("BloccanteClick", &T::BloccanteClick);
        c.Component("rgCodice", &T::rgCodice).Component("Quantita", &T::Quantita).Component("chkBloccante", &T::chkBloccante);
        return c;
    }();
    return c;
}

TFCassettoProduzione::TFCassettoProduzione(TComponent* AOwner, TFProduzione& produzione)
    : TShapedForm(AOwner), produzione_(produzione) {
    (void)registrate;
    LoadForm(*this, Classe());
    rgCodice->SetItemIndex(produzione_.CodiceMostrato);
    Quantita->SetText(std::to_string(produzione_.QtaDefault));
    chkBloccante->SetChecked(produzione_.Bloccante);
    carica_ = false;
}

void TFCassettoProduzione::CodiceClick() {
    if (carica_) return;
    produzione_.CodiceMostrato = rgCodice->ItemIndex() == 1 ? 1 : 0;
    produzione_.MostraCodice();
}

void TFCassettoProduzione::QuantitaExit() {
    if (carica_) return;
    const int q = zel::StrToIntDef(zel::Trim(Quantita->Text()), -1);
    if (q < 0) {
        if (const auto& avviso = produzione_.Ambiente().Record.Avviso)
            avviso("Valore non valido per Quantità default: " + Quantita->Text());
        Quantita->SetText(std::to_string(produzione_.QtaDefault));
        return;
    }
    produzione_.QtaDefault = q;
}

void TFCassettoProduzione::BloccanteClick() {
    if (!carica_) produzione_.Bloccante = chkBloccante->Checked();
}

void TFProduzione::StampaClick() {
    ApriStampa("48", "Report Produzione", {"ID_CARICO=" + std::to_string(corrente_)});
}

void TFProduzione::DistintaClick() {
    if (corrente_ > 0 || articolo_ <= 0) return;
    Currency q;
    if (!LeggiQuantita(q)) return;
    bool industriale = false;
    Lettura(amb_.Record.Connessione(), [&](zel::db::Transaction& tr) {
        zel::db::Statement st(tr, "Select Coalesce(DISTBASE, 0), Coalesce(D, 0) From AAA Where ID_AAA = :A");
        st.Set("A", articolo_);
        industriale = st.Next() && st.GetInt(0) == DistintaIndustriale && st.GetInt(1) == 0;
        st.CloseCursor();
        industriale = industriale && HaDistinta(tr, articolo_);
    });
    if (!industriale) return;
    auto* p = dynamic_cast<TFArticoloDistinta*>(CreaFinestraUnaVolta("TFArticoloDistinta"));
    if (!p) return;
    p->Formatta("Produzione");
    p->Bloccante = Bloccante;
    p->Prepara(articolo_, q);
    p->ShowModal();
}

void TFProduzione::ApplicaDistinta(int ID_AAA, Currency q, std::vector<TFogliaProduzione> foglie) {
    if (ID_AAA != articolo_) MostraArticolo(ID_AAA);
    quantita_ = q;
    Quantita->SetText(q.ToFixed(2, ','));
    componenti_ = std::move(foglie);
    DATDOC->SetDate(zel::Date());
    NOTE->SetText(NotaProduzione(q, desArticolo_));
    MostraComponenti();
}

void TFProduzione::SalvaClick() {
    if (corrente_ > 0) {
        const int id = corrente_;
        const std::string nota = NOTE->Text();
        const zel::TDateTime data = DATDOC->Date();
        UnitaDiLavoro(amb_.Record.Connessione(), [&](zel::db::Transaction& tr) {
            tr.Execute("Update CARICO Set NOTE = :N, DATDOC = :D Where ID_CARICO = :K", {{"N", nota}, {"D", data}, {"K", id}});
            CambiaLottoProduzionePR(tr, id, lotto_);
        });
        return;
    }
    if (articolo_ <= 0) {
        if (amb_.Record.Avviso) amb_.Record.Avviso("scegliere un articolo");
        return;
    }
    Currency q;
    if (!LeggiQuantita(q)) return;
    quantita_ = q;
    int id = 0;
    try {
        UnitaDiLavoro(amb_.Record.Connessione(), [&](zel::db::Transaction& tr) {
            id = RegistraProduzionePR(tr, DATDOC->Date(), articolo_, q, componenti_, NOTE->Text(), lotto_);
        });
    } catch (const zel::db::DbError& e) {
        if (amb_.Record.Avviso) amb_.Record.Avviso(e.what());
        return;
    }
    Mostra(id);
}

void TFProduzione::CancellaClick() {
    if (corrente_ <= 0) return;
    if (amb_.Chiedi && !amb_.Chiedi("Cancellare la produzione di: " + desArticolo_ + "?")) return;
    const int id = corrente_;
    UnitaDiLavoro(amb_.Record.Connessione(), [&](zel::db::Transaction& tr) { CancellaProduzionePR(tr, id); });
    PrecClick();
    if (corrente_ == id) SuccClick();
    if (corrente_ == id) NuovoClick();
}

}  // namespace zelvora
