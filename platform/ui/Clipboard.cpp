#include "platform/ui/Clipboard.h"

#include <mutex>

namespace zel::ui {

namespace {
std::mutex g_lock;
std::shared_ptr<IClipboardPort>& Port() {
    static std::shared_ptr<IClipboardPort> port = std::make_shared<MemoryClipboard>();
    return port;
}
}  // namespace

void SetClipboardPort(std::shared_ptr<IClipboardPort> port) {
    std::lock_guard lock(g_lock);
    Port() = port ? std::move(port) : std::make_shared<MemoryClipboard>();
}

IClipboardPort& Clipboard() {
    std::lock_guard lock(g_lock);
    return *Port();
}

}  // namespace zel::ui
