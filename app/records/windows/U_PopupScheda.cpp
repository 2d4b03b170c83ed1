#include "app/records/windows/U_PopupScheda.h"

#include "app/records/U_ObjAgente.h"
#include "app/records/U_ObjBanca.h"
#include "app/records/U_ObjVettori.h"
#include "app/records/windows/U_ComuniForm.h"
#include "platform/core/Text.h"

namespace zelvora {

namespace {
constexpr const char* kNome = "NOME";
}

TPopupScheda::TPopupScheda(zel::ui::TDBPopupEdit* box, const std::string& item, const std::string& chiave, TNome nome)
    : box_(box),
      campo_(chiave),
      nome_(std::move(nome)),
      riga_(zel::db::FieldDefs{{chiave, zel::db::FieldType::Integer}, {kNome, zel::db::FieldType::String, 250}}),
      src_(std::make_unique<zel::ui::TDataSource>(nullptr)) {
    riga_.AppendRecord({zel::db::Value{}, std::string()});
    src_->SetDataSet(&riga_);
    src_->SetAutoEdit(false);
    box_->SetDataSource(src_.get());
    box_->SetDataField(kNome);
    if (TFComuniForm* c = FComuni())
        if (zel::ui::TEditRepositoryItem* i = c->Item(item)) box_->SetRepositoryItem(i);
    riga_.FieldByName(chiave).SetOnChange([this](zel::db::Field f) { ChiaveCambiata(f); });
    riga_.FieldByName(kNome).SetOnChange([this](zel::db::Field f) { NomeCambiato(f); });
}

TPopupScheda::~TPopupScheda() {
    if (box_->DataSource() == src_.get()) box_->SetDataSource(nullptr);
}

void TPopupScheda::Imposta(int chiave, const std::string& nome) {
    carica_ = true;
    if (riga_.State() == zel::db::DataSetState::Browse) riga_.Edit();
    riga_.FieldByName(campo_).SetValue(chiave > 0 ? zel::db::Value(chiave) : zel::db::Value{});
    riga_.FieldByName(kNome).SetValue(nome);
    riga_.Post();
    carica_ = false;
    chiave_ = chiave > 0 ? chiave : 0;
    mostrato_ = nome;
}

void TPopupScheda::Mostra(int chiave) { Imposta(chiave, chiave > 0 ? nome_(chiave) : std::string()); }

// The search delivers its key into the row: the name follows.
void TPopupScheda::ChiaveCambiata(const zel::db::Field& f) {
    if (carica_) return;
    const int k = f.IsNull() ? 0 : static_cast<int>(f.AsLargeInt());
    Imposta(k, k > 0 ? nome_(k) : std::string());
    if (OnScelta) OnScelta(chiave_);
}

// The box left with a text of the user's: empty clears the key, anything else
// shows the key's name again (a name is chosen in the drop-down, not typed).
void TPopupScheda::NomeCambiato(const zel::db::Field& f) {
    if (carica_) return;
    const std::string t = zel::Trim(f.AsString());
    if (t == zel::Trim(mostrato_)) return;
    if (t.empty()) {
        const bool cera = chiave_ > 0;
        Imposta(0, "");
        if (cera && OnScelta) OnScelta(0);
    } else {
        Imposta(chiave_, mostrato_);
    }
}

int TPopupScheda::Chiave() {
    const std::string t = zel::Trim(box_->Text());
    if (t != zel::Trim(mostrato_)) Imposta(t.empty() ? 0 : chiave_, t.empty() ? std::string() : mostrato_);
    return chiave_;
}

void TPopupScheda::SetModifica(bool v) {
    if (!v && box_->DroppedDown()) box_->CloseUp();
    src_->SetAutoEdit(v);
}

std::unique_ptr<TPopupScheda> PopupBanca(zel::ui::TDBPopupEdit* box, const TAmbienteRecord& amb) {
    return std::make_unique<TPopupScheda>(box, "cxPopBAN", "ID_BAN", [amb](int k) { return zel::Trim(TDbBanca(amb, k).AGE()); });
}

std::unique_ptr<TPopupScheda> PopupAgente(zel::ui::TDBPopupEdit* box, const TAmbienteRecord& amb) {
    return std::make_unique<TPopupScheda>(box, "cxPopAGENTI", "ID_AGE", [amb](int k) { return zel::Trim(TDbAgente(amb, k).RAG()); });
}

std::unique_ptr<TPopupScheda> PopupVettore(zel::ui::TDBPopupEdit* box, const TAmbienteRecord& amb) {
    return std::make_unique<TPopupScheda>(box, "cxPopSPED", "ID_SPE", [amb](int k) { return zel::Trim(TDbVettori(amb, k).RAG()); });
}

}  // namespace zelvora
