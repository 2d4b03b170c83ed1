#pragma once
// A card's box over one of the shared searches (bank, agent, carrier): it shows
// the name of the row whose key the card stores. A row picked in the search's
// drop-down (or created by its quick insert) gives key and name; emptying the box
// clears the key; any other text typed goes back to the name of the key. The
// drop-down opens only while the card edits (the card calls SetModifica).
#include <functional>
#include <memory>
#include <string>

#include "app/records/U_Tipi_Per_Rec.h"
#include "platform/db/Dataset.h"
#include "platform/ui/DBCtrls.h"
#include "platform/ui/Popups.h"

namespace zelvora {

class TPopupScheda {
public:
    using TNome = std::function<std::string(int chiave)>;
    // `item`: the shared repository's popup item ("cxPopBAN"); `chiave`: the key
    // column the search delivers ("ID_BAN"); `nome`: the name of a key.
    TPopupScheda(zel::ui::TDBPopupEdit* box, const std::string& item, const std::string& chiave, TNome nome);
    ~TPopupScheda();
    TPopupScheda(const TPopupScheda&) = delete;
    TPopupScheda& operator=(const TPopupScheda&) = delete;

    // Shows the stored key and its name (no OnScelta).
    void Mostra(int chiave);
    // The key to store: a text typed and not yet left is taken first.
    int Chiave();
    // Browse (false) or edit (true): outside edit the box takes no text and no drop-down.
    void SetModifica(bool v);
    zel::ui::TDBPopupEdit* Box() const { return box_; }
    // After the user picked or cleared a row: its key (0 when cleared).
    std::function<void(int)> OnScelta;

private:
    void ChiaveCambiata(const zel::db::Field& f);
    void NomeCambiato(const zel::db::Field& f);
    void Imposta(int chiave, const std::string& nome);
    zel::ui::TDBPopupEdit* box_;
    std::string campo_;
    TNome nome_;
    zel::db::Dataset riga_;
    std::unique_ptr<zel::ui::TDataSource> src_;
    int chiave_ = 0;
    std::string mostrato_;
    bool carica_ = false;
};

// The boxes of the customer and supplier cards: bank (its AGE), agent and carrier (their RAG).
std::unique_ptr<TPopupScheda> PopupBanca(zel::ui::TDBPopupEdit* box, const TAmbienteRecord& amb);
std::unique_ptr<TPopupScheda> PopupAgente(zel::ui::TDBPopupEdit* box, const TAmbienteRecord& amb);
std::unique_ptr<TPopupScheda> PopupVettore(zel::ui::TDBPopupEdit* box, const TAmbienteRecord& amb);

}  // namespace zelvora
