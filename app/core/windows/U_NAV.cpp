/*
 * Moves a form's record dataset from row to row and keeps the toolbar's buttons in step with it.
 * CaricaBmp must run first: it builds four key queries from the form's table and column names. A
 * move then reads the current position, has Chiave fetch the neighbour's key in a short
 * transaction and re-opens CDS on that key, with 0 standing for no row throughout. Mouse, repeat
 * timers and keyboard all end in the same moves. The key handlers and the colouring at the end
 * follow the data source's state, browsing or editing.
 */
#include "app/core/windows/U_NAV.h"

#include "app/core/windows/ComponentiZel.h"

#include <cctype>
#include <stdexcept>

#include "app/core/U_GlobaliINI.h"
#include "app/core/windows/U_Messaggi.h"
#include "app/core/windows/U_ZelFunctionGriglie.h"
#include "app/core/U_ZelRisorseGrafiche.h"
#include "platform/db/Statement.h"
#include "platform/db/Transaction.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/StdCtrls.h"
#include "platform/db/Identifier.h"

ZEL_FORM(U_NAV)

namespace zelvora {

using namespace zel::ui;
using zel::db::DataSetState;

namespace {

// Table and column names are the form's own, but they end up inside SQL text.
const std::string& Identificatore(const std::string& s, const char* cosa) {
    // Identifiers cannot be bound as parameters, so they are checked before being joined into the
    // SQL. The result is the argument itself, not a copy: pass a string that outlives its use, as
    // CaricaBmp does with the members.
    if (!zel::db::IsPlainIdentifier(s))
        throw std::invalid_argument(std::string("TNAV: ") + cosa + " non valido: '" + s + "'");
    return s;
}

bool InModifica(const TDataSource* s) {
    const auto st = s->State();
    return st == DataSetState::Edit || st == DataSetState::Insert;
}

}  // namespace

// ---------------------------------------------------------------- TCdsChiave

TCdsChiave::TCdsChiave(TSQLConnection& Dati, std::string sql, std::string parametro)
    : TMyQ(Dati), param_(std::move(parametro)) {
    // The text goes in first, since it is what defines the parameter; the key starts at 0, so an
    // Open before any move asks for key 0.
    SetSQL(std::move(sql));
    ParamByName(param_) = zel::db::Value(chiave_);
}

void TCdsChiave::ApriChiave(std::int64_t chiave) {
    Close();
    chiave_ = chiave;
    ParamByName(param_) = zel::db::Value(chiave);
    // Qualified on purpose: this class's own Open calls ApriChiave, so a plain Open() here would
    // recurse without end.
    TMyQ::Open();
}

// ---------------------------------------------------------------- TNAV

const TWindowClass& TNAV::Classe() {
    using T = TNAV;
    static const TWindowClassOf<T> c = [] {
        TWindowClassOf<T> c("TNAV", zel::forms::U_NAV, "TPanel");
        c.On("PrimoClick", &T::PrimoClick).On("Max", &T::Max).On("RefreshClick", &T::RefreshClick)
            .On("SalvaClick", &T::SalvaClick).On("NuovoClick", &T::NuovoClick).On("EditClick", &T::EditClick)
            .On("CancellaClick", &T::CancellaClick).On("SeguenteGiu", &T::SeguenteGiu)
            .On("SeguenteSu", &T::SeguenteSu).On("SeguenteClick", &T::SeguenteClick)
            .On("PrecedenteGiu", &T::PrecedenteGiu).On("PrecedenteSu", &T::PrecedenteSu)
            .On("PrecedenteClick", &T::PrecedenteClick).On("AvantiTimer", &T::AvantiTimer)
            .On("IndietroTimer", &T::IndietroTimer);
        c.Component("ToolBar1", &T::ToolBar1).Component("S", &T::S).Component("AVANTI", &T::AVANTI)
            .Component("INDIETRO", &T::INDIETRO);
        // The strings are the component names in the layout and have to match it; "new" is a C++
        // keyword, hence the member new_.
        for (auto [nome, campo] : std::initializer_list<std::pair<const char*, ZelBitBtn* T::*>>{
            {"Primo", &T::Primo},
            {"precedente", &T::precedente},
            {"seguente", &T::seguente},
            {"ultimo", &T::ultimo},
            {"refresh", &T::refresh},
            {"Salva", &T::Salva},
            {"new", &T::new_},
            {"Edit", &T::Edit},
            {"cancella", &T::cancella},
            {"cerca", &T::cerca},
            {"cassetto", &T::cassetto},
            {"Provvigioni", &T::Provvigioni},
            {"RegCassa", &T::RegCassa},
            {"Immagine", &T::Immagine},
            {"NoImmagine", &T::NoImmagine},
            {"Imbuto", &T::Imbuto},
            {"Ingranaggio", &T::Ingranaggio},
            {"Tabella", &T::Tabella},
            {"Anteprima", &T::Anteprima},
            {"Stampa", &T::Stampa},
            {"StampeAggiuntive", &T::StampeAggiuntive},
            {"Email", &T::Email},
            {"bPrimaNota", &T::bPrimaNota},
            {"bListini", &T::bListini},
            {"bOrdine", &T::bOrdine},
            {"bOrdineEcom", &T::bOrdineEcom},
            {"bEtichette", &T::bEtichette},
            {"btnCopiaD", &T::btnCopiaD},
            {"btnIncollaD", &T::btnIncollaD},
            {"btnStella", &T::btnStella},
             })
            c.Component(nome, campo);
        return c;
    }();
    return c;
}

namespace {
const bool registrata = (RegisterWindowClass(&TNAV::Classe), true);
}  // namespace

TNAV::TNAV(TComponent* AOwner) : TPanel(AOwner) {
    (void)registrata;
    RegistraComponentiZel();
    LoadForm(*this, Classe());
}

void TNAV::PrimoClick() {
    if (S->DataSet()) Min();
}

// Held buttons repeat: the first step after the designed 200 ms, then every
// 150 ms; the click that the release produces is swallowed once the timer moved.
void TNAV::SeguenteGiu(TMouseButton, TShiftState, int, int) {
    btnAcceso(Primo);
    btnAcceso(precedente);
    AVANTI->SetEnabled(true);
}

void TNAV::PrecedenteGiu(TMouseButton, TShiftState, int, int) { INDIETRO->SetEnabled(true); }

void TNAV::SeguenteSu(TMouseButton, TShiftState, int, int) {
    AVANTI->SetEnabled(false);
    AVANTI->SetInterval(IntervalloRipetizione);
}

void TNAV::PrecedenteSu(TMouseButton, TShiftState, int, int) {
    INDIETRO->SetEnabled(false);
    // From the second press on, the first backward step comes after 100 ms, and IndietroTimer then
    // sets the pace to 150.
    INDIETRO->SetInterval(100);
}

void TNAV::AvantiTimer() {
    if (!S->DataSet()) return;
    Avanti();
    AVANTI->SetInterval(IntervalloRipetizione);
    // Set only once a step was made: a press released before the first tick leaves it false, and
    // SeguenteClick does the single step instead.
    noClick_ = true;
}

void TNAV::IndietroTimer() {
    if (!S->DataSet()) return;
    Indietro();
    INDIETRO->SetInterval(IntervalloRipetizione);
    noClick_ = true;
}

void TNAV::SeguenteClick() {
    if (noClick_) {
        noClick_ = false;
        return;
    }
    Avanti();
}

void TNAV::PrecedenteClick() {
    if (noClick_) {
        noClick_ = false;
        return;
    }
    Indietro();
}

void TNAV::CaricaBmp() {
    const std::string& tab = Identificatore(NAVtabella, "NAVtabella");
    const std::string& id = Identificatore(NAVid, "NAVid");
    // F is the column that positions are compared on; without NAVOrdina it is the key itself.
    // Numero changes only the sort column to N, not the comparison.
    const std::string F = NAVOrdina.empty() ? id : Identificatore(NAVOrdina, "NAVOrdina");
    const std::string O = Numero ? "N" : F;
    // The same filter in two forms: the neighbour queries already have a where clause to extend,
    // the first and last row queries do not.
    const std::string d = cancellati ? " and D=0" : "";
    const std::string dSolo = cancellati ? " where D=0" : "";
    // Chiave reads just the first row, so the sort direction picks the nearest neighbour. Table T,
    // key ID, no NAVOrdina and cancellati set give "select ID from T where ID > :P and D=0 order
    // by ID asc".
    qAvanti_ = "select " + id + " from " + tab + " where " + F + " > :P" + d + " order by " + O + " asc";
    qIndietro_ = "select " + id + " from " + tab + " where " + F + " < :P" + d + " order by " + O + " desc";
    qMax_ = "select " + id + " as MX from " + tab + dSolo + " order by " + O + " desc";
    qMin_ = "select " + id + " as MN from " + tab + dSolo + " order by " + O + " asc";
    CaricaBmpNew();
    ToolBar1->SetDoubleBuffered(true);
    Naviga();
}

void TNAV::CaricaBmpNew() {
    if (!Bmp) return;
    TZelBmp& z = *Bmp;
    const std::pair<ZelBitBtn*, const TBitmap&> glifi[] = {
        {Primo, z.Primo()}, {precedente, z.Precedente()}, {seguente, z.Seguente()}, {ultimo, z.Ultimo()},
        {refresh, z.Refresh()}, {Salva, z.Salva()}, {new_, z.New()}, {Edit, z.Edit()},
        {cancella, z.Cancella1()}, {cerca, z.Cerca()}, {cassetto, z.Cassetto()}, {Provvigioni, z.Monetine()},
        {RegCassa, z.Reg()}, {Immagine, z.ImmagineGrigio()}, {NoImmagine, z.NOimmagine()},
        {Imbuto, z.Imbuto()}, {Ingranaggio, z.Ingranaggio()}, {Tabella, z.VistaTabellare()},
        {Anteprima, z.StampaVideo()}, {Stampa, z.Stampa()}, {StampeAggiuntive, z.Stampe_Aggiuntive()},
        {Email, z.Email()}, {bPrimaNota, z.DocPrimaNota()}, {bListini, z.DocListini()},
        {bOrdine, z.DocOrdini()}, {bOrdineEcom, z.DocOrdiniEC()}, {bEtichette, z.Etichette_caricomerci()},
        {btnCopiaD, z.CopiaD()}, {btnIncollaD, z.IncollaD()}, {btnStella, z.Stella()}};
    for (const auto& [b, g] : glifi) {
        // Hidden buttons are skipped, so one shown later has no glyph from here until CaricaBmpNew
        // runs again.
        if (!b->Visible()) continue;
        b->SetAnimGlyph(g);
        b->Disegna();
    }
}

void TNAV::btnAcceso(ZelBitBtn* b) {
    b->SetEnabled(true);
    b->Disegna();
}

void TNAV::btnSpento(ZelBitBtn* b) {
    b->SetEnabled(false);
    b->Disegna();
}

// Browse state: saving, pasting and the two order buttons go off, the rest on. NoImmagine is left
// as it was.
void TNAV::Naviga() {
    for (ZelBitBtn* b : {Primo, precedente, seguente, ultimo, refresh, new_, Edit, cancella, cerca, cassetto,
                         Provvigioni, RegCassa, Immagine, Imbuto, Ingranaggio, Tabella, Anteprima, Stampa,
                         StampeAggiuntive, Email, bPrimaNota, bListini, bEtichette, btnCopiaD, btnStella})
        btnAcceso(b);
    for (ZelBitBtn* b : {Salva, bOrdine, bOrdineEcom, btnIncollaD}) btnSpento(b);
}

// Edit state, the counterpart of Naviga: moving, printing and deleting go off so the row cannot
// change under the edit. RegCassa, NoImmagine and btnCopiaD keep the state they had.
void TNAV::Modifica() {
    for (ZelBitBtn* b : {Primo, precedente, seguente, ultimo, refresh, new_, Edit, cancella, cerca, cassetto,
                         Provvigioni, Immagine, Imbuto, Ingranaggio, Tabella, Anteprima, Stampa, StampeAggiuntive,
                         Email, bPrimaNota, bOrdine, bOrdineEcom, bEtichette, btnStella})
        btnSpento(b);
    for (ZelBitBtn* b : {Salva, bListini, btnIncollaD}) btnAcceso(b);
}

// The forward buttons start off, as they are after Max. Buttons in neither list, such as Email and
// bListini, keep their state.
void TNAV::apertura() {
    for (ZelBitBtn* b : {Primo, precedente, refresh, new_, Edit, cancella, cerca, cassetto, Provvigioni, RegCassa,
                         Immagine, NoImmagine, Imbuto, Ingranaggio, Tabella, Anteprima, Stampa, StampeAggiuntive,
                         btnCopiaD})
        btnAcceso(b);
    for (ZelBitBtn* b : {seguente, ultimo, Salva, btnIncollaD}) btnSpento(b);
}

std::int64_t TNAV::Chiave(const std::string& sql, std::optional<std::int64_t> P) const {
    // Setup mistakes raise logic_error, unlike database failures; Max relies on the difference.
    if (!Dati) throw std::logic_error("TNAV: nessuna connessione per le query di navigazione");
    if (sql.empty()) throw std::logic_error("TNAV: CaricaBmp non eseguito");
    zel::db::Transaction tr(*Dati, zel::db::TransactionAccess::ReadOnly);
    std::int64_t k = 0;
    {
        // The inner block destroys the statement before the transaction it belongs to is
        // committed.
        zel::db::Statement st(tr, sql);
        if (P) st.Set("P", zel::db::Value(*P));
        st.Execute();
        // No row and a null key both leave k at 0, which callers read as "nothing there"; a real
        // key therefore has to differ from 0.
        if (st.Next() && !st.IsNull(0)) k = st.GetInt64(0);
    }
    tr.Commit();
    return k;
}

void TNAV::Vai(std::int64_t chiave) { CDS->ApriChiave(chiave); }

std::int64_t TNAV::ValorePosizione() const {
    if (!CDS || !CDS->Active() || CDS->Data().IsEmpty()) return 0;
    // The position is the value of the ordering column, not always the key, because :P is compared
    // with that same column. A closed or empty dataset gives 0, and Avanti and Indietro then start
    // from an end of the table.
    const std::string& campo = NAVOrdina.empty() ? NAVid : NAVOrdina;
    return CDS->Data().FieldByName(campo).AsLargeInt();
}

void TNAV::SpegniAvanti() {
    btnSpento(ultimo);
    btnSpento(seguente);
}

void TNAV::SpegniIndietro() {
    btnSpento(Primo);
    btnSpento(precedente);
}

void TNAV::Max() {
    std::int64_t k = 0;
    try {
        k = Chiave(qMax_, std::nullopt);
    } catch (const std::logic_error&) {
        // logic_error derives from std::exception, so this handler must come first; a missing
        // connection or a skipped CaricaBmp reaches the caller instead of being shown as a failed
        // query.
        throw;
    } catch (const std::exception&) {
        // Shows the failing SQL and goes on with key 0. Min has no such handler, so its database
        // errors reach the caller.
        Application().MessageBox(qMax_, "");
        k = 0;
    }
    if (!CDS) {
        MessaggioAttenzione("Cds è nil ?");
        return;
    }
    // In an empty table k is 0 and CDS is still re-opened, on key 0.
    Vai(k);
    SpegniAvanti();
    btnAcceso(Primo);
    btnAcceso(precedente);
}

void TNAV::Min() {
    const std::int64_t k = Chiave(qMin_, std::nullopt);
    if (!CDS) {
        MessaggioAttenzione("Cds è nil ?");
        return;
    }
    Vai(k);
    SpegniIndietro();
    btnAcceso(ultimo);
    btnAcceso(seguente);
}

void TNAV::Avanti() {
    btnAcceso(Primo);
    btnAcceso(precedente);
    // With keys 3, 7 and 9 and the dataset on 7, the query returns 9 and CDS opens on it. The next
    // call finds nothing above 9, gets 0, stays on the row and turns the forward buttons off; so
    // they go off on the step past the end, not on reaching it.
    const std::int64_t P = ValorePosizione();
    if (P == 0) {
        Min();
        SpegniIndietro();
        return;
    }
    const std::int64_t k = Chiave(qAvanti_, P);
    if (k == 0) {
        SpegniAvanti();
        return;
    }
    if (!CDS) {
        MessaggioAttenzione("Cds è nil ?");
        return;
    }
    Vai(k);
}

void TNAV::Indietro() {
    btnAcceso(ultimo);
    btnAcceso(seguente);
    const std::int64_t P = ValorePosizione();
    if (P == 0) {
        // Without a current row, going back starts from the last one; Max also turns off again the
        // forward buttons lit above.
        Max();
        return;
    }
    const std::int64_t k = Chiave(qIndietro_, P);
    if (k == 0) {
        SpegniIndietro();
        return;
    }
    if (!CDS) {
        MessaggioAttenzione("Cds è nil !");
        return;
    }
    Vai(k);
}

void TNAV::keyAvanti() {
    btnAcceso(Primo);
    btnAcceso(precedente);
    Avanti();
    // Lets pending messages, painting included, run between the moves of a held key. Other
    // handlers may run in here, so nothing after it should rely on the state before.
    Application().ProcessMessages();
}

void TNAV::KeyIndietro() {
    btnAcceso(ultimo);
    btnAcceso(seguente);
    Indietro();
    Application().ProcessMessages();
}

void TNAV::spostaCancellato(std::int64_t P) {
    // Prefers the row before P and falls back to the one after: with 3, 7 and 9, leaving 7 goes to
    // 3 and leaving 3 goes to 7. If P was the only row, both queries give 0 and CDS opens on key
    // 0.
    std::int64_t k = Chiave(qIndietro_, P);
    if (k < 1) k = Chiave(qAvanti_, P);
    if (!CDS) {
        MessaggioAttenzione("Cds è nil ?");
        return;
    }
    Vai(k);
}

void TNAV::NuovoClick() {
    Modifica();
    // Has to follow Modifica, which turns these two off; they are thus available while entering a
    // new row but not while editing an existing one.
    btnAcceso(bOrdine);
    btnAcceso(bOrdineEcom);
    if (!CDS) return;
    // Insert needs an open dataset; Open re-uses the last key, 0 if there was none.
    if (!CDS->Active()) CDS->Open();
    CDS->Data().Insert();
}

void TNAV::EditClick() {
    Modifica();
    if (!CDS) return;
    if (CDS->Active()) {
        CDS->Data().Edit();
    } else {
        // With the dataset closed there is no current row to edit, so the button starts a new one.
        CDS->Open();
        CDS->Data().Insert();
    }
}

void TNAV::SalvaClick() {
    Naviga();
    // Post is only valid in edit or insert state, so pressing Salva while browsing changes nothing
    // but the buttons.
    if (S->DataSet() && InModifica(S)) S->DataSet()->Post();
}

void TNAV::RefreshClick() {
    // S may be bound to another dataset than CDS; re-opening CDS would not refresh what is shown
    // then.
    if (!CDS || S->DataSet() != &CDS->Data()) return;
    ApriCds(*CDS, NAVtabella, [](const std::string& t) { MessaggioAttenzione(t); });
}

void TNAV::CancellaClick() {
    // Only moves CDS off the current row; no delete is issued here.
    if (CDS && CDS->Active()) spostaCancellato(ValorePosizione());
}

// ---------------------------------------------------------------- key handlers

void NavTastoPremuto(Word& Key, TShiftState Shift, TNAV* Nav, TForm* Form) {
    if (!Nav || !Nav->S->DataSet() || !Form) return;
    // While editing, only Enter and Escape are handled; arrows and plus return from here
    // untouched, so they keep their meaning in the field.
    if (InModifica(Nav->S)) {
        if (Key == VK_RETURN) {
            TWinControl* att = Form->ActiveControl();
            // A memo that takes line breaks keeps its Enter: the key is not cleared and the focus
            // stays.
            if (auto* m = dynamic_cast<TMemo*>(att); m && m->WantReturns()) return;
            if (TWinControl* next = Form->FindNextControl(att, !Shift.Contains(ssShift))) Form->SetActiveControl(next);
            Key = 0;
        } else if (Key == VK_ESCAPE) {
            // Escape saves through the Salva button rather than dropping the changes; the form
            // closes only on an Escape pressed while browsing.
            if (Nav->Salva->Enabled()) Nav->Salva->Click();
            Key = 0;
        }
        return;
    }
    switch (Key) {
        case VK_RETURN:
            if (Nav->Edit->Enabled()) Nav->Edit->Click();
            break;
        case VK_ESCAPE:
            Form->Close();
            break;
        case VK_LEFT:
            // Each shortcut checks its button first, so a move the toolbar has turned off is
            // refused from the keyboard too.
            if (Nav->precedente->Enabled()) Nav->KeyIndietro();
            break;
        case VK_RIGHT:
            if (Nav->seguente->Enabled()) Nav->keyAvanti();
            break;
        case VK_UP:
            if (Nav->Primo->Enabled()) Nav->Primo->Click();
            break;
        case VK_DOWN:
            if (Nav->ultimo->Enabled()) Nav->ultimo->Click();
            break;
        case VK_ADD:
            if (Nav->new_->Enabled()) Nav->new_->Click();
            break;
        default:
            break;
    }
}

void NavTastoRilasciato(Word&, TShiftState, TNAV* Nav, TForm*) {
    if (!Nav) return;
    // Whichever key is released, both repeats stop.
    Nav->AVANTI->SetEnabled(false);
    Nav->INDIETRO->SetEnabled(false);
}

void TastiAnagrafica(TForm* Form, Word& Key, TDataSource* ds) {
    if (!Form) return;
    auto avanti = [&] {
        if (TWinControl* n = Form->FindNextControl(Form->ActiveControl(), true)) Form->SetActiveControl(n);
        Key = 0;
    };
    if (!ds) {
        if (Key == VK_ESCAPE) Form->Close();
        else if (Key == VK_RETURN) avanti();
        return;
    }
    const bool modifica = InModifica(ds);
    if (Key == VK_RETURN) {
        if (modifica) avanti();
    } else if (Key == VK_ESCAPE) {
        if (modifica) {
            // The first Escape saves and, with AutoEdit off, typing no longer starts a new edit; a
            // second one finds the browse state and closes the form.
            ds->DataSet()->Post();
            ds->SetAutoEdit(false);
        } else {
            Form->Close();
        }
    }
}

namespace {

void Colora(TCustomEdit* e, TColor normale, TColor fuoco, bool haFuoco) {
    e->SetColor(haFuoco ? fuoco : normale);
    TFont f = e->Font();
    f.Color = 0;  // black
    e->SetFont(f);
}

void Imposta(TComponent& c, TForm& Form, bool modifica, const TVariabiliINI& ini) {
    // Descends into components that own others, but not into owned forms, which are left alone.
    for (int i = 0; i < c.ComponentCount(); ++i) {
        TComponent* x = c.Components(i);
        if (auto* e = dynamic_cast<TCustomEdit*>(x)) {
            const TColor n = modifica ? ini.ClrEdit() : ini.ClrBrowse();
            const TColor f = modifica ? ini.ClrEditFocus() : ini.ClrBrowseFocus();
            Colora(e, n, f, Form.ActiveControl() == e);
            // The colours are captured by value, so the handlers keep those of the mode they were
            // set in until the next call; they also replace any OnEnter and OnExit the control
            // had.
            e->OnEnter = [e, f, n](TObject*) { Colora(e, n, f, true); };
            e->OnExit = [e, f, n](TObject*) { Colora(e, n, f, false); };
        } else if (auto* g = dynamic_cast<TDBGrid*>(x)) {
            // Editing is switched on for the grid itself but not off again: back in browse mode
            // only its source's AutoEdit is cleared.
            if (modifica) {
                g->SetReadOnly(false);
                g->SetOptions(g->Options() | dgEditing);
            }
            if (g->DataSource()) g->DataSource()->SetAutoEdit(modifica);
        }
        // Frames' own controls are treated like the form's.
        if (x->ComponentCount() > 0 && !dynamic_cast<TForm*>(x)) Imposta(*x, Form, modifica, ini);
    }
}

}  // namespace

void ImpostaModalitaModifica(TDataSource& S, TForm& Form, const TVariabiliINI& ini) {
    // The state is read once, so the call has to be repeated after each change between browsing
    // and editing.
    const bool modifica = InModifica(&S);
    S.SetAutoEdit(modifica);
    Imposta(Form, Form, modifica, ini);
}

}  // namespace zelvora
