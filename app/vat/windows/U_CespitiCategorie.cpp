/*
 * Lets the user list, add, change and delete asset categories, each tying a category account to
 * its asset, depreciation and gain or loss accounts. The rows sit in one dataset, cds_, shared by
 * the grid and the edit boxes, and SetfrmStato moves the controls and that dataset together
 * between browsing and editing. Saving copies the current row into a plain struct, writes it in a
 * transaction, then discards the edited row and reloads the list through Apri. Field handlers,
 * hooked up again at each load, keep account codes and descriptions in step.
 */
#include "app/vat/windows/U_CespitiCategorie.h"

#include <memory>
#include <vector>

#include "app/core/windows/U_Messaggi.h"
#include "app/core/windows/U_RegistroFinestre.h"
#include "app/core/windows/U_TastiNavigatore.h"
#include "app/records/U_ModuliCondivisi.h"
#include "app/records/U_ObjRicerca.h"
#include "app/records/windows/U_ComuniForm.h"
#include "app/records/windows/U_RicercaPop.h"
#include "app/vat/U_CespitiCategorie.h"
#include "app/vat/U_CespitiComuni.h"
#include "platform/core/Text.h"
#include "platform/db/Transaction.h"

ZEL_FORM(U_CespitiCategorie)

namespace zelvora {

using namespace zel::ui;

namespace {
// The comma expression registers the window class while static data is initialised, before any
// window of this type is built; the stored value itself is just true.
const bool registrata = (RegisterWindowClass(&TFCespitiCategorie::Classe), true);

// Null and blank-only fields both come back as an empty string, so callers need a single test for
// "no value".
std::string Testo(const zel::db::Field& f) { return f.IsNull() ? std::string() : zel::Trim(f.AsString()); }
}  // namespace

void RegistraFinestraCespitiCategorie() {
    RegistraFinestra("TFCespitiCategorie", [](TComponent* owner) -> TForm* {
        return new TFCespitiCategorie(owner, AmbienteRecordCondiviso());
    });
}

const TWindowClass& TFCespitiCategorie::Classe() {
    using T = TFCespitiCategorie;
    static const TWindowClassOf<T> c = [] {
        TWindowClassOf<T> c("TFCespitiCategorie", zel::forms::U_CespitiCategorie, "TShapedForm");
        c.On("btnNuovaClick", &T::btnNuovaClick).On("btnModificaClick", &T::btnModificaClick)
            .On("btnCancellaClick", &T::btnCancellaClick).On("btnSalvaClick", &T::btnSalvaClick)
            .On("FormShow", &T::FormShow).On("TastoGiu", &T::TastoGiu).On("PuoChiudere", &T::PuoChiudere)
            .On("FormClose", &T::FormClose);
        // The constructor uses several of these pointers right after LoadForm without checking
        // them, so a control it touches has to be listed here.
        c.Component("DsCatCespiti", &T::DsCatCespiti).Component("cxGrid1", &T::cxGrid1)
            .Component("DES_CATEGORIA", &T::DES_CATEGORIA).Component("DES_CONTOCESPITE", &T::DES_CONTOCESPITE)
            .Component("DES_CONTOAMMORTAMENTO", &T::DES_CONTOAMMORTAMENTO)
            .Component("DES_CONTOFONDOAMM", &T::DES_CONTOFONDOAMM)
            .Component("DES_CONTOAMMANTICIPATO", &T::DES_CONTOAMMANTICIPATO)
            .Component("DES_CONTOFONDOAMMANT", &T::DES_CONTOFONDOAMMANT).Component("DES_PLUS", &T::DES_PLUS)
            .Component("DES_MINUS", &T::DES_MINUS).Component("ALIQORDINARIA", &T::ALIQORDINARIA)
            .Component("ALIQACCELERATA", &T::ALIQACCELERATA).Component("btnNuova", &T::btnNuova)
            .Component("btnModifica", &T::btnModifica).Component("btnCancella", &T::btnCancella)
            .Component("btnSalva", &T::btnSalva);
        return c;
    }();
    return c;
}

TFCespitiCategorie::TFCespitiCategorie(TComponent* AOwner, const TAmbienteRecord& amb) : TShapedForm(AOwner), amb_(amb) {
    (void)registrata;
    LoadForm(*this, Classe());
    cxGrid1->AddColumn("CCO_CATEGORIA", "Sottoconto cespite", 150);
    // The list keeps Enter and Esc while it has the focus.
    cxGrid1->OnEnter = [this](TObject*) { inGrid = true; };
    cxGrid1->OnExit = [this](TObject*) { inGrid = false; };
    DsCatCespiti->SetDataSet(&cds_);
    Apri(0);
    // Each account box searches the chart of accounts of its own: sub-accounts, or
    // the four-character accounts for the category; the choice goes to the code.
    TTimerRicerca timer;
    if (TModuliCondivisi* m = ModuliCondivisi()) timer = m->Comuni().Ambiente().Timer;
    // The order must match ContiCategoria: the same index picks the box, its description field and
    // its code field, with the category itself at 0.
    TDBPopupEdit* box[] = {DES_CATEGORIA,          DES_CONTOCESPITE,     DES_CONTOAMMORTAMENTO, DES_CONTOFONDOAMM,
                           DES_CONTOAMMANTICIPATO, DES_CONTOFONDOAMMANT, DES_PLUS,              DES_MINUS};
    for (std::size_t i = 0; i < std::size(box); ++i) {
        box[i]->SetDataField(ContiCategoria[i].descrizione);
        // Without a database the box is still bound to its field but gets no search drop-down.
        if (!amb_.Dati) continue;
        try {
            auto r = std::make_unique<TRicerca>(amb_, i == 0 ? "PDC_R" : "PDC_6", "", timer);
            if (i == 0) r->FiltroAdd.push_back("CCO LIKE '____'");
            r->campoRisultato = ContiCategoria[i].codice;
            // The panel is built on a reference to the search before taking ownership of it.
            // Moving the unique_ptr leaves the object at the same address, so the reference stays
            // valid, and a throwing constructor still frees the search.
            auto* p = new TPannelloRicerca(this, *r, box[i], FileRicercheIni());
            p->Possiedi(std::move(r));
            pannelli_.push_back(p);
        } catch (const std::exception& e) {
            Avvisa(amb_.Avviso, e.what());
        }
    }
    // The designed states of the controls stay until the window is shown.
    SetfrmStato(stClose);
}

TFCespitiCategorie::~TFCespitiCategorie() {
    // The drop-downs go before the boxes they hang on.
    for (TPannelloRicerca* p : pannelli_) delete p;
    // cds_ is a member and is destroyed before the base form, so the data source lets go of it
    // here while it is still whole.
    DsCatCespiti->SetDataSet(nullptr);
}

void TFCespitiCategorie::Apri(int idCat) {
    try {
        zel::db::Dataset nuovo;
        // The read goes into a local dataset, so cds_ is replaced only by a complete result.
        Lettura(amb_.Connessione(), [&](zel::db::Transaction& tr) { nuovo = CaricaCategorieCespiti(tr); });
        cds_ = std::move(nuovo);
        // The handlers sit on the fields of the dataset just moved in, so they are attached again
        // after every load.
        Collega();
        // An idCat of 0, or one no longer in the list, lands on the first row.
        if (idCat <= 0 || !cds_.Locate("ID_CAT", zel::db::Value(idCat))) cds_.First();
    } catch (const std::exception&) {
        cds_ = zel::db::Dataset();
        Avvisa(amb_.Avviso, ErroreAperturaCategorie);
    }
}

// A code set to a text shows its account; an account's description emptied
// clears its code (the category's own code stays).
void TFCespitiCategorie::Collega() {
    for (std::size_t i = 0; i < std::size(ContiCategoria); ++i) {
        const TContoCategoria conto = ContiCategoria[i];
        cds_.FieldByName(conto.codice).SetOnChange([this, conto](zel::db::Field f) {
            if (carica_) return;
            const std::string cco = Testo(f);
            if (cco.empty()) return;
            std::string des;
            Lettura(amb_.Connessione(), [&](zel::db::Transaction& tr) { des = TCespite::DesPdc(tr, cco); });
            // carica_ silences the description handler during this write. Without it, a code such
            // as 1234 whose account has no description would set an empty text, and that handler
            // would clear the code just entered.
            carica_ = true;
            cds_.FieldByName(conto.descrizione).SetValue(des);
            carica_ = false;
        });
        if (i == 0) continue;
        cds_.FieldByName(conto.descrizione).SetOnChange([this, conto](zel::db::Field f) {
            if (carica_ || !Testo(f).empty()) return;
            carica_ = true;
            cds_.FieldByName(conto.codice).Clear();
            carica_ = false;
        });
    }
}

// Asking for the current state does nothing, so a row is not opened twice. Leaving an edit neither
// posts nor cancels the row: callers must deal with cds_ before they ask for stBrowse.
void TFCespitiCategorie::SetfrmStato(TStato s) {
    if (s == stato_) return;
    stato_ = s;
    const bool modifica = s == stEdit || s == stInsert;
    DsCatCespiti->SetAutoEdit(s != stClose);
    for (TControl* c : std::initializer_list<TControl*>{DES_CATEGORIA, DES_CONTOCESPITE, DES_CONTOAMMORTAMENTO,
                                                       DES_CONTOFONDOAMM, DES_CONTOAMMANTICIPATO, DES_CONTOFONDOAMMANT,
                                                       DES_PLUS, DES_MINUS, ALIQORDINARIA, ALIQACCELERATA})
        c->SetEnabled(modifica);
    btnNuova->SetEnabled(s == stBrowse);
    btnModifica->SetEnabled(s == stBrowse);
    btnCancella->SetEnabled(s == stBrowse);
    btnSalva->SetEnabled(modifica);
    // The grid is off during an edit, so the user cannot move to another row with changes pending.
    cxGrid1->SetEnabled(s == stBrowse);
    if (!cds_.Active()) return;
    if (s == stEdit) cds_.Edit();
    else if (s == stInsert) cds_.Append();
}

void TFCespitiCategorie::FormShow() {
    // Opened for a new category (the register's "+") it stays in insert.
    if (cds_.Active() && stato_ == stClose) SetfrmStato(stBrowse);
}

void TFCespitiCategorie::btnNuovaClick() { SetfrmStato(stInsert); }
void TFCespitiCategorie::btnModificaClick() { SetfrmStato(stEdit); }

void TFCespitiCategorie::btnSalvaClick() {
    if (!cds_.Active()) return;
    if (cds_.State() == zel::db::DataSetState::Browse) {
        SetfrmStato(stBrowse);
        return;
    }
    const TCategoriaCespite c = CategoriaDaRiga(cds_);
    // A row that fails this check is dropped and the window returns to browsing, with no message.
    if (!CategoriaDaSalvare(c)) {
        cds_.Cancel();
        SetfrmStato(stBrowse);
        return;
    }
    int id = 0;
    try {
        UnitaDiLavoro(amb_.Connessione(), [&](zel::db::Transaction& tr) { id = SalvaCategoriaCespite(tr, c); });
    } catch (const std::exception& e) {
        // The row stays in editing: what was typed is not lost.
        Avvisa(amb_.Avviso, "Salvataggio della categoria non riuscito:\n" + std::string(e.what()));
        return;
    }
    // The database already holds the new values, so the pending row is discarded rather than
    // posted; Apri then reloads the list and returns to the saved category by its id.
    cds_.Cancel();
    Apri(id);
    // Setting a state other than stBrowse makes the next call run in full instead of stopping at
    // its same-state test.
    stato_ = stClose;
    SetfrmStato(stBrowse);
}

void TFCespitiCategorie::btnCancellaClick() {
    if (!cds_.Active() || cds_.IsEmpty()) return;
    const TCategoriaCespite c = CategoriaDaRiga(cds_);
    const std::string des = cds_.FieldByName("DES_CATEGORIA").AsString();
    int usati = 0;
    // Use is counted by the category's account code, while the deletion below goes by ID_CAT.
    Lettura(amb_.Connessione(), [&](zel::db::Transaction& tr) { usati = CespitiDellaCategoria(tr, c.CCO_CATEGORIA); });
    if (usati != 0) {
        Avvisa(amb_.Avviso, MessaggioCategoriaUsata(des));
        return;
    }
    if (DialogoMessaggio("Attenzione", DomandaCancellaCategoria(des), 0, "OK", "Annulla") != 1) return;
    try {
        UnitaDiLavoro(amb_.Connessione(), [&](zel::db::Transaction& tr) { CancellaCategoriaCespite(tr, c.ID_CAT); });
    } catch (const std::exception& e) {
        Avvisa(amb_.Avviso, "Cancellazione della categoria non riuscita:\n" + std::string(e.what()));
    }
    // Runs after a failed deletion too, so the list shows what the database really holds.
    Apri(0);
}

void TFCespitiCategorie::TastoGiu(Word& Key, TShiftState Shift) {
    if (inGrid) return;
    TastiFinestra(*this, nullptr, Key, Shift);
}

void TFCespitiCategorie::PuoChiudere(bool& CanClose) {
    CanClose = !(stato_ == stEdit || stato_ == stInsert);
    if (!CanClose) Avvisa(amb_.Avviso, ChiusuraCategoriaInModifica);
}

// caFree destroys the window once it closes, so a pointer to it must not be used after that.
void TFCespitiCategorie::FormClose(TCloseAction& Action) { Action = caFree; }

}  // namespace zelvora
