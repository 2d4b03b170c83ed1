/*
 * Lists the tills' daily closures, turns a closure into a journal entry and edits single fiscal
 * closure records. In the list window each row of elenco_ stands for an element of chiusure_, and
 * moving to a row loads its VAT lines into iva_. Generating an entry combines the two, hands the
 * result to the entry window through Prepara and shows it modally; saving there works on the same
 * closure object, which the list then redraws. The fiscal closure window stands apart:
 * ApriChiusura fills a one-record dataset, and its save button writes that back in one
 * transaction.
 */
#include "app/pos/windows/U_RegCassaChiusure.h"

#include <memory>

#include "app/core/U_GlobaliDB.h"
#include "app/core/U_ObjComuni.h"
#include "app/core/U_ZelFunctionChiavi.h"
#include "app/core/windows/U_ApriFinestre.h"
#include "app/core/windows/U_Messaggi.h"
#include "app/core/windows/U_RegistroFinestre.h"
#include "app/documents/windows/U_DocumentiAccompagnatori.h"
#include "app/journal/U_NumerazionePN.h"
#include "app/records/U_EditorComuni.h"
#include "app/records/U_ModuliCondivisi.h"
#include "platform/core/Format.h"
#include "platform/db/Statement.h"
#include "platform/ui/Popups.h"

ZEL_FORM(U_RegCassaChiusure)
ZEL_FORM(U_RegCassaScrittura)
ZEL_FORM(U_RegCassaChiusura)

