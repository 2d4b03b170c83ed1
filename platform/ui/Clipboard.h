#pragma once
// The system clipboard (text only) through one port: an in-memory clipboard
// until a backend installs the desktop's.
#include <memory>
#include <string>

namespace zel::ui {

class IClipboardPort {
public:
    virtual ~IClipboardPort() = default;
    virtual void SetAsText(const std::string& text) = 0;
    virtual std::string AsText() = 0;
};

// nullptr: back to the in-memory clipboard.
void SetClipboardPort(std::shared_ptr<IClipboardPort> port);
IClipboardPort& Clipboard();

// Keeps the text in the process (tests, headless runs).
class MemoryClipboard : public IClipboardPort {
public:
    void SetAsText(const std::string& text) override { text_ = text; }
    std::string AsText() override { return text_; }

private:
    std::string text_;
};

}  // namespace zel::ui
