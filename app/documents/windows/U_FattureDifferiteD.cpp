/*
 * Shows a run of deferred invoices one at a time and lets each be corrected, printed or deleted,
 * with new ones added outside a trial. The document object doc_ holds the real data, while the
 * grids, the edits and the one-row scelte_ dataset are copies redrawn from it. Moving goes through
 * Vai, which opens an invoice and has DOCMASTAfterScroll redraw the window. Row and key changes
 * reach doc_ as they are made, but text typed in the head waits in its edits until LeggiTestata.
 * The carica_ flag is up while code fills the controls, so that the change handlers ignore those
 * writes.
 */
#include "app/documents/windows/U_FattureDifferiteD.h"
#include "app/documents/windows/U_FinestreDocumento.h"

#include <map>
#include <optional>

#include "app/core/windows/U_Main.h"
#include "app/core/windows/U_Messaggi.h"
#include "app/core/windows/U_RegistroFinestre.h"
#include "app/documents/U_StampaReport.h"
#include "app/records/U_ObjBanca.h"
#include "app/records/U_ObjCliente.h"
#include "app/records/U_ObjIva.h"
#include "app/records/windows/U_ComuniForm.h"
#include "app/records/windows/U_SchedaBase.h"
#include "platform/core/DateTime.h"
#include "platform/core/Format.h"
#include "platform/core/Text.h"

ZEL_FORM(U_FattureDifferiteD)

