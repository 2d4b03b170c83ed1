/*
 * Two search windows for documents: one lists documents matching criteria that are applied as they
 * are typed, the other finds a customer's delivery destination to use as one of those criteria.
 * Changes in the document window lead to Cerca, which freezes the criteria in cercato_ and loads
 * the first page; scrolling to the last row loads the next through AltraPagina. That path shares
 * letti_, totale_, finiti_ and inPagina_, which Cerca must reset before a page is read. The
 * destination window is opened by name, must be given its customer and callback through Prepara
 * before it is shown, and returns its choice through that callback.
 */
#include "app/documents/windows/U_RicercheDocumento.h"

#include "app/core/U_GlobaliINI.h"
#include "app/core/U_GlobaliZel.h"
#include "app/core/windows/U_ApriFinestre.h"
#include "app/core/windows/U_ImportiDigitati.h"
#include "app/core/windows/U_Main.h"
#include "app/core/windows/U_Messaggi.h"
#include "app/core/windows/U_ZelFunctionGriglie.h"
#include "platform/ini/IniFile.h"
#include "app/core/windows/U_RegistroFinestre.h"
#include "app/documents/windows/U_DocumentiAccompagnatori.h"
#include "app/records/windows/U_ComuniForm.h"
#include "platform/core/DateTime.h"
#include "platform/core/Format.h"
#include "platform/core/Text.h"

ZEL_FORM(U_RicercaDocAcc)
ZEL_FORM(U_RicercaDestinazione)