namespace zelvora {

using namespace zel::ui;
using zel::db::FieldType;
using zel::db::Value;

namespace {
// Three registrations chained by commas, run while static objects are set up;
// RegistraFinestreChiusureCassa mentions the flag so that it counts as used.
const bool registrata = (RegisterWindowClass(&TFRegCassaChiusure::Classe), RegisterWindowClass(&TFRegCassaScrittura::Classe),
                         RegisterWindowClass(&TFRegCassaChiusura::Classe), true);

constexpr const char* kImporto = "#,#0.00";

// The shared modules' settings win over those of the window environment. The result can be null,
// so callers test it.
TVariabiliDB* VarDB() {
    if (TModuliCondivisi* m = ModuliCondivisi(); m && m->Comuni().Ambiente().VarDB) return m->Comuni().Ambiente().VarDB();
    return AmbienteFinestre().VarDB;
}

// Takes the documents' connection if there is one, otherwise the windows' own. Null means that
// neither has one, and the factories below turn that into an error.
TSQLConnection* Dati() {
    if (TSQLConnection* d = AmbienteDocumenti().Documento.Rec.Dati) return d;
    return AmbienteFinestre().Dati;
}

// A missing date becomes a null field instead of a made-up day.
Value Data(const std::optional<zel::TDateTime>& d) { return d ? Value(*d) : Value(); }
// Zero and negative numbers mean "none" and are stored as null, so the cell stays blank: 12 stays
// 12, 0 becomes null.
Value Intero0(int v) { return v > 0 ? Value(v) : Value(); }

// A dialog's end: a modal one returns `r`, one shown otherwise closes.
void Fine(TForm& f, TModalResult r) {
    f.SetModalResult(r);
    if (!f.Modal()) f.Close();
}

}  // namespace

// Registers by name how each window is made. The connection is looked up when a window is opened,
// not here, so this may run before any company is open.
void RegistraFinestreChiusureCassa() {
    (void)registrata;
    RegistraFinestra("TFRegCassaChiusure", [](TComponent* owner) -> TForm* {
        TSQLConnection* d = Dati();
        if (!d) throw std::runtime_error("Nessuna azienda aperta");
        return new TFRegCassaChiusure(owner, *d);
    });
    RegistraFinestra("TFRegCassaScrittura", [](TComponent* owner) -> TForm* {
        TSQLConnection* d = Dati();
        if (!d) throw std::runtime_error("Nessuna azienda aperta");
        return new TFRegCassaScrittura(owner, *d);
    });
    RegistraFinestra("TFRegCassaChiusura", [](TComponent* owner) -> TForm* {
        TSQLConnection* d = Dati();
        if (!d) throw std::runtime_error("Nessuna azienda aperta");
        return new TFRegCassaChiusura(owner, *d);
    });
}

// ---------------------------------------------------------------- list of closures

const TWindowClass& TFRegCassaChiusure::Classe() {
    using T = TFRegCassaChiusure;
    static const TWindowClassOf<T> c = [] {
        TWindowClassOf<T> c("TFRegCassaChiusure", zel::forms::U_RegCassaChiusure, "TShapedForm");
        // The two handlers of the grid's button-like cells are not bound here: the constructor
        // calls them from OnCellClick.
        c.On("btnModificaCausaleClick", &T::btnModificaCausaleClick)
            .On("btnSalvaCausaleClick", &T::btnSalvaCausaleClick)
            .On("FormClose", &T::FormClose);
        c.Component("DsElenco", &T::DsElenco).Component("DsIva", &T::DsIva).Component("DsNomedoc", &T::DsNomedoc)
            .Component("GrigliaElenco", &T::GrigliaElenco).Component("GrigliaIva", &T::GrigliaIva)
            .Component("GrigliaCausali", &T::GrigliaCausali).Component("btnModificaCausale", &T::btnModificaCausale)
            .Component("btnSalvaCausale", &T::btnSalvaCausale);
        return c;
    }();
    return c;
}

// The ID field of elenco_ holds an index into chiusure_, not a database key. The field order of
// each dataset must match the LoadRow calls, which pass values by position.
TFRegCassaChiusure::TFRegCassaChiusure(TComponent* AOwner, TSQLConnection& dati)
    : TShapedForm(AOwner),
      dati_(dati),
      elenco_(zel::db::Dataset::CreateInMemory(
          {{"ID", FieldType::Integer}, {"STATO", FieldType::Integer}, {"DATDOC", FieldType::Date},
           {"NOMEDOC", FieldType::String, 20}, {"TOTALEGIORNO", FieldType::Numeric, 0, 2}, {"INFO", FieldType::String, 100},
           {"NREG", FieldType::Integer}, {"DATREG", FieldType::Date}, {"DESCON", FieldType::String, 30},
           {"PN_ID_PN", FieldType::Integer}})),
      ivaDs_(zel::db::Dataset::CreateInMemory({{"IV_A", FieldType::String, 30}, {"ALIVA", FieldType::Numeric, 0, 3},
                                               {"IMPONIBILE", FieldType::Numeric, 0, 2},
                                               {"IMPOSTA", FieldType::Numeric, 0, 2},
                                               {"IMPORTO", FieldType::Numeric, 0, 2}})),
      nomedoc_(zel::db::Dataset::CreateInMemory(
          {{"ID_NOMEDOC", FieldType::Integer}, {"NOMEDOC", FieldType::String, 20}, {"ID_CAUS", FieldType::Integer}})),
      caus_(zel::db::Dataset::CreateInMemory({{"ID_CAUS", FieldType::Integer}, {"DESCON", FieldType::String, 30}})) {
    LoadForm(*this, Classe());
    // This button doubles as a flag: while it is enabled, causals are being edited and
    // btnGeneraPropertiesButtonClick refuses to make an entry.
    btnSalvaCausale->SetEnabled(false);

    DsElenco->SetDataSet(&elenco_);
    TColumn& stato = GrigliaElenco->AddColumn("STATO", " ", 120);
    // Only state 1 reads as done. Null and every other value, -1 included, still offer to generate
    // the entry.
    stato.OnGetText = [](const zel::db::Field& f) {
        return !f.IsNull() && f.AsInteger() == 1 ? std::string("Fatto") : std::string("Genera scrittura");
    };
    GrigliaElenco->AddColumn("DATDOC", "Data", 80).DisplayFormat = "dd/mm/yyyy";
    GrigliaElenco->AddColumn("NOMEDOC", "Registratore cassa", 130);
    TColumn& tot = GrigliaElenco->AddColumn("TOTALEGIORNO", "Totale", 80);
    tot.DisplayFormat = kImporto;
    tot.Summary = skSum;
    GrigliaElenco->AddColumn("INFO", "Info", 120);
    GrigliaElenco->AddColumn("NREG", "N°reg", 50);
    GrigliaElenco->AddColumn("DATREG", "Data reg.", 80).DisplayFormat = "dd/mm/yyyy";
    GrigliaElenco->AddColumn("DESCON", "Causale", 120);
    TColumn& pn = GrigliaElenco->AddColumn("PN_ID_PN", "Prima nota", 60);
    pn.OnGetText = [](const zel::db::Field&) { return std::string(">>>"); };
    // Index 2 is the register name, the third column added above, and its footer counts the
    // closures. Adding a column before it would move the count.
    GrigliaElenco->Columns(2).Summary = skCount;
    GrigliaElenco->SetFooterVisible(true);
    GrigliaElenco->SetReadOnly(true);
    // Colours only, nothing is disabled by them: clicks on grey cells still reach the handlers,
    // which check state and entry number themselves.
    GrigliaElenco->OnGetContentStyle = [](const zel::db::Dataset& r, const TColumn* col, TCellStyle& s) {
        if (!col) return;
        const zel::db::Field st = r.FieldByName("STATO");
        const int stato = st.IsNull() ? 0 : st.AsInteger();
        if (col->FieldName == "INFO" && stato == -1) s.TextColor = clRed;
        // The disabled buttons: a posted row's state, an entry-less row's ">>>".
        const zel::db::Field p = r.FieldByName("PN_ID_PN");
        if ((col->FieldName == "STATO" && stato == 1) ||
            (col->FieldName == "PN_ID_PN" && (p.IsNull() || p.AsInteger() <= 0)))
            s.TextColor = clGrayText;
    };
    GrigliaElenco->OnCellClick = [this](TColumn& c) {
        if (c.FieldName == "STATO") btnGeneraPropertiesButtonClick();
        else if (c.FieldName == "PN_ID_PN") btnPrimaNotaPropertiesButtonClick();
    };
    // Rows are loaded with apertura_ set, otherwise each move of the cursor during the fill could
    // run a VAT query of its own.
    elenco_.AfterScroll = [this](zel::db::Dataset&) {
        if (apertura_) return;
        if (TChiusuraCassa* c = ChiusuraCorrente()) CaricaIva(c->DATDOC, c->ID_NOMEDOC);
    };

    DsIva->SetDataSet(&ivaDs_);
    GrigliaIva->AddColumn("IV_A", "Iva", 200);
    GrigliaIva->AddColumn("ALIVA", "Aliquota", 70).DisplayFormat = "#,#0.###";
    for (const char* c : {"IMPONIBILE", "IMPOSTA", "IMPORTO"}) {
        // The copy into a std::string makes the comparisons below compare text; on the plain
        // pointers they would compare addresses.
        const std::string n = c;
        TColumn& col = GrigliaIva->AddColumn(n, n == "IMPONIBILE" ? "Imponibile" : n == "IMPOSTA" ? "Imposta" : "Importo", 110);
        col.DisplayFormat = kImporto;
        col.Summary = skSum;
    }
    GrigliaIva->SetFooterVisible(true);
    GrigliaIva->SetReadOnly(true);

    // The registers and their takings causal, chosen among the causals of a
    // takings VAT register; a posted change is written at once.
    auto* causali = new TEditRepositoryLookupComboBoxItem(this);
    auto* dsCaus = new TDataSource(this);
    // Held until the constructor ends. It keeps the loading of nomedoc_ from writing causals back
    // and the filling of elenco_ from querying VAT lines.
    apertura_ = true;
    try {
        // The join leaves out causals without a matching register of the wanted type, and sorting
        // on the upper-case text ignores case. If the read fails, the window still opens, with no
        // causals to choose from.
        Lettura(dati_, [&](zel::db::Transaction& tr) {
            zel::db::Statement st(tr,
                                  "Select C.ID_CAUS, C.DESCON From CAUS C Join REGISTRI_IVA R On R.ID_REG = C.REIVA "
                                  "Where R.TIPO = 3 Order By Upper(C.DESCON)");
            while (st.Next()) caus_.LoadRow({st.GetInt(0), st.IsNull(1) ? Value() : Value(st.GetString(1))});
        });
    } catch (const std::exception& e) {
        MessaggioAttenzione(e.what());
    }
    dsCaus->SetDataSet(&caus_);
    // The grid keeps the causal's key in ID_CAUS and shows its description in its place.
    causali->KeyField = "ID_CAUS";
    causali->ListField = "DESCON";
    causali->SetListSource(dsCaus);
    DsNomedoc->SetDataSet(&nomedoc_);
    GrigliaCausali->AddColumn("NOMEDOC", "Registratore cassa", 110).ReadOnly = true;
    GrigliaCausali->AddColumn("ID_CAUS", "Causale", 150).RepositoryItem = causali;
    // Locked until btnModificaCausaleClick opens it for editing.
    GrigliaCausali->SetReadOnly(true);
    nomedoc_.AfterPost = [this](zel::db::Dataset& d) {
        if (!apertura_) ScriviCausale(d);
    };

    // The old single takings causal becomes every register's, once.
    if (TVariabiliDB* v = VarDB(); v && v->CausRegCassa() > 0) {
        try {
            TTransazioneDati t(dati_);
            zel::db::Statement u(t.Tr(), "Update NOMEDOC Set ID_CAUS = :C Where ID_TIPODOC = 11");
            u.Set("C", v->CausRegCassa());
            u.Execute();
            t.Commit();
            // Cleared only after the commit. If the update fails, the exception skips this line,
            // the value stays and the next opening of the window tries again.
            v->SetCausRegCassa(0);
        } catch (const std::exception& e) {
            MessaggioAttenzione(std::string("Tabella NOMEDOC\r\n") + e.what());
        }
    }
    // Read after the update above, so the grid already shows the causals it assigned.
    try {
        Lettura(dati_, [&](zel::db::Transaction& tr) {
            zel::db::Statement st(tr, "Select ID_NOMEDOC, NOMEDOC, ID_CAUS From NOMEDOC Where ID_TIPODOC = 11 Order By ID_NOMEDOC");
            while (st.Next())
                nomedoc_.LoadRow({st.GetInt(0), st.IsNull(1) ? Value() : Value(st.GetString(1)),
                                  st.IsNull(2) ? Value() : Value(st.GetInt(2))});
        });
    } catch (const std::exception& e) {
        MessaggioAttenzione(e.what());
    }
    nomedoc_.First();
    CaricaChiusure();
    apertura_ = false;
}

TFRegCassaChiusure::~TFRegCassaChiusure() {
    for (TDataSource* d : {DsElenco, DsIva, DsNomedoc})
        if (d) d->SetDataSet(nullptr);
}

// The flag is saved and put back, not simply cleared, because the constructor also calls this
// while its own hold is on. Replacing chiusure_ makes every pointer taken from ChiusuraCorrente
// invalid, so none may be kept across this call.
void TFRegCassaChiusure::CaricaChiusure() {
    const bool prima = apertura_;
    apertura_ = true;
    try {
        Lettura(dati_, [&](zel::db::Transaction& tr) { chiusure_ = ElencoChiusure(tr, 11); });
    } catch (const std::exception& e) {
        // After a failed read the list is emptied, so no closure from an earlier read can be
        // picked.
        chiusure_.clear();
        MessaggioAttenzione(e.what());
    }
    elenco_.EmptyDataSet();
    for (std::size_t i = 0; i < chiusure_.size(); ++i) {
        const TChiusuraCassa& c = chiusure_[i];
        // The position in chiusure_ goes into the ID field, which is how ChiusuraCorrente finds
        // its way back from the grid row.
        elenco_.LoadRow({static_cast<int>(i), c.STATO, c.DATDOC, c.NOMEDOC, c.TOTALEGIORNO, c.INFO, Intero0(c.NREG),
                         Data(c.DATREG), c.DESCON, Intero0(c.PN_ID_PN)});
    }
    apertura_ = prima;
    elenco_.First();
    // The VAT lines are loaded explicitly because AfterScroll does nothing while the constructor
    // holds apertura_. With no closures the VAT grid is emptied instead.
    if (TChiusuraCassa* c = ChiusuraCorrente()) CaricaIva(c->DATDOC, c->ID_NOMEDOC);
    else ivaDs_.EmptyDataSet();
}

void TFRegCassaChiusure::CaricaIva(zel::TDateTime giorno, int ID_NOMEDOC) {
    try {
        // The qualifier is needed: the method has the same name and would hide the free function
        // that does the reading.
        Lettura(dati_, [&](zel::db::Transaction& tr) { iva_ = zelvora::CaricaIva(tr, giorno, ID_NOMEDOC); });
    } catch (const std::exception& e) {
        // GeneraScrittura builds the entry from iva_, so lines of the previously selected closure
        // must not remain after a failure.
        iva_.clear();
        MessaggioAttenzione(e.what());
    }
    ivaDs_.EmptyDataSet();
    for (const TIvaCorrispettivi& r : iva_) ivaDs_.LoadRow({r.IV_A, r.ALIVA, r.IMPONIBILE, r.IMPOSTA, r.IMPORTO});
    ivaDs_.First();
}

// Gives null for an empty list or an index out of range. The pointer leads into chiusure_ itself,
// so changes made through it are kept there, but it lasts only until the list is reloaded.
TChiusuraCassa* TFRegCassaChiusure::ChiusuraCorrente() {
    if (elenco_.RecNo() < 1) return nullptr;
    const zel::db::Field id = elenco_.FieldByName("ID");
    if (id.IsNull()) return nullptr;
    // A negative number turns into a huge unsigned one, so the single comparison below rejects it
    // as well.
    const auto i = static_cast<std::size_t>(id.AsInteger());
    return i < chiusure_.size() ? &chiusure_[i] : nullptr;
}

// Copies the posting fields of one closure to its grid row without reading the database again. It
// expects `i` to be a valid index and the cursor to be on that closure's row, as it is when
// GeneraScrittura calls it.
void TFRegCassaChiusure::MostraRiga(std::size_t i) {
    const TChiusuraCassa& c = chiusure_[i];
    const int rec = elenco_.RecNo();
    elenco_.Edit();
    elenco_.FieldByName("STATO").SetValue(c.STATO);
    elenco_.FieldByName("INFO").SetValue(c.INFO);
    elenco_.FieldByName("NREG").SetValue(Intero0(c.NREG));
    elenco_.FieldByName("DATREG").SetValue(Data(c.DATREG));
    elenco_.FieldByName("DESCON").SetValue(c.DESCON);
    elenco_.FieldByName("PN_ID_PN").SetValue(Intero0(c.PN_ID_PN));
    elenco_.Post();
    // Puts the cursor back on the same record in case posting moved it.
    elenco_.SetRecNo(rec);
}

// Goes from the selected closure to a proposed entry and on to its window. Nothing is written
// here: the saving is done by the entry window when the user confirms.
void TFRegCassaChiusure::GeneraScrittura() {
    TChiusuraCassa* c = ChiusuraCorrente();
    // A closure in state 1 already has its entry, and a second one would count its takings twice.
    if (!c || c->STATO == 1) return;
    // Without its causal the register's takings have no accounts to go to.
    if (c->ID_CAUS <= 0) {
        MessaggioAttenzione("Scegliere la causale dei corrispettivi del registratore \"" + c->NOMEDOC +
                            "\" prima di generare la scrittura");
        return;
    }
    TAmbienteRecord amb;
    amb.Dati = &dati_;
    amb.Avviso = [](const std::string& t) { MessaggioAttenzione(t); };
    TScritturaCorrispettivi s;
    try {
        // iva_ belongs to the selected row, since moving the cursor loads it. Only EScritturaPN is
        // handled here; any other exception goes on to the caller.
        s = zelvora::GeneraScrittura(amb, *c, iva_);
    } catch (const EScritturaPN& e) {
        MessaggioAttenzione(e.what());
        return;
    }
    // Made for this entry and destroyed once it is closed.
    std::unique_ptr<TFRegCassaScrittura> f(new TFRegCassaScrittura(this, dati_));
    // The entry window keeps the address of this closure, so chiusure_ must not be reloaded before
    // the window is gone.
    f->Prepara(std::move(s), *c);
    f->ShowModal();
    f.reset();
    // Whether the entry was saved is read from the closure's state, not from the modal result. The
    // pointer difference gives the index: for the third closure it is 2.
    if (c->STATO == 1) MostraRiga(static_cast<std::size_t>(c - chiusure_.data()));
}

void TFRegCassaChiusure::btnGeneraPropertiesButtonClick() {
    if (btnSalvaCausale->Enabled()) {
        MessaggioAttenzione("Salvare la causale per la registrazione per generare la scrittura in prima nota");
        return;
    }
    GeneraScrittura();
}

void TFRegCassaChiusure::btnPrimaNotaPropertiesButtonClick() {
    const zel::db::Field f = elenco_.FieldByName("PN_ID_PN");
    const int id = f.IsNull() ? 0 : f.AsInteger();
    // Rows without an entry do nothing when clicked.
    if (id > 0) VerificaPrimaNotaAnno(id, 0);
}

void TFRegCassaChiusure::btnModificaCausaleClick() {
    GrigliaCausali->SetReadOnly(false);
    // Only the causal column is opened; the register name in column 0 keeps its own read-only
    // mark.
    GrigliaCausali->Columns(1).ReadOnly = false;
    btnSalvaCausale->SetEnabled(true);
    btnModificaCausale->SetEnabled(false);
}

void TFRegCassaChiusure::btnSalvaCausaleClick() {
    GrigliaCausali->HideEditor();
    // Posting a row still being edited runs ScriviCausale through AfterPost, which is where the
    // database is written. With no row in edit there is nothing to save, and the buttons just go
    // back to their resting state.
    if (nomedoc_.State() == zel::db::DataSetState::Edit) nomedoc_.Post();
    GrigliaCausali->SetReadOnly(true);
    btnSalvaCausale->SetEnabled(false);
    btnModificaCausale->SetEnabled(true);
}

// Runs after each posted row of the causals grid once the window is open, in its own transaction.
void TFRegCassaChiusure::ScriviCausale(zel::db::Dataset& d) {
    try {
        TTransazioneDati t(dati_);
        zel::db::Statement u(t.Tr(), "Update NOMEDOC Set ID_CAUS = :C Where ID_NOMEDOC = :N");
        const zel::db::Field c = d.FieldByName("ID_CAUS");
        // An emptied choice is written as null, which takes the causal away from the register.
        u.Set("C", c.IsNull() ? Value() : Value(c.AsInteger()));
        u.Set("N", d.FieldByName("ID_NOMEDOC").AsInteger());
        u.Execute();
        t.Commit();
    } catch (const std::exception& e) {
        MessaggioAttenzione(std::string("Tabella NOMEDOC\r\n") + e.what());
        return;
    }
    // The closures carry their register's causal, which GeneraScrittura checks, so they are read
    // again. After a failed write they are left as they were.
    CaricaChiusure();
}

void TFRegCassaChiusure::FormClose(TCloseAction& Action) { Action = caFree; }

// ---------------------------------------------------------------- the takings entry

const TWindowClass& TFRegCassaScrittura::Classe() {
    using T = TFRegCassaScrittura;
    static const TWindowClassOf<T> c = [] {
        TWindowClassOf<T> c("TFRegCassaScrittura", zel::forms::U_RegCassaScrittura, "TShapedForm");
        c.On("btnSalvaClick", &T::btnSalvaClick).On("btnAnnullaClick", &T::btnAnnullaClick)
            .On("FormKeyDown", &T::FormKeyDown).On("FormClose", &T::FormClose);
        c.Component("DATREG", &T::DATREG).Component("CAUSALE_DES", &T::CAUSALE_DES)
            .Component("REGISTRO_IVA", &T::REGISTRO_IVA).Component("CAUSALE", &T::CAUSALE)
            .Component("DsPNCONT", &T::DsPNCONT).Component("DsREIV", &T::DsREIV)
            .Component("GrigliaPNCONT", &T::GrigliaPNCONT).Component("GrigliaREIV", &T::GrigliaREIV)
            .Component("Sbilancio", &T::Sbilancio).Component("btnSalva", &T::btnSalva)
            .Component("btnAnnulla", &T::btnAnnulla);
        return c;
    }();
    return c;
}

// Fills no data: the grids stay empty until Prepara is called. DARAV is in the dataset but has no
// column, as it only tells the painting below which side a row is on.
TFRegCassaScrittura::TFRegCassaScrittura(TComponent* AOwner, TSQLConnection& dati)
    : TShapedForm(AOwner),
      dati_(dati),
      pncont_(zel::db::Dataset::CreateInMemory({{"DARAV", FieldType::String, 1}, {"CCO", FieldType::String, 10},
                                                {"DES", FieldType::String, 124}, {"DARE", FieldType::Numeric, 0, 2},
                                                {"AVERE", FieldType::Numeric, 0, 2}})),
      reiv_(zel::db::Dataset::CreateInMemory({{"IV_A", FieldType::String, 30}, {"IMPONIBILE", FieldType::Numeric, 0, 2},
                                              {"IMPOSTA", FieldType::Numeric, 0, 2},
                                              {"IMPORTO", FieldType::Numeric, 0, 2}})) {
    LoadForm(*this, Classe());
    DsPNCONT->SetDataSet(&pncont_);
    GrigliaPNCONT->AddColumn("CCO", "N°Conto", 90);
    GrigliaPNCONT->AddColumn("DES", "Descrizione", 360);
    for (const char* c : {"DARE", "AVERE"}) {
        TColumn& col = GrigliaPNCONT->AddColumn(c, c, 120);
        col.DisplayFormat = kImporto;
        col.Summary = skSum;
    }
    // Greys the amount cell on the side a row does not use: a row marked "D" has its AVERE cell
    // greyed, one marked "A" its DARE cell.
    GrigliaPNCONT->OnGetContentStyle = [](const zel::db::Dataset& r, const TColumn* col, TCellStyle& s) {
        if (!col) return;
        const std::string da = r.FieldByName("DARAV").AsString();
        if ((col->FieldName == "DARE" && da == "A") || (col->FieldName == "AVERE" && da == "D")) {
            // The style is looked up once, the first time such a cell is painted, and then kept
            // for the rest of the run. Without it the cell keeps its usual colours.
            static const std::optional<TStile> grigio = StileComune("StileGrigio", TColoriGriglia{});
            if (grigio) {
                s.Color = grigio->Sfondo;
                s.TextColor = grigio->Testo;
            }
        }
    };
    DsREIV->SetDataSet(&reiv_);
    GrigliaREIV->AddColumn("IV_A", "Tipo iva", 300);
    for (const auto& [c, t] : {std::pair{"IMPONIBILE", "Imponibile"}, {"IMPOSTA", "Imposta detraibile"}, {"IMPORTO", "Totale"}}) {
        TColumn& col = GrigliaREIV->AddColumn(c, t, 130);
        col.DisplayFormat = kImporto;
        col.Summary = skSum;
    }
    for (TDBGrid* g : {GrigliaPNCONT, GrigliaREIV}) {
        g->SetFooterVisible(true);
        g->SetReadOnly(true);
    }
}

// Both datasets are members and are destroyed before the base form's components, so the data
// sources are detached first.
TFRegCassaScrittura::~TFRegCassaScrittura() {
    for (TDataSource* d : {DsPNCONT, DsREIV})
        if (d) d->SetDataSet(nullptr);
}

// Must come before the window is shown. The entry is taken over, but the closure is only pointed
// to, so it has to stay in place until this window is destroyed.
void TFRegCassaScrittura::Prepara(TScritturaCorrispettivi s, TChiusuraCassa& chiusura) {
    s_ = std::move(s);
    chiusura_ = &chiusura;
    DATREG->SetText(zel::DateToStr(s_.DATREG));
    CAUSALE_DES->SetText(s_.CAUSALE);
    REGISTRO_IVA->SetText(s_.REGISTRO_IVA);
    // The same text goes into two boxes, but SalvaScrittura reads only this one back.
    CAUSALE->SetText(s_.CAUSALE);
    pncont_.EmptyDataSet();
    for (const TRigaCorrispettivi& r : s_.PNCONT) pncont_.LoadRow({r.DARAV, r.CCO, r.DES, r.DARE(), r.AVERE()});
    pncont_.First();
    reiv_.EmptyDataSet();
    for (const TIvaCorrispettivi& r : s_.REIV) reiv_.LoadRow({r.IV_A, r.IMPONIBILE, r.IMPOSTA, r.IMPORTO});
    reiv_.First();
    // An entry whose sides differ is not posted: the figures say by how much.
    const bool pari = s_.Pareggia();
    btnSalva->SetEnabled(pari);
    Sbilancio->SetCaption(pari ? std::string()
                               : "Dare " + zel::FormatCurr(kImporto, s_.TotDARE()) + " e avere " +
                                     zel::FormatCurr(kImporto, s_.TotAVERE()) +
                                     " non coincidono: la scrittura non può essere salvata");
}

// Returns true only when the entry was written. On failure the user gets a message and the window
// stays open, so the text can be changed and saved again.
bool TFRegCassaScrittura::SalvaScrittura() {
    if (!chiusura_) return false;
    // Takes over what the user typed, cut to 120 bytes: of a 130-byte text the last 10 are
    // dropped, a shorter one is kept whole.
    s_.CAUSALE = CAUSALE->Text().substr(0, 120);
    try {
        zelvora::SalvaScrittura(dati_, s_, *chiusura_);
    } catch (const EScritturaPN& e) {
        MessaggioAttenzione(e.what());
        return false;
    } catch (const std::exception& e) {
        MessaggioAttenzione("Errore si inserimento in PN");
        MessaggioDebug(e.what());
        return false;
    }
    return true;
}

void TFRegCassaScrittura::btnSalvaClick() {
    if (SalvaScrittura()) Fine(*this, mrOk);
}

void TFRegCassaScrittura::btnAnnullaClick() { Fine(*this, mrCancel); }

void TFRegCassaScrittura::FormKeyDown(Word& Key, TShiftState) {
    if (Key == VK_ESCAPE) {
        // Clearing the key marks it as used, so nothing else acts on the same Escape.
        Key = 0;
        btnAnnullaClick();
    }
}

// Shown modally, the window belongs to the unique_ptr in GeneraScrittura, so it is only hidden:
// freeing it here as well would destroy it twice. Shown otherwise, it has to free itself.
void TFRegCassaScrittura::FormClose(TCloseAction& Action) { Action = Modal() ? caHide : caFree; }

// ---------------------------------------------------------------- the fiscal closure

namespace {
// The single list behind the dataset, the Select and the write. Each name is also a column name of
// CASSA_CHIUSURA_FISCALE and a parameter name, so a field added here reaches all three and must
// exist in the table.
zel::db::FieldDefs CampiChiusura() {
    zel::db::FieldDefs d{{"ID_CASSA_CHIUSURA_FISCALE", FieldType::Integer}, {"ID_NOMEDOC", FieldType::Integer},
                         {"DATA", FieldType::Date}, {"ORA", FieldType::Time}};
    for (const char* c : {"CORRISPETTIVI_GIORNO", "NOTE_CREDITO_GIORNO", "STORNI", "RETTIFICHE", "RESI", "SCONTI",
                          "MAGGIORAZIONI"})
        d.push_back({c, FieldType::Numeric, 0, 2});
    for (const char* c : {"SCO_FIS_NON_RISCOSSI", "SCO_FIS_ANNULLATI", "SCO_FIS_NUMERO", "SCO_NON_FISCALE", "NUM_FATTURE"})
        d.push_back({c, FieldType::Integer});
    d.push_back({"TOT_FATTURE", FieldType::Numeric, 0, 2});
    return d;
}
}  // namespace

const TWindowClass& TFRegCassaChiusura::Classe() {
    using T = TFRegCassaChiusura;
    static const TWindowClassOf<T> c = [] {
        TWindowClassOf<T> c("TFRegCassaChiusura", zel::forms::U_RegCassaChiusura, "TShapedForm");
        c.On("btnSalvaClick", &T::btnSalvaClick).On("btnAnnullaClick", &T::btnAnnullaClick)
            .On("FormCloseQuery", &T::FormCloseQuery).On("FormKeyDown", &T::FormKeyDown)
            .On("FormClose", &T::FormClose);
        c.Component("Chiave", &T::Chiave).Component("Cassa", &T::Cassa).Component("DsChiusura", &T::DsChiusura)
            .Component("btnSalva", &T::btnSalva).Component("btnAnnulla", &T::btnAnnulla);
        return c;
    }();
    return c;
}

// Opens no record: ApriChiusura has to be called before there is anything to edit or save.
TFRegCassaChiusura::TFRegCassaChiusura(TComponent* AOwner, TSQLConnection& dati)
    : TShapedForm(AOwner), dati_(dati), rec_(zel::db::Dataset::CreateInMemory(CampiChiusura())) {
    LoadForm(*this, Classe());
    DsChiusura->SetDataSet(&rec_);
    try {
        Lettura(dati_, [&](zel::db::Transaction& tr) {
            zel::db::Statement st(tr, "Select ID_NOMEDOC, NOMEDOC From NOMEDOC Where ID_TIPODOC = 11 Order By ID_NOMEDOC");
            while (st.Next()) {
                // casse_ and the list's items grow together, so an item's position finds its key.
                // A register without a name still gets an empty item, otherwise all later
                // positions would be off by one.
                casse_.push_back(st.GetInt(0));
                Cassa->Items().Add(st.IsNull(1) ? std::string() : st.GetString(1));
            }
        });
    } catch (const std::exception& e) {
        MessaggioAttenzione(e.what());
    }
}

TFRegCassaChiusura::~TFRegCassaChiusura() {
    if (DsChiusura) DsChiusura->SetDataSet(nullptr);
}

// Gives 0 when no register is chosen, which btnSalvaClick then stores as null.
int TFRegCassaChiusura::ID_NOMEDOC() const {
    const int i = Cassa->ItemIndex();
    return i >= 0 && i < static_cast<int>(casse_.size()) ? casse_[static_cast<std::size_t>(i)] : 0;
}

void TFRegCassaChiusura::SetID_NOMEDOC(int ID) {
    // Cleared first, so a key that is not in the list leaves no register chosen instead of the
    // previous one.
    Cassa->SetItemIndex(-1);
    for (std::size_t i = 0; i < casse_.size(); ++i)
        if (casse_[i] == ID) Cassa->SetItemIndex(static_cast<int>(i));
}

// Pass -1 for a new closure, otherwise the key of an existing one. Read errors are not caught here
// and reach the caller.
void TFRegCassaChiusura::ApriChiusura(int ID) {
    // A record still being edited is dropped without asking before the dataset is emptied.
    if (rec_.State() != zel::db::DataSetState::Browse && rec_.Active()) rec_.Cancel();
    rec_.EmptyDataSet();
    if (ID == -1) {
        rec_.Append();
        Chiave->SetCaption("Nuova chiusura");
        return;
    }
    const zel::db::FieldDefs campi = CampiChiusura();
    std::string sql = "Select ";
    // Columns are read in the order of CampiChiusura, so column k of the result belongs to field k
    // of the dataset. The separator goes before every name but the first.
    for (std::size_t i = 0; i < campi.size(); ++i) sql += (i ? ", " : "") + campi[i].name;
    sql += " From CASSA_CHIUSURA_FISCALE Where ID_CASSA_CHIUSURA_FISCALE = :K";
    Lettura(dati_, [&](zel::db::Transaction& tr) {
        zel::db::Statement st(tr, sql);
        st.Set("K", ID);
        if (st.Next()) {
            std::vector<Value> v;
            for (std::size_t i = 0; i < campi.size(); ++i) {
                const int k = static_cast<int>(i);
                // Null is tested before the type, so an empty column stays null instead of turning
                // into 0. Dates and times share the last branch.
                if (st.IsNull(k)) v.emplace_back();
                else if (campi[i].type == FieldType::Integer) v.emplace_back(st.GetInt(k));
                else if (campi[i].type == FieldType::Numeric) v.emplace_back(st.GetCurrency(k));
                else v.emplace_back(st.GetDateTime(k));
            }
            rec_.LoadRow(std::move(v));
        }
    });
    rec_.First();
    SetID_NOMEDOC(rec_.FieldByName("ID_NOMEDOC").IsNull() ? 0 : rec_.FieldByName("ID_NOMEDOC").AsInteger());
    Chiave->SetCaption(std::to_string(ID));
    // The record is left in edit state because btnSalvaClick treats a record in browse state as
    // having nothing to save.
    rec_.Edit();
}

// Writes the record and closes the window; on an error the window stays open with what was typed.
void TFRegCassaChiusura::btnSalvaClick() {
    if (rec_.State() == zel::db::DataSetState::Browse || !rec_.Active()) {
        Fine(*this, mrCancel);
        return;
    }
    // The register is chosen in a plain list that is not tied to the dataset, so its key has to be
    // copied in before posting.
    rec_.FieldByName("ID_NOMEDOC").SetValue(Intero0(ID_NOMEDOC()));
    const zel::db::FieldDefs campi = CampiChiusura();
    try {
        TTransazioneDati t(dati_);
        zel::db::Field k = rec_.FieldByName("ID_CASSA_CHIUSURA_FISCALE");
        // Only a new record gets a key, taken within the same transaction as the write. The key
        // stays in the record, so a second attempt after an error uses it again.
        if (k.IsNull() || k.AsInteger() <= 0) k.SetValue(Pk(t.Tr(), "ID_CASSA_CHIUSURA_FISCALE"));
        rec_.Post();
        std::string nomi, valori;
        for (std::size_t i = 0; i < campi.size(); ++i) {
            nomi += (i ? ", " : "") + campi[i].name;
            // Builds the two lists side by side, as in "ID_NOMEDOC, DATA" and ":ID_NOMEDOC,
            // :DATA", which is why the values can be set by field name below.
            valori += (i ? ", :" : ":") + campi[i].name;
        }
        // One statement serves both cases: a row with the same key is updated, otherwise a new one
        // is inserted.
        zel::db::Statement u(t.Tr(), "Update Or Insert Into CASSA_CHIUSURA_FISCALE (" + nomi + ") Values (" + valori +
                                         ") Matching (ID_CASSA_CHIUSURA_FISCALE)");
        for (const auto& c : campi) u.Set(c.name, rec_.FieldByName(c.name).AsValue());
        u.Execute();
        t.Commit();
    } catch (const std::exception& e) {
        // The post above may already have gone through when the database fails. Back in edit
        // state, the record can be saved again and FormCloseQuery still sees it as unsaved.
        if (rec_.State() == zel::db::DataSetState::Browse) rec_.Edit();
        MessaggioAttenzione(e.what());
        return;
    }
    Fine(*this, mrOk);
}

void TFRegCassaChiusura::btnAnnullaClick() {
    // The edit has to be dropped before closing, since FormCloseQuery refuses to close while the
    // record is in edit or insert state.
    if (rec_.Active() && rec_.State() != zel::db::DataSetState::Browse) rec_.Cancel();
    Fine(*this, mrCancel);
}

// Saving and cancelling both leave the record in browse state first, so this stops only other ways
// of closing, such as Escape.
void TFRegCassaChiusura::FormCloseQuery(bool& CanClose) {
    if (rec_.State() == zel::db::DataSetState::Edit || rec_.State() == zel::db::DataSetState::Insert) {
        CanClose = false;
        MessaggioAttenzione("Salvare le modifiche prima di chiudere la finestra !");
    }
}

void TFRegCassaChiusura::FormKeyDown(Word& Key, TShiftState) {
    if (Key == VK_ESCAPE) {
        Key = 0;
        // Escape asks to close and does not cancel, so FormCloseQuery can hold the window while
        // there are unsaved changes.
        Close();
    }
}

void TFRegCassaChiusura::FormClose(TCloseAction& Action) { Action = caFree; }

}  // namespace zelvora
