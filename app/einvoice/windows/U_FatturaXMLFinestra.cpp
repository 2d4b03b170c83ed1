/*
 * Takes the invoices of an XML file through a review window and on to the journal, the sales
 * documents and the goods receipt. The model modello_ owns the documents; the in-memory datasets
 * are a view of the current one, filled by Mostra, with the user's line edits carried back by
 * Riprendi. Riprendi therefore has to run before the current index moves or the model is used.
 * ImportaClick then sends sales to their own import and the rest to MostraPrimaNota.
 * ImportaFatturaRicevuta does a shorter run without this window. ImpostaAmbienteFatturaXML must
 * have supplied the connection first, because Conn throws without it.
 */
#include "app/einvoice/windows/U_FatturaXMLFinestra.h"

#include <filesystem>

#include "app/core/windows/U_Messaggi.h"
#include "app/core/windows/U_TastiNavigatore.h"
#include "app/core/windows/U_ZelFunctionApri.h"
#include "app/core/windows/U_ZelFunctionGriglie.h"
#include "app/einvoice/S_ImpostazioniImportXML.h"
#include "app/einvoice/S_SchemaFatturaPA.h"
#include "app/core/windows/U_RegistroFinestre.h"
#include "app/einvoice/windows/U_ImpostazioniImportXML.h"
#include "app/einvoice/windows/U_InviaRicevi.h"
#include "app/journal/U_FormPN.h"
#include "app/journal/U_PianoDeiConti.h"
#include "app/journal/U_RicercaPrimaNota.h"
#include "platform/core/Format.h"
#include "platform/core/Text.h"
#include "platform/db/Statement.h"
#include "platform/db/Transaction.h"
#include "platform/ui/Popups.h"

ZEL_FORM(U_FatturaXML)

