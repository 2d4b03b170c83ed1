#pragma once
// The system clipboard (text and pictures) through one port: an in-memory
// clipboard until a backend installs the desktop's.
#include <memory>
#include <string>

#include "platform/graphics/Graphics.h"

namespace zel::ui {

class IClipboardPort {
public:
    virtual ~IClipboardPort() = default;
    virtual void SetAsText(const std::string& text) = 0;
    virtual std::string AsText() = 0;
    // A picture: a decoded bitmap or an encoded file's bytes. A desktop backend
    // hands back what it holds decoded; empty when the clipboard holds no picture.
    virtual void SetAsPicture(const TPicture& picture) { (void)picture; }
    virtual TPicture AsPicture() { return {}; }
};

// nullptr: back to the in-memory clipboard.
void SetClipboardPort(std::shared_ptr<IClipboardPort> port);
IClipboardPort& Clipboard();

// Keeps the text in the process (tests, headless runs).
class MemoryClipboard : public IClipboardPort {
public:
    void SetAsText(const std::string& text) override { text_ = text; }
    std::string AsText() override { return text_; }
    void SetAsPicture(const TPicture& picture) override { picture_ = picture; }
    TPicture AsPicture() override { return picture_; }

private:
    std::string text_;
    TPicture picture_;
};

}  // namespace zel::ui
