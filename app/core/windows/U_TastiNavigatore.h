#pragma once
// The record navigator's keys for windows that keep their own editing state
// instead of putting the navigator's dataset into edit (the entry editor, the
// chart of accounts, the registry cards).
#include "app/core/windows/U_ZelBtns.h"
#include "platform/ui/Forms.h"

namespace zelvora {

struct TPulsantiNavigatore {
    ZelBitBtn *Primo = nullptr, *Precedente = nullptr, *Seguente = nullptr, *Ultimo = nullptr, *Nuovo = nullptr,
              *Modifica = nullptr, *Salva = nullptr;
};

// Browsing: Enter edits, Esc closes the window, Left and Right move to the
// previous and next record, Up and Down to the first and last, numeric "+" starts
// a new one. Editing: Enter goes to the next control (Shift: the previous; a
// multi-line memo that accepts Enter keeps it), Esc saves. A disabled button does
// nothing; a key used becomes 0.
void TastiNavigatore(zel::ui::TForm& form, zel::ui::Word& Key, zel::ui::TShiftState Shift, bool modifica,
                     const TPulsantiNavigatore& p);

}  // namespace zelvora
