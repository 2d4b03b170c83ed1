#pragma once
// A card's box over a search (bank, agent, carrier through the shared searches;
// the supplier's cost account through a search of its own): it shows the name of
// the row whose key the card stores. A row picked in the drop-down (or created by
// the search's quick insert) gives key and name; emptying the box clears the key;
// any other text typed goes back to the name of the key. The drop-down opens only
// while the card edits (the card calls SetModifica).
#include <functional>
#include <memory>
#include <string>

#include "app/records/U_ObjRicerca.h"
#include "app/records/U_Tipi_Per_Rec.h"
#include "platform/db/Dataset.h"
#include "platform/ui/DBCtrls.h"
#include "platform/ui/Popups.h"

namespace zelvora {

class TPannelloRicerca;

class TPopupScheda {
public:
    using TNome = std::function<std::string(int chiave)>;
    using TNomeCodice = std::function<std::string(const std::string& codice)>;
    // An integer key through a shared search: `item` the shared repository's popup
    // item ("cxPopBAN"), `chiave` the key column the search delivers ("ID_BAN").
    TPopupScheda(zel::ui::TDBPopupEdit* box, const std::string& item, const std::string& chiave, TNome nome);
    // A text key through a search of the box's own (its extra filters set by the
    // caller); `chiave` the column delivered ("CCO"); `fileIni` keeps the drop-down's size.
    TPopupScheda(zel::ui::TDBPopupEdit* box, std::unique_ptr<TRicerca> ricerca, const std::string& chiave,
                 TNomeCodice nome, const std::string& fileIni);
    ~TPopupScheda();
    TPopupScheda(const TPopupScheda&) = delete;
    TPopupScheda& operator=(const TPopupScheda&) = delete;

    // Shows the stored key and its name (no OnScelta).
    void Mostra(int chiave) { MostraCodice(chiave > 0 ? std::to_string(chiave) : std::string()); }
    void MostraCodice(const std::string& codice);
    // The key to store (0 / "" for none): a text typed and not yet left is taken first.
    int Chiave();
    std::string Codice();
    // Browse (false) or edit (true): outside edit the box takes no text and no drop-down.
    void SetModifica(bool v);
    zel::ui::TDBPopupEdit* Box() const { return box_; }
    // After the user picked or cleared a row: its key as text ("" when cleared).
    std::function<void(const std::string&)> OnScelta;

private:
    void Collega();
    void ChiaveCambiata(const zel::db::Field& f);
    void NomeCambiato(const zel::db::Field& f);
    void Imposta(const std::string& codice, const std::string& nome);
    void Prendi();
    zel::ui::TDBPopupEdit* box_;
    std::string campo_;
    bool intero_;
    TNomeCodice nome_;
    zel::db::Dataset riga_;
    std::unique_ptr<zel::ui::TDataSource> src_;
    std::unique_ptr<TRicerca> ricerca_;
    std::unique_ptr<TPannelloRicerca> pannello_;  // before the search it shows goes
    std::string codice_, mostrato_;
    bool carica_ = false;
};

// The boxes of the customer and supplier cards: bank (its AGE), agent and carrier (their RAG).
std::unique_ptr<TPopupScheda> PopupBanca(zel::ui::TDBPopupEdit* box, const TAmbienteRecord& amb);
std::unique_ptr<TPopupScheda> PopupAgente(zel::ui::TDBPopupEdit* box, const TAmbienteRecord& amb);
std::unique_ptr<TPopupScheda> PopupVettore(zel::ui::TDBPopupEdit* box, const TAmbienteRecord& amb);
// The supplier's cost account: the 6-digit accounts of group 9, shown by description.
std::unique_ptr<TPopupScheda> PopupContoCosto(zel::ui::TDBPopupEdit* box, const TAmbienteRecord& amb);

}  // namespace zelvora
