/*
 * Gives the program one replaceable clipboard port and a set of listeners, both guarded by g_lock.
 * The setters of MemoryClipboard, the port in use until another is installed, drop the old
 * content, store the new and then call NotifyClipboardChanged, which runs the listeners outside
 * the lock.
 */
#include "platform/ui/Clipboard.h"

#include <mutex>
#include <vector>

namespace zel::ui {

namespace {
std::mutex g_lock;
std::shared_ptr<IClipboardPort>& Port() {
    static std::shared_ptr<IClipboardPort> port = std::make_shared<MemoryClipboard>();
    return port;
}
struct Listeners {
    std::map<int, std::function<void()>> fns;
    int next = 1;
};
// Never destroyed: a listener of static lifetime may leave after this unit's statics went.
Listeners& Ascoltatori() {
    static Listeners* l = new Listeners;
    return *l;
}
}  // namespace

void SetClipboardPort(std::shared_ptr<IClipboardPort> port) {
    std::lock_guard lock(g_lock);
    Port() = port ? std::move(port) : std::make_shared<MemoryClipboard>();
}

IClipboardPort& Clipboard() {
    std::lock_guard lock(g_lock);
    // The lock covers only the lookup. Calls on the port run without it, as they must:
    // NotifyClipboardChanged takes the same non-recursive mutex.
    return *Port();
}

int AddClipboardListener(std::function<void()> listener) {
    std::lock_guard lock(g_lock);
    // Ids count up from 1 and are not reused, so a stale id removes nothing.
    const int id = Ascoltatori().next++;
    Ascoltatori().fns.emplace(id, std::move(listener));
    return id;
}

void RemoveClipboardListener(int id) {
    std::lock_guard lock(g_lock);
    Ascoltatori().fns.erase(id);
}

void NotifyClipboardChanged() {
    // A listener may read the clipboard or remove itself: call copies, unlocked.
    std::vector<std::function<void()>> fns;
    {
        std::lock_guard lock(g_lock);
        for (const auto& [id, fn] : Ascoltatori().fns) fns.push_back(fn);
    }
    for (const auto& fn : fns) fn();
}

// Sends no notice itself; the callers do so once, after the new content is in place.
void MemoryClipboard::Empty() {
    text_.clear();
    picture_ = TPicture();
    formats_.clear();
}

void MemoryClipboard::SetAsText(const std::string& text) {
    Empty();
    text_ = text;
    NotifyClipboardChanged();
}

void MemoryClipboard::SetAsPicture(const TPicture& picture) {
    Empty();
    picture_ = picture;
    NotifyClipboardChanged();
}

void MemoryClipboard::SetAsFormat(const std::string& format, const std::string& bytes) {
    Empty();
    formats_[format] = bytes;
    NotifyClipboardChanged();
}

std::string MemoryClipboard::AsFormat(const std::string& format) {
    auto it = formats_.find(format);
    // Empty bytes stored under a format look the same as a missing one; HasFormat tells them
    // apart.
    return it == formats_.end() ? std::string() : it->second;
}

void MemoryClipboard::Clear() {
    Empty();
    NotifyClipboardChanged();
}

}  // namespace zel::ui
