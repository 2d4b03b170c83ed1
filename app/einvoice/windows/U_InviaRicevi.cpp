/*
 * Drives the desk where electronic invoices are sent, received, exported, mailed and deleted, with
 * one grid each for sales, received invoices and self-invoices. A click on a cell is dispatched by
 * its column name to an action, which works on the current row, writes through Lavoro in a short
 * transaction and then reads the list again. Settings, folders and the service come from one
 * shared environment of optional callbacks, which has to be set before a window is created. The
 * marks in ESPORTATO and COPIAC tie the steps together: clicks set them, AbilitaEsporta enables
 * the bulk buttons from them, and export and mailing work through them.
 */
#include "app/einvoice/windows/U_InviaRicevi.h"

#include <filesystem>

#include "libs/suite/U_CartelleFE.h"
#include "app/core/U_GlobaliZel.h"
#include "app/core/windows/U_RegistroFinestre.h"
#include "app/documents/U_StampaInvio.h"
#include "app/documents/windows/U_DocumentiAccompagnatori.h"
#include "app/documents/windows/U_FinestreDocumento.h"
#include "app/einvoice/U_SvcSrv.h"
#include "app/einvoice/windows/U_FEView.h"
#include "app/einvoice/windows/U_FatturaXMLFinestra.h"
#include "app/journal/U_FaiPrimaNotaPdf.h"
#include "app/reports/U_ModuloReport.h"
#include "app/reports/U_RepView.h"
#include "app/reports/windows/U_IndyMail.h"
#include "platform/os/ShellOpen.h"
#include "platform/core/Format.h"
#include "platform/core/Text.h"
#include "platform/db/Statement.h"
#include "platform/ui/FileDialogs.h"

ZEL_FORM(U_InviaRicevi)
ZEL_FORM(U_ExportDlg)
ZEL_FORM(U_CopiaCDlg)
ZEL_FORM(U_EliminaFEDlg)

