/*
 * Three windows work on the accounts: a tree editor, a list of a code's ancestors where the
 * missing ones are created, and a list of duplicated codes to thin out. The editor reads the chart
 * into conti_, gives each account a tree node that holds its index in that vector, and copies the
 * focused account into corrente_ and the controls. stato_ decides what may run: focus moves refill
 * the controls only in browse, saving works only in edit or insert. carica_ marks controls being
 * filled by code, so their change handlers stay quiet. After a committed write the chart is read
 * again, which keeps nodes and indexes matched.
 */
#include "app/journal/windows/U_PianoDeiContiFinestra.h"

#include <map>
#include <memory>

#include "app/core/windows/U_ImportiDigitati.h"
#include "app/core/windows/U_Main.h"
#include "app/core/windows/U_RegistroFinestre.h"
#include "app/core/windows/U_TastiNavigatore.h"
#include "app/records/windows/U_Ricerca.h"
#include "app/reports/windows/U_Stampa.h"
#include "app/records/U_Copiatore.h"
#include "platform/core/Format.h"
#include "platform/core/Text.h"
#include "platform/db/Statement.h"
#include "platform/db/Transaction.h"

ZEL_FORM(U_PianoDeiContiFinestra)
ZEL_FORM(U_SistemaPDC)
ZEL_FORM(U_PianoDeiContiManutenzione)

