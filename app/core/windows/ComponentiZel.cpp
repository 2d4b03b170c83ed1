/*
 * Tells the form loader which C++ class stands behind each of the program's own component names,
 * which base name it extends and which setters its extra properties call.
 */
#include "app/core/windows/ComponentiZel.h"

#include "app/core/windows/S_UserPw.h"
#include "app/core/windows/U_ZelBtns.h"
#include "app/core/windows/WindowsForms.h"
#include "platform/ui/FormFile.h"

namespace zelvora {

using namespace zel::ui;

void RegistraComponentiZel() {
    // The static's initialiser runs on the first call and is skipped on later ones, so calling
    // this again after the initialiser at the end of the file registers nothing twice.
    static const bool fatto = [] {
        RegisterComponentClass<TShapedForm>("TShapedForm", "TForm");
        RegisterComponentClass<ZelBitBtn>("ZelBitBtn", "TPanel")
            .Bool("Animated", &ZelBitBtn::SetAnimated)
            .Int("Interval", &ZelBitBtn::SetInterval)
            .Bool("AutoSize", &ZelBitBtn::SetAutoSize);
        RegisterComponentClass<TCheckListPermessi>("TCheckListPermessi", "TWinControl");
        RegisterComponentClass<TBot>("TBot", "TImage")
            .Bool("Down", &TBot::SetDown)
            .Bool("Latching", &TBot::SetLatching)
            .Int("Gruppo", &TBot::SetGruppo)
            .Bool("AutoSizeBot", &TBot::SetAutoSizeBot)
            .Bool("HotTrack", &TBot::SetHotTrack);
        return true;
    }();
    (void)fatto;
}

namespace {
// Present wherever a window class is linked, so a form file check needs no call.
const bool registrati = (RegistraComponentiZel(), true);
}  // namespace

}  // namespace zelvora
