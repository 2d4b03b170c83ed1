/*
 * Edits one supplier order at a time. The model ordine_ holds the order; Mostra writes it to the
 * controls and to the in-memory righe_ and scelte_, change handlers send edits back, and Leggi
 * collects the header controls that have no handler. While carica_ is true those handlers return
 * at once, so filling the screen is not taken for editing. modificato_ records unsaved edits, and
 * the navigation buttons pass through LasciaOrdine before they open another order. Row n of righe_
 * stands for line n-1 of the model, a match the grid handlers depend on.
 */
#include "app/stock/windows/U_FOrdiniFornitori.h"

#include <filesystem>
#include <limits>

#include "app/core/U_FunzioniGlobali.h"
#include "app/core/U_GlobaliDB.h"
#include "app/core/windows/U_ImportiDigitati.h"
#include "app/core/windows/U_Main.h"
#include "app/core/windows/U_RegistroFinestre.h"
#include "app/core/windows/U_ZelFunctionGriglie.h"
#include "app/records/U_ObjLotto.h"
#include "app/records/U_Appunti.h"
#include "app/records/windows/U_ComuniForm.h"
#include "app/records/windows/U_MyClipBoard.h"
#include "app/reports/U_ModuloReport.h"
#include "app/reports/windows/U_IndyMail.h"
#include "app/stock/U_CassettoOrdini.h"
#include "app/stock/U_VariantiArticolo.h"
#include "app/stock/windows/U_FPreOrdineFornitoreNew.h"
#include "app/stock/windows/U_SceltaArticolo.h"
#include "platform/core/ScopeGuard.h"
#include "platform/core/Text.h"
#include "platform/db/Statement.h"
#include "platform/db/Transaction.h"

ZEL_FORM(U_FOrdiniFornitori)

