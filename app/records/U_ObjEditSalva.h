#pragma once
// TObjEditSalva: a simple list window's two modes without a record navigator:
// browsing (edit and new buttons on, save off, the grid read-only) and editing
// (save on, the grid editable, the dataset in edit or with a new row). This is
// the rules part: the buttons' and grid's states and what each action does to
// the dataset; the window copies the states onto its controls.
#include "platform/db/Dataset.h"

namespace zelvora {

class TObjEditSalva {
public:
    // conNuovo: whether the window has a new button.
    TObjEditSalva(zel::db::Dataset& ds, bool conNuovo);

    // Edit: the dataset into edit when it has rows, otherwise a row is appended.
    void Edit();
    // New: always a new row.
    void Nuovo();
    // Save: a pending edit or insert is posted; back to browsing.
    void Salva();

    bool EditAbilitato() const { return !inModifica_; }
    bool NuovoAbilitato() const { return conNuovo_ && !inModifica_; }
    bool SalvaAbilitato() const { return inModifica_; }
    // Grid editing and appending, and the data source's automatic edit.
    bool GrigliaModificabile() const { return inModifica_; }

private:
    zel::db::Dataset& ds_;
    bool conNuovo_;
    bool inModifica_ = false;
};

}  // namespace zelvora
