#pragma once
// The e-mail and telephone lists of the customer and supplier cards: a row picked
// fills the boxes; "Aggiungi" appends the boxes as a new row, "Modifica" writes them
// into the row picked, "Elimina" takes it away (a stored row is remembered, and the
// card's save deletes it). The lists are the record's own, bound once.
#include <string>
#include <vector>

#include "app/records/recCCC.h"
#include "platform/ui/StdCtrls.h"

namespace zelvora {

class TEmailScheda {
public:
    // `pre`: the PRE of a new row (the phone book's start unticked, -1).
    TEmailScheda(zel::ui::TListBox* lista, zel::ui::TEdit* email, zel::ui::TEdit* des, std::vector<rEMAIL>& righe,
                 std::vector<int>& tolte, std::string chi, int pre = 0);
    void Mostra();
    void Riga();
    void Aggiungi();
    void Modifica();
    void Elimina();

private:
    // The boxes' address, or "" after telling the user why it cannot be taken.
    std::string Indirizzo() const;
    int Scelta() const;
    zel::ui::TListBox* lista_;
    zel::ui::TEdit *email_, *des_;
    std::vector<rEMAIL>& righe_;
    std::vector<int>& tolte_;
    std::string chi_;
    int pre_;
};

class TTelefoniScheda {
public:
    TTelefoniScheda(zel::ui::TListBox* lista, zel::ui::TEdit* tipo, zel::ui::TEdit* numero,
                    std::vector<rTELEFONI>& righe, std::vector<int>& tolte, std::string chi, int pre = 0);
    void Mostra();
    void Riga();
    void Aggiungi();
    void Modifica();
    void Elimina();

private:
    int Scelta() const;
    zel::ui::TListBox* lista_;
    zel::ui::TEdit *tipo_, *numero_;
    std::vector<rTELEFONI>& righe_;
    std::vector<int>& tolte_;
    std::string chi_;
    int pre_;
};

}  // namespace zelvora