namespace zelvora {

namespace fs = std::filesystem;
using namespace zel::ui;

namespace {
// Registers the desk and its three dialogs during static initialisation; the closing true only
// gives the comma expression a value.
const bool registrata = (RegisterWindowClass(&TFInviaRicevi::Classe), RegisterWindowClass(&TExportDlg::Classe),
                         RegisterWindowClass(&TCopiaCDlg::Classe), RegisterWindowClass(&TEliminaFEDlg::Classe), true);
// A function-local static, so the environment exists at first use whatever the order of static
// initialisation.
TAmbienteInviaRicevi& Amb() {
    static TAmbienteInviaRicevi a;
    return a;
}
// The window currently open, or null. The constructor sets it; FormClose and the destructor clear
// it. It does not own the window.
TFInviaRicevi* aperta = nullptr;

zel::db::Dataset Vuoto() { return zel::db::Dataset::CreateInMemory({{"ID", zel::db::FieldType::Integer}}); }
}  // namespace

// Replaces the whole environment. Its callbacks may be empty, which is why their uses below test
// them first and fall back to a default.
void ImpostaAmbienteInviaRicevi(TAmbienteInviaRicevi amb) { Amb() = std::move(amb); }
TFInviaRicevi* FInviaRicevi() { return aperta; }

const TWindowClass& TFInviaRicevi::Classe() {
    using T = TFInviaRicevi;
    // The table is built once and ties the names used by the layout to handlers and members, so
    // renaming either side means changing both.
    static const TWindowClassOf<T> c = [] {
        TWindowClassOf<T> c("TFInviaRicevi", zel::forms::U_InviaRicevi, "TShapedForm");
        c.On("BotInviateclick", &T::BotInviateclick).On("BotRicevuteclick", &T::BotRicevuteclick)
            .On("BotAutofclick", &T::BotAutofclick).On("BotImportazioneclick", &T::BotImportazioneclick)
            .On("BtnEXClick", &T::BtnEXClick).On("BtnEXaClick", &T::BtnEXaClick).On("RescanClick", &T::RescanClick)
            .On("W7TaskItem2Click", &T::W7TaskItem2Click)
            .On("EspVenClick", &T::EspVenClick).On("EspAcqClick", &T::EspAcqClick).On("CopiaCClick", &T::CopiaCClick)
            .On("StampatoPdfClick", &T::StampatoPdfClick).On("StampatoStampaClick", &T::StampatoStampaClick)
            .On("EliminaAcqClick", &T::EliminaAcqClick).On("EliminaAutoClick", &T::EliminaAutoClick)
            .On("BtnCCClick", &T::BtnCCClick).On("BtnImaClick", &T::BtnImaClick).On("Panel1Click", &T::Panel1Click)
            .On("FormShow", &T::FormShow).On("FormClose", &T::FormClose);
        c.Component("Barra", &T::Barra).Component("BotInviate", &T::BotInviate).Component("BotRicevute", &T::BotRicevute)
            .Component("BotAutof", &T::BotAutof).Component("BotImportazione", &T::BotImportazione)
            .Component("BtnEX", &T::BtnEX).Component("BtnEXa", &T::BtnEXa).Component("Rescan", &T::Rescan)
            .Component("W7TaskItem2", &T::W7TaskItem2).Component("Pagine", &T::Pagine).Component("PagVen", &T::PagVen)
            .Component("PagAcq", &T::PagAcq).Component("PagAuto", &T::PagAuto).Component("PagUtility", &T::PagUtility)
            .Component("DsVen", &T::DsVen).Component("DsAcq", &T::DsAcq).Component("DsAuto", &T::DsAuto)
            .Component("GridVen", &T::GridVen).Component("GridAcq", &T::GridAcq).Component("grdAuto", &T::grdAuto)
            .Component("MenuEspVen", &T::MenuEspVen).Component("MenuEspAcq", &T::MenuEspAcq)
            .Component("MenuAuto", &T::MenuAuto).Component("BtnCC", &T::BtnCC).Component("BtnIma", &T::BtnIma)
            .Component("Panel1", &T::Panel1);
        return c;
    }();
    return c;
}

// The lists begin as one-column placeholders. After the layout is loaded the columns are added,
// and only then are the lists read.
TFInviaRicevi::TFInviaRicevi(TComponent* AOwner) : TShapedForm(AOwner), ven_(Vuoto()), acq_(Vuoto()), auto_(Vuoto()) {
    (void)registrata;
    LoadForm(*this, Classe());
    // A NULL state shows as blank, whereas 0 has a text of its own. Sales need more than this and
    // have their own handler.
    const auto stato = [](const zel::db::Field& f) { return f.IsNull() ? std::string() : TestoStatoSdi(f.AsInteger()); };
    GridVen->AddColumn("NREG", "N° reg.", 60);
    GridVen->AddColumn("DATDOC", "Data doc.", 80).DisplayFormat = "dd/mm/yyyy";
    GridVen->AddColumn("NDOCALFA", "N° doc.", 80);
    GridVen->AddColumn("RAG", "Cliente", 200);
    GridVen->AddColumn("NAZIONE", "Nazione", 60);
    GridVen->AddColumn("SUM_OF_IMPORTO", "Totale", 90).DisplayFormat = "#,##0.00";
    // A document not sent yet shows how late it is.
    GridVen->AddColumn("STATOSDI", "Stato", 170).OnGetText = [this](const zel::db::Field& f) {
        // Rows posted before the exchange existed, or since, hold 0 ("not sent") rather than nothing.
        if (!f.IsNull() && f.AsInteger() != 0) return TestoStatoSdi(f.AsInteger());
        // The environment can supply the day, otherwise the system date counts. The lateness shown
        // therefore moves on with each repaint, without a new read.
        const zel::TDateTime oggi = Amb().Oggi ? Amb().Oggi() : zel::Date();
        // 0 means not late and gives the plain "not sent" text. Otherwise the urgency code
        // supplies the text and the marks: -4 gives (!!!), -3 gives (!!) and other codes give (!).
        const int u = StatoUrgenza(ven_.FieldByName("COD_TD").AsString(), ven_.FieldByName("DATDOC").AsDateTime(), oggi);
        if (u == 0) return TestoStatoSdi(0);
        return TestoStatoSdi(u) + (u == -4 ? " (!!!)" : u == -3 ? " (!!)" : " (!)");
    };
    GridVen->AddColumn("NOMEFILESDI", "Nome file SdI", 200);
    // The mark has three meanings: NULL is not selected, 0 is waiting to be mailed and 4 is
    // mailed. Other values show as blank.
    GridVen->AddColumn("COPIAC", "Copia di cortesia", 150).OnGetText = [](const zel::db::Field& f) {
        return f.IsNull() ? std::string() : f.AsInteger() == 0 ? "Invio manuale"
                                          : f.AsInteger() == 4 ? "Inviata notif. cliente" : std::string();
    };
    GridVen->AddColumn("COD_TD", "Tipo Doc.", 60);
    // Shared by the sales and received grids: NULL is not selected, 0 is waiting for export and 6
    // is exported.
    const auto esportato = [](const zel::db::Field& f) {
        return f.IsNull() ? std::string() : f.AsInteger() == 0 ? "Selezionato per esportazione"
                                          : f.AsInteger() == 6 ? "Esportazione effettuata" : std::string();
    };
    GridVen->AddColumn("ESPORTATO", "Esportato", 170).OnGetText = esportato;
    GridAcq->AddColumn("DATDOC", "Data doc.", 80).DisplayFormat = "dd/mm/yyyy";
    GridAcq->AddColumn("NDOC", "N° doc.", 80);
    GridAcq->AddColumn("FORNITORE", "Fornitore", 200);
    GridAcq->AddColumn("NAZIONE", "Nazione", 60);
    GridAcq->AddColumn("TOTALE", "Totale", 90).DisplayFormat = "#,##0.00";
    GridAcq->AddColumn("STATOSDI", "Stato", 120).OnGetText = stato;
    GridAcq->AddColumn("NOMEFILESDI", "Nome file SdI", 200);
    GridAcq->AddColumn("DATASDI", "Data di ricezione", 120).DisplayFormat = "dd/mm/yyyy hh:nn";
    GridAcq->AddColumn("ACQUISITOPN", "Contabilizza", 90);
    GridAcq->AddColumn("ESPORTATO", "Esportato", 170).OnGetText = esportato;
    GridAcq->AddColumn("STAMPATO", "Stampato", 80);
    GridAcq->AddColumn("COD_TD", "Tipo Doc.", 60);
    grdAuto->AddColumn("DATDOC", "Data doc.", 80).DisplayFormat = "dd/mm/yyyy";
    grdAuto->AddColumn("NDOC", "N° doc.", 120);
    grdAuto->AddColumn("FORNITORE", "Fornitore", 200);
    grdAuto->AddColumn("NAZIONE", "Nazione", 60);
    grdAuto->AddColumn("TOTALE", "Totale", 90).DisplayFormat = "#,##0.00";
    grdAuto->AddColumn("STATOSDI", "Stato", 170).OnGetText = stato;
    grdAuto->AddColumn("NOMEFILESDI", "Nome file Sdi", 200);
    grdAuto->AddColumn("COD_TD", "Tipo doc.", 60);
    GridVen->OnCellClick = [this](TColumn& c) { GridVenCellClick(c); };
    GridAcq->OnCellClick = [this](TColumn& c) { GridAcqCellClick(c); };
    grdAuto->OnCellClick = [this](TColumn& c) { grdAutoCellClick(c); };
    Pagine->SetActivePage(PagVen);
    BtnIma->SetVisible(Amb().Debug);
    aperta = this;
    // The lists are read in separate transactions, so a failure in one shows its message and
    // leaves the others to load.
    GridRefreshVen();
    GridRefreshAcq();
    GridRefreshAutof();
    AbilitaEsporta();
}

TFInviaRicevi::~TFInviaRicevi() {
    // Checked first because a newer window may have taken the place since; clearing blindly would
    // lose that one.
    if (aperta == this) aperta = nullptr;
    // The lists are members and go before the base class does, so the data sources are detached
    // while both still exist.
    for (TDataSource* d : {DsVen, DsAcq, DsAuto})
        if (d) d->SetDataSet(nullptr);
}

// Runs f in a transaction and commits if it returns normally. Exceptions become a message and
// false, so a caller tests the result only where later steps depend on it.
bool TFInviaRicevi::Lavoro(const std::function<void(zel::db::Transaction&)>& f) {
    try {
        if (!Amb().Dati) throw std::runtime_error("Nessuna azienda aperta.");
        zel::db::Transaction tr(Amb().Dati->Connessione());
        f(tr);
        tr.Commit();
        return true;
    } catch (const std::exception& e) {
        MessaggioAttenzione(e.what());
        return false;
    }
}

// Callers append the subfolder straight after this, without adding a separator of their own. It is
// empty when the environment gives no folder.
std::string TFInviaRicevi::Img() const { return Amb().CartellaImg ? Amb().CartellaImg() : std::string(); }

namespace {
// Reads a list again keeping the row the user was on.
void Ricarica(TDataSource* ds, zel::db::Dataset& d, const char* chiave, zel::db::Dataset nuovo) {
    // The key is remembered by value because the dataset is about to be replaced. It stays null
    // for an empty list and for the placeholder, which lacks the key column.
    const zel::db::Value at = d.IsEmpty() || d.FindField(chiave) < 0 ? zel::db::Value() : d.FieldByName(chiave).AsValue();
    // Detached during the swap so that the grid does not look at a dataset being overwritten.
    ds->SetDataSet(nullptr);
    d = std::move(nuovo);
    ds->SetDataSet(&d);
    // On the first load, or when the remembered row has gone, the cursor goes to the last row.
    if (at.IsNull() || !d.Locate(chiave, at)) d.Last();
}
}  // namespace

void TFInviaRicevi::GridRefreshVen() {
    const TEsercizioFE e = Amb().Esercizio ? Amb().Esercizio() : TEsercizioFE{};
    // The new list is fetched before Ricarica starts, so if the query throws, the old rows stay
    // bound and visible.
    Lavoro([&](zel::db::Transaction& tr) { Ricarica(DsVen, ven_, "ID_PN", ListaVendite(tr, e)); });
}
void TFInviaRicevi::GridRefreshAcq() {
    const TEsercizioFE e = Amb().Esercizio ? Amb().Esercizio() : TEsercizioFE{};
    Lavoro([&](zel::db::Transaction& tr) { Ricarica(DsAcq, acq_, "ID_SDI", ListaRicevute(tr, e)); });
}
void TFInviaRicevi::GridRefreshAutof() {
    // Unlike the other two lists, this one takes no financial year.
    Lavoro([&](zel::db::Transaction& tr) { Ricarica(DsAuto, auto_, "ID_SDIAUTO", ListaAutofatture(tr)); });
}

// Enables each bulk button when at least one row carries the mark 0. It has to run after whatever
// may change a mark, since nothing else updates these buttons.
void TFInviaRicevi::AbilitaEsporta() {
    Lavoro([&](zel::db::Transaction& tr) {
        const auto c = [&](const char* sql) {
            zel::db::Statement s(tr, sql);
            s.Execute();
            // One row is enough to answer the question, hence FIRST 1; Next tells whether there
            // was one.
            return s.Next();
        };
        BtnEX->SetEnabled(c("SELECT FIRST 1 1 FROM PN WHERE ESPORTATO = 0"));
        BtnEXa->SetEnabled(c("SELECT FIRST 1 1 FROM SDI WHERE ESPORTATO = 0"));
        BtnCC->SetEnabled(c("SELECT FIRST 1 1 FROM PN WHERE COPIAC = 0"));
    });
}

void TFInviaRicevi::BotInviateclick() { Pagine->SetActivePage(PagVen); }
void TFInviaRicevi::BotRicevuteclick() { Pagine->SetActivePage(PagAcq); }
void TFInviaRicevi::BotAutofclick() { Pagine->SetActivePage(PagAuto); }
void TFInviaRicevi::BotImportazioneclick() { Pagine->SetActivePage(PagUtility); }

void TFInviaRicevi::GridVenCellClick(TColumn& c) {
    // With no current row the field reads below would have nothing to work on.
    if (ven_.IsEmpty()) return;
    if (c.FieldName == "STATOSDI") {
        const zel::db::Field& s = ven_.FieldByName("STATOSDI");
        // State 10 is a hand-over that failed: the invoice never reached the SdI, so
        // it may be handed over again.
        if (s.IsNull() || s.AsInteger() < 1 || s.AsInteger() == 10) InviaDocumento();
    } else if (c.FieldName == "ESPORTATO") {
        Esportato(TTabellaFE::Vendite);
    } else if (c.FieldName == "COPIAC") {
        CopiaCortesia();
    } else if (c.FieldName == "NDOCALFA") {
        // The document's PDF kept beside its journal entry.
        const std::string pdf = CartellaPdfPrimaNota(Img(), Amb().CartellaDati ? Amb().CartellaDati() : 0) +
                                NomePdfPrimaNota(ven_.FieldByName("ID_PN").AsInteger());
        // With an error code the test returns false for a missing or unreachable path instead of
        // throwing.
        std::error_code ec;
        if (!fs::is_regular_file(pdf, ec)) {
            MessaggioAttenzione("Il file PDF non è archiviato in Prima Nota.");
            return;
        }
        try {
            zel::os::OpenWithSystem(pdf);
        } catch (const std::exception& e) {
            MessaggioAttenzione(e.what());
        }
    } else if (c.FieldName == "NOMEFILESDI") {
        const std::string out = Img() + std::string(CartellaFeInviate) + "/";
        const std::string nome = ven_.FieldByName("NOMEFILESDI").AsString();
        const std::string esito = ven_.FieldByName("NOMEFILEESITO").AsString();
        try {
            // An empty name is turned into the exception caught below, so it ends in the same
            // message as other archive failures and never reaches the viewer as a bare folder
            // path.
            if (nome.empty()) throw EZelSdiException("");
            ApriFEView(TRZelSdiXmlPath::Create(TEZelSdiXmlType::DocOut, out + nome, esito.empty() ? "" : out + esito));
        } catch (const EZelSdiException&) {
            MessaggioAttenzione("Il file XML non è archiviato.");
        }
    }
}

// Path of the current received file. NOMEFILENORM wins when it is filled; otherwise NOMEFILESDI is
// used. The caller must make sure the list is not empty.
std::string TFInviaRicevi::Ricevuto() const {
    const std::string norm = acq_.FieldByName("NOMEFILENORM").AsString();
    return Img() + std::string(CartellaFeRicevute) + "/" + (norm.empty() ? acq_.FieldByName("NOMEFILESDI").AsString() : norm);
}

void TFInviaRicevi::GridAcqCellClick(TColumn& c) {
    if (acq_.IsEmpty()) return;
    // Taken before the actions, because refreshing the list replaces the dataset the field belongs
    // to.
    const int id = acq_.FieldByName("ID_SDI").AsInteger();
    if (c.FieldName == "NDOC") {
        // The header data read again from the file.
        Lavoro([&](zel::db::Transaction& tr) {
            ImportaTmpXML(tr, id, TRZelSdiXmlPath::Create(TEZelSdiXmlType::DocIn, Ricevuto(), ""),
                          [](const std::string& t) { MessaggioAttenzione(t); });
        });
        // Read again whether or not the import succeeded, so the grid shows what the database
        // really holds.
        GridRefreshAcq();
    } else if (c.FieldName == "NOMEFILESDI") {
        try {
            ApriFEView(TRZelSdiXmlPath::Create(TEZelSdiXmlType::DocIn, Ricevuto(), ""));
        } catch (const EZelSdiException&) {
            MessaggioAttenzione("Il file XML non è archiviato.");
        }
    } else if (c.FieldName == "ESPORTATO") {
        Esportato(TTabellaFE::Ricevute);
    } else if (c.FieldName == "ACQUISITOPN") {
        const std::string td = acq_.FieldByName("COD_TD").AsString();
        // These three types are stopped here, before the invoice window is created, because
        // booking them would record the same purchase twice.
        if (td == "TD17" || td == "TD18" || td == "TD19") {
            MessaggioAttenzione("Le autofatture generate da acquisti esteri non si possono contabilizzare, perchè è già "
                                "stata registrata la fattura di acquisto!");
            return;
        }
        Contabilizza();
    }
}

// Hands the current received invoice to the invoice window for booking. The window is linked to
// the row through IDsdi, and the date of receipt goes along with it.
void TFInviaRicevi::Contabilizza() {
    // Has to be asked before CreaFatturaXML, since afterwards a window exists in either case. It
    // decides whether the file is loaded here and whether an error may close the window.
    const bool nuova = FFatturaXML() == nullptr;
    TFFatturaXML* f = CreaFatturaXML();
    if (!f) return;
    try {
        if (nuova) {
            f->NascondiCliente();
            // The invoice's own file when the service split it out of a batch, else the transmitted one.
            const TRZelSdiXmlPath p = TRZelSdiXmlPath::Create(TEZelSdiXmlType::DocIn, Ricevuto(), "");
            std::error_code ec;
            f->FileXML = fs::is_regular_file(p._normXml, ec) ? p._normXml : p._origFile;
            // The transmitted name is kept apart, since FileXML may name the split file instead.
            f->FileXMLOrig = acq_.FieldByName("NOMEFILESDI").AsString();
            // When loading reports failure the fresh window is closed unseen, before any link to
            // the row is set.
            if (!f->CaricaXML()) {
                f->Close();
                return;
            }
        }
        f->IDsdi = acq_.FieldByName("ID_SDI").AsInteger();
        const zel::db::Field& data = acq_.FieldByName("DATASDI");
        // A missing date of receipt becomes a default date value rather than a read from a NULL
        // field.
        f->DataRicezione = data.IsNull() ? zel::TDateTime{} : data.AsDateTime();
        f->Show();
    } catch (const std::exception& e) {
        MessaggioAttenzione(std::string("Formato di file non ancora gestito/supportato: ") + e.what());
        // A window that was already open belongs to the user and stays open after an error.
        if (nuova) f->Close();
    }
}

// Works like the sales grid, but with just two active columns: the state sends, the file name
// opens the viewer.
void TFInviaRicevi::grdAutoCellClick(TColumn& c) {
    if (auto_.IsEmpty()) return;
    if (c.FieldName == "STATOSDI") {
        const zel::db::Field& s = auto_.FieldByName("STATOSDI");
        // As for sales documents, a failed hand-over (10) may be sent again.
        if (s.IsNull() || s.AsInteger() < 1 || s.AsInteger() == 10) InviaAutofattura();
        return;
    }
    if (c.FieldName != "NOMEFILESDI") return;
    const std::string file = Img() + std::string(CartellaFeInviate) + "/" + auto_.FieldByName("NOMEFILESDI").AsString();
    std::error_code ec;
    try {
        // The file is tested here as well as the name, and both cases join the viewer's own
        // failure in one message.
        if (auto_.FieldByName("NOMEFILESDI").AsString().empty() || !fs::is_regular_file(file, ec))
            throw EZelSdiException("");
        ApriFEView(TRZelSdiXmlPath::Create(TEZelSdiXmlType::DocOut, file, ""));
    } catch (const EZelSdiException&) {
        MessaggioAttenzione("Il file XML non è archiviato.");
    }
}

// Tells whether a document date lies in the financial year, and explains the refusal itself. Both
// ends belong to the year: with 1 January to 31 December, the 31st passes and the following 1
// January does not.
bool TFInviaRicevi::NellEsercizio(zel::TDateTime data) {
    const TEsercizioFE e = Amb().Esercizio ? Amb().Esercizio() : TEsercizioFE{};
    if (data.Val < zel::DateOf(e.Dal).Val || data.Val > zel::DateOf(e.Al).Val) {
        MessaggioAttenzione(" la data del documento: " + zel::DateToStr(data) + "\r\nNon è compresa nell'intervallo di esercizio.\r\nInizio: " +
                            zel::DateToStr(e.Dal) + " Fine: " + zel::DateToStr(e.Al) + " il documento non può essere spedito.");
        return false;
    }
    return true;
}

// Sends the current self-invoice without asking first; the date check is the one test made here.
void TFInviaRicevi::InviaAutofattura() {
    if (!NellEsercizio(auto_.FieldByName("DATDOC").AsDateTime())) return;
    const TAmbienteDocumenti& d = AmbienteDocumenti();
    TEsitoOperazione esito;
    try {
        esito = InviaAutofatturaSdi(d.Documento.Rec, d.Sdi, d.CartellaAzienda,
                                    Img() + std::string(CartellaFeInviate) + "/", auto_.FieldByName("ID_SDIAUTO").AsInteger(),
                                    zel::Trim(auto_.FieldByName("NDOC").AsString()),
                                    auto_.FieldByName("NOMEFILESDI").AsString());
    } catch (const std::exception& x) {
        // An exception is turned into a failed outcome, so the message and the refresh below serve
        // both ways of failing.
        esito = {false, std::string("Errore: ") + x.what()};
    }
    if (!esito.Messaggio.empty()) MessaggioAttenzione(esito.Messaggio);
    // Refreshed after a failure too, since the attempt may have changed the stored state.
    GridRefreshAutof();
}

// Sends the current sales document. The tests that need no database come first, then the document
// is looked up, and the user is asked only when nothing stands in the way.
void TFInviaRicevi::InviaDocumento() {
    const int idDoc = ven_.FieldByName("ID_DOC").AsInteger();
    if (!NellEsercizio(ven_.FieldByName("DATDOC").AsDateTime())) return;
    // The marker counts wherever it stands in the number, so "15_TS" is refused and "15" goes on.
    if (ven_.FieldByName("NDOCALFA").AsString().find("_TS") != std::string::npos) {
        MessaggioAttenzione("Il documento dovrà essere inviato tramite il sistema TS");
        return;
    }
    int numdoc = 0;
    std::string codice;
    if (!Lavoro([&](zel::db::Transaction& tr) {
            // The left join keeps a document that has no destination; its office code is then NULL
            // and is passed on as an empty string.
            zel::db::Statement s(tr, "SELECT D.NUMDOC, X.CODICE_UNIVOCO_UFFICIO FROM DOCMAST D LEFT JOIN DESTINAS X ON "
                                     "X.ID_DES = D.ID_DES WHERE D.ID_DOC = :D");
            s.Set("D", idDoc).Execute();
            // Thrown inside Lavoro, so a missing document shows its message there and the method
            // returns with nothing sent.
            if (!s.Next()) throw std::runtime_error("Documento non trovato.");
            numdoc = s.IsNull(0) ? 0 : s.GetInt(0);
            codice = s.IsNull(1) ? std::string() : zel::Trim(s.GetString(1));
        }))
        return;
    // Files dropped on the question go with the invoice, as from the editor.
    const auto allegati = DialogoTrascinaFile(
        this, "Attenzione!", "Sei sicuro di inviare questo documento a SDI ?\r\n\r\nTrascina qui sopra eventuali file da allegare.");
    // No value means the user declined. An empty list is a yes without attachments, so the two
    // must not be confused.
    if (!allegati) return;
    const TAmbienteDocumenti& d = AmbienteDocumenti();
    TOpzioniInvio opz;
    opz.Allegati = *allegati;
    opz.CartellaInvio = d.CartellaInvio;
    opz.ProgrammaFirma = FileInstallato("ZelSign");
    // Counts as present when the environment cannot tell; only an address known to be blank turns
    // it off.
    opz.CasellaRicezione = !d.PecRicezione || !zel::Trim(d.PecRicezione()).empty();
    // Type 0, or no callback, leaves the channel at the default of the options.
    if (d.TipoConnessioneB2B && d.TipoConnessioneB2B() != 0) opz.Canale = TCanaleInvio::AltroCanale;
    TEsitoOperazione esito;
    try {
        esito = InviaDocumentoSdi(d.Documento.Rec, d.Fattura, d.Sdi, d.CartellaAzienda, idDoc, numdoc, codice, opz);
    } catch (const std::exception& x) {
        esito = {false, std::string("Errore: ") + x.what()};
    }
    if (!esito.Messaggio.empty()) MessaggioAttenzione(esito.Messaggio);
    GridRefreshVen();
}

// Exports the marked invoices of one side to a zip. Choosing the file comes first because it is
// the step that can still call everything off.
void TFInviaRicevi::Esporta(TTabellaFE t) {
    const bool vendite = t == TTabellaFE::Vendite;
    TSaveDialog dlg(this);
    dlg.SetTitle("Salva le fatture Elettroniche");
    dlg.SetFilter("ZIP|*.zip");
    // The time is written with dots since a Windows file name cannot contain colons; nn stands for
    // the minutes.
    dlg.SetFileName(std::string(vendite ? "Esportazione vendite " : "Esportazione acquisti ") +
                    zel::FormatDateTime("dd mmm yyyy hh.nn.ss", zel::Now()));
    // A cancelled export leaves the selection as it is.
    if (!dlg.Execute()) return;
    std::string zip = dlg.FileName();
    if (fs::path(zip).extension().empty()) zip += ".zip";
    // The purchases go with the list of their days of receipt, first in the archive.
    std::vector<std::string> primi;
    // An empty path means the listing could not be printed. The message has been shown by then,
    // and the export goes on without it.
    if (!vendite)
        if (const std::string pdf = StampaGriglia(); !pdf.empty()) primi.push_back(pdf);
    // Cancelling this question leaves the metadata out; it does not stop the export.
    const bool metadati = DialogoMessaggio("Attenzione !", "Includo i metadati ?", 0, "OK", "Annulla") == 1;
    int n = 0;
    // The count is announced only after the commit, so a failed export never claims a number.
    if (Lavoro([&](zel::db::Transaction& tr) { n = EsportaZip(tr, t, Img(), zip, metadati, primi); }))
        MessaggioAttenzione(zel::Format("Esportate %d fatture in %s", {n, zip}));
    AbilitaEsporta();
    // The marks may have changed, so the buttons and the matching list are brought up to date even
    // after a failure.
    vendite ? GridRefreshVen() : GridRefreshAcq();
}

// Prints the listing that accompanies exported purchases and returns the path of the PDF. Each
// failure is shown here and gives an empty string, which the caller takes as nothing to add.
std::string TFInviaRicevi::StampaGriglia() {
    TRepView* host = ModuloReport() ? ModuloReport()->RepView.get() : nullptr;
    if (!host) {
        MessaggioAttenzione("Stampa non disponibile");
        return {};
    }
    // The company's own template, else the installation's.
    const std::string nome = "31-Prima nota/Esportazione fatture elettroniche.zrp";
    std::string modello = host->ReportDir() + nome;
    std::error_code ec;
    // The installation's folder is tried only if the first file is absent and such a folder is
    // known. Should both fail, the message names the company's path, where a template can be put.
    if (!fs::is_regular_file(modello, ec) && !host->ModelliDir().empty()) modello = host->ModelliDir() + nome;
    if (!fs::is_regular_file(modello, ec)) {
        MessaggioAttenzione("Manca il report :" + host->ReportDir() + nome);
        return {};
    }
    const std::string cartella = Img() + std::string(CartellaFeRicevute);
    TRichiestaReport r{modello};
    r.Variabili = {"ID=0"};
    try {
        // Harmless when the folder already exists, and needed for a company that has not received
        // anything yet.
        fs::create_directories(cartella);
        // The name is fixed, so successive exports aim at the same file.
        return host->EsportaPDF(r, cartella + "/Fatture di acquisto.pdf");
    } catch (const std::exception& e) {
        MessaggioAttenzione(std::string("Errore nella stampa delle fatture di acquisto: ") + e.what());
        return {};
    }
}

// Marks invoices for export in bulk. The dialog opens on the bounds of the financial year, and
// what it compares is the document date for sales and the date of receipt for purchases.
void TFInviaRicevi::Seleziona(TTabellaFE t) {
    const TEsercizioFE e = Amb().Esercizio ? Amb().Esercizio() : TEsercizioFE{};
    std::unique_ptr<TExportDlg> d(new TExportDlg(this));
    d->Scelta->SetCaption(t == TTabellaFE::Vendite ? "Data documento" : "Data di ricezione");
    d->Dal->SetDate(e.Dal);
    d->Al->SetDate(e.Al);
    if (d->ShowModal() != mrOk) return;
    // The answers are copied out because the dialog is destroyed before the database work starts.
    const TSelezioneExport s = d->Selezione();
    const zel::TDateTime dal = d->Dal->Date(), al = d->Al->Date();
    d.reset();
    Lavoro([&](zel::db::Transaction& tr) { SelezionaEsportazione(tr, t, s, dal, al); });
    AbilitaEsporta();
    // The new marks show in the list as well as in the export buttons, so both are updated.
    t == TTabellaFE::Vendite ? GridRefreshVen() : GridRefreshAcq();
}

// Moves the courtesy mark of the current sale one step on. NULL becomes 0 and selects it, 0
// becomes NULL and deselects it, and 4 goes back to 0 once the user agrees to a second mailing.
void TFInviaRicevi::CopiaCortesia() {
    const int id = ven_.FieldByName("ID_PN").AsInteger();
    const zel::db::Field& f = ven_.FieldByName("COPIAC");
    // An optional without a value stands for NULL in the database, which is different from 0, the
    // mark for waiting.
    std::optional<int> nuovo = 0;
    if (!f.IsNull() && f.AsInteger() == 0) nuovo.reset();
    else if (!f.IsNull() && f.AsInteger() == 4 &&
             DialogoMessaggio("Attenzione !", "Invio nuovamente la copia di cortesia ?", 0, "OK", "Annulla") != 1)
        return;
    Lavoro([&](zel::db::Transaction& tr) { SegnaCopiaCortesia(tr, id, nuovo); });
    AbilitaEsporta();
    GridRefreshVen();
}

void TFInviaRicevi::CopiaCClick() {
    std::unique_ptr<TCopiaCDlg> d(new TCopiaCDlg(this));
    // Set before ScriviCopiaC is assigned, so that if setting the box fires its click handler, the
    // setting just read is not written back.
    d->Automatica->SetChecked(Amb().CopiaC && Amb().CopiaC());
    d->ScriviCopiaC = Amb().ImpostaCopiaC;
    // Cancelling here affects only the removal of the marks. The automatic setting is saved at the
    // moment its box is clicked and is not undone.
    if (d->ShowModal() != mrOk || !d->Togli->Checked()) return;
    d.reset();
    Lavoro([&](zel::db::Transaction& tr) { TogliCopieCortesia(tr); });
    AbilitaEsporta();
    GridRefreshVen();
}

// Mails the courtesy copies marked 0, one composing window at a time, and marks each as mailed as
// soon as it has gone.
void TFInviaRicevi::BtnCCClick() {
    // The list's selected rows first: the mails go one after the other.
    struct Riga {
        int idPn, nsogg, idDoc;
        std::string ndoc, idSdi, file;
    };
    // Copied out of the dataset first, because the desk's lists could be read again while a
    // composing window is open.
    std::vector<Riga> righe;
    const auto intero = [&](const char* campo) {
        const zel::db::Field& f = ven_.FieldByName(campo);
        return f.IsNull() ? 0 : f.AsInteger();
    };
    const auto testo = [&](const char* campo) { return zel::Trim(ven_.FieldByName(campo).AsString()); };
    for (ven_.First(); !ven_.Eof(); ven_.Next()) {
        const zel::db::Field& c = ven_.FieldByName("COPIAC");
        // The 0 is tested apart from NULL: a row that was never selected must not be mailed.
        if (c.IsNull() || c.AsInteger() != 0) continue;
        righe.push_back({intero("ID_PN"), intero("NSOGG"), intero("ID_DOC"), testo("NDOCALFA"), testo("IDENTIFICATIVOSDI"),
                         testo("NOMEFILESDI")});
    }
    const std::string url = Amb().IndirizzoVisualizzatore ? Amb().IndirizzoVisualizzatore() : std::string();
    for (const Riga& r : righe) {
        const TMailCortesia testo = MailCortesia(r.ndoc, r.idSdi, url);
        bool spedita = false;
        try {
            TFIndyMail* m = ApriComposizione();
            m->SetID_CLI_indy(r.nsogg);
            m->SetID_DOC_indy(r.idDoc);
            m->cxOggetto->SetText(testo.Oggetto);
            m->cxTesto->SetText(testo.Corpo);
            std::error_code ec;
            const std::string pdf = CartellaPdfPrimaNota(Img(), Amb().CartellaDati ? Amb().CartellaDati() : 0) +
                                    NomePdfPrimaNota(r.idPn);
            // A missing PDF or XML is left out without a word, and the mail still opens for the
            // user to judge.
            if (fs::is_regular_file(pdf, ec)) m->AllegaFile(pdf);
            const std::string xml = Img() + std::string(CartellaFeInviate) + "/" + r.file;
            if (!r.file.empty() && fs::is_regular_file(xml, ec)) m->AllegaFile(xml);
            m->ShowModal();
            spedita = m->Spedita();
        } catch (const std::exception& e) {
            MessaggioAttenzione(e.what());
            // An error ends the run, since the next mail would probably meet the same trouble.
            // Mails already sent keep their mark, and the remaining rows stay at 0 for another
            // attempt.
            break;
        }
        // Written in a transaction per mail, so a later failure cannot undo the mark of a mail
        // that has left. Closing the window without sending keeps the 0.
        if (spedita) Lavoro([&](zel::db::Transaction& tr) { SegnaCopiaCortesia(tr, r.idPn, 4); });
    }
    AbilitaEsporta();
    GridRefreshVen();
}

// Shows the documents a mass sending would take, and sends nothing. The constructor makes its
// button visible only in debug mode.
void TFInviaRicevi::BtnImaClick() {
    const TEsercizioFE e = Amb().Esercizio ? Amb().Esercizio() : TEsercizioFE{};
    std::vector<std::string> righe;
    if (!Lavoro([&](zel::db::Transaction& tr) { righe = ListaInvioMassivo(tr, e); })) return;
    std::string testo;
    // The line break goes in front of each entry but the first, so "A" and "B" give two lines with
    // none left over at the end.
    for (const std::string& r : righe) testo += (testo.empty() ? "" : "\r\n") + r;
    MessaggioAttenzione(testo.empty() ? "Nessun documento da inviare." : testo);
}

void TFInviaRicevi::Panel1Click() {
    const std::string cartella = Amb().CartellaImportazione ? Amb().CartellaImportazione() : std::string();
    std::error_code ec;
    // An unset folder and one that does not exist get the same message, since both are cured by
    // the same setting.
    if (cartella.empty() || !fs::is_directory(cartella, ec)) {
        MessaggioAttenzione("La directory SDI non esiste, aprire il menu Servizi-Manutenzione ed impostazioni-Lingua "
                            "rete e premere RiavvioSVC");
        return;
    }
    try {
        zel::os::ShowInFileManager((fs::path(cartella) / ".").string(), Amb().Apri);
    } catch (const std::exception& x) {
        MessaggioAttenzione(x.what());
    }
}

// Opens the received file in the viewer, then makes its PDF for button 0 or prints it for other
// buttons, and records which of the two was done.
void TFInviaRicevi::StampatoPropertiesButtonClick(int button) {
    if (acq_.IsEmpty()) return;
    const int id = acq_.FieldByName("ID_SDI").AsInteger();
    TFormFEView* v = nullptr;
    try {
        const std::string file = Ricevuto();
        std::error_code ec;
        // Tested before the viewer is opened, so a missing file gives the archive message and
        // leaves the mark alone.
        if (!fs::is_regular_file(file, ec)) throw EZelSdiException("");
        v = ApriFEView(TRZelSdiXmlPath::Create(TEZelSdiXmlType::DocIn, file, ""));
    } catch (const EZelSdiException&) {
        MessaggioAttenzione("Il file XML non è archiviato.");
        return;
    } catch (const std::exception& e) {
        MessaggioAttenzione(e.what());
        return;
    }
    // Marked only when the viewer made the PDF or printed it.
    const bool fatto = v && v->DocComplete() && (button == 0 ? v->Pdf() : v->Stampa());
    if (fatto) Lavoro([&](zel::db::Transaction& tr) { SegnaStampata(tr, id, button == 0 ? "Pdf" : "Stampato"); });
    // The viewer was opened for this job alone and is closed whether or not it succeeded.
    if (v) v->Close();
    GridRefreshAcq();
}

void TFInviaRicevi::EliminaAcqClick() {
    if (acq_.IsEmpty()) return;
    // The id is fixed before the dialog opens, so the deletion concerns the row that was clicked
    // even if the cursor moves meanwhile.
    const int id = acq_.FieldByName("ID_SDI").AsInteger();
    std::unique_ptr<TEliminaFEDlg> d(new TEliminaFEDlg(this));
    // The dialog returns mrOk only with its confirmation box ticked, so no further question is
    // needed.
    if (d->ShowModal() != mrOk) return;
    d.reset();
    Lavoro([&](zel::db::Transaction& tr) { EliminaRicevuta(tr, id); });
    // The deleted invoice may have been the last one marked for export.
    AbilitaEsporta();
    GridRefreshAcq();
}

void TFInviaRicevi::EliminaAutoClick() {
    if (auto_.IsEmpty()) return;
    const int id = auto_.FieldByName("ID_SDIAUTO").AsInteger();
    std::unique_ptr<TEliminaFEDlg> d(new TEliminaFEDlg(this));
    // Changes the texts to those for self-invoices, and so has to come before the dialog is shown.
    d->PerAutofattura();
    if (d->ShowModal() != mrOk) return;
    d.reset();
    Lavoro([&](zel::db::Transaction& tr) { EliminaAutofattura(tr, id); });
    // The bulk buttons are left alone, because their queries look at PN and SDI and not at
    // self-invoices.
    GridRefreshAutof();
}

// ---- the desk's dialogs

const TWindowClass& TExportDlg::Classe() {
    using T = TExportDlg;
    static const TWindowClassOf<T> c = [] {
        TWindowClassOf<T> c("TExportDlg", zel::forms::U_ExportDlg, "TShapedForm");
        c.On("OkClick", &T::OkClick).On("AnnullaClick", &T::AnnullaClick).On("DataChange", &T::DataChange);
        c.Component("Scelta", &T::Scelta).Component("Dal", &T::Dal).Component("Al", &T::Al)
            .Component("BtnOk", &T::BtnOk).Component("BtnAnnulla", &T::BtnAnnulla);
        return c;
    }();
    return c;
}
TExportDlg::TExportDlg(TComponent* AOwner) : TShapedForm(AOwner) {
    LoadForm(*this, Classe());
    // Starts on the first choice, which Selezione reads as Tutte.
    Scelta->SetItemIndex(0);
}
void TExportDlg::OkClick() { SetModalResult(mrOk); }
void TExportDlg::AnnullaClick() { SetModalResult(mrCancel); }
// Touching a date moves the choice to the dates, so the user does not enter a range that is then
// ignored.
void TExportDlg::DataChange() { Scelta->SetItemIndex(1); }
// Turns the position in the list into the selection, so the order of the entries in the layout is
// part of the contract. No choice at all counts as Tutte.
TSelezioneExport TExportDlg::Selezione() const {
    switch (Scelta->ItemIndex()) {
        case 1: return TSelezioneExport::Dal;
        case 2: return TSelezioneExport::Nessuna;
        default: return TSelezioneExport::Tutte;
    }
}

const TWindowClass& TCopiaCDlg::Classe() {
    using T = TCopiaCDlg;
    static const TWindowClassOf<T> c = [] {
        TWindowClassOf<T> c("TCopiaCDlg", zel::forms::U_CopiaCDlg, "TShapedForm");
        c.On("OkClick", &T::OkClick).On("AnnullaClick", &T::AnnullaClick).On("AutomaticaClick", &T::AutomaticaClick);
        c.Component("Togli", &T::Togli).Component("Automatica", &T::Automatica).Component("BtnOk", &T::BtnOk)
            .Component("BtnAnnulla", &T::BtnAnnulla);
        return c;
    }();
    return c;
}
TCopiaCDlg::TCopiaCDlg(TComponent* AOwner) : TShapedForm(AOwner) { LoadForm(*this, Classe()); }
void TCopiaCDlg::OkClick() { SetModalResult(mrOk); }
void TCopiaCDlg::AnnullaClick() { SetModalResult(mrCancel); }
// Saves the setting at once through the callback handed over by the desk. While that is still
// empty, a click has no effect outside the dialog.
void TCopiaCDlg::AutomaticaClick() {
    if (ScriviCopiaC) ScriviCopiaC(Automatica->Checked());
}

const TWindowClass& TEliminaFEDlg::Classe() {
    using T = TEliminaFEDlg;
    static const TWindowClassOf<T> c = [] {
        TWindowClassOf<T> c("TEliminaFEDlg", zel::forms::U_EliminaFEDlg, "TShapedForm");
        c.On("OkClick", &T::OkClick).On("AnnullaClick", &T::AnnullaClick).On("ConfermaClick", &T::ConfermaClick);
        c.Component("Testo", &T::Testo).Component("Conferma", &T::Conferma).Component("BtnOk", &T::BtnOk)
            .Component("BtnAnnulla", &T::BtnAnnulla);
        return c;
    }();
    return c;
}
TEliminaFEDlg::TEliminaFEDlg(TComponent* AOwner) : TShapedForm(AOwner) { LoadForm(*this, Classe()); }
// The box is tested here too, so the deletion stays confirmed even if the handler is reached while
// the button's state is out of step.
void TEliminaFEDlg::OkClick() {
    if (Conferma->Checked()) SetModalResult(mrOk);
}
void TEliminaFEDlg::AnnullaClick() { SetModalResult(mrCancel); }
// Follows the box both ways: removing the tick disables the button again.
void TEliminaFEDlg::ConfermaClick() { BtnOk->SetEnabled(Conferma->Checked()); }
void TEliminaFEDlg::PerAutofattura() {
    SetCaption("Elimina autofatture");
    Conferma->SetCaption("Desidero cancellare questa autofattura");
    Testo->SetCaption("Per eliminare una autofattura erroneamente creata abilitare il check qui sotto e prenere OK. "
                      "L'autofattura potrà essere ricreata dopo aver eliminato il documento da vendite-documenti "
                      "accompagnatori e dalla prima nota.");
}

// Steps the export mark of the current row, for sales or for received invoices, in the way
// CopiaCortesia does for the courtesy mark.
void TFInviaRicevi::Esportato(TTabellaFE t) {
    const bool vendite = t == TTabellaFE::Vendite;
    zel::db::Dataset& d = vendite ? ven_ : acq_;
    // Table and key names come from these fixed pairs and are joined into the SQL, while the id is
    // passed as a parameter.
    const std::string tab = vendite ? "PN" : "SDI", chiave = vendite ? "ID_PN" : "ID_SDI";
    const int id = d.FieldByName(chiave).AsInteger();
    const zel::db::Field& f = d.FieldByName("ESPORTATO");
    // The starting case covers NULL and 6: the row is marked 0. A row already at 0 goes back to
    // NULL, and a 6 first asks whether to export again.
    std::string sql = "Update " + tab + " set ESPORTATO=0 where " + chiave + "=:ID";
    if (!f.IsNull() && f.AsInteger() == 0) sql = "Update " + tab + " set ESPORTATO=null where " + chiave + "=:ID";
    else if (!f.IsNull() && f.AsInteger() == 6 &&
             DialogoMessaggio("Attenzione !", "Esporto nuovamente le fatture ?", 0, "OK", "Annulla") != 1)
        return;
    Lavoro([&](zel::db::Transaction& tr) { tr.Execute(sql, {{"ID", id}}); });
    AbilitaEsporta();
    vendite ? GridRefreshVen() : GridRefreshAcq();
}

void TFInviaRicevi::BtnEXClick() { Esporta(TTabellaFE::Vendite); }
void TFInviaRicevi::BtnEXaClick() { Esporta(TTabellaFE::Ricevute); }

// Asks the service to scan the mailbox again. The request only starts the work, so the user is
// told to reopen the window later to see the outcome.
void TFInviaRicevi::RescanClick() {
    // Without a callback the scan is allowed; it is refused only when the environment says no.
    if (Amb().PuoRiscansionare && !Amb().PuoRiscansionare()) {
        MessaggioAttenzione("La scansione della casella PEC può essere eseguita solo dal server!");
    } else {
        MessaggioAttenzione("Attendere il completamento della scansione PEC, serviranno alcuni minuti per effettuare "
                            "l'operazione, al termine ricorda di riaprire questa finestra e fare clic col tasto destro "
                            "del mouse sulla colonna copia di cortesia per riabilitare l'invio della copia di cortesia "
                            "quando arrivano i messaggi da SDI.");
        // The outcomes the rescan brings back must not select courtesy copies again.
        if (Amb().ImpostaCopiaC) Amb().ImpostaCopiaC(false);
        try {
            // Thrown here to share the handler below with errors of the request itself.
            if (!Amb().Servizio) throw std::runtime_error("Servizio utente non raggiungibile");
            Amb().Servizio->Richiesta("HEAD", "/sdi/ricevi",
                                      {{"rescan", "1"}, {"az", std::to_string(Amb().NumeroAzienda ? Amb().NumeroAzienda() : 0)}});
        } catch (const std::exception& e) {
            MessaggioAttenzione(std::string("Errore richiesta di riscansione: ") + e.what());
        }
    }
    // The service window is brought up in either case, after a refusal as well as after a request.
    W7TaskItem2Click();
}

void TFInviaRicevi::W7TaskItem2Click() {
    try {
        if (!Amb().Servizio) throw std::runtime_error("Servizio utente non raggiungibile");
        Amb().Servizio->MostraUI();
    } catch (const std::exception& e) {
        MessaggioAttenzione(e.what());
    }
}

void TFInviaRicevi::FormShow() { PosizionaFinestra(*this); }

// Cleared already at closing, so that FInviaRicevi does not hand out a window that is about to be
// freed.
void TFInviaRicevi::FormClose(TCloseAction& Action) {
    Action = caFree;
    if (aperta == this) aperta = nullptr;
}

// Lets the window be created by its class name. The new form belongs to the component passed in,
// and frees itself when closed.
void RegistraFinestraInviaRicevi() {
    RegistraFinestra("TFInviaRicevi", [](TComponent* o) -> TForm* { return new TFInviaRicevi(o); });
}

}  // namespace zelvora
