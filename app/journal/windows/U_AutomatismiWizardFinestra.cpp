/*
 * Collects the choices for a new automatism and has it generated in one unit of work. The chosen
 * case shows three causal boxes; each causal picked adds its rate rows to righe_, which
 * RiempiAliquote copies into the in-memory dataset behind the grid. A rate typed in the grid comes
 * back through the field's change callback to ScegliAliquota, which stores its id in righe_. The
 * flag cambiaID_CAUS marks changes made by the code itself, so that the handlers ignore them. The
 * button gathers everything with Scelta, checks it, asks for confirmation where rates would be
 * replaced, and only then writes.
 */
#include "app/journal/windows/U_AutomatismiWizardFinestra.h"

#include "app/core/windows/U_RegistroFinestre.h"
#include "app/journal/windows/U_CausaliMultipleFinestra.h"
#include "platform/core/Text.h"
#include "platform/db/Statement.h"

ZEL_FORM(U_AutomatismiWizard)

namespace zelvora {

using namespace zel::ui;
using zel::db::FieldType;
using zel::db::Value;

namespace {
const bool registrata = (RegisterWindowClass(&TFAutomatismiWizard::Classe), true);

// Puts a line break between the texts and none after the last: "A" and "B" give "A\r\nB".
std::string Righe(const std::vector<std::string>& v) {
    std::string r;
    for (const std::string& s : v) r += (r.empty() ? "" : "\r\n") + s;
    return r;
}
}  // namespace

const TWindowClass& TFAutomatismiWizard::Classe() {
    using T = TFAutomatismiWizard;
    static const TWindowClassOf<T> c = [] {
        TWindowClassOf<T> c("TFAutomatismiWizard", zel::forms::U_AutomatismiWizard, "TShapedForm");
        c.On("cxAutomatismoPropertiesEditValueChanged", &T::cxAutomatismoPropertiesEditValueChanged)
            .On("causaliID_CAUSChange", &T::causaliID_CAUSChange).On("btnAutomatismoClick", &T::btnAutomatismoClick)
            .On("FormKeyDown", &T::FormKeyDown).On("FormClose", &T::FormClose);
        c.Component("cxAutomatismo", &T::cxAutomatismo).Component("cbCausale1", &T::cbCausale1)
            .Component("cbCausale2", &T::cbCausale2).Component("cbCausale3", &T::cbCausale3)
            .Component("cbAutofattura", &T::cbAutofattura).Component("lblCausale1", &T::lblCausale1)
            .Component("lblCausale2", &T::lblCausale2).Component("lblCausale3", &T::lblCausale3)
            .Component("edDescrizione", &T::edDescrizione).Component("DsAliquote", &T::DsAliquote)
            .Component("grAliquote", &T::grAliquote).Component("btnAutomatismo", &T::btnAutomatismo);
        return c;
    }();
    return c;
}

TFAutomatismiWizard::TFAutomatismiWizard(TComponent* AOwner, const TAmbienteSchedeContabili& amb)
    : TShapedForm(AOwner),
      amb_(amb),
      aliquote_(zel::db::Dataset::CreateInMemory(
              {{"CCO", FieldType::String, 6}, {"DES", FieldType::String, 126}, {"IV_A", FieldType::String, 10}})) {
    (void)registrata;
    LoadForm(*this, Classe());
    // The item's position is cast to TCasoWizard elsewhere, so the order here must match that
    // enumeration.
    for (const char* t : {"Scegliere Automatismo", "Acquisti Reverse Charge", "Acquisti CEE", "Acquisti EXTRA CEE"})
        cxAutomatismo->Items().Add(t);
    cxAutomatismo->SetItemIndex(0);
    edDescrizione->SetText("");
    Lettura(amb_.Record.Connessione(), [&](zel::db::Transaction& tr) {
        zel::db::Statement c(tr, "Select ID_CAUS, DESCON From CAUS Order By Upper(DESCON)");
        // A blank item with id 0 opens each list, keeping combo positions and causaliId_ aligned:
        // position k in a box is causaliId_[k].
        for (TComboBox* cb : {cbCausale1, cbCausale2, cbCausale3}) cb->Items().Add("");
        causaliId_.push_back(0);
        while (c.Next()) {
            causaliId_.push_back(c.GetInt(0));
            // A null description still adds an empty item; skipping it would shift every later
            // position against causaliId_.
            for (TComboBox* cb : {cbCausale1, cbCausale2, cbCausale3}) cb->Items().Add(c.IsNull(1) ? "" : zel::Trim(c.GetString(1)));
        }
        zel::db::Statement d(tr, "Select ID_NOMEDOC, NOMEDOC From NOMEDOC Where ID_TIPODOC = 16 Order By NOMEDOC");
        while (d.Next()) {
            // Unlike causaliId_, this list has no blank first entry, so position 0 is already a
            // document name.
            nomiDoc_.push_back(d.GetInt(0));
            cbAutofattura->Items().Add(d.IsNull(1) ? "" : zel::Trim(d.GetString(1)));
        }
    });
    DsAliquote->SetDataSet(&aliquote_);
    grAliquote->AddColumn("CCO", "Sottoconto", 90).ReadOnly = true;
    grAliquote->AddColumn("DES", "Descrizione", 400).ReadOnly = true;
    grAliquote->AddColumn("IV_A", "Aliq. Iva", 100);
    // RecNo counts from 1 and righe_ from 0, so the second grid row updates righe_[1]. Changes
    // made while the flag is up come from the code and are skipped.
    aliquote_.FieldByName("IV_A").SetOnChange([this](zel::db::Field f) {
        if (cambiaID_CAUS) return;
        ScegliAliquota(aliquote_.RecNo() - 1, f.AsString());
    });
    PreparaCausali();
}

TFAutomatismiWizard::~TFAutomatismiWizard() {
    // The dataset is a member and is destroyed before the form's base class, so the data source
    // must let go of it first.
    if (DsAliquote) DsAliquote->SetDataSet(nullptr);
}

void TFAutomatismiWizard::Avviso(const std::string& t) const {
    if (amb_.Record.Avviso) amb_.Record.Avviso(t);
}

TComboBox* TFAutomatismiWizard::Combo(int riga) const { return riga == 0 ? cbCausale1 : riga == 1 ? cbCausale2 : cbCausale3; }

void TFAutomatismiWizard::cxAutomatismoPropertiesEditValueChanged() { PreparaCausali(); }

void TFAutomatismiWizard::PreparaCausali() {
    // No selection (-1) is treated as the first item.
    const auto caso = static_cast<TCasoWizard>(std::max(0, cxAutomatismo->ItemIndex()));
    righe_.clear();
    // Resetting the boxes may raise their change handler, which would start ScegliCausale for each
    // of them; the flag stops that.
    cambiaID_CAUS = true;
    for (int i = 0; i < 3; ++i) {
        causali_[i] = 0;
        Combo(i)->SetItemIndex(0);
    }
    cambiaID_CAUS = false;
    // Since righe_ is empty by now, this clears the grid.
    RiempiAliquote();
    const auto descrizioni = DescrizioniCausaliWizard();
    TLabel* lbl[] = {lblCausale1, lblCausale2, lblCausale3};
    for (int i = 0; i < 3; ++i) {
        const bool c = caso != TCasoWizard::Nessuno;
        lbl[i]->SetCaption(c ? descrizioni[static_cast<std::size_t>(i)] : "");
        lbl[i]->SetVisible(c);
        Combo(i)->SetVisible(c);
    }
    edDescrizione->SetText(DescrizioneCasoWizard(caso));
}

void TFAutomatismiWizard::causaliID_CAUSChange(TObject* Sender) {
    if (cambiaID_CAUS) return;
    for (int i = 0; i < 3; ++i)
        if (Sender == Combo(i)) {
            const int k = Combo(i)->ItemIndex();
            // Position 0 (the blank item), -1 and positions beyond the list all mean no causal,
            // passed on as 0.
            ScegliCausale(i, k > 0 && k < static_cast<int>(causaliId_.size()) ? causaliId_[static_cast<std::size_t>(k)] : 0);
        }
}

void TFAutomatismiWizard::ScegliCausale(int riga, int idCaus) {
    if (cambiaID_CAUS || riga < 0 || riga > 2) return;
    cambiaID_CAUS = true;
    // The rows of the causal replaced go, unless another choice row still holds it.
    const int prima = causali_[riga];
    // The new choice is stored before the search for the old one. With causals 7, 7, 0 and the
    // first changed to 9, the search still finds 7 in the second box and its rows stay. Picking
    // the same causal again also finds it, so rates already typed are kept.
    causali_[riga] = idCaus;
    if (prima > 0 && std::find(std::begin(causali_), std::end(causali_), prima) == std::end(causali_))
        std::erase_if(righe_, [prima](const TRigaAliquota& r) { return r.ID_CAUS == prima; });
    // Two boxes holding the same causal share one set of rows, which is read only the first time.
    const bool presente = std::any_of(righe_.begin(), righe_.end(), [idCaus](const TRigaAliquota& r) { return r.ID_CAUS == idCaus; });
    if (idCaus > 0 && !presente)
        Lettura(amb_.Record.Connessione(), [&](zel::db::Transaction& tr) {
            for (TRigaAliquota& r : RigheAliquotaCausale(tr, idCaus)) righe_.push_back(r);
        });
    // Brings the box into line when the method is called from code instead of by the box. An id of
    // 0 selects the blank item; an id that is not in the list leaves the box as it was.
    for (std::size_t k = 0; k < causaliId_.size(); ++k)
        if (causaliId_[k] == idCaus) Combo(riga)->SetItemIndex(static_cast<int>(k));
    cambiaID_CAUS = false;
    RiempiAliquote();
}

void TFAutomatismiWizard::RiempiAliquote() {
    // The flag's earlier value is put back at the end instead of false, so the method also works
    // when called while the flag is up.
    const bool prima = cambiaID_CAUS;
    cambiaID_CAUS = true;
    aliquote_.EmptyDataSet();
    std::map<int, std::string> codici;
    Lettura(amb_.Record.Connessione(), [&](zel::db::Transaction& tr) {
        zel::db::Statement st(tr, "Select ID_IVA, IV_A From IVA");
        while (st.Next()) codici[st.GetInt(0)] = st.IsNull(1) ? "" : zel::Trim(st.GetString(1));
    });
    // The records follow the order of righe_, which ScegliAliquota depends on when it takes a grid
    // position as an index. An id with no match in IVA gives an empty code.
    for (const TRigaAliquota& r : righe_) aliquote_.AppendRecord({r.CCO, r.DES, r.ID_IVA > 0 ? codici[r.ID_IVA] : std::string()});
    aliquote_.First();
    cambiaID_CAUS = prima;
}

void TFAutomatismiWizard::ScegliAliquota(int riga, const std::string& codice) {
    // Grid positions without a matching element in righe_ are ignored.
    if (riga < 0 || riga >= static_cast<int>(righe_.size())) return;
    int id = 0;
    const std::string c = zel::Trim(codice);
    // A blank code removes the rate without a lookup or a warning.
    if (!c.empty())
        Lettura(amb_.Record.Connessione(), [&](zel::db::Transaction& tr) {
            // Where several rows share the code, the lowest ID_IVA among those with D null or 0 is
            // taken.
            zel::db::Statement st(tr, "Select First 1 ID_IVA From IVA Where Trim(IV_A) = :C And Coalesce(D, 0) = 0 Order By ID_IVA");
            st.Set("C", c);
            if (st.Next()) id = st.GetInt(0);
        });
    if (!c.empty() && id == 0) Avviso("Aliquota iva non trovata: " + c);
    righe_[static_cast<std::size_t>(riga)].ID_IVA = id;
    if (id == 0 && !c.empty()) {
        // Emptying the rejected code fires the field's change callback again, so the flag is
        // raised around it. The row's id is already 0 at this point.
        cambiaID_CAUS = true;
        aliquote_.FieldByName("IV_A").SetValue(Value());
        cambiaID_CAUS = false;
    }
}

TSceltaWizard TFAutomatismiWizard::Scelta() const {
    TSceltaWizard s;
    s.Caso = static_cast<TCasoWizard>(std::max(0, cxAutomatismo->ItemIndex()));
    s.Descrizione = zel::Trim(edDescrizione->Text());
    for (int i = 0; i < 3; ++i) s.Causali[i] = causali_[i];
    s.Aliquote = righe_;
    const int d = cbAutofattura->ItemIndex();
    // With no document name selected the position is -1 and the id becomes 0.
    s.ID_NOMEDOC = d >= 0 && d < static_cast<int>(nomiDoc_.size()) ? nomiDoc_[static_cast<std::size_t>(d)] : 0;
    return s;
}

void TFAutomatismiWizard::btnAutomatismoClick() {
    // An edit still open in the grid is posted before Scelta copies the rows.
    if (aliquote_.State() != zel::db::DataSetState::Browse) aliquote_.Post();
    const TSceltaWizard s = Scelta();
    if (s.Caso == TCasoWizard::Nessuno) return;
    std::vector<std::string> mancanti, sostituite;
    Lettura(amb_.Record.Connessione(), [&](zel::db::Transaction& tr) {
        mancanti = ControllaScelte(tr, s);
        // Replaced rates are looked up only when no choice is missing, since otherwise the method
        // stops at the warning below.
        if (mancanti.empty()) sostituite = AliquoteSostituite(tr, s);
    });
    if (!mancanti.empty()) return Avviso(Righe(mancanti));
    // The rate of a template row holds for every use of its causal.
    if (!sostituite.empty() && amb_.Chiedi &&
        !amb_.Chiedi("Le aliquote iva di queste righe cambiano per ogni uso della loro causale:\r\n" + Righe(sostituite) +
                     "\r\nContinuare?"))
        return;
    // Declared outside the unit of work so that the new automatism's id is still at hand for the
    // window refresh.
    int id = 0;
    try {
        UnitaDiLavoro(amb_.Record.Connessione(), [&](zel::db::Transaction& tr) { id = GeneraAutomatismo(tr, s); });
    } catch (const std::exception& e) {
        // The window stays open with its choices intact, so the user can change something and try
        // again.
        return Avviso(std::string("Automatismo non generato, nulla è stato scritto:\r\n") + e.what());
    }
    // The cast gives null when there is no such window, and the refresh is then skipped.
    if (auto* m = dynamic_cast<TFCausaliMultiple*>(IstanzaFinestra("TFCausaliMultiple"))) m->MostraAutomatismo(id);
    Avviso("Fatto !");
    Close();
}

void TFAutomatismiWizard::FormKeyDown(Word& Key, TShiftState Shift) {
    // While the grid has the focus, Escape and Return are left to it: neither closes the window
    // nor moves to another control.
    if (grAliquote->Focused()) return;
    if (Key == VK_ESCAPE) {
        Close();
    } else if (Key == VK_RETURN) {
        if (TWinControl* n = FindNextControl(ActiveControl(), !Shift.Contains(ssShift))) SetActiveControl(n);
        Key = 0;
    }
}

void TFAutomatismiWizard::FormClose(TCloseAction& Action) { Action = caFree; }

}  // namespace zelvora
