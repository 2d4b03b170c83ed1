/*
 * Runs the goods receipt window: it edits one receipt held in the model carico_ and mirrors its
 * rows into the in-memory dataset righe_, which feeds the grid. Grid edits reach the model through
 * field change handlers; header fields stay in their controls until Leggi copies them over, so
 * Leggi runs before work that ends in a redraw. Mostra goes the other way and rebuilds header,
 * rows and total from the model. The shared flag carica_ marks writes made by the window itself,
 * which the handlers must ignore. Saving redraws first, then checks the stored rows and queues
 * prices for review.
 */
#include "app/stock/windows/U_FCaricoMerci.h"

#include "app/stock/windows/U_FCambioListini.h"

#include <algorithm>
#include <filesystem>

#include "app/stock/U_AppuntiMagazzino.h"
#include "app/stock/U_VariantiArticolo.h"
#include "app/records/windows/U_MyClipBoard.h"

#include "app/reports/windows/U_Stampa.h"
#include "app/stock/windows/U_ApriMagazzino.h"
#include "app/stock/windows/U_FCaricoTampone.h"
#include "app/stock/windows/U_FEtichetteCarico.h"
#include "app/stock/windows/U_FImportaOrdiniFornitori.h"
#include "app/stock/windows/U_SceltaArticolo.h"

#include "app/core/U_FunzioniGlobali.h"
#include "app/core/U_GlobaliDB.h"
#include "app/core/U_GlobaliINI.h"
#include "app/core/windows/U_ImportiDigitati.h"
#include "app/core/windows/U_Main.h"
#include "app/core/windows/U_Messaggi.h"
#include "app/core/windows/U_RegistroFinestre.h"
#include "app/core/windows/U_ZelFunctionGriglie.h"
#include "app/records/windows/U_ComuniForm.h"
#include "platform/core/ScopeGuard.h"
#include "platform/core/Text.h"
#include "platform/db/Statement.h"
#include "platform/db/Transaction.h"

ZEL_FORM(U_FCaricoMerci)

