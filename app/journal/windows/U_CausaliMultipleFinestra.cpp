/*
 * Lets the user build an automatism out of several causals: a window pages through the saved heads
 * and stacks one frame per step under the current one. Vai picks the head, CaricaAutomatismo reads
 * its markers and then its steps, and each step gets a TFCausaleMultiplaFram that loads itself
 * from the database. Markers feed the choice lists in liste_, so they must be loaded before the
 * frames are built. Step fields, grid cells and marker labels are written as soon as they change,
 * while the head waits for the save button or for its first step. The flags apertura_ and carica_
 * keep the change handlers quiet while code, not the user, fills the controls.
 */
#include "app/journal/windows/U_CausaliMultipleFinestra.h"

#include <map>

#include "app/core/windows/U_Messaggi.h"
#include "app/core/windows/U_RegistroFinestre.h"
#include "app/journal/windows/U_AddMarcatoreMultipleFinestra.h"
#include "app/journal/windows/U_PnMultipleFinestra.h"
#include "platform/core/SysUtils.h"
#include "platform/ui/Popups.h"
#include "platform/core/Text.h"
#include "platform/db/Statement.h"

ZEL_FORM(U_CausaliMultiple)
ZEL_FORM(U_CausaleMultiplaFram)

namespace zelvora {

using namespace zel::ui;
using zel::db::FieldType;
using zel::db::Value;
using Lista = TListeAutomatismo::Lista;

namespace {
// The comma expression registers both window classes during static initialisation of this unit and
// leaves the constant true. The constructors mention it only to keep it referenced.
const bool registrate = (RegisterWindowClass(&TFCausaliMultiple::Classe), RegisterWindowClass(&TFCausaleMultiplaFram::Classe), true);


// A combo over a list, with an empty first item for "none".
void Riempi(TComboBox* cb, const Lista& l, const std::string& valore) {
    // Item 0 is the blank choice, so list entry k always sits at item k + 1. An empty value, or
    // one that is not in the list, leaves the blank item selected; if a key occurs twice, the
    // later entry wins.
    cb->Items().Clear();
    cb->Items().Add("", 0);
    int i = 0;
    for (std::size_t k = 0; k < l.size(); ++k) {
        cb->Items().Add(l[k].second, static_cast<std::intptr_t>(k + 1));
        if (l[k].first == valore) i = static_cast<int>(k + 1);
    }
    cb->SetItemIndex(i);
}

// Inverse of Riempi: item i stands for entry i - 1, so with three entries item 2 returns
// l[1].first. The blank item, no selection (-1) and an index past the end all give an empty
// string. The list passed here must be the one the combo was filled from, or the index points at
// another key.
std::string Scelto(const TComboBox* cb, const Lista& l) {
    const int i = cb->ItemIndex();
    return i > 0 && i <= static_cast<int>(l.size()) ? l[static_cast<std::size_t>(i - 1)].first : std::string();
}

// Blank or non-numeric text becomes 0, the number the step fields use for "no choice" when a combo
// is left on its empty item.
int Intero(const std::string& s) { return zel::StrToIntDef(zel::Trim(s), 0); }

bool InLista(const Lista& l, const std::string& v) {
    for (const auto& [k, t] : l)
        if (k == v) return true;
    return false;
}

// The query must return an integer key first and a text second. The key is kept as text so that
// these lists can share Riempi and Scelto with the marker lists; a null text becomes an empty
// label.
Lista Leggi(TSQLConnection& c, const std::string& sql) {
    Lista r;
    Lettura(c, [&](zel::db::Transaction& tr) {
        zel::db::Statement st(tr, sql);
        while (st.Next()) r.emplace_back(std::to_string(st.GetInt64(0)), st.IsNull(1) ? "" : zel::Trim(st.GetString(1)));
    });
    return r;
}
}  // namespace

// Searches the marker lists in order and returns the first label found. An unknown marker comes
// back unchanged, so the caller still has something to show.
std::string TListeAutomatismo::Etichetta(const std::string& marcatore) const {
    for (const Lista& l : Marcatori)
        for (const auto& [k, t] : l)
            if (k == marcatore) return t;
    return marcatore;
}

// ---------------------------------------------------------------- step frame

const TWindowClass& TFCausaleMultiplaFram::Classe() {
    using T = TFCausaleMultiplaFram;
    // Built once, on the first call, and reused for later frames. The strings are the handler and
    // component names that tie the layout to the members, so renaming one in the layout means
    // renaming it here too.
    static const TWindowClassOf<T> c = [] {
        TWindowClassOf<T> c("TFCausaleMultiplaFram", zel::forms::U_CausaleMultiplaFram, "TPanel");
        c.On("CampoCambiato", &T::CampoCambiato).On("RicaricaSottocontiClick", &T::RicaricaSottocontiClick)
            .On("CancellaCausaleClick", &T::CancellaCausaleClick);
        c.Component("lblCausale", &T::lblCausale).Component("lblTipoSogg", &T::lblTipoSogg)
            .Component("lblRegistro", &T::lblRegistro).Component("lblScadCaus", &T::lblScadCaus)
            .Component("lblNomeDoc", &T::lblNomeDoc).Component("lblBasiVuote", &T::lblBasiVuote)
            .Component("AUTOFATTURA", &T::AUTOFATTURA).Component("SCAD_PAGATO", &T::SCAD_PAGATO)
            .Component("ID_NOMEDOC", &T::ID_NOMEDOC).Component("SOGGETTO", &T::SOGGETTO).Component("NPROT", &T::NPROT)
            .Component("NDOC", &T::NDOC).Component("DATDOC", &T::DATDOC).Component("SCAD_ID_CAUS", &T::SCAD_ID_CAUS)
            .Component("DsRighe", &T::DsRighe).Component("DsBasi", &T::DsBasi).Component("grRighe", &T::grRighe)
            .Component("grBasi", &T::grBasi).Component("btnRicarica", &T::btnRicarica)
            .Component("btnCancella", &T::btnCancella);
        return c;
    }();
    return c;
}

// Both datasets live in memory only; the handlers set below carry the edits to the database. In
// righe_, VALORE holds the one value of the row and DA its side, while DARE and AVERE are two
// views of VALORE of which only the one matching DA is filled.
TFCausaleMultiplaFram::TFCausaleMultiplaFram(TComponent* AOwner, const TAmbienteRecord& amb, const TListeAutomatismo& liste)
    : TPanel(AOwner),
      amb_(amb),
      liste_(liste),
      righe_(zel::db::Dataset::CreateInMemory({{"ID_CAUSCOLM", FieldType::Integer},
                                               {"ID_CAUSCOL", FieldType::Integer},
                                               {"CCO", FieldType::String, 6},
                                               {"DES", FieldType::String, 124},
                                               {"DA", FieldType::String, 1},
                                               {"SOGGETTO", FieldType::String, 100},
                                               {"VALORE", FieldType::String, 100},
                                               {"DARE", FieldType::String, 100},
                                               {"AVERE", FieldType::String, 100},
                                               {"ID_IVA", FieldType::Integer}})),
      basi_(zel::db::Dataset::CreateInMemory({{"ID_CAUSM_PAG", FieldType::Integer}, {"CAUSM_PAG", FieldType::String, 50}})) {
    (void)registrate;
    LoadForm(*this, Classe());
    DsRighe->SetDataSet(&righe_);
    DsBasi->SetDataSet(&basi_);
    grRighe->AddColumn("CCO", "Sottoconto", 70).ReadOnly = true;
    grRighe->AddColumn("DES", "Descrizione", 190).ReadOnly = true;
    // The cells hold marker names and show their labels; they stay editable (a text
    // replacement would make them read-only).
    marcatori_ = new TEditRepositoryImageComboBoxItem(this);
    grRighe->AddColumn("SOGGETTO", "Soggetto", 110).RepositoryItem = marcatori_;
    grRighe->AddColumn("DARE", "Dare", 100).RepositoryItem = marcatori_;
    grRighe->AddColumn("AVERE", "Avere", 100).RepositoryItem = marcatori_;
    aliquote_ = new TEditRepositoryImageComboBoxItem(this);
    for (const auto& [k, t] : liste_.AliquoteIva) aliquote_->Values.Add(k + "=" + t);
    grRighe->AddColumn("ID_IVA", "Aliq. iva", 60).RepositoryItem = aliquote_;
    // Cells that cannot take a value are grey.
    grRighe->OnGetContentStyle = [](const zel::db::Dataset& r, const TColumn* col, TCellStyle& s) {
        if (!col) return;
        const std::string cco = r.FieldByName("CCO").AsString(), da = r.FieldByName("DA").AsString();
        // Uses the same conditions as RigaCambiata, so a grey cell is one whose input would be
        // refused. For a row with CCO "30xx", DA "D" and a VALORE without "Imp", SOGGETTO and DARE
        // stay plain while AVERE and ID_IVA turn grey. Change the two places together.
        const bool grigio = (col->FieldName == "SOGGETTO" && cco.find("xx") == std::string::npos) ||
                            (col->FieldName == "DARE" && da != "D") || (col->FieldName == "AVERE" && da != "A") ||
                            (col->FieldName == "ID_IVA" && r.FieldByName("VALORE").AsString().find("Imp") == std::string::npos);
        if (grigio) s.Color = clSilver;
    };
    grBasi->AddColumn("CAUSM_PAG", "Scad. calcolate su", 200).RepositoryItem = marcatori_;
    // The field name is copied into each lambda, because one handler serves four columns and has
    // to know which of them changed. VALORE gets no handler, since it is written only by code.
    for (const char* campo : {"SOGGETTO", "DARE", "AVERE", "ID_IVA"})
        righe_.FieldByName(campo).SetOnChange([this, c = std::string(campo)](zel::db::Field) { RigaCambiata(c); });
    // Runs before a base row is accepted. Outside edit mode the post is dropped without a word; in
    // edit mode a marker missing from list 6, which also supplies the debit and credit cells, is
    // named in a message first. EAbort is what stops the post.
    basi_.BeforePost = [this](zel::db::Dataset& d) {
        if (apertura_) return;
        const std::string m = zel::Trim(d.FieldByName("CAUSM_PAG").AsString());
        if (!modifica_ || !InLista(liste_.Marcatori[6], m)) {
            if (modifica_) Avviso("Marcatore non valido: " + m);
            throw zel::SysUtils::EAbort("");
        }
    };
    // A changed base is stored as a delete of the old record plus an insert, both in the same
    // transaction; a new row has a null key and is only inserted. The new key is then written back
    // into the row, so that a later edit or delete finds the right record. That write posts the
    // row again, and apertura_ keeps this handler and BeforePost from running a second time.
    basi_.AfterPost = [this](zel::db::Dataset& d) {
        if (apertura_) return;
        const std::string m = zel::Trim(d.FieldByName("CAUSM_PAG").AsString());
        UnitaDiLavoro(amb_.Connessione(), [&](zel::db::Transaction& tr) {
            if (!d.FieldByName("ID_CAUSM_PAG").IsNull()) CancellaBaseScadenza(tr, d.FieldByName("ID_CAUSM_PAG").AsInteger());
            const int id = AggiungiBaseScadenza(tr, passo_.ID_CAUSM, m);
            apertura_ = true;
            d.Edit();
            d.FieldByName("ID_CAUSM_PAG").SetValue(Value(id));
            d.Post();
            apertura_ = false;
        });
        lblBasiVuote->SetVisible(false);
    };
    // Outside edit mode the deletion is stopped. A row with a null key was never stored, so it
    // leaves the grid without touching the database.
    basi_.BeforeDelete = [this](zel::db::Dataset& d) {
        if (apertura_) return;
        if (!modifica_) throw zel::SysUtils::EAbort("");
        if (d.FieldByName("ID_CAUSM_PAG").IsNull()) return;
        const int id = d.FieldByName("ID_CAUSM_PAG").AsInteger();
        UnitaDiLavoro(amb_.Connessione(), [id](zel::db::Transaction& tr) { CancellaBaseScadenza(tr, id); });
    };
}

// The datasets are members and die before the base class does, so the data sources are detached
// first and never point at a destroyed dataset.
TFCausaleMultiplaFram::~TFCausaleMultiplaFram() {
    if (DsRighe) DsRighe->SetDataSet(nullptr);
    if (DsBasi) DsBasi->SetDataSet(nullptr);
}

void TFCausaleMultiplaFram::Avviso(const std::string& t) const {
    if (amb_.Avviso) amb_.Avviso(t);
}

// Loads the step, adapts the captions and visible controls to its causal, then fills the combos
// and both grids. apertura_ stays true throughout, because filling a combo or check box would
// otherwise reach CampoCambiato and save a half-loaded step. If no step is found, passo_ keeps its
// earlier content.
void TFCausaleMultiplaFram::CaricaCausale(int idCausM) {
    apertura_ = true;
    Lettura(amb_.Connessione(), [&](zel::db::Transaction& tr) {
        if (auto p = LeggiPasso(tr, idCausM)) passo_ = *p;
    });
    lblCausale->SetCaption("Causale: " + passo_.DESCON);
    lblTipoSogg->SetCaption(std::string("Tipo sogg.: ") +
                            (passo_.SOGG == 0 ? "Cliente" : passo_.SOGG == 1 ? "Fornitore" : "Nessuno"));
    lblRegistro->SetCaption("Reg.Iva: " + passo_.REGISTRO);
    // Register type 2 shows the self-invoice flag and the document name, and type 1 enables the
    // protocol number. With any other type the first two are hidden and the third is disabled.
    const bool vendite = passo_.TIPO_REGISTRO == 2;
    AUTOFATTURA->SetVisible(vendite);
    ID_NOMEDOC->SetVisible(vendite);
    lblNomeDoc->SetVisible(vendite);
    NPROT->SetEnabled(passo_.TIPO_REGISTRO == 1);
    SOGGETTO->SetEnabled(passo_.SOGG == 0 || passo_.SOGG == 1);
    // The due-date controls appear only when TPAG is 1. For the label of the empty base list this
    // is a first setting, which CaricaBasi then refines.
    const bool scadenze = passo_.TPAG == 1;
    for (TControl* c : std::initializer_list<TControl*>{SCAD_PAGATO, SCAD_ID_CAUS, lblScadCaus, grBasi, lblBasiVuote})
        c->SetVisible(scadenze);
    SCAD_PAGATO->SetCaption(passo_.SOGG == 0 ? "Incassato?" : "Pagato?");
    lblScadCaus->SetCaption(passo_.SOGG == 0 ? "Caus. incasso" : "Caus. pagamento");
    AggiornaListe();
    CaricaRighe();
    CaricaBasi();
    apertura_ = false;
}

// Refills the combos and check boxes from passo_, dropping whatever they showed. It restores the
// earlier value of apertura_ instead of setting it to false, because CaricaCausale calls it in the
// middle of its own load and still needs the flag raised.
void TFCausaleMultiplaFram::AggiornaListe() {
    const bool prima = apertura_;
    apertura_ = true;
    marcatori_->Values.Clear();
    // One cell editor serves the subject, debit, credit and due-base columns, so it receives the
    // markers of every kind as "name=label" pairs. Whether a marker suits a given column is
    // therefore checked when the cell changes, not by the drop-down.
    for (const Lista& l : liste_.Marcatori)
        for (const auto& [k, t] : l) marcatori_->Values.Add(k + "=" + t);
    // Subject type 0 takes its markers from list 1 and any other type from list 2. Salva must
    // choose its lists by the same tests, since it reads the combos back by position.
    Riempi(SOGGETTO, passo_.SOGG == 0 ? liste_.Marcatori[1] : liste_.Marcatori[2], passo_.SOGGETTO);
    Riempi(NPROT, liste_.Marcatori[3], passo_.NPROT);
    Riempi(NDOC, liste_.Marcatori[5], passo_.NDOC);
    Riempi(DATDOC, liste_.Marcatori[4], passo_.DATDOC);
    Riempi(ID_NOMEDOC, liste_.NomiDoc, passo_.ID_NOMEDOC > 0 ? std::to_string(passo_.ID_NOMEDOC) : "");
    Riempi(SCAD_ID_CAUS,
           passo_.SOGG == 0   ? liste_.CausaliIncasso
           : passo_.SOGG == 1 ? liste_.CausaliPagamento
                              : liste_.Causali,
           passo_.SCAD_ID_CAUS > 0 ? std::to_string(passo_.SCAD_ID_CAUS) : "");
    AUTOFATTURA->SetChecked(passo_.AUTOFATTURA == 1);
    SCAD_PAGATO->SetChecked(passo_.SCAD_PAGATO == 1);
    grRighe->ColumnsChanged();
    apertura_ = prima;
}

void TFCausaleMultiplaFram::CaricaRighe() {
    const bool prima = apertura_;
    apertura_ = true;
    righe_.EmptyDataSet();
    std::vector<TRigaPasso> righe;
    Lettura(amb_.Connessione(), [&](zel::db::Transaction& tr) { righe = RighePasso(tr, passo_.ID_CAUSM); });
    // VALORE is copied into the column of its own side: a row with DA "D" and value V shows V
    // under DARE and nothing under AVERE. A missing VAT rate is stored as null rather than 0.
    for (const TRigaPasso& r : righe)
        righe_.AppendRecord({r.ID_CAUSCOLM, r.ID_CAUSCOL, r.CCO, r.DES, r.DA, r.SOGGETTO, r.VALORE,
                             r.DA == "D" ? r.VALORE : std::string(), r.DA == "A" ? r.VALORE : std::string(),
                             r.ID_IVA ? Value(*r.ID_IVA) : Value()});
    righe_.First();
    apertura_ = prima;
}

void TFCausaleMultiplaFram::CaricaBasi() {
    const bool prima = apertura_;
    apertura_ = true;
    basi_.EmptyDataSet();
    std::vector<TBaseScadenza> b;
    Lettura(amb_.Connessione(), [&](zel::db::Transaction& tr) { b = BasiScadenzaPasso(tr, passo_.ID_CAUSM); });
    for (const TBaseScadenza& x : b) basi_.AppendRecord({x.ID_CAUSM_PAG, x.CAUSM_PAG});
    basi_.First();
    // The label shows only for a causal with due dates and no base yet. With any other TPAG the
    // label stays as CaricaCausale left it, hidden.
    if (passo_.TPAG == 1) lblBasiVuote->SetVisible(b.empty());
    apertura_ = prima;
}

// Has to follow CaricaCausale, because it reads the step in passo_. The loop switches the controls
// as a group, then the last two lines narrow the subject to types 0 and 1 and allow the protocol
// number only for register type 1.
void TFCausaleMultiplaFram::ImpostaModifica(bool modifica) {
    modifica_ = modifica;
    grRighe->SetReadOnly(!modifica);
    grBasi->SetReadOnly(!modifica);
    for (TControl* c : std::initializer_list<TControl*>{SOGGETTO, NDOC, DATDOC, ID_NOMEDOC, AUTOFATTURA, SCAD_PAGATO,
                                                        SCAD_ID_CAUS, btnRicarica, btnCancella})
        c->SetEnabled(modifica);
    SOGGETTO->SetEnabled(modifica && (passo_.SOGG == 0 || passo_.SOGG == 1));
    NPROT->SetEnabled(modifica && passo_.TIPO_REGISTRO == 1);
}

// Outside edit mode a change is undone by refilling the controls from passo_, which still holds
// the stored values. In edit mode it is saved at once, so leaving the window does not take it
// back.
void TFCausaleMultiplaFram::CampoCambiato() {
    if (apertura_) return;
    if (!modifica_) return AggiornaListe();  // nothing can be chosen while browsing
    Salva();
}

void TFCausaleMultiplaFram::Salva() {
    if (apertura_) return;
    // Collects every control, not just the one that changed, and writes the whole step. Each combo
    // is decoded with the list AggiornaListe filled it from; a different one would store the key
    // of another entry.
    passo_.SOGGETTO = Scelto(SOGGETTO, passo_.SOGG == 0 ? liste_.Marcatori[1] : liste_.Marcatori[2]);
    passo_.NPROT = Scelto(NPROT, liste_.Marcatori[3]);
    passo_.NDOC = Scelto(NDOC, liste_.Marcatori[5]);
    passo_.DATDOC = Scelto(DATDOC, liste_.Marcatori[4]);
    passo_.ID_NOMEDOC = Intero(Scelto(ID_NOMEDOC, liste_.NomiDoc));
    passo_.AUTOFATTURA = AUTOFATTURA->Checked() ? 1 : 0;
    passo_.SCAD_PAGATO = SCAD_PAGATO->Checked() ? 1 : 0;
    passo_.SCAD_ID_CAUS = Intero(Scelto(SCAD_ID_CAUS, passo_.SOGG == 0   ? liste_.CausaliIncasso
                                                      : passo_.SOGG == 1 ? liste_.CausaliPagamento
                                                                         : liste_.Causali));
    UnitaDiLavoro(amb_.Connessione(), [&](zel::db::Transaction& tr) { SalvaPasso(tr, passo_); });
}

// A cell of the row grid: only the side of the template row takes a value, only a
// generic account a subject, only a taxable value a rate (written into the causal).
void TFCausaleMultiplaFram::RigaCambiata(const std::string& campo) {
    // Called after a cell has taken its new value. Refused input is replaced in the grid and
    // nothing is written; accepted input goes either to the step's row or, for the VAT rate, to
    // the template row.
    if (apertura_) return;
    TRigaPasso r;
    r.ID_CAUSCOLM = righe_.FieldByName("ID_CAUSCOLM").AsInteger();
    r.ID_CAUSCOL = righe_.FieldByName("ID_CAUSCOL").AsInteger();
    r.CCO = righe_.FieldByName("CCO").AsString();
    r.DA = righe_.FieldByName("DA").AsString();
    r.VALORE = righe_.FieldByName("VALORE").AsString();
    r.SOGGETTO = righe_.FieldByName("SOGGETTO").AsString();
    const std::string nuovo = zel::Trim(righe_.FieldByName(campo).AsString());
    // Puts a replacement value into the cell, null if it is empty, after an optional message.
    // Setting the field fires its change handler again, so apertura_ is raised around it to stop
    // the recursion.
    const auto rifiuta = [&](const std::string& avviso, const std::string& vecchio) {
        if (!avviso.empty()) Avviso(avviso);
        apertura_ = true;
        righe_.FieldByName(campo).SetValue(vecchio.empty() ? Value() : Value(vecchio));
        apertura_ = false;
    };
    // True when the edited column is the side the template row uses: for DA "D" that is DARE, and
    // AVERE stays empty.
    const bool lato = (campo == "DARE" && r.DA == "D") || (campo == "AVERE" && r.DA == "A");
    if (!modifica_) return rifiuta("", campo == "SOGGETTO" ? r.SOGGETTO : lato ? r.VALORE : "");
    if (campo == "DARE" || campo == "AVERE") {
        if (!lato) return rifiuta("", "");
        // VALORE still holds the last accepted marker at this point, because the user edits DARE
        // or AVERE and never VALORE. That is why a refused marker can be replaced with it. An
        // empty cell passes the check and clears the value.
        if (!nuovo.empty() && !InLista(liste_.Marcatori[6], nuovo)) return rifiuta("Marcatore non valido: " + nuovo, r.VALORE);
        r.VALORE = nuovo;
        apertura_ = true;
        // Keeps VALORE in step with the visible column. The next refusal falls back on it, and the
        // VAT rate cell tests it for "Imp".
        righe_.FieldByName("VALORE").SetValue(Value(nuovo));
        apertura_ = false;
    } else if (campo == "SOGGETTO") {
        if (r.CCO.find("xx") == std::string::npos) return rifiuta("", r.SOGGETTO);
        // The first digit of the account selects the list: "3..." is checked against list 1 and
        // "7..." against list 2. For any other generic account the pointer is null and the marker
        // is taken without a check.
        const Lista* l = r.CCO.rfind("3", 0) == 0 ? &liste_.Marcatori[1] : r.CCO.rfind("7", 0) == 0 ? &liste_.Marcatori[2] : nullptr;
        if (l && !nuovo.empty() && !InLista(*l, nuovo)) return rifiuta("Marcatore non valido: " + nuovo, r.SOGGETTO);
        r.SOGGETTO = nuovo;
    } else if (campo == "ID_IVA") {
        if (r.VALORE.find("Imp") == std::string::npos) return rifiuta("", "");
        const zel::db::Field f = righe_.FieldByName("ID_IVA");
        const std::optional<int> iva = f.IsNull() ? std::nullopt : std::optional<int>(f.AsInteger());
        // The rate belongs to the causal's template row, so it is saved under ID_CAUSCOL and not
        // under the step row's ID_CAUSCOLM. The return skips SalvaRigaPasso, which has nothing to
        // store for this column.
        UnitaDiLavoro(amb_.Connessione(), [&](zel::db::Transaction& tr) { SalvaIvaRigaTemplate(tr, r.ID_CAUSCOL, iva); });
        return;
    }
    UnitaDiLavoro(amb_.Connessione(), [&](zel::db::Transaction& tr) { SalvaRigaPasso(tr, r); });
}

void TFCausaleMultiplaFram::RicaricaSottocontiClick() {
    if (!modifica_) return;
    UnitaDiLavoro(amb_.Connessione(), [&](zel::db::Transaction& tr) { RicaricaSottoconti(tr, passo_.ID_CAUSM); });
    // The grid holds a copy, so it is read again after the rows have been rebuilt in the database.
    CaricaRighe();
}

void TFCausaleMultiplaFram::CancellaCausaleClick() {
    if (!modifica_) return;
    // If no Chiedi callback is set, the step is deleted without asking.
    if (Chiedi && !Chiedi("Cancellare dalla lista la causale: " + passo_.DESCON)) return;
    UnitaDiLavoro(amb_.Connessione(), [&](zel::db::Transaction& tr) { CancellaPasso(tr, passo_.ID_CAUSM); });
    // The frame is hidden rather than deleted here, because the click handler of its own button is
    // still running.
    SetVisible(false);
    if (OnCancellato) OnCancellato(this);  // the host forgets and frees the frame
}

// ---------------------------------------------------------------- the editor

const TWindowClass& TFCausaliMultiple::Classe() {
    using T = TFCausaliMultiple;
    static const TWindowClassOf<T> c = [] {
        TWindowClassOf<T> c("TFCausaliMultiple", zel::forms::U_CausaliMultiple, "TShapedForm");
        c.On("NAV1PrimoClick", &T::NAV1PrimoClick).On("NAV1precedenteClick", &T::NAV1precedenteClick)
            .On("NAV1seguenteClick", &T::NAV1seguenteClick).On("NAV1ultimoClick", &T::NAV1ultimoClick)
            .On("NAV1newClick", &T::NAV1newClick).On("NAV1EditClick", &T::NAV1EditClick)
            .On("NAV1SalvaClick", &T::NAV1SalvaClick).On("NAV1cancellaClick", &T::NAV1cancellaClick)
            .On("NAV1IngranaggioClick", &T::NAV1IngranaggioClick).On("NAV1btnStellaClick", &T::NAV1btnStellaClick)
            .On("btnColoriClick", &T::btnColoriClick).On("btnAddMarcatoreClick", &T::btnAddMarcatoreClick)
            .On("cxAggiungiCausaleClick", &T::cxAggiungiCausaleClick).On("FormKeyDown", &T::FormKeyDown)
            .On("FormClose", &T::FormClose);
        c.Component("NAV1Primo", &T::NAV1Primo).Component("NAV1precedente", &T::NAV1precedente)
            .Component("NAV1seguente", &T::NAV1seguente).Component("NAV1ultimo", &T::NAV1ultimo)
            .Component("NAV1new", &T::NAV1new).Component("NAV1Edit", &T::NAV1Edit).Component("NAV1Salva", &T::NAV1Salva)
            .Component("NAV1cancella", &T::NAV1cancella).Component("NAV1Ingranaggio", &T::NAV1Ingranaggio)
            .Component("NAV1btnStella", &T::NAV1btnStella).Component("btnColori", &T::btnColori)
            .Component("btnAddMarcatore", &T::btnAddMarcatore).Component("cxAggiungiCausale", &T::cxAggiungiCausale)
            .Component("CAUS_W", &T::CAUS_W).Component("DESCRIZIONE", &T::DESCRIZIONE).Component("ABILITA", &T::ABILITA)
            .Component("DATA_REGISTRAZIONE", &T::DATA_REGISTRAZIONE).Component("cxCausale", &T::cxCausale)
            .Component("panAggiungiCausale", &T::panAggiungiCausale).Component("panNewMrk", &T::panNewMrk)
            .Component("DsMarcatori", &T::DsMarcatori).Component("grdMarcatori", &T::grdMarcatori)
            .Component("sbPassi", &T::sbPassi);
        return c;
    }();
    return c;
}

TFCausaliMultiple::TFCausaliMultiple(TComponent* AOwner, const TAmbienteSchedeContabili& amb)
    : TShapedForm(AOwner),
      amb_(amb),
      marcatori_(zel::db::Dataset::CreateInMemory({{"ID_CAUSM_MARCATORI", FieldType::Integer},
                                                   {"TIPO", FieldType::String, 50},
                                                   {"MARCATORE", FieldType::String, 50},
                                                   {"ALIAS", FieldType::String, 50},
                                                   {"VALORE", FieldType::String, 50}})) {
    (void)registrate;
    LoadForm(*this, Classe());
    TSQLConnection& c = amb_.Record.Connessione();
    // These lists are read once and serve for the life of the window. The marker lists are the
    // exception: they depend on the current head and are refilled with it.
    liste_.NomiDoc = Leggi(c, "Select D.ID_NOMEDOC, D.NOMEDOC From NOMEDOC D Join NUMERAZIONE N On N.ID_NUM = D.ID_NUM "
                              "Where N.NUM > 0 And D.ID_TIPODOC In (5, 16) Order By D.NOMEDOC");
    liste_.Causali = Leggi(c, "Select ID_CAUS, DESCON From CAUS");
    liste_.CausaliIncasso = Leggi(c, "Select ID_CAUS, DESCON From CAUS Where SOGG = 0 And TINC_PAG = 1");
    liste_.CausaliPagamento = Leggi(c, "Select ID_CAUS, DESCON From CAUS Where SOGG = 1 And TINC_PAG = 1");
    liste_.AliquoteIva = Leggi(c, "Select ID_IVA, IV_A From IVA Where Coalesce(D, 0) = 0 Order By ID_IVA");
    cxCausale->Items().Clear();
    // causali_ runs parallel to the combo: item i is the causal with key causali_[i]. This combo
    // has no blank first item, so no offset applies, unlike those filled by Riempi.
    for (const auto& [k, t] : liste_.Causali) {
        causali_.push_back(Intero(k));
        cxCausale->Items().Add(t);
    }
    DsMarcatori->SetDataSet(&marcatori_);
    TColumn& tipo = grdMarcatori->AddColumn("TIPO", "Tipo", 110);
    tipo.ReadOnly = true;
    tipo.GroupIndex = 0;  // the markers grouped by their kind
    grdMarcatori->AddColumn("MARCATORE", "Marcatore", 110).ReadOnly = true;
    grdMarcatori->AddColumn("ALIAS", "Descrizione", 170);
    grdMarcatori->AddColumn("VALORE", "Valore default", 120);
    // A label or default value is written at once.
    for (const char* campo : {"ALIAS", "VALORE"})
        marcatori_.FieldByName(campo).SetOnChange([this, k = std::string(campo)](zel::db::Field f) {
            // Rows appended by CaricaMarcatori would also fire this handler, so carica_ holds it
            // back during the load.
            if (carica_) return;
            const int id = marcatori_.FieldByName("ID_CAUSM_MARCATORI").AsInteger();
            const std::string v = zel::Trim(f.AsString());
            try {
                UnitaDiLavoro(amb_.Record.Connessione(), [&](zel::db::Transaction& tr) {
                    k == "ALIAS" ? SalvaAliasMarcatore(tr, id, v) : SalvaValoreMarcatore(tr, id, v);
                });
            } catch (const std::exception& e) {
                Avviso(std::string("MARCATORI\r\n") + e.what());
                return;
            }
            // Only the label appears in the combos, so a new default value needs no refresh. The
            // lists are rebuilt first, and then every frame fills its controls from them.
            if (k == "ALIAS") {
                AggiornaListeMarcatori();
                for (TFCausaleMultiplaFram* fr : frames_) fr->AggiornaListe();
            }
        });
    LeggiTeste();
    Vai(teste_.empty() ? -1 : 0);
    stato_ = TStatoAutomatismo::stEdit;  // forces the look of browse
    SetfrmStato(TStatoAutomatismo::stBrowse);
}

TFCausaliMultiple::~TFCausaliMultiple() {
    if (DsMarcatori) DsMarcatori->SetDataSet(nullptr);
}

void TFCausaliMultiple::Avviso(const std::string& t) const {
    if (amb_.Record.Avviso) amb_.Record.Avviso(t);
}

void TFCausaliMultiple::LeggiTeste() {
    Lettura(amb_.Record.Connessione(), [&](zel::db::Transaction& tr) { teste_ = LeggiAutomatismi(tr); });
}

// Everything that moves to another head passes through here. An index outside the list, such as -1
// when there are no heads, gives an empty head with key 0. testa_ is set before the rest because
// the marker load and the buttons read its key.
void TFCausaliMultiple::Vai(int indice) {
    indice_ = indice;
    testa_ = indice >= 0 && indice < static_cast<int>(teste_.size()) ? teste_[static_cast<std::size_t>(indice)] : TAutomatismo{};
    MostraTesta();
    CaricaAutomatismo(testa_.ID_CAUS_W);
    AggiornaPulsanti();
}

void TFCausaliMultiple::MostraTesta() {
    carica_ = true;
    // The registration date is not set here: its choices are markers of this head, so
    // AggiornaListeMarcatori fills and selects it once they are read.
    CAUS_W->SetText(testa_.CAUS_W);
    DESCRIZIONE->SetText(testa_.DESCRIZIONE);
    ABILITA->SetChecked(testa_.ABILITA == 1);
    carica_ = false;
}

void TFCausaliMultiple::RaccogliTesta() {
    testa_.CAUS_W = zel::Trim(CAUS_W->Text());
    testa_.DESCRIZIONE = DESCRIZIONE->Text();
    testa_.ABILITA = ABILITA->Checked() ? 1 : 0;
    // Follows the layout made by Riempi: item 0 means no marker, and item i stands for entry i - 1
    // of list 4.
    const int i = DATA_REGISTRAZIONE->ItemIndex();
    const Lista& date = liste_.Marcatori[4];
    testa_.DATA_REGISTRAZIONE = i > 0 && i <= static_cast<int>(date.size()) ? date[static_cast<std::size_t>(i - 1)].first : "";
}

void TFCausaliMultiple::CaricaAutomatismo(int id) {
    // An automatism already on screen is not built again. Callers that need a true reload set
    // FID_CAUS to -1 first. Id 0 is exempt, so a new head always clears the markers and frames of
    // the one before it.
    if (id == FID_CAUS && id != 0) return;
    // Must come before the frames, whose combos are filled from the marker lists while they load.
    CaricaMarcatori();
    sbPassi->SetVisible(false);
    SvuotaFrame();
    FID_CAUS = id;
    std::vector<int> passi;
    if (id > 0) Lettura(amb_.Record.Connessione(), [&](zel::db::Transaction& tr) { passi = PassiAutomatismo(tr, id); });
    for (int p : passi) AggiungiFrame(p);
    sbPassi->SetVisible(true);
}

void TFCausaliMultiple::MostraAutomatismo(int id) {
    // Selects the given automatism after reading the heads afresh. If the id is not among them,
    // the first head is shown, or an empty one when there are none.
    if (InModifica()) return;  // the user's pending changes stay
    LeggiTeste();
    int i = teste_.empty() ? -1 : 0;
    for (std::size_t k = 0; k < teste_.size(); ++k)
        if (teste_[k].ID_CAUS_W == id) i = static_cast<int>(k);
    FID_CAUS = -1;
    Vai(i);
}

void TFCausaliMultiple::CaricaMarcatori() {
    std::vector<TMarcatoreCausale> m;
    if (testa_.ID_CAUS_W > 0)
        Lettura(amb_.Record.Connessione(), [&](zel::db::Transaction& tr) { m = MarcatoriAutomatismo(tr, testa_.ID_CAUS_W); });
    carica_ = true;
    marcatori_.EmptyDataSet();
    for (const TMarcatoreCausale& x : m) marcatori_.AppendRecord({x.ID_CAUSM_MARCATORI, x.TIPO, x.MARCATORE, x.ALIAS, x.VALORE});
    marcatori_.First();
    carica_ = false;
    AggiornaListeMarcatori();
}

void TFCausaliMultiple::AggiornaListeMarcatori() {
    // List 0 stays empty, as the kinds run from 1 to 6. The markers are read again from the
    // database instead of from the grid, whose dataset does not carry the kind number.
    for (Lista& l : liste_.Marcatori) l.clear();
    std::vector<TMarcatoreCausale> m;
    if (testa_.ID_CAUS_W > 0)
        Lettura(amb_.Record.Connessione(), [&](zel::db::Transaction& tr) { m = MarcatoriAutomatismo(tr, testa_.ID_CAUS_W); });
    // A marker M of kind 4 with label L becomes the pair M and "<L>" in list 4, and is then
    // offered for the document date and the registration date. A marker of a kind outside 1 to 6
    // shows in the grid but in no list.
    for (const TMarcatoreCausale& x : m)
        if (x.ID_CAUSM_TIPO_M >= 1 && x.ID_CAUSM_TIPO_M <= 6)
            liste_.Marcatori[x.ID_CAUSM_TIPO_M].emplace_back(x.MARCATORE, "<" + x.ALIAS + ">");
    const bool prima = carica_;
    carica_ = true;
    Riempi(DATA_REGISTRAZIONE, liste_.Marcatori[4], testa_.DATA_REGISTRAZIONE);
    carica_ = prima;
}

void TFCausaliMultiple::AggiungiFrame(int idCausM) {
    auto* f = new TFCausaleMultiplaFram(this, amb_.Record, liste_);
    f->SetParent(sbPassi);
    f->SetAlign(alTop);
    // Controls aligned to the top stack in the order of their Top, so each new frame is placed
    // below the existing ones: with two frames of height 200 already there, the third gets 400.
    f->SetTop(static_cast<int>(frames_.size()) * f->Height());
    f->Chiedi = amb_.Chiedi;
    // A deleted step's frame stays hidden until the window frees it with the others.
    f->OnCancellato = [this](TFCausaleMultiplaFram* fr) { std::erase(frames_, fr); };
    f->CaricaCausale(idCausM);
    // Comes after CaricaCausale because the edit mode is combined with the subject and register
    // type of the loaded step.
    ImpostaFrame(f);
    f->SetVisible(true);
    frames_.push_back(f);
}

void TFCausaliMultiple::SvuotaFrame() {
    // Frees only the frames still in frames_. One whose step was deleted has already left the
    // vector and goes with its owner, the window.
    for (TFCausaleMultiplaFram* f : frames_) delete f;
    frames_.clear();
}

void TFCausaliMultiple::ImpostaFrame(TFCausaleMultiplaFram* f) { f->ImpostaModifica(InModifica()); }

void TFCausaliMultiple::SetfrmStato(TStatoAutomatismo s) {
    // Nothing is repainted when the state stays the same, which is why the constructor sets
    // another state before asking for browse.
    if (s == stato_) return;
    stato_ = s;
    const bool m = InModifica();
    panAggiungiCausale->SetVisible(m);
    panNewMrk->SetVisible(m);
    grdMarcatori->SetReadOnly(!m);
    for (TControl* c : std::initializer_list<TControl*>{CAUS_W, DESCRIZIONE, ABILITA, DATA_REGISTRAZIONE})
        c->SetEnabled(m);
    // Browsing enables the whole navigator here, and AggiornaPulsanti then switches off the
    // buttons that do not apply to the current position.
    for (ZelBitBtn* b : {NAV1Primo, NAV1precedente, NAV1seguente, NAV1ultimo, NAV1Edit, NAV1new, NAV1cancella, NAV1Ingranaggio})
        b->SetEnabled(!m);
    NAV1Salva->SetEnabled(m);
    if (!m) AggiornaPulsanti();
    for (TFCausaleMultiplaFram* f : frames_) ImpostaFrame(f);
}

void TFCausaliMultiple::AggiornaPulsanti() {
    if (InModifica()) return;
    // With three heads and index 2, primo is false and ultimo true, so only the backward buttons
    // work. With no heads the index is -1 and both are true, which disables all four.
    const bool primo = indice_ <= 0, ultimo = indice_ < 0 || indice_ >= static_cast<int>(teste_.size()) - 1;
    NAV1Primo->SetEnabled(!primo);
    NAV1precedente->SetEnabled(!primo);
    NAV1seguente->SetEnabled(!ultimo);
    NAV1ultimo->SetEnabled(!ultimo);
    NAV1cancella->SetEnabled(testa_.ID_CAUS_W > 0);
    NAV1Ingranaggio->SetEnabled(testa_.ID_CAUS_W > 0);
}

void TFCausaliMultiple::NAV1PrimoClick() {
    if (!teste_.empty()) Vai(0);
}
void TFCausaliMultiple::NAV1precedenteClick() {
    if (indice_ > 0) Vai(indice_ - 1);
}
void TFCausaliMultiple::NAV1seguenteClick() {
    if (indice_ + 1 < static_cast<int>(teste_.size())) Vai(indice_ + 1);
}
void TFCausaliMultiple::NAV1ultimoClick() {
    if (!teste_.empty()) Vai(static_cast<int>(teste_.size()) - 1);
}

void TFCausaliMultiple::NAV1newClick() {
    // Starts an empty head in memory. Nothing reaches the database until the head is saved or a
    // first causal is added to it.
    indice_ = -1;
    testa_ = TAutomatismo{};
    MostraTesta();
    CaricaAutomatismo(0);
    SetfrmStato(TStatoAutomatismo::stInsert);
    CAUS_W->SetFocus();
}

void TFCausaliMultiple::NAV1EditClick() {
    // With no stored head on screen there is nothing to edit, so the button starts an insertion
    // instead.
    SetfrmStato(testa_.ID_CAUS_W > 0 ? TStatoAutomatismo::stEdit : TStatoAutomatismo::stInsert);
}

void TFCausaliMultiple::NAV1SalvaClick() {
    if (!InModifica()) return;
    RaccogliTesta();
    int id = 0;
    try {
        UnitaDiLavoro(amb_.Record.Connessione(), [&](zel::db::Transaction& tr) {
            // A new head without a name is not written and id stays 0; one that already has a key
            // is saved even if its name is now empty. The marker clean-up shares the transaction
            // with the save. On an exception the window stays in edit mode with the user's input.
            if (!testa_.CAUS_W.empty() || testa_.ID_CAUS_W > 0) id = SalvaAutomatismo(tr, testa_);
            if (id > 0) PulisciMarcatori(tr, id);
        });
    } catch (const std::exception& e) {
        Avviso(std::string("Errore in salvataggio Causale multipla\r\n") + e.what());
        return;
    }
    LeggiTeste();
    // The position is looked up again by key, since the list was just reread and the saved head
    // may stand elsewhere in it.
    indice_ = -1;
    for (std::size_t i = 0; i < teste_.size(); ++i)
        if (teste_[i].ID_CAUS_W == id) indice_ = static_cast<int>(i);
    if (indice_ < 0 && !teste_.empty()) indice_ = 0;  // a nameless new head is not kept
    // The state changes before Vai, because AggiornaPulsanti does nothing in edit mode and the new
    // frames take their read-only setting from the state.
    SetfrmStato(TStatoAutomatismo::stBrowse);
    FID_CAUS = -1;  // reload: the clean-up may have removed markers
    Vai(indice_);
}

void TFCausaliMultiple::NAV1cancellaClick() {
    if (testa_.ID_CAUS_W <= 0) return;
    if (amb_.Chiedi && !amb_.Chiedi("Cancellare: " + testa_.DESCRIZIONE + "?")) return;
    const int id = testa_.ID_CAUS_W;
    UnitaDiLavoro(amb_.Record.Connessione(), [id](zel::db::Transaction& tr) { CancellaAutomatismo(tr, id); });
    LeggiTeste();
    FID_CAUS = -1;
    // The index is kept, so the head that followed the deleted one moves into view. Deleting the
    // last of three gives min(2, 1) = 1, the new last one.
    Vai(teste_.empty() ? -1 : std::min(indice_, static_cast<int>(teste_.size()) - 1));
}

void TFCausaliMultiple::NAV1IngranaggioClick() {
    if (testa_.ID_CAUS_W <= 0) return;
    // The cast gives null both when no window was created and when it is of another type, so one
    // message covers the two cases.
    auto* f = dynamic_cast<TFPnMultiple*>(CreaFinestraUnaVolta("TFPnMultiple"));
    if (!f) return Avviso("FPnMultiple non registrata");
    f->SetOnTest(true);
    f->SetID_CAUS(testa_.ID_CAUS_W);
    f->ShowModal();
}

void TFCausaliMultiple::NAV1btnStellaClick() {
    if (TForm* f = CreaFinestraUnaVolta("TFAutomatismiWizard")) return f->Show();
    Avviso("FAutomatismiWizard non registrata");
}

void TFCausaliMultiple::btnColoriClick() {
    if (TForm* f = CreaFinestraUnaVolta("TFColoriPrincipali")) return f->Show();
    Avviso("FColoriPrincipali non registrata");
}

void TFCausaliMultiple::btnAddMarcatoreClick() {
    // Markers belong to a stored head, so a new one without a key cannot take any yet.
    if (testa_.ID_CAUS_W <= 0) return;
    TForm* f = CreaFinestraUnaVolta("TFAddMarcatoreMultiple");
    if (!f) return Avviso("FAddMarcatoreMultiple non registrata");
    if (auto* m = dynamic_cast<TFAddMarcatoreMultiple*>(f)) m->SetID_CAUS_W(testa_.ID_CAUS_W);
    // Any result other than mrOk leaves the lists as they are. After mrOk the markers are read
    // before the frames refresh, since the frames draw on those lists.
    if (f->ShowModal() != mrOk) return;
    CaricaMarcatori();
    for (TFCausaleMultiplaFram* fr : frames_) fr->AggiornaListe();
}

void TFCausaliMultiple::cxAggiungiCausaleClick() {
    if (!InModifica()) return;
    const int i = cxCausale->ItemIndex();
    if (i < 0 || i >= static_cast<int>(causali_.size())) return Avviso("Scegliere la causale da aggiungere");
    // A new head is written first, so that its step has an owner.
    if (testa_.ID_CAUS_W <= 0) {
        // Takes over what the user has typed so far, and supplies a name if there is none. The
        // save puts the new key into testa_, where the lines below read it.
        RaccogliTesta();
        if (testa_.CAUS_W.empty()) testa_.CAUS_W = "Nuova causale multipla";
        UnitaDiLavoro(amb_.Record.Connessione(), [&](zel::db::Transaction& tr) { SalvaAutomatismo(tr, testa_); });
        CAUS_W->SetText(testa_.CAUS_W);
        // Marks the new head as the one already loaded, so that a later CaricaAutomatismo with the
        // same id does not rebuild the frames.
        FID_CAUS = testa_.ID_CAUS_W;
        SetfrmStato(TStatoAutomatismo::stEdit);
    }
    const int id = AggiungiCausale(causali_[static_cast<std::size_t>(i)], testa_.ID_CAUS_W);
    // The markers are read again before the new frame is built, so that it and the existing frames
    // offer the same current choices.
    CaricaMarcatori();
    for (TFCausaleMultiplaFram* fr : frames_) fr->AggiornaListe();
    AggiungiFrame(id);
}

int TFCausaliMultiple::AggiungiCausale(int id, int idP) {
    int r = 0;
    // The namespace must be spelled out: inside the class the plain name finds this member, which
    // hides the free function that does the work.
    UnitaDiLavoro(amb_.Record.Connessione(), [&](zel::db::Transaction& tr) { r = zelvora::AggiungiCausale(tr, id, idP); });
    return r;
}

void TFCausaliMultiple::FormKeyDown(Word& Key, TShiftState Shift) {
    if (grdMarcatori->Focused()) return;  // Enter and Esc belong to the grid
    if (Key == VK_ESCAPE) {
        Close();
    } else if (Key == VK_RETURN) {
        // Enter moves to the next control and Shift+Enter to the previous one. Clearing Key marks
        // the keystroke as handled, so the focused control does not act on it as well.
        if (TWinControl* n = FindNextControl(ActiveControl(), !Shift.Contains(ssShift))) SetActiveControl(n);
        Key = 0;
    }
}

void TFCausaliMultiple::FormClose(TCloseAction& Action) { Action = caFree; }

}  // namespace zelvora
