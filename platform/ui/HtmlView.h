#pragma once
// A read-only view of an HTML text the program made itself. It fetches nothing
// and runs no scripts: a click on a link is handed back to the model
// (OnLinkClick) and goes nowhere unless the program shows another text.
#include <functional>
#include <string>

#include "platform/ui/Controls.h"

namespace zel::ui {

using THtmlLinkEvent = std::function<void(TObject* Sender, const std::string& URL)>;

class THtmlView : public TWinControl {
public:
    explicit THtmlView(TComponent* AOwner);
    const std::string& Html() const { return html_; }
    // A new page: shown from its top.
    void SetHtml(std::string html);
    // Plain text shown as it is (the raw file when there is no page to show).
    void SetPlainText(const std::string& text);
    // What the backend calls when the user clicks a link.
    void ClickLink(const std::string& url);
    // Bumped on every new text: a backend shows the page only when it changed.
    unsigned Version() const { return version_; }
    THtmlLinkEvent OnLinkClick;

private:
    std::string html_;
    unsigned version_ = 0;
};

}  // namespace zel::ui
