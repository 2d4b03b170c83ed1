/*
 * Edits recurring document definitions and the customers attached to each. Carica reads the
 * definitions and Mostra puts one into the fields, then MostraClienti loads its customers and
 * MostraCliente shows the current one. d_ and c_ hold the definition and customer on screen, pos_
 * the position in the list, and stato_ whether the user is browsing, editing or inserting. Changes
 * go through PostaDefinizione or SalvaClienteClick and are followed by a fresh read. A definition
 * needs a key before customers can be attached, so AggiungiClienteClick saves a new one first. A
 * small preview window is defined here as well.
 */
#include "app/documents/windows/U_DocRicorsivi.h"
#include "app/core/windows/U_TastiNavigatore.h"

#include "app/core/windows/U_ImportiDigitati.h"
#include "app/core/windows/U_Messaggi.h"
#include "app/core/windows/U_RegistroFinestre.h"
#include "app/records/U_ObjCliente.h"
#include "app/records/windows/U_ComuniForm.h"
#include "platform/core/DateTime.h"
#include "platform/core/Text.h"

ZEL_FORM(U_DocRicorsivi)
ZEL_FORM(U_DocRicorsiviPreview)

namespace zelvora {

using namespace zel::ui;

namespace {
// One initialiser registers both window classes, the main one and the preview, during static
// initialisation.
const bool registrate =
    (RegisterWindowClass(&TFDocRicorsivi::Classe), RegisterWindowClass(&TFDocRicorsiviPreview::Classe), true);

const char* const kSalvare = "Salvare le modifiche prima di chiudere la finestra!!!";

std::string Data(const TDataNull& d) { return d ? zel::DateToStr(*d) : std::string(); }

// A typed date: blank is none; false when it cannot be read.
bool LeggiData(const TEdit* e, TDataNull& d) {
    // On unreadable text d keeps its earlier value, and the caller has to look at the result
    // before using it.
    const std::string t = zel::Trim(e->Text());
    if (t.empty()) {
        d.reset();
        return true;
    }
    zel::TDateTime v;
    if (!zel::TryStrToDate(t, v)) return false;
    d = v;
    return true;
}
}  // namespace

const TWindowClass& TFDocRicorsiviPreview::Classe() {
    using T = TFDocRicorsiviPreview;
    // No handlers or components are bound: the constructor sets the two events it needs directly.
    static const TWindowClassOf<T> c("TFDocRicorsiviPreview", zel::forms::U_DocRicorsiviPreview, "TShapedForm");
    return c;
}

TFDocRicorsiviPreview::TFDocRicorsiviPreview(TComponent* AOwner) : TShapedForm(AOwner) {
    (void)registrate;
    LoadForm(*this, Classe());
    OnShow = [this](TObject*) { PosizionaFinestra(*this); };
    OnClose = [](TObject*, TCloseAction& Action) { Action = caFree; };
}

const TWindowClass& TFDocRicorsivi::Classe() {
    using T = TFDocRicorsivi;
    static const TWindowClassOf<T> c = [] {
        // The names must agree with the layout, since they connect its controls and events to the
        // members below.
        TWindowClassOf<T> c("TFDocRicorsivi", zel::forms::U_DocRicorsivi, "TShapedForm");
        c.On("PrimoClick", &T::PrimoClick).On("PrecedenteClick", &T::PrecedenteClick)
            .On("SeguenteClick", &T::SeguenteClick).On("UltimoClick", &T::UltimoClick).On("NuovoClick", &T::NuovoClick)
            .On("CancellaClick", &T::CancellaClick).On("ModificaClick", &T::ModificaClick)
            .On("SalvaClick", &T::SalvaClick).On("AnnullaClick", &T::AnnullaClick).On("TestClick", &T::TestClick)
            .On("AggiungiClienteClick", &T::AggiungiClienteClick).On("SalvaClienteClick", &T::SalvaClienteClick)
            .On("EliminaClienteClick", &T::EliminaClienteClick).On("RagExit", &T::RagExit)
            .On("TastoGiu", &T::TastoGiu).On("FormCloseQuery", &T::FormCloseQuery).On("FormClose", &T::FormClose);
        c.Component("BtnPrimo", &T::BtnPrimo).Component("BtnPrecedente", &T::BtnPrecedente)
            .Component("BtnSeguente", &T::BtnSeguente).Component("BtnUltimo", &T::BtnUltimo)
            .Component("BtnNuovo", &T::BtnNuovo).Component("BtnCancella", &T::BtnCancella)
            .Component("BtnModifica", &T::BtnModifica).Component("BtnSalva", &T::BtnSalva)
            .Component("BtnAnnulla", &T::BtnAnnulla).Component("BtnTest", &T::BtnTest)
            .Component("BtnAggiungiCliente", &T::BtnAggiungiCliente).Component("BtnSalvaCliente", &T::BtnSalvaCliente)
            .Component("BtnEliminaCliente", &T::BtnEliminaCliente).Component("Posizione", &T::Posizione)
            .Component("RICO_DOC", &T::RICO_DOC).Component("GIORNO", &T::GIORNO).Component("RAG", &T::RAG)
            .Component("DAL", &T::DAL).Component("AL", &T::AL).Component("DATA_REVOCA", &T::DATA_REVOCA)
            .Component("Modello", &T::Modello).Component("PERIODO", &T::PERIODO).Component("REVOCA", &T::REVOCA)
            .Component("CLIENTE", &T::CLIENTE).Component("DsClienti", &T::DsClienti)
            .Component("DsCliente", &T::DsCliente).Component("GrClienti", &T::GrClienti)
            .Component("StatusBar1", &T::StatusBar1);
        return c;
    }();
    return c;
}

// The order matters: layout first, then datasets and their handlers, then the combo box lists, and
// Carica last, because it writes to all of them.
TFDocRicorsivi::TFDocRicorsivi(TComponent* AOwner, const TAmbienteRecord& amb)
    : TShapedForm(AOwner),
      amb_(amb),
      griglia_(zel::db::Dataset::CreateInMemory({{"ID_RICO_CCC", zel::db::FieldType::Integer},
                                                 {"ID_RICO_DOC", zel::db::FieldType::Integer},
                                                 {"ID_CLI", zel::db::FieldType::Integer},
                                                 {"RAG", zel::db::FieldType::String},
                                                 {"DAL", zel::db::FieldType::Date},
                                                 {"AL", zel::db::FieldType::Date},
                                                 {"REVOCA", zel::db::FieldType::Integer},
                                                 {"DATA_REVOCA", zel::db::FieldType::Date},
                                                 {"DATA1", zel::db::FieldType::Date},
                                                 {"DATA2", zel::db::FieldType::Date},
                                                 {"NUMERIC1", zel::db::FieldType::Numeric, 0, 2},
                                                 {"CHAR1", zel::db::FieldType::String},
                                                 {"CHAR2", zel::db::FieldType::String},
                                                 {"CHAR3", zel::db::FieldType::String}})),
      cliente_(zel::db::Dataset::CreateInMemory({{"ID_CLI", zel::db::FieldType::Integer}})) {
    (void)registrate;
    LoadForm(*this, Classe());
    DsClienti->SetDataSet(&griglia_);
    // cliente_ carries a single record whose only purpose is to give the CLIENTE picker a field to
    // edit. It is never saved as such; the chosen key travels to c_ through the change handler.
    cliente_.Append();
    DsCliente->SetDataSet(&cliente_);
    for (int i = 0; i < griglia_.FieldCount(); ++i) {
        const std::string n = griglia_.Fields(i).FieldName();
        // Columns are made from the dataset's own fields, so a field added above appears in the
        // grid by itself.
        GrClienti->AddColumn(n, n, n == "RAG" ? 160 : 70);
    }
    // Keeps the customer fields in step with the grid row. RecNo counts from 1, so record 1 shows
    // clienti_[0]. An empty grid is skipped because MostraClienti clears the fields itself.
    griglia_.AfterScroll = [this](zel::db::Dataset& d) {
        if (!d.IsEmpty()) MostraCliente(static_cast<std::size_t>(d.RecNo() - 1));
    };
    if (TFComuniForm* c = FComuni()) CLIENTE->SetRepositoryItem(c->Item("cxPopCCC"));
    // A customer chosen: its name; none: no name.
    cliente_.FieldByName("ID_CLI").SetOnChange([this](zel::db::Field f) {
        // A null key becomes 0, and below 1 no customer is looked up, which leaves the name blank.
        c_.ID_CLI = f.IsNull() ? 0 : f.AsInteger();
        c_.RAG = c_.ID_CLI >= 1 ? TdbCliente(amb_, c_.ID_CLI).RAG() : std::string();
        RAG->SetText(c_.RAG);
    });
    // The item index is itself the value stored in PERIODO, so the order of this list must not
    // change.
    for (const std::string& c : Cadenze()) PERIODO->Items().Add(c);
    try {
        modelli_ = Modelli(amb_.Connessione());
        // The blank first item stands for "no template" and shifts the others by one: the third
        // template, modelli_[2], is item 3. Mostra and PostaDefinizione both count on this shift.
        Modello->Items().Add("");
        for (const TModelloDoc& m : modelli_) Modello->Items().Add(m.TMPL_DOC);
        Carica();
    } catch (const std::exception& e) {
        if (amb_.Avviso) amb_.Avviso(e.what());
    }
    OnShow = [this](TObject*) { PosizionaFinestra(*this); };
}

TFDocRicorsivi::~TFDocRicorsivi() {
    // Cleared first so that no scroll event can call MostraCliente while the window is being taken
    // down.
    griglia_.AfterScroll = nullptr;
    if (DsClienti) DsClienti->SetDataSet(nullptr);
    if (DsCliente) DsCliente->SetDataSet(nullptr);
}

// Rereads the definitions and returns to the one that was on screen. With keys 4, 7 and 9, a
// current key of 7 gives position 1; a key that is 0 or no longer there gives the last, position
// 2.
void TFDocRicorsivi::Carica() {
    const int id = d_.ID_RICO_DOC;
    definizioni_ = DocumentiRicorsivi(amb_.Connessione());
    std::size_t i = definizioni_.empty() ? 0 : definizioni_.size() - 1;
    for (std::size_t k = 0; k < definizioni_.size(); ++k)
        if (definizioni_[k].ID_RICO_DOC == id) i = k;
    Mostra(i);
}

// Shows definition i and always returns to Browse. An index past the end gives an empty
// definition, which is how NuovoClick obtains its blank form.
void TFDocRicorsivi::Mostra(std::size_t i) {
    stato_ = TStatoModello::Browse;
    pos_ = i;
    d_ = i < definizioni_.size() ? definizioni_[i] : TDocRicorsivo{};
    RICO_DOC->SetText(d_.RICO_DOC);
    GIORNO->SetText(d_.GIORNO ? std::to_string(d_.GIORNO) : "");
    // A stored period outside the list falls back to item 0, so the combo box never gets an
    // invalid index.
    PERIODO->SetItemIndex(d_.PERIODO >= 1 && d_.PERIODO < static_cast<int>(Cadenze().size()) ? d_.PERIODO : 0);
    // Stays 0, the blank item, when the definition has no template or its template is not in the
    // list.
    int m = 0;
    for (std::size_t k = 0; k < modelli_.size(); ++k)
        if (modelli_[k].ID_TMPL_DOC == d_.ID_TMPL_DOC) m = static_cast<int>(k) + 1;
    Modello->SetItemIndex(m);
    Posizione->SetCaption(definizioni_.empty() ? "" : std::to_string(i + 1) + " di " + std::to_string(definizioni_.size()));
    StatusBar1->SetSimpleText(d_.ID_RICO_DOC > 0 ? "ID_RICO_DOC: " + std::to_string(d_.ID_RICO_DOC) : "");
    MostraClienti();
}

void TFDocRicorsivi::MostraClienti() {
    // An unsaved definition has no key, so no query is made and the list is empty.
    clienti_ = d_.ID_RICO_DOC > 0 ? ClientiRicorsivi(amb_.Connessione(), d_.ID_RICO_DOC)
                                  : std::vector<TClienteRicorsivo>{};
    auto data = [](const TDataNull& d) { return d ? zel::db::Value(*d) : zel::db::Value(); };
    griglia_.EmptyDataSet();
    // Loaded in the order of clienti_, because the scroll handler uses the record number as an
    // index into it.
    for (const TClienteRicorsivo& c : clienti_)
        griglia_.LoadRow({c.ID_RICO_CCC, c.ID_RICO_DOC, c.ID_CLI, c.RAG, data(c.DAL), data(c.AL), c.REVOCA,
                          data(c.DATA_REVOCA), data(c.DATA1), data(c.DATA2), c.NUMERIC1, c.CHAR1, c.CHAR2, c.CHAR3});
    griglia_.First();
    // With no rows there is none to scroll to, so the fields of the previous customer are cleared
    // here.
    if (clienti_.empty()) MostraCliente(0);
}

// Like Mostra, takes an index past the end as a request for a blank customer. c_ is a copy, so
// later typing leaves clienti_ alone.
void TFDocRicorsivi::MostraCliente(std::size_t i) {
    c_ = i < clienti_.size() ? clienti_[i] : TClienteRicorsivo{};
    // The record must be in an editing state before its field can be set; after the constructor's
    // Append it already is.
    if (cliente_.State() == zel::db::DataSetState::Browse) cliente_.Edit();
    cliente_.FieldByName("ID_CLI").SetValue(c_.ID_CLI >= 1 ? zel::db::Value(c_.ID_CLI) : zel::db::Value());
    RAG->SetText(c_.RAG);
    DAL->SetText(Data(c_.DAL));
    AL->SetText(Data(c_.AL));
    REVOCA->SetChecked(c_.REVOCA != 0);
    DATA_REVOCA->SetText(Data(c_.DATA_REVOCA));
}

void TFDocRicorsivi::PrimoClick() { Mostra(0); }
// pos_ is unsigned, so the test for 0 keeps the subtraction from wrapping to a huge index.
void TFDocRicorsivi::PrecedenteClick() { Mostra(pos_ > 0 ? pos_ - 1 : 0); }
// The empty list is handled apart because size() - 1 would wrap around. Otherwise the minimum
// stops at the last definition: from position 2 of 3 it stays at 2.
void TFDocRicorsivi::SeguenteClick() { Mostra(definizioni_.empty() ? 0 : std::min(pos_ + 1, definizioni_.size() - 1)); }
void TFDocRicorsivi::UltimoClick() { Mostra(definizioni_.empty() ? 0 : definizioni_.size() - 1); }

void TFDocRicorsivi::NuovoClick() {
    Mostra(definizioni_.size());
    // Set after Mostra, which would put the state back to Browse.
    stato_ = TStatoModello::Insert;
}

void TFDocRicorsivi::ModificaClick() {
    // Only a definition that already has a key can be edited; a new one goes through NuovoClick.
    if (d_.ID_RICO_DOC > 0) stato_ = TStatoModello::Edit;
}

// Moves the fields into d_ and stores it. On false the message has been given and stato_ is
// untouched, so the user can correct the entry and save again.
bool TFDocRicorsivi::PostaDefinizione() {
    d_.RICO_DOC = zel::Copy(RICO_DOC->Text(), 1, 250);
    const int m = Modello->ItemIndex();
    // Undoes the shift of the blank item: item 3 is modelli_[2], and item 0 or no selection is
    // stored as 0.
    d_.ID_TMPL_DOC = m >= 1 && m <= static_cast<int>(modelli_.size()) ? modelli_[static_cast<std::size_t>(m - 1)].ID_TMPL_DOC : 0;
    // No selection is -1 in the combo box and is stored as period 0.
    d_.PERIODO = std::max(PERIODO->ItemIndex(), 0);
    const std::string g = zel::Trim(GIORNO->Text());
    const auto giorno = InteroDigitato(g);
    // A day that is not a whole number stops the save before anything is written.
    if (!giorno) {
        if (amb_.Avviso) amb_.Avviso(ValoreNonValido("Giorno", g));
        return false;
    }
    d_.GIORNO = *giorno;
    try {
        SalvaDocRicorsivo(amb_.Connessione(), d_);
    } catch (const std::exception& e) {
        if (amb_.Avviso) amb_.Avviso(e.what());
        return false;
    }
    return true;
}

void TFDocRicorsivi::SalvaClick() {
    if (stato_ == TStatoModello::Browse) return;
    if (!PostaDefinizione()) return;
    stato_ = TStatoModello::Browse;
    // Reads the list again and finds the definition by the key in d_, wherever the new order has
    // placed it.
    Carica();
}

// Typed changes vanish because the fields are filled again from the stored data; the state returns
// to Browse through Mostra.
void TFDocRicorsivi::AnnullaClick() { Carica(); }

void TFDocRicorsivi::CancellaClick() {
    if (d_.ID_RICO_DOC < 1) return;
    try {
        CancellaDocRicorsivo(amb_.Connessione(), d_.ID_RICO_DOC);
    } catch (const std::exception& e) {
        if (amb_.Avviso) amb_.Avviso(e.what());
    }
    // With the key cleared, Carica finds no match and moves to the last definition.
    d_ = TDocRicorsivo{};
    Carica();
}

void TFDocRicorsivi::TestClick() {
    if (TForm* p = CreaFinestraUnaVolta("TFDocRicorsiviPreview")) p->Show();
}

void TFDocRicorsivi::AggiungiClienteClick() {
    if (stato_ == TStatoModello::Browse) return;
    // The customers of a definition being inserted point to it: it is saved first.
    if (d_.ID_RICO_DOC < 1) {
        if (!PostaDefinizione()) return;
        // The definition is stored now, so going on counts as editing it and no longer as
        // inserting.
        stato_ = TStatoModello::Edit;
    }
    // One past the last customer: the fields become blank, ready for a new one.
    MostraCliente(clienti_.size());
}

void TFDocRicorsivi::SalvaClienteClick() {
    if (stato_ == TStatoModello::Browse || d_.ID_RICO_DOC < 1) return;
    // Works on a copy, so an unreadable date or a failed save leaves c_ as it was. The customer
    // key is already in c_, put there by the change handler of ID_CLI.
    TClienteRicorsivo c = c_;
    // A new customer has no link yet; this ties it to the definition on screen.
    c.ID_RICO_DOC = d_.ID_RICO_DOC;
    if (!LeggiData(DAL, c.DAL) || !LeggiData(AL, c.AL) || !LeggiData(DATA_REVOCA, c.DATA_REVOCA)) {
        if (amb_.Avviso) amb_.Avviso("Data non valida");
        return;
    }
    c.REVOCA = REVOCA->Checked() ? 1 : 0;
    try {
        SalvaClienteRicorsivo(amb_.Connessione(), c);
    } catch (const std::exception& e) {
        if (amb_.Avviso) amb_.Avviso(e.what());
        return;
    }
    MostraClienti();
}

void TFDocRicorsivi::EliminaClienteClick() {
    // A key below 1 means the customer was never stored, so there is nothing to delete.
    if (stato_ == TStatoModello::Browse || c_.ID_RICO_CCC < 1) return;
    try {
        CancellaClienteRicorsivo(amb_.Connessione(), c_.ID_RICO_CCC);
    } catch (const std::exception& e) {
        if (amb_.Avviso) amb_.Avviso(e.what());
    }
    // Run after a failure too, so the grid shows what is actually stored.
    MostraClienti();
}

// Emptying the name is the way to remove the chosen customer: a null key reaches the change
// handler, which sets c_.ID_CLI to 0. Any other text leaves the choice as it is.
void TFDocRicorsivi::RagExit() {
    if (!zel::Trim(RAG->Text()).empty()) return;
    if (cliente_.State() == zel::db::DataSetState::Browse) cliente_.Edit();
    cliente_.FieldByName("ID_CLI").SetValue(zel::db::Value());
}

void TFDocRicorsivi::TastoGiu(Word& Key, TShiftState Shift) {
    TastiFinestra(*this, GrClienti, Key, Shift);
}

void TFDocRicorsivi::FormCloseQuery(bool& CanClose) {
    // Depends on the state alone, not on whether something was typed: the user has to save or
    // cancel to get back to Browse.
    CanClose = stato_ == TStatoModello::Browse;
    if (!CanClose) MessaggioAttenzione(kSalvare);
}

void TFDocRicorsivi::FormClose(TCloseAction& Action) { Action = caFree; }

}  // namespace zelvora