namespace zelvora {

using namespace zel::ui;
using zel::db::FieldType;

namespace {
// The comma expression runs the three registrations while the program's statics are initialised,
// and its last operand gives the constant its value. The chart editor's constructor names the
// constant so that it counts as used.
const bool registrate = (RegisterWindowClass(&TFPianoDeiConti::Classe), RegisterWindowClass(&TFSistemaPDC::Classe),
                         RegisterWindowClass(&TFPianoDeiContiManutenzione::Classe), true);

// Gives the number stored beside the selected item, not its position: in the balance boxes that is
// an ID_BIL key. An index of -1 (nothing selected) and index 0 both count as no choice.
std::optional<int> Scelta(const TComboBox* cb) {
    const int i = cb->ItemIndex();
    if (i <= 0) return std::nullopt;  // item 0: none
    return static_cast<int>(cb->Items().Objects(i));
}
// The inverse of Scelta. The scan starts at 1 because item 0 is the blank one, and the test on v
// in the loop condition skips it for an absent value. A value the list does not hold selects the
// blank item, which Scelta reads back as none.
void Scegli(TComboBox* cb, const std::optional<int>& v) {
    int indice = 0;
    for (int i = 1; v && i < cb->Items().Count(); ++i)
        if (cb->Items().Objects(i) == *v) indice = i;
    cb->SetItemIndex(indice);
}
// Blank is none; false after the warning when the box holds no whole number.
bool Numero(TEdit* e, const char* campo, std::optional<int>& v) {
    // Cleared before any test, so a blank box and an unreadable one both leave no value behind
    // from the caller.
    v.reset();
    if (zel::Trim(e->Text()).empty()) return true;
    int n = 0;
    if (!InteroDaCasella(*e, n, campo)) return false;
    v = n;
    return true;
}

// Copies new accounts into the adjacent year, one call per key. Both callers run it after their
// own unit of work has ended, so the rows to copy are already stored, and an empty list does
// nothing.
void CopiaNuovi(const TAmbienteSchedeContabili& amb, const std::vector<int>& ids) {
    for (int id : ids) CopiaAnnoAdiacente(amb.Anni, [id](TCopiatore& c) { return c.CopiaSottoconto(id); });
}
}  // namespace

// ---------------------------------------------------------------- chart editor

const TWindowClass& TFPianoDeiConti::Classe() {
    using T = TFPianoDeiConti;
    // Built on the first call and shared afterwards. The strings are the names the layout uses for
    // handlers and components, so renaming one here means renaming it in the layout as well.
    static const TWindowClassOf<T> c = [] {
        TWindowClassOf<T> c("TFPianoDeiConti", zel::forms::U_PianoDeiContiFinestra, "TShapedForm");
        c.On("FormClose", &T::FormClose).On("PrimoClick", &T::PrimoClick).On("PrecedenteClick", &T::PrecedenteClick)
            .On("SeguenteClick", &T::SeguenteClick).On("UltimoClick", &T::UltimoClick)
            .On("AggiornaClick", &T::AggiornaClick).On("NAV1newClick", &T::NAV1newClick)
            .On("NAV1EditClick", &T::NAV1EditClick).On("NAV1SalvaClick", &T::NAV1SalvaClick)
            .On("NAV1cancellaClick", &T::NAV1cancellaClick).On("NAV1cassettoClick", &T::NAV1cassettoClick)
            .On("NAV1IngranaggioClick", &T::NAV1IngranaggioClick).On("FormKeyDown", &T::FormKeyDown).On("PDCCCOChange", &T::PDCCCOChange)
            .On("PDCARTICOLIChange", &T::PDCARTICOLIChange).On("NAV1StampaClick", &T::NAV1StampaClick)
            .On("NAV1cercaClick", &T::NAV1cercaClick);
        c.Component("cxAlbero", &T::cxAlbero)
            .Component("lblCCO", &T::lblCCO).Component("TipoConto", &T::TipoConto).Component("CCO", &T::CCO)
            .Component("DES", &T::DES).Component("INDEDUCIBILITA", &T::INDEDUCIBILITA)
            .Component("INDEDUCIBILITA_FISSA", &T::INDEDUCIBILITA_FISSA).Component("STUD_SETT_PRO", &T::STUD_SETT_PRO)
            .Component("STUD_SETT_PRO2", &T::STUD_SETT_PRO2).Component("RICLD", &T::RICLD).Component("RICL1", &T::RICL1)
            .Component("RICL2", &T::RICL2).Component("RICL3", &T::RICL3).Component("STUD_SETT_AZ", &T::STUD_SETT_AZ)
            .Component("STUD_SETT_AZ2", &T::STUD_SETT_AZ2).Component("ARTICOLI", &T::ARTICOLI);
        return c;
    }();
    return c;
}

// ricerca_ is a small dataset with just the code field: it carries the result of the generic
// search back to this window.
TFPianoDeiConti::TFPianoDeiConti(TComponent* AOwner, const TAmbienteSchedeContabili& amb)
    : TShapedForm(AOwner), amb_(amb), ricerca_(zel::db::FieldDefs{{"CCO", FieldType::String, 10}}) {
    (void)registrate;
    // Has to come first: the component pointers, such as cxAlbero and the combo boxes, are null
    // until the layout is loaded, and the lines below use them.
    LoadForm(*this, Classe());
    Navigatore();
    ricerca_.Append();
    // The search delivers its choice by writing this field. A null value is ignored, and so is a
    // choice that arrives during an edit, because moving the focus then would part the tree from
    // the account being typed.
    ricerca_.FieldByName("CCO").SetOnChange([this](zel::db::Field f) {
        if (!f.IsNull() && stato_ == stBrowse) VaiA(f.AsString());
    });
    cxAlbero->Columns().push_back({"Conto", 330, true});
    cxAlbero->ColumnsChanged();
    cxAlbero->OnFocusedNodeChanged = [this](TObject*, TTreeListNode*, TTreeListNode*) { NodoCambiato(); };
    // A double-click on an account checks its missing ancestors, as the gear does.
    cxAlbero->OnDblClick = [this](TObject*) { NAV1IngranaggioClick(); };
    // A failed read ends in one warning and leaves the window open with whatever was loaded. The
    // browse state is set after the block, so the controls are locked properly in either case.
    try {
        // The blank item must be added before the others: Scelta and Scegli both take position 0
        // as "none".
        for (TComboBox* cb : {RICLD, RICL1, RICL2, RICL3}) cb->Items().Add("", 0);
        // Here the stored number equals the position: choosing "4" gives index 4 and value 4.
        for (TComboBox* cb : {STUD_SETT_AZ, STUD_SETT_AZ2}) {
            cb->Items().Add("", 0);
            for (int g = 1; g <= 9; ++g) cb->Items().Add(std::to_string(g), g);
        }
        Lettura(amb_.Record.Connessione(), [&](zel::db::Transaction& tr) {
            // Column 0 is the key kept beside the item and column 1 its text, the description
            // followed by the code: "Cassa" with code "12" shows as "Cassa 12". A null code
            // becomes an empty string, since concatenating a null would make the whole text null.
            // Only rows whose CONTO has three characters after trimming, and a description that is
            // not blank, are offered.
            zel::db::Statement st(tr,
                                  "SELECT B.ID_BIL, TRIM(D.DESCR) || ' ' || COALESCE(TRIM(B.CODICE), '') FROM BIL B "
                                  "JOIN BIL_DES D ON D.ORDINAMENTO = B.ORDINAMENTO WHERE COALESCE(TRIM(D.DESCR), '') <> '' "
                                  "AND CHAR_LENGTH(TRIM(B.CONTO)) = 3 AND D.ID_LING = 0 ORDER BY B.CODICE, B.ID_BIL");
            st.Execute();
            while (st.Next())
                for (TComboBox* cb : {RICLD, RICL1, RICL2, RICL3}) cb->Items().Add(st.GetString(1), st.GetInt(0));
        });
        Carica();
    } catch (const std::exception&) {
        Avvisa(amb_.Record.Avviso, "Errore apertura Tabelle");
    }
    ImpostaStato(stBrowse);
}

// Reads the chart again and rebuilds the tree from nothing, ending on the first node. Callers that
// want another account focused call VaiA afterwards. The detail is refreshed only in browse, so an
// edit has to be closed before calling this.
void TFPianoDeiConti::Carica() {
    Lettura(amb_.Record.Connessione(), [&](zel::db::Transaction& tr) { conti_ = LeggiConti(tr); });
    // conti_ is already the new list while the tree still holds old indexes. The flag keeps
    // NodoCambiato from looking up an account through a stale node until the rebuild is over.
    carica_ = true;
    cxAlbero->Clear();
    std::map<std::string, TTreeListNode*> nodi;
    for (std::size_t i = 0; i < conti_.size(); ++i) {
        const TConto& c = conti_[i];
        // Parents are shorter codes, read before their children: a parent chain cannot loop.
        auto p = nodi.find(c.PADRE);
        // The node carries the position in conti_, so that vector must not be sorted, shortened or
        // extended without rebuilding the tree. An account whose parent code is not in the map
        // becomes a top node.
        TTreeListNode* n = cxAlbero->Add(p != nodi.end() ? p->second : nullptr, {c.CCO + " - " + c.DES},
                                         static_cast<std::intptr_t>(i));
        // emplace keeps the first node of a code: when a code is duplicated, its children hang
        // under the first row read.
        nodi.emplace(c.CCO, n);
    }
    carica_ = false;
    const std::vector<TTreeListNode*> tutti = Nodi();
    cxAlbero->SetFocusedNode(tutti.empty() ? nullptr : tutti.front());
    // Called directly as well, because an empty tree has no node to focus: the detail is then
    // filled from a blank TConto instead of keeping the last account.
    NodoCambiato();
}

// Lists the nodes in the order ForEach visits them, which is the order the four move buttons
// follow. The pointers hold only until the next Carica, which clears the tree, so the list is
// built anew for each use.
std::vector<TTreeListNode*> TFPianoDeiConti::Nodi() {
    std::vector<TTreeListNode*> v;
    cxAlbero->ForEach([&](TTreeListNode& n) { v.push_back(&n); });
    return v;
}

// Compares against the trimmed code and stops at the first match. In browse the change of focus
// also fills the detail, through NodoCambiato.
bool TFPianoDeiConti::VaiA(const std::string& codice) {
    for (TTreeListNode* n : Nodi())
        if (conti_[static_cast<std::size_t>(n->Data)].CCO == zel::Trim(codice)) {
            // Opens each ancestor from the parent upwards, so the node is visible when it gets the
            // focus. The walk stops at the tree's own root, which is not an account.
            for (TTreeListNode* p = n->Parent(); p && p != &cxAlbero->Root(); p = p->Parent()) cxAlbero->SetExpanded(p, true);
            cxAlbero->SetFocusedNode(n);
            return true;
        }
    return false;
}

void TFPianoDeiConti::NodoCambiato() {
    // During an edit the controls hold typed values, and showing the focused account would
    // overwrite them and corrente_.
    if (carica_ || stato_ != stBrowse) return;
    TTreeListNode* n = cxAlbero->FocusedNode();
    Mostra(n ? conti_[static_cast<std::size_t>(n->Data)] : TConto{});
}

// Makes the account the current one and fills the controls from it. corrente_ is a copy, so later
// typing does not touch conti_.
void TFPianoDeiConti::Mostra(const TConto& c) {
    corrente_ = c;
    // The earlier value is saved and put back at the end rather than set to false, so a call made
    // inside a longer load does not lift the guard too soon.
    const bool prima = carica_;
    carica_ = true;
    CCO->SetText(c.CCO);
    DES->SetText(c.DES);
    Scegli(RICLD, c.RICLD);
    Scegli(RICL1, c.RICL1);
    Scegli(RICL2, c.RICL2);
    Scegli(RICL3, c.RICL3);
    Scegli(STUD_SETT_AZ, c.STUD_SETT_AZ);
    Scegli(STUD_SETT_AZ2, c.STUD_SETT_AZ2);
    // An absent number shows as an empty box and a stored 0 as "0", and Numero keeps the two apart
    // when reading back.
    STUD_SETT_PRO->SetText(c.STUD_SETT_PRO ? std::to_string(*c.STUD_SETT_PRO) : "");
    STUD_SETT_PRO2->SetText(c.STUD_SETT_PRO2 ? std::to_string(*c.STUD_SETT_PRO2) : "");
    ARTICOLI->SetChecked(c.ARTICOLI == 1);
    INDEDUCIBILITA->SetText(std::to_string(c.INDEDUCIBILITA));
    INDEDUCIBILITA_FISSA->SetText(
        zel::FormatCurr("0.00", c.INDEDUCIBILITA_FISSA));
    const std::string didascalia = DidascaliaCodice(c.CCO);
    // A code without a caption of its own leaves the label as it was.
    if (!didascalia.empty()) lblCCO->SetCaption(didascalia);
    // The namespace is needed because the label member TipoConto hides the function of the same
    // name.
    TipoConto->SetCaption(zelvora::TipoConto(c.CCO));
    carica_ = prima;
}

// Parses the four numeric boxes into locals before it writes anything, so a box that cannot be
// read leaves corrente_ as it was. The key is not touched here, nor are L and PADRE, which
// PDCCCOChange keeps in step with the typed code.
bool TFPianoDeiConti::Raccogli() {
    int indeducibilita = 0;
    zel::Currency fissa;
    if (!InteroDaCasella(*INDEDUCIBILITA, indeducibilita) || !ImportoDaCasella(*INDEDUCIBILITA_FISSA, fissa)) return false;
    std::optional<int> primario, secondario;
    if (!Numero(STUD_SETT_PRO, "Studi settore Pro. primario", primario) ||
        !Numero(STUD_SETT_PRO2, "Studi settore Pro. secondario", secondario))
        return false;
    corrente_.CCO = zel::Trim(CCO->Text());
    corrente_.DES = zel::Trim(DES->Text());
    corrente_.RICLD = Scelta(RICLD);
    corrente_.RICL1 = Scelta(RICL1);
    corrente_.RICL2 = Scelta(RICL2);
    corrente_.RICL3 = Scelta(RICL3);
    corrente_.STUD_SETT_AZ = Scelta(STUD_SETT_AZ);
    corrente_.STUD_SETT_AZ2 = Scelta(STUD_SETT_AZ2);
    corrente_.STUD_SETT_PRO = primario;
    corrente_.STUD_SETT_PRO2 = secondario;
    corrente_.ARTICOLI = ARTICOLI->Checked() ? 1 : 0;
    corrente_.INDEDUCIBILITA = indeducibilita;
    corrente_.INDEDUCIBILITA_FISSA = fissa;
    return true;
}

// Sets the state and locks or unlocks the controls to match. The tree is disabled while an account
// is typed, so corrente_ stays the account that the save will write.
void TFPianoDeiConti::ImpostaStato(TStato s) {
    stato_ = s;
    const bool modifica = s == stEdit || s == stInsert;
    cxAlbero->SetEnabled(!modifica);
    for (TCustomEdit* e : std::initializer_list<TCustomEdit*>{CCO, DES, INDEDUCIBILITA, INDEDUCIBILITA_FISSA,
                                                              STUD_SETT_PRO, STUD_SETT_PRO2})
        e->SetReadOnly(!modifica);
    CCO->SetReadOnly(s != stInsert && s != stEdit);
    for (TComboBox* cb : {RICLD, RICL1, RICL2, RICL3, STUD_SETT_AZ, STUD_SETT_AZ2}) cb->SetEnabled(modifica);
    ARTICOLI->SetEnabled(modifica);
    // The navigator: only "save" while an account is typed.
    modifica ? NAV->Modifica() : NAV->Naviga();
}

void TFPianoDeiConti::Navigatore() {
    // The navigator is built in code, not in the layout, and this window owns it. It must exist
    // before the first ImpostaStato, which switches its buttons.
    NAV = new TNAV(this);
    NAV->SetParent(this);
    NAV->SetAlign(alTop);
    NAV->SetHeight(40);
    if (FormMain) NAV->Bmp = FormMain->ZelBmp();
    NAV->Ingranaggio->SetVisible(true);
    NAV->Ingranaggio->SetHint("sistema conti mancanti");
    NAV->CaricaBmpNew();
    // The moves follow the tree, not the navigator's key queries (nor its held-button repeat).
    for (ZelBitBtn* b : {NAV->precedente, NAV->seguente}) {
        b->OnMouseDown = nullptr;
        b->OnMouseUp = nullptr;
    }
    // Fills the Btn* members through their addresses. FormKeyDown hands several of them to the
    // keyboard helper, so a button missing from this table would leave a null pointer there.
    const std::pair<ZelBitBtn**, ZelBitBtn*> pulsanti[] = {
        {&BtnPrimo, NAV->Primo},       {&BtnPrecedente, NAV->precedente}, {&BtnSeguente, NAV->seguente},
        {&BtnUltimo, NAV->ultimo},     {&BtnAggiorna, NAV->refresh},      {&BtnNuovo, NAV->new_},
        {&BtnModifica, NAV->Edit},     {&BtnSalva, NAV->Salva},           {&BtnCancella, NAV->cancella},
        {&BtnCassetto, NAV->cassetto}, {&BtnIngranaggio, NAV->Ingranaggio}, {&BtnCerca, NAV->cerca},
        {&BtnStampa, NAV->Stampa}};
    for (const auto& [alias, b] : pulsanti) *alias = b;
    const std::pair<ZelBitBtn*, void (TFPianoDeiConti::*)()> azioni[] = {
        {NAV->Primo, &TFPianoDeiConti::PrimoClick},         {NAV->precedente, &TFPianoDeiConti::PrecedenteClick},
        {NAV->seguente, &TFPianoDeiConti::SeguenteClick},   {NAV->ultimo, &TFPianoDeiConti::UltimoClick},
        {NAV->refresh, &TFPianoDeiConti::AggiornaClick},    {NAV->new_, &TFPianoDeiConti::NAV1newClick},
        {NAV->Edit, &TFPianoDeiConti::NAV1EditClick},       {NAV->Salva, &TFPianoDeiConti::NAV1SalvaClick},
        {NAV->cancella, &TFPianoDeiConti::NAV1cancellaClick}, {NAV->cassetto, &TFPianoDeiConti::NAV1cassettoClick},
        {NAV->Ingranaggio, &TFPianoDeiConti::NAV1IngranaggioClick}, {NAV->cerca, &TFPianoDeiConti::NAV1cercaClick},
        {NAV->Stampa, &TFPianoDeiConti::NAV1StampaClick}};
    for (const auto& [b, azione] : azioni) {
        // Copied into a plain variable because, before C++20, a lambda cannot capture a structured
        // binding.
        auto a = azione;
        b->OnClick = [this, a](TObject*) { (this->*a)(); };
    }
}

void TFPianoDeiConti::PrimoClick() {
    auto v = Nodi();
    if (!v.empty()) cxAlbero->SetFocusedNode(v.front());
}
void TFPianoDeiConti::UltimoClick() {
    auto v = Nodi();
    if (!v.empty()) cxAlbero->SetFocusedNode(v.back());
}
// The search starts at the second node because the first has nothing before it. With no focused
// node, or the first one focused, nothing moves.
void TFPianoDeiConti::PrecedenteClick() {
    auto v = Nodi();
    for (std::size_t i = 1; i < v.size(); ++i)
        if (v[i] == cxAlbero->FocusedNode()) {
            cxAlbero->SetFocusedNode(v[i - 1]);
            return;
        }
}
void TFPianoDeiConti::SeguenteClick() {
    auto v = Nodi();
    for (std::size_t i = 0; i + 1 < v.size(); ++i)
        if (v[i] == cxAlbero->FocusedNode()) {
            cxAlbero->SetFocusedNode(v[i + 1]);
            // Without this return the next pass would find the node just focused and move on
            // again, ending on the last one.
            return;
        }
}

void TFPianoDeiConti::AggiornaClick() {
    if (stato_ != stBrowse) return;
    // Taken as a copy because Carica replaces corrente_ with the first account. If the code has
    // gone meanwhile, VaiA finds nothing and the first node keeps the focus.
    const std::string c = corrente_.CCO;
    Carica();
    VaiA(c);
}

void TFPianoDeiConti::NAV1newClick() {
    if (stato_ != stBrowse) return;
    // The state changes first, then the form is emptied. Mostra raises carica_, so clearing the
    // code box does not start a duplicate check.
    ImpostaStato(stInsert);
    Mostra(TConto{});
    if (CCO->CanFocus()) CCO->SetFocus();
}

void TFPianoDeiConti::NAV1EditClick() {
    if (stato_ != stBrowse) return;
    // With no stored account to edit, as in an empty chart, the button begins a new one.
    if (corrente_.ID_PDC < 1) {
        NAV1newClick();
        return;
    }
    ImpostaStato(stEdit);
    if (DES->CanFocus()) DES->SetFocus();
}

// Runs as the code is typed. A duplicate only brings a warning here and typing goes on; the save
// asks again and decides. Level and parent are derived from the code at this point, so they follow
// each change before the account is written.
void TFPianoDeiConti::PDCCCOChange() {
    if (carica_ || (stato_ != stEdit && stato_ != stInsert)) return;
    const std::string codice = zel::Trim(CCO->Text());
    bool doppio = false;
    Lettura(amb_.Record.Connessione(),
            [&](zel::db::Transaction& tr) { doppio = CodiceDoppio(tr, codice, corrente_.ID_PDC); });
    if (doppio) Avvisa(amb_.Record.Avviso, MsgContoDoppio);
    const TLivelloConto lv = LivelloConto(codice);
    corrente_.L = lv.L;
    corrente_.PADRE = lv.PADRE;
    const std::string didascalia = DidascaliaCodice(codice);
    if (!didascalia.empty()) lblCCO->SetCaption(didascalia);
    TipoConto->SetCaption(zelvora::TipoConto(codice));
}

void TFPianoDeiConti::PDCARTICOLIChange() {
    if (carica_ || !ARTICOLI->Checked() || ArticoliApplicabile(CCO->Text())) return;
    Avvisa(amb_.Record.Avviso, MsgSoloSottoconti);
    // Unticking the box would run this handler again, so the guard is raised around it.
    carica_ = true;
    ARTICOLI->SetChecked(false);
    carica_ = false;
}

// Checks first, then writes, then copies, then reloads. Each refusal returns with the state
// unchanged, so the typed values stay on screen to be put right.
void TFPianoDeiConti::NAV1SalvaClick() {
    if (stato_ != stEdit && stato_ != stInsert) return;
    if (!Raccogli()) return;
    if (!CodiceAmmesso(corrente_.CCO)) {
        Avvisa(amb_.Record.Avviso, "Codice non valido: " + corrente_.CCO);
        return;
    }
    bool doppio = false;
    std::string bloccato;
    Lettura(amb_.Record.Connessione(), [&](zel::db::Transaction& tr) {
        doppio = CodiceDoppio(tr, corrente_.CCO, corrente_.ID_PDC);
        // Raccogli has already put the new code in corrente_, so the old one is looked up in
        // conti_ by key. The block applies only to a stored account; a new one has no earlier
        // code.
        if (stato_ == stEdit)
            for (const TConto& c : conti_)
                if (c.ID_PDC == corrente_.ID_PDC) bloccato = MotivoCodiceBloccato(tr, c.CCO, corrente_.CCO);
    });
    if (!bloccato.empty()) {
        Avvisa(amb_.Record.Avviso, bloccato);
        return;  // still editing: the code can be put back
    }
    const TEsitoConto esito = ControllaSalvataggio(corrente_, doppio, amb_.Record.Avviso, amb_.ChiediSiNo);
    // Continua goes back to typing and Salva writes. Another outcome falls through to the end:
    // nothing is written, editing closes and the chart is read again.
    if (esito == TEsitoConto::Continua) return;
    // Remembered now because the state returns to browse further down.
    const bool nuovo = stato_ == stInsert;
    std::string codice = corrente_.CCO;
    if (esito == TEsitoConto::Salva) {
        int id = 0;
        try {
            UnitaDiLavoro(amb_.Record.Connessione(), [&](zel::db::Transaction& tr) { id = SalvaConto(tr, corrente_); });
        } catch (const std::exception& e) {
            Avvisa(amb_.Record.Avviso, std::string("Errore in salvataggio Sottoconto\r\n") + e.what());
            return;  // still editing, nothing lost
        }
        // Only a new account is copied to the adjacent year, and only once its own save has
        // succeeded. A changed account is written in this year alone.
        if (nuovo) CopiaNuovi(amb_, {id});
    } else {
        codice = stato_ == stEdit ? corrente_.CCO : "";
    }
    // Must come before Carica: NodoCambiato ignores focus changes outside browse, and the detail
    // would keep the old values.
    ImpostaStato(stBrowse);
    const std::string prima = esito == TEsitoConto::Salva ? codice : "";
    Carica();
    if (!prima.empty()) VaiA(prima);
}

void TFPianoDeiConti::NAV1cancellaClick() {
    if (stato_ != stBrowse || corrente_.ID_PDC < 1) return;
    std::string motivo;
    Lettura(amb_.Record.Connessione(),
            [&](zel::db::Transaction& tr) { motivo = MotivoNonCancellabile(tr, corrente_.CCO); });
    if (!motivo.empty()) {
        Avvisa(amb_.Record.Avviso, motivo);
        return;
    }
    // A missing question function counts as a refusal, so nothing is deleted without a
    // confirmation.
    if (!amb_.Chiedi || !amb_.Chiedi(DomandaCancellaConto(corrente_.CCO))) return;
    const int id = corrente_.ID_PDC;
    UnitaDiLavoro(amb_.Record.Connessione(), [id](zel::db::Transaction& tr) { CancellaConto(tr, id); });
    Carica();
}

void TFPianoDeiConti::NAV1cassettoClick() {
    if (TForm* f = CreaFinestraUnaVolta("TFPianoDeiContiManutenzione")) f->Show();
}

void TFPianoDeiConti::NAV1cercaClick() {
    if (stato_ == stBrowse) ApriRicerca(this, "PDC_R", 76, &ricerca_);
}

void TFPianoDeiConti::FormKeyDown(Word& Key, TShiftState Shift) {
    if (cxAlbero->Focused()) return;
    TastiNavigatore(*this, Key, Shift, stato_ != stBrowse,
                    {BtnPrimo, BtnPrecedente, BtnSeguente, BtnUltimo, BtnNuovo, BtnModifica, BtnSalva});
}

void TFPianoDeiConti::NAV1StampaClick() { ApriStampa("26", "Report piano dei conti"); }

// Also run by a double-click on the tree. The code must be set before Genera, which reads it, and
// a code that gives no rows opens no window. The chart is read again only when accounts were
// really created.
void TFPianoDeiConti::NAV1IngranaggioClick() {
    std::unique_ptr<TFSistemaPDC> f(CreateForm<TFSistemaPDC>(nullptr, amb_));
    f->Codice = corrente_.CCO;
    f->Genera();
    if (f->Righe().IsEmpty()) return;
    f->ShowModal();
    if (!f->Inseriti().empty()) AggiornaClick();
}

// ---------------------------------------------------------------- missing accounts

const TWindowClass& TFSistemaPDC::Classe() {
    using T = TFSistemaPDC;
    static const TWindowClassOf<T> c = [] {
        TWindowClassOf<T> c("TFSistemaPDC", zel::forms::U_SistemaPDC, "TShapedForm");
        c.On("cxAggiungiSottocontoClick", &T::cxAggiungiSottocontoClick);
        c.Component("Griglia", &T::Griglia).Component("DsConti", &T::DsConti)
            .Component("cxAggiungiSottoconto", &T::cxAggiungiSottoconto);
        return c;
    }();
    return c;
}

TFSistemaPDC::TFSistemaPDC(TComponent* AOwner, const TAmbienteSchedeContabili& amb)
    : TShapedForm(AOwner),
      amb_(amb),
      righe_(zel::db::FieldDefs{{"CCO", FieldType::String, 10},
                                {"DES", FieldType::String, 124},
                                {"Esiste", FieldType::Integer}}) {
    LoadForm(*this, Classe());
    DsConti->SetDataSet(&righe_);
    // Code and existence are fixed; the description stays editable so that a missing account can
    // be named before it is created.
    Griglia->AddColumn("CCO", "Sottoconto", 90).ReadOnly = true;
    Griglia->AddColumn("DES", "Descrizione", 300);
    TColumn& e = Griglia->AddColumn("Esiste", "Esiste", 60);
    e.ReadOnly = true;
    e.OnGetText = [](const zel::db::Field& f) { return f.AsInteger() == 1 ? std::string("Sì") : std::string("No"); };
    // Existing accounts are listed to be seen: only the missing ones are created.
}

// righe_ is a member and is destroyed before the base class, while the data source still points at
// it. Detaching it here avoids a dangling link.
TFSistemaPDC::~TFSistemaPDC() {
    if (DsConti) DsConti->SetDataSet(nullptr);
}

// Replaces the rows with the ancestors of Codice and whether each exists, stored as 1 or 0.
void TFSistemaPDC::Genera() {
    std::vector<TContoMancante> v;
    Lettura(amb_.Record.Connessione(), [&](zel::db::Transaction& tr) { v = GeneraContiMancanti(tr, Codice); });
    righe_.EmptyDataSet();
    for (const TContoMancante& m : v) righe_.AppendRecord({m.CCO, m.DES, m.Esiste ? 1 : 0});
    righe_.First();
}

void TFSistemaPDC::cxAggiungiSottocontoClick() {
    // The loop below reads the dataset, so a description still being typed has to be posted first
    // or its text would be left out.
    if (righe_.State() != zel::db::DataSetState::Browse) righe_.Post();
    std::vector<TContoMancante> v;
    // Existing rows are passed too, with their flag, and AggiungiContiMancanti receives the whole
    // chain in order.
    for (righe_.First(); !righe_.Eof(); righe_.Next())
        v.push_back({righe_.FieldByName("CCO").AsString(), righe_.FieldByName("DES").AsString(),
                     righe_.FieldByName("Esiste").AsInteger() == 1});
    try {
        UnitaDiLavoro(amb_.Record.Connessione(),
                      [&](zel::db::Transaction& tr) { inseriti_ = AggiungiContiMancanti(tr, v); });
    } catch (const std::exception& e) {
        // The list is assigned inside the unit of work, which can still fail afterwards. It is
        // emptied so that the caller does not reload for accounts that were rolled back.
        inseriti_.clear();
        Avvisa(amb_.Record.Avviso, std::string("Errore in salvataggio Sottoconto\r\n") + e.what());
        return;
    }
    CopiaNuovi(amb_, inseriti_);
    SetModalResult(mrOk);
    Close();
}

// ---------------------------------------------------------------- duplicated codes

const TWindowClass& TFPianoDeiContiManutenzione::Classe() {
    using T = TFPianoDeiContiManutenzione;
    static const TWindowClassOf<T> c = [] {
        TWindowClassOf<T> c("TFPianoDeiContiManutenzione", zel::forms::U_PianoDeiContiManutenzione, "TShapedForm");
        c.On("CancellaClick", &T::CancellaClick).On("CaricaCodici", &T::CaricaCodici);
        c.Component("Codici", &T::Codici).Component("Righe", &T::Righe).Component("DsCodici", &T::DsCodici)
            .Component("DsRighe", &T::DsRighe).Component("BtnCancella", &T::BtnCancella)
            .Component("BtnRicarica", &T::BtnRicarica);
        return c;
    }();
    return c;
}

TFPianoDeiContiManutenzione::TFPianoDeiContiManutenzione(TComponent* AOwner, const TAmbienteSchedeContabili& amb)
    : TShapedForm(AOwner),
      amb_(amb),
      codici_(zel::db::FieldDefs{{"CCO", FieldType::String, 10}}),
      righe_(zel::db::FieldDefs{{"ID_PDC", FieldType::Integer},
                                {"CCO", FieldType::String, 10},
                                {"DES", FieldType::String, 124}}) {
    LoadForm(*this, Classe());
    DsCodici->SetDataSet(&codici_);
    DsRighe->SetDataSet(&righe_);
    Codici->AddColumn("CCO", "Sottoconto", 120);
    Righe->AddColumn("CCO", "Sottoconto", 90);
    Righe->AddColumn("DES", "Descrizione", 260);
    // Clicking a code shows its rows below. CaricaCodici comes last in the constructor because it
    // fills datasets that must already be attached.
    Codici->OnCellClick = [this](TColumn&) { CaricaRighe(); };
    CaricaCodici();
}

TFPianoDeiContiManutenzione::~TFPianoDeiContiManutenzione() {
    if (DsCodici) DsCodici->SetDataSet(nullptr);
    if (DsRighe) DsRighe->SetDataSet(nullptr);
}

void TFPianoDeiContiManutenzione::CaricaCodici() {
    std::vector<std::string> v;
    Lettura(amb_.Record.Connessione(), [&](zel::db::Transaction& tr) { v = CodiciDoppi(tr); });
    codici_.EmptyDataSet();
    for (const std::string& c : v) codici_.AppendRecord({c});
    codici_.First();
    CaricaRighe();
}

// With no duplicated codes v stays empty, so the lower grid is cleared rather than left on the
// last code.
void TFPianoDeiContiManutenzione::CaricaRighe() {
    std::vector<TConto> v;
    if (!codici_.IsEmpty()) {
        const std::string c = codici_.FieldByName("CCO").AsString();
        Lettura(amb_.Record.Connessione(), [&](zel::db::Transaction& tr) { v = ContiDelCodice(tr, c); });
    }
    righe_.EmptyDataSet();
    for (const TConto& c : v) righe_.AppendRecord({c.ID_PDC, c.CCO, c.DES});
    righe_.First();
}

void TFPianoDeiContiManutenzione::CancellaClick() {
    // The count also covers an empty grid, where there is no row to read a key from.
    if (righe_.RecordCount() < 2) return;  // the last row of a code stays
    const int id = righe_.FieldByName("ID_PDC").AsInteger();
    if (!amb_.Chiedi || !amb_.Chiedi("Cancellare il sottoconto?")) return;
    UnitaDiLavoro(amb_.Record.Connessione(), [id](zel::db::Transaction& tr) { CancellaDoppio(tr, id); });
    // Remembered because the reload goes back to the first code.
    const int riga = codici_.RecNo();
    CaricaCodici();
    // Returns to the same position, not the same code. If the second of three codes drops out of
    // the list, row 2 is now the former third; if the third drops out, 3 exceeds the count of 2
    // and the first code stays selected.
    if (riga > 0 && riga <= codici_.RecordCount()) {
        codici_.SetRecNo(riga);
        CaricaRighe();
    }
}

}  // namespace zelvora

namespace zelvora {
void TFPianoDeiConti::FormClose(zel::ui::TCloseAction& Action) { Action = zel::ui::caFree; }
}  // namespace zelvora
