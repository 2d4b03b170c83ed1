// The due dates looked at: the free ones, collections and payments against them, a due date's
// detail, a carried due date in both years, the carried subjects refreshed.
#include "app/journal/windows/U_ScadenzarioFinestra.h"

#include <algorithm>

#include "app/journal/windows/internal/Scadenzario.h"
#include "platform/db/OpenDataset.h"

// Due dates are read and shown here, in part across years: the current year through the open
// connection, older ones through the amb_.Anno callback, where a higher number lies further back.
// Rows go into datasets held by each window and reach the grids through data sources. The plain
// viewers fill themselves in the constructor, while the detail and the comparison wait for
// Imposta. The detail can also edit and delete its rows, and the last window runs an import in one
// transaction while showing its progress.
ZEL_FORM(U_ScadenzeLibere)
ZEL_FORM(U_ScadfaControlloIncassiPagamenti)
ZEL_FORM(U_ScadenzaDettaglio)
ZEL_FORM(U_ConfrontaScadenze2anni)
ZEL_FORM(U_SistemaScadfa)

namespace zelvora {

// The ledger's shared helpers, with the names of the toolkit and the entry windows they use.
using namespace scadenzario;

// ---------------------------------------------------------------- viewers

const TWindowClass& TFScadenzeLibere::Classe() {
    using T = TFScadenzeLibere;
    static const TWindowClassOf<T> c = [] {
        TWindowClassOf<T> c("TFScadenzeLibere", zel::forms::U_ScadenzeLibere, "TShapedForm");
        c.Component("gSCADFA", &T::gSCADFA).Component("gPrecedente", &T::gPrecedente).Component("DsAnno", &T::DsAnno)
            .Component("DsPrecedente", &T::DsPrecedente);
        return c;
    }();
    return c;
}

TFScadenzeLibere::TFScadenzeLibere(TComponent* AOwner, const TAmbienteScadenzario& amb) : TShapedForm(AOwner), amb_(amb) {
    LoadForm(*this, Classe());
    // The list holds the rows with a positive ID_SCADFA_OLD, the id that the due date has in the
    // previous year's database. gPrecedente shows that older row for the line in focus.
    Lettura(amb_.Record.Connessione(),
            [&](zel::db::Transaction& tr) { anno_ = zel::db::OpenDataset(tr, "Select * From SCADFA Where ID_SCADFA_OLD>0"); });
    DsAnno->SetDataSet(&anno_);
    gSCADFA->OnCellClick = [this](TColumn&) { gSCADFAFocusedRecordChanged(); };
    // Called once directly, since no click has happened yet and the second grid would stay empty
    // until one did.
    gSCADFAFocusedRecordChanged();
}

TFScadenzeLibere::~TFScadenzeLibere() {
    // The datasets are members and are destroyed right after this body, before the base form.
    // Detaching them first keeps the data sources from pointing at objects that are gone.
    if (DsAnno) DsAnno->SetDataSet(nullptr);
    if (DsPrecedente) DsPrecedente->SetDataSet(nullptr);
}

void TFScadenzeLibere::gSCADFAFocusedRecordChanged() {
    // The data source is detached while precedente_ is replaced, and attached again at the end
    // even after an error. The grid then shows an empty dataset and not the row of an earlier
    // click.
    DsPrecedente->SetDataSet(nullptr);
    precedente_ = zel::db::Dataset();
    // An empty list or a null reference gives 0. For a line with ID_SCADFA_OLD 40, the row with
    // ID_SCADFA 40 is read from the database one step back.
    const int old = anno_.IsEmpty() || anno_.FieldByName("ID_SCADFA_OLD").IsNull()
                        ? 0
                        : anno_.FieldByName("ID_SCADFA_OLD").AsInteger();
    try {
        if (amb_.Anno)
            amb_.Anno(CartellaDi(amb_) + 1, [&](zel::db::Transaction& tr) {
                precedente_ = zel::db::OpenDataset(tr, " Select * from SCADFA where ID_SCADFA=:ID_SCADFA_OLD",
                                                   {{"ID_SCADFA_OLD", old}});
            });
    } catch (const std::exception& e) {
        Avvisa(amb_, e.what());
    }
    DsPrecedente->SetDataSet(&precedente_);
}

const TWindowClass& TFScadfacontrolloIncassiPagamenti::Classe() {
    using T = TFScadfacontrolloIncassiPagamenti;
    static const TWindowClassOf<T> c = [] {
        TWindowClassOf<T> c("TFScadfacontrolloIncassiPagamenti", zel::forms::U_ScadfaControlloIncassiPagamenti,
                            "TShapedForm");
        c.Component("gRighe", &T::gRighe).Component("DsRighe", &T::DsRighe);
        return c;
    }();
    return c;
}

TFScadfacontrolloIncassiPagamenti::TFScadfacontrolloIncassiPagamenti(TComponent* AOwner, const TAmbienteScadenzario& amb)
    : TShapedForm(AOwner) {
    LoadForm(*this, Classe());
    Lettura(amb.Record.Connessione(), [&](zel::db::Transaction& tr) {
        // Lists the due dates that refer to an entry absent from PN: a row with ID_PN_SCADFA 500
        // appears if PN has no ID_PN 500. A reference of 0 or null is filtered out.
        righe_ = zel::db::OpenDataset(
            tr,
            "Select ID_SCADFA, ID_PN, DERIVA_ANNO, CHI, SOGGETTO, SCAD, NDOC, DATDOC, IMPOR, PAGATO, ID_PN_SCADFA From "
            "P_SCADENZIARIO(Null, null,null,Null, null,Null, null) Where ((P_SCADENZIARIO.ID_PN_SCADFA>0) And "
            "(ID_PN_SCADFA Not In (Select PN.ID_PN From PN)))");
    });
    DsRighe->SetDataSet(&righe_);
}

TFScadfacontrolloIncassiPagamenti::~TFScadfacontrolloIncassiPagamenti() {
    if (DsRighe) DsRighe->SetDataSet(nullptr);
}

// ---------------------------------------------------------------- detail of a due date

const TWindowClass& TFScadenzaDettaglio::Classe() {
    using T = TFScadenzaDettaglio;
    static const TWindowClassOf<T> c = [] {
        TWindowClassOf<T> c("TFScadenzaDettaglio", zel::forms::U_ScadenzaDettaglio, "TShapedForm");
        c.On("FormClose", &T::FormClose);
        c.Component("gScadfa", &T::gScadfa).Component("gScheda", &T::gScheda).Component("DsScadfa", &T::DsScadfa)
            .Component("DsScheda", &T::DsScheda);
        return c;
    }();
    return c;
}

// In both tables ID is the position of a due date in the list, from 1, and not its ID_SCADFA. Rows
// from different years' databases can share an ID_SCADFA, and the ledger lines must attach to just
// one of them.
TFScadenzaDettaglio::TFScadenzaDettaglio(TComponent* AOwner, const TAmbienteScadenzario& amb)
    : TShapedForm(AOwner),
      amb_(amb),
      scadfa_(zel::db::Dataset::CreateInMemory({{"ID", FieldType::Integer},
                                                {"Elabora", FieldType::String, 10},
                                                {"Cancella", FieldType::String, 10},
                                                {"CARTELLA", FieldType::Integer},
                                                {"SCAD", FieldType::Date},
                                                {"DATDOC", FieldType::Date},
                                                {"NDOC", FieldType::String, 20},
                                                {"IMPOR", FieldType::Numeric, 0, 2},
                                                {"SOGGETTO", FieldType::String, 80},
                                                {"PAGATO", FieldType::Integer},
                                                {"IVA_PER_CASSA", FieldType::Integer}})),
      scheda_(zel::db::Dataset::CreateInMemory({{"ID", FieldType::Integer},
                                                {"NREG", FieldType::String, 20},
                                                {"DATREG", FieldType::Date},
                                                {"NPROT", FieldType::String, 20},
                                                {"CAUSALE", FieldType::String, 120},
                                                {"NDOCALFA", FieldType::String, 20},
                                                {"DATDOC", FieldType::Date},
                                                {"DARE", FieldType::Numeric, 0, 2},
                                                {"AVERE", FieldType::Numeric, 0, 2}})) {
    LoadForm(*this, Classe());
    gScadfa->AddColumn("Elabora", "", 60);
    gScadfa->AddColumn("Cancella", "", 60);
    gScadfa->AddColumn("SCAD", "Scadenza", 90);
    gScadfa->AddColumn("DATDOC", "Data doc", 90);
    gScadfa->AddColumn("NDOC", "N°doc", 90);
    ColonnaImporto(gScadfa, "IMPOR", "Importo", 100, false);
    gScadfa->AddColumn("SOGGETTO", "", 200);
    gScadfa->AddColumn("PAGATO", "Pagato", 50);
    gScadfa->AddColumn("IVA_PER_CASSA", "Iva per cassa", 80);
    gScheda->AddColumn("NREG", "N°reg", 70);
    gScheda->AddColumn("DATREG", "Data reg", 90);
    gScheda->AddColumn("NPROT", "n°prot", 60);
    gScheda->AddColumn("CAUSALE", "Causale", 250);
    gScheda->AddColumn("NDOCALFA", "N°doc", 90);
    gScheda->AddColumn("DATDOC", "Data doc", 90);
    ColonnaImporto(gScheda, "DARE", "Dare", 100, true);
    ColonnaImporto(gScheda, "AVERE", "Avere", 100, true);
    gScheda->SetFooterVisible(true);
    DsScadfa->SetDataSet(&scadfa_);
    DsScheda->SetDataSet(&scheda_);
    scheda_.SetMasterSource(&scadfa_, "ID", "ID");
    gScadfa->OnCellClick = [this](TColumn& c) {
        if (c.FieldName == "Elabora") Elabora();
        if (c.FieldName == "Cancella") Cancella();
    };
}

TFScadenzaDettaglio::~TFScadenzaDettaglio() {
    scheda_.SetMasterSource(nullptr, "", "");
    if (DsScadfa) DsScadfa->SetDataSet(nullptr);
    if (DsScheda) DsScheda->SetDataSet(nullptr);
}

void TFScadenzaDettaglio::Imposta(int ID_SCADFA) {
    // Asking for the due date already shown does nothing, which is why Elabora sets id_ to 0
    // before it asks for the same one again.
    if (ID_SCADFA == id_) return;
    id_ = ID_SCADFA;
    Lettura(amb_.Record.Connessione(), [&](zel::db::Transaction& tr) {
        dettaglio_ = DettaglioScadenza(tr, CartellaDi(amb_), id_, amb_.Anno);
    });
    Mostra();
}

void TFScadenzaDettaglio::Mostra() {
    scheda_.EmptyDataSet();
    scadfa_.EmptyDataSet();
    const auto data = [](const TDataNull& d) { return d ? Value(*d) : Value(); };
    int id = 0;
    for (const TRigaDettaglio& r : dettaglio_.Righe) {
        ++id;
        // The two loops must walk the list in the same order, since the counter ties them
        // together: the ledger lines of the second due date get ID 2, and the second row of
        // scadfa_ gets 2 as well.
        for (const TRigaSchedaScadenza& k : r.Scheda)
            scheda_.LoadRow({Value(id), Value(k.NREG), data(k.DATREG), Value(k.NPROT), Value(k.CAUSALE), Value(k.NDOCALFA),
                             data(k.DATDOC), Value(k.DARE), Value(k.AVERE)});
    }
    id = 0;
    for (const TRigaDettaglio& r : dettaglio_.Righe)
        scadfa_.LoadRow({Value(++id), Value("Elabora"), Value("Cancella"), Value(r.CARTELLA), data(r.R.SCAD()),
                         data(r.R.DATDOC()), Value(r.R.NDOC()), Value(r.R.IMPOR()), Value(r.SOGGETTO),
                         Value(int{r.R.PAGATO()}), Value(int{r.R.IVA_PER_CASSA()})});
    // Column 6 is SOGGETTO, counted from 0 in the order of the AddColumn calls. A column inserted
    // before it shifts the index.
    gScadfa->Columns(6).Title = dettaglio_.CHI;
    gScadfa->ColumnsChanged();
    scadfa_.First();
    scheda_.First();
}

void TFScadenzaDettaglio::Elabora() {
    // Rows are loaded in the order of dettaglio_.Righe, so record 1 is index 0. Reordering the
    // dataset alone would make this pick the wrong due date.
    const int i = scadfa_.RecNo() - 1;
    if (i < 0 || i >= static_cast<int>(dettaglio_.Righe.size())) return;
    const TRigaDettaglio& r = dettaglio_.Righe[static_cast<std::size_t>(i)];
    // A row is edited in the database it was read from, which may be an older year's.
    std::unique_ptr<TFScadenza> f = std::make_unique<TFScadenza>(nullptr, amb_);
    // ANNO counts the years back from the row's own database. For CARTELLA 1 and ANNO 1 the editor
    // looks for the entry in database 2.
    f->Imposta(r.R.ID_SCADFA(), r.R.ANNO(), r.CARTELLA);
    f->ShowModal();
    // The row may have been changed or deleted in the editor, so everything is read again. This
    // replaces dettaglio_, and r must not be used from here on.
    const int k = id_;
    id_ = 0;
    Imposta(k);
}

void TFScadenzaDettaglio::Cancella() {
    const int i = scadfa_.RecNo() - 1;
    if (i < 0 || i >= static_cast<int>(dettaglio_.Righe.size())) return;
    const TRigaDettaglio& r = dettaglio_.Righe[static_cast<std::size_t>(i)];
    // ANNO 0 means that the due date arose in the database it was read from; this window deletes
    // just the carried ones.
    if (r.R.ANNO() == 0) {
        Avvisa(amb_, "Impossibile cancellare la scadenza dall'anno di origine");
        return;
    }
    if (!Chiedi(amb_, "Cancellare la scadenza selezionata ?")) return;
    // Copied out because the erasure below invalidates r, while its test still needs both values.
    const TCartellaDati cartella = r.CARTELLA;
    const int id = r.R.ID_SCADFA();
    bool seguente = false;
    try {
        LavoraIn(amb_, cartella, [&](TAnnoSeguente& a) {
            seguente = a.Attivo();
            CancellaScadenzaAperta(a, id);
        });
    } catch (const std::exception& e) {
        Avvisa(amb_, std::string("Errore nela cancellare la scadenza !\n") + e.what());
        return;
    }
    // Its copy in the following year went with it, and leaves the list too.
    std::erase_if(dettaglio_.Righe, [&](const TRigaDettaglio& x) {
        // With database 2 and id 40, this drops that row and, if the following year took part, the
        // row of database 1 whose ID_SCADFA_OLD is 40.
        return (x.CARTELLA == cartella && x.R.ID_SCADFA() == id) ||
               (seguente && x.CARTELLA == cartella - 1 && x.R.ID_SCADFA_OLD() == id);
    });
    Mostra();
}

void TFScadenzaDettaglio::FormClose(TCloseAction& Action) { Action = caFree; }

// ---------------------------------------------------------------- a carried due date in both years

const TWindowClass& TFConfrontaScadenze2anni::Classe() {
    using T = TFConfrontaScadenze2anni;
    static const TWindowClassOf<T> c = [] {
        TWindowClassOf<T> c("TFConfrontaScadenze2anni", zel::forms::U_ConfrontaScadenze2anni, "TShapedForm");
        c.Component("gConfronto", &T::gConfronto).Component("DsConfronto", &T::DsConfronto);
        return c;
    }();
    return c;
}

TFConfrontaScadenze2anni::TFConfrontaScadenze2anni(TComponent* AOwner, const TAmbienteScadenzario& amb)
    : TShapedForm(AOwner),
      amb_(amb),
      ds_(zel::db::Dataset::CreateInMemory({{"CAMPO", FieldType::String, 30},
                                            {"DATI", FieldType::String, 100},
                                            {"ANNO1", FieldType::String, 100},
                                            {"DIVERSO", FieldType::Integer}})) {
    LoadForm(*this, Classe());
    gConfronto->AddColumn("CAMPO", "", 120);
    gConfronto->AddColumn("DATI", "Dati presenti nell'anno in corso (DATI)", 270);
    gConfronto->AddColumn("ANNO1", "Dati presenti nell'anno precedente (ANNO1)", 270);
    gConfronto->OnGetContentStyle = [](const zel::db::Dataset& r, const TColumn* c, TCellStyle& s) {
        // A differing row is red in its two value columns, and the label stays plain. DIVERSO has
        // no column of its own: it just carries the flag.
        if (c && c->FieldName != "CAMPO" && r.FieldByName("DIVERSO").AsInteger() == 1) s.Color = clRed;
    };
    DsConfronto->SetDataSet(&ds_);
}

TFConfrontaScadenze2anni::~TFConfrontaScadenze2anni() {
    if (DsConfronto) DsConfronto->SetDataSet(nullptr);
}

void TFConfrontaScadenze2anni::Imposta(int K) {
    // K is the id in the older year. The current row is found by ID_SCADFA_OLD = K and the older
    // one by ID_SCADFA = K, so both queries describe the same due date.
    if (K == k_) return;
    k_ = K;
    // The order matters: the first eight fields, Soggetto to Riff., are compared, and the rest are
    // just shown. A field inserted among them pushes Riff. out of the comparison.
    static const std::pair<const char*, const char*> campi[] = {
        {"Soggetto", "CHI"},       {"Ragione sociale", "SOGGETTO"}, {"Data documento", "DATDOC"},
        {"N° documento", "NDOC"},  {"N° protocollo", "NPROT"},      {"Data Scadenza", "SCAD"},
        {"Importo", "IMPOR"},      {"Riff.", "RIF"},                {"Iva per cassa", "IVA_PER_CASSA"},
        {"ID_PN", "ID_PN"},        {"CF", "CF"},                    {"ID_CHI", "ID_CHI"},
        {"ID_AGE", "ID_AGE"},      {"ID_PAG", "ID_PAG"}};
    const auto leggi = [](zel::db::Transaction& tr, const char* sql, int k) {
        std::vector<std::string> v;
        zel::db::Statement st(tr, sql);
        st.Set("K", k);
        // No row gives an empty list, which differs from a row with empty fields; the comparison
        // below depends on this.
        if (!st.Next()) return v;
        for (const auto& [etichetta, campo] : campi) {
            const int i = st.FindField(campo);
            // An absent or null column adds an empty text, so that position i is the same field in
            // both lists.
            if (i < 0 || st.IsNull(i)) v.emplace_back();
            else if (std::string_view(campo) == "SCAD" || std::string_view(campo) == "DATDOC")
                v.push_back(zel::DateToStr(st.GetDateTime(i)));
            else if (std::string_view(campo) == "IMPOR") v.push_back(zel::FormatCurr("#,##0.00", st.GetCurrency(i)));
            else v.push_back(zel::Trim(st.GetString(i)));
        }
        return v;
    };
    std::vector<std::string> qui, prima;
    try {
        Lettura(amb_.Record.Connessione(), [&](zel::db::Transaction& tr) {
            qui = leggi(tr, "Select * from p_scadenziario(null,null, null, null,null,null, null) Where ID_SCADFA_OLD=:K", K);
        });
        if (amb_.Anno)
            amb_.Anno(CartellaDi(amb_) + 1, [&](zel::db::Transaction& tr) {
                prima = leggi(tr, "Select * from p_scadenziario(null,null, null, null,null,null, null) Where ID_SCADFA=:K", K);
            });
    } catch (const std::exception& e) {
        Avvisa(amb_, e.what());
    }
    ds_.EmptyDataSet();
    diversi_.clear();
    for (std::size_t i = 0; i < std::size(campi); ++i) {
        const std::string a = i < qui.size() ? qui[i] : "", b = i < prima.size() ? prima[i] : "";
        // The ids are shown side by side without colour.
        const bool diverso = !prima.empty() && i < 8 && a != b;
        if (diverso) diversi_.push_back(campi[i].first);
        ds_.LoadRow({Value(campi[i].first), Value(a), Value(b), Value(diverso ? 1 : 0)});
    }
    ds_.First();
}

// ---------------------------------------------------------------- refresh of the carried subjects

const TWindowClass& TFSistemaScadfa::Classe() {
    using T = TFSistemaScadfa;
    static const TWindowClassOf<T> c = [] {
        TWindowClassOf<T> c("TFSistemaScadfa", zel::forms::U_SistemaScadfa, "TShapedForm");
        c.Component("Label1", &T::Label1);
        return c;
    }();
    return c;
}

TFSistemaScadfa::TFSistemaScadfa(TComponent* AOwner, const TAmbienteScadenzario& amb) : TShapedForm(AOwner), amb_(amb) {
    LoadForm(*this, Classe());
}

void TFSistemaScadfa::ImportaDati() {
    const TCartellaDati cartella = CartellaDi(amb_);
    // The whole refresh is one transaction on the current year. An error that ends it is not
    // caught here but passes to bRinfrescaClick, which closes this window and shows the message.
    UnitaDiLavoro(amb_.Record.Connessione(), [&](zel::db::Transaction& tr) {
        // Qualified, because the method's own name hides the free function.
        zelvora::ImportaDati(
            tr, cartella,
            [&](int n, const std::function<void(zel::db::Transaction&)>& leggi) {
                // Reads the database n years back from the open one and reports whether it could.
                // The exception is caught inside the callback, since letting it out would end the
                // refresh for the other years too.
                if (!amb_.Anno) return false;
                try {
                    amb_.Anno(cartella + n, leggi);
                    return true;
                } catch (const std::exception& e) {
                    // That year's database is out of reach: told, and the others go on.
                    Avvisa(amb_, e.what());
                    return false;
                }
            },
            [this](const std::string& t) {
                // The import keeps this thread busy, so pending messages are processed here to let
                // the new caption appear.
                Label1->SetCaption(t);
                Application().ProcessMessages();
            });
    });
}

}  // namespace zelvora
