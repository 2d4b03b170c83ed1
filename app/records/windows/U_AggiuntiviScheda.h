#pragma once
// The user-defined extra columns of a card's record (one row of <table>_AGG per
// record), read from the catalogue and built into the card's scroll box: a label
// and a box per column. A text box opens its web address or document through the
// allow-list on a double click. The values are written in the card's save.
#include <map>
#include <string>
#include <vector>

#include "app/records/U_DatiAggiuntivi.h"
#include "platform/ui/Forms.h"
#include "platform/ui/StdCtrls.h"

namespace zelvora {

class TAggiuntiviScheda {
public:
    // A catalogue that cannot be read shows the warning and builds nothing.
    TAggiuntiviScheda(zel::ui::TComponent* owner, zel::ui::TWinControl* box, TSQLConnection& dati, std::string tabella,
                      std::string chiave, std::string link);
    // The values of record `id` (0: empty boxes).
    void Mostra(int id);
    // Boxes that only show (a window that writes nothing of them).
    void SolaLettura();
    // Inside the card's save, once the record has its key.
    void Salva(zel::db::Transaction& tr, int id) const;
    const std::vector<TColonnaAggiuntiva>& Colonne() const { return colonne_; }

private:
    TSQLConnection& dati_;
    std::string tabella_, chiave_, link_;
    std::vector<TColonnaAggiuntiva> colonne_;
    std::vector<zel::ui::TEdit*> caselle_;
};

}  // namespace zelvora