namespace zelvora {

using namespace zel::ui;
using zel::Currency;

namespace {
// The comma expression registers the window class while this unit's statics are initialised, and
// yields true merely to have a value to store. Other windows can then create this one by class
// name.
const bool registrata = (RegisterWindowClass(&TFCaricoMerci::Classe), true);

constexpr zel::ui::TColor ColoreRigaOrdine = zel::ui::RGB(192, 220, 192);

// A row received against a supplier order.
bool RigaDaOrdine(const zel::db::Dataset& r) {
    // Both NULL and 0 mean the row has no supplier order line, so the null test comes before the
    // value is read.
    const zel::db::Field f = r.FieldByName("ID_ORDFDET");
    return !f.IsNull() && f.AsInteger() > 0;
}

// The field order is a contract: Mostra loads rows by position, not by name. ID_AAA comes first,
// then the 17 item fields in the order of ValoriArticolo, then the 14 fields from QUAN to
// ID_ORDFDET. A field added, dropped or moved here needs the same change there, or values land in
// the wrong columns.
zel::db::FieldDefs CampiRighe() {
    return {{"ID_AAA", zel::db::FieldType::Integer},
            {"ARTICOLO", zel::db::FieldType::String, 200},
            {"CODA", zel::db::FieldType::String, 20},
            {"CODN", zel::db::FieldType::String, 20},
            {"ID_UM", zel::db::FieldType::Integer},
            {"ID_CAT", zel::db::FieldType::Integer},
            {"AAADATA1", zel::db::FieldType::String, 10},
            {"AAADATA2", zel::db::FieldType::String, 10},
            {"AAALOGIC1", zel::db::FieldType::Integer},
            {"AAALOGIC2", zel::db::FieldType::Integer},
            {"AAACHAR1", zel::db::FieldType::String, 20},
            {"AAACHAR2", zel::db::FieldType::String, 20},
            {"AAACHAR3", zel::db::FieldType::String, 20},
            {"AAAALTRO", zel::db::FieldType::String, 30},
            {"AAANUMERIC1", zel::db::FieldType::Integer},
            {"CODF", zel::db::FieldType::String, 30},
            {"RAEE", zel::db::FieldType::Numeric, 0, 4},
            {"AAAGIACENZA", zel::db::FieldType::Numeric, 0, 4},
            {"QUAN", zel::db::FieldType::Numeric, 0, 4},
            {"ID_M", zel::db::FieldType::Integer},
            {"LISTINO", zel::db::FieldType::Numeric, 0, 4},
            {"SCONTO", zel::db::FieldType::String, 8},
            {"PREZZO", zel::db::FieldType::Numeric, 0, 4},
            {"IMPONIBILE", zel::db::FieldType::Numeric, 0, 4},
            {"CONTROLLO", zel::db::FieldType::Integer},
            {"ID_LOTTO", zel::db::FieldType::Integer},
            {"LOTTO", zel::db::FieldType::String, 30},
            {"LOTTODATA", zel::db::FieldType::String, 10},
            {"LOTTONSERIE", zel::db::FieldType::String, 30},
            {"LOTTOALTRO", zel::db::FieldType::String, 30},
            {"RIFORDINE", zel::db::FieldType::String, 60},
            {"ID_ORDFDET", zel::db::FieldType::Integer}};
}

// What a row shows of its item, by field, in the rows' field order.
std::vector<std::pair<const char*, zel::db::Value>> ValoriArticolo(const TArticoloRigaCarico& a) {
    // Dates travel as text, and a zero date becomes an empty string so that the cell stays blank
    // instead of showing the calendar's day zero.
    auto data = [](zel::TDateTime d) { return zel::db::Value(d.Val == 0 ? std::string() : zel::DateToStr(d)); };
    // A key of 0 or less becomes NULL, so the lookup columns for unit and category show no entry
    // rather than searching for key 0.
    auto chiave = [](int v) { return v > 0 ? zel::db::Value(v) : zel::db::Value(); };
    return {{"ARTICOLO", zel::Trim(a.Articolo())},
            {"CODA", a.CODA},
            {"CODN", a.CODN},
            {"ID_UM", chiave(a.ID_UM)},
            {"ID_CAT", chiave(a.ID_CAT)},
            {"AAADATA1", data(a.DATA1)},
            {"AAADATA2", data(a.DATA2)},
            {"AAALOGIC1", a.LOGIC1},
            {"AAALOGIC2", a.LOGIC2},
            {"AAACHAR1", a.CHAR1},
            {"AAACHAR2", a.CHAR2},
            {"AAACHAR3", a.CHAR3},
            {"AAAALTRO", a.ALTRO},
            {"AAANUMERIC1", a.NUMERIC1},
            {"CODF", a.CODF},
            {"RAEE", a.RAEE},
            {"AAAGIACENZA", a.GIACENZA}};
}

// Gives the position of a receipt type in TipiCarico, which is also the order TipoChange relies on
// when it turns the combo index back into a type. An unknown type falls back to the first entry.
int IndiceTipo(const std::string& cs) {
    const auto& t = TipiCarico();
    for (std::size_t i = 0; i < t.size(); ++i)
        if (t[i] == cs) return static_cast<int>(i);
    return 0;
}

// The batch columns: field of the rows, order field of the chooser, model column.
struct TColonnaLotto {
    const char* campo;
    const char* ordine;
    TCampoLottoCarico lotto;
};
// The constructor walks this table twice: once to hand each column to the batch chooser with its
// sort field, once to attach the handler that writes typed text to the model. The names differ
// between the two sides, for example LOTTODATA in the rows against DATA in the chooser.
constexpr TColonnaLotto ColonneLotto[] = {{"LOTTO", "LOTTO", TCampoLottoCarico::LOTTO},
                                          {"LOTTODATA", "DATA", TCampoLottoCarico::DATA},
                                          {"LOTTONSERIE", "NSERIE", TCampoLottoCarico::NSERIE},
                                          {"LOTTOALTRO", "ALTRO", TCampoLottoCarico::ALTRO}};

// An empty optional means the text did not parse as a number; callers then use 0.
std::optional<Currency> Numero(const std::string& s) { return zel::ParseTypedAmount(s); }
}  // namespace

// Ties the names used by the form layout to member functions and component pointers. The table is
// a function-local static, built on the first call and reused afterwards. The strings are matched
// by name, so renaming a handler or a component in the layout means changing its string here too.
const TWindowClass& TFCaricoMerci::Classe() {
    using T = TFCaricoMerci;
    static const TWindowClassOf<T> c = [] {
        TWindowClassOf<T> c("TFCaricoMerci", zel::forms::U_FCaricoMerci, "TShapedForm");
        c.On("FormShow", &T::FormShow).On("FormClose", &T::FormClose).On("NuovoClick", &T::NuovoClick).On("SalvaClick", &T::SalvaClick)
            .On("CancellaClick", &T::CancellaClick).On("EtichetteClick", &T::EtichetteClick).On("StampaClick", &T::StampaClick).On("CopiaClick", &T::CopiaClick).On("IncollaClick", &T::IncollaClick)
            .On("TipoChange", &T::TipoChange).On("FornitoreExit", &T::FornitoreExit)
            .On("AggiungiClick", &T::AggiungiClick).On("CancellaRigaClick", &T::CancellaRigaClick).On("NuovaRigaClick", &T::NuovaRigaClick).On("CercaClick", &T::CercaClick).On("CassettoClick", &T::CassettoClick)
            .On("SmartLottoClick", &T::SmartLottoClick).On("ImportaOrdiniClick", &T::ImportaOrdiniClick)
            .On("PrimoClick", &T::PrimoClick).On("PrecClick", &T::PrecClick).On("SuccClick", &T::SuccClick)
            .On("UltimoClick", &T::UltimoClick).On("AggiornaClick", &T::AggiornaClick);
        c.Component("BtnPrimo", &T::BtnPrimo).Component("BtnPrec", &T::BtnPrec).Component("BtnSucc", &T::BtnSucc)
            .Component("BtnUltimo", &T::BtnUltimo).Component("BtnAggiorna", &T::BtnAggiorna);
        c.Component("BtnNuovo", &T::BtnNuovo).Component("BtnSalva", &T::BtnSalva)
            .Component("BtnCancella", &T::BtnCancella).Component("BtnEtichette", &T::BtnEtichette).Component("BtnStampa", &T::BtnStampa).Component("BtnCopia", &T::BtnCopia).Component("BtnIncolla", &T::BtnIncolla)
            .Component("BtnAggiungi", &T::BtnAggiungi).Component("BtnCancellaRiga", &T::BtnCancellaRiga).Component("BtnNuovaRiga", &T::BtnNuovaRiga).Component("BtnCerca", &T::BtnCerca).Component("BtnCassetto", &T::BtnCassetto).Component("BtnSmartLotto", &T::BtnSmartLotto).Component("BtnImportaOrdini", &T::BtnImportaOrdini)
            .Component("Tipo", &T::Tipo).Component("AggiornaListini", &T::AggiornaListini).Component("DATDOC", &T::DATDOC).Component("NDOC", &T::NDOC)
            .Component("NDOCALFA", &T::NDOCALFA).Component("ID_FOR", &T::ID_FOR).Component("FORNITORE", &T::FORNITORE)
            .Component("NOTE", &T::NOTE).Component("Articolo", &T::Articolo).Component("Quantita", &T::Quantita)
            .Component("Listino", &T::Listino).Component("Sconto", &T::Sconto).Component("TOT_IMPONIBILE", &T::TOT_IMPONIBILE)
            .Component("DsRighe", &T::DsRighe).Component("Griglia", &T::Griglia).Component("StatusBar1", &T::StatusBar1).Component("DsScelte", &T::DsScelte);
        return c;
    }();
    return c;
}

// Loads the layout, then wires datasets, grid columns and change handlers. The order matters:
// component pointers such as DsRighe and Griglia are null until LoadForm has run, and the batch
// chooser and the saved grid layout need the columns to exist already.
TFCaricoMerci::TFCaricoMerci(TComponent* AOwner, const TAmbienteMagazzino& amb)
    : TShapedForm(AOwner),
      amb_(amb),
      carico_(amb_.Record, amb_.Decimali),
      righe_(CampiRighe()),
      scelte_(zel::db::Dataset::CreateInMemory({{"ID_FOR", zel::db::FieldType::Integer},
                                                {"ID_AAA", zel::db::FieldType::Integer},
                                                {"ARTICOLO", zel::db::FieldType::String, 40}})) {
    (void)registrata;
    LoadForm(*this, Classe());
    // Button pictures come from the main form; without one the window still works, with plain
    // buttons.
    if (TZelBmp* bmp = FormMain ? FormMain->ZelBmp() : nullptr) {
        ZelBotPrimo(*BtnPrimo, *bmp);
        ZelBotPrecedente(*BtnPrec, *bmp);
        ZelBotSeguente(*BtnSucc, *bmp);
        ZelBotUltimo(*BtnUltimo, *bmp);
        ZelBotRefresh(*BtnAggiorna, *bmp);
        ZelBotCassetto(*BtnCassetto, *bmp);
        ZelBotStampa(*BtnStampa, *bmp);
    }
    DsRighe->SetDataSet(&righe_);
    if (amb_.ImportaFatturaXML)
        OnDropFiles = [this](TObject*, const std::vector<std::string>& files) { FileTrascinati(files); };
    // scelte_ holds a single record, the current choice of supplier and item. It is appended
    // before the data source is attached so that the bound controls have a record to write to.
    scelte_.Append();
    DsScelte->SetDataSet(&scelte_);
    // The test on carica_ separates a user's choice from Mostra putting the receipt's own supplier
    // into the field. A cleared field counts as supplier 0.
    scelte_.FieldByName("ID_FOR").SetOnChange([this](zel::db::Field f) {
        if (!carica_) Fornitore(f.IsNull() ? 0 : f.AsInteger());
    });
    // A chosen item shows its code (its description when it has none); the row takes its key.
    CollegaSceltaArticolo(amb_, scelte_, codiceScelto_, carica_);
    if (TFComuniForm* c = FComuni()) {
        ID_FOR->SetRepositoryItem(c->Item("cxPopFORN"));
        Articolo->SetRepositoryItem(c->Item("cxPopAAA"));
    }
    TFComuniForm* comuni = FComuni();
    // Columns that hold a key show the matching name through a shared lookup. When the common form
    // is absent the column is still added and shows the bare key.
    auto elenco = [&](TColumn& c, const char* lookup) {
        if (comuni) c.RepositoryItem = comuni->Lookup(lookup);
    };
    Griglia->AddColumn("ARTICOLO", "Articolo", 220);
    Griglia->AddColumn("CODA", "Cod. alfanumerico", 100);
    Griglia->AddColumn("CODN", "Cod. numerico", 100);
    Griglia->AddColumn("QUAN", "Quantità", 70).Summary = TSummaryKind::skSum;
    elenco(Griglia->AddColumn("ID_UM", "U.m.", 50), "LkUM");
    elenco(Griglia->AddColumn("ID_M", "Magazzino", 100), "LkMagazzino");
    elenco(Griglia->AddColumn("ID_CAT", "Categoria", 120), "LkCategorie");
    Griglia->AddColumn("LISTINO", "Listino", 70);
    Griglia->AddColumn("SCONTO", "Sconto", 60);
    Griglia->AddColumn("PREZZO", "Prezzo", 70);
    Griglia->AddColumn("IMPONIBILE", "Imponibile", 90).Summary = TSummaryKind::skSum;
    {
        // The value 0 is given an empty caption, so an unmarked row shows nothing instead of a
        // "no".
        auto* spunta = new TEditRepositoryCheckBoxItem(this);
        spunta->Values.Add("0=");
        spunta->Values.Add("1=Sì");
        Griglia->AddColumn("CONTROLLO", "Aggiorno listini?", 90).RepositoryItem = spunta;
    }
    Griglia->AddColumn("AAADATA1", "Articolo data1", 80);
    Griglia->AddColumn("AAADATA2", "Articolo data2", 80);
    Griglia->AddColumn("AAALOGIC1", "Articolo Logic1", 80);
    Griglia->AddColumn("AAALOGIC2", "Articolo logic2", 80);
    Griglia->AddColumn("AAACHAR1", "Articolo char1", 80);
    Griglia->AddColumn("AAACHAR2", "Articolo char2", 80);
    Griglia->AddColumn("AAACHAR3", "Articolo char3", 80);
    Griglia->AddColumn("AAAALTRO", "Articolo altro", 80);
    Griglia->AddColumn("AAANUMERIC1", "Articolo numeric1", 80);
    Griglia->AddColumn("CODF", "Codice fornitore", 100);
    Griglia->AddColumn("RAEE", "RAEE", 60);
    Griglia->AddColumn("AAAGIACENZA", "Giacenza", 70);
    Griglia->AddColumn("LOTTO", "Lotto", 80);
    Griglia->AddColumn("LOTTODATA", "Lotto data", 70);
    Griglia->AddColumn("LOTTONSERIE", "N° serie", 80);
    Griglia->AddColumn("LOTTOALTRO", "Lotto altro", 70);
    Griglia->AddColumn("RIFORDINE", "Rif. ordine", 200).Summary = TSummaryKind::skCount;
    Griglia->SetFooterVisible(true);
    // The item cell searches in place (the item search in item mode); the other
    // cells are edited through the row entry above the grid; the warehouse is picked
    // by name in its cell, the batch in the batch chooser, the price-list mark and
    // the item's fee in theirs.
    for (int i = 1; i < Griglia->ColumnCount(); ++i) {
        // Starts from column 1 because column 0, the item, has its own rule in OnDataChange below.
        // The rfind test with position 0 asks whether the name begins with LOTTO, so the four
        // batch columns stay editable while CODF or QUAN become read-only.
        const std::string& campo = Griglia->Columns(i).FieldName;
        Griglia->Columns(i).ReadOnly =
            campo != "ID_M" && campo.rfind("LOTTO", 0) != 0 && campo != "CONTROLLO" && campo != "RAEE";
    }
    FCTRLLotto = new TFCTRLLotto(this, amb_);
    FCTRLLotto->SetGriglia(Griglia, "CARICO_DET");
    FCTRLLotto->SetmodalitaDefault(TModalitaLotto::mdTutti);
    for (const TColonnaLotto& c : ColonneLotto) FCTRLLotto->ServiColonna(c.campo, c.ordine);
    // The chooser's batch: the row shows its code, date, serial and other text.
    righe_.FieldByName("ID_LOTTO").SetOnChange([this](zel::db::Field f) {
        // The same opening is used by the row handlers below: leave when the window itself is
        // writing, then leave when the current grid row has no counterpart in the receipt yet.
        if (carica_) return;
        const int r = RigaModello();
        if (r < 0) return;
        carico_.ScegliLotto(static_cast<std::size_t>(r), f.IsNull() ? 0 : f.AsInteger());
        MostraLottoRiga(carico_.Righe()[static_cast<std::size_t>(r)]);
    });
    for (const TColonnaLotto& c : ColonneLotto)
        righe_.FieldByName(c.campo).SetOnChange([this, campo = c.lotto](zel::db::Field f) {
            // The enum value is captured by copy, since the handler outlives the loop. Smart tells
            // the model whether the text arrives during the quick batch entry. MostraLottoRiga
            // then rewrites the batch fields, because the model may have settled on other values
            // than those typed.
            if (carica_) return;
            const int r = RigaModello();
            if (r < 0) return;
            carico_.CambiaCampoLotto(static_cast<std::size_t>(r), campo, f.IsNull() ? std::string() : f.AsString(), Smart);
            MostraLottoRiga(carico_.Righe()[static_cast<std::size_t>(r)]);
        });
    // Rows received against a supplier order are marked in their indicator cell.
    Griglia->OnGetContentStyle = [](const zel::db::Dataset& r, const zel::ui::TColumn* c, zel::ui::TCellStyle& s) {
        // A null column stands for the indicator cell, so the colour marks the row's edge and
        // leaves the data cells alone.
        if (!c && RigaDaOrdine(r)) s.Color = ColoreRigaOrdine;
    };
    // Such a row keeps its item: its item cell is not edited.
    DsRighe->OnDataChange = [this](TObject*) {
        // Recomputed whenever the current record changes, since ReadOnly belongs to the column and
        // not to the row. The Browse condition leaves the cell open while a row is being appended
        // or edited; otherwise a new row could not receive its item.
        Griglia->Columns(0).ReadOnly = righe_.Active() && !righe_.IsEmpty() &&
                                       righe_.State() == zel::db::DataSetState::Browse && RigaDaOrdine(righe_);
    };
    righe_.FieldByName("ID_M").SetOnChange([this](zel::db::Field f) {
        if (carica_) return;
        if (const int r = RigaModello(); r >= 0)
            carico_.Righe()[static_cast<std::size_t>(r)].ID_M = f.IsNull() ? 0 : f.AsInteger();
    });
    righe_.FieldByName("CONTROLLO").SetOnChange([this](zel::db::Field f) {
        if (carica_) return;
        // Anything other than exactly 1, NULL included, is stored as 0.
        if (const int r = RigaModello(); r >= 0)
            carico_.Righe()[static_cast<std::size_t>(r)].CONTROLLO = !f.IsNull() && f.AsInteger() == 1 ? 1 : 0;
    });
    righe_.FieldByName("RAEE").SetOnChange([this](zel::db::Field f) {
        if (carica_) return;
        const int r = RigaModello();
        if (r < 0) return;
        const std::size_t i = static_cast<std::size_t>(r);
        // The fee passes through CambiaRaee rather than being assigned, so the model has the last
        // word on it. The value is then read back from the row, and the taxable amount and total
        // are refreshed from the same source.
        carico_.CambiaRaee(i, f.IsNull() ? Currency{} : f.AsCurrency());
        carica_ = true;
        zel::ScopeGuard fine([this] { carica_ = false; });
        // Setting the field inside its own change handler would call the handler again; carica_,
        // raised just above, makes that second call return at once.
        f.SetValue(carico_.Righe()[i].RAEE);  // the fee the item kept
        righe_.FieldByName("IMPONIBILE").SetValue(ImponibileRiga(carico_.Righe()[i]));
        MostraTotale();
    });
    // Windows that write rows into the receipt (the quick batch entry) set quantity
    // and prices through the rows too.
    for (const char* campo : {"QUAN", "PREZZO", "LISTINO", "SCONTO"})
        righe_.FieldByName(campo).SetOnChange([this, nome = std::string(campo)](zel::db::Field f) {
            if (carica_) return;
            const int r = RigaModello();
            if (r < 0) return;
            const std::size_t i = static_cast<std::size_t>(r);
            TRigaCarico& riga = carico_.Righe()[i];
            // SCONTO is text, so it must not be read as an amount; v stays zero for it and the
            // last branch reads the string.
            const Currency v = f.IsNull() || nome == "SCONTO" ? Currency{} : f.AsCurrency();
            // Quantity and net price are stored directly, while list price and discount go through
            // model methods that can alter the net price. That is why PREZZO is written back below
            // for each of the four fields, not just the one that changed.
            if (nome == "QUAN") riga.QUAN = v;
            else if (nome == "PREZZO") riga.PREZZO = v;
            else if (nome == "LISTINO") carico_.CambiaListino(i, v);
            else carico_.CambiaSconto(i, f.IsNull() ? std::string() : f.AsString());
            carica_ = true;
            zel::ScopeGuard fine([this] { carica_ = false; });
            righe_.FieldByName("PREZZO").SetValue(riga.PREZZO);
            righe_.FieldByName("IMPONIBILE").SetValue(ImponibileRiga(riga));
            MostraTotale();
        });
    righe_.FieldByName("ID_AAA").SetOnChange([this](zel::db::Field f) {
        // Choosing an item in the cell search sets ID_AAA, and this is where the choice reaches
        // the receipt. A NULL key is ignored, so clearing the field does not touch the model row.
        if (!carica_ && !f.IsNull()) CambiaArticoloRiga(f.AsInteger());
    });
    if (TFComuniForm* c = FComuni()) {
        TPannelloRicerca::TOpzioniArticolo opz;
        if (FormMain && FormMain->VariabiliINI()) opz.NcaretteriRicerca = FormMain->VariabiliINI()->NcaretteriRicerca();
        if (TVariabiliDB* v = amb_.VarDB ? amb_.VarDB() : nullptr) opz.DecimaliQuantita = v->DecimaliQuantita();
        RicercaArticoli = c->RicercaArticolo(this, Griglia, "ARTICOLO", opz);
    }
    // The columns as the user left them (shown, hidden, moved, widths).
    NascondiColonneNulle(*Griglia);
    // The user's layout is applied last, over the default columns. The name gCarico2 must match
    // the one in FormClose, or the saved layout would not be found again.
    if (amb_.FileGriglie) fileGriglie_ = amb_.FileGriglie();
    if (!fileGriglie_.empty()) ApriGriglia(*Griglia, "gCarico2", fileGriglie_);
}

void TFCaricoMerci::FormClose(zel::ui::TCloseAction&) {
    // An empty path means no place to keep layouts was supplied, so nothing is written. A failed
    // write is reported and swallowed here, so it cannot stop the window from closing.
    if (fileGriglie_.empty()) return;
    try {
        SalvaGriglia(*Griglia, "gCarico2", fileGriglie_);
    } catch (const std::exception& e) {
        // The receipt is unaffected; the user learns why the columns come back as designed.
        if (amb_.Record.Avviso) amb_.Record.Avviso("Disposizione della griglia non salvata: " + std::string(e.what()));
    }
}

// The item of the current row was chosen in its cell: the row takes it with its
// prices, and shows it.
void TFCaricoMerci::NuovaRigaClick() {
    // Appends a row in the grid only and opens the item cell. The receipt gains its row later,
    // when an item is chosen and CambiaArticoloRiga runs, so abandoning the blank row leaves the
    // model untouched.
    TFComuniForm* c = FComuni();
    if (!c) return;
    if (Griglia->CanFocus()) Griglia->SetFocus();
    if (c->cxGappend(Griglia)) Griglia->ShowEditor(0);
}

// Translates the grid's current record into an index of carico_.Righe(), or -1 when there is none.
// Record numbers start at 1, so record 3 is index 2. This holds as long as dataset and model keep
// the same row order, which Mostra establishes.
int TFCaricoMerci::RigaModello() {
    // A row being appended is the receipt's last once its item was chosen.
    const bool nuova = righe_.State() == zel::db::DataSetState::Insert;
    if (nuova && righe_.FieldByName("ID_AAA").IsNull()) return -1;
    const int r = nuova ? static_cast<int>(carico_.Righe().size()) - 1 : righe_.RecNo() - 1;
    return r >= 0 && static_cast<std::size_t>(r) < carico_.Righe().size() ? r : -1;
}

// Writes the model's batch values into the current record, so the cursor must already stand on the
// row that r belongs to. The record is opened for editing only from Browse; one already being
// edited or inserted keeps its pending state. Note that carica_ is a plain flag, not a counter:
// the guard here clears it even if a caller had raised it.
void TFCaricoMerci::MostraLottoRiga(const TRigaCarico& r) {
    carica_ = true;
    zel::ScopeGuard fine([this] { carica_ = false; });
    if (righe_.State() == zel::db::DataSetState::Browse) righe_.Edit();
    righe_.FieldByName("ID_LOTTO").SetValue(r.ID_LOTTO > 0 ? zel::db::Value(r.ID_LOTTO) : zel::db::Value());
    righe_.FieldByName("LOTTO").SetValue(r.LOTTO);
    righe_.FieldByName("LOTTODATA").SetValue(r.LOTTODATA.Val == 0 ? std::string() : zel::DateToStr(r.LOTTODATA));
    righe_.FieldByName("LOTTONSERIE").SetValue(r.LOTTONSERIE);
    righe_.FieldByName("LOTTOALTRO").SetValue(r.LOTTOALTRO);
}

void TFCaricoMerci::SmartLottoClick() {
    // The empty test comes first because an empty dataset has no current record to translate.
    const int r = righe_.IsEmpty() ? -1 : RigaModello();
    if (r < 0 || carico_.Righe()[static_cast<std::size_t>(r)].ID_AAA <= 0) {
        if (amb_.Record.Avviso) amb_.Record.Avviso("scegliere un articolo");
        return;
    }
    const TRigaCarico& riga = carico_.Righe()[static_cast<std::size_t>(r)];
    // The quick entry window gets copies of the row's values plus a pointer to this form, through
    // which the batches can come back by way of LottiSmart.
    TConsegnaSmartSerie c;
    c.Carico = this;
    c.ID_AAA = riga.ID_AAA;
    c.DES = righe_.FieldByName("ARTICOLO").AsString();
    c.ID_M = riga.ID_M;
    c.LISTINO = riga.LISTINO;
    c.SCONTO = riga.SCONTO;
    c.PREZZO = riga.PREZZO;
    ApriSmartSerie(c);
}

// Takes the batches made in the quick entry and spreads them over the receipt, starting from the
// current row. Nothing happens without a current row or with an empty list.
void TFCaricoMerci::LottiSmart(const TRigaSmart& v, const std::vector<int>& lotti) {
    const int r = righe_.IsEmpty() ? -1 : RigaModello();
    if (r < 0 || lotti.empty()) return;
    // While raised, Smart is what the batch column handlers pass on to the model. The guard lowers
    // it on each way out, exceptions included.
    Smart = true;
    zel::ScopeGuard fine([this] { Smart = false; });
    // The pending edit is dropped after the index was taken: cancelling an appended row moves the
    // cursor, and the index could no longer be worked out from it.
    if (righe_.State() != zel::db::DataSetState::Browse) righe_.Cancel();
    TrasferisciLottiSmart(carico_, static_cast<std::size_t>(r), v, lotti);
    Mostra();
    righe_.Last();
}

// Gives the current row an item and shows the prices the model chose for it. For a row being
// appended, the model row is created first with the default quantity, or 1 without settings. The
// model decides, the grid is then filled from it under carica_, so the handlers do not send the
// same values back.
void TFCaricoMerci::CambiaArticoloRiga(int ID_AAA) {
    const bool nuova = righe_.State() == zel::db::DataSetState::Insert;
    if (nuova) {
        // The row appended in the grid becomes a row of the receipt with its first item.
        Leggi();
        TVariabiliDB* v = amb_.VarDB ? amb_.VarDB() : nullptr;
        carico_.NuovaRiga(Currency::FromInt(v ? v->QuantitaDefault() : 1));
    }
    const int r = nuova ? static_cast<int>(carico_.Righe().size()) - 1 : righe_.RecNo() - 1;
    if (r < 0 || static_cast<std::size_t>(r) >= carico_.Righe().size()) return;
    const std::size_t i = static_cast<std::size_t>(r);
    carico_.ScegliArticolo(i, ID_AAA);
    const TRigaCarico& riga = carico_.Righe()[i];
    TArticoloRigaCarico art;
    // Reads the item's descriptive data separately because the model row does not supply them
    // here. The supplier is passed too, so the header must be up to date, which Leggi sees to for
    // a new row.
    Lettura(amb_.Record.Connessione(),
            [&](zel::db::Transaction& tr) { art = ArticoloRigaCarico(tr, ID_AAA, carico_.Testata().ID_FOR); });
    carica_ = true;
    zel::ScopeGuard fine([this] { carica_ = false; });
    MostraArticoloRiga(art);
    righe_.FieldByName("QUAN").SetValue(riga.QUAN);
    righe_.FieldByName("ID_M").SetValue(riga.ID_M > 0 ? zel::db::Value(riga.ID_M) : zel::db::Value());
    righe_.FieldByName("LISTINO").SetValue(riga.LISTINO);
    righe_.FieldByName("SCONTO").SetValue(riga.SCONTO);
    righe_.FieldByName("PREZZO").SetValue(riga.PREZZO);
    righe_.FieldByName("IMPONIBILE").SetValue(ImponibileRiga(riga));
    righe_.FieldByName("CONTROLLO").SetValue(riga.CONTROLLO);
    // The flag is released by hand before MostraLottoRiga, which raises and clears it itself.
    // Dismissing the guard leaves a single owner for the flag at each moment.
    fine.Dismiss();
    carica_ = false;
    MostraLottoRiga(riga);  // a batch of another item was let go
    MostraTotale();
    // Comes last, once row and total are complete: the variant choice may later replace this row
    // through VarianteScelta or VariantiCaricate.
    ApriVarianti(i);
}

void TFCaricoMerci::MostraArticoloRiga(const TArticoloRigaCarico& a) {
    // Writes by field name, so the order is irrelevant here, unlike in Mostra. The caller must
    // have raised carica_ and placed the cursor on the right row.
    for (const auto& [campo, v] : ValoriArticolo(a)) righe_.FieldByName(campo).SetValue(v);
}

// Sums the model rows, not the grid, so a row still being typed counts with what the model holds.
// With two decimals, rows of 10.50 and 4.25 show as 14,75.
void TFCaricoMerci::MostraTotale() {
    Currency totale;
    for (const TRigaCarico& x : carico_.Righe()) totale += ImponibileRiga(x);
    TOT_IMPONIBILE->SetText(totale.ToFixed(amb_.Decimali, ','));
}

// The datasets are members and are destroyed right after this body, before the base class.
// Detaching the sources first keeps them from pointing at datasets that no longer exist.
TFCaricoMerci::~TFCaricoMerci() {
    if (DsRighe) DsRighe->SetDataSet(nullptr);
    if (DsScelte) DsScelte->SetDataSet(nullptr);
}

// Also called after a deletion or a discarded save, where it serves to load something in place of
// the receipt that went away. That works because the guard lets it proceed only when the model is
// neither new nor holding a key.
void TFCaricoMerci::FormShow() {
    // The last receipt at the first showing; a receipt opened by another window stays.
    if (carico_.IsNuovo() || carico_.Testata().ID_CARICO > 0) return;
    int ultimo = 0;
    Lettura(amb_.Record.Connessione(), [&](zel::db::Transaction& tr) {
        zel::db::Statement st(tr, "Select Max(ID_CARICO) From QCARICO");
        // Max over an empty table still returns one row, holding NULL, hence both tests. The
        // result then stays 0 and a new receipt is started.
        if (st.Next() && !st.IsNull(0)) ultimo = st.GetInt(0);
    });
    if (ultimo > 0) Apri(ultimo);
    else NuovoClick();
}

void TFCaricoMerci::FileTrascinati(const std::vector<std::string>& files) {
    if (!amb_.ImportaFatturaXML) return;
    for (const std::string& f : files) {
        // The extension is compared in upper case, so fattura.xml and FATTURA.XML are both
        // accepted; other files in the same drop are skipped without a message.
        if (zel::UpperCase(std::filesystem::path(f).extension().string()) != ".XML") continue;
        try {
            amb_.ImportaFatturaXML(f);
        } catch (const std::exception& e) {
            MessaggioAttenzione(e.what());
        }
        // The import's result is not used here, so the receipt to show is found as the one with
        // the highest key.
        int ultimo = 0;
        Lettura(amb_.Record.Connessione(), [&](zel::db::Transaction& tr) {
            zel::db::Statement st(tr, "Select Max(ID_CARICO) From QCARICO");
            if (st.Next() && !st.IsNull(0)) ultimo = st.GetInt(0);
        });
        if (ultimo > 0) Apri(ultimo);
    }
}

// Asks whether the current receipt may be left. Leggi comes first so that header text still
// sitting in the controls counts as a change. With changes pending and no Chiedi callback the
// answer is no, so nothing is dropped unasked.
bool TFCaricoMerci::LasciaCarico() {
    Leggi();
    if (!carico_.Modificato()) return true;
    return amb_.Chiedi && amb_.Chiedi("Il carico non è stato salvato: abbandonare le modifiche?");
}

void TFCaricoMerci::Vai(TSpostamentoCarico verso) {
    if (!LasciaCarico()) return;
    int id = 0;
    Lettura(amb_.Record.Connessione(),
            [&](zel::db::Transaction& tr) { id = CaricoVicino(tr, carico_.Testata().ID_CARICO, verso); });
    // A result of 0 means there is no receipt in that direction, and the current one stays on
    // screen.
    if (id > 0) Apri(id);
}

void TFCaricoMerci::PrimoClick() { Vai(TSpostamentoCarico::Primo); }
void TFCaricoMerci::PrecClick() {
    // From a new receipt, "previous" is the last one saved.
    Vai(carico_.Testata().ID_CARICO > 0 ? TSpostamentoCarico::Precedente : TSpostamentoCarico::Ultimo);
}
void TFCaricoMerci::SuccClick() {
    // A receipt without a key has no position among the saved ones, so "next" does nothing there.
    if (carico_.Testata().ID_CARICO > 0) Vai(TSpostamentoCarico::Seguente);
}
void TFCaricoMerci::UltimoClick() { Vai(TSpostamentoCarico::Ultimo); }

void TFCaricoMerci::AggiornaClick() {
    if (!LasciaCarico()) return;
    const int id = carico_.Testata().ID_CARICO;
    if (id > 0 && !carico_.IsNuovo()) {
        Apri(id);
        // Deleted meanwhile on another workstation: the last receipt instead.
        if (carico_.Testata().ID_CARICO <= 0) FormShow();
    } else {
        Mostra();
    }
}

void TFCaricoMerci::Apri(int ID_CARICO) {
    carico_.Apri(ID_CARICO);
    Mostra();
}

void TFCaricoMerci::NuovoClick() {
    carico_.Nuovo(zel::Date());
    Mostra();
}

// Copies the header controls into the model. Text that is not a number gives 0 for document number
// and supplier, and a fraction is cut off, so 12.7 becomes 12. The receipt type is not read here,
// since TipoChange passes it on as soon as it is picked.
void TFCaricoMerci::Leggi() {
    TTestataCarico& t = carico_.Testata();
    t.DATDOC = DATDOC->Date();
    t.NDOC = 0;
    if (auto n = Numero(NDOC->Text())) t.NDOC = static_cast<int>(n->ToDouble());
    t.NDOCALFA = zel::Trim(NDOCALFA->Text());
    t.NOTE = NOTE->Text();
    t.ID_FOR = 0;
    if (auto f = Numero(ID_FOR->Text())) t.ID_FOR = static_cast<int>(f->ToDouble());
}

void TFCaricoMerci::TipoChange() {
    const int i = Tipo->ItemIndex();
    // The combo's entries must follow the order of TipiCarico, as the index is used directly. With
    // nothing selected the index is negative and the type stays as it was.
    if (i >= 0 && i < static_cast<int>(TipiCarico().size())) carico_.CambiaTipo(TipiCarico()[i]);
    Mostra();
}

// A number typed and not yet taken by the field (the field's change took it otherwise).
void TFCaricoMerci::FornitoreExit() {
    const auto f = Numero(ID_FOR->Text());
    const int id = f ? static_cast<int>(f->ToDouble()) : 0;
    // The comparison avoids a second lookup, and a second duplicate notice, when the field's
    // change handler has already taken this supplier.
    if (id != carico_.Testata().ID_FOR) Fornitore(id);
}

// Returns an empty name for a key of 0 or less, for a supplier that is not found and for a NULL
// name, so the caller can show the result directly.
std::string TFCaricoMerci::NomeFornitore(int id) {
    std::string nome;
    if (id > 0)
        Lettura(amb_.Record.Connessione(), [&](zel::db::Transaction& tr) {
            zel::db::Statement st(tr, "Select RAG From FORN Where ID_FOR = :F");
            st.Set("F", id);
            if (st.Next() && !st.IsNull(0)) nome = st.GetString(0);
        });
    return nome;
}

void TFCaricoMerci::Fornitore(int id) {
    // Leggi must come before the assignment: it also reads ID_FOR from the control, whose text may
    // still be the previous supplier, and would otherwise overwrite the new key.
    Leggi();
    carico_.Testata().ID_FOR = id;
    FORNITORE->SetText(NomeFornitore(id));
    // The duplicate check is limited to new receipts and only warns; the supplier is kept either
    // way.
    if (carico_.IsNuovo())
        if (auto avviso = carico_.AvvisoDuplicato(); avviso && amb_.Record.Avviso) amb_.Record.Avviso(*avviso);
}

// Adds a row from the entry fields above the grid. Leggi runs first because the closing Mostra
// rewrites the header controls from the model and would lose what was typed.
void TFCaricoMerci::AggiungiClick() {
    Leggi();
    const std::string codice = zel::Trim(Articolo->Text());
    if (codice.empty()) return;
    const int id = ArticoloInserito(amb_, scelte_, codiceScelto_, codice);
    if (id == 0) {
        if (amb_.Record.Avviso) amb_.Record.Avviso("scegliere un articolo");
        return;
    }
    TVariabiliDB* v = amb_.VarDB ? amb_.VarDB() : nullptr;
    TValoriRiga r;
    r.Quantita = Currency::FromInt(v ? v->QuantitaDefault() : 1);
    // The values are read before the model is touched, so a refused entry leaves no half-filled
    // row behind.
    if (!LeggiValoriRiga(*Quantita, *Listino, *Sconto, r)) return;
    carico_.NuovaRiga(r.Quantita);
    const std::size_t i = carico_.Righe().size() - 1;
    // The item goes first because it brings its own prices; a typed list price and discount are
    // applied afterwards and so take precedence over them.
    carico_.ScegliArticolo(i, id);
    if (r.ConListino) carico_.CambiaListino(i, r.Listino);
    carico_.Righe()[i].CONTROLLO = AggiornaListini->Checked() ? 1 : 0;
    if (!r.Sconto.empty()) carico_.CambiaSconto(i, r.Sconto);
    PulisciSceltaArticolo(scelte_, codiceScelto_, carica_, *Articolo);
    Mostra();
    ApriVarianti(i);
}

// Opens the variant chooser when varianti_ says the row's item calls for it. The row index and
// item are handed over with the question, since the answer arrives later, through VarianteScelta
// or VariantiCaricate.
void TFCaricoMerci::ApriVarianti(std::size_t riga) {
    if (riga >= carico_.Righe().size()) return;
    const int id = carico_.Righe()[riga].ID_AAA;
    if (varianti_.Chiedi(amb_.Record.Connessione(), riga, id)) ApriPopColori(TModalitaVarianti::Carico, id, this);
}

int TFCaricoMerci::RigaVarianti() {
    // The rows may have changed while the chooser was open, so the current row count and a way to
    // read the item at an index are passed along. Callers treat a negative result as no row to act
    // on.
    return varianti_.Prendi(carico_.Righe().size(), [this](std::size_t r) { return carico_.Righe()[r].ID_AAA; });
}

void TFCaricoMerci::VarianteScelta(int ID_AAA) {
    const int r = RigaVarianti();
    if (r < 0) return;
    carico_.ScegliArticolo(static_cast<std::size_t>(r), ID_AAA);
    Mostra();
}

// Replaces the row that asked for variants with one row per variant, each with its own quantity.
// The new rows go to the end: with five rows and three variants, four remain and three follow,
// seven in all.
void TFCaricoMerci::VariantiCaricate(const std::vector<TQuantitaVariante>& righe) {
    const int r = RigaVarianti();
    if (r < 0) return;
    // A pending grid edit is dropped first, as the row it belongs to may be the one about to be
    // removed.
    if (righe_.State() != zel::db::DataSetState::Browse) righe_.Cancel();
    carico_.CancellaRiga(static_cast<std::size_t>(r));
    for (const TQuantitaVariante& v : righe) {
        carico_.NuovaRiga(v.QUAN);
        carico_.ScegliArticolo(carico_.Righe().size() - 1, v.ID_AAA);
    }
    Mostra();
    righe_.Last();
}

void TFCaricoMerci::CancellaRigaClick() {
    if (righe_.IsEmpty()) return;
    // Record numbers start at 1 and model indexes at 0.
    const int i = righe_.RecNo() - 1;
    if (amb_.Chiedi && !amb_.Chiedi("Cancellare la riga selezionata?")) return;
    carico_.CancellaRiga(static_cast<std::size_t>(i));
    Mostra();
}

void TFCaricoMerci::CassettoClick() {
    if (TForm* f = CreaFinestraUnaVolta("TFCassettoCarico")) f->Show();
}

void TFCaricoMerci::ImportaOrdiniClick() {
    TForm* f = CreaFinestraUnaVolta("TFImportaOrdiniFornitori");
    if (!f) {
        if (amb_.Record.Avviso) amb_.Record.Avviso("FImportaOrdiniFornitori non registrata");
        return;
    }
    // The import window is told which receipt to fill before it is shown.
    if (auto* i = dynamic_cast<TFImportaOrdiniFornitori*>(f)) i->SetCarico(this);
    f->Show();
}

void TFCaricoMerci::CercaClick() {
    if (TForm* f = CreaFinestraUnaVolta("TFRicercaCaricoScarico")) f->Show();
}

// Saves and reacts to the outcome. A discarded receipt is replaced by the last one, a saved one is
// redrawn and checked, and with another outcome the window stays as it is, with the user's entries
// in place.
void TFCaricoMerci::SalvaClick() {
    Leggi();
    const TEsitoSalvaCarico e = carico_.Salva(amb_.Chiedi);
    if (e == TEsitoSalvaCarico::Scartato) {
        FormShow();  // the discarded receipt left nothing loaded
        return;
    }
    if (e == TEsitoSalvaCarico::Salvato) {
        // The redraw must precede ControllaRigheSalvate, which finds grid records by their
        // position in the model.
        Mostra();
        StatusBar1->SetSimpleText("Carico salvato");
        ControllaRigheSalvate();
        // Prices to review by hand: the automatic update is off.
        if (!carico_.DaRivedere().empty())
            if (auto* c = dynamic_cast<TFCambioListini*>(CreaFinestraUnaVolta("TFCambioListini"))) {
                // The list is queued before the window is shown. A window already open takes the
                // new items after those still waiting.
                c->Accoda(carico_.DaRivedere());
                c->Show();
            }
    }
}

// Reads the saved receipt back and compares it with the rows in memory. Rows that did not reach
// the database are copied to a holding window so they are not lost; when none is missing, nothing
// opens.
void TFCaricoMerci::ControllaRigheSalvate() {
    std::vector<TRigaCarico> mancanti;
    Lettura(amb_.Record.Connessione(), [&](zel::db::Transaction& tr) { mancanti = RigheNonSalvate(tr, carico_.Righe()); });
    if (mancanti.empty()) return;
    auto* t = dynamic_cast<TFCaricoTampone*>(CreaFinestraUnaVolta("TFCaricoTampone"));
    if (!t) return;
    for (const TRigaCarico& m : mancanti) {
        const auto& righe = carico_.Righe();
        // The missing row is located in the model by value, and its index plus 1 is the grid
        // record to copy. A match at index 0 therefore selects record 1. CopiaRecord reads the
        // current record, so the cursor has to be moved first.
        const auto it = std::find(righe.begin(), righe.end(), m);
        righe_.SetRecNo(static_cast<int>(it - righe.begin()) + 1);
        t->CopiaRecord(righe_, *Griglia, carico_.Testata().ID_CARICO, m);
    }
    righe_.First();
    t->Show();
}

void TFCaricoMerci::CancellaClick() {
    const TTestataCarico& t = carico_.Testata();
    // A receipt that was never saved has no key and nothing to delete.
    if (t.ID_CARICO <= 0) return;
    const std::string domanda = "Cancellare il carico merci: n° " + std::to_string(t.NDOC) + " del " +
                                zel::DateToStr(t.DATDOC) + " ?";
    if (amb_.Chiedi && !amb_.Chiedi(domanda)) return;
    carico_.Cancella();
    FormShow();
}

void TFCaricoMerci::EtichetteClick() {
    if (carico_.IsNuovo() || carico_.Righe().empty()) return;
    // The window is modal and owned by the unique_ptr, so it is destroyed when this method ends,
    // even if preparing the labels throws.
    std::unique_ptr<TFEtichetteCarico> f(new TFEtichetteCarico(this, amb_));
    f->Prepara(carico_.Etichette());
    f->ShowModal();
}

void TFCaricoMerci::StampaClick() {
    // The report is given just the key and reads the receipt from there, so the receipt must have
    // been saved.
    if (carico_.IsNuovo() || carico_.Testata().ID_CARICO < 1) return;
    ApriStampa("46", "Report Carico", {"ID_CARICO=" + std::to_string(carico_.Testata().ID_CARICO)});
}

// Rebuilds the window from the model, discarding what the controls and the grid held. Values typed
// in the header survive only if Leggi copied them beforehand.
void TFCaricoMerci::Mostra() {
    const TTestataCarico& t = carico_.Testata();
    Tipo->SetItemIndex(IndiceTipo(t.CS));
    DATDOC->SetDate(t.DATDOC);
    NDOC->SetText(t.NDOC > 0 ? std::to_string(t.NDOC) : "");
    NDOCALFA->SetText(t.NDOCALFA);
    NOTE->SetText(t.NOTE);
    // Without the flag, setting the supplier would call Fornitore, which runs Leggi and the
    // duplicate check as if the user had made a choice.
    carica_ = true;
    // The choice record may still be in the insert state from the constructor's Append, and then
    // it accepts values without Edit.
    if (scelte_.State() == zel::db::DataSetState::Browse) scelte_.Edit();
    scelte_.FieldByName("ID_FOR").SetValue(t.ID_FOR > 0 ? zel::db::Value(t.ID_FOR) : zel::db::Value());
    carica_ = false;
    FORNITORE->SetText(NomeFornitore(t.ID_FOR));
    righe_.EmptyDataSet();
    Currency totale;
    Lettura(amb_.Record.Connessione(), [&](zel::db::Transaction& tr) {
        for (TRigaCarico& r : carico_.Righe()) {
            const TArticoloRigaCarico art = ArticoloRigaCarico(tr, r.ID_AAA, t.ID_FOR);
            // The fee is refreshed from the item before ImponibileRiga is called, so the row's
            // amount and the total are worked out with the same fee the grid shows.
            r.RAEE = art.RAEE;
            const Currency imponibile = ImponibileRiga(r);
            totale += imponibile;
            std::string ordine;
            // The order reference can span several lines, while a grid cell shows one, so line
            // breaks become spaces.
            if (r.ID_ORDFDET > 0) ordine = zel::StringReplace(RiferimentoOrdine(tr, r.ID_ORDFDET), "\r\n", " ", zel::rfReplaceAll);
            // From here the values are appended by position and must follow CampiRighe exactly:
            // the item key, the ValoriArticolo block, then quantity through order line.
            std::vector<zel::db::Value> v{r.ID_AAA};
            for (auto& [campo, x] : ValoriArticolo(art)) v.push_back(std::move(x));
            v.emplace_back(r.QUAN);
            v.push_back(r.ID_M > 0 ? zel::db::Value(r.ID_M) : zel::db::Value());
            v.emplace_back(r.LISTINO);
            v.emplace_back(r.SCONTO);
            v.emplace_back(r.PREZZO);
            v.emplace_back(imponibile);
            v.emplace_back(r.CONTROLLO);
            v.push_back(r.ID_LOTTO > 0 ? zel::db::Value(r.ID_LOTTO) : zel::db::Value());
            v.emplace_back(r.LOTTO);
            v.emplace_back(r.LOTTODATA.Val == 0 ? std::string() : zel::DateToStr(r.LOTTODATA));
            v.emplace_back(r.LOTTONSERIE);
            v.emplace_back(r.LOTTOALTRO);
            v.emplace_back(ordine);
            v.push_back(r.ID_ORDFDET > 0 ? zel::db::Value(r.ID_ORDFDET) : zel::db::Value());
            righe_.LoadRow(std::move(v));
        }
    });
    // The cursor ends on the first row. Callers that want the newly added rows in view call Last
    // afterwards.
    righe_.First();
    TOT_IMPONIBILE->SetText(totale.ToFixed(amb_.Decimali, ','));
}

void TFCaricoMerci::CopiaClick() {
    const int id = carico_.Testata().ID_CARICO;
    if (carico_.IsNuovo() || id < 1) return;
    std::string testo;
    // The text is built from the database by key, so the copy holds the receipt as last saved,
    // without edits still pending in the window.
    Lettura(amb_.Record.Connessione(), [&](zel::db::Transaction& tr) { testo = CopiaCarico(tr, id); });
    // The clipboard's change notice confirms the copy.
    MyClip().StreamToClipBoard(testo, TTipoAppunti::Carico);
}

void TFCaricoMerci::IncollaClick() {
    TFMyClip& clip = MyClip();
    // Three steps in order: check that the clipboard holds a document that can be pasted, ask the
    // user, then read the answer from FIncolla. The clipboard text is fetched only after consent.
    if (!clip.DocumentoDaIncollare(amb_.Record.Avviso)) return;
    clip.MessaggioIncolla();
    if (!clip.FIncolla) return;
    const std::string testo = clip.ClipBoardToStream(clip.TipoPresente());
    // Keeps the typed header, which the Mostra below would otherwise overwrite with the model's
    // older values.
    Leggi();
    int n = 0;
    try {
        // Returns the number of rows added to the model. If it throws, the message is shown and
        // the grid is not redrawn; on success the rows exist only in memory until the receipt is
        // saved, as the status bar reminds.
        n = carico_.IncollaRighe(testo);
    } catch (const std::exception& e) {
        if (amb_.Record.Avviso) amb_.Record.Avviso(e.what());
        return;
    }
    Mostra();
    StatusBar1->SetSimpleText(std::to_string(n) + " righe incollate: salvare il carico");
}

}  // namespace zelvora
