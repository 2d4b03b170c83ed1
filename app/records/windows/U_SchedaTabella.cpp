/*
 * Ties the controls of a form to one table row by name: a column's value is shown in, and taken
 * from, the control that bears the column's name. Mostra loads a row and fills the controls;
 * SalvaRecord goes the other way, running the card's checks first and then writing the row, the
 * card's extras and the contacts in one transaction. E-mails and phones live in vectors of the
 * card that the list helpers edit and the save writes. A derived card must load its form before
 * Contatti and Lookup, and call PreparaTabella after them, because that shows the first record.
 */
#include "app/records/windows/U_SchedaTabella.h"

#include "app/core/windows/U_Messaggi.h"
#include "platform/core/Text.h"
#include "platform/ui/StdCtrls.h"

namespace zelvora {

using namespace zel::ui;

TSchedaTabella::TSchedaTabella(TComponent* AOwner, const TAmbienteRecord& amb, TDefinizioneScheda def,
                               std::string domandaCancella)
    : TSchedaBase(AOwner, amb), riga_(amb, std::move(def)), domanda_(std::move(domandaCancella)) {}

void TSchedaTabella::PaginaClick(TObject* Sender) {
    auto* pagine = dynamic_cast<TPageControl*>(FindComponent("Pagine"));
    if (auto* c = dynamic_cast<TComponent*>(Sender); c && pagine) pagine->SetActivePageIndex(static_cast<int>(c->Tag()));
}

// The loop follows the definition's columns, so a column without a control of its name is skipped
// and stays in the row as loaded.
void TSchedaTabella::Riempi() {
    for (const TColonnaScheda& c : riga_.Definizione().Colonne) {
        TComponent* x = FindComponent(c.Nome);
        // Lookups are tested first because their control is a TComboBox too: further down, the box
        // would show the stored key, such as 3, and not the row it stands for.
        if (const auto l = lookup_.find(c.Nome); l != lookup_.end())
            l->second->Mostra(riga_.Intero(c.Nome));
        else if (auto* e = dynamic_cast<TCustomEdit*>(x))
            e->SetText(riga_.Testo(c.Nome));
        else if (auto* b = dynamic_cast<TComboBox*>(x))
            b->SetText(riga_.Testo(c.Nome));
        else if (auto* k = dynamic_cast<TCheckBox*>(x))
            k->SetChecked(riga_.Intero(c.Nome) == 1);
    }
}

void TSchedaTabella::Mostra(int k) {
    riga_.Carica(k);
    Riempi();
    if (!chi_) return;
    // Removals noted for the record shown before must not reach this one, so both lists start
    // empty, also when the same record is shown again.
    emailTolte_.clear();
    telefoniTolti_.clear();
    if (k > 0) {
        CaricaContatti(Ambiente(), email_, telefoni_, k, chi_);
    } else {
        // An empty card (k of 0) has no key to read contacts by, and the previous record's must
        // not stay in view.
        email_.clear();
        telefoni_.clear();
    }
    listaEmail_->Mostra();
    listaTelefoni_->Mostra();
}

// Needs the form loaded: a missing box or list throws here, while the card is being built, and not
// later under the user's hands.
void TSchedaTabella::Contatti(const char* chi, int pre) {
    const auto edit = [this](const char* n) {
        auto* e = dynamic_cast<TEdit*>(FindComponent(n));
        if (!e) throw std::logic_error(std::string("Nessuna casella ") + n);
        return e;
    };
    const auto lista = [this](const char* n) {
        auto* l = dynamic_cast<TListBox*>(FindComponent(n));
        if (!l) throw std::logic_error(std::string("Nessun elenco ") + n);
        return l;
    };
    // A non-null chi_ is what makes Mostra load contacts and SalvaRecord write them. Only the
    // pointer is kept, so the string must outlive the card, as a literal does.
    chi_ = chi;
    // The helpers work on the card's own vectors, which are declared before them in the class and
    // so are destroyed after them.
    listaEmail_ = std::make_unique<TEmailScheda>(lista("lbEmail"), edit("edEmail"), edit("edEmailDes"), email_, emailTolte_, chi, pre);
    listaTelefoni_ =
        std::make_unique<TTelefoniScheda>(lista("lbTelefoni"), edit("edTelTipo"), edit("edTelNum"), telefoni_, telefoniTolti_, chi, pre);
}

// Picking a row is allowed in browse state as well. The null test serves cards that bind these
// handlers but never call Contatti, such as the VAT rates.
void TSchedaTabella::RigaEmailClick() {
    if (listaEmail_) listaEmail_->Riga();
}
// Adding, changing and removing need an edit or insert in progress, since it is the save that
// carries the vectors to the database.
void TSchedaTabella::AggiungiEmailClick() {
    if (listaEmail_ && InModifica()) listaEmail_->Aggiungi();
}
void TSchedaTabella::ModificaEmailClick() {
    if (listaEmail_ && InModifica()) listaEmail_->Modifica();
}
void TSchedaTabella::EliminaEmailClick() {
    if (listaEmail_ && InModifica()) listaEmail_->Elimina();
}
void TSchedaTabella::RigaTelefonoClick() {
    if (listaTelefoni_) listaTelefoni_->Riga();
}
void TSchedaTabella::AggiungiTelefonoClick() {
    if (listaTelefoni_ && InModifica()) listaTelefoni_->Aggiungi();
}
void TSchedaTabella::ModificaTelefonoClick() {
    if (listaTelefoni_ && InModifica()) listaTelefoni_->Modifica();
}
void TSchedaTabella::EliminaTelefonoClick() {
    if (listaTelefoni_ && InModifica()) listaTelefoni_->Elimina();
}

void TSchedaTabella::NuovoRecord() {
    riga_.Carica(0);
    // Defaults go into the row before Riempi, otherwise the controls would not show them and the
    // save would take the controls' old contents back over them.
    Predefiniti();
    Riempi();
    Focalizza(dynamic_cast<TWinControl*>(FindComponent(riga_.Definizione().Descrizione)));
}

int TSchedaTabella::SalvaRecord(bool inserimento) {
    // The checks may correct the controls before their values are taken; an
    // empty record is dropped without them.
    auto* descrizione = dynamic_cast<TCustomEdit*>(FindComponent(riga_.Definizione().Descrizione));
    // A card without a description edit has its checks run in any case, as nothing tells here
    // whether the record is empty.
    if ((!descrizione || !zel::Trim(descrizione->Text()).empty()) && !Controlla()) return -1;
    try {
        for (const TColonnaScheda& c : riga_.Definizione().Colonne) {
            TComponent* x = FindComponent(c.Nome);
            // The same order as in Riempi: a lookup's box taken as a plain combo would put the
            // displayed text into a key column.
            if (const auto l = lookup_.find(c.Nome); l != lookup_.end()) {
                if (l->second->Scelta()) riga_.SetTesto(c.Nome, std::to_string(l->second->Chiave()));
            } else if (auto* e = dynamic_cast<TCustomEdit*>(x))
                riga_.SetTesto(c.Nome, e->Text());
            else if (auto* b = dynamic_cast<TComboBox*>(x))
                riga_.SetTesto(c.Nome, b->Text());
            else if (auto* k = dynamic_cast<TCheckBox*>(x))
                riga_.Set(c.Nome, zel::db::Value(k->Checked() ? 1 : 0));
        }
    } catch (const ERecord& e) {
        // A value the row cannot take (a number it cannot read): the box keeps the focus.
        MessaggioAttenzione(e.what());
        // The exception's subject serves as a control name, which works because controls are named
        // after columns. Columns already taken stay in the row in memory, but nothing has reached
        // the database.
        Focalizza(dynamic_cast<TWinControl*>(FindComponent(e.Soggetto())));
        return -1;
    }
    // A description of blanks counts as empty. The return comes before the transaction, so
    // contacts typed on such a record are not written either.
    if (zel::Trim(riga_.Testo(riga_.Definizione().Descrizione)).empty()) return 0;
    // The contacts as they were: a failed save leaves them for another try.
    const auto email = email_;
    const auto telefoni = telefoni_;
    // The callback receives the row's key, which a new record's contacts and extras need to refer
    // to it. They use the row's own transaction and so stand or fall with it.
    const int k = riga_.Salva(inserimento, [this](zel::db::Transaction& tr, int id) {
        SalvaAncora(tr, id);
        if (chi_) SalvaContatti(tr, email_, telefoni_, emailTolte_, telefoniTolti_, id, chi_);
    });
    if (k < 0) {
        email_ = email;
        telefoni_ = telefoni;
    }
    return k;
}

// The lambda keeps a reference to the connection, which must therefore outlive the card. The list
// is read when the lookup asks for it, not here.
void TSchedaTabella::Lookup(const std::string& colonna, TElenco quale) {
    TSQLConnection& dati = Ambiente().Connessione();
    Lookup(colonna, [&dati, quale] { return Elenco(dati, quale); });
}

void TSchedaTabella::Lookup(const std::string& colonna, std::function<std::vector<TVoceElenco>()> leggi) {
    auto* box = dynamic_cast<TComboBox*>(FindComponent(colonna));
    if (!box) throw std::logic_error("Nessuna casella di scelta " + colonna);
    // Call this once per column: a second call would destroy the first lookup while the base still
    // holds the pointer given to SeguiElenco.
    auto& l = lookup_[colonna] = std::make_unique<TLookupScheda>(box, std::move(leggi));
    SeguiElenco(l.get());
}

// With "Cancellare la banca: " and the description " Centrale " the question reads "Cancellare la
// banca: Centrale ?".
std::string TSchedaTabella::DomandaCancella() {
    return domanda_ + zel::Trim(riga_.Testo(riga_.Definizione().Descrizione)) + " ?";
}

}  // namespace zelvora
