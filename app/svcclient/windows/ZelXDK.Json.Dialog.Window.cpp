#include "app/svcclient/windows/ZelXDK.Json.Dialog.Window.h"

#include "platform/ui/Dialogs.h"

namespace ZelXDK::Json::Dialog {

namespace {
zel::ui::TMsgDlgType TypeOf(TETaskDialogIcon icon) {
    switch (icon) {
        case TETaskDialogIcon::Warning: return zel::ui::mtWarning;
        case TETaskDialogIcon::Information: return zel::ui::mtInformation;
        default: return zel::ui::mtError;
    }
}
// The message dialog reads no accelerators or links: the escapes go.
std::string Plain(std::string s) {
    for (std::size_t p; (p = s.find("&&")) != std::string::npos;) s.replace(p, 2, "&");
    for (std::size_t p; (p = s.find("\u200B")) != std::string::npos;) s.erase(p, 3);
    return s;
}
}  // namespace

std::string TJexDialogWindow::MessageText(const TRJexDialogTexts& t) {
    std::string text = Plain(t.Title) + "\n\n" + Plain(t.Content);
    if (!t.Footer.empty()) text += "\n\n" + Plain(t.Footer);
    return text + "\n\n" + t.Details;
}

int TJexDialogWindow::Show(const TRJexDialogOptions& options, const TRJexDialogTexts& texts) {
    const std::string caption = texts.Caption;
    const std::string text = MessageText(texts);
    const auto type = TypeOf(options.Icon);
    auto step = [caption, text, type] { zel::ui::MessageDlgCaption(caption, text, type, zel::ui::mbOK); };
    if (_poster)
        _poster(step);
    else
        step();
    return 2;
}

void InstallJexDialogWindow(CGuiPoster poster) { SetPresenter(std::make_shared<TJexDialogWindow>(std::move(poster))); }

}  // namespace ZelXDK::Json::Dialog
