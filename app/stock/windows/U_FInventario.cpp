/*
 * Lists the stock with its values, recalculates those values and opens a card with the details of
 * one item. The inventory window reads rows page by page, or all at once, into lista_; its Calcola
 * runs CalcolaValori and reloads the list. A click on the BTN column opens TFRimanenze, which
 * loads the item and its movements in CaricaArticolo and passes key and stock to the breakdown
 * window through Calcolo. Those two fields must be set before a breakdown is computed. Where a
 * layout file is configured, the inventory and card grids are restored from it on creation and
 * saved on closing.
 */
#include "app/stock/windows/U_FInventario.h"

#include "app/core/U_FunzioniGlobali.h"
#include "app/core/windows/U_ApriFinestre.h"
#include "app/core/windows/U_Main.h"
#include "app/core/windows/U_RegistroFinestre.h"
#include "app/core/windows/U_ZelFunctionGriglie.h"
#include "app/records/U_EditorComuni.h"
#include "app/reports/windows/U_Stampa.h"
#include "app/stock/U_Magazzino.h"
#include "platform/core/Format.h"
#include "platform/core/ScopeGuard.h"
#include "platform/db/Statement.h"
#include "platform/db/Transaction.h"

ZEL_FORM(U_FInventario)
ZEL_FORM(U_FCalcoloValoreRimanenze)
ZEL_FORM(U_FRimanenze)

