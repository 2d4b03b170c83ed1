#pragma once
// ZWH.UI: the window host the background worker starts with a SeTC pipe on its
// standard streams. It serves dialogs, progress windows and the text cipher
// until the pipe is closed and no progress window is left.
#include "libs/foundation/hosting/ZelXDK.Hosting.h"
#include "windowhost/ZWH.UI.Windows.h"

namespace ZWH::UI::App {

class TProgram final : public ZelXDK::Hosting::TProgramBase {
protected:
    int Main(const std::vector<std::string>& args) override;
};

}  // namespace ZWH::UI::App