namespace zelvora {

using namespace zel::ui;
using zel::db::FieldType;

namespace {
// Registers the class while this constant is initialised; the constructor mentions it so that it
// counts as used.
const bool registrata = (RegisterWindowClass(&TFFatturaXML::Classe), true);
// The environment shared by the whole unit. Several of its functions may be empty, and callers
// test for that and fall back to a default.
TAmbienteFatturaXML& Amb() {
    static TAmbienteFatturaXML a;
    return a;
}
// The window now open, set near the end of the constructor and cleared by the destructor;
// FFatturaXML returns it.
TFFatturaXML* aperta = nullptr;
// The lines grid's layout, kept per workstation.
const char* const kGrigliaRighe = "FatturaXMLcxGrid1";
// An empty name means the grid layout is not kept: the constructor and FormClose then skip it.
std::string FileGriglie() { return Amb().FileGriglie ? Amb().FileGriglie() : std::string(); }

// The exception reaches the window's constructor too, so without an open company the window is not
// created and CreaFatturaXML tells the user why.
zel::db::Connection& Conn() {
    if (!Amb().Dati) throw std::runtime_error("Nessuna azienda aperta.");
    return Amb().Dati->Connessione();
}

// Words for the ACQ_VEN codes that the rest of the unit branches on. An unknown code stays
// visible: 7 gives "Valore Imprevisto-> 7".
std::string Direzione(int v) {
    switch (v) {
        case 0: return "Di altri";
        case 1: return "Acquisto";
        case 2: return "Vendita";
        case 3: return "Autofattura";
        default: return "Valore Imprevisto-> " + std::to_string(v);
    }
}

std::string Importo(zel::Currency c) { return zel::FormatCurr("#,##0.00", c); }

// "2024-03-05" becomes "5/3/2024", without leading zeros. Text of another length, or that does not
// parse as three numbers, is shown as it is.
std::string DataUtente(const std::string& iso) {
    int a = 0, m = 0, g = 0;
    if (iso.size() == 10 && std::sscanf(iso.c_str(), "%4d-%2d-%2d", &a, &m, &g) == 3)
        return std::to_string(g) + "/" + std::to_string(m) + "/" + std::to_string(a);
    return iso;
}

// The company name wins when it is not blank; otherwise surname, then first name. The outer trim
// removes the stray space when one of the two is missing.
std::string Nome(const std::string& denominazione, const std::string& nome, const std::string& cognome) {
    return zel::Trim(denominazione).empty() ? zel::Trim(cognome + " " + nome) : denominazione;
}

// Before anything of `file` is read into the model (or written): a file that
// breaks the official schema is named with what it breaks, and the user decides.
bool SchemaAccettato(const std::string& file) {
    // No schema source set: the file is accepted without a check.
    if (!Amb().SchemaFE) return true;
    const TSchemaFatturaPA sch = Amb().SchemaFE();
    const std::string nome = std::filesystem::path(file).filename().string();
    // Without the schema (not installed yet: sending an invoice fetches it) nothing
    // can be told of the file, which is read as it is.
    const std::string res = std::filesystem::path(sch.schema).parent_path().string();
    if (!SchemiFatturaPAMancanti(res, FileSchemaFatturaPA()).empty()) return true;
    const std::vector<std::string> errori = ErroriSchemaRicevuta(file, sch.schema, sch.catalogo);
    if (errori.empty()) return true;
    // With 13 errors, ten are listed and a last line says "(altri 3 errori)"; with exactly ten
    // that line is left out.
    constexpr std::size_t mostrati = 10;
    std::string testo = "Il file " + nome + " non è conforme allo schema ufficiale della fattura elettronica:";
    for (std::size_t i = 0; i < errori.size() && i < mostrati; ++i) testo += "\n" + errori[i];
    if (errori.size() > mostrati) testo += "\n(altri " + std::to_string(errori.size() - mostrati) + " errori)";
    testo += "\n\nI suoi dati possono essere incompleti o errati. Importarlo comunque?";
    // 1 is "Importa"; any other answer leaves the file unread.
    return DialogoMessaggio("Attenzione !", testo, 0, "Importa", "Annulla") == 1;
}

// The environment handed to the model's writing methods. Their warnings and messages both end up
// in the same box.
TAmbienteRecord Record() {
    TAmbienteRecord r;
    r.Dati = Amb().Dati;
    r.Avviso = [](const std::string& t) { MessaggioAttenzione(t); };
    r.Messaggio = r.Avviso;
    return r;
}
}  // namespace

// The entries of the model in a new journal-entry template, shown modally; the
// desk's list follows its save.
void MostraPrimaNota(TFatturaXML& modello, int idSdi, zel::TDateTime ricezione) {
    // A new window at each call, so an entry already open elsewhere is not overwritten.
    TForm* f = CreaFinestraNuova("TFFormPN");
    if (!f) {
        MessaggioAttenzione("FFormPN non registrata");
        return;
    }
    auto* finestra = dynamic_cast<IFinestraFormPN*>(f);
    // A registered window without this interface is a programming error, not something the user
    // can mend, hence a logic_error.
    if (!finestra) throw std::logic_error("TFFormPN: la finestra registrata non ha l'interfaccia attesa");
    TFormPN& t = finestra->Template();
    // Set before the import runs, so the model already has the exchange id and the reception date
    // when it prepares the entries.
    modello.IDsdi = idSdi;
    modello.DataRicezione = ricezione;
    bool pronta = false;
    try {
        // An exception leaves `pronta` false, and the check below then drops the window that has
        // not been shown.
        pronta = modello.ImportaPrimaNotaNew(t.Dati(), Amb().CartellaDati ? Amb().CartellaDati() : 0);
    } catch (const std::exception& e) {
        MessaggioAttenzione(e.what());
    }
    if (!pronta || t.Dati().NumeroScritture() == 0) {
        // Nothing to post: the window is released without having appeared.
        f->Release();
        return;
    }
    t.idSDI = idSdi;
    // The desk window is looked up at the time of the save rather than captured now, since it may
    // be closed or opened while the template is in use.
    t.OnSalvate = [] {
        if (TFInviaRicevi* w = FInviaRicevi()) w->GridRefreshAcq();
    };
    // Positions on the first entry and refreshes before the modal call, which does not return
    // until the window closes.
    t.Dati().Vai(0);
    finestra->Aggiorna();
    f->ShowModal();
}

// Reads a file straight into goods receipt and journal, without the review window. A file the user
// refuses at the schema question leaves everything as it was.
void ImportaFatturaRicevuta(const std::string& file) {
    if (!SchemaAccettato(file)) return;
    TFatturaXML m(Conn(), Amb().PartitaIva ? Amb().PartitaIva() : std::string());
    m.ApriXML(file);
    // Dropped on the goods receipt: its purchases are received as goods.
    for (auto& d : m.documenti)
        if (d.ACQ_VEN == 1) d.CARICO = true;
    // The goods come before the journal checks, so missing accounting data stops just the entry
    // and not the receipt.
    m.importaCarico(Record());
    std::vector<std::string> mancanti;
    if (!m.controlliPrePrimaNota(mancanti)) {
        std::string t;
        for (const auto& x : mancanti) t += (t.empty() ? "" : "\r\n") + x;
        MessaggioAttenzione(t);
        return;
    }
    // 0 stands for no exchange id; ImportaClick likewise acts on ids above 0. The reception date
    // is the present moment.
    MostraPrimaNota(m, 0, zel::Now());
}

// Returns the open window or a new one. On failure the user has already been told and the result
// is nullptr, so callers just return.
TFFatturaXML* CreaFatturaXML() {
    TFFatturaXML* f = nullptr;
    try {
        f = dynamic_cast<TFFatturaXML*>(CreaFinestraUnaVolta("TFFatturaXML"));
    } catch (const std::exception& e) {
        MessaggioAttenzione(e.what());
        return nullptr;
    }
    if (!f) MessaggioAttenzione("FFatturaXML non registrata");
    return f;
}

void ApriFatturaPropria(const std::string& file, const std::string& nomeOrig, zel::TDateTime dataRicezione) {
    // Noted before the window is created: after a refusal or an error, a window this call opened
    // is closed, while one the user already had stays with its documents.
    const bool nuova = FFatturaXML() == nullptr;
    TFFatturaXML* f = CreaFatturaXML();
    if (!f) return;
    try {
        f->FileXML = file;
        f->FileXMLOrig = nomeOrig;
        // False means the user declined a file that breaks the schema; no further message is
        // needed.
        if (!f->CaricaXML()) {
            if (nuova) f->Close();
            return;
        }
        f->DataRicezione = dataRicezione;
        f->Show();
    } catch (const std::exception& e) {
        // Told here: the service would only bring the same file again.
        MessaggioAttenzione(std::string("Formato di file non ancora gestito/supportato: ") + e.what());
        if (nuova) f->Close();
    }
}

// Replaces the whole environment at once. A window already open keeps the model it was built with.
void ImpostaAmbienteFatturaXML(TAmbienteFatturaXML amb) { Amb() = std::move(amb); }
const TAmbienteFatturaXML& AmbienteFatturaXML() { return Amb(); }
TFFatturaXML* FFatturaXML() { return aperta; }

const TWindowClass& TFFatturaXML::Classe() {
    using T = TFFatturaXML;
    // Built on the first call and reused. The names tie the layout's events and controls to
    // methods and fields, which stay null until LoadForm runs.
    static const TWindowClassOf<T> c = [] {
        TWindowClassOf<T> c("TFFatturaXML", zel::forms::U_FatturaXML, "TShapedForm");
        c.On("PrimoClick", &T::PrimoClick).On("PrecedenteClick", &T::PrecedenteClick)
            .On("SuccessivoClick", &T::SuccessivoClick).On("UltimoClick", &T::UltimoClick)
            .On("EliminaClick", &T::EliminaClick).On("ImportaClick", &T::ImportaClick)
            .On("ImpostazioniClick", &T::ImpostazioniClick).On("CausaleChange", &T::CausaleChange)
            .On("CausaleEnter", &T::CausaleEnter).On("CausaleExit", &T::CausaleExit)
            .On("CaricoMerceClick", &T::CaricoMerceClick).On("BtnFornitoreClick", &T::BtnFornitoreClick)
            .On("VisualizzaXMLClick", &T::VisualizzaXMLClick).On("FileTrascinati", &T::FileTrascinati)
            .On("FormKeyDown", &T::FormKeyDown).On("FormClose", &T::FormClose);
        c.Component("TipoDocumento", &T::TipoDocumento).Component("numero", &T::numero).Component("Data", &T::Data)
            .Component("ImportoTotaleDocumento", &T::ImportoTotaleDocumento).Component("Divisa", &T::Divisa)
            .Component("Fattura", &T::Fattura).Component("ImportoBollo", &T::ImportoBollo)
            .Component("ImportoRitenuta", &T::ImportoRitenuta).Component("NOME_FILE", &T::NOME_FILE)
            .Component("FormatoTrasmissione", &T::FormatoTrasmissione)
            .Component("denominazioneCP", &T::denominazioneCP).Component("idCodiceCP", &T::idCodiceCP)
            .Component("CodiceFiscaleCP", &T::CodiceFiscaleCP).Component("denominazioneCC", &T::denominazioneCC)
            .Component("idCodiceCC", &T::idCodiceCC).Component("CodiceFiscaleCC", &T::CodiceFiscaleCC)
            .Component("LabdenominazioneCC", &T::LabdenominazioneCC).Component("LabidCodiceCC", &T::LabidCodiceCC)
            .Component("LabCodiceFiscaleCC", &T::LabCodiceFiscaleCC).Component("LabGiaCarico", &T::LabGiaCarico)
            .Component("LabGiaPN", &T::LabGiaPN).Component("Posizione", &T::Posizione)
            .Component("LampFornitore", &T::LampFornitore).Component("LampCliente", &T::LampCliente)
            .Component("Causale", &T::Causale).Component("Forzatura", &T::Forzatura).Component("CaricoMerce", &T::CaricoMerce)
            .Component("DsDocdet", &T::DsDocdet).Component("DsIva", &T::DsIva).Component("GrDocdet", &T::GrDocdet)
            .Component("GrIva", &T::GrIva).Component("DsPagamenti", &T::DsPagamenti)
            .Component("GrPagamenti", &T::GrPagamenti).Component("Pagine", &T::Pagine)
            .Component("PagRighe", &T::PagRighe).Component("PagPagamenti", &T::PagPagamenti)
            .Component("DsOrdini", &T::DsOrdini).Component("GrOrdini", &T::GrOrdini)
            .Component("PagOrdini", &T::PagOrdini).Component("DsDDT", &T::DsDDT).Component("GrDDT", &T::GrDDT)
            .Component("PagDDT", &T::PagDDT).Component("DsAltriDati", &T::DsAltriDati)
            .Component("GrAltriDati", &T::GrAltriDati).Component("PagAltriDati", &T::PagAltriDati)
            .Component("btnPrimo", &T::btnPrimo)
            .Component("btnPrecedente", &T::btnPrecedente).Component("btnSuccessivo", &T::btnSuccessivo)
            .Component("btnUltimo", &T::btnUltimo).Component("btnElimina", &T::btnElimina)
            .Component("btnImpostazioni", &T::btnImpostazioni).Component("btnImporta", &T::btnImporta)
            .Component("BtnFornitore", &T::BtnFornitore).Component("btnVisualizzaXML", &T::btnVisualizzaXML);
        return c;
    }();
    return c;
}

// Creates the in-memory tables behind the grids. Mostra loads rows by position, so the order of
// the fields here and of the values there must change together.
TFFatturaXML::TFFatturaXML(TComponent* AOwner)
    : TShapedForm(AOwner),
      docdet_(zel::db::Dataset::CreateInMemory({{"ID_IVA", FieldType::Integer},
                                                {"CARICO", FieldType::Boolean},
                                                {"NUOVO", FieldType::Boolean},
                                                {"codiceTipo", FieldType::String, 200},
                                                {"codiceValore", FieldType::String, 200},
                                                {"descrizione", FieldType::String, 1000},
                                                {"unitaMisura", FieldType::String, 10},
                                                {"quantita", FieldType::Numeric, 0, 4},
                                                {"prezzoUnitario", FieldType::Numeric, 0, 4},
                                                {"scontoPercentuale", FieldType::Numeric, 0, 4},
                                                {"scontoImporto", FieldType::Numeric, 0, 4},
                                                {"CCO", FieldType::String, 10},
                                                {"prezzoTotale", FieldType::Numeric, 0, 4},
                                                {"aliquotaIva", FieldType::Numeric, 0, 2}})),
      iva_(zel::db::Dataset::CreateInMemory({{"Natura", FieldType::String, 4},
                                             {"EsigibilitaIVA", FieldType::String, 1},
                                             {"AliquotaIVA", FieldType::Numeric, 0, 2},
                                             {"RiferimentoNormativo", FieldType::String, 100},
                                             {"ImponibileImporto", FieldType::Numeric, 0, 2},
                                             {"Imposta", FieldType::Numeric, 0, 2},
                                             {"Arrotondamento", FieldType::Numeric, 0, 2},
                                             {"SpeseAccessorie", FieldType::Numeric, 0, 2},
                                             {"ID_IVA", FieldType::Integer}})),
      pagamenti_(zel::db::Dataset::CreateInMemory({{"ModalitaPagamento", FieldType::String, 4},
                                                   {"DataRiferimentoTerminiPagamento", FieldType::String, 10},
                                                   {"GiorniTerminiPagamento", FieldType::String, 3},
                                                   {"DataScadenzaPagamento", FieldType::String, 10},
                                                   {"ImportoPagamento", FieldType::Numeric, 0, 2},
                                                   {"Beneficiario", FieldType::String, 200},
                                                   {"Istitutofinanziario", FieldType::String, 80},
                                                   {"IBAN", FieldType::String, 34},
                                                   {"ABI", FieldType::String, 5},
                                                   {"CAB", FieldType::String, 5},
                                                   {"BIC", FieldType::String, 11},
                                                   {"CodicePagamento", FieldType::String, 60}})),
      ordini_(zel::db::Dataset::CreateInMemory({{"RiferimentoNumeroLineaORD", FieldType::String, 1000},
                                                {"IdDocumentoORD", FieldType::String, 20},
                                                {"DataORD", FieldType::String, 10},
                                                {"NumItemORD", FieldType::String, 20},
                                                {"CodiceCommessaConvenzioneORD", FieldType::String, 100},
                                                {"CodiceCUPORD", FieldType::String, 15},
                                                {"CodiceCIGORD", FieldType::String, 15}})),
      ddt_(zel::db::Dataset::CreateInMemory({{"NumeroDDT", FieldType::String, 20},
                                             {"DataDDT", FieldType::String, 10},
                                             {"RiferimentoNumeroLineaDDT", FieldType::String, 1000}})),
      altriDati_(zel::db::Dataset::CreateInMemory({{"numeroLINEA", FieldType::Integer},
                                                   {"TipoDato", FieldType::String, 10},
                                                   {"Testo", FieldType::String, 60},
                                                   {"NUMERO", FieldType::String, 21},
                                                   {"Data", FieldType::String, 10}})),
      conti_(zel::db::Dataset::CreateInMemory({{"CCO", FieldType::String, 10}, {"DES", FieldType::String, 200}})) {
    (void)registrata;
    // Comes first because the lines below use the grids and data sources it creates.
    LoadForm(*this, Classe());
    GrDocdet->ClearColumns();
    GrDocdet->AddColumn("ID_IVA", "Iva", 50).ReadOnly = true;
    // This column and CCO are the two left editable in the lines grid, and they are the two values
    // Riprendi copies back to the model. Another editable column would need the same there.
    GrDocdet->AddColumn("CARICO", "Carico", 50);
    GrDocdet->AddColumn("NUOVO", "Nuovo", 50).ReadOnly = true;
    GrDocdet->AddColumn("codiceTipo", "Codice tipo", 80).ReadOnly = true;
    GrDocdet->AddColumn("codiceValore", "Codice valore", 100).ReadOnly = true;
    auto& des = GrDocdet->AddColumn("descrizione", "Descrizione", 250);
    des.ReadOnly = true;
    // The footer counts the lines under the description and sums quantity and total under theirs.
    des.Summary = skCount;
    GrDocdet->AddColumn("unitaMisura", "U.m", 40).ReadOnly = true;
    auto& q = GrDocdet->AddColumn("quantita", "Q.tà", 60);
    q.ReadOnly = true;
    q.Summary = skSum;
    q.SummaryFormat = "#,##";
    GrDocdet->AddColumn("prezzoUnitario", "Prezzo", 80).ReadOnly = true;
    GrDocdet->AddColumn("scontoPercentuale", "Sconto %", 60).ReadOnly = true;
    GrDocdet->AddColumn("scontoImporto", "Sconto cifra", 70).ReadOnly = true;
    // A line's account is one of the chart's sub-accounts.
    dsConti_ = new TDataSource(this);
    dsConti_->SetDataSet(&conti_);
    // The cell stores the account code, while the drop-down shows code and description together.
    auto* conto = new TEditRepositoryLookupComboBoxItem(this);
    conto->KeyField = "CCO";
    conto->ListField = "CCO;DES";
    conto->SetListSource(dsConti_);
    GrDocdet->AddColumn("CCO", "Sottoconto", 90).RepositoryItem = conto;
    auto& tot = GrDocdet->AddColumn("prezzoTotale", "Totale", 90);
    tot.ReadOnly = true;
    tot.Summary = skSum;
    tot.SummaryFormat = "#,#0.00";
    GrDocdet->AddColumn("aliquotaIva", "Iva", 50).ReadOnly = true;
    GrIva->ClearColumns();
    GrIva->AddColumn("Natura", "Iva natura", 60);
    GrIva->AddColumn("EsigibilitaIVA", "Iva esigibilità", 80);
    GrIva->AddColumn("AliquotaIVA", "Iva aliq.", 60);
    GrIva->AddColumn("RiferimentoNormativo", "Iva Descrizione", 200);
    GrIva->AddColumn("ImponibileImporto", "Imponibile/Importo", 110);
    GrIva->AddColumn("Imposta", "Imposta", 90);
    GrIva->AddColumn("Arrotondamento", "Arrotondamento", 90);
    GrIva->AddColumn("SpeseAccessorie", "Spese accessorie", 90);
    GrIva->AddColumn("ID_IVA", "Iva Zelvora", 80);
    DsDocdet->SetDataSet(&docdet_);
    DsIva->SetDataSet(&iva_);
    GrPagamenti->ClearColumns();
    GrPagamenti->AddColumn("ModalitaPagamento", "Modalità", 60);
    GrPagamenti->AddColumn("DataRiferimentoTerminiPagamento", "Data riferimento", 90);
    GrPagamenti->AddColumn("GiorniTerminiPagamento", "Giorni", 50);
    GrPagamenti->AddColumn("DataScadenzaPagamento", "Scadenza", 80);
    GrPagamenti->AddColumn("ImportoPagamento", "Importo", 90);
    GrPagamenti->AddColumn("Beneficiario", "Beneficiario", 150);
    GrPagamenti->AddColumn("Istitutofinanziario", "Istituto finanziario", 150);
    GrPagamenti->AddColumn("IBAN", "IBAN", 200);
    GrPagamenti->AddColumn("ABI", "ABI", 50);
    GrPagamenti->AddColumn("CAB", "CAB", 50);
    GrPagamenti->AddColumn("BIC", "BIC", 80);
    GrPagamenti->AddColumn("CodicePagamento", "Codice pagamento", 120);
    DsPagamenti->SetDataSet(&pagamenti_);
    GrOrdini->ClearColumns();
    GrOrdini->AddColumn("RiferimentoNumeroLineaORD", "Righe", 60);
    GrOrdini->AddColumn("IdDocumentoORD", "Ordine", 120);
    GrOrdini->AddColumn("DataORD", "Data", 80);
    GrOrdini->AddColumn("NumItemORD", "Num. riga", 80);
    GrOrdini->AddColumn("CodiceCommessaConvenzioneORD", "Commessa/Convenzione", 200);
    GrOrdini->AddColumn("CodiceCUPORD", "CUP", 120);
    GrOrdini->AddColumn("CodiceCIGORD", "CIG", 120);
    DsOrdini->SetDataSet(&ordini_);
    GrDDT->ClearColumns();
    GrDDT->AddColumn("NumeroDDT", "Numero DDT", 120);
    GrDDT->AddColumn("DataDDT", "Data DDT", 80);
    GrDDT->AddColumn("RiferimentoNumeroLineaDDT", "Righe", 60);
    DsDDT->SetDataSet(&ddt_);
    GrAltriDati->ClearColumns();
    GrAltriDati->AddColumn("numeroLINEA", "Riga", 50);
    GrAltriDati->AddColumn("TipoDato", "Tipo dato", 80);
    GrAltriDati->AddColumn("Testo", "Testo", 300);
    GrAltriDati->AddColumn("NUMERO", "Numero", 120);
    GrAltriDati->AddColumn("Data", "Data", 80);
    DsAltriDati->SetDataSet(&altriDati_);
    Pagine->SetActivePage(PagRighe);
    // Applied after the columns exist, so the saved layout has something to act on. If it fails,
    // the user is told and the columns above stay as built.
    if (const std::string file = FileGriglie(); !file.empty()) {
        try {
            ApriGriglia(*GrDocdet, kGrigliaRighe, file);
        } catch (const std::exception& e) {
            MessaggioAttenzione(e.what());
        }
    }
    // Needs an open company: Conn throws otherwise and the window is not built.
    modello_ = std::make_unique<TFatturaXML>(Conn(), Amb().PartitaIva ? Amb().PartitaIva() : std::string());
    try {
        zel::db::Transaction tr(Conn(), zel::db::TransactionAccess::ReadOnly);
        // Keeps just the accounts whose trimmed code has at least six characters: "010203" is
        // offered for a line, "0102" is not.
        for (const TConto& c : LeggiConti(tr))
            if (zel::Trim(c.CCO).size() >= 6) conti_.LoadRow({zel::Trim(c.CCO), c.DES});
    } catch (const std::exception& e) {
        MessaggioAttenzione(e.what());
    }
    conti_.First();
    // Set once the model exists, so a constructor that failed earlier leaves no pointer to a
    // half-built window.
    aperta = this;
    Mostra();
}

TFFatturaXML::~TFFatturaXML() {
    if (aperta == this) aperta = nullptr;
    // The tables are members of this class and go before its base part, so the data sources let go
    // of them first and are not left pointing at destroyed tables.
    for (TDataSource* d : {DsDocdet, DsIva, DsPagamenti, DsOrdini, DsDDT, DsAltriDati, dsConti_})
        if (d) d->SetDataSet(nullptr);
}

// Null when there is no model, no document or no valid index. The pointer goes into the model's
// vector, so it must not be kept across a load or a deletion.
TImpDocumento* TFFatturaXML::Corrente() {
    if (!modello_ || corrente_ < 0 || corrente_ >= static_cast<int>(modello_->documenti.size())) return nullptr;
    return &modello_->documenti[static_cast<std::size_t>(corrente_)];
}

void TFFatturaXML::NascondiCliente() {
    for (TControl* c : std::initializer_list<TControl*>{LabdenominazioneCC, LabidCodiceCC, LabCodiceFiscaleCC,
                                                        denominazioneCC, idCodiceCC, CodiceFiscaleCC})
        c->SetVisible(false);
}

// Adds the file named by FileXML to the review and moves to the last document. False means the
// user refused it at the schema question, with the model untouched; a file that cannot be read
// raises an exception.
bool TFFatturaXML::CaricaXML() {
    if (!SchemaAccettato(FileXML)) return false;
    // The edits of the document on screen are saved before the model's list changes.
    Riprendi();
    modello_->ApriXML(FileXML);
    // Set after a successful read, so VisualizzaXMLClick opens the last file loaded even if
    // FileXML now names a refused one.
    FfileXML = FileXML;
    modello_->CodiciIvaRighe();
    const TImpDocumento& ultimo = modello_->documenti.back();
    // The last document decides which list is offered: sales causals for code 2, purchase causals
    // for the others.
    CaricaCausali(ultimo.ACQ_VEN == 2);
    Vai(static_cast<int>(modello_->documenti.size()) - 1);
    return true;
}

void TFFatturaXML::FileTrascinati(const std::vector<std::string>& files) {
    for (const std::string& f : files) {
        // Compared in capitals, and on the last ending alone: "fattura.xml.p7m" gives ".P7M" and
        // is accepted, while a PDF is skipped without a message.
        const std::string ext = zel::UpperCase(std::filesystem::path(f).extension().string());
        if (ext != ".XML" && ext != ".P7M") continue;
        try {
            // A file that fails is reported and the loop goes on with the next one.
            FileXML = f;
            CaricaXML();
        } catch (const std::exception& e) {
            MessaggioAttenzione(std::string("Formato di file non ancora gestito/supportato: ") + e.what());
        }
    }
}

// Fills the combo box and causali_ together, so row i of the list is the causal with id
// causali_[i]. A non-empty `simile` narrows the list, and filtrate_ remembers that it has to be
// restored.
void TFFatturaXML::CaricaCausali(bool vendite, const std::string& simile) {
    vendite_ = vendite;
    filtrate_ = !simile.empty();
    causali_.clear();
    Causale->Items().Clear();
    zel::db::Transaction tr(Conn(), zel::db::TransactionAccess::ReadOnly);
    for (const TVoceImport& v : CausaliImport(tr, vendite ? TListaCausali::Vendite : TListaCausali::Acquisti, simile)) {
        causali_.push_back(v.id);
        Causale->Items().Add(v.testo);
    }
}

void TFFatturaXML::Vai(int i) {
    // Before the index moves: the rows in the grid still belong to the old document.
    Riprendi();
    if (!modello_ || modello_->documenti.empty()) corrente_ = -1;
    else corrente_ = std::clamp(i, 0, static_cast<int>(modello_->documenti.size()) - 1);
    Mostra();
}

// Rebuilds the whole window from the current document, or blanks it when there is none. Edits in
// the grid not yet taken by Riprendi are lost here.
void TFFatturaXML::Mostra() {
    // While this is true, CausaleChange, CaricoMerceClick and Riprendi return at once, so filling
    // the controls is not mistaken for input from the user.
    mostra_ = true;
    const int n = modello_ ? static_cast<int>(modello_->documenti.size()) : 0;
    const TImpDocumento* d = Corrente();
    // Counted from one for the reader: index 1 of 5 documents shows "2 di 5", and an empty model
    // "0 di 0".
    Posizione->SetCaption(std::to_string(d ? corrente_ + 1 : 0) + " di " + std::to_string(n));
    btnPrimo->SetEnabled(d && corrente_ > 0);
    btnPrecedente->SetEnabled(d && corrente_ > 0);
    btnSuccessivo->SetEnabled(d && corrente_ < n - 1);
    btnUltimo->SetEnabled(d && corrente_ < n - 1);
    btnElimina->SetEnabled(d != nullptr);
    btnImporta->SetEnabled(d != nullptr);
    const auto testo = [&](TEdit* e, const std::string& v) { e->SetText(d ? v : std::string()); };
    testo(TipoDocumento, d ? d->TipoDocumento : "");
    testo(numero, d ? d->numero : "");
    testo(Data, d ? DataUtente(d->Data) : "");
    testo(ImportoTotaleDocumento, d ? Importo(d->ImportoTotaleDocumento) : "");
    testo(Divisa, d ? d->Divisa : "");
    testo(Fattura, d ? Direzione(d->ACQ_VEN) : "");
    testo(ImportoBollo, d ? Importo(d->ImportoBollo) : "");
    testo(ImportoRitenuta, d ? Importo(d->ImportoRitenuta) : "");
    testo(NOME_FILE, d ? d->NOME_FILE : "");
    testo(FormatoTrasmissione, d ? d->FormatoTrasmissione : "");
    testo(denominazioneCP, d ? Nome(d->denominazioneCP, d->NomeCP, d->CognomeCP) : "");
    testo(idCodiceCP, d ? d->idCodiceCP : "");
    testo(CodiceFiscaleCP, d ? d->CodiceFiscaleCP : "");
    testo(denominazioneCC, d ? Nome(d->denominazioneCC, d->NomeCC, d->CognomeCC) : "");
    testo(idCodiceCC, d ? d->idCodiceCC : "");
    testo(CodiceFiscaleCC, d ? d->CodiceFiscaleCC : "");
    // A self-invoice, code 3, is treated as a purchase and shows the supplier lamp; code 0 shows
    // neither lamp.
    const bool acquisto = d && (d->ACQ_VEN == 1 || d->ACQ_VEN == 3), vendita = d && d->ACQ_VEN == 2;
    // A sale never becomes a goods receipt.
    CaricoMerce->SetVisible(!vendita);
    CaricoMerce->SetChecked(d && d->CARICO && !vendita);
    for (int i = 0; i < GrDocdet->ColumnCount(); ++i) {
        TColumn& c = GrDocdet->Columns(i);
        // These two columns mean something just for a goods receipt, so they follow its flag.
        if (c.FieldName == "CARICO" || c.FieldName == "NUOVO") c.Visible = d && d->CARICO && !vendita;
    }
    GrDocdet->ColumnsChanged();
    LampFornitore->SetVisible(acquisto);
    LampCliente->SetVisible(vendita);
    // Lime when the supplier has an id in the archive, yellow when it is still to be added;
    // BtnFornitoreClick adds it.
    if (acquisto) LampFornitore->SetColor(d->ID_FOR > 0 ? clLime : clYellow);
    if (vendita) LampCliente->SetColor(d->ID_CLI > 0 ? clLime : clYellow);
    LabGiaCarico->SetCaption(d && d->ckCARICO != 0 ? "Già Importato in carico merci!" : "");
    LabGiaPN->SetCaption(d && d->ckPN != 0 ? "Già Importato in prima nota!" : "");
    MostraCausale();
    // Emptied even when no document follows, so the rows of the previous one do not stay on
    // screen.
    for (zel::db::Dataset* t : {&docdet_, &iva_, &pagamenti_, &ordini_, &ddt_, &altriDati_}) t->EmptyDataSet();
    if (d) {
        // Loaded in the model's order. Riprendi depends on it, pairing row i of the table with
        // righe[i].
        for (const auto& r : d->righe)
            docdet_.LoadRow({r.ID_IVA, r.CARICO == 1, r.NUOVO == 1, r.codiceTipo, r.codiceValore, r.descrizione,
                             r.unitaMisura, r.quantita, r.prezzoUnitario, r.scontoPercentuale, r.scontoImporto, r.CCO,
                             r.prezzoTotale, r.aliquotaIva});
        for (const auto& v : d->iva)
            iva_.LoadRow({v.Natura, v.EsigibilitaIVA, v.AliquotaIVA, v.RiferimentoNormativo, v.ImponibileImporto,
                          v.Imposta, v.Arrotondamento, v.SpeseAccessorie, v.ID_IVA});
        for (const auto& p : d->pagamenti)
            pagamenti_.LoadRow({p.ModalitaPagamento, p.DataRiferimentoTerminiPagamento, p.GiorniTerminiPagamento,
                                p.DataScadenzaPagamento, p.ImportoPagamento, p.Beneficiario, p.Istitutofinanziario,
                                p.IBAN, p.ABI, p.CAB, p.BIC, p.CodicePagamento});
        for (const auto& o : d->ordini)
            ordini_.LoadRow({o.RiferimentoNumeroLineaORD, o.IdDocumentoORD, o.DataORD, o.NumItemORD,
                             o.CodiceCommessaConvenzioneORD, o.CodiceCUPORD, o.CodiceCIGORD});
        for (const auto& t : d->ddt) ddt_.LoadRow({t.NumeroDDT, t.DataDDT, t.RiferimentoNumeroLineaDDT});
        // The extra data hang under the single lines; here they become one flat list, with the
        // line number telling where each belongs.
        for (const auto& r : d->righe)
            for (const auto& a : r.adg) altriDati_.LoadRow({r.numeroLINEA, a.TipoDato, a.Testo, a.NUMERO, a.Data});
    }
    for (zel::db::Dataset* t : {&docdet_, &iva_, &pagamenti_, &ordini_, &ddt_, &altriDati_}) t->First();
    mostra_ = false;
}

// Carries the account and the goods flag of the rows back into the current document. It does
// nothing without a document or while Mostra is filling the tables, when the rows would be
// incomplete.
void TFFatturaXML::Riprendi() {
    TImpDocumento* d = Corrente();
    if (!d || mostra_) return;
    // A cell still being edited is posted first; otherwise its new value would not be among the
    // rows read below.
    if (docdet_.State() == zel::db::DataSetState::Edit || docdet_.State() == zel::db::DataSetState::Insert)
        docdet_.Post();
    std::size_t i = 0;
    // Rows and lines are paired by position and the loop stops at the shorter of the two, so it
    // stays within the vector.
    for (docdet_.First(); !docdet_.Eof() && i < d->righe.size(); docdet_.Next(), ++i) {
        const zel::db::Field cco = docdet_.FieldByName("CCO"), carico = docdet_.FieldByName("CARICO");
        // An empty cell clears the line's account; in the same way an empty goods flag counts as
        // 0.
        d->righe[i].CCO = cco.IsNull() ? std::string() : zel::Trim(cco.AsString());
        d->righe[i].CARICO = !carico.IsNull() && carico.AsBoolean() ? 1 : 0;
    }
}

void TFFatturaXML::PrimoClick() { Vai(0); }
void TFFatturaXML::PrecedenteClick() { Vai(corrente_ - 1); }
void TFFatturaXML::SuccessivoClick() { Vai(corrente_ + 1); }
void TFFatturaXML::UltimoClick() { Vai(static_cast<int>(modello_->documenti.size()) - 1); }

// Takes the document out of the review alone; no database call is made here.
void TFFatturaXML::EliminaClick() {
    const TImpDocumento* d = Corrente();
    if (!d) return;
    if (DialogoMessaggio("Attenzione!", "Cancellare il documento n° " + d->numero, 0, "OK", "Annulla") != 1) return;
    modello_->documenti.erase(modello_->documenti.begin() + corrente_);
    // Cleared before Vai, whose Riprendi would otherwise write the deleted document's rows into
    // the one that has moved to its index. With the second of three removed, the third now sits
    // there.
    corrente_ = -1;
    Vai(0);
}

// Selects the document's causal by id. When the loaded list does not contain it, as can happen
// with a narrowed one, no row is selected; the document keeps its id.
void TFFatturaXML::MostraCausale() {
    const TImpDocumento* d = Corrente();
    int idx = -1;
    for (std::size_t i = 0; d && i < causali_.size(); ++i)
        if (causali_[i] == d->ID_CAUS) idx = static_cast<int>(i);
    Causale->SetItemIndex(idx);
}

// The user has entered the field: from now on a choice may be offered to the other documents too,
// until ImportaClick switches this off.
void TFFatturaXML::CausaleEnter() { Unlock_Caus = true; }

// Leaving the field ends a narrowed search: the whole list returns, and the document's causal is
// selected again.
void TFFatturaXML::CausaleExit() {
    if (!filtrate_) return;
    CaricaCausali(vendite_);
    MostraCausale();
}

void TFFatturaXML::CausaleChange() {
    // Selections made by Mostra are ignored here.
    if (mostra_) return;
    const int i = Causale->ItemIndex();
    if (i < 0 || i >= static_cast<int>(causali_.size())) {
        const std::string testo = Causale->Text();
        try {
            // Text starting with "*" narrows the list to the descriptions that match it; other
            // text that is not an item brings back the whole list. The document is not changed in
            // either case.
            if (!testo.empty() && testo[0] == '*') CaricaCausali(vendite_, PatternDescrizionePN(testo));
            else if (filtrate_) CaricaCausali(vendite_);
        } catch (const std::exception& e) {
            MessaggioAttenzione(e.what());
        }
        return;
    }
    // Read before any reload: `i` counts rows of the narrowed list and would mean another causal
    // in the whole one.
    const int id = causali_[static_cast<std::size_t>(i)];
    // The choice ends the narrowing: the whole list again, on the chosen causal.
    if (filtrate_) {
        CaricaCausali(vendite_);
        for (std::size_t k = 0; k < causali_.size(); ++k)
            if (causali_[k] == id) Causale->SetItemIndex(static_cast<int>(k));
    }
    TImpDocumento* d = Corrente();
    if (!d) return;
    d->ID_CAUS = id;
    // Asked when the user has entered the field and there is more than one document. Declining
    // keeps the change on the current document alone.
    if (Unlock_Caus && modello_->documenti.size() > 1 &&
        DialogoMessaggio("Attenzione", "Cambio la causale a tutte le fatture appena importate?", 0, "OK", "Annulla") == 1)
        for (auto& x : modello_->documenti) x.ID_CAUS = id;
}

void TFFatturaXML::CaricoMerceClick() {
    TImpDocumento* d = Corrente();
    // SetChecked in Mostra must not write back to the document, so the call is ignored while it
    // runs.
    if (mostra_ || !d) return;
    d->CARICO = CaricoMerce->Checked();
    // The goods columns appear or vanish at once, without reloading the rows and so without losing
    // edits.
    for (int i = 0; i < GrDocdet->ColumnCount(); ++i) {
        TColumn& c = GrDocdet->Columns(i);
        if (c.FieldName == "CARICO" || c.FieldName == "NUOVO") c.Visible = d->CARICO;
    }
    GrDocdet->ColumnsChanged();
}

void TFFatturaXML::BtnFornitoreClick() {
    TImpDocumento* d = Corrente();
    // Just for purchases and self-invoices whose supplier has no id yet, so a second click does
    // not add the supplier twice.
    if (!d || (d->ACQ_VEN != 1 && d->ACQ_VEN != 3) || d->ID_FOR > 0) return;
    try {
        // The work is done on a copy. If it fails, the exception skips the assignment after it and
        // the real document keeps its state.
        TImpDocumento copia = *d;
        UnitaDiLavoro(*Amb().Dati, [&](zel::db::Transaction& tr) { modello_->addFornitore(tr, Record(), copia); });
        d->ID_FOR = copia.ID_FOR;
        zel::db::Transaction tr(Conn(), zel::db::TransactionAccess::ReadOnly);
        // The account is read back from the supplier's row and is left alone when the row is
        // missing or holds null.
        zel::db::Statement s(tr, "select CCON from FORN where ID_FOR = :ID");
        s.Set("ID", d->ID_FOR);
        if (s.Next() && !s.IsNull(0)) d->CCON = zel::Trim(s.GetString(0));
    } catch (const std::exception& e) {
        MessaggioAttenzione(e.what());
    }
    // Turns the lamp lime when the supplier now has an id. It also runs after a failure, which has
    // already been told.
    Mostra();
}

void TFFatturaXML::ImpostazioniClick() {
    Impostazioni(false);
    Unlock_Caus = true;
    // Without an exchange folder there is nowhere to save the model's XML, and the method ends
    // after the settings.
    if (!Amb().CartellaScambio) return;
    try {
        modello_->SalvaXML(Amb().CartellaScambio());
    } catch (const std::exception& e) {
        MessaggioAttenzione(e.what());
    }
}

// Opens the import settings for the current document's direction, 0 when there is none, then
// applies them again to the documents in memory. ImportaClick passes true when its checks have
// failed.
void TFFatturaXML::Impostazioni(bool modifica) {
    // The user's accounts go to the model first, because Mostra at the end rebuilds the rows from
    // it.
    Riprendi();
    auto* f = dynamic_cast<TFImpostazioniImportXML*>(CreaFinestraNuova("TFImpostazioniImportXML"));
    if (!f) {
        MessaggioAttenzione("FImpostazioniImportXML non registrata");
        return;
    }
    const TImpDocumento* d = Corrente();
    f->Direzione(d ? d->ACQ_VEN : 0, modifica);
    f->ShowModal();
    try {
        modello_->RiapplicaImpostazioni();
    } catch (const std::exception& e) {
        MessaggioAttenzione(e.what());
    }
    Mostra();
}

// Imports the documents in the model, not just the one on screen. Sales are saved one by one, the
// rest go to the journal template together, then goods are received and the window closes.
void TFFatturaXML::ImportaClick() {
    Unlock_Caus = false;
    TImpDocumento* d = Corrente();
    if (!d) return;
    // The checks and the imports read the model, so the edits on screen must be there first.
    Riprendi();
    // The current document is already in the journal: nothing is posted again, but its exchange
    // row, if it has one, is marked as registered and the desk's list follows.
    if (d->ckPN != 0) {
        MessaggioAttenzione("Questa fattura è già stata contabilizzata.");
        try {
            if (IDsdi > 0) SegnaFatturaRegistrata(Conn(), IDsdi);
        } catch (const std::exception& e) {
            MessaggioAttenzione(e.what());
        }
        if (TFInviaRicevi* w = FInviaRicevi()) w->GridRefreshAcq();
        return;
    }
    std::vector<std::string> mancanti;
    // Something is missing: the user sees the list, then the settings. The import does not resume
    // by itself; the button has to be pressed again.
    if (!modello_->controlliPrePrimaNota(mancanti)) {
        std::string t;
        for (const auto& m : mancanti) t += (t.empty() ? "" : "\r\n") + m;
        MessaggioAttenzione(t);
        Impostazioni(true);
        return;
    }
    // The company's own invoices come back as sales documents, which post themselves.
    bool vendite = false, altre = false;
    for (auto& x : modello_->documenti) {
        // Documents not meant for the journal, or already in it, are passed over.
        if (!x.PN || x.ckPN != 0) continue;
        if (x.ACQ_VEN != 2) {
            altre = true;
            continue;
        }
        try {
            // Two decimals when the environment does not supply the number.
            const int pn = modello_->Importazione(Record(), x, Amb().Decimali ? Amb().Decimali() : 2);
            // A positive result is the new entry's id, and that entry is then linked to the
            // original file name in a transaction of its own.
            if (pn > 0) {
                zel::db::Transaction tr(Conn());
                tr.Execute("Update PN set NOMEFILESDI = :F, STATOSDI = -1 where ID_PN = :P",
                           {{"F", FileXMLOrig}, {"P", pn}});
                tr.Commit();
            }
            // Set after a sale has been completed, so the list is refreshed if a later one fails.
            vendite = true;
        } catch (const std::exception& e) {
            MessaggioAttenzione(e.what());
            // The first failure stops the run with the window still open. Sales completed before
            // it stay saved, so their list is refreshed before leaving.
            if (vendite)
                if (TFInviaRicevi* w = FInviaRicevi()) w->GridRefreshVen();
            return;
        }
    }
    if (vendite)
        if (TFInviaRicevi* w = FInviaRicevi()) w->GridRefreshVen();
    // Modal: the goods receipt below waits until the journal window is closed.
    if (altre) PrimaNota();
    bool carico = false;
    // One purchase flagged for receipt and not yet received is enough. Self-invoices, code 3, do
    // not count even with the flag set.
    for (const auto& x : modello_->documenti) carico = carico || (x.CARICO && x.ACQ_VEN == 1 && x.ckCARICO == 0);
    if (carico) {
        try {
            modello_->importaCarico(Record());
        } catch (const std::exception& e) {
            // Told but not fatal: the journal part is over by now, and the window closes all the
            // same.
            MessaggioAttenzione("errore su CARICO\r\n" + std::string(e.what()));
        }
    }
    // The entries lived in the template: the model's work is done, saved or not.
    Close();
}

void TFFatturaXML::VisualizzaXMLClick() {
    try {
        XmlVisualizza(FfileXML);
    } catch (const std::exception& e) {
        MessaggioAttenzione(e.what());
    }
}

// Hands the template the exchange id and the reception date that the opener stored in this window.
void TFFatturaXML::PrimaNota() { MostraPrimaNota(*modello_, IDsdi, DataRicezione); }

void TFFatturaXML::FormKeyDown(Word& Key, TShiftState Shift) {
    // While the lines grid or its cell editor has the focus, the keys belong to it and the
    // window's shortcuts stay out.
    if (GrDocdet->Focused() || GrDocdet->CellEditor()) return;
    TastiFinestra(*this, nullptr, Key, Shift);
}

void TFFatturaXML::FormClose(TCloseAction& Action) {
    if (const std::string file = FileGriglie(); !file.empty()) {
        try {
            // The layout is kept for the next window. A failed save is told but does not hold up
            // the closing.
            SalvaGriglia(*GrDocdet, kGrigliaRighe, file);
        } catch (const std::exception& e) {
            MessaggioAttenzione(e.what());
        }
    }
    // The form is destroyed after closing, and its destructor clears the open-window pointer.
    Action = caFree;
}

// Registers the settings window as well, since Impostazioni creates it by name. Must run before
// CreaFatturaXML is used.
void RegistraFinestraFatturaXML() {
    RegistraFinestra("TFFatturaXML", [](TComponent* o) -> TForm* { return new TFFatturaXML(o); });
    RegistraFinestra("TFImpostazioniImportXML", [](TComponent* o) -> TForm* { return new TFImpostazioniImportXML(o); });
}

}  // namespace zelvora
