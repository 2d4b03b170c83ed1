#pragma once
// The system clipboard (text, pictures and the program's own named formats)
// through one port: an in-memory clipboard until a backend installs the desktop's.
// Every change of the clipboard, by this program or another one, is announced to
// the listeners, on the thread that runs the windows.
#include <functional>
#include <map>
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
    // Bytes under one of the program's named formats ("DOCUMENTO_STR"): what the
    // clipboard held before goes, so it holds those bytes alone afterwards.
    virtual void SetAsFormat(const std::string& format, const std::string& bytes) = 0;
    virtual bool HasFormat(const std::string& format) = 0;
    // The whole block of that format; empty when the clipboard has none.
    virtual std::string AsFormat(const std::string& format) = 0;
    // Empties the clipboard.
    virtual void Clear() = 0;
};

// nullptr: back to the in-memory clipboard.
void SetClipboardPort(std::shared_ptr<IClipboardPort> port);
IClipboardPort& Clipboard();

// Change notices: a listener runs after every change of the clipboard's content.
// The id is for RemoveClipboardListener.
int AddClipboardListener(std::function<void()> listener);
void RemoveClipboardListener(int id);
// Called by a port when the clipboard changed.
void NotifyClipboardChanged();

// Keeps the content in the process (tests, headless runs); announces each change.
class MemoryClipboard : public IClipboardPort {
public:
    void SetAsText(const std::string& text) override;
    std::string AsText() override { return text_; }
    void SetAsPicture(const TPicture& picture) override;
    TPicture AsPicture() override { return picture_; }
    void SetAsFormat(const std::string& format, const std::string& bytes) override;
    bool HasFormat(const std::string& format) override { return formats_.count(format) > 0; }
    std::string AsFormat(const std::string& format) override;
    void Clear() override;

private:
    void Empty();
    std::string text_;
    TPicture picture_;
    std::map<std::string, std::string> formats_;
};

}  // namespace zel::ui
