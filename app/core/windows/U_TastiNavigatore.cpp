/*
 * Turns key presses into button clicks, focus moves or a close, and sets the key to 0 once it is
 * used so that nothing else acts on it. The navigator version first yields to an open drop-down,
 * then splits on the editing flag its caller passes; the plain version yields to the controls
 * listed by its caller. Neither keeps state between calls.
 */
#include "app/core/windows/U_TastiNavigatore.h"

#include "platform/ui/Popups.h"
#include "platform/ui/StdCtrls.h"

namespace zelvora {

using namespace zel::ui;

namespace {
// The focus in an open drop-down (its search's text or results) or on the editor it
// drops from: the drop-down takes Down and Enter itself.
bool InTendinaAperta(const TForm& form) {
    // The focus may sit on a child inside the drop-down, so the whole parent chain is searched.
    for (const TControl* c = form.ActiveControl(); c; c = c->Parent())
        if (const auto* e = dynamic_cast<const TCustomPopupEdit*>(c); e && e->DroppedDown()) return true;
    return false;
}
}  // namespace

void TastiNavigatore(TForm& form, Word& Key, TShiftState Shift, bool modifica, const TPulsantiNavigatore& p) {
    if (InTendinaAperta(form)) return;
    // The key is consumed even when the button is missing or disabled.
    const auto premi = [&](ZelBitBtn* b) {
        if (b && b->Enabled()) b->Click();
        Key = 0;
    };
    if (modifica) {
        if (Key == VK_RETURN) {
            // Returning with Key untouched lets the memo insert its line break.
            if (auto* m = dynamic_cast<TMemo*>(form.ActiveControl()); m && m->WantReturns()) return;
            if (TWinControl* n = form.FindNextControl(form.ActiveControl(), !Shift.Contains(ssShift))) form.SetActiveControl(n);
            Key = 0;
        } else if (Key == VK_ESCAPE) {
            premi(p.Salva);
        }
        // While editing, the arrows and "+" keep their value and stay available to the focused
        // control.
        return;
    }
    switch (Key) {
        case VK_RETURN: premi(p.Modifica); break;
        case VK_ESCAPE:
            Key = 0;
            form.Close();
            break;
        case VK_LEFT: premi(p.Precedente); break;
        case VK_RIGHT: premi(p.Seguente); break;
        case VK_UP: premi(p.Primo); break;
        case VK_DOWN: premi(p.Ultimo); break;
        case VK_ADD: premi(p.Nuovo); break;
        default: break;
    }
}

bool TastiFinestra(TForm& f, std::initializer_list<const TWinControl*> proprie, Word& Key, TShiftState Shift) {
    // Null entries are skipped, so an optional control can be passed as it is.
    for (const TWinControl* c : proprie)
        if (c && f.ActiveControl() == c) return false;
    if (Key == VK_ESCAPE) {
        Key = 0;
        f.Close();
        return true;
    }
    if (Key == VK_RETURN) {
        if (TWinControl* n = f.FindNextControl(f.ActiveControl(), !Shift.Contains(ssShift))) f.SetActiveControl(n);
        Key = 0;
        return true;
    }
    return false;
}

}  // namespace zelvora
