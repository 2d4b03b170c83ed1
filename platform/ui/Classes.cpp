/*
 * Implements the component tree, its destruction sequence and the string list used by controls.
 * Owner and owned refer to each other, so insertion and removal update both sides. Destruction
 * first silences the observer, then frees the children, tells linked components and leaves the
 * owner. The string list funnels edits of its lines through one change callback, which can be held
 * back during a batch.
 */
#include "platform/ui/Classes.h"

#include <algorithm>
#include <cctype>

namespace zel::ui {

bool SameName(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               // tolower needs a value in the unsigned char range; a negative char would be
               // undefined behaviour.
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

TComponent::TComponent(TComponent* AOwner) {
    if (AOwner) AOwner->InsertComponent(this);
}

TComponent::~TComponent() {
    MarkDestroying();
    DestroyComponents();
    // The list is moved out first because RemoveFreeNotification erases from freeNotifies_ on both
    // sides, which would upset the loop.
    auto notifies = std::move(freeNotifies_);
    for (TComponent* c : notifies) {
        c->RemoveFreeNotification(this);
        c->Notification(this, TOperation::opRemove);
    }
    if (owner_) owner_->RemoveComponent(this);
}

void TComponent::Free() {
    // BeforeDestruction is virtual and has to run here, since inside the base destructor the
    // derived parts are already gone. beforeDone_ keeps it to one run when an owner has already
    // called it on this component.
    if (!beforeDone_) {
        beforeDone_ = true;
        BeforeDestruction();
    }
    MarkDestroying();
    delete this;
}

void TComponent::MarkDestroying() {
    if (destroying_) return;
    destroying_ = true;
    if (observer_) observer_->Destroying(*this);
}

void TComponent::BeforeDestruction() {
    // Owned components get their destroy events while this one is still whole.
    for (TComponent* c : std::vector<TComponent*>(components_)) {
        if (!c->beforeDone_) {
            c->beforeDone_ = true;
            c->BeforeDestruction();
        }
    }
}

void TComponent::DestroyComponents() {
    while (!components_.empty()) {
        TComponent* c = components_.back();
        c->Free();  // removes itself from components_
    }
}

void TComponent::SetName(std::string_view name) {
    if (name == name_) return;
    if (!name.empty() && owner_) {
        TComponent* other = owner_->FindComponent(name);
        // Finding itself is allowed, so a component can change just the letter case of its name.
        if (other && other != this)
            throw EInvalidOperation("A component named " + std::string(name) + " already exists");
    }
    name_ = std::string(name);
}

TComponent* TComponent::FindComponent(std::string_view name) const {
    if (name.empty()) return nullptr;
    for (TComponent* c : components_)
        if (SameName(c->name_, name)) return c;
    return nullptr;
}

void TComponent::InsertComponent(TComponent* c) {
    if (!c || c->owner_ == this) return;
    // The clash is checked before c leaves its previous owner, so a throw here changes nothing in
    // either.
    if (!c->name_.empty() && FindComponent(c->name_))
        throw EInvalidOperation("A component named " + c->name_ + " already exists");
    if (c->owner_) c->owner_->RemoveComponent(c);
    components_.push_back(c);
    c->owner_ = this;
    if (observer_ && !c->observer_) c->SetObserver(observer_);
    Notification(c, TOperation::opInsert);
}

void TComponent::RemoveComponent(TComponent* c) {
    auto it = std::find(components_.begin(), components_.end(), c);
    if (it == components_.end()) return;
    components_.erase(it);
    c->owner_ = nullptr;
    // An owner being torn down is not notified about the children it is itself freeing.
    if (!destroying_) Notification(c, TOperation::opRemove);
}

void TComponent::FreeNotification(TComponent* c) {
    if (!c || c == this) return;
    if (std::find(freeNotifies_.begin(), freeNotifies_.end(), c) == freeNotifies_.end()) {
        // The link goes both ways, so whichever of the two is destroyed first notifies the other
        // and drops out of its list.
        freeNotifies_.push_back(c);
        c->freeNotifies_.push_back(this);
    }
}

void TComponent::RemoveFreeNotification(TComponent* c) {
    std::erase(freeNotifies_, c);
    std::erase(c->freeNotifies_, this);
}

void TComponent::Notification(TComponent*, TOperation) {}

void TComponent::SetObserver(IComponentObserver* o) {
    observer_ = o;
    for (TComponent* c : components_) c->SetObserver(o);
}

// ---------------------------------------------------------------- TStrings

void TStrings::Changed() {
    if (updating_) {
        pending_ = true;
        return;
    }
    if (onChange_) onChange_();
}

void TStrings::EndUpdate() {
    // Only the outermost EndUpdate reports: two nested BeginUpdate calls and three Adds give one
    // onChange_ call. A surplus EndUpdate is ignored.
    if (updating_ > 0 && --updating_ == 0 && pending_) {
        pending_ = false;
        Changed();
    }
}

void TStrings::SetStrings(int i, std::string s) {
    items_.at(static_cast<std::size_t>(i)) = std::move(s);
    Changed();
}

int TStrings::Add(std::string s, std::intptr_t object) {
    items_.push_back(std::move(s));
    // objects_ runs parallel to items_, so an insertion or removal must touch both at the same
    // index.
    objects_.push_back(object);
    Changed();
    return Count() - 1;
}

void TStrings::Insert(int i, std::string s) {
    if (i < 0 || i > Count()) throw std::out_of_range("TStrings::Insert: index out of range");
    items_.insert(items_.begin() + i, std::move(s));
    objects_.insert(objects_.begin() + i, 0);
    Changed();
}

void TStrings::Delete(int i) {
    if (i < 0 || i >= Count()) throw std::out_of_range("TStrings::Delete: index out of range");
    items_.erase(items_.begin() + i);
    objects_.erase(objects_.begin() + i);
    Changed();
}

void TStrings::Clear() {
    if (items_.empty()) return;
    items_.clear();
    objects_.clear();
    Changed();
}

int TStrings::IndexOf(std::string_view s) const {
    for (int i = 0; i < Count(); ++i)
        if (SameName(items_[static_cast<std::size_t>(i)], s)) return i;
    return -1;
}

std::string TStrings::Text() const {
    std::string out;
    for (const auto& s : items_) {
        out += s;
        out += '\n';
    }
    return out;
}

// A final newline adds no empty line, which matches Text, where each line ends with one.
// "a\r\nb\n" gives a and b, while "a\n\nb" gives three lines. Empty text leaves an empty list and
// still reports a change.
void TStrings::SetText(std::string_view text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t nl = text.find('\n', start);
        std::size_t end = nl == std::string_view::npos ? text.size() : nl;
        std::size_t e = end;
        if (e > start && text[e - 1] == '\r') --e;
        lines.emplace_back(text.substr(start, e - start));
        if (nl == std::string_view::npos) break;
        start = nl + 1;
    }
    Assign(lines);
}

void TStrings::Assign(const std::vector<std::string>& lines) {
    items_ = lines;
    objects_.assign(items_.size(), 0);
    Changed();
}

}  // namespace zel::ui