namespace zelvora {

using namespace zel::ui;
using zel::Currency;

namespace {
const bool registrata = (RegisterWindowClass(&TFOrdiniFornitori::Classe), true);

// The order of these 19 fields is the order in which Mostra builds a row, as rows are loaded by
// position. A field inserted here needs its value at the same place there.
zel::db::FieldDefs CampiRighe() {
    return {{"CODF", zel::db::FieldType::String, 30},
            {"DES", zel::db::FieldType::String, 1000},
            {"ID_UM", zel::db::FieldType::Integer},
            {"ID_CAT", zel::db::FieldType::Integer},
            {"QUAN", zel::db::FieldType::Numeric, 0, 4},
            {"GIACENZA", zel::db::FieldType::Numeric, 0, 4},
            {"RICEVUTA", zel::db::FieldType::Numeric, 0, 4},
            {"LISTINO", zel::db::FieldType::Numeric, 0, 4},
            {"SCONTO", zel::db::FieldType::String, 8},
            {"PREZZO", zel::db::FieldType::Numeric, 0, 4},
            {"IMPONIBILE", zel::db::FieldType::Numeric, 0, 4},
            {"DATACON", zel::db::FieldType::Date},
            {"STOP_ORDINE", zel::db::FieldType::Integer},
            {"ID_IVA", zel::db::FieldType::Integer},
            {"LIBERA", zel::db::FieldType::Integer},
            {"ID_AAA", zel::db::FieldType::Integer},
            {"ID_LOTTO", zel::db::FieldType::Integer},
            {"LOTTO", zel::db::FieldType::String, 30},
            {"NSERIE", zel::db::FieldType::String, 30}};
}

// Gives no value when the text is not an amount; FornitoreExit reads that as "no supplier".
std::optional<Currency> Numero(const std::string& s) { return zel::ParseTypedAmount(s); }

// A free-text line's indicator cell.
constexpr TColor ColoreRigaLibera = 0x008000;

// A null flag counts as an item line.
bool RigaLibera(const zel::db::Dataset& r) {
    const zel::db::Field f = r.FieldByName("LIBERA");
    return !f.IsNull() && f.AsInteger() == 1;
}

// "Via Roma 1 - 20100 Milano (MI)": an address on one line, its empty parts left out.
std::string Indirizzo(const std::string& via, const std::string& cap, const std::string& localita,
                      const std::string& prov) {
    // The outer Trim removes the joining blank when the postcode or the town is missing: an empty
    // cap with "Milano" gives "Milano". With both missing the text is really empty, which the
    // tests below depend on.
    std::string luogo = zel::Trim(zel::Trim(cap) + " " + zel::Trim(localita));
    if (!zel::Trim(prov).empty()) luogo += " (" + zel::Trim(prov) + ")";
    if (zel::Trim(via).empty()) return luogo;
    return luogo.empty() ? zel::Trim(via) : zel::Trim(via) + " - " + luogo;
}
}  // namespace

const TWindowClass& TFOrdiniFornitori::Classe() {
    using T = TFOrdiniFornitori;
    // The table is built at the first call and kept as a static, so later windows of this class
    // share it.
    static const TWindowClassOf<T> c = [] {
        TWindowClassOf<T> c("TFOrdiniFornitori", zel::forms::U_FOrdiniFornitori, "TShapedForm");
        // The strings are the names the layout uses for its events, so a handler renamed in the
        // form file must be renamed here as well.
        c.On("FormShow", &T::FormShow).On("FormClose", &T::FormClose).On("FormCloseQuery", &T::FormCloseQuery)
            .On("NuovoClick", &T::NuovoClick).On("SalvaClick", &T::SalvaClick).On("CancellaClick", &T::CancellaClick)
            .On("PrecedenteClick", &T::PrecedenteClick).On("SuccessivoClick", &T::SuccessivoClick)
            .On("DocumentoChange", &T::DocumentoChange).On("FornitoreExit", &T::FornitoreExit)
            .On("AggiungiClick", &T::AggiungiClick).On("CancellaRigaClick", &T::CancellaRigaClick)
            .On("CercaClick", &T::CercaClick).On("CassettoClick", &T::CassettoClick)
            .On("GeneraOrdiniClick", &T::GeneraOrdiniClick).On("AnteprimaClick", &T::AnteprimaClick)
            .On("StampaClick", &T::StampaClick).On("EmailClick", &T::EmailClick).On("PaginaClick", &T::PaginaClick)
            .On("ReportChange", &T::ReportChange).On("EseguiReportClick", &T::EseguiReportClick)
            .On("PrimoClick", &T::PrimoClick).On("UltimoClick", &T::UltimoClick).On("AggiornaClick", &T::AggiornaClick)
            .On("CopiaClick", &T::CopiaClick).On("IncollaClick", &T::IncollaClick)
            .On("RigaLiberaClick", &T::RigaLiberaClick);
        c.Component("BtnPrimo", &T::BtnPrimo).Component("BtnUltimo", &T::BtnUltimo).Component("BtnAggiorna", &T::BtnAggiorna)
            .Component("BtnCopia", &T::BtnCopia).Component("BtnIncolla", &T::BtnIncolla)
            .Component("BtnRigaLibera", &T::BtnRigaLibera).Component("BtnPagDati", &T::BtnPagDati)
            .Component("PannelloDati", &T::PannelloDati).Component("ID_CLI", &T::ID_CLI).Component("ID_BAN", &T::ID_BAN)
            .Component("ID_SPE", &T::ID_SPE).Component("ID_PAG", &T::ID_PAG).Component("PORTO", &T::PORTO)
            .Component("CCC_RAG", &T::CCC_RAG).Component("BAN_AGE", &T::BAN_AGE).Component("VETTORE", &T::VETTORE)
            .Component("FOR_INDIRIZZO", &T::FOR_INDIRIZZO).Component("CCC_INDIRIZZO", &T::CCC_INDIRIZZO);
        c.Component("BtnNuovo", &T::BtnNuovo).Component("BtnSalva", &T::BtnSalva).Component("BtnCancella", &T::BtnCancella)
            .Component("BtnPrecedente", &T::BtnPrecedente).Component("BtnSuccessivo", &T::BtnSuccessivo)
            .Component("BtnAggiungi", &T::BtnAggiungi).Component("BtnCancellaRiga", &T::BtnCancellaRiga)
            .Component("BtnCerca", &T::BtnCerca).Component("BtnCassetto", &T::BtnCassetto)
            .Component("BtnGeneraOrdini", &T::BtnGeneraOrdini).Component("BtnAnteprima", &T::BtnAnteprima)
            .Component("BtnStampa", &T::BtnStampa).Component("BtnEmail", &T::BtnEmail)
            .Component("BtnReportAnteprima", &T::BtnReportAnteprima).Component("BtnReportStampa", &T::BtnReportStampa)
            .Component("BtnReportModifica", &T::BtnReportModifica).Component("BtnPagArticoli", &T::BtnPagArticoli)
            .Component("BtnPagReport", &T::BtnPagReport).Component("PannelloReport", &T::PannelloReport)
            .Component("cxReport", &T::cxReport)
            .Component("Documento", &T::Documento).Component("DAT", &T::DAT).Component("NUMORD", &T::NUMORD)
            .Component("FORNITORE", &T::FORNITORE).Component("NOTE", &T::NOTE).Component("Quantita", &T::Quantita)
            .Component("Listino", &T::Listino).Component("Sconto", &T::Sconto).Component("TOTORD", &T::TOTORD)
            .Component("DIRET", &T::DIRET).Component("AUTOFATTURA", &T::AUTOFATTURA).Component("ID_FOR", &T::ID_FOR)
            .Component("Articolo", &T::Articolo).Component("DsRighe", &T::DsRighe).Component("DsScelte", &T::DsScelte)
            .Component("DsNomiDoc", &T::DsNomiDoc)
            .Component("Griglia", &T::Griglia).Component("StatusBar1", &T::StatusBar1);
        return c;
    }();
    return c;
}

// ordine_ is built from the member amb_ and not from the parameter, so amb_ has to stay declared
// before ordine_ in the class: members are initialised in declaration order.
TFOrdiniFornitori::TFOrdiniFornitori(TComponent* AOwner, const TAmbienteMagazzino& amb)
    : TShapedForm(AOwner),
      amb_(amb),
      ordine_(amb_.Record, amb_.Decimali),
      righe_(CampiRighe()),
      scelte_(zel::db::Dataset::CreateInMemory({{"ID_FOR", zel::db::FieldType::Integer},
                                                {"ID_AAA", zel::db::FieldType::Integer},
                                                {"ARTICOLO", zel::db::FieldType::String, 40},
                                                {"ID_CLI", zel::db::FieldType::Integer},
                                                {"ID_BAN", zel::db::FieldType::Integer},
                                                {"ID_PAG", zel::db::FieldType::Integer},
                                                {"PORTO", zel::db::FieldType::Integer},
                                                {"ID_SPE", zel::db::FieldType::Integer}})),
      nomiDoc_(zel::db::Dataset::CreateInMemory({{"ID_NOMEDOC", zel::db::FieldType::Integer},
                                                 {"NOMEDOC", zel::db::FieldType::String, 60},
                                                 {"NUM", zel::db::FieldType::Integer}})) {
    (void)registrata;
    // Sets the component pointers, which the rest of the constructor uses; nothing that touches a
    // control can come before it.
    LoadForm(*this, Classe());
    // Without the main window or its pictures the buttons simply keep the look of the layout.
    if (TZelBmp* bmp = FormMain ? FormMain->ZelBmp() : nullptr) {
        ZelBotPrimo(*BtnPrimo, *bmp);
        ZelBotPrecedente(*BtnPrecedente, *bmp);
        ZelBotSeguente(*BtnSuccessivo, *bmp);
        ZelBotUltimo(*BtnUltimo, *bmp);
        ZelBotRefresh(*BtnAggiorna, *bmp);
        ZelBotCassetto(*BtnCassetto, *bmp);
        ZelBotVideo(*BtnAnteprima, *bmp);
        ZelBotStampa(*BtnStampa, *bmp);
    }
    DsRighe->SetDataSet(&righe_);
    // The header drop-downs edit one single row that stays unposted. It is added before the change
    // handlers are attached, so creating it cannot count as an edit.
    scelte_.Append();
    DsScelte->SetDataSet(&scelte_);
    DsNomiDoc->SetDataSet(&nomiDoc_);
    // Clearing the supplier is passed on as 0.
    scelte_.FieldByName("ID_FOR").SetOnChange([this](zel::db::Field f) {
        if (!carica_) Fornitore(f.IsNull() ? 0 : f.AsInteger());
    });
    // A chosen item shows its code (its description when it has none).
    CollegaSceltaArticolo(amb_, scelte_, codiceScelto_, carica_);
    // The header's other keys: each choice goes to the order, which names it.
    const auto chiave = [](zel::db::Field f) { return f.IsNull() ? 0 : f.AsInteger(); };
    // A new customer changes the name and the address shown, so the whole window is drawn again
    // from the model.
    scelte_.FieldByName("ID_CLI").SetOnChange([this, chiave](zel::db::Field f) {
        if (carica_) return;
        Leggi();  // the header as typed so far: it is shown again below
        ordine_.CambiaCliente(chiave(f));
        Modificato();
        Mostra();
    });
    // Only the bank's own text is refreshed. Since Mostra is not called, header values still being
    // typed are not overwritten and Leggi is not needed.
    scelte_.FieldByName("ID_BAN").SetOnChange([this, chiave](zel::db::Field f) {
        if (carica_) return;
        ordine_.CambiaBanca(chiave(f));
        Modificato();
        BAN_AGE->SetText(ordine_.Testata().BAN_AGE);
    });
    scelte_.FieldByName("ID_SPE").SetOnChange([this, chiave](zel::db::Field f) {
        if (carica_) return;
        ordine_.CambiaVettore(chiave(f));
        Modificato();
        VETTORE->SetText(ordine_.Testata().VETTORE);
    });
    // Payment and delivery terms have no text box of their own, so the key goes straight into the
    // header and nothing is redrawn.
    scelte_.FieldByName("ID_PAG").SetOnChange([this, chiave](zel::db::Field f) {
        if (carica_) return;
        ordine_.Testata().ID_PAG = chiave(f);
        Modificato();
    });
    scelte_.FieldByName("PORTO").SetOnChange([this, chiave](zel::db::Field f) {
        if (carica_) return;
        ordine_.Testata().PORTO = chiave(f);
        Modificato();
    });
    // The shared form may be absent; the window then works with drop-downs that have no list
    // attached.
    TFComuniForm* comuni = FComuni();
    if (comuni) {
        ID_FOR->SetRepositoryItem(comuni->Item("cxPopFORN"));
        Articolo->SetRepositoryItem(comuni->Item("cxPopAAA"));
        ID_CLI->SetRepositoryItem(comuni->Item("cxPopCCC"));
        ID_BAN->SetRepositoryItem(comuni->Item("cxPopBAN"));
        ID_SPE->SetRepositoryItem(comuni->Item("cxPopSPED"));
        ID_PAG->SetRepositoryItem(comuni->Lookup("LkPagamenti"));
        PORTO->SetRepositoryItem(comuni->Lookup("LkPorto"));
    }
    auto elenco = [&](TColumn& c, const char* lookup) {
        if (comuni) c.RepositoryItem = comuni->Lookup(lookup);
        return std::ref(c);
    };
    Griglia->AddColumn("CODF", "Cod. fornitore", 90);
    Griglia->AddColumn("DES", "Articolo", 220);
    elenco(Griglia->AddColumn("ID_UM", "U.m.", 50), "LkUM");
    elenco(Griglia->AddColumn("ID_CAT", "Categoria", 110), "LkCategorie");
    Griglia->AddColumn("QUAN", "Q.tà ordine", 70);
    Griglia->AddColumn("GIACENZA", "Giacenza", 70);
    Griglia->AddColumn("RICEVUTA", "Q.tà ricevuta", 70);
    Griglia->AddColumn("LISTINO", "Listino", 70);
    Griglia->AddColumn("PREZZO", "Prezzo", 70);
    Griglia->AddColumn("SCONTO", "Sconto", 60);
    Griglia->AddColumn("IMPONIBILE", "Totale", 80);
    Griglia->AddColumn("DATACON", "Data consegna", 80).Visible = false;
    Griglia->AddColumn("STOP_ORDINE", "Esaudito", 60);
    elenco(Griglia->AddColumn("ID_IVA", "Iva", 90), "LkIva");
    // The line's batch through the shared batch drop-down; shown at the user's choice.
    for (const auto& [campo, titolo] : {std::pair{"LOTTO", "Lotto"}, std::pair{"NSERIE", "N° serie"}}) {
        TColumn& c = Griglia->AddColumn(campo, titolo, 80);
        c.Visible = false;
        if (TFComuniForm* comuni = FComuni()) c.RepositoryItem = comuni->Item("PopLotto");
    }
    // Columns are locked unless named here. An editable column needs a change handler below that
    // writes to the model, otherwise the typed value is gone at the next Mostra. LOTTO and NSERIE
    // have none of their own: their edit arrives through ID_LOTTO. DES is locked and unlocked
    // again later, row by row.
    for (int i = 0; i < Griglia->ColumnCount(); ++i) {
        const std::string& campo = Griglia->Columns(i).FieldName;
        Griglia->Columns(i).ReadOnly = campo != "QUAN" && campo != "LISTINO" && campo != "PREZZO" &&
                                       campo != "SCONTO" && campo != "STOP_ORDINE" && campo != "LOTTO" &&
                                       campo != "NSERIE" && campo != "DATACON" && campo != "ID_IVA" &&
                                       campo != "DES";
    }
    // A free-text line's text is typed in its description, in the shared memo drop-down;
    // an item's is the item's.
    DsRighe->OnDataChange = [this](TObject*) { ColonnaDescrizione(); };
    Griglia->OnGetContentStyle = [](const zel::db::Dataset& r, const TColumn* c, TCellStyle& st) {
        if (!c && RigaLibera(r)) st.Color = ColoreRigaLibera;
    };
    Griglia->OnKeyDown = [this](TObject*, Word& Key, TShiftState Shift) { GrigliaKeyDown(Key, Shift); };
    righe_.FieldByName("DES").SetOnChange([this](zel::db::Field f) {
        if (carica_) return;
        // RecNo counts from 1 and the model's lines from 0, so the first row gives 0. The range
        // test covers an empty grid, where there is no line to write to.
        const int r = righe_.RecNo() - 1;
        if (r < 0 || static_cast<std::size_t>(r) >= ordine_.Righe().size()) return;
        ordine_.CambiaDescrizione(static_cast<std::size_t>(r), f.IsNull() ? std::string() : f.AsString());
        Modificato();
    });
    for (const char* campo : {"DATACON", "ID_IVA"})
        righe_.FieldByName(campo).SetOnChange([this, nome = std::string(campo)](zel::db::Field f) {
            if (carica_) return;
            const int r = righe_.RecNo() - 1;
            if (r < 0 || static_cast<std::size_t>(r) >= ordine_.Righe().size()) return;
            TRigaOrdineFornitore& riga = ordine_.Righe()[static_cast<std::size_t>(r)];
            // A cleared delivery date is stored as the zero date, which Mostra shows as an empty
            // cell. Date and VAT do not change the amounts, so neither the price nor the total is
            // refreshed.
            if (nome == "DATACON") riga.DATACON = f.IsNull() ? zel::TDateTime{} : f.AsDateTime();
            else riga.ID_IVA = f.IsNull() ? 0 : f.AsInteger();
            Modificato();
        });
    // The batch is kept in the model by its key alone. The batch and serial texts in the grid are
    // read from its record; with no batch, key 0, both become null.
    righe_.FieldByName("ID_LOTTO").SetOnChange([this](zel::db::Field f) {
        if (carica_) return;
        const int r = righe_.RecNo() - 1;
        if (r < 0 || static_cast<std::size_t>(r) >= ordine_.Righe().size()) return;
        const int lotto = f.IsNull() ? 0 : f.AsInteger();
        ordine_.Righe()[static_cast<std::size_t>(r)].ID_LOTTO = lotto;
        Modificato();
        // Keeps the writes below from being handled as edits. The guard lowers the flag on any way
        // out, an exception included; left up, it would silence the handlers for good.
        carica_ = true;
        zel::ScopeGuard fine([this] { carica_ = false; });
        const TDbLotto l(amb_.Record, lotto);
        righe_.FieldByName("LOTTO").SetValue(lotto > 0 ? zel::db::Value(zel::Trim(l.LOTTO())) : zel::db::Value());
        righe_.FieldByName("NSERIE").SetValue(lotto > 0 ? zel::db::Value(zel::Trim(l.NSERIE())) : zel::db::Value());
    });
    // A cell edited in the grid goes to the model's line, which prices it again.
    for (const char* campo : {"QUAN", "PREZZO", "LISTINO", "SCONTO", "STOP_ORDINE"})
        righe_.FieldByName(campo).SetOnChange([this, nome = std::string(campo)](zel::db::Field f) {
            if (carica_) return;
            const int r = righe_.RecNo() - 1;
            if (r < 0 || static_cast<std::size_t>(r) >= ordine_.Righe().size()) return;
            const std::size_t i = static_cast<std::size_t>(r);
            // Only the three amount columns are read as currency, with null as zero. The discount
            // is text and the "Esaudito" tick is a flag, so each is read in its own way below.
            const Currency v = f.IsNull() || nome == "SCONTO" || nome == "STOP_ORDINE" ? Currency{} : f.AsCurrency();
            if (nome == "QUAN") ordine_.CambiaQuantita(i, v);
            else if (nome == "PREZZO") ordine_.CambiaPrezzo(i, v);
            else if (nome == "LISTINO") ordine_.CambiaListino(i, v);
            else if (nome == "SCONTO") ordine_.CambiaSconto(i, f.IsNull() ? std::string() : f.AsString());
            else ordine_.Righe()[i].STOP_ORDINE = !f.IsNull() && f.AsInteger() != 0 ? 1 : 0;
            Modificato();
            // Read after the change, so it already carries the price and amount the model worked
            // out.
            const TRigaOrdineFornitore& riga = ordine_.Righe()[i];
            carica_ = true;
            zel::ScopeGuard fine([this] { carica_ = false; });
            // A change of list price or discount can alter the price, so the row is brought in
            // line with the model. carica_ is up here: otherwise writing PREZZO would run its own
            // handler and reach CambiaPrezzo as if the user had typed it.
            righe_.FieldByName("PREZZO").SetValue(riga.PREZZO);
            righe_.FieldByName("IMPONIBILE").SetValue(riga.IMPONIBILE);
            MostraTotale();
        });
    // An empty path means that grid layouts are neither read here nor saved at closing. The saved
    // layout is applied last, when the columns it refers to exist.
    if (amb_.FileGriglie) fileGriglie_ = amb_.FileGriglie();
    if (!fileGriglie_.empty()) ApriGriglia(*Griglia, "gOrdFor2", fileGriglie_);
}

// The datasets are destroyed with the members, before the base class, so the data sources are
// detached first and do not point at them afterwards.
TFOrdiniFornitori::~TFOrdiniFornitori() {
    if (DsRighe) DsRighe->SetDataSet(nullptr);
    if (DsScelte) DsScelte->SetDataSet(nullptr);
    if (DsNomiDoc) DsNomiDoc->SetDataSet(nullptr);
}

void TFOrdiniFornitori::FormShow() {
    std::vector<TNomeDocOrdine> nomi;
    Lettura(amb_.Record.Connessione(), [&](zel::db::Transaction& tr) { nomi = NomiDocOrdine(tr, 0); });
    // nomi_ and nomiDoc_ are filled in step from the same list, so that the index picked in
    // Documento finds the right key in nomi_. Both are emptied first, because the window can be
    // shown more than once.
    nomi_.clear();
    nomiDoc_.EmptyDataSet();
    for (const TNomeDocOrdine& n : nomi) {
        nomi_.emplace_back(n.ID_NOMEDOC, n.NOMEDOC);
        nomiDoc_.LoadRow({n.ID_NOMEDOC, n.NOMEDOC, n.ProsNum});
    }
    nomiDoc_.First();
    DsNomiDoc->DataSetChanged();
    report_.clear();
    // Without the report module the list stays empty, and the report handlers then return for lack
    // of a valid index.
    if (TModuloReport* m = ModuloReport(); m && m->RepView) report_ = ReportOrdineFornitore(m->RepView->ReportDir());
    cxReport->Items().Assign(report_);
    // The last order at the first showing; one opened by another window stays.
    if (ordine_.IsNuovo() || ordine_.Testata().ID_ORD > 0) {
        Mostra();
        return;
    }
    // With no order in the database the window starts on a new one.
    if (ordine_.ApriUltimo()) Mostra();
    else NuovoClick();
}

// Closes the order search window as well, if one is open. A layout that cannot be saved gives a
// notice and does not hold up the closing.
void TFOrdiniFornitori::FormClose(TCloseAction&) {
    if (TForm* r = IstanzaFinestra("TFRicercaOrdiniFor")) r->Close();
    if (fileGriglie_.empty()) return;
    try {
        SalvaGriglia(*Griglia, "gOrdFor2", fileGriglie_);
    } catch (const std::exception& e) {
        if (amb_.Record.Avviso) amb_.Record.Avviso("Disposizione della griglia non salvata: " + std::string(e.what()));
    }
}

void TFOrdiniFornitori::FormCloseQuery(bool& CanClose) {
    // The note, the date and the two check boxes do not set modificato_ themselves, so they are
    // compared with the model first.
    if (IntestazioneCambiata()) Modificato();
    if (!modificato_) return;
    // Answering no lets the window close without saving. When no question function is set, the
    // order is saved without asking.
    if (amb_.Chiedi && !amb_.Chiedi("Si è in modifica di un Ordine salvare le modifiche?")) return;
    Leggi();
    const TEsitoSalvaOrdine e = ordine_.Salva();
    // A cancelled save keeps the window open with the edits still marked as unsaved; the other
    // outcomes let it close.
    if (e == TEsitoSalvaOrdine::Annullato) CanClose = false;
    else modificato_ = false;
}

// Loads without asking about unsaved edits, so that is up to the caller. If loading throws, the
// flag and the screen are left alone, and AggiornaClick relies on that exception.
void TFOrdiniFornitori::Apri(int ID_ORD) {
    ordine_.Apri(ID_ORD);
    modificato_ = false;
    Mostra();
}

void TFOrdiniFornitori::NuovoClick() {
    // The document type comes from the stored default. If that is 0 or less, the first type in the
    // list is taken, and with an empty list the order starts with 0.
    int doc = 0;
    if (TVariabiliDB* v = amb_.VarDB ? amb_.VarDB() : nullptr) doc = v->DOC_FOR();
    if (doc <= 0 && !nomi_.empty()) doc = nomi_.front().first;
    ordine_.Nuovo(zel::Date(), doc);
    // The default name is checked as a chosen one is.
    ordine_.CambiaNomeDocumento(doc);
    modificato_ = false;
    Mostra();
    if (ID_FOR->CanFocus()) ID_FOR->SetFocus();
}

// Must run before a Mostra that follows an edit. Mostra rewrites these four controls from the
// model, so anything typed in them and not collected here would be lost.
void TFOrdiniFornitori::Leggi() {
    TTestataOrdineFornitore& t = ordine_.Testata();
    t.DAT = DAT->Date();
    t.NOTE = NOTE->Text();
    t.DIRET = DIRET->Checked() ? 1 : 0;
    t.AUTOFATTURA = AUTOFATTURA->Checked() ? 1 : 0;
}

void TFOrdiniFornitori::SalvaClick() {
    Leggi();
    // Read before saving, since a saved order is no longer new and the status text below depends
    // on the difference.
    const bool nuovo = ordine_.IsNuovo();
    const TEsitoSalvaOrdine e = ordine_.Salva();
    // A cancelled save changes nothing on screen, and modificato_ stays as it was.
    if (e == TEsitoSalvaOrdine::Annullato) return;
    modificato_ = false;
    if (e == TEsitoSalvaOrdine::Scartato) {
        // The abandoned order left nothing: back to the last one.
        if (ordine_.ApriUltimo()) Mostra();
        else NuovoClick();
        return;
    }
    // Shows the order again after saving, with the number it has now.
    Mostra();
    StatusBar1->SetSimpleText(nuovo ? "Ordine n° " + std::to_string(ordine_.Testata().NUMORD) + " salvato"
                                    : std::string("Ordine salvato"));
    const TTestataOrdineFornitore& t = ordine_.Testata();
    // The self-invoice step follows each completed save of such an order, not just the first.
    if (t.AUTOFATTURA != 0 && amb_.Autofattura) amb_.Autofattura(t.ID_ORD, t.NUMORD, t.ID_FOR);
}

bool TFOrdiniFornitori::OrdineSalvato(const char* messaggio) {
    // The template reads the order from the database: what is on screen must be saved first.
    if (ordine_.IsNuovo() || ordine_.Testata().ID_ORD <= 0 || modificato_) {
        if (amb_.Record.Avviso) amb_.Record.Avviso(messaggio);
        return false;
    }
    return true;
}

// Returns the path of the template, or an empty string after telling the user why. Callers
// therefore only test for empty and add no message of their own.
std::string TFOrdiniFornitori::CaricaReportOrdine() {
    if (!OrdineSalvato("Salvare l'ordine prima di stamparlo !")) return {};
    TModuloReport* m = ModuloReport();
    TRepView* host = m ? m->RepView.get() : nullptr;
    if (!host) {
        if (amb_.Record.Avviso) amb_.Record.Avviso("Stampa non disponibile");
        return {};
    }
    std::string file;
    Lettura(amb_.Record.Connessione(), [&](zel::db::Transaction& tr) {
        // The template depends on the order's document type, so orders of different types can
        // print with different layouts.
        file = FileReportOrdine(tr, host->ReportDir(), ordine_.Testata().ID_NOMEDOC);
    });
    std::error_code ec;
    // The error_code form makes a path that cannot be checked count as a missing file and not
    // throw.
    if (file.empty() || !std::filesystem::is_regular_file(file, ec)) {
        if (amb_.Record.Avviso) amb_.Record.Avviso("il report selezionato non esiste !");
        return {};
    }
    return file;
}

// Serves as print title, mail subject and base of the PDF name. A document called "Ordine" with
// number 12 gives "Ordine 12"; without a document text the Trim leaves "12".
std::string TFOrdiniFornitori::Oggetto() {
    return zel::Trim(Documento->Text() + " " + std::to_string(ordine_.Testata().NUMORD));
}

void TFOrdiniFornitori::StampaOrdine(bool anteprima, const std::string& file) {
    TModuloReport* m = ModuloReport();
    TRepView* host = m ? m->RepView.get() : nullptr;
    // Returns silently: an empty path comes from CaricaReportOrdine, which has already given its
    // notice.
    if (file.empty() || !host) return;
    TRichiestaReport r{file};
    // The order's key is the one variable passed, and the template fetches the rest from the
    // database. That is why the order must be saved beforehand.
    r.Variabili = {"ID_ORD=" + std::to_string(ordine_.Testata().ID_ORD)};
    try {
        // The preview offers the print with its queue and copies.
        TOpzioniAnteprima o;
        o.Titolo = Oggetto();
        if (anteprima) {
            if (!host->Anteprima(r, o) && amb_.Record.Avviso) amb_.Record.Avviso("Anteprima non disponibile");
        } else {
            host->ReportStampa(r, 1, "", o.Titolo);
        }
    } catch (const std::exception& e) {
        if (amb_.Record.Avviso) amb_.Record.Avviso(e.what());
    }
}

void TFOrdiniFornitori::EmailClick() {
    const TTestataOrdineFornitore& t = ordine_.Testata();
    // A self-invoice order goes to the exchange system, never to the supplier.
    if (t.AUTOFATTURA == 1 || t.ID_ORD <= 0 || ordine_.IsNuovo()) return;
    if (!OrdineSalvato("Salvare l'ordine prima di inviarlo !")) return;
    const std::string oggetto = Oggetto();
    const std::string file = CaricaReportOrdine();
    if (file.empty()) return;
    // Needs no null test: CaricaReportOrdine returns a path only after it has found both the
    // module and its host.
    TRepView* host = ModuloReport()->RepView.get();
    namespace fs = std::filesystem;
    std::string cartella = amb_.ScambioDir ? amb_.ScambioDir() : std::string();
    // When no exchange folder is set, a folder under the system's temporary directory is used and
    // created if need be.
    if (cartella.empty()) cartella = (fs::temp_directory_path() / "zelvora-scambio").string();
    std::string pdf;
    try {
        fs::create_directories(cartella);
        TRichiestaReport r{file};
        r.Variabili = {"ID_ORD=" + std::to_string(t.ID_ORD)};
        pdf = host->EsportaPDF(r, (fs::path(cartella) / (NomeFilePdfOrdine(oggetto) + ".pdf")).string());
    } catch (const std::exception& e) {
        if (amb_.Record.Avviso) amb_.Record.Avviso(std::string("Errore nella stampa dell'ordine: ") + e.what());
        return;
    }
    // Kept apart from the export, so that the user learns whether the printing or the mailing
    // failed.
    try {
        TFIndyMail* mail = ApriComposizione();
        mail->SetID_FOR_indy(t.ID_FOR);
        mail->SetID_ORD_indy(t.ID_ORD);
        mail->cxOggetto->SetText(oggetto);
        mail->cxTesto->SetText(oggetto);
        mail->AllegaFileCancella(pdf);
        mail->Show();
    } catch (const std::exception& e) {
        std::error_code ec;
        // The mail window did not open, so the PDF would be left behind in the folder. The
        // error_code form keeps a failed removal from hiding the real message.
        fs::remove(pdf, ec);
        if (amb_.Record.Avviso) amb_.Record.Avviso(std::string("Invio per e-mail non disponibile: ") + e.what());
    }
}

void TFOrdiniFornitori::PaginaClick(TObject* Sender) {
    // A sender other than these two buttons leads to the page of the lines, so one of the three
    // pages is on view after each click.
    const bool report = Sender == BtnPagReport, dati = Sender == BtnPagDati;
    (report ? BtnPagReport : dati ? BtnPagDati : BtnPagArticoli)->SetDown(true);
    PannelloReport->SetVisible(report);
    PannelloDati->SetVisible(dati);
    Griglia->SetVisible(!report && !dati);
    if (report) MostraReport();
}

// Selects the template stored for the order's document type. It is read from the database each
// time, so it also serves to undo a choice that could not be saved.
void TFOrdiniFornitori::MostraReport() {
    std::string scelto;
    const int nome = ordine_.Testata().ID_NOMEDOC;
    if (nome > 0)
        try {
            Lettura(amb_.Record.Connessione(), [&](zel::db::Transaction& tr) {
                zel::db::Statement st(tr, "Select REPORT From NOMEDOC Where ID_NOMEDOC = :N");
                st.Set("N", nome);
                if (st.Next() && !st.IsNull(0)) scelto = zel::Trim(st.GetString(0));
            });
        } catch (const std::exception& e) {
            if (amb_.Record.Avviso) amb_.Record.Avviso(std::string("Report del documento non letto\n") + e.what());
        }
    // The earlier value is put back, not false: Mostra calls this with the flag already up and
    // must find it still up afterwards.
    const bool prima = carica_;
    carica_ = true;
    zel::ScopeGuard fine([this, prima] { carica_ = prima; });
    // Stays at -1, nothing selected, when the stored name is not among the files found. Names are
    // compared without regard to case.
    cxReport->SetItemIndex(-1);
    for (std::size_t k = 0; k < report_.size(); ++k)
        if (zel::SameText(report_[k], scelto)) cxReport->SetItemIndex(static_cast<int>(k));
}

// The choice is stored with the document type and not with the order, so it holds for other orders
// of that type too.
void TFOrdiniFornitori::ReportChange() {
    if (carica_) return;
    const int k = cxReport->ItemIndex(), nome = ordine_.Testata().ID_NOMEDOC;
    if (k < 0 || static_cast<std::size_t>(k) >= report_.size()) return;
    if (nome < 1) {
        if (amb_.Record.Avviso) amb_.Record.Avviso("Scegliere il documento prima del suo report");
        // Puts the list back to the stored template, since the choice just made has nowhere to go.
        MostraReport();
        return;
    }
    try {
        UnitaDiLavoro(amb_.Record.Connessione(),
                      [&](zel::db::Transaction& tr) { ScegliReportOrdine(tr, nome, report_[static_cast<std::size_t>(k)]); });
    } catch (const std::exception& e) {
        if (amb_.Record.Avviso) amb_.Record.Avviso(std::string("Report del documento non salvato\n") + e.what());
        MostraReport();
    }
}

void TFOrdiniFornitori::EseguiReportClick(TObject* Sender) {
    TModuloReport* m = ModuloReport();
    TRepView* host = m ? m->RepView.get() : nullptr;
    const int k = cxReport->ItemIndex();
    if (!host || k < 0 || static_cast<std::size_t>(k) >= report_.size()) return;
    const std::string file = CartellaReportOrdini(host->ReportDir()) + report_[static_cast<std::size_t>(k)];
    std::error_code ec;
    if (!std::filesystem::is_regular_file(file, ec)) return;
    // Print and preview need a saved order. Editing the template does not, so it skips that check.
    if (Sender != BtnReportModifica) {
        if (OrdineSalvato("Salvare l'ordine prima di stamparlo !")) StampaOrdine(Sender == BtnReportAnteprima, file);
        return;
    }
    TRichiestaReport r{file};
    // A template can be edited with no saved order on screen; a key below 0 is passed as 0.
    r.Variabili = {"ID_ORD=" + std::to_string(std::max(0, ordine_.Testata().ID_ORD))};
    try {
        host->ReportModifica(r);
    } catch (const std::exception& e) {
        if (amb_.Record.Avviso) amb_.Record.Avviso(e.what());
    }
}

void TFOrdiniFornitori::CancellaClick() {
    const TTestataOrdineFornitore& t = ordine_.Testata();
    if (ordine_.IsNuovo() || t.ID_ORD <= 0) return;
    const std::string domanda = "Cancellare l'ordine: n° " + std::to_string(t.NUMORD) + " del " +
                                zel::DateToStr(t.DAT) + " ?";
    if (amb_.Chiedi && !amb_.Chiedi(domanda)) return;
    // The order to show next is looked up before deleting, while the current one can still serve
    // as starting point. The following order is preferred, then the one before: deleting the last
    // goes back one, and deleting the sole order ends on a new one.
    int vicino = 0;
    Lettura(amb_.Record.Connessione(), [&](zel::db::Transaction& tr) {
        vicino = OrdineVicino(tr, t.ID_ORD, true);
        if (vicino <= 0) vicino = OrdineVicino(tr, t.ID_ORD, false);
    });
    ordine_.Cancella();
    modificato_ = false;
    if (vicino > 0) Apri(vicino);
    else NuovoClick();
}

// Finds edits in the controls that have no change handler by comparing them with the model. The
// date counts only if the order has one, because Mostra leaves the date control untouched for a
// zero date and the two would then differ without an edit.
bool TFOrdiniFornitori::IntestazioneCambiata() const {
    const TTestataOrdineFornitore& t = ordine_.Testata();
    return NOTE->Text() != t.NOTE || (DIRET->Checked() ? 1 : 0) != t.DIRET ||
           (AUTOFATTURA->Checked() ? 1 : 0) != t.AUTOFATTURA || (t.DAT.Val != 0 && DAT->Date() != t.DAT);
}

// Returns true when the window may move on. Answering no also returns true and leaves modificato_
// set; the edits are dropped when Apri loads the next order. A cancelled save returns false, and
// the caller must then stay where it is.
bool TFOrdiniFornitori::LasciaOrdine() {
    if (IntestazioneCambiata()) Modificato();
    if (!modificato_) return true;
    if (amb_.Chiedi && !amb_.Chiedi("Si è in modifica di un Ordine salvare le modifiche?")) return true;
    Leggi();
    if (ordine_.Salva() == TEsitoSalvaOrdine::Annullato) return false;
    modificato_ = false;
    return true;
}

// An ID of 0 means no order was found that way, and the current order stays. Only if that one has
// no key either, as after an abandoned new order, is a new one started.
void TFOrdiniFornitori::Vai(int ID_ORD) {
    if (ID_ORD > 0) Apri(ID_ORD);
    else if (ordine_.Testata().ID_ORD <= 0) NuovoClick();  // the order left was abandoned
}

void TFOrdiniFornitori::PrimoClick() {
    if (!LasciaOrdine()) return;
    int id = 0;
    // Looked up after LasciaOrdine, so that an order saved at that moment is taken into account.
    Lettura(amb_.Record.Connessione(), [&](zel::db::Transaction& tr) { id = PrimoOrdine(tr); });
    Vai(id);
}

void TFOrdiniFornitori::PrecedenteClick() {
    // Both values are taken before LasciaOrdine, which may save: a new order would then have a key
    // and no longer look new.
    const bool nuovo = ordine_.IsNuovo() || ordine_.Testata().ID_ORD <= 0;
    const int da = ordine_.Testata().ID_ORD;
    if (!LasciaOrdine()) return;
    int id = 0;
    Lettura(amb_.Record.Connessione(), [&](zel::db::Transaction& tr) {
        // From a new order "previous" is the last one saved.
        id = nuovo ? OrdineVicino(tr, std::numeric_limits<int>::max(), false) : OrdineVicino(tr, da, false);
    });
    Vai(id);
}

void TFOrdiniFornitori::SuccessivoClick() {
    // A new order has nothing after it, so the button does nothing and does not ask about saving.
    if (ordine_.IsNuovo() || ordine_.Testata().ID_ORD <= 0) return;
    const int da = ordine_.Testata().ID_ORD;
    if (!LasciaOrdine()) return;
    int id = 0;
    Lettura(amb_.Record.Connessione(), [&](zel::db::Transaction& tr) { id = OrdineVicino(tr, da, true); });
    // At the last order the same one is opened again. With 7 on screen and nothing after it,
    // Vai(7) reloads 7 and so removes edits the user chose not to save.
    Vai(id > 0 ? id : ordine_.Testata().ID_ORD);
}

void TFOrdiniFornitori::UltimoClick() {
    if (!LasciaOrdine()) return;
    int id = 0;
    Lettura(amb_.Record.Connessione(),
            [&](zel::db::Transaction& tr) { id = OrdineVicino(tr, std::numeric_limits<int>::max(), false); });
    Vai(id);
}

void TFOrdiniFornitori::AggiornaClick() {
    if (!LasciaOrdine()) return;
    const int id = ordine_.Testata().ID_ORD;
    // A new order has no stored version to read again, so it is just redrawn from the model.
    if (ordine_.IsNuovo() || id <= 0) {
        Mostra();
        return;
    }
    try {
        Apri(id);
    } catch (const std::exception&) {
        // Deleted meanwhile on another workstation.
        if (amb_.Record.Avviso) amb_.Record.Avviso("Impossibile rinfrescare i dati");
        // Falls back to the last order still there, or to a new one if none is left.
        if (ordine_.ApriUltimo()) Mostra();
        else NuovoClick();
    }
}

void TFOrdiniFornitori::CopiaClick() {
    const int id = ordine_.Testata().ID_ORD;
    if (ordine_.IsNuovo() || id < 1) return;
    std::string testo;
    // The text is made from the database by key, so it holds the order as last saved and not what
    // is being typed.
    Lettura(amb_.Record.Connessione(), [&](zel::db::Transaction& tr) { testo = CopiaOrdineFornitore(tr, id); });
    // The clipboard's change notice confirms the copy.
    MyClip().StreamToClipBoard(testo, TTipoAppunti::OrdineFornitore);
}

void TFOrdiniFornitori::IncollaClick() {
    TFMyClip& clip = MyClip();
    if (!clip.DocumentoDaIncollare(amb_.Record.Avviso)) return;
    // The supplier must be known before lines are pasted, so the test comes before the user is
    // asked to confirm.
    if (ordine_.Testata().ID_FOR < 1) {
        if (amb_.Record.Avviso) amb_.Record.Avviso("Inserire il fornitore prima di incollare il documento");
        return;
    }
    clip.MessaggioIncolla();
    // FIncolla carries the outcome of the question just shown and is therefore read right after
    // it.
    if (!clip.FIncolla) return;
    const std::string testo = clip.ClipBoardToStream(clip.TipoPresente());
    // Collects the header first, since Mostra below rewrites its controls.
    Leggi();
    int n = 0;
    try {
        n = ordine_.IncollaRighe(testo);
    } catch (const std::exception& e) {
        if (amb_.Record.Avviso) amb_.Record.Avviso(e.what());
        return;
    }
    // When no line was added the order does not become modified. Pasted lines are in the model
    // only and reach the database with the next save.
    if (n > 0) Modificato();
    Mostra();
    StatusBar1->SetSimpleText(std::to_string(n) + " righe incollate: salvare l'ordine");
}

// ReadOnly and the editor belong to the column and not to the cell, so they are set anew for the
// row the cursor is on. An empty grid counts as having an item row, and the emptiness test must
// come before the field is read.
void TFOrdiniFornitori::ColonnaDescrizione() {
    const bool libera = righe_.Active() && !righe_.IsEmpty() && RigaLibera(righe_);
    TFComuniForm* comuni = FComuni();
    for (int i = 0; i < Griglia->ColumnCount(); ++i)
        if (TColumn& c = Griglia->Columns(i); c.FieldName == "DES") {
            c.ReadOnly = !libera;
            c.RepositoryItem = libera && comuni ? comuni->Item("PopMemo") : nullptr;
        }
}

void TFOrdiniFornitori::RigaLiberaClick() {
    Leggi();
    ordine_.NuovaRiga();
    // NuovaRiga adds at the end, so the new line has index size - 1; it starts as an ordinary line
    // and is turned into free text here.
    ordine_.ScambiaRigaLibera(ordine_.Righe().size() - 1);
    Modificato();
    Mostra();
    // Mostra leaves the cursor on the first row, while the new line is the last.
    righe_.Last();
    ColonnaDescrizione();
    for (int c = 0; c < Griglia->ColumnCount(); ++c)
        if (Griglia->Columns(c).FieldName == "DES") {
            if (Griglia->CanFocus()) Griglia->SetFocus();
            // The text goes straight into the memo drop-down (F5 or its OK take it).
            if (Griglia->ShowEditor(c))
                if (TGridPopupEdit* e = Griglia->InplaceEditor()) e->DropDown();
        }
}

void TFOrdiniFornitori::GrigliaKeyDown(Word& Key, TShiftState) {
    if (Key != VK_F5 || righe_.IsEmpty()) return;
    // Marks the key as dealt with, so that it is not processed further.
    Key = 0;
    const int r = righe_.RecNo() - 1;
    if (r < 0 || static_cast<std::size_t>(r) >= ordine_.Righe().size()) return;
    const std::size_t i = static_cast<std::size_t>(r);
    const TRigaOrdineFornitore& riga = ordine_.Righe()[i];
    // A line with a quantity but neither item nor description is left alone: item 0, empty text
    // and quantity 3 makes F5 do nothing. A line already free passes this test and can be turned
    // back.
    if (!riga.LIBERA && riga.ID_AAA == 0 && riga.DES.empty() && !riga.QUAN.IsZero()) return;
    const std::string domanda = ordine_.DomandaRigaLibera(i);
    // An empty question means there is nothing to confirm, and the switch goes ahead at once.
    if (!domanda.empty() && amb_.Chiedi && !amb_.Chiedi(domanda)) return;
    ordine_.ScambiaRigaLibera(i);
    Modificato();
    Mostra();
    // Mostra has gone to the first row, so the cursor is put back: r = 2 returns to record 3.
    righe_.SetRecNo(r + 1);
}

void TFOrdiniFornitori::DocumentoChange() {
    if (carica_) return;
    const int i = Documento->ItemIndex();
    if (i < 0 || static_cast<std::size_t>(i) >= nomi_.size()) return;
    Leggi();
    ordine_.CambiaNomeDocumento(nomi_[static_cast<std::size_t>(i)].first);
    // CambiaNomeDocumento can settle on a document other than the one picked. In that case the one
    // it settled on is stored as the default, and Mostra then shows it in the drop-down.
    if (TVariabiliDB* v = amb_.VarDB ? amb_.VarDB() : nullptr)
        if (ordine_.Testata().ID_NOMEDOC != nomi_[static_cast<std::size_t>(i)].first)
            v->SetDOC_FOR(ordine_.Testata().ID_NOMEDOC);
    Modificato();
    Mostra();
}

// A number typed and not yet taken by the field.
void TFOrdiniFornitori::FornitoreExit() {
    const auto f = Numero(ID_FOR->Text());
    const int id = f ? static_cast<int>(f->ToDouble()) : 0;
    // Passing through the field without changing it does not mark the order as modified. An empty
    // or non-numeric text counts as 0 and removes a supplier already set.
    if (id != ordine_.Testata().ID_FOR) Fornitore(id);
}

// Shared by the drop-down and by a number typed directly. The header is collected first because
// Mostra rewrites it.
void TFOrdiniFornitori::Fornitore(int id) {
    Leggi();
    ordine_.CambiaFornitore(id);
    Modificato();
    Mostra();
}

void TFOrdiniFornitori::AggiungiClick() {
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
    // Quantity 1 is the starting value, before the input boxes are read.
    r.Quantita = Currency::FromInt(1);
    // Values that cannot be read stop here, before a line exists, so there is nothing to take
    // back.
    if (!LeggiValoriRiga(*Quantita, *Listino, *Sconto, r)) return;
    ordine_.NuovaRiga();
    const std::size_t i = ordine_.Righe().size() - 1;
    try {
        ordine_.ScegliArticolo(i, id, v ? v->ListinoFornitore() : 0);
    } catch (const std::exception& e) {
        // Removes the line just added; otherwise a failed item would leave an empty line in the
        // order.
        ordine_.CancellaRiga(i);
        if (amb_.Record.Avviso) amb_.Record.Avviso(e.what());
        return;
    }
    // The typed values come after the item is chosen, so that they prevail over what the choice
    // put in the line. ConListino tells a typed list price from a box left empty.
    ordine_.CambiaQuantita(i, r.Quantita);
    if (r.ConListino) ordine_.CambiaListino(i, r.Listino);
    if (!r.Sconto.empty()) ordine_.CambiaSconto(i, r.Sconto);
    Modificato();
    PulisciSceltaArticolo(scelte_, codiceScelto_, carica_, *Articolo);
    Quantita->SetText("");
    Listino->SetText("");
    Sconto->SetText("");
    Mostra();
    // Keeps line i as the one waiting for its variant. The picker opened here reports back later
    // through VarianteScelta or VariantiCaricate, which ask RigaVarianti for that line.
    if (varianti_.Chiedi(amb_.Record.Connessione(), i, id)) ApriPopColori(TModalitaVarianti::Carico, id, this);
}

// Supplies the present number of lines and the item on a line, as the order may have changed while
// the picker was open. A negative result means there is no line to fill, and the callers then do
// nothing.
int TFOrdiniFornitori::RigaVarianti() {
    return varianti_.Prendi(ordine_.Righe().size(), [this](std::size_t r) { return ordine_.Righe()[r].ID_AAA; });
}

// A single variant replaces the item on the waiting line, and no line is added.
void TFOrdiniFornitori::VarianteScelta(int ID_AAA) {
    const int r = RigaVarianti();
    if (r < 0) return;
    TVariabiliDB* v = amb_.VarDB ? amb_.VarDB() : nullptr;
    try {
        ordine_.ScegliArticolo(static_cast<std::size_t>(r), ID_AAA, v ? v->ListinoFornitore() : 0);
    } catch (const std::exception& e) {
        if (amb_.Record.Avviso) amb_.Record.Avviso(e.what());
        return;
    }
    Modificato();
    Mostra();
}

void TFOrdiniFornitori::VariantiCaricate(const std::vector<TQuantitaVariante>& righe) {
    const int r = RigaVarianti();
    if (r < 0) return;
    TVariabiliDB* v = amb_.VarDB ? amb_.VarDB() : nullptr;
    // The line of the starting item goes away and the variants are added at the end, one line each
    // with its own quantity.
    ordine_.CancellaRiga(static_cast<std::size_t>(r));
    for (const TQuantitaVariante& q : righe) {
        ordine_.NuovaRiga();
        const std::size_t i = ordine_.Righe().size() - 1;
        try {
            ordine_.ScegliArticolo(i, q.ID_AAA, v ? v->ListinoFornitore() : 0);
        } catch (const std::exception& e) {
            // A variant that cannot be set is taken out with a notice and the others go on: of
            // three with the second failing, two lines remain.
            ordine_.CancellaRiga(i);
            if (amb_.Record.Avviso) amb_.Record.Avviso(e.what());
            continue;
        }
        ordine_.CambiaQuantita(i, q.QUAN);
    }
    Modificato();
    Mostra();
    // Ends on the last line, where the variants were added, since Mostra goes to the first.
    righe_.Last();
    // The order takes the focus back from the picker.
    Activate();
}

void TFOrdiniFornitori::CancellaRigaClick() {
    if (righe_.IsEmpty()) return;
    const int i = righe_.RecNo() - 1;
    // Guards the index before the question, so the user is not asked about a row the model does
    // not have.
    if (i < 0 || static_cast<std::size_t>(i) >= ordine_.Righe().size()) return;
    if (amb_.Chiedi && !amb_.Chiedi("Cancellare la riga selezionata?")) return;
    ordine_.CancellaRiga(static_cast<std::size_t>(i));
    Modificato();
    Mostra();
}

void TFOrdiniFornitori::GeneraOrdiniClick() {
    TForm* f = CreaFinestraUnaVolta("TFPreOrdineFornitoreNew");
    if (!f) {
        if (amb_.Record.Avviso) amb_.Record.Avviso("FPreOrdineFornitoreNew non registrata");
        return;
    }
    // The factory returns a plain form, hence the cast. The window is told which editor it was
    // opened from.
    if (auto* p = dynamic_cast<TFPreOrdineFornitoreNew*>(f)) p->SetEditor(this);
    f->Show();
}

void TFOrdiniFornitori::CercaClick() {
    TForm* f = CreaFinestraUnaVolta("TFRicercaOrdiniFor");
    if (!f) {
        if (amb_.Record.Avviso) amb_.Record.Avviso("FRicercaOrdiniFor non registrata");
        return;
    }
    f->Show();
}

void TFOrdiniFornitori::CassettoClick() {
    TForm* f = CreaFinestraUnaVolta("TFCassettoOrdini");
    if (!f) {
        if (amb_.Record.Avviso) amb_.Record.Avviso("FCassettoOrdini non registrata");
        return;
    }
    f->Show();
}

// The number of decimals follows the setting and the separator is a comma: 12.5 with two decimals
// reads 12,50.
void TFOrdiniFornitori::MostraTotale() { TOTORD->SetText(ordine_.Totale().ToFixed(amb_.Decimali, ',')); }

// Redraws the entire window from the model. Unsaved header input must already be in the model
// through Leggi, and the cursor ends on the first row, so callers that want another row move there
// afterwards.
void TFOrdiniFornitori::Mostra() {
    const TTestataOrdineFornitore& t = ordine_.Testata();
    carica_ = true;
    zel::ScopeGuard fine([this] { carica_ = false; });
    Documento->SetKeyValue(t.ID_NOMEDOC);
    NUMORD->SetText(t.NUMORD > 0 ? std::to_string(t.NUMORD) : "");
    // A zero date is not sent to the control, which keeps the date it had; IntestazioneCambiata
    // allows for this.
    if (t.DAT.Val != 0) DAT->SetDate(t.DAT);
    NOTE->SetText(t.NOTE);
    DIRET->SetChecked(t.DIRET != 0);
    AUTOFATTURA->SetChecked(t.AUTOFATTURA != 0);
    FORNITORE->SetText(t.FOR_RAG);
    CCC_RAG->SetText(t.CCC_RAG);
    CCC_INDIRIZZO->SetCaption(Indirizzo(t.CCC_INDI, t.CCC_CAP, t.CCC_LOCALITA, t.CCC_PROV));
    BAN_AGE->SetText(t.BAN_AGE);
    VETTORE->SetText(t.VETTORE);
    {
        // The supplier's address is read from its record on each redraw. Without a supplier, or
        // when its record is not found, the four parts stay empty and so does the caption.
        std::string via, cap, localita, prov;
        if (t.ID_FOR > 0)
            Lettura(amb_.Record.Connessione(), [&](zel::db::Transaction& tr) {
                zel::db::Statement st(tr, "Select INDI, CAP, LOCALITA, PROV From FORN Where ID_FOR = :F");
                st.Set("F", t.ID_FOR);
                if (st.Next())
                    for (auto [k, v] : {std::pair{0, &via}, {1, &cap}, {2, &localita}, {3, &prov}})
                        *v = st.IsNull(k) ? std::string() : st.GetString(k);
            });
        FOR_INDIRIZZO->SetCaption(Indirizzo(via, cap, localita, prov));
    }
    // Values can be set only while the row is being edited. After the constructor's Append it is
    // already open for insertion and needs no Edit.
    if (scelte_.State() == zel::db::DataSetState::Browse) scelte_.Edit();
    // Keys of 0 or less become null, so that a drop-down or lookup cell is empty and does not
    // search for key 0.
    const auto chiave = [](int v) { return v > 0 ? zel::db::Value(v) : zel::db::Value(); };
    scelte_.FieldByName("ID_FOR").SetValue(chiave(t.ID_FOR));
    scelte_.FieldByName("ID_CLI").SetValue(chiave(t.ID_CLI));
    scelte_.FieldByName("ID_BAN").SetValue(chiave(t.ID_BAN));
    scelte_.FieldByName("ID_PAG").SetValue(chiave(t.ID_PAG));
    scelte_.FieldByName("PORTO").SetValue(chiave(t.PORTO));
    scelte_.FieldByName("ID_SPE").SetValue(chiave(t.ID_SPE));
    righe_.EmptyDataSet();
    for (const TRigaOrdineFornitore& r : ordine_.Righe()) {
        std::string lotto, nserie;
        // The model holds just the batch key, so both texts are read from the batch record here;
        // lines without a batch skip that read.
        if (r.ID_LOTTO > 0) {
            const TDbLotto l(amb_.Record, r.ID_LOTTO);
            lotto = zel::Trim(l.LOTTO());
            nserie = zel::Trim(l.NSERIE());
        }
        // Values follow the order of CampiRighe exactly; swapping two of them would put data under
        // the wrong column.
        std::vector<zel::db::Value> v;
        v.emplace_back(r.CODF);
        v.emplace_back(r.DES);
        v.push_back(chiave(r.ID_UM));
        v.push_back(chiave(r.ID_CAT));
        v.emplace_back(r.QUAN);
        // Stock has no meaning for a free-text line, so the cell is left empty and does not show
        // 0.
        v.push_back(r.LIBERA ? zel::db::Value() : zel::db::Value(r.GIACENZA));
        v.emplace_back(r.RICEVUTA);
        v.emplace_back(r.LISTINO);
        v.emplace_back(r.SCONTO);
        v.emplace_back(r.PREZZO);
        v.emplace_back(r.IMPONIBILE);
        v.push_back(r.DATACON.Val == 0 ? zel::db::Value() : zel::db::Value(r.DATACON));
        v.emplace_back(r.STOP_ORDINE);
        v.push_back(chiave(r.ID_IVA));
        v.emplace_back(r.LIBERA ? 1 : 0);
        v.emplace_back(r.ID_AAA);
        v.push_back(chiave(r.ID_LOTTO));
        v.emplace_back(lotto);
        v.emplace_back(nserie);
        righe_.LoadRow(std::move(v));
    }
    righe_.First();
    MostraTotale();
    // The template depends on the document type, which may have changed, so its selection is
    // renewed with the rest of the window.
    MostraReport();
}

}  // namespace zelvora
