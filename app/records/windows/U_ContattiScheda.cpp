/*
 * Backs two list editors, one for e-mail addresses and one for telephone numbers, each working on
 * a vector of records through a list box and two edit boxes. The list box is rebuilt from the
 * vector after every change, so a position in the list is also the position of its record. Keys of
 * removed records are collected in a second vector, and nothing here writes to a database.
 */
#include "app/records/windows/U_ContattiScheda.h"

#include "app/core/windows/U_Messaggi.h"
#include "platform/core/Text.h"

namespace zelvora {

namespace {
// Checks the index against the vector as well as the list: with 3 rows, 0 to 2 pass, while 3 or a
// negative index gives -1.
template <class R>
int Indice(const zel::ui::TListBox* lista, const std::vector<R>& righe) {
    const int i = lista->ItemIndex();
    return i >= 0 && i < static_cast<int>(righe.size()) ? i : -1;
}
}  // namespace

// ---------------------------------------------------------------- e-mails

TEmailScheda::TEmailScheda(zel::ui::TListBox* lista, zel::ui::TEdit* email, zel::ui::TEdit* des,
                           std::vector<rEMAIL>& righe, std::vector<int>& tolte, std::string chi, int pre)
    : lista_(lista), email_(email), des_(des), righe_(righe), tolte_(tolte), chi_(std::move(chi)), pre_(pre) {}

int TEmailScheda::Scelta() const { return Indice(lista_, righe_); }

// Must add exactly one line per record, in vector order, or Scelta would point at the wrong
// record.
void TEmailScheda::Mostra() {
    lista_->Items().Clear();
    for (const rEMAIL& e : righe_) lista_->Items().Add(e.EMAIL() + (e.DES().empty() ? "" : "  (" + e.DES() + ")"));
}

void TEmailScheda::Riga() {
    if (const int i = Scelta(); i >= 0) {
        email_->SetText(righe_[static_cast<std::size_t>(i)].EMAIL());
        des_->SetText(righe_[static_cast<std::size_t>(i)].DES());
    }
}

// Gives an empty string both for a blank box, silently, and for text without '@', after a warning,
// so callers need only test for empty.
std::string TEmailScheda::Indirizzo() const {
    const std::string e = zel::Trim(email_->Text());
    if (!e.empty() && e.find('@') == std::string::npos) {
        MessaggioAttenzione("Indirizzo e-mail non valido: " + e);
        return {};
    }
    return e;
}

void TEmailScheda::Aggiungi() {
    const std::string e = Indirizzo();
    if (e.empty()) return;
    rEMAIL r;
    r.SetEMAIL(e);
    r.SetDES(zel::Trim(des_->Text()));
    r.SetCHI(chi_);
    r.SetPRE(pre_);
    righe_.push_back(r);
    Mostra();
    email_->SetText("");
    des_->SetText("");
}

void TEmailScheda::Modifica() {
    const int i = Scelta();
    // The address is read only when a row is selected, so no warning appears without one.
    const std::string e = i >= 0 ? Indirizzo() : std::string();
    if (e.empty()) return;
    // Edited in place: key, CHI and PRE stay as they were.
    rEMAIL& r = righe_[static_cast<std::size_t>(i)];
    r.SetEMAIL(e);
    r.SetDES(zel::Trim(des_->Text()));
    Mostra();
    email_->SetText("");
    des_->SetText("");
}

void TEmailScheda::Elimina() {
    const int i = Scelta();
    if (i < 0) return;
    // The key has to be saved before the erase destroys the record. A row with key 12 leaves 12 in
    // tolte_; one with key 0 leaves nothing.
    if (righe_[static_cast<std::size_t>(i)].ID_EMAIL() > 0) tolte_.push_back(righe_[static_cast<std::size_t>(i)].ID_EMAIL());
    righe_.erase(righe_.begin() + i);
    Mostra();
}

// ---------------------------------------------------------------- telephones

TTelefoniScheda::TTelefoniScheda(zel::ui::TListBox* lista, zel::ui::TEdit* tipo, zel::ui::TEdit* numero,
                                 std::vector<rTELEFONI>& righe, std::vector<int>& tolte, std::string chi, int pre)
    : lista_(lista), tipo_(tipo), numero_(numero), righe_(righe), tolte_(tolte), chi_(std::move(chi)), pre_(pre) {}

int TTelefoniScheda::Scelta() const { return Indice(lista_, righe_); }

void TTelefoniScheda::Mostra() {
    lista_->Items().Clear();
    for (const rTELEFONI& t : righe_) lista_->Items().Add(t.TIPO() + "  " + t.NUM());
}

void TTelefoniScheda::Riga() {
    if (const int i = Scelta(); i >= 0) {
        tipo_->SetText(righe_[static_cast<std::size_t>(i)].TIPO());
        numero_->SetText(righe_[static_cast<std::size_t>(i)].NUM());
    }
}

// Only the number is required; the type may stay blank.
void TTelefoniScheda::Aggiungi() {
    const std::string n = zel::Trim(numero_->Text());
    if (n.empty()) return;
    rTELEFONI t;
    t.SetTIPO(zel::Trim(tipo_->Text()));
    t.SetNUM(n);
    t.SetCHI(chi_);
    t.SetPRE(pre_);
    righe_.push_back(t);
    Mostra();
    tipo_->SetText("");
    numero_->SetText("");
}

void TTelefoniScheda::Modifica() {
    const int i = Scelta();
    const std::string n = zel::Trim(numero_->Text());
    // Without a selection or a number, nothing changes and the boxes keep their text.
    if (i < 0 || n.empty()) return;
    rTELEFONI& t = righe_[static_cast<std::size_t>(i)];
    t.SetTIPO(zel::Trim(tipo_->Text()));
    t.SetNUM(n);
    Mostra();
    tipo_->SetText("");
    numero_->SetText("");
}

void TTelefoniScheda::Elimina() {
    const int i = Scelta();
    if (i < 0) return;
    // As with the e-mails, the key is taken before the erase, and only when above 0.
    if (righe_[static_cast<std::size_t>(i)].ID_TEL() > 0) tolte_.push_back(righe_[static_cast<std::size_t>(i)].ID_TEL());
    righe_.erase(righe_.begin() + i);
    Mostra();
}

}  // namespace zelvora
