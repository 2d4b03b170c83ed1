/*
 * Lets the user edit one export bridge: its settings row, held in riga_, and four mapping tables
 * held in in-memory datasets bound to the grids. SetID_BRIDGE must run first; it reads the row,
 * has Carica fill the datasets and unlocks the window for browsing. From then on a grid edit
 * travels from the dataset's Post through the hooks set by Collega to Scrivi and the database,
 * while folder, notes and company code wait for cxSalvaClick. The flag carica_ marks changes made
 * by the code itself, so the hooks ignore them, and stato_ decides what can be edited.
 */
#include "app/journal/windows/U_BridgeFinestra.h"

#include "app/core/windows/U_Messaggi.h"
#include "app/core/windows/U_RegistroFinestre.h"
#include "platform/core/Format.h"
#include "platform/core/Text.h"
#include "platform/db/Statement.h"
#include "platform/ui/Dialogs.h"

ZEL_FORM(U_Bridge)

namespace zelvora {

using namespace zel::ui;
using zel::db::FieldType;
using zel::db::Value;

namespace {
// Runs while the program's statics are initialised; the comma expression only leaves a bool to
// hold. The address of Classe is passed, not its result, so this expression does not itself build
// the description.
const bool registrata = (RegisterWindowClass(&TFBridge::Classe), true);

// Campo and Testo are opposites: a null field reads as an empty string, and an empty string goes
// back into a dataset as null, so a blank code has one form in the datasets. Intero turns a null
// key into 0, which Scrivi takes as "not yet written".
std::string Campo(const zel::db::Field& f) { return f.IsNull() ? std::string() : f.AsString(); }
int Intero(const zel::db::Field& f) { return f.IsNull() ? 0 : f.AsInteger(); }
Value Testo(const std::string& s) { return s.empty() ? Value() : Value(s); }
}  // namespace

// The cast gives null both when no window was created and when the name yields another type, so
// one test covers both. The bridge is loaded before Show, so the window appears already filled.
// FormClose asks for the form to be freed, so callers must not keep the pointer beyond the
// window's closing.
TFBridge* ApriMappeBridge(int ponte) {
    auto* f = dynamic_cast<TFBridge*>(CreaFinestraNuova("TFBridge"));
    if (!f) {
        MessaggioAttenzione("FBridge non registrata");
        return nullptr;
    }
    f->SetID_BRIDGE(ponte);
    f->Show();
    return f;
}

// Ties the names used by the layout to members of this class: handlers through On, controls
// through Component. The strings must match the layout, so renaming on one side needs the same
// change on the other. The static local is built on the first call and shared by later ones.
const TWindowClass& TFBridge::Classe() {
    using T = TFBridge;
    static const TWindowClassOf<T> c = [] {
        TWindowClassOf<T> c("TFBridge", zel::forms::U_Bridge, "TShapedForm");
        c.On("FormKeyDown", &T::FormKeyDown).On("FormCloseQuery", &T::FormCloseQuery).On("FormClose", &T::FormClose)
            .On("DirKeyDown", &T::DirKeyDown).On("btnCAUSALIclick", &T::btnCAUSALIclick).On("btnIVAclick", &T::btnIVAclick)
            .On("btnSottoconticlick", &T::btnSottoconticlick).On("cxbCAUSALIClick", &T::cxbCAUSALIClick)
            .On("cxbIVAClick", &T::cxbIVAClick).On("cxbSOTTOCONTIClick", &T::cxbSOTTOCONTIClick)
            .On("cxEsportaSQLITEClick", &T::cxEsportaSQLITEClick).On("cxImportaSQLITEClick", &T::cxImportaSQLITEClick)
            .On("cxModificaClick", &T::cxModificaClick).On("cxSalvaClick", &T::cxSalvaClick)
            .On("BRIDGEMODALITAChange", &T::BRIDGEMODALITAChange).On("AggiungiCausaleExpClick", &T::AggiungiCausaleExpClick)
            .On("EliminaCausaleExpClick", &T::EliminaCausaleExpClick).On("EliminaRigaClick", &T::EliminaRigaClick);
        c.Component("BRIDGE", &T::BRIDGE).Component("DIR_SALVATAGGIO", &T::DIR_SALVATAGGIO).Component("DITTA", &T::DITTA)
            .Component("LabDitta", &T::LabDitta).Component("NOTE", &T::NOTE).Component("MODALITA", &T::MODALITA)
            .Component("cxEsportaSQLITE", &T::cxEsportaSQLITE).Component("cxImportaSQLITE", &T::cxImportaSQLITE)
            .Component("cxModifica", &T::cxModifica).Component("cxSalva", &T::cxSalva).Component("cxElimina", &T::cxElimina)
            .Component("cxAggiungiCausaleExp", &T::cxAggiungiCausaleExp)
            .Component("cxEliminaCausaleExp", &T::cxEliminaCausaleExp).Component("btnCAUSALI", &T::btnCAUSALI)
            .Component("btnIVA", &T::btnIVA).Component("btnSottoconti", &T::btnSottoconti)
            .Component("cxbCAUSALI", &T::cxbCAUSALI).Component("cxbIVA", &T::cxbIVA)
            .Component("cxbSOTTOCONTI", &T::cxbSOTTOCONTI).Component("Pagine", &T::Pagine)
            .Component("PagCausali", &T::PagCausali).Component("PagIva", &T::PagIva)
            .Component("PagSottoconti", &T::PagSottoconti).Component("DsCausali", &T::DsCausali)
            .Component("DsIva", &T::DsIva).Component("DsSottoconti", &T::DsSottoconti)
            .Component("DsCausaliExp", &T::DsCausaliExp).Component("GrCausali", &T::GrCausali)
            .Component("GrIva", &T::GrIva).Component("GrSottoconti", &T::GrSottoconti)
            .Component("GrCausaliExp", &T::GrCausaliExp);
        return c;
    }();
    return c;
}

// The order of the fields matters in these definitions. The first field of each mapping dataset is
// its database key, read as Fields(0) by Scrivi and the delete hook, and Carica fills rows by
// position, so a moved or added field needs the same change there.
TFBridge::TFBridge(TComponent* AOwner, const TAmbienteRecord& amb)
    : TShapedForm(AOwner),
      amb_(amb),
      bc_(amb, [](const std::string& t) { MessaggioAttenzione(t); }),
      causali_(zel::db::FieldDefs{{"ID_BRIDGE_CAUSALI", FieldType::Integer},
                                  {"ID_CAUS", FieldType::Integer},
                                  {"DESCON", FieldType::String, 30},
                                  {"CAUSALE_EXPORT_DARE", FieldType::String, 10},
                                  {"CAUSALE_EXPORT_AVERE", FieldType::String, 10}}),
      iva_(zel::db::FieldDefs{{"ID_BRIDGE_IVA", FieldType::Integer},
                              {"ID_IVA", FieldType::Integer},
                              {"ALIVA", FieldType::String, 10},
                              {"IV_A", FieldType::String, 30},
                              {"IVA_EXPORT", FieldType::String, 10}}),
      conti_(zel::db::FieldDefs{{"ID_BRIDGE_SOTTOCONTI", FieldType::Integer},
                                {"CCO", FieldType::String, 10},
                                {"DES", FieldType::String, 124},
                                {"CCO_EXPORT_DARE", FieldType::String, 20},
                                {"CCO_EXPORT_AVERE", FieldType::String, 20}}),
      exp_(zel::db::FieldDefs{{"ID_BRIDGE_CAUSALI_EXP", FieldType::Integer},
                              {"ID_CAUS", FieldType::Integer},
                              {"DESCON", FieldType::String, 30}}),
      listaCausali_(zel::db::FieldDefs{{"ID_CAUS", FieldType::Integer}, {"DESCON", FieldType::String, 30}}) {
    (void)registrata;
    // The control pointers are null until the layout is loaded, and the code below dereferences
    // them, so this has to come first.
    LoadForm(*this, Classe());
    SetMinWidth(600);
    SetMinHeight(500);
    // With the tabs hidden, pages are changed by the three btn handlers.
    for (TTabSheet* p : {PagCausali, PagIva, PagSottoconti}) p->SetTabVisible(false);
    Pagine->SetActivePage(PagCausali);
    DsCausali->SetDataSet(&causali_);
    DsIva->SetDataSet(&iva_);
    DsSottoconti->SetDataSet(&conti_);
    DsCausaliExp->SetDataSet(&exp_);
    // Columns holding the program's own data are read-only; only the export codes can be typed.
    // SetID_BRIDGE reaches the DARE and AVERE columns by index (1 and 2 here, 2 and 3 for the
    // accounts), so inserting or reordering columns means changing those numbers too.
    GrCausali->AddColumn("DESCON", "Causale Zel", 250).ReadOnly = true;
    GrCausali->AddColumn("CAUSALE_EXPORT_DARE", "Causale exp DARE", 150);
    GrCausali->AddColumn("CAUSALE_EXPORT_AVERE", "Causale exp AVERE", 150);
    GrIva->AddColumn("ALIVA", "Iva Zel", 100).ReadOnly = true;
    GrIva->AddColumn("IV_A", "Aliq. iva", 250).ReadOnly = true;
    GrIva->AddColumn("IVA_EXPORT", "Iva Export.", 150);
    GrSottoconti->AddColumn("CCO", "sottoconto Zel", 120).ReadOnly = true;
    GrSottoconti->AddColumn("DES", "Descrizione", 250).ReadOnly = true;
    GrSottoconti->AddColumn("CCO_EXPORT_DARE", "Sottoconto Exp DARE", 150);
    GrSottoconti->AddColumn("CCO_EXPORT_AVERE", "Sottoconto Exp AVERE", 150);
    // The chosen causals are picked from the causal list; the description follows.
    try {
        Lettura(amb_.Connessione(), [&](zel::db::Transaction& tr) {
            zel::db::Statement st(tr, "Select ID_CAUS, DESCON From CAUS Where ID_CAUS > 0 Order By DESCON");
            while (st.Next()) listaCausali_.LoadRow({st.GetInt(0), st.IsNull(1) ? Value() : Value(st.GetString(1))});
        });
    } catch (const std::exception& e) {
        // A failed read is shown but does not stop the window: the pick list just stays short or
        // empty, and the rest of the constructor still runs.
        MessaggioAttenzione(e.what());
    }
    listaCausali_.First();
    dsListaCausali_ = new TDataSource(this);
    dsListaCausali_->SetDataSet(&listaCausali_);
    lkCausale_ = new TEditRepositoryItem(this, ekLookupComboBox);
    lkCausale_->SetKeyField("ID_CAUS");
    lkCausale_->SetListField("DESCON");
    lkCausale_->SetListSource(dsListaCausali_);
    lkCausale_->SetImmediatePost(true);
    GrCausaliExp->AddColumn("ID_CAUS", "Causali", 260).RepositoryItem = lkCausale_;
    // Keeps the description in step with the causal picked. A key that is null, not positive or
    // not in the list clears DESCON to null. During a load the row already carries its
    // description, so nothing is looked up.
    exp_.FieldByName("ID_CAUS").SetOnChange([this](zel::db::Field f) {
        if (carica_) return;
        const int k = Intero(f);
        std::string des;
        if (k > 0 && listaCausali_.Locate("ID_CAUS", Value(k))) des = Campo(listaCausali_.FieldByName("DESCON"));
        exp_.FieldByName("DESCON").SetValue(Testo(des));
    });
    // Only the four mapping datasets are linked to the database; listaCausali_ is a pick list and
    // is not written back.
    Collega(causali_, TTabellaMappa::Causali);
    Collega(iva_, TTabellaMappa::Iva);
    Collega(conti_, TTabellaMappa::Sottoconti);
    Collega(exp_, TTabellaMappa::CausaliExp);
    // Keeps editing and the Modifica button disabled until SetID_BRIDGE has loaded a bridge.
    SetStato(TStato::stClose);
}

// The datasets are members, so they are destroyed before the base form. dsListaCausali_ is owned
// by the form, and a source still attached at that point would refer to a dataset that is gone;
// detaching them here avoids that.
TFBridge::~TFBridge() {
    for (TDataSource* d : {DsCausali, DsIva, DsSottoconti, DsCausaliExp, dsListaCausali_})
        if (d) d->SetDataSet(nullptr);
}

// CausaliExp leaves the switch for the final return, so the function returns a dataset on every
// path.
zel::db::Dataset& TFBridge::Dati(TTabellaMappa t) {
    switch (t) {
    case TTabellaMappa::Causali: return causali_;
    case TTabellaMappa::Iva: return iva_;
    case TTabellaMappa::Sottoconti: return conti_;
    case TTabellaMappa::CausaliExp: break;
    }
    return exp_;
}

// Each row posted or deleted reaches the database at once.
void TFBridge::Collega(zel::db::Dataset& d, TTabellaMappa t) {
    d.AfterPost = [this, t](zel::db::Dataset& ds) {
        if (!carica_) Scrivi(ds, t);
    };
    // The key has to be taken before the delete, while the row is still current. A key of 0 means
    // the row never reached the database, so there is nothing to remove there. An exception from
    // the database is not handled here, unlike in Scrivi, and passes out of the hook.
    d.BeforeDelete = [this, t](zel::db::Dataset& ds) {
        if (carica_) return;
        const int id = Intero(ds.Fields(0));
        if (id <= 0) return;
        UnitaDiLavoro(amb_.Connessione(), [&](zel::db::Transaction& tr) { CancellaMappa(tr, t, id); });
    };
}

// Copies the current row into a TMappa and writes it in a transaction of its own. An error is
// shown and ends the method before the key is touched.
void TFBridge::Scrivi(zel::db::Dataset& d, TTabellaMappa t) {
    TMappa m;
    m.ID = Intero(d.Fields(0));
    switch (t) {
    case TTabellaMappa::Causali:
        m.ID_CAUS = Intero(d.FieldByName("ID_CAUS"));
        m.DARE = Campo(d.FieldByName("CAUSALE_EXPORT_DARE")), m.AVERE = Campo(d.FieldByName("CAUSALE_EXPORT_AVERE"));
        break;
    case TTabellaMappa::Iva:
        // VAT has a single export code, carried in DARE; Carica reads it back from the same
        // member.
        m.ID_IVA = Intero(d.FieldByName("ID_IVA")), m.DARE = Campo(d.FieldByName("IVA_EXPORT"));
        break;
    case TTabellaMappa::Sottoconti:
        m.CCO = Campo(d.FieldByName("CCO"));
        m.DARE = Campo(d.FieldByName("CCO_EXPORT_DARE")), m.AVERE = Campo(d.FieldByName("CCO_EXPORT_AVERE"));
        break;
    case TTabellaMappa::CausaliExp: m.ID_CAUS = Intero(d.FieldByName("ID_CAUS")); break;
    }
    int id = 0;
    try {
        UnitaDiLavoro(amb_.Connessione(), [&](zel::db::Transaction& tr) {
            id = ScriviMappa(tr, static_cast<TBridge>(idBridge_), t, m);
        });
    } catch (const std::exception& e) {
        MessaggioAttenzione(e.what());
        return;
    }
    if (m.ID <= 0) {
        // The new row keeps the key it was written with.
        carica_ = true;
        // This second Post fires AfterPost again, and carica_ is what stops it from calling Scrivi
        // once more. For example, a row posted with a null key has m.ID 0; if ScriviMappa returns
        // 57, the row now holds 57 and its next post is written under that key instead of as a new
        // row.
        d.Edit();
        d.Fields(0).SetValue(id);
        d.Post();
        carica_ = false;
    }
}

// Replaces the dataset's rows with those stored for the current bridge, so idBridge_ must be set
// beforehand. A row still being edited is cancelled, not posted, and its changes are dropped. If
// the read fails, the message is shown and the grid is left empty.
void TFBridge::Carica(TTabellaMappa t) {
    zel::db::Dataset& d = Dati(t);
    carica_ = true;
    if (d.State() != zel::db::DataSetState::Browse) d.Cancel();
    d.EmptyDataSet();
    std::vector<TMappa> righe;
    try {
        Lettura(amb_.Connessione(), [&](zel::db::Transaction& tr) {
            righe = LeggiMappe(tr, static_cast<TBridge>(idBridge_), t);
        });
    } catch (const std::exception& e) {
        MessaggioAttenzione(e.what());
    }
    // Values go in by position and must follow the field order given in the constructor.
    for (const TMappa& m : righe) switch (t) {
        case TTabellaMappa::Causali: d.LoadRow({m.ID, m.ID_CAUS, Testo(m.DES), Testo(m.DARE), Testo(m.AVERE)}); break;
        case TTabellaMappa::Iva: d.LoadRow({m.ID, m.ID_IVA, Testo(m.ALIVA), Testo(m.DES), Testo(m.DARE)}); break;
        case TTabellaMappa::Sottoconti: d.LoadRow({m.ID, Testo(m.CCO), Testo(m.DES), Testo(m.DARE), Testo(m.AVERE)}); break;
        case TTabellaMappa::CausaliExp: d.LoadRow({m.ID, m.ID_CAUS, Testo(m.DES)}); break;
        }
    d.First();
    carica_ = false;
}

// Switches the window to another bridge. TeamSystem uses one code per causal and account, so its
// AVERE columns are hidden and the DARE ones retitled, while the company code appears only for it.
// idBridge_ is set before the reads because Carica relies on it.
void TFBridge::SetID_BRIDGE(int Value) {
    if (Value == idBridge_) return;
    const bool ts = Value == static_cast<int>(brTeamSystem);
    LabDitta->SetVisible(ts);
    DITTA->SetVisible(ts);
    GrCausali->Columns(2).Visible = !ts;
    GrSottoconti->Columns(3).Visible = !ts;
    GrCausali->Columns(1).Title = ts ? "Causale TeamSystem" : "Causale exp DARE";
    GrSottoconti->Columns(2).Title = ts ? "Sottoconto TeamSystem" : "Sottoconto Exp DARE";
    GrCausali->ColumnsChanged();
    GrSottoconti->ColumnsChanged();
    idBridge_ = Value;
    SetStato(TStato::stClose);
    // Starting from an empty row means that a bridge not found, or a failed read, does not leave
    // the previous bridge's settings on screen.
    riga_ = TBridgeRiga{};
    try {
        Lettura(amb_.Connessione(), [&](zel::db::Transaction& tr) {
            if (auto r = LeggiBridge(tr, static_cast<TBridge>(Value))) riga_ = *r;
        });
    } catch (const std::exception& e) {
        MessaggioAttenzione(e.what());
    }
    // Guards the filling of the controls, so that a change event from MODALITA is not taken for a
    // user's choice and written back.
    carica_ = true;
    BRIDGE->SetText(riga_.BRIDGE);
    DIR_SALVATAGGIO->SetText(riga_.DIR_SALVATAGGIO);
    NOTE->SetText(riga_.NOTE);
    MODALITA->SetItemIndex(VoceCosaEsportare(riga_.MODALITA));
    // Shown padded to five digits, so 42 appears as 00042; Riga turns the text back into 42.
    DITTA->SetText(zel::FormatFloat("00000", static_cast<double>(riga_.DITTA)));
    carica_ = false;
    for (TTabellaMappa t : {TTabellaMappa::Causali, TTabellaMappa::Iva, TTabellaMappa::Sottoconti, TTabellaMappa::CausaliExp})
        Carica(t);
    // BRIDGEMODALITAChange makes the same test when the user picks another value; keep the two
    // alike.
    GrCausaliExp->SetVisible(riga_.MODALITA == 4);
    SetStato(TStato::stBrowse);
}

// The one place that changes stato_, so controls and state stay in step. MODALITA is not locked
// here, because its handler saves the choice in any state once a bridge is loaded.
void TFBridge::SetStato(TStato s) {
    stato_ = s;
    const bool modifica = s == TStato::stEdit || s == TStato::stInsert;
    cxSalva->SetEnabled(modifica);
    cxModifica->SetEnabled(s == TStato::stBrowse);
    for (TDBGrid* g : {GrCausali, GrIva, GrSottoconti, GrCausaliExp}) g->SetReadOnly(!modifica);
    for (TButton* b : {cxElimina, cxAggiungiCausaleExp, cxEliminaCausaleExp}) b->SetVisible(modifica);
    for (TEdit* e : {DIR_SALVATAGGIO, DITTA}) e->SetReadOnly(!modifica);
    NOTE->SetReadOnly(!modifica);
}

// Starts from the row last read or saved, so members without an editable control, such as the
// bridge's name, keep their values.
TBridgeRiga TFBridge::Riga() const {
    TBridgeRiga r = riga_;
    r.DIR_SALVATAGGIO = DIR_SALVATAGGIO->Text();
    r.NOTE = NOTE->Text();
    // The combo gives a position, which the table turns into the stored value. No selection is -1
    // and gives 0, as does a position past the fifth.
    const int i = MODALITA->ItemIndex();
    // The list of this window: "Tutto", "Acquisti", "Vendite", "Vendite e Acquisti", "Scelta causali".
    r.MODALITA = i >= 0 && i < 5 ? kValoriCosaEsportare[i] : 0;
    // Blank text means 0, while text that is not a number keeps the last known code: with 42
    // loaded, "00050" gives 50, "" gives 0 and "5x" gives 42.
    const std::string d = zel::Trim(DITTA->Text());
    r.DITTA = d.empty() ? 0 : zel::StrToInt64Def(d, riga_.DITTA);
    return r;
}

// While a grid cell is being edited the keys are left to its editor, so Escape there does not
// close the window. Otherwise Return moves to the next control, or to the previous one with Shift,
// and setting Key to 0 marks the key as used.
void TFBridge::FormKeyDown(Word& Key, TShiftState Shift) {
    for (TDBGrid* g : {GrCausali, GrIva, GrSottoconti, GrCausaliExp})
        if (g->CellEditor()) return;
    if (Key == VK_ESCAPE) {
        Key = 0;
        Close();
    } else if (Key == VK_RETURN) {
        if (TWinControl* n = FindNextControl(ActiveControl(), !Shift.Contains(ssShift))) SetActiveControl(n);
        Key = 0;
    }
}

void TFBridge::DirKeyDown(Word& Key, TShiftState) {
    if (Key == VK_DELETE && stato_ == TStato::stEdit) DIR_SALVATAGGIO->SetText("");
}

// Applies to Escape as well, since that key goes through Close. cxSalvaClick brings the window
// back to stBrowse, after which it can close.
void TFBridge::FormCloseQuery(bool& CanClose) {
    CanClose = stato_ != TStato::stEdit && stato_ != TStato::stInsert;
    if (!CanClose) MessaggioAttenzione("Salvare le modifiche prima di chiudere la finestra !");
}

void TFBridge::FormClose(TCloseAction& Action) { Action = caFree; }

void TFBridge::btnCAUSALIclick() { Pagine->SetActivePage(PagCausali); }
void TFBridge::btnIVAclick() { Pagine->SetActivePage(PagIva); }
void TFBridge::btnSottoconticlick() { Pagine->SetActivePage(PagSottoconti); }

// The import is given only the bridge's number, not the dataset, so the grid shows its result only
// after Carica reads the table again. The same holds for the two handlers below; idBridge_ is 0
// until a bridge has been set.
void TFBridge::cxbCAUSALIClick() {
    if (idBridge_ <= 0) return;
    bc_.importaCausali(static_cast<TBridge>(idBridge_));
    Carica(TTabellaMappa::Causali);
}
void TFBridge::cxbIVAClick() {
    if (idBridge_ <= 0) return;
    bc_.importaIva(static_cast<TBridge>(idBridge_));
    Carica(TTabellaMappa::Iva);
}
void TFBridge::cxbSOTTOCONTIClick() {
    if (idBridge_ <= 0) return;
    bc_.importaSottoconti(static_cast<TBridge>(idBridge_));
    Carica(TTabellaMappa::Sottoconti);
}

void TFBridge::cxEsportaSQLITEClick() {
    if (idBridge_ <= 0) return;
    try {
        // The path comes from Riga, so it follows the folder now in the window, even if not yet
        // saved.
        EsportaFileMappe(amb_, static_cast<TBridge>(idBridge_), PercorsoFileMappe(Riga()));
        ShowMessage("Esportazione eseguita");
    } catch (const std::exception& e) {
        MessaggioAttenzione(e.what());
    }
}

void TFBridge::cxImportaSQLITEClick() {
    if (idBridge_ <= 0) return;
    try {
        ImportaFileMappe(amb_, static_cast<TBridge>(idBridge_), PercorsoFileMappe(Riga()));
    } catch (const std::exception& e) {
        MessaggioAttenzione(e.what());
        // Leaving here keeps the grids as they were and skips the success message.
        return;
    }
    // The grid of chosen causals is not reloaded by this import.
    for (TTabellaMappa t : {TTabellaMappa::Causali, TTabellaMappa::Iva, TTabellaMappa::Sottoconti}) Carica(t);
    ShowMessage("Importazione eseguita");
}

void TFBridge::cxModificaClick() {
    if (stato_ == TStato::stBrowse) SetStato(TStato::stEdit);
}

// Saves the settings first, then the rows still being edited. riga_ takes the new values only once
// the write has succeeded; if it fails, the window stays in edit mode and no pending row is
// posted.
void TFBridge::cxSalvaClick() {
    for (TDBGrid* g : {GrCausali, GrIva, GrSottoconti, GrCausaliExp}) g->HideEditor();
    try {
        const TBridgeRiga r = Riga();
        UnitaDiLavoro(amb_.Connessione(), [&](zel::db::Transaction& tr) { ScriviBridge(tr, r); });
        riga_ = r;
    } catch (const std::exception& e) {
        MessaggioAttenzione(e.what());
        return;
    }
    // Each Post runs the AfterPost hook, so these rows are written by Scrivi in their own
    // transactions, separate from that of the settings.
    for (zel::db::Dataset* d : {&causali_, &iva_, &conti_, &exp_})
        if (d->State() != zel::db::DataSetState::Browse) d->Post();
    SetStato(TStato::stBrowse);
}

// Writes just the one column, so a folder or note typed but not saved stays pending. riga_ follows
// only after the update succeeds.
void TFBridge::BRIDGEMODALITAChange() {
    if (carica_ || idBridge_ <= 0) return;
    const TBridgeRiga r = Riga();
    GrCausaliExp->SetVisible(r.MODALITA == 4);
    // The default of the export windows is written at once.
    try {
        UnitaDiLavoro(amb_.Connessione(), [&](zel::db::Transaction& tr) {
            zel::db::Statement(tr, "Update BRIDGE Set MODALITA = :M Where ID_BRIDGE = :B")
                .Bind({{"M", r.MODALITA}, {"B", idBridge_}})
                .Execute();
        });
        riga_.MODALITA = r.MODALITA;
    } catch (const std::exception& e) {
        MessaggioAttenzione(e.what());
    }
}

void TFBridge::AggiungiCausaleExpClick() {
    if (stato_ != TStato::stEdit) return;
    // A row still being edited is posted first, which sends it to the database. The appended row
    // has no key and is written only when it is posted in its turn, by cxSalvaClick at the latest.
    if (exp_.State() != zel::db::DataSetState::Browse) exp_.Post();
    exp_.Append();
}

void TFBridge::EliminaCausaleExpClick() {
    // The count test avoids a delete on an empty dataset; the database row goes through the
    // BeforeDelete hook.
    if (stato_ == TStato::stEdit && exp_.RecordCount() > 0) exp_.Delete();
}

void TFBridge::EliminaRigaClick() {
    if (stato_ != TStato::stEdit) return;
    // The visible page picks the table, with the causals as the fallback. The chosen causals are
    // not reached from here; EliminaCausaleExpClick handles them.
    zel::db::Dataset& d = Pagine->ActivePage() == PagIva          ? iva_
                          : Pagine->ActivePage() == PagSottoconti ? conti_
                                                                  : causali_;
    if (d.RecordCount() > 0) d.Delete();
}

}  // namespace zelvora
