/*
 * Keeps settings as text under dotted keys in one pool, offers cached views of a key prefix, and
 * fills them from JSON. A write through a view goes to the pool, which fires its update event and
 * stores the value only if the event accepts it. Each view listens to that event to refresh its
 * cache. Writers hold one lock for the whole change; a second guards the map and is free while
 * handlers run, because views read the pool under their own lock.
 */
#include "libs/svcframework/app/Zel.Conf.Impl.h"

#include <cctype>
#include <limits>


namespace Zel::Conf::Impl {

using Core::TRZelLock;

// ---- Parsing ----------------------------------------------------------------

bool TryParseConfInt64(const std::string& text, std::int64_t& value) {
    // Accepts leading blanks, one sign, an optional "$", "x" or "0x", then digits up to the end,
    // so "-$10" gives -16 and "10 " fails. On failure value is left untouched.
    std::size_t i = 0;
    const std::size_t n = text.size();
    while (i < n && (text[i] == ' ' || text[i] == '\t')) ++i;
    bool negative = false;
    if (i < n && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    bool hex = false;
    if (i < n && (text[i] == '$' || text[i] == 'x' || text[i] == 'X')) {
        hex = true;
        ++i;
    } else if (i + 1 < n && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X')) {
        hex = true;
        i += 2;
    }
    // No digit is left, as in "", "-" or "0x".
    if (i == n) return false;
    std::uint64_t magnitude = 0;
    const std::uint64_t base = hex ? 16 : 10;
    for (; i < n; ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        unsigned digit;
        if (std::isdigit(c))
            digit = c - '0';
        else if (hex && std::isxdigit(c))
            digit = static_cast<unsigned>(std::tolower(c) - 'a' + 10);
        else
            return false;
        // Tested before multiplying, as the product could wrap. In decimal, 1844674407370955161
        // can still take the digit 5, reaching the largest unsigned 64-bit value, but not 6.
        if (magnitude > (std::numeric_limits<std::uint64_t>::max() - digit) / base) return false;
        magnitude = magnitude * base + digit;
    }
    if (hex) {
        // Hexadecimal covers the whole 64-bit pattern ("$FFFFFFFFFFFFFFFF" is -1).
        auto bits = static_cast<std::int64_t>(magnitude);
        value = negative ? static_cast<std::int64_t>(0 - magnitude) : bits;
        return true;
    }
    constexpr auto maxPositive = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
    // The negative side reaches one further: 9223372036854775808 does not fit a signed 64-bit
    // value, so for it the minimum is returned directly instead of negating.
    if (negative) {
        if (magnitude > maxPositive + 1) return false;
        value = magnitude == maxPositive + 1 ? std::numeric_limits<std::int64_t>::min()
                                             : -static_cast<std::int64_t>(magnitude);
    } else {
        if (magnitude > maxPositive) return false;
        value = static_cast<std::int64_t>(magnitude);
    }
    return true;
}

bool ConfTextToBool(const std::string& text) {
    if (text.empty() || text == "0") return false;
    std::string lower;
    lower.reserve(text.size());
    for (char c : text) lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // Every other text counts as true, including "no", "off" and "00"; "FALSE" is false because
    // case is ignored.
    return lower != "false";
}

// ---- Base operations --------------------------------------------------------

std::string TIZelConfSectionBase::GetValue(const std::string& key) {
    std::string value;
    if (!TryGetValue(key, value))
        throw EZelConfException("Impossibile risolvere il nodo di configurazione: %s", {key});
    return value;
}

std::string TIZelConfSectionBase::GetValue(const std::string& key, const std::string& def) {
    std::string value;
    return TryGetValue(key, value) ? value : def;
}

std::int64_t TIZelConfSectionBase::GetValue(const std::string& key, std::int64_t def) {
    std::string text;
    std::int64_t value = 0;
    // Text that is no valid integer gives the default too, just as a missing key does.
    return TryGetValue(key, text) && TryParseConfInt64(text, value) ? value : def;
}

bool TIZelConfSectionBase::GetValue(const std::string& key, bool def) {
    std::string text;
    // The default serves only a missing key: a stored empty text gives false even when def is
    // true.
    return TryGetValue(key, text) ? ConfTextToBool(text) : def;
}

bool TIZelConfSectionBase::SetValue(const std::string& key, const std::string& newValue) {
    return SetValue(key, newValue, true);
}

// ---- Pool -------------------------------------------------------------------

TIZelConfPool::TIZelConfPool()
    : _cs(Core::Impl::TIZelCriticalSection::Create()),
      _dic(Core::Impl::TIZelDict<std::string, std::string>::Create()),
      _onUpdate(Core::Impl::TIZelEvent<TZelConfUpdateHandler>::Create()),
      _writeCs(Core::Impl::TIZelCriticalSection::Create()) {}

bool TIZelConfPool::TryGetValue(const std::string& key, std::string& value) {
    TRZelLock lock(*_cs);
    value.clear();
    return _dic->TryGetValue(key, value);
}

bool TIZelConfPool::SetValue(const std::string& key, const std::string& newValue, bool overwrite) {
    // Held across the check, the event and the store, so two writers cannot interleave and
    // handlers see changes in the order of the writes. Readers need only _cs and get the old value
    // until the last step.
    TRZelLock writing(*_writeCs);
    std::string oldValue;
    bool exists;
    {
        TRZelLock lock(*_cs);
        exists = _dic->TryGetValue(key, oldValue);
    }
    if (exists && !overwrite) return false;
    // Outside the reader lock: see the header.
    bool accepted = _onUpdate->Fire([&](const TZelConfUpdateHandler& handler) { handler(key, oldValue, newValue); });
    if (!accepted) return false;
    TRZelLock lock(*_cs);
    _dic->AddOrSetValue(key, newValue);
    return true;
}

std::shared_ptr<IZelConfSection> TIZelConfPool::Select(const std::string& prefix) {
    return TIZelConfSubSection::Create(shared_from_this(), prefix);
}

// ---- Sub-section ------------------------------------------------------------

std::shared_ptr<IZelConfSection> TIZelConfSubSection::Create(std::shared_ptr<IZelConfPool> pool,
                                                              const std::string& prefix) {
    if (!pool) throw Core::EZelArgumentException::CreateBecauseNull("pool");
    std::size_t first = prefix.find_first_not_of('.');
    std::string trimmed;
    if (first != std::string::npos) trimmed = prefix.substr(first, prefix.find_last_not_of('.') - first + 1);
    // Dots at the ends are cut and one is added, so ".log." gives "log.". That final dot keeps a
    // key such as "logger.x" out of the section "log".
    auto section = std::make_shared<TIZelConfSubSection>(Token{}, pool, trimmed + ".");
    // The handler must not keep the section alive: the pool outlives it.
    std::weak_ptr<TIZelConfSubSection> weak = section;
    // Subscribing waits until here because the weak pointer needs the finished shared owner, which
    // a constructor does not have yet.
    section->_eventHook = pool->GetOnUpdate()->Subscribe(
        [weak](const std::string& key, const std::string&, const std::string& newValue) {
            if (auto self = weak.lock()) self->UpdateCache(key, newValue);
        });
    return section;
}

TIZelConfSubSection::TIZelConfSubSection(Token, std::shared_ptr<IZelConfPool> pool, std::string prefixFilter)
    : _cs(Core::Impl::TIZelCriticalSection::Create()),
      _pool(std::move(pool)),
      _prefixFilter(std::move(prefixFilter)),
      _cache(Core::Impl::TIZelDict<std::string, std::string>::Create()) {}

TIZelConfSubSection::~TIZelConfSubSection() {
    // _pool is an owning pointer, so the pool still exists here; a zero hook means there is
    // nothing to remove.
    if (_eventHook != 0) _pool->GetOnUpdate()->Unsubscribe(_eventHook);
}

void TIZelConfSubSection::UpdateCache(const std::string& key, const std::string& newValue) {
    // With the filter "log.", the key "log.level" is cached as "level"; a key shorter than the
    // filter does not match.
    if (key.compare(0, _prefixFilter.size(), _prefixFilter) != 0) return;
    TRZelLock lock(*_cs);
    _cache->AddOrSetValue(key.substr(_prefixFilter.size()), newValue);
}

bool TIZelConfSubSection::TryGetValue(const std::string& key, std::string& value) {
    TRZelLock lock(*_cs);
    value.clear();
    if (_cache->TryGetValue(key, value)) return true;
    // Read under our lock so a concurrent change's cache update lands after
    // this value, never before it.
    if (!_pool->TryGetValue(_prefixFilter + key, value)) return false;
    // Only hits are cached; a key missing now is looked up in the pool again next time.
    _cache->AddOrSetValue(key, value);
    return true;
}

bool TIZelConfSubSection::SetValue(const std::string& key, const std::string& newValue, bool overwrite) {
    {
        TRZelLock lock(*_cs);
        // A cached key is refused without asking the pool. A key absent here may still exist
        // there, since the cache holds only what was read or changed, so the pool checks again.
        if (!overwrite && _cache->ContainsKey(key)) return false;
    }
    // Without our lock (the pool's handlers take it). A stored change has
    // already reached our cache through our own updater, in the pool's write
    // order; storing it again here could put back a value that a later write
    // has replaced.
    return _pool->SetValue(_prefixFilter + key, newValue, overwrite);
}

std::shared_ptr<IZelConfSection> TIZelConfSubSection::Select(const std::string& prefix) {
    // "emitter" below "log." becomes the filter "log.emitter." in Create. The new section hangs on
    // the pool, not on this one, and may outlive it.
    return Create(_pool, _prefixFilter + prefix);
}

// ---- JSON reader ------------------------------------------------------------

namespace {

// The JSON library's text of a scalar; a null fails with its type error.
std::string ScalarText(const TJObject& value) {
    if (value.is_string()) return value.get_ref<const std::string&>();
    if (value.is_null()) return value.get<std::string>();
    // dump would put quotes around a string, which is why strings return earlier; the number 5
    // becomes "5".
    return value.dump();
}

}  // namespace

void TIZelConfJsonSerializer::Deserialize(const std::shared_ptr<IZelConfSection>& target, const TJObject& object) {
    if (!target) throw Core::EZelArgumentException::CreateBecauseNull("target");
    // A top level that is not an object fails with the library's type error.
    (void)object.get_ref<const TJObject::object_t&>();
    // Values are stored as the walk meets them, so an error halfway leaves the earlier ones in the
    // target.
    WalkObject(*target, object, "");
}

void TIZelConfJsonSerializer::WalkObject(IZelConfSection& target, const TJObject& object, const std::string& path) {
    // An empty path adds no leading dot: {"log":{"level":3}} sets "log.level" to "3".
    const std::string memberPrefix = path.empty() ? std::string() : path + ".";
    for (const auto& [memberName, member] : object.items()) {
        const std::string name = memberPrefix + memberName;
        if (member.is_object())
            WalkObject(target, member, name);
        else if (member.is_array())
            WalkArray(target, member, name);
        else
            target.SetValue(name, ScalarText(member), _overwrite);
    }
}

void TIZelConfJsonSerializer::WalkArray(IZelConfSection& target, const TJObject& array, const std::string& path) {
    std::string accumulator;
    for (const auto& element : array) {
        // Elements get no index: objects and nested arrays use the array's own path, so {"a":1}
        // inside the array "p" sets "p.a".
        if (element.is_object())
            WalkObject(target, element, path);
        else if (element.is_array())
            WalkArray(target, element, path);
        else
            accumulator += ScalarText(element) + _glue;
    }
    // The glue follows each scalar, the last one too: with ";" as glue, ["x","y"] gives "x;y;". An
    // empty array leaves the key alone.
    if (!accumulator.empty()) target.SetValue(path, accumulator, true);
}

void TIZelConfJsonSerializer::Serialize(const std::shared_ptr<IZelConfSection>&, TJObject&) {
    throw SysUtils::ENotImplemented("TIZelConfJsonSerializer.Serialize");
}

}  // namespace Zel::Conf::Impl
