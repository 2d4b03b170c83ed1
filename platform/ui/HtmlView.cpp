/*
 * Holds one HTML text and a version number that rises with each SetHtml, even for the same text;
 * plain text takes the same path after escaping.
 */
#include "platform/ui/HtmlView.h"

#include "platform/ui/FormFile.h"

namespace zel::ui {

THtmlView::THtmlView(TComponent* AOwner) : TWinControl(AOwner) {
    SetBounds(0, 0, 300, 200);
    SetTabStop(true);
}

void THtmlView::SetHtml(std::string html) {
    html_ = std::move(html);
    ++version_;
    Changed(Prop::Data);
}

void THtmlView::SetPlainText(const std::string& text) {
    std::string h = "<pre>";
    for (char c : text) {
        // Done in one pass over the source, so the ampersands of inserted entities are not escaped
        // again.
        switch (c) {
            case '<': h += "&lt;"; break;
            case '>': h += "&gt;"; break;
            case '&': h += "&amp;"; break;
            default: h += c;
        }
    }
    SetHtml(h + "</pre>");
}

void THtmlView::ClickLink(const std::string& url) {
    if (OnLinkClick) OnLinkClick(this, url);
}

}  // namespace zel::ui
