/*
 * Edits one causale and its template rows on a card whose states come from TSchedaBase. c_ holds
 * the record: Mostra and NuovoRecord load it, Riempi spreads it over the controls and the
 * in-memory righe_, Raccogli gathers it back, and SalvaRecord checks and writes a copy. Combo
 * items carry their database key, read and set through Chiave and Scegli. automatismo_ is raised
 * while the code itself changes controls or fields, so that the handlers testing it do not take
 * those changes for the user's.
 */
#include "app/journal/windows/U_CausaliContabiliFinestra.h"

#include "app/core/windows/U_Messaggi.h"
#include "app/core/windows/U_RegistroFinestre.h"
#include "app/reports/windows/U_Stampa.h"
#include "app/records/U_Copiatore.h"
#include "platform/core/Text.h"
#include "platform/db/Statement.h"
#include "platform/db/Transaction.h"
#include "platform/ui/Popups.h"

ZEL_FORM(U_CausaliContabiliFinestra)

namespace zelvora {

using namespace zel::ui;
using zel::db::FieldType;

namespace {
// Registers the class during static initialisation, so the window can be created by name.
const bool registrata = (RegisterWindowClass(&TFCausali::Classe), true);

// The query must return the key first and the text second: the key travels as the item's object,
// and a null text becomes an empty one. With conVuoto the list opens with a blank item of key 0,
// which stands for no choice.
void RiempiLista(TComboBox* cb, zel::db::Transaction& tr, const std::string& sql, bool conVuoto) {
    cb->Items().Clear();
    if (conVuoto) cb->Items().Add("", 0);
    zel::db::Statement st(tr, sql);
    st.Execute();
    while (st.Next()) cb->Items().Add(st.IsNull(1) ? "" : zel::Trim(st.GetString(1)), st.GetInt(0));
}
}  // namespace

const TWindowClass& TFCausali::Classe() {
    using T = TFCausali;
    static const TWindowClassOf<T> c = [] {
        TWindowClassOf<T> c("TFCausali", zel::forms::U_CausaliContabiliFinestra, "TShapedForm");
        c.On("FormClose", &T::FormClose).On("FormKeyDown", &T::FormKeyDown).On("FormKeyUp", &T::FormKeyUp).On("PuoChiudere", &T::PuoChiudere)
            .On("CAUSREIVAChange", &T::CAUSREIVAChange).On("FlagClick", &T::FlagClick)
            .On("CAUSVELOCEChange", &T::CAUSVELOCEChange).On("GKeyDown", &T::GKeyDown);
        c.Component("DESCON", &T::DESCON).Component("SOGG", &T::SOGG).Component("REIVA", &T::REIVA)
            .Component("ID_TC", &T::ID_TC).Component("ID_NUM", &T::ID_NUM).Component("TNUMPROCAL", &T::TNUMPROCAL)
            .Component("TNUMDOC", &T::TNUMDOC).Component("TPAG", &T::TPAG).Component("TINC_PAG", &T::TINC_PAG)
            .Component("ACC", &T::ACC).Component("VELOCE", &T::VELOCE).Component("lblN", &T::lblN)
            .Component("DsRighe", &T::DsRighe).Component("G", &T::G);
        return c;
    }();
    return c;
}

TFCausali::TFCausali(TComponent* AOwner, const TAmbienteSchedeContabili& amb)
    : TSchedaBase(AOwner, amb.Record),
      amb_(amb),
      righe_(zel::db::FieldDefs{{"ID_CAUSCOL", FieldType::Integer},
                                {"CCO", FieldType::String, 6},
                                {"DES", FieldType::String, 124},
                                {"DA", FieldType::String, 1},
                                {"ID_IVA", FieldType::Integer}}) {
    (void)registrata;
    LoadForm(*this, Classe());
    // The callback is optional, so it is tested before being called; without it the caption stays
    // as designed.
    if (amb_.ContabilitaSemplificata && amb_.ContabilitaSemplificata())
        SetCaption("Causali contabili (gestione semplificata)");
    Lettura(amb_.Record.Connessione(), [&](zel::db::Transaction& tr) {
        RiempiLista(SOGG, tr, "select ID, SOGG from APP Where SOGG<>''", false);
        RiempiLista(REIVA, tr, "select ID_REG, REGISTRO from REGISTRI_IVA order by TIPO, REGISTRO", true);
        RiempiLista(ID_TC, tr, "select ID_TC, TIPOCAUSALE from TIPO_CAUSALE order by ID_TC", false);
        RiempiLista(ID_NUM, tr, "select ID_NUM, COD_TD || ' ' || COALESCE(DESCRIZIONE, '') from FEPA_TIPO_DOCUMENTO order by COD_TD",
               true);
        // Keeps the type of each register at hand, a null type counting as 0, so
        // TipoRegistroScelto needs no query when the choice changes.
        zel::db::Statement st(tr, "select ID_REG, TIPO from REGISTRI_IVA");
        st.Execute();
        while (st.Next()) tipiRegistro_[st.GetInt(0)] = st.IsNull(1) ? 0 : st.GetInt(1);
        zel::db::Statement iv(tr, "select ID_IVA, IV_A from IVA where COALESCE(D, 0) = 0");
        iv.Execute();
        while (iv.Next()) iva_[iv.GetInt(0)] = iv.IsNull(1) ? "" : zel::Trim(iv.GetString(1));
    });
    // With no rows from APP the list falls back on three fixed subjects with keys 0, 1 and 2.
    if (SOGG->Items().Count() == 0)
        for (auto [id, testo] : std::vector<std::pair<int, const char*>>{{0, "Cliente"}, {1, "Fornitore"}, {2, "Sottoconto"}})
            SOGG->Items().Add(testo, id);
    DsRighe->SetDataSet(&righe_);
    G->AddColumn("CCO", "N° sottoconto", 90);
    G->AddColumn("DES", "Descrizione", 260).ReadOnly = true;
    // Coded cells show their descriptions through the column's item, so they stay editable.
    auto* lati = new TEditRepositoryImageComboBoxItem(this);
    lati->Values.Add("D=Dare");
    lati->Values.Add("A=Avere");
    G->AddColumn("DA", "Dare/Avere", 80).RepositoryItem = lati;
    auto* aliquote = new TEditRepositoryImageComboBoxItem(this);
    // Pairs are written as stored value=shown text: a rate with id 5 and code "10" becomes "5=10",
    // so the cell shows 10 while the row keeps 5.
    for (const auto& [id, codice] : iva_) aliquote->Values.Add(std::to_string(id) + "=" + codice);
    G->AddColumn("ID_IVA", "Aliq. iva", 120).RepositoryItem = aliquote;
    righe_.FieldByName("CCO").SetOnChange([this](zel::db::Field) { ContoCambiato(); });
    righe_.FieldByName("ID_IVA").SetOnChange([this](zel::db::Field f) {
        // The rate belongs to cost and revenue accounts only.
        if (automatismo_ || f.IsNull()) return;
        const std::string cco = zel::Trim(righe_.FieldByName("CCO").AsString());
        // Judged by the first digit: with account "810200" the rate stays, with "700100" or no
        // account it is cleared.
        if (cco.empty() || (cco[0] != '8' && cco[0] != '9')) {
            // Clear changes the same field and can call this handler again; the flag makes that
            // second call return at once.
            automatismo_ = true;
            f.Clear();
            automatismo_ = false;
        }
    });
    Prepara("CAUS", "ID_CAUS", false, false);
    NAV->cassetto->SetVisible(false);
    NAV->Stampa->OnClick = [](TObject*) { ApriStampa("34", "Report Causali contabili"); };
    NAV->btnStella->SetVisible(true);
    NAV->btnStella->SetHint("Causali multiple");
    NAV->btnStella->OnClick = [this](TObject*) { NAV1btnStellaClick(); };
    NAV->CaricaBmpNew();  // the pictures go to the buttons shown: the star's too
}

// The automatisms' editor, created once and shown again.
void TFCausali::NAV1btnStellaClick() {
    if (TForm* f = CreaFinestraUnaVolta("TFCausaliMultiple")) return f->Show();
    Avvisa(amb_.Record.Avviso, "FCausaliMultiple non registrata");
}

// The data source is detached while righe_ still exists, since the member goes before the base
// class part. The other lists of causali are then asked to refresh.
TFCausali::~TFCausali() {
    if (DsRighe) DsRighe->SetDataSet(nullptr);
    if (amb_.RinfrescaLista) amb_.RinfrescaLista("CAUSALI");
}

// No selection and the blank item both give 0, so a caller cannot tell them apart.
int TFCausali::Chiave(const TComboBox* cb) {
    const int i = cb->ItemIndex();
    return i < 0 ? 0 : static_cast<int>(cb->Items().Objects(i));
}

// A key that is not in the list clears the selection, rather than leaving the item of the previous
// record. If a key occurs twice, the last item wins.
void TFCausali::Scegli(TComboBox* cb, int chiave) {
    int indice = -1;
    for (int i = 0; i < cb->Items().Count(); ++i)
        if (cb->Items().Objects(i) == chiave) indice = i;
    cb->SetItemIndex(indice);
}

void TFCausali::Riempi() {
    // Raised for the whole fill, so that stored values are not checked as if they were being
    // typed.
    automatismo_ = true;
    DESCON->SetText(c_.DESCON);
    Scegli(SOGG, c_.SOGG);
    Scegli(REIVA, c_.REIVA);
    Scegli(ID_TC, c_.ID_TC);
    Scegli(ID_NUM, c_.ID_NUM.value_or(0));
    // This box is not read from c_: it is ticked when the type of the chosen register is 1, so
    // REIVA has to be selected before this line.
    TNUMPROCAL->SetChecked(TipoRegistroScelto() == 1);
    TNUMDOC->SetChecked(c_.TNUMDOC == 1);
    TPAG->SetChecked(c_.TPAG == 1);
    TINC_PAG->SetChecked(c_.TINC_PAG == 1);
    ACC->SetChecked(c_.ACC == 1);
    VELOCE->SetChecked(c_.VELOCE.value_or(0) == 1);
    lblN->SetCaption(c_.N > 0 ? "N. " + std::to_string(c_.N) : "");
    righe_.EmptyDataSet();
    for (const TRigaTemplate& r : c_.Righe)
        righe_.AppendRecord({r.ID_CAUSCOL, r.CCO, r.DES, r.DA, zel::db::Value(r.ID_IVA)});
    righe_.First();
    automatismo_ = false;
    // Called by hand so that the rate column matches the record just loaded, whatever events the
    // assignment to VELOCE raised.
    CAUSVELOCEChange();
}

void TFCausali::Raccogli() {
    // A row still being edited is posted first; otherwise its latest values could be missing from
    // the rows gathered below.
    if (righe_.State() == zel::db::DataSetState::Edit || righe_.State() == zel::db::DataSetState::Insert) righe_.Post();
    c_.DESCON = DESCON->Text();
    c_.SOGG = Chiave(SOGG);
    c_.REIVA = Chiave(REIVA);
    c_.ID_TC = Chiave(ID_TC);
    const int num = Chiave(ID_NUM);
    // Key 0, the blank item, is kept as an absent value and not as document type 0. Riempi does
    // the reverse with value_or(0).
    c_.ID_NUM = num > 0 ? std::optional<int>(num) : std::nullopt;
    c_.TNUMDOC = TNUMDOC->Checked() ? 1 : 0;
    c_.TPAG = TPAG->Checked() ? 1 : 0;
    c_.TINC_PAG = TINC_PAG->Checked() ? 1 : 0;
    c_.ACC = ACC->Checked() ? 1 : 0;
    c_.VELOCE = VELOCE->Checked() ? 1 : 0;
    // The rows keep what the grid does not show (A, CP) by their key.
    std::map<int, TRigaTemplate> prima;
    // Indexed before c_.Righe is cleared. Rows with no key yet are left out, as there would be
    // nothing to tell them apart by.
    for (const TRigaTemplate& r : c_.Righe)
        if (r.ID_CAUSCOL > 0) prima[r.ID_CAUSCOL] = r;
    c_.Righe.clear();
    for (righe_.First(); !righe_.Eof(); righe_.Next()) {
        TRigaTemplate r;
        const int id = righe_.FieldByName("ID_CAUSCOL").IsNull() ? 0 : righe_.FieldByName("ID_CAUSCOL").AsInteger();
        // A known row starts from its old copy and has the visible fields written over it; a new
        // one has id 0, finds nothing and starts from a default template. Rows deleted in the grid
        // are not met here and so drop out.
        if (auto p = prima.find(id); p != prima.end()) r = p->second;
        r.ID_CAUSCOL = id;
        r.CCO = zel::Trim(righe_.FieldByName("CCO").AsString());
        r.DES = righe_.FieldByName("DES").AsString();
        r.DA = zel::UpperCase(zel::Trim(righe_.FieldByName("DA").AsString()));
        // A side left blank counts as Dare.
        if (r.DA.empty()) r.DA = "D";
        const zel::db::Field iva = righe_.FieldByName("ID_IVA");
        r.ID_IVA = iva.IsNull() ? std::nullopt : std::optional<int>(iva.AsInteger());
        c_.Righe.push_back(std::move(r));
    }
}

int TFCausali::TipoRegistroScelto() {
    auto i = tipiRegistro_.find(Chiave(REIVA));
    // 0 stands for no register chosen as well as for one without a type.
    return i == tipiRegistro_.end() ? 0 : i->second;
}

void TFCausali::Mostra(int k) {
    // Starts from an empty record, so a key of 0 or one that LeggiCausale does not find shows a
    // blank card and not the previous causale.
    c_ = TCausaleContabile{};
    if (k > 0) Lettura(amb_.Record.Connessione(), [&](zel::db::Transaction& tr) {
            if (auto c = LeggiCausale(tr, k)) c_ = *c;
        });
    Riempi();
}

void TFCausali::NuovoRecord() {
    Lettura(amb_.Record.Connessione(), [&](zel::db::Transaction& tr) { c_ = NuovaCausale(tr); });
    Riempi();
    Focalizza(DESCON);
}

void TFCausali::ContoCambiato() {
    // Outside Edit and Insert the row is not being changed by the user, and there is nothing to
    // look up or check.
    if (righe_.State() != zel::db::DataSetState::Edit && righe_.State() != zel::db::DataSetState::Insert) return;
    TRigaTemplate r;
    r.CCO = zel::Trim(righe_.FieldByName("CCO").AsString());
    Lettura(amb_.Record.Connessione(), [&](zel::db::Transaction& tr) { r.DES = DescrizioneConto(tr, r.CCO); });
    // The previous value is kept and put back at the end, because this method can be entered again
    // through its own change to CCO. A nested call then finds the flag up, refreshes the
    // description, skips the check and leaves the flag up for the outer call.
    const bool giro = automatismo_;
    automatismo_ = true;
    righe_.FieldByName("DES").SetValue(zel::db::Value(r.DES));
    if (!giro) {
        TCausaleContabile c = c_;
        c.SOGG = Chiave(SOGG);
        // A row being appended is not counted yet and has no number: it is the last one.
        const bool nuova = righe_.State() == zel::db::DataSetState::Insert;
        // The position is zero-based. With 3 rows, editing the second has RecNo 2 and gives 1,
        // while appending a fourth gives 3.
        const std::size_t riga =
            nuova ? static_cast<std::size_t>(righe_.RecordCount()) : static_cast<std::size_t>(std::max(0, righe_.RecNo() - 1));
        // The check receives a list of blank rows that is long enough to hold position riga: 3
        // when editing one of 3 rows, 4 when appending after them. The row's real content goes
        // separately in r.
        c.Righe.assign(riga + 1 > static_cast<std::size_t>(righe_.RecordCount()) ? riga + 1
                                                                                : static_cast<std::size_t>(righe_.RecordCount()),
                       TRigaTemplate{});
        // On a refusal the row takes back the account and description that r holds after the
        // check.
        if (!ControllaConto(c, riga, r, amb_.Record.Avviso)) {
            righe_.FieldByName("CCO").SetValue(zel::db::Value(r.CCO));
            righe_.FieldByName("DES").SetValue(zel::db::Value(r.DES));
        }
    }
    automatismo_ = giro;
}

void TFCausali::AggiungiRiga() {
    if (frmStato() != stEdit && frmStato() != stInsert) return;
    // A row still pending is posted before the next one is opened, so its values are kept. The new
    // row starts on the Dare side.
    if (righe_.State() != zel::db::DataSetState::Browse) righe_.Post();
    righe_.Append();
    righe_.FieldByName("DA").SetValue(zel::db::Value("D"));
}

void TFCausali::EliminaRiga() {
    if ((frmStato() != stEdit && frmStato() != stInsert) || righe_.IsEmpty()) return;
    righe_.Delete();
}

void TFCausali::GKeyDown(TObject*, Word& Key, TShiftState Shift) {
    // Down adds a row only from the last one or in an empty grid; elsewhere it keeps moving the
    // cursor. Setting Key to 0 stops the key from being handled further, even when the card is not
    // in edit and AggiungiRiga does nothing.
    if (Key == VK_INSERT || (Key == VK_DOWN && (righe_.IsEmpty() || righe_.RecNo() == righe_.RecordCount()))) {
        AggiungiRiga();
        Key = 0;
    } else if (Key == VK_DELETE && Shift.Contains(ssCtrl)) {
        EliminaRiga();
        Key = 0;
    }
}

void TFCausali::FormKeyDown(Word& Key, TShiftState Shift) {
    // While the grid has the focus the card's own keys are left out, so that Ins, Down and
    // Ctrl+Del reach GKeyDown without also acting on the whole record. FormKeyUp follows the same
    // rule.
    if (!G->Focused()) TastoGiu(Key, Shift);
}

void TFCausali::FormKeyUp(Word& Key, TShiftState Shift) {
    if (!G->Focused()) TastoSu(Key, Shift);
}

void TFCausali::ApplicaCaselle(const TCaselleCausale& b) {
    TNUMPROCAL->SetEnabled(false);  // computed from the register
    TNUMDOC->SetEnabled(b.TNUMDOC);
    TPAG->SetEnabled(b.TPAG);
    TINC_PAG->SetEnabled(b.TINC_PAG);
    ACC->SetEnabled(b.ACC);
}

void TFCausali::CAUSREIVAChange() {
    if (automatismo_ || (frmStato() != stEdit && frmStato() != stInsert)) return;
    // The controls are gathered first so that the register's rules apply to what is on screen, not
    // to the record as last loaded. The resulting flags then go back to the boxes.
    Raccogli();
    const int tipo = TipoRegistroScelto();
    const TCaselleCausale b = ImpostaPerRegistro(c_, tipo, true);
    // Setting the boxes can raise FlagClick, which would check them one by one halfway through the
    // update.
    automatismo_ = true;
    TNUMPROCAL->SetChecked(tipo == 1);
    TNUMDOC->SetChecked(c_.TNUMDOC == 1);
    TPAG->SetChecked(c_.TPAG == 1);
    TINC_PAG->SetChecked(c_.TINC_PAG == 1);
    ACC->SetChecked(c_.ACC == 1);
    automatismo_ = false;
    ApplicaCaselle(b);
}

void TFCausali::FlagClick(TObject* Sender) {
    auto* cb = dynamic_cast<TCheckBox*>(Sender);
    // The handler learns which box was clicked from Sender; ACC is exempt from the register check.
    if (automatismo_ || !cb || cb == ACC) return;
    int v = cb->Checked() ? 1 : 0;
    // A tick that the chosen register does not admit is taken off again, with the flag raised so
    // that the change is not checked a second time.
    if (!ControllaTipoRegistro(TipoRegistroScelto(), v, amb_.Record.Avviso)) {
        automatismo_ = true;
        cb->SetChecked(false);
        automatismo_ = false;
    }
}

void TFCausali::CAUSVELOCEChange() {
    // The column is found by position: CCO 0, DES 1, DA 2, ID_IVA 3. Adding or moving columns in
    // the constructor means changing this index.
    G->Columns(3).Visible = VELOCE->Checked();
    G->ColumnsChanged();
}

void TFCausali::StatoCambiato() {
    TSchedaBase::StatoCambiato();
    const bool modifica = frmStato() == stEdit || frmStato() == stInsert;
    G->SetReadOnly(!modifica);
    if (TNUMPROCAL) TNUMPROCAL->SetEnabled(false);
    // Passes false where CAUSREIVAChange passes true, and uses just the returned set of enabled
    // boxes: entering edit does not refill the ticks.
    if (modifica && TNUMDOC) ApplicaCaselle(ImpostaPerRegistro(c_, TipoRegistroScelto(), false));
}

bool TFCausali::Modificabile(int) {
    // A locked causale brings up a warning, but the answer is true either way and editing goes on.
    if (c_.BLOCCO == 1) Avvisa(amb_.Record.Avviso, MsgCausaleBloccata);
    return true;
}

bool TFCausali::Cancellabile(int k) {
    std::string motivo;
    Lettura(amb_.Record.Connessione(),
            [&](zel::db::Transaction& tr) { motivo = MotivoNonCancellabileCausale(tr, k, c_.DESCON); });
    // An empty reason means the causale may be deleted; otherwise the reason itself is the message
    // shown.
    if (motivo.empty()) return true;
    Avvisa(amb_.Record.Avviso, motivo);
    return false;
}

void TFCausali::CancellaRecord(int k) {
    // The list is refreshed after the unit of work returns, so an exception during the deletion
    // skips the refresh.
    UnitaDiLavoro(amb_.Record.Connessione(), [k](zel::db::Transaction& tr) { CancellaCausale(tr, k); });
    if (amb_.RinfrescaLista) amb_.RinfrescaLista("CAUSALI");
}

// Returns the id of the saved causale when positive. A blank description gives 0 and a failed
// template check gives -1; an id of 0 or less from the save itself is passed on as it is.
int TFCausali::SalvaRecord(bool inserimento) {
    Raccogli();
    if (zel::Trim(c_.DESCON).empty()) return 0;
    const bool semplificata = amb_.ContabilitaSemplificata && amb_.ContabilitaSemplificata();
    // Checks and saving work on a copy, so c_ takes the final values only once the save has
    // succeeded.
    TCausaleContabile c = c_;
    auto descrizione = [this](const std::string& cco) {
        std::string d;
        Lettura(amb_.Record.Connessione(), [&](zel::db::Transaction& tr) { d = DescrizioneConto(tr, cco); });
        return d;
    };
    // Rows without an account never reach the checks or the database.
    std::erase_if(c.Righe, [](const TRigaTemplate& r) { return zel::Trim(r.CCO).empty(); });
    if (!ControllaTemplate(c, semplificata, amb_.Record.Avviso, descrizione)) {
        // After a refusal c_ receives the checked rows, without those lacking an account.
        c_.Righe = c.Righe;
        return -1;  // stays in edit with its data
    }
    // Held in a local for the whole save: gen is built from it and used inside the transaction
    // below.
    const auto cartelle = ConnessioniAnniContabili(amb_);
    const TGeneratori gen = GeneratoriContabili(amb_, *cartelle);
    // The namespace must be spelled out, because inside the class the plain name finds this method
    // and hides the free function.
    const int id = zelvora::SalvaRecord(Ambiente(), "Causale", [&](zel::db::Transaction& tr) {
        return SalvaCausale(tr, gen, c, inserimento);
    }, [] {});
    if (id <= 0) return id;
    c_ = c;
    // Only a new causale is copied to the adjacent year, and only now, since the copier needs the
    // id the save has just returned.
    if (inserimento) CopiaAnnoAdiacente(amb_.Anni, [id](TCopiatore& k) { return k.CopiaCausale(id); });
    if (amb_.RinfrescaLista) amb_.RinfrescaLista("CAUSALI");
    return id;
}

}  // namespace zelvora

namespace zelvora {
// With both ds and idRisultato set the window is merely hidden, so the object stays alive for the
// caller; in the other cases closing destroys it.
void TFCausali::FormClose(zel::ui::TCloseAction& Action) {
    // A card opened for a quick insert belongs to its caller.
    Action = ds && !idRisultato.empty() ? zel::ui::caHide : zel::ui::caFree;
}
}  // namespace zelvora