namespace zelvora {

using namespace zel::ui;

namespace {
// The comma expression makes the registration run while this constant is initialised, before any
// window of the class is asked for by name. The constructor mentions the constant so that it
// counts as used.
const bool registrata = (RegisterWindowClass(&TFFattureDifferiteD::Classe), true);

// A zero amount is shown as a blank edit. The format keeps two decimals and adds up to two more
// when they are there, so 1.5 shows two decimals and 1.2345 shows four.
std::string Cifra(zel::Currency c) { return c.IsZero() ? "" : zel::FormatCurr("#,##0.00##", c); }

// A name read by key for the head's labels (empty when none).
std::string Nome(const TAmbienteRecord& rec, const char* sql, int id) {
    // Keys below 1 mean nothing is chosen, so no query is run for them.
    if (id < 1) return {};
    std::string r;
    Lettura(rec.Connessione(), [&](zel::db::Transaction& tr) {
        zel::db::Statement s(tr, sql);
        s.Set("K", id);
        if (s.Next() && !s.IsNull(0)) r = zel::Trim(s.GetString(0));
    });
    // Still empty when the query found no row or a null.
    return r;
}

// The head's keys the lists and the bank search write.
const char* const kChiavi[] = {"ID_LISTINO", "ID_VAL", "ID_BAN", "ID_PAG", "ID_IVA", "SP1_IVA", "SP2_IVA", "SP3_IVA"};

// ID_CLI stands apart from kChiavi because its change goes to Cliente, while the others go to
// SceltaTestata.
zel::db::FieldDefs CampiScelte() {
    zel::db::FieldDefs d;
    for (const char* k : kChiavi) d.push_back({k, zel::db::FieldType::Integer});
    d.push_back({"ID_CLI", zel::db::FieldType::Integer});
    return d;
}

// MostraRighe hands its values to LoadRow by position, so a field added or moved here has to be
// added or moved there too.
zel::db::FieldDefs CampiRighe() {
    return {{"ID_AAA", zel::db::FieldType::Integer},      {"NUMDDT", zel::db::FieldType::String},
            {"MEMO", zel::db::FieldType::String},         {"LOTTO", zel::db::FieldType::String},
            {"CAT", zel::db::FieldType::String},          {"UM", zel::db::FieldType::String},
            {"IVA", zel::db::FieldType::String},          {"QUANTITA", zel::db::FieldType::Numeric, 0, 4},
            {"SCONTO", zel::db::FieldType::String},       {"PREZZO", zel::db::FieldType::Numeric, 0, 4},
            {"TOTALE", zel::db::FieldType::Numeric, 0, 4}, {"ID_PAG_AAA", zel::db::FieldType::Integer}};
}
}  // namespace

// Ties the handler and component names used by the layout to the members of this class. The
// description is built on the first call and shared by later ones; a control used by the code but
// left out here would keep a pointer that nothing in this function fills.
const TWindowClass& TFFattureDifferiteD::Classe() {
    using T = TFFattureDifferiteD;
    static const TWindowClassOf<T> c = [] {
        TWindowClassOf<T> c("TFFattureDifferiteD", zel::forms::U_FattureDifferiteD, "TShapedForm");
        c.On("FormClose", &T::FormClose)
            .On("FormCloseQuery", &T::FormCloseQuery)
            .On("FormResize", &T::FormResize)
            .On("FormKeyDown", &T::FormKeyDown)
            .On("FormKeyUp", &T::FormKeyUp)
            .On("GdettEnter", &T::GdettEnter)
            .On("GdettExit", &T::GdettExit)
            .On("DOCMASTIVAINCChange", &T::DOCMASTIVAINCChange)
            .On("cxID_NOMEDOCPropertiesInitPopup", &T::cxID_NOMEDOCPropertiesInitPopup)
            .On("cxID_NOMEDOCPropertiesCloseUp", &T::cxID_NOMEDOCPropertiesCloseUp)
            .On("cxReportPropertiesEditValueChanged", &T::cxReportPropertiesEditValueChanged);
        c.Component("pnSfondo", &T::pnSfondo).Component("cxID_NOMEDOC", &T::cxID_NOMEDOC).Component("cxReport", &T::cxReport)
            .Component("NUMDOC", &T::NUMDOC).Component("DATDOC", &T::DATDOC).Component("SCONTO", &T::SCONTO)
            .Component("SCONTOC", &T::SCONTOC).Component("SP1", &T::SP1).Component("SP2", &T::SP2)
            .Component("SP3", &T::SP3).Component("SP1_PER", &T::SP1_PER).Component("SP2_PER", &T::SP2_PER)
            .Component("SP3_PER", &T::SP3_PER).Component("IVAINC", &T::IVAINC)
            .Component("labContatore", &T::labContatore).Component("labRB", &T::labRB)
            .Component("ALFADOC", &T::ALFADOC).Component("LISTINO", &T::LISTINO).Component("RAGIONE", &T::RAGIONE)
            .Component("CCC_INDIRIZZO", &T::CCC_INDIRIZZO).Component("SCONTO_CLI", &T::SCONTO_CLI)
            .Component("LabSP1", &T::LabSP1).Component("LabSP2", &T::LabSP2).Component("LabSP3", &T::LabSP3)
            .Component("VALUTA", &T::VALUTA).Component("BANCA", &T::BANCA).Component("PAGAMENTO", &T::PAGAMENTO)
            .Component("TIPOIVA", &T::TIPOIVA).Component("CLIENTE", &T::CLIENTE).Component("BANCA_DES", &T::BANCA_DES).Component("SP1_IVA", &T::SP1_IVA)
            .Component("SP2_IVA", &T::SP2_IVA).Component("SP3_IVA", &T::SP3_IVA).Component("DsScelte", &T::DsScelte).Component("TOTMERCE", &T::TOTMERCE)
            .Component("TOTSCONTO", &T::TOTSCONTO).Component("TOTSPESE", &T::TOTSPESE)
            .Component("TOTIMPONIBILE", &T::TOTIMPONIBILE).Component("TOTIVA", &T::TOTIVA)
            .Component("TOTALEFATTURA", &T::TOTALEFATTURA).Component("TOTALEDAPAGARE", &T::TOTALEDAPAGARE)
            .Component("RAEE_TOT", &T::RAEE_TOT).Component("TOTPROV", &T::TOTPROV)
            .Component("DsRighe", &T::DsRighe).Component("DsIva", &T::DsIva).Component("DEFAULT", &T::DEFAULT)
            .Component("GridIva", &T::GridIva);
        return c;
    }();
    return c;
}

// The three grids and lookups work on in-memory datasets, so what is typed never goes straight to
// the database: it passes through doc_. The layout is loaded first because the rest of the body
// uses its controls.
TFFattureDifferiteD::TFFattureDifferiteD(TComponent* AOwner, const TAmbienteDocumenti& amb)
    : TFDocumento(AOwner, amb),
      righe_(zel::db::Dataset::CreateInMemory(CampiRighe())),
      iva_(zel::db::Dataset::CreateInMemory({{"IV_A", zel::db::FieldType::String},
                                             {"IMPONIBILE", zel::db::FieldType::Numeric, 0, 2},
                                             {"IMPORTO", zel::db::FieldType::Numeric, 0, 2},
                                             {"IMPOSTA", zel::db::FieldType::Numeric, 0, 2},
                                             {"ALIVA", zel::db::FieldType::Numeric, 0, 2}})),
      scelte_(zel::db::Dataset::CreateInMemory(CampiScelte())) {
    (void)registrata;
    LoadForm(*this, Classe());
    Navigatore();
    DsRighe->SetDataSet(&righe_);
    DsIva->SetDataSet(&iva_);
    // The lookup editors need a record to write into. This is the single row scelte_ has;
    // MostraChiavi later overwrites its fields instead of adding rows.
    scelte_.Append();
    DsScelte->SetDataSet(&scelte_);
    for (const char* k : kChiavi) {
        const std::string nome = k;
        // SceltaTestata ends by calling MostraChiavi, which writes these same fields: without the
        // carica_ test each choice would call itself again. A cleared field is passed on as 0. The
        // name is captured as a copy because the loop variable is gone when the handler runs.
        scelte_.FieldByName(nome).SetOnChange([this, nome](zel::db::Field f) {
            if (!carica_) SceltaTestata(nome, f.IsNull() ? 0 : f.AsInteger());
        });
    }
    // The same guard as for the other keys; Cliente itself refuses the change unless the invoice
    // is new.
    scelte_.FieldByName("ID_CLI").SetOnChange([this](zel::db::Field f) {
        if (!carica_) Cliente(f.IsNull() ? 0 : f.AsInteger());
    });
    EtichetteSpese(LabSP1, LabSP2, LabSP3);
    // The rows grouped by the delivery note they belong to.
    TColumn& ddt = DEFAULT->AddColumn("NUMDDT", "Documento di trasporto", 170);
    // Rows are gathered under the text doc_.NUMDDT gives for them.
    ddt.GroupIndex = 0;
    ddt.ReadOnly = true;
    // The note's name heads its rows centred; the invoice's own rows have none.
    ddt.Alignment = taCenter;
    DEFAULT->AddColumn("MEMO", "Articolo", 180);
    DEFAULT->AddColumn("LOTTO", "Lotto", 60).ReadOnly = true;
    DEFAULT->AddColumn("CAT", "Cat", 60).ReadOnly = true;
    DEFAULT->AddColumn("UM", "U.m.", 40).ReadOnly = true;
    // The VAT code is typed as its number and shown as its description.
    DEFAULT->AddColumn("IVA", "Iva", 80);
    DEFAULT->AddColumn("QUANTITA", "Quant.", 60).DisplayFormat = "#,##0.###";
    DEFAULT->AddColumn("SCONTO", "Sconto", 60);
    DEFAULT->AddColumn("PREZZO", "Prezzo", 80).DisplayFormat = "#,##0.00##";
    TColumn& tot = DEFAULT->AddColumn("TOTALE", "Imponibile", 90);
    tot.DisplayFormat = "#,##0.00";
    tot.ReadOnly = true;
    DEFAULT->AddColumn("ID_PAG_AAA", "Tipo articolo", 70).ReadOnly = true;
    // Edits find their document line by the row's position, so the rows have to stay in the order
    // in which MostraRighe loaded them.
    DEFAULT->SetColumnSorting(false);
    // A free-text row shows a green indicator.
    DEFAULT->OnGetContentStyle = [](const zel::db::Dataset& r, const TColumn* col, TCellStyle& s) {
        // A null column stands for the indicator cell, so the cells of the row keep their own
        // colour.
        if (!col && !r.FieldByName("ID_AAA").IsNull() && r.FieldByName("ID_AAA").AsInteger() == -1) s.Color = clGreen;
    };
    for (const char* campo : {"MEMO", "IVA", "QUANTITA", "SCONTO", "PREZZO"}) {
        const std::string nome = campo;
        // One handler serves the five typed columns: it ignores the field it is given, and
        // RigaCambiata reads the value again by name.
        righe_.FieldByName(nome).SetOnChange([this, nome](zel::db::Field) {
            if (!carica_) RigaCambiata(nome);
        });
    }
    // "Articolo": the item search on an item row, the text on a free-text row.
    righe_.FieldByName("ID_AAA").SetOnChange([this](zel::db::Field f) {
        // The item search writes the chosen key into ID_AAA. Values below 1, such as the -1 of a
        // free-text row, are not items and do not reach CambiaArticolo.
        if (carica_ || f.IsNull() || f.AsInteger() < 1 || righe_.IsEmpty()) return;
        const std::size_t i = static_cast<std::size_t>(righe_.RecNo() - 1);
        if (doc_.Stato() == TStatoDoc::stBrowse || i >= doc_.Righe().size()) return;
        doc_.CambiaArticolo(i, f.AsInteger());
        MostraRiga(i);
        MostraTotali();
    });
    // The shared lookup lists live on another form; when it is not there the editors stay without
    // lists and cxPopAAA stays unset.
    if (TFComuniForm* c = FComuni()) {
        LISTINO->SetRepositoryItem(c->Lookup("LKListini"));
        VALUTA->SetRepositoryItem(c->Lookup("LkValute"));
        PAGAMENTO->SetRepositoryItem(c->Lookup("LkPagamenti"));
        for (TLookupEdit* e : {TIPOIVA, SP1_IVA, SP2_IVA, SP3_IVA}) e->SetRepositoryItem(c->Lookup("LkIva"));
        BANCA->SetRepositoryItem(c->Item("cxPopBAN"));
        CLIENTE->SetRepositoryItem(c->Item("cxPopCCC"));
        TPannelloRicerca::TOpzioniArticolo opz;
        if (FormMain && FormMain->VariabiliINI()) opz.NcaretteriRicerca = FormMain->VariabiliINI()->NcaretteriRicerca();
        opz.RigheDocumento = true;
        // RicercaArticolo works on the MEMO column; the repository item found on that column
        // afterwards is kept in cxPopAAA, so that DEFAULTMEMOGetProperties can take it off and put
        // it back.
        popAAA = c->RicercaArticolo(this, DEFAULT, "MEMO", opz);
        for (int k = 0; k < DEFAULT->ColumnCount(); ++k)
            if (DEFAULT->Columns(k).FieldName == "MEMO") cxPopAAA = DEFAULT->Columns(k).RepositoryItem;
    }
    // Item rows and free-text rows share the MEMO column but need different editors, so the editor
    // is chosen again at each move.
    righe_.AfterScroll = [this](zel::db::Dataset&) { DEFAULTMEMOGetProperties(); };
    GridIva->AddColumn("IV_A", "Desc. Iva", 150);
    GridIva->AddColumn("IMPONIBILE", "Imponibile", 90).DisplayFormat = "#,##0.00";
    GridIva->AddColumn("IMPORTO", "Importo", 90).DisplayFormat = "#,##0.00";
    GridIva->AddColumn("IMPOSTA", "Imposta", 90).DisplayFormat = "#,##0.00";
    GridIva->AddColumn("ALIVA", "Aliq.Iva", 60).DisplayFormat = "#,##0.##";
    // The unfiltered list is loaded before any invoice is opened, because DOCMASTAfterScroll looks
    // for the invoice's name in nomi_.
    CaricaNomi(false);
    FormResize();
}

// Swaps the editor of the MEMO column for the current row: plain text when ID_AAA is -1, the item
// search otherwise. An empty grid or a null key gets the search.
void TFFattureDifferiteD::DEFAULTMEMOGetProperties() {
    if (!cxPopAAA) return;
    const bool libera = !righe_.IsEmpty() && !righe_.FieldByName("ID_AAA").IsNull() &&
                        righe_.FieldByName("ID_AAA").AsInteger() == -1;
    for (int k = 0; k < DEFAULT->ColumnCount(); ++k)
        if (DEFAULT->Columns(k).FieldName == "MEMO") DEFAULT->Columns(k).RepositoryItem = libera ? nullptr : cxPopAAA;
}

// The datasets are members and are destroyed once this body ends, so the sources let go of them
// first. The scroll handler is dropped as well, since it captures this window.
TFFattureDifferiteD::~TFFattureDifferiteD() {
    righe_.AfterScroll = nullptr;
    if (DsRighe) DsRighe->SetDataSet(nullptr);
    if (DsIva) DsIva->SetDataSet(nullptr);
    if (DsScelte) DsScelte->SetDataSet(nullptr);
}

// Builds the button bar in code and points its buttons at this window's methods. It runs after
// LoadForm, and before the first SetfrmStato, which switches these buttons.
void TFFattureDifferiteD::Navigatore() {
    NAV1 = new TNAV(this);
    NAV1->SetParent(this);
    NAV1->SetAlign(alTop);
    NAV1->SetHeight(40);
    if (FormMain) NAV1->Bmp = FormMain->ZelBmp();
    // The run's list is searched by moving over it.
    NAV1->cerca->SetVisible(false);
    for (ZelBitBtn* b : {NAV1->new_, NAV1->cancella, NAV1->Anteprima, NAV1->Stampa, NAV1->cassetto}) b->SetVisible(true);
    NAV1->CaricaBmpNew();
    // The moves go over the run's invoices, not over the navigator's key queries.
    for (ZelBitBtn* b : {NAV1->precedente, NAV1->seguente}) {
        b->OnMouseDown = nullptr;
        b->OnMouseUp = nullptr;
    }
    const std::pair<ZelBitBtn*, void (TFFattureDifferiteD::*)()> azioni[] = {
        {NAV1->Primo, &TFFattureDifferiteD::NAV1PrimoClick},
        {NAV1->precedente, &TFFattureDifferiteD::NAV1precedenteClick},
        {NAV1->seguente, &TFFattureDifferiteD::NAV1seguenteClick},
        {NAV1->ultimo, &TFFattureDifferiteD::NAV1ultimoClick},
        {NAV1->refresh, &TFFattureDifferiteD::NAV1refreshClick},
        {NAV1->new_, &TFFattureDifferiteD::NAV1newClick},
        {NAV1->cancella, &TFFattureDifferiteD::NAV1cancellaClick},
        {NAV1->Edit, &TFFattureDifferiteD::NAV1EditClick},
        {NAV1->Salva, &TFFattureDifferiteD::NAV1SalvaClick},
        {NAV1->cassetto, &TFFattureDifferiteD::NAV1cassettoClick},
        {NAV1->Anteprima, &TFFattureDifferiteD::NAV1AnteprimaClick},
        {NAV1->Stampa, &TFFattureDifferiteD::NAV1StampaClick}};
    for (const auto& [b, azione] : azioni) {
        // A structured binding cannot be captured by a lambda before C++20, so the member pointer
        // is copied into an ordinary variable.
        auto a = azione;
        b->OnClick = [this, a](TObject*) { (this->*a)(); };
    }
}

// Takes over the ids of the run and opens the first. prova_ has to be set before Vai, because
// SetfrmStato reads it while the invoice is shown, and corrente_ stays -1 if that first opening
// fails.
void TFFattureDifferiteD::ImpostaFatture(std::vector<int> fatture, bool prova) {
    fatture_ = std::move(fatture);
    prova_ = prova;
    corrente_ = -1;
    labContatore->SetCaption("Fattura 1 di " + std::to_string(fatture_.size()));
    Vai(0);
}

// Opens the invoice at position i of the run. It refuses while one is being edited, so pending
// changes are not replaced by the next invoice.
void TFFattureDifferiteD::Vai(int i) {
    if (fatture_.empty()) return;
    if (doc_.Stato() != TStatoDoc::stBrowse) {
        Avvisa("Salvare la fattura prima di passare ad un'altra");
        return;
    }
    // Positions outside the run are brought to its nearest end: with 5 invoices, 5 becomes 4 and
    // -1 becomes 0. The move buttons rely on this and do no check of their own.
    i = std::max(0, std::min(i, FnFatture() - 1));
    if (!doc_.Apri(fatture_[static_cast<std::size_t>(i)])) {
        Avvisa("Fattura non trovata: " + std::to_string(fatture_[static_cast<std::size_t>(i)]));
        return;
    }
    // Moved once Apri has succeeded, so a failed opening leaves the counter and the position as
    // they were.
    corrente_ = i;
    // Remembered as the proposal for the next new invoice.
    nome_ = doc_.Testa().ID_NOMEDOC();
    DOCMASTAfterScroll();
}

// Redraws the whole window from doc_. Text typed in the head and not yet read by LeggiTestata is
// overwritten, so callers that must keep it, like Cliente, read it first.
void TFFattureDifferiteD::DOCMASTAfterScroll() {
    const rDOCMAST& t = doc_.Testa();
    const TAmbienteRecord& rec = amb_.Documento.Rec;
    // A new invoice is counted where it will stand once saved: the run's last.
    const bool nuova = doc_.Stato() == TStatoDoc::stInsert;
    // With five invoices and the third open the label says 3 of 5, and while a new one is being
    // entered 6 of 6. With the run emptied, corrente_ is -1 and it says 0 of 0.
    labContatore->SetCaption("Fattura " + std::to_string(nuova ? FnFatture() + 1 : corrente_ + 1) + " di " +
                             std::to_string(nuova ? FnFatture() + 1 : FnFatture()));
    const TdbCliente c(rec, t.ID_CLI());
    RAGIONE->SetCaption(zel::Trim(c.RAG()));
    CCC_INDIRIZZO->SetCaption(zel::Trim(zel::Trim(c.INDI()) + " " + zel::Trim(c.CAP()) + " " + zel::Trim(c.LOCALITA())));
    labRB->SetCaption(c.RAGGB() == 1 ? "Ragg.Bolle Sì" : "Ragg.Bolle No");
    ALFADOC->SetCaption(t.ALFADOC());
    SCONTO_CLI->SetCaption(zel::Trim(t.SCONTO_CLI()));
    // Setting the check box could otherwise be taken by DOCMASTIVAINCChange as the user's click
    // and recalculate the totals.
    carica_ = true;
    cxID_NOMEDOC->SetItemIndex(-1);
    for (std::size_t k = 0; k < nomi_.size(); ++k)
        if (nomi_[k] == t.ID_NOMEDOC()) cxID_NOMEDOC->SetItemIndex(static_cast<int>(k));
    IVAINC->SetChecked(t.IVAINC() != 0);
    // carica_ is a plain flag and not a counter: MostraChiavi raises and lowers it itself, so a
    // guarded stretch must not continue across that call.
    carica_ = false;
    MostraChiavi();
    NUMDOC->SetText(t.NUMDOC() > 0 ? std::to_string(t.NUMDOC()) : "");
    DATDOC->SetText(t.DATDOC() ? zel::FormatDateTime("dd/mm/yyyy", *t.DATDOC()) : "");
    SCONTO->SetText(zel::Trim(t.SCONTO()));
    SCONTOC->SetText(Cifra(t.SCONTOC()));
    const std::pair<TEdit*, zel::Currency> spese[] = {{SP1, t.SP1()},         {SP2, t.SP2()},
                                                      {SP3, t.SP3()},         {SP1_PER, t.SP1_PER()},
                                                      {SP2_PER, t.SP2_PER()}, {SP3_PER, t.SP3_PER()}};
    for (const auto& [e, v] : spese) e->SetText(Cifra(v));
    DOCMASTID_NOMEDOCChange();
    MostraRighe();
    MostraTotali();
    // Comes last so that the controls are locked or freed according to the state of the invoice
    // just shown.
    SetfrmStato();
}

// Copies the document's keys into scelte_, where the lookup editors read them. Keys below 1 are
// written as null, which leaves the editor empty. It also serves to put back the old choice when a
// change is not accepted.
void TFFattureDifferiteD::MostraChiavi() {
    const rDOCMAST& t = doc_.Testa();
    const std::pair<const char*, int> chiavi[] = {{"ID_LISTINO", t.ID_LISTINO()}, {"ID_VAL", t.ID_VAL()},
                                                  {"ID_BAN", t.ID_BAN()},         {"ID_PAG", t.ID_PAG()},
                                                  {"ID_IVA", t.ID_IVA()},         {"SP1_IVA", t.SP1_IVA()},
                                                  {"SP2_IVA", t.SP2_IVA()},       {"SP3_IVA", t.SP3_IVA()}};
    carica_ = true;
    for (const auto& [campo, v] : chiavi)
        scelte_.FieldByName(campo).SetValue(v > 0 ? zel::db::Value(v) : zel::db::Value());
    scelte_.FieldByName("ID_CLI").SetValue(t.ID_CLI() > 0 ? zel::db::Value(t.ID_CLI()) : zel::db::Value());
    carica_ = false;
    // Cleared first, so that an invoice without a bank does not keep the details of the previous
    // one.
    BANCA_DES->SetCaption("");
    if (t.ID_BAN() > 0) {
        const TDbBanca b(amb_.Documento.Rec, t.ID_BAN());
        BANCA_DES->SetCaption(zel::Trim(zel::Trim(b.AGE()) + "  ABI " + zel::Trim(b.ABI()) + "  CAB " + zel::Trim(b.CAB())));
    }
}

// Passes a chosen key to the document and then shows the keys the document holds, whatever became
// of the choice. While editing, rows and totals are drawn again too, because a head key can change
// them.
void TFFattureDifferiteD::SceltaTestata(const std::string& campo, int v) {
    const bool modifica = doc_.Stato() != TStatoDoc::stBrowse;
    ImpostaTestata(campo, v);
    MostraChiavi();
    if (!modifica) return;
    // MostraRighe returns to the first row, so the position is noted here and restored afterwards,
    // limited to the number of rows.
    const int rec = righe_.IsEmpty() ? 0 : righe_.RecNo();
    MostraRighe();
    if (rec > 0) righe_.SetRecNo(std::min(rec, righe_.RecordCount()));
    MostraTotali();
}

// Lists the reports for the invoice's document type and selects the one stored for its name,
// ignoring case. A failed read gives a warning and the window goes on: if the stored choice is
// what failed, the list is still filled, with nothing recognised as chosen.
void TFFattureDifferiteD::DOCMASTID_NOMEDOCChange() {
    std::vector<std::string> report;
    std::string scelto;
    try {
        if (amb_.Stampa) report = amb_.Stampa->ReportDisponibili(doc_.Testa().ID_TIPODOC());
        scelto = LeggiSceltaReport(amb_.Documento.Rec, doc_.Testa().ID_NOMEDOC()).REPORT;
    } catch (const std::exception& e) {
        Avvisa(std::string("Report del documento non letti\n") + e.what());
    }
    carica_ = true;
    cxReport->Items().Assign(report);
    cxReport->SetItemIndex(-1);
    for (std::size_t k = 0; k < report.size(); ++k)
        if (zel::SameText(report[k], scelto)) cxReport->SetItemIndex(static_cast<int>(k));
    carica_ = false;
}

// The choice is stored under the document name and not on the invoice, so it holds for other
// invoices of the same name. It needs no editing state and is written at once.
void TFFattureDifferiteD::cxReportPropertiesEditValueChanged() {
    const int k = cxReport->ItemIndex();
    if (carica_ || k < 0 || doc_.Testa().ID_NOMEDOC() < 1) return;
    try {
        ScegliReportNome(amb_.Documento.Rec, doc_.Testa().ID_NOMEDOC(), cxReport->Items()[k]);
    } catch (const std::exception& e) {
        Avvisa(std::string("Report del documento non salvato\n") + e.what());
    }
}

// The TOTALE column shows amounts with or without VAT depending on IVAINC, and its title follows.
void TFFattureDifferiteD::ColonnePrezzo() {
    const bool ivata = doc_.Testa().IVAINC() != 0;
    for (int i = 0; i < DEFAULT->ColumnCount(); ++i)
        if (DEFAULT->Columns(i).FieldName == "TOTALE") DEFAULT->Columns(i).Title = ivata ? "Importo" : "Imponibile";
    DEFAULT->ColumnsChanged();
}

// Rebuilds the grid from doc_, one record per line in the same order: record n is line n - 1,
// which the row methods count on. It ends on the first row, so a caller that wants another one
// moves there afterwards.
void TFFattureDifferiteD::MostraRighe() {
    const rDOCMAST& t = doc_.Testa();
    const TAmbienteRecord& rec = amb_.Documento.Rec;
    const bool ivata = t.IVAINC() != 0;
    carica_ = true;
    righe_.EmptyDataSet();
    for (std::size_t i = 0; i < doc_.Righe().size(); ++i) {
        const rDOCDET& r = doc_.Righe()[i];
        // Price and total change together: PREZZOIVATO goes with IMPORTO, PREZZO with IMPONIBILE.
        // Values follow the field order of CampiRighe.
        righe_.LoadRow({r.ID_AAA(), doc_.NUMDDT(i), doc_.DescrizioneRiga(i),
                        r.ID_LOTTO() > 0 ? zel::db::Value(doc_.LottoRiga(i).LOTTO) : zel::db::Value(),
                        Nome(rec, "Select First 1 C.D_BREVE From AAA A Join CAT_DES C On C.ID_CAT = A.ID_CAT And "
                                  "C.ID_LING = 0 Where A.ID_AAA = :K", r.ID_AAA()),
                        Nome(rec, "Select UM From UM Where ID_UM = :K", r.ID_UM()),
                        Aliquota(r.ID_IVA()), r.QUANTITA(),
                        zel::Trim(r.SCONTO()),
                        zel::Currency::FromDouble(ivata ? r.PREZZOIVATO() : r.PREZZO()),
                        ivata ? r.IMPORTO() : r.IMPONIBILE(), r.ID_PAG_AAA()});
    }
    righe_.First();
    carica_ = false;
    ColonnePrezzo();
    // Called directly so that the MEMO editor suits the row now current, even when the grid has
    // ended up empty.
    DEFAULTMEMOGetProperties();
}

// The text for a VAT key is read once and then kept for the life of the window, since rows repeat
// the same few keys. A description changed elsewhere meanwhile is not read again.
std::string TFFattureDifferiteD::Aliquota(int ID_IVA) {
    if (ID_IVA < 1) return {};
    if (!aliquote_.count(ID_IVA)) aliquote_[ID_IVA] = zel::Trim(TDbIVA(amb_.Documento.Rec, ID_IVA).IV_A());
    return aliquote_[ID_IVA];
}

// Fills the total labels and the VAT summary, one record per entry of CAST_IVA. An entry without a
// VAT key keeps its amounts and gets a blank description and a zero rate.
void TFFattureDifferiteD::MostraTotali() {
    const rDOCMAST& t = doc_.Testa();
    MostraTotaliTesta(t, {TOTMERCE, TOTSCONTO, TOTSPESE, TOTIMPONIBILE, TOTIVA, TOTALEFATTURA, TOTALEDAPAGARE, RAEE_TOT,
                          TOTPROV});
    iva_.EmptyDataSet();
    for (const rCAST_IVA& v : t.CAST_IVA()) {
        const TDbIVA codice(amb_.Documento.Rec, v.ID_IVA());
        iva_.LoadRow({v.ID_IVA() > 0 ? zel::Trim(codice.IV_A()) : std::string(), v.IMPONIBILE(), v.IMPORTO(),
                      v.IMPOSTA(), v.ID_IVA() > 0 ? codice.Aliquota() : zel::Currency()});
    }
    iva_.First();
}

// Sets buttons and fields by the document's state, by prova_ and by whether an invoice is current.
// Modifica or Naviga comes first, and the exceptions switch buttons off after it so that they
// prevail.
void TFFattureDifferiteD::SetfrmStato() {
    const bool modifica = doc_.Stato() != TStatoDoc::stBrowse;
    modifica ? NAV1->Modifica() : NAV1->Naviga();
    // A trial's invoices are corrected, printed and previewed, never made or
    // deleted one by one: they go when the run closes.
    if (prova_)
        for (ZelBitBtn* b : {NAV1->new_, NAV1->cancella}) NAV1->btnSpento(b);
    // Nothing left of the run: only a new invoice.
    if (!modifica && corrente_ < 0)
        for (ZelBitBtn* b : {NAV1->Edit, NAV1->cancella, NAV1->Anteprima, NAV1->Stampa, NAV1->refresh}) NAV1->btnSpento(b);
    for (TEdit* e : {NUMDOC, DATDOC, SCONTO, SCONTOC, SP1, SP2, SP3, SP1_PER, SP2_PER, SP3_PER}) e->SetReadOnly(!modifica);
    IVAINC->SetEnabled(modifica);
    cxID_NOMEDOC->SetEnabled(modifica);
    for (TWinControl* e : std::initializer_list<TWinControl*>{LISTINO, VALUTA, PAGAMENTO, TIPOIVA, SP1_IVA, SP2_IVA,
                                                              SP3_IVA, BANCA})
        e->SetEnabled(modifica);
    // The invoice's notes are its customer's: only a new invoice chooses one.
    CLIENTE->SetEnabled(doc_.Stato() == TStatoDoc::stInsert);
    // A trial's run holds its transaction: the name's template is chosen outside a trial.
    cxReport->SetEnabled(!prova_);
    DEFAULT->SetReadOnly(!modifica);
    // With automatic editing off, typing in the grid cannot put a row into edit while the document
    // is only being viewed.
    DsRighe->SetAutoEdit(modifica);
    StiliStato({NUMDOC, DATDOC, SCONTO, SCONTOC, SP1, SP2, SP3, SP1_PER, SP2_PER, SP3_PER, LISTINO, VALUTA, PAGAMENTO,
                TIPOIVA, SP1_IVA, SP2_IVA, SP3_IVA, BANCA, CLIENTE},
               DEFAULT);
}

// Carries one typed cell to its document line. Nothing is kept from the grid itself: the line is
// shown again at the end, so a refused value is replaced by the one the document still has.
void TFFattureDifferiteD::RigaCambiata(const std::string& campo) {
    if (righe_.IsEmpty() || doc_.Stato() == TStatoDoc::stBrowse) return;
    const std::size_t i = static_cast<std::size_t>(righe_.RecNo() - 1);
    if (i >= doc_.Righe().size()) return;
    const zel::db::Field f = righe_.FieldByName(campo);
    const bool ivata = doc_.Testa().IVAINC() != 0;
    if (campo == "MEMO") {
        // An item row keeps its item's description.
        doc_.CambiaDescrizione(i, f.IsNull() ? "" : f.AsString());
    } else if (campo == "IVA") {
        // A code the company does not have is refused with the warning.
        const std::string testo = f.IsNull() ? "" : zel::Trim(f.AsString());
        const std::optional<zel::Currency> codice = zel::ParseTypedAmount(testo);
        // The VAT code must be a whole number from 1 up. An amount of 22 divides evenly by Scale
        // and reaches CambiaIva as 22, while 22.5 leaves a remainder and is refused. The missing
        // value is tested first because the other two tests read it.
        if (!codice || codice->Raw() % zel::Currency::Scale != 0 || *codice < zel::Currency::FromInt(1))
            Avvisa("Valore non valido per Iva: " + testo);
        else
            doc_.CambiaIva(i, static_cast<int>(codice->Raw() / zel::Currency::Scale));
    } else if (campo == "SCONTO") {
        const std::string s = f.IsNull() ? "" : zel::Trim(f.AsString());
        if (!ScontoLeggibile(s))
            Avvisa("Valore non valido per Sconto: " + s);
        else
            doc_.CambiaSconto(i, s);
    } else {
        // What is left is QUANTITA or PREZZO, and an emptied cell counts as zero. A price goes to
        // the setter that matches what the column is showing, with or without VAT.
        const zel::Currency v = f.IsNull() ? zel::Currency() : f.AsCurrency();
        if (campo == "QUANTITA") doc_.CambiaQuantita(i, v);
        else if (ivata) doc_.CambiaPrezzoIvato(i, v);
        else doc_.CambiaPrezzo(i, v);
    }
    MostraRiga(i);
    MostraTotali();
}

// Rewrites the current record from line i, so the caller must already be on that record. carica_
// keeps these writes from coming back through RigaCambiata, which calls this method.
void TFFattureDifferiteD::MostraRiga(std::size_t i) {
    // The row shows what the document made of it.
    const rDOCDET& r = doc_.Righe()[i];
    const bool ivata = doc_.Testa().IVAINC() != 0;
    carica_ = true;
    // Fields can be written only in an editing state; a record already being edited is left so. It
    // is not posted here.
    if (righe_.State() == zel::db::DataSetState::Browse) righe_.Edit();
    righe_.FieldByName("ID_AAA").SetValue(r.ID_AAA());
    righe_.FieldByName("MEMO").SetValue(doc_.DescrizioneRiga(i));
    righe_.FieldByName("SCONTO").SetValue(zel::Trim(r.SCONTO()));
    righe_.FieldByName("IVA").SetValue(Aliquota(r.ID_IVA()));
    righe_.FieldByName("QUANTITA").SetValue(r.QUANTITA());
    righe_.FieldByName("PREZZO").SetValue(zel::Currency::FromDouble(ivata ? r.PREZZOIVATO() : r.PREZZO()));
    righe_.FieldByName("TOTALE").SetValue(ivata ? r.IMPORTO() : r.IMPONIBILE());
    carica_ = false;
}

// Checks the head's edits and then writes them to the document, in two passes: the first collects
// the writes in scrivi, the second runs them. It returns false with the document untouched when a
// field cannot be read, and true at once when nothing is being edited.
bool TFFattureDifferiteD::LeggiTestata() {
    if (doc_.Stato() == TStatoDoc::stBrowse) return true;
    // Everything is read first: nothing changes while a field cannot be read.
    std::vector<std::function<void()>> scrivi;
    struct TCampo {
        TEdit* e;
        std::string nome;
        bool intero;
        std::function<void(zel::Currency)> imposta;
    };
    rDOCMAST& t = doc_.Testa();
    // The setters refer to this window and to the document's head, which is fine because they are
    // run before the method returns.
    const TCampo numeri[] = {
        {NUMDOC, "N° documento", true, [&t](zel::Currency v) { t.SetNUMDOC(static_cast<int>(v.Raw() / zel::Currency::Scale)); }},
        {SCONTOC, "In cifre", false, [this](zel::Currency v) { doc_.ImpostaScontoCifra(v); }},
        {SP1, LabSP1->Caption(), false, [this](zel::Currency v) { doc_.ImpostaSpesa(1, v); }},
        {SP2, LabSP2->Caption(), false, [this](zel::Currency v) { doc_.ImpostaSpesa(2, v); }},
        {SP3, LabSP3->Caption(), false, [this](zel::Currency v) { doc_.ImpostaSpesa(3, v); }},
        {SP1_PER, LabSP1->Caption() + " %", false, [this](zel::Currency v) { doc_.ImpostaPercentualeSpesa(1, v); }},
        {SP2_PER, LabSP2->Caption() + " %", false, [this](zel::Currency v) { doc_.ImpostaPercentualeSpesa(2, v); }},
        {SP3_PER, LabSP3->Caption() + " %", false, [this](zel::Currency v) { doc_.ImpostaPercentualeSpesa(3, v); }},
    };
    for (const TCampo& c : numeri) {
        std::optional<zel::Currency> v;
        if (!Numero(c.e, c.nome, c.intero, v)) return false;
        // Field and value are captured as copies for the second pass. A field read as having no
        // value is written as zero.
        scrivi.push_back([c, v] { c.imposta(v.value_or(zel::Currency())); });
    }
    std::string sconto;
    if (!ScontoTestata(SCONTO, sconto)) return false;
    // Written only when the text differs, so an untouched discount does not reach ImpostaSconto
    // again.
    if (sconto != zel::Trim(t.SCONTO())) scrivi.push_back([this, sconto] { doc_.ImpostaSconto(sconto); });
    const std::string data = zel::Trim(DATDOC->Text());
    zel::TDateTime d{};
    if (!zel::TryStrToDate(data, d)) {
        Avvisa("Data non valida: " + data);
        Focalizza(DATDOC);
        return false;
    }
    // Only the day is compared: a stored time does not make the date look changed.
    if (!t.DATDOC() || zel::DateOf(*t.DATDOC()) != zel::DateOf(d)) scrivi.push_back([this, d] { doc_.ImpostaData(d); });
    // From here no check can stop the method halfway. The writes run in the order collected:
    // number, discount amount, expenses, expense percentages, then the discount and the date if
    // they changed.
    for (const auto& f : scrivi) f();
    return true;
}

// Loads the document names into nomi_ and into the list in step, so item k of the list has its key
// in nomi_[k]. The filter also drops names without a numbering, because a null NUM does not
// satisfy the comparison.
void TFFattureDifferiteD::CaricaNomi(bool soloNumerati) {
    nomi_.clear();
    std::vector<std::string> testi;
    try {
        Lettura(amb_.Documento.Rec.Connessione(), [&](zel::db::Transaction& tr) {
            zel::db::Statement s(tr, std::string("Select N.ID_NOMEDOC, N.NOMEDOC, U.NUM From TIPODOC T Join NOMEDOC N On "
                                                 "N.ID_TIPODOC = T.ID_TIPODOC Left Join NUMERAZIONE U On U.ID_NUM = N.ID_NUM "
                                                 "Where T.ID_TIPODOC = 10") +
                                         (soloNumerati ? " And U.NUM > 0" : "") + " Order By N.NOMEDOC");
            while (s.Next()) {
                nomi_.push_back(static_cast<int>(s.GetInt64(0)));
                testi.push_back((s.IsNull(1) ? "" : zel::Trim(s.GetString(1))) + "  " +
                                (s.IsNull(2) ? "" : std::to_string(s.GetInt64(2))));
            }
        });
    } catch (const std::exception& e) {
        Avvisa(std::string("Nomi documento non letti\n") + e.what());
    }
    // The items are new, so the invoice's own name is looked for again. If the filter left it out,
    // nothing is selected.
    carica_ = true;
    cxID_NOMEDOC->Items().Assign(testi);
    cxID_NOMEDOC->SetItemIndex(-1);
    for (std::size_t k = 0; k < nomi_.size(); ++k)
        if (nomi_[k] == doc_.Testa().ID_NOMEDOC()) cxID_NOMEDOC->SetItemIndex(static_cast<int>(k));
    carica_ = false;
}

void TFFattureDifferiteD::cxID_NOMEDOCPropertiesInitPopup() {
    // Only a name whose series numbers is offered, and only while the invoice is edited.
    if (doc_.Stato() == TStatoDoc::stBrowse) return;
    CaricaNomi(true);
}

// The chosen position refers to the filtered nomi_ that the popup loaded, so the key is taken
// before CaricaNomi(false) replaces the list.
void TFFattureDifferiteD::cxID_NOMEDOCPropertiesCloseUp() {
    const int k = cxID_NOMEDOC->ItemIndex();
    const int scelto = k >= 0 && k < static_cast<int>(nomi_.size()) ? nomi_[static_cast<std::size_t>(k)] : 0;
    if (!carica_ && doc_.Stato() != TStatoDoc::stBrowse && scelto > 0 && scelto != doc_.Testa().ID_NOMEDOC()) {
        doc_.ImpostaNomeDoc(scelto);
        // Just the number, its suffix and the reports are refreshed. A full redraw would wipe what
        // has been typed in the other head fields and not yet read.
        NUMDOC->SetText(doc_.Testa().NUMDOC() > 0 ? std::to_string(doc_.Testa().NUMDOC()) : "");
        ALFADOC->SetCaption(doc_.Testa().ALFADOC());
        DOCMASTID_NOMEDOCChange();
    }
    CaricaNomi(false);  // the filter goes when the list closes
}

// Switching VAT-inclusive prices changes which price and total each row shows, so after the totals
// are recalculated the grid is rebuilt as well.
void TFFattureDifferiteD::DOCMASTIVAINCChange() {
    if (carica_ || doc_.Stato() == TStatoDoc::stBrowse) return;
    doc_.Testa().SetIVAINC(IVAINC->Checked() ? 1 : 0);
    doc_.RicalcolaTotali();
    MostraRighe();
    MostraTotali();
}

void TFFattureDifferiteD::FormResize() {
    // A resize can arrive before the layout has set the panel. Afterwards a window 1000 wide and
    // 700 high gives a panel of 980 by 656.
    if (!pnSfondo) return;
    pnSfondo->SetHeight(Height() - 44);
    pnSfondo->SetWidth(Width() - 20);
}

// Tells FormKeyDown and FormKeyUp whether a key is meant for the grid or for the button bar.
void TFFattureDifferiteD::GdettEnter() { inGriglia_ = true; }

void TFFattureDifferiteD::GdettExit() { inGriglia_ = false; }

// Outside the grid the keys go to the navigator. Inside it, and only while editing, F5 switches a
// row between item and free text, Insert without modifiers adds a row and Ctrl+Delete removes one.
void TFFattureDifferiteD::FormKeyDown(Word& Key, TShiftState Shift) {
    if (!inGriglia_) {
        NavTastoPremuto(Key, Shift, NAV1, this);
        return;
    }
    if (doc_.Stato() == TStatoDoc::stBrowse) return;
    if (Key == VK_F5) {
        // Setting the key to zero marks it as used, so the grid does not act on it as well.
        Key = 0;
        RigaLiberaF5();
    } else if (Key == VK_INSERT && Shift.Empty()) {
        Key = 0;
        DOCDETNewRecord();
    } else if (Key == VK_DELETE && Shift.Contains(ssCtrl)) {
        Key = 0;
        EliminaRiga();
    }
}

// Adds the line to the document first and then rebuilds the grid, moving to the last row and to
// the MEMO column ready for typing. If the document does not take the line, nothing changes.
void TFFattureDifferiteD::DOCDETNewRecord() {
    if (!doc_.AggiungiRigaLibera("", zel::Currency(), std::nullopt, 0)) return;
    MostraRighe();
    righe_.Last();
    MostraTotali();
    SuArticolo();
}

void TFFattureDifferiteD::EliminaRiga() {
    if (righe_.IsEmpty()) return;
    const std::size_t i = static_cast<std::size_t>(righe_.RecNo() - 1);
    if (!EliminaRigaConfermata(i)) return;
    MostraRighe();
    // The position stays where the deleted row was: after deleting row 3 of 5 the current row is
    // the new 3, after deleting row 5 it is 4.
    righe_.SetRecNo(std::min(static_cast<int>(i) + 1, std::max(1, righe_.RecordCount())));
    MostraTotali();
}

void TFFattureDifferiteD::SuArticolo() {
    for (int c = 0; c < DEFAULT->ColumnCount(); ++c)
        if (DEFAULT->Columns(c).FieldName == "MEMO") DEFAULT->SetSelectedIndex(c);
}

void TFFattureDifferiteD::FormKeyUp(Word& Key, TShiftState Shift) {
    if (!inGriglia_) NavTastoRilasciato(Key, Shift, NAV1, this);
}

// Changes the kind of the current row. An ID_AAA of -1 marks free text and 1 or more an item; both
// go through ScambiaTipoRiga, and when that returns false the row is left as it is.
void TFFattureDifferiteD::RigaLiberaF5() {
    if (righe_.IsEmpty()) return;
    const std::size_t i = static_cast<std::size_t>(righe_.RecNo() - 1);
    if (i >= doc_.Righe().size()) return;
    const int ID_AAA = doc_.Righe()[i].ID_AAA();
    // A row waiting for its item becomes free text without asking.
    if (ID_AAA != -1 && ID_AAA < 1)
        doc_.CambiaTipoRiga(i, true);
    else if (!doc_.ScambiaTipoRiga(i))
        return;
    // Noted before the rebuild, which goes back to the first row.
    const int rec = righe_.RecNo();
    MostraRighe();
    righe_.SetRecNo(rec);
    DEFAULTMEMOGetProperties();
    SuArticolo();  // the focus goes to "Articolo"
}

void TFFattureDifferiteD::NAV1PrimoClick() { Vai(0); }
// On the first invoice this asks for position -1, which Vai turns into 0, so the same invoice is
// opened again.
void TFFattureDifferiteD::NAV1precedenteClick() { Vai(corrente_ - 1); }
void TFFattureDifferiteD::NAV1seguenteClick() { Vai(corrente_ + 1); }
void TFFattureDifferiteD::NAV1ultimoClick() { Vai(FnFatture() - 1); }

// Opens the current invoice again, which also draws the window anew.
void TFFattureDifferiteD::NAV1refreshClick() {
    if (doc_.Stato() == TStatoDoc::stBrowse) Vai(corrente_);
}

// Starts an invoice with the name of the last one opened, or the first name in the list when none
// was. corrente_ is left alone, so if the save discards the new invoice the window returns to the
// one shown before.
void TFFattureDifferiteD::NAV1newClick() {
    if (prova_ || doc_.Stato() != TStatoDoc::stBrowse) return;
    int nome = nome_;
    if (nome < 1 && !nomi_.empty()) nome = nomi_.front();
    doc_.Nuovo(nome, amb_.Oggi ? amb_.Oggi() : zel::Now());
    DOCMASTAfterScroll();
    Focalizza(CLIENTE);
}

// Gives a new invoice its customer. The same customer chosen again is ignored, which saves a
// needless redraw.
void TFFattureDifferiteD::Cliente(int ID_CLI) {
    if (doc_.Stato() != TStatoDoc::stInsert || ID_CLI == doc_.Testa().ID_CLI()) return;
    // What was typed in the head stays: the customer's data come on top of it.
    if (!LeggiTestata()) {
        // A head field could not be read, so the customer is not changed and the lookup goes back
        // to the one in the document.
        MostraChiavi();
        return;
    }
    doc_.ImpostaCliente(ID_CLI);
    DOCMASTAfterScroll();
}

void TFFattureDifferiteD::NAV1cancellaClick() {
    if (prova_ || corrente_ < 0 || doc_.Stato() != TStatoDoc::stBrowse) return;
    // The outcome is read from the document: if the id is still the same after Cancellazione, the
    // invoice is still there and the run keeps it.
    const int id = doc_.Testa().ID_DOC();
    doc_.Cancellazione();
    if (doc_.Testa().ID_DOC() == id) return;  // declined, or refused with its reason
    Tolta();
}

// Takes the current invoice out of the run and shows its neighbour. Removing position 3 shows 2,
// and removing 0 shows the one that has moved into 0. corrente_ must be a valid position on entry.
void TFFattureDifferiteD::Tolta() {
    fatture_.erase(fatture_.begin() + corrente_);
    const int i = std::max(0, corrente_ - 1);
    // Cleared before Vai, so that a failed opening does not leave the window pointing at the wrong
    // invoice. With an empty run it also makes SetfrmStato switch off the buttons that need one.
    corrente_ = -1;
    if (fatture_.empty()) {
        DOCMASTAfterScroll();
        return;
    }
    Vai(i);
}

// The data shown are already those of the document, so entering edit only changes the state of the
// controls.
void TFFattureDifferiteD::NAV1EditClick() {
    if (corrente_ < 0) return;
    if (doc_.ModificaDocumento()) SetfrmStato();
}

// Closes the pending row, reads the head, saves and then brings the run in line with the result.
// Also used by FormCloseQuery, which looks at the document's state afterwards to learn whether it
// worked.
void TFFattureDifferiteD::NAV1SalvaClick() {
    if (doc_.Stato() == TStatoDoc::stBrowse) return;
    // MostraRiga can leave the record in edit, and it is posted before the rows are loaded again.
    if (DsRighe->DataSet() && righe_.State() != zel::db::DataSetState::Browse) righe_.Post();
    if (!LeggiTestata()) return;
    // Read before saving, because a successful save ends the insert state.
    const bool nuova = doc_.Stato() == TStatoDoc::stInsert;
    const bool salvato = doc_.Salvataggio();
    // A new invoice joins the run; an empty one was discarded by the save, and one
    // left without rows deleted by it.
    if (salvato && nuova && doc_.Testa().ID_DOC() > 0) {
        fatture_.push_back(doc_.Testa().ID_DOC());
        corrente_ = FnFatture() - 1;
    } else if (salvato && !nuova && doc_.Testa().ID_DOC() < 1 && corrente_ >= 0) {
        Tolta();
        return;
    }
    // Attempted only for a saved invoice outside a trial. A failure is a warning and does not undo
    // the save; the detailed error appears only with Debug on.
    if (std::string errore; salvato && !prova_ && !PdfPrimaNota(errore)) {
        Avvisa("Errore nel salvare il pdf del documento associato alla prima nota !");
        if (amb_.Debug) Avvisa(errore);
    }
    // After a failed save the typed head is left in place for correction. After a successful one
    // the invoice is opened again, so the window shows it as stored.
    if (!salvato) SetfrmStato();
    else if (corrente_ >= 0) Vai(corrente_);
    else DOCMASTAfterScroll();
}

void TFFattureDifferiteD::NAV1cassettoClick() { Cassetto(); }

void TFFattureDifferiteD::NAV1AnteprimaClick() {
    // Requires a saved invoice that is not being edited. NAV1StampaClick follows the same path,
    // with the flag set to true.
    if (doc_.Stato() == TStatoDoc::stBrowse && corrente_ >= 0) Anteprima(false);
}

void TFFattureDifferiteD::NAV1StampaClick() {
    if (doc_.Stato() == TStatoDoc::stBrowse && corrente_ >= 0) Anteprima(true);
}

// Offers to save when closing during an edit. If the answer is yes, the window closes only when
// the save has brought the document back to browsing. If it is no, or there is nobody to ask,
// CanClose is left as it came and FormClose drops the changes.
void TFFattureDifferiteD::FormCloseQuery(bool& CanClose) {
    if (doc_.Stato() == TStatoDoc::stBrowse) return;
    const CDomanda& chiedi = amb_.Documento.Domanda;
    if (chiedi && chiedi("Attenzione !", "Si è in modifica di un documento di vendita salvare le modifiche?")) {
        NAV1SalvaClick();
        CanClose = doc_.Stato() == TStatoDoc::stBrowse;
    }
}

void TFFattureDifferiteD::FormClose(TCloseAction& Action) {
    // Not saved when asked: the invoice is left as it was saved.
    if (doc_.Stato() != TStatoDoc::stBrowse) doc_.Annulla();
    // The attached-documents window is looked up by name and closed together with this one, if it
    // is open.
    if (TForm* p = IstanzaFinestra("TFCassettoDocAcc")) p->Close();
    // The window is hidden and not freed, so its data stay available after closing.
    Action = caHide;
}

}  // namespace zelvora