namespace zelvora {

using namespace zel::ui;
using zel::Currency;
using zel::db::FieldType;
using zel::db::Value;

namespace {
// Registers the three window classes at static initialisation; two of them are later requested by
// name through CreaFinestraUnaVolta.
const bool registrate = (RegisterWindowClass(&TFInventario::Classe), RegisterWindowClass(&TFRimanenze::Classe),
                         RegisterWindowClass(&TFCalcolo_valore_rimanenze::Classe), true);
// Keys under which the two grid layouts are saved and found again; changing one would lose the
// layouts users have already saved.
constexpr const char* kVista = "gInventario";
constexpr const char* kVistaStoria = "RimanenzecxGStoriaArticolo";

std::string File(const TAmbienteMagazzino& amb) { return amb.FileGriglie ? amb.FileGriglie() : std::string(); }
// Accepts the two numeric forms a Value may hold here. Null or any other kind counts as 0, so a
// missing price or stock does not stop the row from loading.
Currency Cur(const Value& v) {
    if (const auto* c = v.GetIf<Currency>()) return *c;
    if (const auto* i = v.GetIf<std::int64_t>()) return Currency::FromInt(*i);
    return {};
}
std::string Testo(const Value& v) {
    if (const auto* s = v.GetIf<std::string>()) return *s;
    return {};
}
}  // namespace

// ---- Inventory ----------------------------------------------------------------------------

const TWindowClass& TFInventario::Classe() {
    using T = TFInventario;
    static const TWindowClassOf<T> c = [] {
        TWindowClassOf<T> c("TFInventario", zel::forms::U_FInventario, "TShapedForm");
        c.On("InventarioClick", &T::InventarioClick).On("CDClick", &T::CDClick).On("CalcolaClick", &T::CalcolaClick)
            .On("StampaClick", &T::StampaClick).On("EsportaClick", &T::EsportaClick).On("FormClose", &T::FormClose)
            .On("FormCloseQuery", &T::FormCloseQuery);
        c.Component("cxInventario", &T::cxInventario).Component("cxCD", &T::cxCD).Component("cxFIFO", &T::cxFIFO)
            .Component("cxLIFO", &T::cxLIFO).Component("cxCostoMedio", &T::cxCostoMedio)
            .Component("cxCalcola", &T::cxCalcola).Component("BtnStampa", &T::BtnStampa)
            .Component("BtnEsporta", &T::BtnEsporta).Component("Progresso", &T::Progresso)
            .Component("LabContatore", &T::LabContatore).Component("DsInventario", &T::DsInventario)
            .Component("gInventario", &T::gInventario);
        return c;
    }();
    return c;
}

// The first 16 fields of lista_ take the columns of SqlInventario by position, and the last three,
// Totale, Articolo and BTN, are added by Leggi. A change to the query's columns therefore needs
// the same change here.
TFInventario::TFInventario(TComponent* AOwner, const TAmbienteMagazzino& amb)
    : TShapedForm(AOwner),
      amb_(amb),
      lista_(zel::db::FieldDefs{{"ID_AAA", FieldType::Integer},   {"ID_PADRE", FieldType::Integer},
                                {"CODA", FieldType::String, 30},   {"CODN", FieldType::String, 30},
                                {"DES", FieldType::String, 200},   {"ACQ", FieldType::Numeric, 0, 4},
                                {"LIFO", FieldType::Numeric, 0, 4},      {"FIFO", FieldType::Numeric, 0, 4},
                                {"CMEDIO", FieldType::Numeric, 0, 4},    {"GIACENZA", FieldType::Numeric, 0, 4},
                                {"D", FieldType::Integer},         {"D_BREVE", FieldType::String, 60},
                                {"TAGLIA", FieldType::String, 30}, {"COLORE", FieldType::String, 30},
                                {"ALTRO", FieldType::String, 30},  {"UM", FieldType::String, 20},
                                {"Totale", FieldType::Numeric, 0, 4},    {"Articolo", FieldType::String, 300},
                                {"BTN", FieldType::String, 4}}) {
    (void)registrate;
    LoadForm(*this, Classe());
    if (TZelBmp* bmp = FormMain ? FormMain->ZelBmp() : nullptr) {
        ZelBotStampa(*BtnStampa, *bmp);
        ZelBotEsporta(*BtnEsporta, *bmp);
    }
    struct Col {
        const char *campo, *titolo;
        int larghezza;
        bool somma;
    };
    static constexpr Col kColonne[] = {{"BTN", "", 24, false},           {"Articolo", "Descrizione", 260, false},
                                       {"UM", "U.m.", 40, false},         {"GIACENZA", "Giacenza", 80, true},
                                       {"ACQ", "Prezzo acquisto", 90, false}, {"Totale", "Ultimo prezzo", 90, true},
                                       {"FIFO", "FIFO", 80, true},        {"LIFO", "LIFO", 80, true},
                                       {"CMEDIO", "Costo medio", 80, true}, {"D", "Del", 40, false},
                                       {"D_BREVE", "Categoria", 120, false}};
    for (const Col& c : kColonne) {
        TColumn& col = gInventario->AddColumn(c.campo, c.titolo, c.larghezza);
        col.ReadOnly = true;
        if (c.somma) {
            col.Summary = skSum;
            col.SummaryFormat = "#,#0.00";
        }
    }
    // Positions 0 and 1 are BTN and Articolo in kColonne; moving entries there would put the
    // button text and the row count on other columns.
    gInventario->Columns(0).OnGetText = [](const zel::db::Field&) { return std::string("..."); };
    gInventario->Columns(1).Summary = skCount;
    gInventario->SetFooterVisible(true);
    gInventario->OnCellClick = [this](TColumn& c) {
        if (c.FieldName == "BTN") ApriScheda();
    };
    // Items of a variant family: the row indicator in green.
    gInventario->OnGetContentStyle = [](const zel::db::Dataset& r, const TColumn* c, TCellStyle& st) {
        // A null column stands for the row indicator, so ordinary cells are left alone. ID_PADRE
        // null or -1 marks an item outside a family; other values, 0 included, get the colour.
        if (c || r.FieldByName("ID_PADRE").IsNull() || r.FieldByName("ID_PADRE").AsInteger() == -1) return;
        if (const auto v = StileComune("StileVerde", TColoriGriglia{})) st.Color = v->Sfondo;
    };
    gInventario->ColumnsChanged();
    if (const std::string f = File(amb_); !f.empty()) ApriGriglia(*gInventario, kVista, f);
    DsInventario->SetDataSet(&lista_);
    LabContatore->SetCaption("");
    cxInventario->SetChecked(true);
    CaricaInventario();
}

TFInventario::~TFInventario() {
    // lista_ is a member and is destroyed before the base class part of the form, hence the
    // detaching.
    if (DsInventario) DsInventario->SetDataSet(nullptr);
}

// Starts the list over from row one. The fetch callback is removed before the dataset is emptied,
// so that the grid cannot ask for another page while letti_ still holds the old count. It is set
// again only if the first page came back full.
void TFInventario::CaricaInventario() {
    // Sorting and filtering work on rows in memory: only offered once every row is loaded.
    const bool tutte = cxCD->Checked();
    gInventario->SetColumnFiltering(false);
    gInventario->SetColumnSorting(false);
    gInventario->OnFetchMore = nullptr;
    lista_.EmptyDataSet();
    letti_ = 0;
    if (tutte) Leggi(0);
    else if (CaricaPagina()) gInventario->OnFetchMore = [this] { return CaricaPagina(); };
    lista_.First();
    gInventario->SetColumnSorting(tutte);
    gInventario->SetColumnFiltering(tutte);
}

// A short page means the end was reached. Were kPagina 100, 250 rows would come as 100, 100 and
// 50; with exactly 200, a third read finds nothing and ends the series.
bool TFInventario::CaricaPagina() { return Leggi(kPagina) == kPagina; }

// Loads up to quante rows after the letti_ already read, or all rows when quante is 0, and returns
// how many. On an error the message is shown, letti_ stays as it was and 0 is returned, so
// CaricaPagina reports no further page.
int TFInventario::Leggi(int quante) {
    int n = 0;
    try {
        Lettura(amb_.Record.Connessione(), [&](zel::db::Transaction& tr) {
            // Each page is a query of its own, ordered on the key too so that pages
            // neither repeat nor skip.
            const std::string sql = SqlInventario(cxInventario->Checked());
            zel::db::Statement st(tr, quante > 0 ? sql + " rows :DA to :A" : sql);
            if (quante > 0) {
                // The bounds count from 1 and include both ends: with letti_ 100 and quante 50
                // this asks for rows 101 to 150.
                st.Set("DA", letti_ + 1);
                st.Set("A", letti_ + quante);
            }
            while (st.Next()) {
                std::vector<Value> v;
                // Indexes follow the field list of the constructor: 4 is DES, 5 ACQ, 9 GIACENZA,
                // and 12 to 14 are TAGLIA, COLORE and ALTRO.
                for (int i = 0; i < 16; ++i) v.push_back(st.Get(i));
                const Currency totale = TotaleInventario(Cur(v[5]), Cur(v[9]));
                const std::string articolo = DescrizioneArticolo(Testo(v[4]), Testo(v[12]), Testo(v[13]), Testo(v[14]));
                v.push_back(totale);
                v.push_back(articolo);
                // BTN stays empty in the data; OnGetText supplies what its cell shows.
                v.push_back(std::string());
                lista_.LoadRow(std::move(v));
                ++n;
            }
        });
    } catch (const std::exception& e) {
        if (amb_.Record.Avviso) amb_.Record.Avviso(e.what());
        return 0;
    }
    letti_ += n;
    return n;
}

void TFInventario::InventarioClick() { CaricaInventario(); }

void TFInventario::CDClick() { CaricaInventario(); }

// Calcola processes window messages while it runs, so a second click can arrive in the middle of
// it; calcolando_ turns that click away. The guard lowers the flag even if the calculation throws.
void TFInventario::CalcolaClick() {
    TMetodiValore m{cxFIFO->Checked(), cxLIFO->Checked(), cxCostoMedio->Checked()};
    if (m.Nessuno() || calcolando_) return;
    calcolando_ = true;
    {
        zel::ScopeGuard fine([this] { calcolando_ = false; });
        Calcola(m);
    }
    // Must follow the block above: with calcolando_ still up, FormCloseQuery would refuse this
    // Close as well.
    if (chiudiDopo_) Close();
}

// Closing during a calculation would free the window Calcola is still using. The request is
// refused, remembered in chiudiDopo_ and carried out by CalcolaClick at the end.
void TFInventario::FormCloseQuery(bool& CanClose) {
    if (!calcolando_) return;
    chiudiDopo_ = true;
    CanClose = false;
}

void TFInventario::Calcola(const TMetodiValore& m) {
    Progresso->SetRange(0, 100);
    Progresso->SetPosition(0);
    Progresso->SetVisible(true);
    LabContatore->SetVisible(true);
    CalcolaValori(amb_.Record.Connessione(), m,
                  [this](int n, int totale) {
                      LabContatore->SetCaption(std::to_string(n) + "/" + std::to_string(totale));
                      const int p = totale > 0 ? n * 100 / totale : 0;
                      // Messages are processed only when the whole percentage moves, not for each
                      // item. Of 250 items the first two give 0, and the third gives 300 / 250 = 1
                      // and is the first to trigger it.
                      if (p != Progresso->Position()) {
                          Progresso->SetPosition(p);
                          Application().ProcessMessages();
                      }
                  },
                  amb_.Record.Avviso);
    Progresso->SetVisible(false);
    LabContatore->SetVisible(false);
    CaricaInventario();
}

void TFInventario::StampaClick() { ApriStampa("40", "Report Inventario", std::vector<std::string>{}); }

void TFInventario::EsportaClick() { EsportaGriglia(gInventario, "Tabella Inventario"); }

// Record numbers count from 1, so a lower one means no current row. The key has to be present as
// an integer; otherwise, or if the card cannot be created, the click has no effect. The item is
// loaded before the window is shown.
void TFInventario::ApriScheda() {
    const int n = lista_.RecNo();
    if (n < 1) return;
    const auto* id = lista_.RowValue(n, "ID_AAA").GetIf<std::int64_t>();
    if (!id) return;
    auto* f = dynamic_cast<TFRimanenze*>(CreaFinestraUnaVolta("TFRimanenze"));
    if (!f) return;
    f->CaricaArticolo(static_cast<int>(*id));
    f->Show();
}

// The layout is saved while the grid still exists; caFree then has the window destroyed once it is
// closed.
void TFInventario::FormClose(TCloseAction& Action) {
    if (const std::string f = File(amb_); !f.empty()) SalvaGriglia(*gInventario, kVista, f);
    Action = caFree;
}

// ---- Valuation breakdown ------------------------------------------------------------------

const TWindowClass& TFCalcolo_valore_rimanenze::Classe() {
    using T = TFCalcolo_valore_rimanenze;
    static const TWindowClassOf<T> c = [] {
        TWindowClassOf<T> c("TFCalcolo_valore_rimanenze", zel::forms::U_FCalcoloValoreRimanenze, "TShapedForm");
        c.On("FormClose", &T::FormClose);
        c.Component("PanelTotali", &T::PanelTotali).Component("LabSommaQ", &T::LabSommaQ)
            .Component("LabSommaValore", &T::LabSommaValore).Component("LabPrezzoMedio", &T::LabPrezzoMedio)
            .Component("LabGiacenza", &T::LabGiacenza).Component("LabCostoMedio", &T::LabCostoMedio)
            .Component("DsCalcolo", &T::DsCalcolo).Component("gCalcolo", &T::gCalcolo);
        return c;
    }();
    return c;
}

TFCalcolo_valore_rimanenze::TFCalcolo_valore_rimanenze(TComponent* AOwner, const TAmbienteMagazzino& amb)
    : TShapedForm(AOwner),
      amb_(amb),
      righe_(zel::db::FieldDefs{{"DATDOC", FieldType::Date},
                                {"PREZZO", FieldType::Numeric, 0, 4},
                                {"QUAN", FieldType::Numeric, 0, 4},
                                {"Rimanenza", FieldType::Numeric, 0, 4},
                                {"Valore", FieldType::Numeric, 0, 4}}) {
    LoadForm(*this, Classe());
    gCalcolo->AddColumn("DATDOC", "Data", 90).DisplayFormat = "dd/mm/yyyy";
    gCalcolo->AddColumn("PREZZO", "Prezzo", 90);
    gCalcolo->AddColumn("QUAN", "Quantità", 90).Summary = skSum;
    gCalcolo->AddColumn("Rimanenza", "Rimanenza", 90).Summary = skSum;
    gCalcolo->AddColumn("Valore", "Valore", 100).Summary = skSum;
    gCalcolo->SetFooterVisible(true);
    DsCalcolo->SetDataSet(&righe_);
}

TFCalcolo_valore_rimanenze::~TFCalcolo_valore_rimanenze() {
    if (DsCalcolo) DsCalcolo->SetDataSet(nullptr);
}

// Works on the ID and Giacenza set beforehand by TFRimanenze::Calcolo. The read comes first and a
// failure returns at once, so caption, columns and rows go on describing the same earlier
// breakdown.
void TFCalcolo_valore_rimanenze::Calcola(TMetodoScomposizione m) {
    TScomposizione s;
    try {
        Lettura(amb_.Record.Connessione(), [&](zel::db::Transaction& tr) { s = Scomponi(tr, ID, Giacenza, m); });
    } catch (const std::exception& e) {
        if (amb_.Record.Avviso) amb_.Record.Avviso(e.what());
        return;
    }
    const bool medio = m == TMetodoScomposizione::CostoMedio;
    SetCaption(medio ? "Costo medio" : m == TMetodoScomposizione::FIFO ? "FI.FO." : "LI.FO.");
    // The average-cost view shows the totals panel and hides Rimanenza; FIFO and LIFO do the
    // reverse. Both are set on each call, so the method can change within one window.
    PanelTotali->SetVisible(medio);
    for (int i = 0; i < gCalcolo->ColumnCount(); ++i)
        if (gCalcolo->Columns(i).FieldName == "Rimanenza") gCalcolo->Columns(i).Visible = !medio;
    gCalcolo->ColumnsChanged();
    righe_.EmptyDataSet();
    for (const TRigaScomposizione& r : s.Righe) righe_.LoadRow({r.DATDOC, r.PREZZO, r.QUAN, r.Rimanenza, r.Valore});
    righe_.First();
    // Up to four decimals, with trailing zeros dropped: 12.5000 shows as 12.5 and 3.0000 as 3.
    auto num = [](Currency c) { return zel::FormatCurr("0.####", c); };
    LabSommaQ->SetCaption("Somma Q.ta: " + num(s.SommaQ));
    LabSommaValore->SetCaption("Somma valore: " + num(s.SommaValore));
    LabPrezzoMedio->SetCaption("P.zzo medio: " + num(s.PrezzoMedio));
    LabGiacenza->SetCaption("Giacenza: " + num(Giacenza));
    LabCostoMedio->SetCaption("Costo medio: " + num(s.CostoMedio));
}

void TFCalcolo_valore_rimanenze::FormClose(TCloseAction& Action) { Action = caFree; }

// ---- Closing-stock card -------------------------------------------------------------------

const TWindowClass& TFRimanenze::Classe() {
    using T = TFRimanenze;
    static const TWindowClassOf<T> c = [] {
        TWindowClassOf<T> c("TFRimanenze", zel::forms::U_FRimanenze, "TShapedForm");
        c.On("LIFOClick", &T::LIFOClick).On("FIFOClick", &T::FIFOClick).On("CostoMedioClick", &T::CostoMedioClick)
            .On("FamigliaClick", &T::FamigliaClick).On("FormClose", &T::FormClose);
        c.Component("CODA", &T::CODA).Component("CODN", &T::CODN).Component("DES", &T::DES).Component("LIFO", &T::LIFO)
            .Component("FIFO", &T::FIFO).Component("CMEDIO", &T::CMEDIO).Component("ACQ", &T::ACQ)
            .Component("GIACENZA", &T::GIACENZA).Component("BtnLIFO", &T::BtnLIFO).Component("BtnFIFO", &T::BtnFIFO)
            .Component("BtnCostoMedio", &T::BtnCostoMedio).Component("BtnFamiglia", &T::BtnFamiglia)
            .Component("LabVarianti", &T::LabVarianti).Component("DsStoria", &T::DsStoria)
            .Component("cxGStoriaArticolo", &T::cxGStoriaArticolo);
        return c;
    }();
    return c;
}

TFRimanenze::TFRimanenze(TComponent* AOwner, const TAmbienteMagazzino& amb)
    : TShapedForm(AOwner),
      amb_(amb),
      storia_(zel::db::FieldDefs{{"DESCRIZIONECS", FieldType::String, 50}, {"NOMEDOC", FieldType::String, 20},
                                 {"NDOC", FieldType::String, 40},          {"DATDOC", FieldType::Date},
                                 {"CF", FieldType::String, 80},            {"MAGAZZINO", FieldType::String, 40},
                                 {"TAGLIA", FieldType::String, 30},        {"COLORE", FieldType::String, 30},
                                 {"VARALTRO", FieldType::String, 30},      {"QUAN", FieldType::Numeric, 0, 4},
                                 {"PREZZO", FieldType::Numeric, 0, 4},           {"LOTTO", FieldType::String, 30},
                                 {"LOTTO_ALTRO", FieldType::String, 30},   {"LOTTO_DATA", FieldType::Date},
                                 {"NSERIE", FieldType::String, 30}}) {
    LoadForm(*this, Classe());
    struct Col {
        const char *campo, *titolo;
        bool visibile;
    };
    static constexpr Col kColonne[] = {
        {"DESCRIZIONECS", "Movimento", true}, {"NOMEDOC", "Nome doc.", true}, {"NDOC", "N° doc.", true},
        {"DATDOC", "Data", true},             {"CF", "Cliente/Fornitore", true}, {"MAGAZZINO", "Magazzino", true},
        {"TAGLIA", "Taglia", true},           {"COLORE", "Colore", true},     {"VARALTRO", "Altra variante", true},
        {"QUAN", "quantità", true},           {"PREZZO", "Prezzo", true},     {"LOTTO", "Lotto", false},
        {"LOTTO_ALTRO", "Lotto alltro", false}, {"LOTTO_DATA", "Lotto data", false}, {"NSERIE", "N°serie", false}};
    for (const Col& c : kColonne) {
        TColumn& col = cxGStoriaArticolo->AddColumn(c.campo, c.titolo, 90);
        col.ReadOnly = true;
        // The lot and serial number columns start hidden, but CaricaArticolo fills their fields
        // all the same, so making them visible needs no new query.
        col.Visible = c.visibile;
        if (std::string_view(c.campo) == "QUAN") col.Summary = skSum;
    }
    cxGStoriaArticolo->SetFooterVisible(true);
    cxGStoriaArticolo->ColumnsChanged();
    if (const std::string f = File(amb_); !f.empty()) ApriGriglia(*cxGStoriaArticolo, kVistaStoria, f);
    DsStoria->SetDataSet(&storia_);
}

TFRimanenze::~TFRimanenze() {
    if (DsStoria) DsStoria->SetDataSet(nullptr);
}

// Fills the card and its history for one item; FamigliaClick calls it again on the same window.
// storia_ is emptied first, so an item that is not found, or a read that fails at the start, does
// not leave the movements of the one before.
void TFRimanenze::CaricaArticolo(int ID_AAA) {
    id_ = ID_AAA;
    storia_.EmptyDataSet();
    try {
        Lettura(amb_.Record.Connessione(), [&](zel::db::Transaction& tr) {
            zel::db::Statement st(tr, "select CODA, CODN, DES, LIFO, FIFO, CMEDIO, ACQ, GIACENZA, ID_PADRE from AAA "
                                      "where ID_AAA = :A");
            st.Set("A", ID_AAA);
            if (!st.Next()) return;
            auto S = [&st](int i) { return st.IsNull(i) ? std::string() : st.GetString(i); };
            auto N = [&st](int i) { return st.IsNull(i) ? Currency() : st.GetCurrency(i); };
            CODA->SetText(S(0));
            CODN->SetText(S(1));
            DES->SetText(S(2));
            auto num = [](Currency c) { return zel::FormatCurr("0.####", c); };
            LIFO->SetText(num(N(3)));
            FIFO->SetText(num(N(4)));
            CMEDIO->SetText(num(N(5)));
            ACQ->SetText(num(N(6)));
            // Kept as a number for Calcolo, which passes it on to the breakdown.
            giacenza_ = N(7);
            GIACENZA->SetText(num(giacenza_));
            // A null parent is treated as -1, outside a family. At the end of the method 0 shows
            // the note on variants, and a positive value, the parent's key, shows the family
            // button.
            padre_ = st.IsNull(8) ? -1 : st.GetInt(8);
            zel::db::Statement h(tr, "select DESCRIZIONECS, NOMEDOC, NDOC, NDOCALFA, DATDOC, FORNITORE, CLIENTE, "
                                     "ID_DOCDET, MAGAZZINO, TAGLIA, COLORE, VARALTRO, QUAN, PREZZO, LOTTO, LOTTO_ALTRO, "
                                     "LOTTO_DATA, NSERIE from P_STORIA_ARTICOLO(:A) order by DATDOC desc");
            h.Set("A", ID_AAA);
            auto T = [&h](int i) { return h.IsNull(i) ? std::string() : h.GetString(i); };
            while (h.Next()) {
                // ID_DOCDET decides whose name goes into CF: null or below 1 takes FORNITORE, 1
                // and above takes CLIENTE.
                const bool fornitore = h.IsNull(7) || h.GetInt(7) < 1;
                // Eighteen selected columns become fifteen fields: NDOC and NDOCALFA are joined,
                // so 12 and A give 12A; one of the two names is chosen; and ID_DOCDET itself is
                // dropped. The order must match the field list of storia_.
                storia_.LoadRow({h.Get(0), h.Get(1), T(2) + T(3), h.Get(4), fornitore ? h.Get(5) : h.Get(6), h.Get(8),
                                 h.Get(9), h.Get(10), h.Get(11), h.Get(12), h.Get(13), h.Get(14), h.Get(15), h.Get(16),
                                 h.Get(17)});
            }
        });
    } catch (const std::exception& e) {
        if (amb_.Record.Avviso) amb_.Record.Avviso(e.what());
    }
    storia_.First();
    LabVarianti->SetVisible(padre_ == 0);
    BtnFamiglia->SetVisible(padre_ > 0);
}

// Gives nullptr when the window cannot be created, which the three callers test. Key and stock are
// set on each call, so the breakdown concerns the item now on the card.
TFCalcolo_valore_rimanenze* TFRimanenze::Calcolo() {
    auto* f = dynamic_cast<TFCalcolo_valore_rimanenze*>(CreaFinestraUnaVolta("TFCalcolo_valore_rimanenze"));
    if (!f) return nullptr;
    f->ID = id_;
    f->Giacenza = giacenza_;
    return f;
}

// The breakdown is computed before the window is shown; the comma keeps both calls under the one
// if.
void TFRimanenze::LIFOClick() {
    if (auto* f = Calcolo()) f->LIFO(), f->Show();
}
void TFRimanenze::FIFOClick() {
    if (auto* f = Calcolo()) f->FIFO(), f->Show();
}
void TFRimanenze::CostoMedioClick() {
    if (auto* f = Calcolo()) f->CostoMedio(), f->Show();
}

// Moves the card to the parent item. The key is passed by value, so CaricaArticolo can overwrite
// padre_ with the parent's own value while it runs.
void TFRimanenze::FamigliaClick() {
    if (padre_ > 0) CaricaArticolo(padre_);
}

void TFRimanenze::FormClose(TCloseAction& Action) {
    if (const std::string f = File(amb_); !f.empty()) SalvaGriglia(*cxGStoriaArticolo, kVistaStoria, f);
    Action = caFree;
}

}  // namespace zelvora
