/*
 * Ties a popup box to a one-row dataset in memory that holds a key and the name shown for it. A
 * search writes the key field, whose change handler looks up the name and rewrites the row through
 * Imposta; typed text arrives through the name field and either clears the key or is undone.
 * Imposta raises carica_ while it writes, so the two handlers do not answer their own changes.
 * codice_ and mostrato_ remember the last accepted pair, against which typed text is judged.
 */
#include "app/records/windows/U_PopupScheda.h"

#include "app/core/windows/U_ImportiDigitati.h"
#include "app/records/U_ModuliCondivisi.h"
#include "app/records/U_ObjAgente.h"
#include "app/records/U_ObjBanca.h"
#include "app/records/U_ObjPianoDeiConti.h"
#include "app/records/U_ObjVettori.h"
#include "app/records/windows/U_ComuniForm.h"
#include "app/records/windows/U_RicercaPop.h"
#include "platform/core/Errors.h"
#include "platform/core/Text.h"

namespace zelvora {

namespace {
constexpr const char* kNome = "NOME";
// The integer key a box shows: one that is no whole number is refused, not cut to its digits.
int ChiaveIntera(const std::string& campo, const std::string& codice) {
    const auto n = InteroDigitato(codice);
    if (!n) throw zel::ConvertError(ValoreNonValido(campo, codice));
    return *n;
}
}  // namespace

// The integer name lookup is wrapped in one that takes text, so the rest of the class handles both
// kinds of key alike.
TPopupScheda::TPopupScheda(zel::ui::TDBPopupEdit* box, const std::string& item, const std::string& chiave, TNome nome)
    : box_(box),
      campo_(chiave),
      intero_(true),
      nome_([n = std::move(nome), chiave](const std::string& c) { return n(ChiaveIntera(chiave, c)); }),
      riga_(zel::db::FieldDefs{{chiave, zel::db::FieldType::Integer}, {kNome, zel::db::FieldType::String, 250}}),
      src_(std::make_unique<zel::ui::TDataSource>(nullptr)) {
    Collega();
    // Without the shared form or the named item the box still shows names; it just gets no search
    // from here.
    if (TFComuniForm* c = FComuni())
        if (zel::ui::TEditRepositoryItem* i = c->Item(item)) box_->SetRepositoryItem(i);
}

TPopupScheda::TPopupScheda(zel::ui::TDBPopupEdit* box, std::unique_ptr<TRicerca> ricerca, const std::string& chiave,
                           TNomeCodice nome, const std::string& fileIni)
    : box_(box),
      campo_(chiave),
      intero_(false),
      nome_(std::move(nome)),
      riga_(zel::db::FieldDefs{{chiave, zel::db::FieldType::String, 40}, {kNome, zel::db::FieldType::String, 250}}),
      src_(std::make_unique<zel::ui::TDataSource>(nullptr)),
      ricerca_(std::move(ricerca)) {
    Collega();
    // The result column is set before the panel is built on the search.
    ricerca_->campoRisultato = chiave;
    pannello_ = std::make_unique<TPannelloRicerca>(nullptr, *ricerca_, box_, fileIni);
}

// The single row is appended before the handlers are attached, so creating it does not count as a
// user's choice. Auto-edit starts off: the box is locked until SetModifica(true).
void TPopupScheda::Collega() {
    riga_.AppendRecord({zel::db::Value{}, std::string()});
    src_->SetDataSet(&riga_);
    src_->SetAutoEdit(false);
    box_->SetDataSource(src_.get());
    box_->SetDataField(kNome);
    riga_.FieldByName(campo_).SetOnChange([this](zel::db::Field f) { ChiaveCambiata(f); });
    riga_.FieldByName(kNome).SetOnChange([this](zel::db::Field f) { NomeCambiato(f); });
}

// The drop-down is closed and its panel freed while the search is still alive. The box belongs to
// the card and must outlive this object; it is unhooked only if it still uses this data source.
TPopupScheda::~TPopupScheda() {
    if (pannello_ && box_->DroppedDown()) box_->CloseUp();
    pannello_.reset();
    if (box_->DataSource() == src_.get()) box_->SetDataSource(nullptr);
}

void TPopupScheda::Imposta(const std::string& codice, const std::string& nome) {
    carica_ = true;
    // A change made by the user or the search arrives with the row already in edit, so Edit is
    // called from browse only.
    if (riga_.State() == zel::db::DataSetState::Browse) riga_.Edit();
    zel::db::Value k;
    // An empty code leaves the key field null, not 0 or an empty text.
    if (!codice.empty()) k = intero_ ? zel::db::Value(ChiaveIntera(campo_, codice)) : zel::db::Value(codice);
    riga_.FieldByName(campo_).SetValue(k);
    riga_.FieldByName(kNome).SetValue(nome);
    riga_.Post();
    carica_ = false;
    codice_ = codice;
    mostrato_ = nome;
}

// With an integer key "0" means no key, just like blank text, and the name lookup is skipped. With
// a text key "0" is looked up like any other code.
void TPopupScheda::MostraCodice(const std::string& codice) {
    const std::string c = zel::Trim(codice);
    Imposta(intero_ && (c.empty() || c == "0") ? std::string() : c, c.empty() || (intero_ && c == "0") ? std::string() : nome_(c));
}

// The search delivers its key into the row: the name follows.
void TPopupScheda::ChiaveCambiata(const zel::db::Field& f) {
    if (carica_) return;
    // The row is completed before OnScelta runs, so a callback that asks for Chiave or Codice gets
    // the new key.
    MostraCodice(f.IsNull() ? std::string() : f.AsString());
    if (OnScelta) OnScelta(codice_);
}

// The box left with a text of the user's: empty clears the key, anything else
// shows the key's name again (a name is chosen in the drop-down, not typed).
void TPopupScheda::NomeCambiato(const zel::db::Field& f) {
    if (carica_) return;
    const std::string t = zel::Trim(f.AsString());
    if (t == zel::Trim(mostrato_)) return;
    if (t.empty()) {
        // Noted before Imposta wipes codice_: clearing a box that had no key is not reported.
        const bool cera = !codice_.empty();
        Imposta("", "");
        if (cera && OnScelta) OnScelta("");
    } else {
        Imposta(codice_, mostrato_);
    }
}

// Applies the rule of NomeCambiato to text still being typed, without calling OnScelta. With
// "Banca A" shown, "Ban" goes back to "Banca A" and a blank box drops the key.
void TPopupScheda::Prendi() {
    const std::string t = zel::Trim(box_->Text());
    if (t != zel::Trim(mostrato_)) Imposta(t.empty() ? std::string() : codice_, t.empty() ? std::string() : mostrato_);
}

// A box with a text key gives 0 here; its key comes from Codice.
int TPopupScheda::Chiave() {
    Prendi();
    return intero_ && !codice_.empty() ? ChiaveIntera(campo_, codice_) : 0;
}

std::string TPopupScheda::Codice() {
    Prendi();
    return codice_;
}

void TPopupScheda::SetModifica(bool v) {
    if (!v && box_->DroppedDown()) box_->CloseUp();
    src_->SetAutoEdit(v);
}

std::unique_ptr<TPopupScheda> PopupBanca(zel::ui::TDBPopupEdit* box, const TAmbienteRecord& amb) {
    // The lambda keeps its own copy of amb, since it is called long after this function has
    // returned.
    return std::make_unique<TPopupScheda>(box, "cxPopBAN", "ID_BAN", [amb](int k) { return zel::Trim(TDbBanca(amb, k).AGE()); });
}

std::unique_ptr<TPopupScheda> PopupAgente(zel::ui::TDBPopupEdit* box, const TAmbienteRecord& amb) {
    return std::make_unique<TPopupScheda>(box, "cxPopAGENTI", "ID_AGE", [amb](int k) { return zel::Trim(TDbAgente(amb, k).RAG()); });
}

std::unique_ptr<TPopupScheda> PopupVettore(zel::ui::TDBPopupEdit* box, const TAmbienteRecord& amb) {
    return std::make_unique<TPopupScheda>(box, "cxPopSPED", "ID_SPE", [amb](int k) { return zel::Trim(TDbVettori(amb, k).RAG()); });
}

std::unique_ptr<TPopupScheda> PopupContoCosto(zel::ui::TDBPopupEdit* box, const TAmbienteRecord& amb) {
    TTimerRicerca timer;
    // The search takes the shared timer when the shared modules exist, otherwise a default one.
    if (TModuliCondivisi* m = ModuliCondivisi()) timer = m->Comuni().Ambiente().Timer;
    auto r = std::make_unique<TRicerca>(amb, "PDC_6", "", timer);
    r->FiltroAdd.push_back("CCO Starting With '9'");
    return std::make_unique<TPopupScheda>(box, std::move(r), "CCO", [amb](const std::string& c) { return zel::Trim(TdbPDC(amb, c).DES()); },
                                          FileRicercheIni());
}

}  // namespace zelvora
