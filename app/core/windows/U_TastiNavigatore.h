#pragma once
// The record navigator's keys for windows that keep their own editing state
// instead of putting the navigator's dataset into edit (the entry editor, the
// chart of accounts, the registry cards); the plain windows' keys.
#include <initializer_list>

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
// nothing; a key used becomes 0. While the focus is in an open drop-down (or on the
// editor it drops from) every key is the drop-down's.
void TastiNavigatore(zel::ui::TForm& form, zel::ui::Word& Key, zel::ui::TShiftState Shift, bool modifica,
                     const TPulsantiNavigatore& p);

// The plain windows' keys: Enter moves to the next control (Shift+Enter to the
// previous), Esc closes; while one of `proprie` (grids, lists) has the focus the
// keys are its own. A key used becomes 0; returns whether one was.
bool TastiFinestra(zel::ui::TForm& f, std::initializer_list<const zel::ui::TWinControl*> proprie, zel::ui::Word& Key,
                   zel::ui::TShiftState Shift);
inline bool TastiFinestra(zel::ui::TForm& f, const zel::ui::TWinControl* proprio, zel::ui::Word& Key,
                          zel::ui::TShiftState Shift) {
    return TastiFinestra(f, {proprio}, Key, Shift);
}

}  // namespace zelvora
