/*
 * Answers configuration lookups from a cache of values set at run time, then from an ordered list
 * of providers. Sections hold no values: they extend the key and pass each call to the root, which
 * they keep alive. TRConfiguration is a handle over either kind that refuses to be used while
 * unassigned. The root's lock guards the cache alone and is released before a provider is called.
 */
#include "libs/foundation/hosting/ZelXDK.Configuration.h"

#include "platform/core/Text.h"

namespace ZelXDK::Configuration {

namespace {
std::string Lower(std::string_view s) { return zel::LowerCase(s); }
}  // namespace

// The first writable provider receives later SetValue calls. The raw pointer stays valid because
// _providers keeps the object alive. Null entries fail the cast and are passed over.
TIConfigurationRoot::TIConfigurationRoot(TProviderList providers) : _providers(std::move(providers)) {
    for (const auto& p : _providers)
        if (auto* w = dynamic_cast<IConfigurationWritableProvider*>(p.get())) {
            _defaultWriter = w;
            break;
        }
}

std::shared_ptr<TIConfigurationRoot> TIConfigurationRoot::Create(const TProviderList* providers) {
    if (!providers) throw SysUtils::EArgumentNilException("TIConfigurationRoot.Create\\providers");
    // The root must be owned by a shared_ptr, since GetSection calls shared_from_this.
    return std::shared_ptr<TIConfigurationRoot>(new TIConfigurationRoot(*providers));
}

std::shared_ptr<TIConfigurationRoot> TIConfigurationRoot::Create(const std::function<void(TProviderList&)>& initAction) {
    TProviderList list;
    // An empty action is allowed and gives a root with no providers, which then serves only what
    // SetValue cached.
    if (initAction) initAction(list);
    return Create(&list);
}

IConfigurationPtr TIConfigurationRoot::GetSection(std::string_view key) const {
    return std::make_shared<TIConfigurationSection>(shared_from_this(), std::string(key));
}

// A cached value hides the providers; after that the first provider that has the key wins, so list
// order is priority. The cache ignores case, while providers get the key as written.
bool TIConfigurationRoot::TryGetValue(std::string_view key, std::string& value) const {
    value.clear();
    {
        std::lock_guard lock(_lock);
        if (auto it = _cache.find(Lower(key)); it != _cache.end()) {
            value = it->second;
            return true;
        }
    }
    for (const auto& p : _providers)
        if (p && p->TryGetValue(key, value)) return true;
    // A provider may have written to value before returning false, so it is emptied again.
    value.clear();
    return false;
}

// The value is cached even when no provider can store it, so it can be read back until it is unset
// or Reload runs.
void TIConfigurationRoot::SetValue(std::string_view key, std::string_view value) {
    {
        std::lock_guard lock(_lock);
        _cache[Lower(key)] = std::string(value);
    }
    if (_defaultWriter) _defaultWriter->SetValue(key, value);
}

void TIConfigurationRoot::UnsetValue(std::string_view key) {
    {
        std::lock_guard lock(_lock);
        _cache.erase(Lower(key));
    }
    // Asks each writable provider, not just the default writer. A read-only provider that has the
    // key will still supply it afterwards.
    for (const auto& p : _providers)
        if (auto* w = dynamic_cast<IConfigurationWritableProvider*>(p.get())) w->DelValue(key);
}

void TIConfigurationRoot::Reload() {
    std::lock_guard lock(_lock);
    // Drops only values set at run time. Providers are not told to read their sources again.
    _cache.clear();
}

IConfigurationPtr TIConfigurationSection::GetSection(std::string_view key) const {
    // The new section points at the same root with a longer key, so nested sections do not chain
    // through one another.
    return std::make_shared<TIConfigurationSection>(_root, Full(key));
}
bool TIConfigurationSection::TryGetValue(std::string_view key, std::string& value) const {
    return _root->TryGetValue(Full(key), value);
}
void TIConfigurationSection::SetValue(std::string_view key, std::string_view value) {
    // The root is held as a pointer to const, because GetSection is const, so writing needs the
    // cast.
    std::const_pointer_cast<IConfiguration>(_root)->SetValue(Full(key), value);
}
void TIConfigurationSection::UnsetValue(std::string_view key) {
    std::const_pointer_cast<IConfiguration>(_root)->UnsetValue(Full(key));
}

// Both Create overloads pass through here, so a handle they return is assigned.
TRConfiguration TRConfiguration::Wrap(IConfigurationPtr intf) {
    if (!intf) throw SysUtils::EArgumentNilException("TRConfiguration.Wrap\\intf");
    return TRConfiguration(std::move(intf));
}
TRConfiguration TRConfiguration::Create(const TProviderList& providers) {
    return Wrap(TIConfigurationRoot::Create(&providers));
}
TRConfiguration TRConfiguration::Create(const std::function<void(TProviderList&)>& initAction) {
    return Wrap(TIConfigurationRoot::Create(initAction));
}

IConfigurationPtr TRConfiguration::AsInterface(bool raiseIfUnassigned) const {
    // Intf is called just for its exception. Without the flag, an unassigned handle returns null.
    if (!_intf && raiseIfUnassigned) Intf();
    return _intf;
}

IConfiguration& TRConfiguration::Intf() const {
    if (!_intf) throw SysUtils::EInvalidContainer("Tentativo di utilizzo di un TRConfiguration non assegnato.");
    return *_intf;
}

}  // namespace ZelXDK::Configuration