namespace zelvora {

using namespace zel::ui;

namespace {
// The comma expression runs both registrations while the program's statics are initialised, then
// yields the true that is stored. The constructors mention the constant only to count it as used.
const bool registrate =
    (RegisterWindowClass(&TFRicercaDocAcc::Classe), RegisterWindowClass(&TFRicercaDestinazione::Classe), true);


// Turns typed text into an optional date, where no value means no date criterion. The length test
// keeps half-typed dates from filtering: dd/mm/y has 7 characters and is ignored, while d/m/yyyy
// has 8 and goes on to be parsed. A short form such as d/m/yy is therefore never used as a filter.
TDataNull Data(const std::string& t) {
    zel::TDateTime d{};
    const std::string s = zel::Trim(t);
    if (s.size() < 8 || !zel::TryStrToDate(s, d)) return std::nullopt;  // still being typed
    return d;
}

// A missing date becomes an empty string, so its grid cell stays blank.
std::string Giorno(const TDataNull& d) { return d ? zel::FormatDateTime("dd/mm/yyyy", *d) : std::string(); }

// The workstation's grid-layout file.
std::string FileGriglie() {
    // Uses the settings the main form already holds; without a main form or its settings, a
    // temporary object built on the program folder gives the path.
    if (FormMain && FormMain->VariabiliINI()) return FormMain->VariabiliINI()->Griglia_Ini();
    return TVariabiliINI(CartellaProgramma()).Griglia_Ini();
}

// A grid's layout is only a preference: an unreadable file leaves the grid as designed.
void Ripristina(TDBGrid& g, const std::string& nome) {
    try {
        ApriGriglia(g, nome, FileGriglie(), true);
    } catch (const std::exception&) {
    }
}
// Called while a window closes, so a failed write is swallowed and cannot stop the closing.
void Conserva(const TDBGrid& g, const std::string& nome) {
    try {
        SalvaGriglia(g, nome, FileGriglie());
    } catch (const std::exception&) {
    }
}

// Maps the chosen combo entry to the database key at the same position in chiavi. With keys {0, 7,
// 9}, entry 2 gives 9; the blank first entry gives 0, and so does no selection (index -1), and 0
// means no filter.
int Scelto(const TComboBox* c, const std::vector<int>& chiavi) {
    const int i = c->ItemIndex();
    return i >= 0 && i < static_cast<int>(chiavi.size()) ? chiavi[static_cast<std::size_t>(i)] : 0;
}
}  // namespace

// Ties each window name to a factory. The record environment is fetched inside the lambdas, so it
// is the one current when a window is created, not when this function runs. DestinazioneClick
// depends on the second name being registered.
void RegistraRicercheDocumento() {
    RegistraFinestra("TFRicercaDocAcc", [](TComponent* owner) -> TForm* {
        return new TFRicercaDocAcc(owner, AmbienteDocumenti().Documento.Rec);
    });
    RegistraFinestra("TFRicercaDestinazione", [](TComponent* owner) -> TForm* {
        return new TFRicercaDestinazione(owner, AmbienteDocumenti().Documento.Rec);
    });
}

// ---- destination search

const TWindowClass& TFRicercaDestinazione::Classe() {
    using T = TFRicercaDestinazione;
    // Built on the first call and reused by every later one. The table joins the names of events
    // and components to the members of the class; LoadForm receives it and the constructor uses
    // the component pointers straight afterwards, so a control used there needs its entry here.
    static const TWindowClassOf<T> c = [] {
        TWindowClassOf<T> c("TFRicercaDestinazione", zel::forms::U_RicercaDestinazione, "TShapedForm");
        c.On("TestoChange", &T::TestoChange).On("InserisciClick", &T::InserisciClick).On("AnnullaClick", &T::AnnullaClick)
            .On("FormClose", &T::FormClose).On("TimerCercaTimer", &T::TimerCercaTimer);
        c.Component("TimerCerca", &T::TimerCerca).Component("Campo", &T::Campo).Component("Testo", &T::Testo).Component("DsDestinazioni", &T::DsDestinazioni)
            .Component("Lista", &T::Lista).Component("BtnInserisci", &T::BtnInserisci).Component("BtnAnnulla", &T::BtnAnnulla);
        return c;
    }();
    return c;
}

TFRicercaDestinazione::TFRicercaDestinazione(TComponent* AOwner, const TAmbienteRecord& amb)
    : TShapedForm(AOwner),
      amb_(amb),
      dest_(zel::db::Dataset::CreateInMemory({{"RAG", zel::db::FieldType::String},
                                              {"LOCALITA", zel::db::FieldType::String},
                                              {"INDI", zel::db::FieldType::String},
                                              {"CAP", zel::db::FieldType::String},
                                              {"NAZIONE", zel::db::FieldType::String},
                                              {"PROV", zel::db::FieldType::String}})) {
    (void)registrate;
    // Must come before any use of Campo, Lista or the other component pointers, which are bound by
    // this load.
    LoadForm(*this, Classe());
    SetFormStyle(fsStayOnTop);
    // The entries follow the order of CampiDestinazione(), because Cerca uses the combo index
    // directly as an index into that list. Sorting or filtering the entries here would make it
    // search the wrong column.
    for (const TCampoDestinazione& c : CampiDestinazione()) Campo->Items().Add(c.Etichetta);
    Campo->SetItemIndex(0);
    Lista->AddColumn("RAG", "Rag soc.", 180);
    Lista->AddColumn("LOCALITA", "Località", 110);
    Lista->AddColumn("INDI", "Indirizzo", 150);
    Lista->AddColumn("CAP", "Cap", 50);
    Lista->AddColumn("NAZIONE", "Nazione", 50);
    Lista->AddColumn("PROV", "Prov.", 40);
    // Runs after the columns are added, since a saved layout can only be applied to columns that
    // exist.
    Ripristina(*Lista, "cxGVista_DESTINAZIONI");
    DsDestinazioni->SetDataSet(&dest_);
    // A held key does not search on every repeat; Down goes into the list, Up
    // on its first row comes back.
    Testo->OnKeyDown = [this](TObject*, zel::ui::Word& k, TShiftState) {
        // Drops a pending search. Without this, a search started by the last typed letter could
        // fire after Down has moved into the list, reload it and put the cursor back on the first
        // row. Typing starts the timer again through TestoChange.
        TimerCerca->SetEnabled(false);
        if (k == zel::ui::VK_DOWN && !dest_.IsEmpty()) {
            Lista->SetFocus();
            // The first row is already current after a search, so Down goes straight to the second
            // one; with a single row the cursor stays where it is. Zeroing k then marks the key as
            // handled.
            if (dest_.RecNo() < dest_.RecordCount()) dest_.Next();
            k = 0;
        }
    };
    Lista->OnKeyDown = [this](TObject*, zel::ui::Word& k, TShiftState) {
        // RecNo counts from 1, so this holds on the first row or in an empty list; on lower rows
        // Up keeps its normal movement.
        if (k == zel::ui::VK_UP && (dest_.IsEmpty() || dest_.RecNo() <= 1)) {
            Testo->SetFocus();
            k = 0;
        }
    };
}

TFRicercaDestinazione::~TFRicercaDestinazione() {
    // The dataset is a member and is destroyed before the base class part of the form, so the data
    // source is detached first and cannot be left pointing at it.
    if (DsDestinazioni) DsDestinazioni->SetDataSet(nullptr);
}

// Sets the customer and the receiver of the choice, replacing those of an earlier call, and loads
// the list at once. The timer is stopped after the text is cleared because that change may itself
// have started it, which would repeat the search.
void TFRicercaDestinazione::Prepara(int ID_CLI, std::function<void(const TDestinazioneTrovata&)> scelta) {
    cliente_ = ID_CLI;
    scelta_ = std::move(scelta);
    Testo->SetText("");
    TimerCerca->SetEnabled(false);
    Cerca();
}

// Switching the timer off and on restarts its interval, so a run of quick keystrokes leads to one
// search after the last of them.
void TFRicercaDestinazione::TestoChange() {
    TimerCerca->SetEnabled(false);
    TimerCerca->SetEnabled(true);
}

void TFRicercaDestinazione::TimerCercaTimer(TObject*) {
    // Makes the timer fire once per pause in typing instead of repeating the query at each
    // interval.
    TimerCerca->SetEnabled(false);
    Cerca();
}

// Fills trovate_ and dest_ with the same rows in the same order; InserisciClick relies on this to
// get from a grid row back to the full record. When the query fails, trovate_ is cleared too, so
// both are empty and no row of the previous search can be chosen.
void TFRicercaDestinazione::Cerca() {
    const int i = Campo->ItemIndex() < 0 ? 0 : Campo->ItemIndex();
    dest_.EmptyDataSet();
    try {
        trovate_ = CercaDestinazioni(amb_, cliente_, CampiDestinazione()[static_cast<std::size_t>(i)].Colonna, Testo->Text());
    } catch (const std::exception&) {
        trovate_.clear();
        MessaggioAttenzione("Ricerca non effettuata!?!");
    }
    for (const TDestinazioneTrovata& d : trovate_) dest_.LoadRow({d.RAG, d.LOCALITA, d.INDI, d.CAP, d.NAZIONE, d.PROV});
    dest_.First();
}

void TFRicercaDestinazione::InserisciClick() {
    // Converts the 1-based record number to an index: the third row gives 2, an empty list gives
    // -1. A destination is handed over only if the index is in range, its ID_DES is positive and a
    // callback is set; the window closes in every case.
    const int r = dest_.IsEmpty() ? -1 : dest_.RecNo() - 1;
    if (r >= 0 && r < static_cast<int>(trovate_.size()) && trovate_[static_cast<std::size_t>(r)].ID_DES > 0 && scelta_)
        scelta_(trovate_[static_cast<std::size_t>(r)]);
    Close();
}

void TFRicercaDestinazione::AnnullaClick() { Close(); }

void TFRicercaDestinazione::FormClose(TCloseAction& Action) {
    // No search may start once the window is on its way out, as caFree has the form destroyed
    // after closing.
    TimerCerca->SetEnabled(false);
    Conserva(*Lista, "cxGVista_DESTINAZIONI");
    Action = caFree;
}

// ---- document search

const TWindowClass& TFRicercaDocAcc::Classe() {
    using T = TFRicercaDocAcc;
    // Same arrangement as in the destination window: one shared table, built on first use, that
    // must name each control the constructor touches after loading.
    static const TWindowClassOf<T> c = [] {
        TWindowClassOf<T> c("TFRicercaDocAcc", zel::forms::U_RicercaDocAcc, "TShapedForm");
        c.On("CriterioChange", &T::CriterioChange).On("DestinazioneClick", &T::DestinazioneClick)
            .On("CancellaDestinazioneClick", &T::CancellaDestinazioneClick).On("EsportaClick", &T::EsportaClick).On("FormClose", &T::FormClose);
        c.Component("CLIENTE", &T::CLIENTE).Component("AGENTE", &T::AGENTE).Component("ARTICOLO", &T::ARTICOLO)
            .Component("RAGCLIENTE", &T::RAGCLIENTE).Component("TOTALE", &T::TOTALE).Component("LOTTO", &T::LOTTO)
            .Component("NUMDOC", &T::NUMDOC).Component("ALFADOC", &T::ALFADOC).Component("DATDOC", &T::DATDOC)
            .Component("NUMORD", &T::NUMORD).Component("ALFAORD", &T::ALFAORD).Component("DATORD", &T::DATORD)
            .Component("COMM", &T::COMM).Component("TIPODOC", &T::TIPODOC).Component("NOMEDOC", &T::NOMEDOC)
            .Component("SERIE", &T::SERIE).Component("DESTINAZIONE", &T::DESTINAZIONE)
            .Component("BtnDestinazione", &T::BtnDestinazione)
            .Component("BtnCancellaDestinazione", &T::BtnCancellaDestinazione).Component("chkRimani", &T::chkRimani).Component("BtnEsporta", &T::BtnEsporta)
            .Component("DsFiltro", &T::DsFiltro).Component("DsRisultato", &T::DsRisultato)
            .Component("Risultato", &T::Risultato);
        return c;
    }();
    return c;
}

TFRicercaDocAcc::TFRicercaDocAcc(TComponent* AOwner, const TAmbienteRecord& amb)
    : TShapedForm(AOwner),
      amb_(amb),
      filtro_(zel::db::Dataset::CreateInMemory({{"ID_CLI", zel::db::FieldType::Integer},
                                                {"ID_AGE", zel::db::FieldType::Integer},
                                                {"ID_AAA", zel::db::FieldType::Integer}})),
      trovati_(zel::db::Dataset::CreateInMemory({{"VAI", zel::db::FieldType::String},
                                                 {"TIPODOC", zel::db::FieldType::String},
                                                 {"NOMEDOC", zel::db::FieldType::String},
                                                 {"NUMDOC", zel::db::FieldType::Integer},
                                                 {"ALFADOC", zel::db::FieldType::String},
                                                 {"DATDOC", zel::db::FieldType::String},
                                                 {"DATORD", zel::db::FieldType::String},
                                                 {"NUMORD", zel::db::FieldType::Integer},
                                                 {"ALFAORD", zel::db::FieldType::String},
                                                 {"CLIENTE", zel::db::FieldType::String},
                                                 {"AGENTE", zel::db::FieldType::String},
                                                 {"TOTALEFATTURA", zel::db::FieldType::Numeric, 0, 2},
                                                 {"DES_RAG", zel::db::FieldType::String},
                                                 {"DES_INDI", zel::db::FieldType::String},
                                                 {"DES_CAP", zel::db::FieldType::String},
                                                 {"DES_NAZIONE", zel::db::FieldType::String},
                                                 {"DES_PROV", zel::db::FieldType::String},
                                                 {"DES_LOCALITA", zel::db::FieldType::String},
                                                 {"NOMEDOC_DIFF", zel::db::FieldType::String},
                                                 {"NUMDOC_DIFF", zel::db::FieldType::Integer},
                                                 {"ALFADOC_DIFF", zel::db::FieldType::String},
                                                 {"DATDOC_DIFF", zel::db::FieldType::String},
                                                 {"ID_DOC", zel::db::FieldType::Integer}})) {
    (void)registrate;
    LoadForm(*this, Classe());
    // "Rimani aperto dopo la ricerca" as the user left it last time.
    try {
        // A missing key reads as 1, so the window stays open after a jump unless the user has
        // chosen otherwise; an unreadable file gives the same result.
        chkRimani->SetChecked(
            zel::ini::TIniFile(CartellaProgramma() + "Zelvora.ini").ReadInteger("FRicercaDocAcc", "r", 1) != 0);
    } catch (const std::exception&) {
        chkRimani->SetChecked(true);
    }
    // filtro_ holds a single row with the keys picked in the customer, agent and article fields.
    // The row must exist before the data source is connected, so that those controls have a record
    // to write to.
    filtro_.Append();
    DsFiltro->SetDataSet(&filtro_);
    DsRisultato->SetDataSet(&trovati_);
    // Loads the next page when the cursor reaches the last loaded row. inPagina_ blocks re-entry,
    // because loading rows moves the cursor and can raise this event again. The starting row is
    // restored while the flag is still set, so the user stays in place and that move loads
    // nothing. After an error finiti_ stops further attempts, which would otherwise repeat the
    // message on each scroll.
    trovati_.AfterScroll = [this](zel::db::Dataset&) {
        if (inPagina_ || finiti_ || trovati_.RecNo() < trovati_.RecordCount()) return;
        inPagina_ = true;
        const int qui = trovati_.RecNo();
        try {
            AltraPagina();
        } catch (const std::exception& e) {
            finiti_ = true;
            MessaggioAttenzione(std::string("errore nella ricerca\r\n") + e.what());
        }
        trovati_.SetRecNo(qui);
        inPagina_ = false;
    };
    // If the shared form is absent, the three fields are left without their drop-down lists and
    // the window still opens.
    if (TFComuniForm* c = FComuni()) {
        CLIENTE->SetRepositoryItem(c->Item("cxPopCCC"));
        AGENTE->SetRepositoryItem(c->Item("cxPopAGENTI"));
        ARTICOLO->SetRepositoryItem(c->Item("cxPopAAA"));
    }
    // The customer goes through ClienteScelto, which must reset the destination before searching;
    // agent and article have nothing depending on them and search directly. While carica_ is set,
    // none of the three reacts.
    filtro_.FieldByName("ID_CLI").SetOnChange([this](zel::db::Field) {
        if (!carica_) ClienteScelto();
    });
    for (const char* f : {"ID_AGE", "ID_AAA"})
        filtro_.FieldByName(f).SetOnChange([this](zel::db::Field) {
            if (!carica_) Cerca();
        });
    struct Col {
        const char *campo, *titolo;
        int larghezza;
        bool visibile;
    };
    for (const Col& c : std::initializer_list<Col>{{"VAI", "Vai", 35, true},
                                                  {"TIPODOC", "Tipo doc", 100, true},
                                                  {"NOMEDOC", "Nome doc", 90, true},
                                                  {"NUMDOC", "Numero doc", 60, true},
                                                  {"ALFADOC", "Parte alfanumerica", 60, true},
                                                  {"DATDOC", "Data Doc", 75, true},
                                                  {"DATORD", "Data Ordine", 75, true},
                                                  {"NUMORD", "N°Ordine", 60, true},
                                                  {"ALFAORD", "Alfa Ordine", 60, true},
                                                  {"CLIENTE", "Cliente", 150, true},
                                                  {"AGENTE", "Agente", 100, true},
                                                  {"TOTALEFATTURA", "Totale", 80, true},
                                                  {"DES_RAG", "Dest. rag.", 100, false},
                                                  {"DES_INDI", "Dest. Indi.", 100, false},
                                                  {"DES_CAP", "Dest. cap", 50, false},
                                                  {"DES_NAZIONE", "Dest. nazione", 50, false},
                                                  {"DES_PROV", "Dest. prov", 40, false},
                                                  {"DES_LOCALITA", "Dest. località", 100, false},
                                                  {"NOMEDOC_DIFF", "Nome Doc. Diff.", 90, true},
                                                  {"NUMDOC_DIFF", "Num. doc. diff.", 60, true},
                                                  {"ALFADOC_DIFF", "Alfa doc. diff.", 60, true},
                                                  {"DATDOC_DIFF", "Data doc. diff.", 75, true}}) {
        // Only the listed fields become columns. ID_DOC is in the dataset but not here: VaiClick
        // reads it from the current row without showing it. The destination columns are created
        // hidden.
        TColumn& col = Risultato->AddColumn(c.campo, c.titolo, c.larghezza);
        col.Visible = c.visibile;
        if (std::string(c.campo) == "TOTALEFATTURA") col.DisplayFormat = "#,#0.00";
    }
    Ripristina(*Risultato, "CercaDoc_gRisultato");
    Risultato->OnCellClick = [this](TColumn& c) {
        // The VAI cell, filled with "<<<" in each row, works as a button that opens the row's
        // document.
        if (c.FieldName == "VAI") VaiClick();
    };
    // The pick lists offer what the documents use.
    TIPODOC->Items().Add("");
    NOMEDOC->Items().Add("");
    SERIE->Items().Add("");
    // Each key list starts with 0 to pair with the blank entry just added, so that list position
    // and key position stay equal for Scelto.
    tipi_ = nomi_ = serie_ = {0};
    Lettura(amb_.Connessione(), [&](zel::db::Transaction& tr) {
        // Adds a key and an entry for each row read. A null name still adds an empty entry, since
        // skipping it would shift every later key by one. A first row with key 7 lands at position
        // 1 in both lists.
        auto riempi = [&](const char* sql, TComboBox* c, std::vector<int>& chiavi) {
            zel::db::Statement s(tr, sql);
            while (s.Next()) {
                chiavi.push_back(static_cast<int>(s.GetInt64(0)));
                c->Items().Add(s.IsNull(1) ? "" : zel::Trim(s.GetString(1)));
            }
        };
        riempi("Select T.ID_TIPODOC, T.TIPODOC From TIPODOC T Where Exists (Select 1 From DOCMAST D Where D.ID_TIPODOC = "
               "T.ID_TIPODOC) Order By T.TIPODOC",
               TIPODOC, tipi_);
        riempi("Select N.ID_NOMEDOC, N.NOMEDOC From NOMEDOC N Where Exists (Select 1 From DOCMAST D Where D.ID_NOMEDOC = "
               "N.ID_NOMEDOC) Order By N.NOMEDOC",
               NOMEDOC, nomi_);
        // A numbering series is not read from the documents directly: it counts as used when a
        // document has a document name that belongs to that series.
        riempi("Select S.ID_NUM, S.NOME From NUMERAZIONE S Where Exists (Select 1 From NOMEDOC N Join DOCMAST D On "
               "D.ID_NOMEDOC = N.ID_NOMEDOC Where N.ID_NUM = S.ID_NUM) Order By S.NOME",
               SERIE, serie_);
    });
    BtnDestinazione->SetEnabled(false);
    BtnCancellaDestinazione->SetEnabled(false);
    // Runs last because it reads the key lists and the filter row prepared above.
    Cerca();
}

TFRicercaDocAcc::~TFRicercaDocAcc() {
    if (DsFiltro) DsFiltro->SetDataSet(nullptr);
    if (DsRisultato) DsRisultato->SetDataSet(nullptr);
}

void TFRicercaDocAcc::CriterioChange() { Cerca(); }

// Shows the customer's name and drops what belonged to the previous one. The caption is cleared
// first, so an unset customer, one not found or one with a null name leaves it blank. The
// destination buttons are enabled only with a customer, as destinations are searched by customer.
void TFRicercaDocAcc::ClienteScelto() {
    const zel::db::Field f = filtro_.FieldByName("ID_CLI");
    const int id = f.IsNull() ? 0 : f.AsInteger();
    RAGCLIENTE->SetCaption("");
    if (id > 0)
        Lettura(amb_.Connessione(), [&](zel::db::Transaction& tr) {
            zel::db::Statement s(tr, "Select RAG From CCC Where ID_CLI = :C");
            s.Set("C", id);
            if (s.Next() && !s.IsNull(0)) RAGCLIENTE->SetCaption(s.GetString(0));
        });
    // Another customer: the destination filter was the previous one's.
    idDes_ = 0;
    DESTINAZIONE->SetText("");
    BtnDestinazione->SetEnabled(id > 0);
    BtnCancellaDestinazione->SetEnabled(id > 0);
    Cerca();
}

// Reads all criteria afresh and restarts the list. The batch text is tested separately when
// deciding on the one-year start, because ID_LOTTO is not resolved until later and the filter
// would still look empty with a batch typed in.
void TFRicercaDocAcc::Cerca() {
    auto chiave = [&](const char* n) {
        const zel::db::Field f = filtro_.FieldByName(n);
        return f.IsNull() ? 0 : f.AsInteger();
    };
    TFiltroDocumenti f;
    const auto numdoc = InteroDigitato(NUMDOC->Text()), numord = InteroDigitato(NUMORD->Text());
    f.NUMDOC = numdoc.value_or(0);
    f.ALFADOC = zel::Trim(ALFADOC->Text());
    f.DATDOC = Data(DATDOC->Text());
    f.ID_CLI = chiave("ID_CLI");
    f.ID_AGE = chiave("ID_AGE");
    f.ID_AAA = chiave("ID_AAA");
    f.ID_TIPODOC = Scelto(TIPODOC, tipi_);
    f.ID_NOMEDOC = Scelto(NOMEDOC, nomi_);
    f.ID_NUM = Scelto(SERIE, serie_);
    f.COMM = COMM->Text();
    f.ID_DES = idDes_;
    f.NUMORD = numord.value_or(0);
    f.ALFAORD = zel::Trim(ALFAORD->Text());
    f.DATORD = Data(DATORD->Text());
    // With no criterion the list starts from the last year's documents; the older
    // ones follow page after page as the user goes down the list.
    if (FiltroVuoto(f) && zel::Trim(LOTTO->Text()).empty()) f.DAL = zel::IncYear(zel::Date(), -1);
    // Set before the dataset is emptied and kept until the cursor is back on the first row, so
    // none of these movements makes AfterScroll load a page. Every exit below has to clear it, or
    // scrolling would never load more.
    inPagina_ = true;
    trovati_.EmptyDataSet();
    TOTALE->SetCaption("");
    totale_ = zel::Currency();
    letti_ = 0;
    // Assumes there is nothing to page through until a valid filter is stored, so the early exits
    // leave an empty list that scrolling does not try to extend.
    finiti_ = true;
    // A number that cannot be read finds nothing (it is no filter to drop), and the
    // list says why without stopping the typing.
    if (!numdoc || !numord) {
        TOTALE->SetCaption(!numdoc ? ValoreNonValido("N° documento", NUMDOC->Text())
                                   : ValoreNonValido("N° ordine", NUMORD->Text()));
        inPagina_ = false;
        return;
    }
    try {
        // Upper-cased and trimmed like both columns in the query, so case and outer spaces do not
        // matter. If several batches match, the one with the lowest ID_LOTTO is used.
        const std::string lotto = zel::UpperCase(zel::Trim(LOTTO->Text()));
        if (!lotto.empty()) {
            // A batch typed by its code or serial number; one that does not exist finds nothing.
            Lettura(amb_.Connessione(), [&](zel::db::Transaction& tr) {
                zel::db::Statement s(tr, "Select First 1 ID_LOTTO From LOTTO Where Upper(Trim(LOTTO)) = :T Or "
                                         "Upper(Trim(NSERIE)) = :T Order By ID_LOTTO");
                s.Set("T", lotto);
                f.ID_LOTTO = s.Next() ? static_cast<int>(s.GetInt64(0)) : -1;
            });
            // Stops before the search, so the -1 of an unknown batch never reaches CercaDocumenti;
            // the list and the total stay empty.
            if (f.ID_LOTTO < 1) {
                inPagina_ = false;
                return;
            }
        }
        // Later pages use this copy and not the controls, so all pages of one list share the same
        // criteria even if a field has changed meanwhile.
        cercato_ = f;
        finiti_ = false;
        AltraPagina();
    } catch (const std::exception& e) {
        finiti_ = true;
        inPagina_ = false;
        MessaggioAttenzione(std::string("errore nella ricerca\r\n") + e.what());
        return;
    }
    // Done while inPagina_ is still set: in a list of one row the first row is also the last, and
    // this move would otherwise ask for another page.
    trovati_.First();
    inPagina_ = false;
}

// Appends the next page and normally stops after one read. If kPagina were 100 and the last year
// held 30 documents, the first read gives 30, the date limit is dropped, and the second read
// starts at offset 30 and adds up to 100 older ones. This works only if both queries return the
// same newest-first order; otherwise rows would be repeated or skipped.
void TFRicercaDocAcc::AltraPagina() {
    while (!finiti_) {
        const std::vector<TDocumentoTrovato> r = CercaDocumenti(amb_, cercato_, letti_, kPagina);
        for (const TDocumentoTrovato& d : r) {
            // Values are matched by position, so their order must follow the field list of
            // trovati_ in the constructor. Order and deferred document numbers that are not
            // positive are loaded as null and show as blank cells instead of 0.
            trovati_.LoadRow({std::string("<<<"), d.TIPODOC, d.NOMEDOC, d.NUMDOC, d.ALFADOC, Giorno(d.DATDOC),
                              Giorno(d.DATORD), d.NUMORD > 0 ? zel::db::Value(d.NUMORD) : zel::db::Value(), d.ALFAORD,
                              d.CLIENTE, d.AGENTE, d.TOTALEFATTURA, d.DES_RAG, d.DES_INDI, d.DES_CAP, d.DES_NAZIONE,
                              d.DES_PROV, d.DES_LOCALITA, d.NOMEDOC_DIFF,
                              d.NUMDOC_DIFF > 0 ? zel::db::Value(d.NUMDOC_DIFF) : zel::db::Value(), d.ALFADOC_DIFF,
                              Giorno(d.DATDOC_DIFF), d.ID_DOC});
            totale_ += d.TOTALEFATTURA;
        }
        // Doubles as the offset of the next read, so it must grow by the rows actually received.
        // The total shown covers the rows loaded so far and rises as further pages arrive.
        letti_ += static_cast<int>(r.size());
        TOTALE->SetCaption(zel::FormatCurr("#,#0.00", totale_));
        // A full page may have more behind it. When the count is an exact multiple of kPagina, the
        // following call reads no rows and ends the search there.
        if (static_cast<int>(r.size()) == kPagina) return;
        if (!cercato_.DAL || !FiltroVuoto(cercato_)) {
            finiti_ = true;
            return;
        }
        // The window's documents are the newest of the same order: the older ones
        // go on from where it ended, filling this page.
        cercato_.DAL.reset();
    }
}

void TFRicercaDocAcc::DestinazioneClick() {
    const zel::db::Field f = filtro_.FieldByName("ID_CLI");
    const int cliente = f.IsNull() ? 0 : f.AsInteger();
    if (cliente < 1) return;
    // The window is requested by its registered name; the cast gives null if nothing, or a window
    // of another type, comes back.
    auto* d = dynamic_cast<TFRicercaDestinazione*>(CreaFinestraUnaVolta("TFRicercaDestinazione"));
    if (!d) return;
    // The choice arrives later, when the user confirms it. idDes_ is set before the text and the
    // search, so the search that follows already filters by the new destination.
    d->Prepara(cliente, [this](const TDestinazioneTrovata& t) {
        idDes_ = t.ID_DES;
        DESTINAZIONE->SetText(TestoDestinazione(t));
        Cerca();
    });
    d->Show();
}

// Removes just the destination; the customer and the other criteria remain in force.
void TFRicercaDocAcc::CancellaDestinazioneClick() {
    idDes_ = 0;
    DESTINAZIONE->SetText("");
    Cerca();
}

void TFRicercaDocAcc::EsportaClick() { EsportaGriglia(Risultato, "Ricerca documenti"); }

// Jumps to the document of the current row. Nothing happens without rows, without a valid ID_DOC
// or without an editor. If the editor declines the move, the window stays open whatever the check
// box says.
void TFRicercaDocAcc::VaiClick() {
    if (trovati_.IsEmpty()) return;
    const int id = trovati_.FieldByName("ID_DOC").AsInteger();
    if (id < 1 || !editor_) return;
    if (!editor_->VaiADocumento(id)) return;
    if (!chkRimani->Checked()) Close();
}

// Saves the check box and the grid layout separately, so a failure writing the first does not
// prevent the second, and neither keeps the window from closing.
void TFRicercaDocAcc::FormClose(TCloseAction& Action) {
    try {
        zel::ini::TIniFile ini(CartellaProgramma() + "Zelvora.ini");
        ini.WriteInteger("FRicercaDocAcc", "r", chkRimani->Checked() ? 1 : 0);
        ini.UpdateFile();
    } catch (const std::exception&) {
        // Only a preference of the window.
    }
    Conserva(*Risultato, "CercaDoc_gRisultato");
    Action = caFree;
}

}  // namespace zelvora
