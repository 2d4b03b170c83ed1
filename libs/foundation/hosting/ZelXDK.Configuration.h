#pragma once
// Configuration of a hosted program: one flat store of text values addressed by
// dotted keys ("Sign.Input"), fed by an ordered list of providers. Values set
// during the run win over every provider; among providers the first that knows
// a key wins. Keys are compared without regard to case.
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "libs/foundation/core/ZelXDK.SysUtils.h"
#include "libs/foundation/text/ZelXDK.Text.Json.Serialization.h"

namespace ZelXDK::Configuration {

class IConfigurationProvider {
public:
    virtual ~IConfigurationProvider() = default;
    virtual bool TryGetValue(std::string_view key, std::string& value) const = 0;
};
using IConfigurationProviderPtr = std::shared_ptr<IConfigurationProvider>;

class IConfigurationWritableProvider : public virtual IConfigurationProvider {
public:
    virtual void SetValue(std::string_view key, std::string_view value) = 0;
    virtual void DelValue(std::string_view key) = 0;
};

using TProviderList = std::vector<IConfigurationProviderPtr>;

class IConfiguration {
public:
    virtual ~IConfiguration() = default;
    virtual const TProviderList& GetProviders() const = 0;
    virtual std::shared_ptr<IConfiguration> GetSection(std::string_view key) const = 0;
    virtual bool TryGetValue(std::string_view key, std::string& value) const = 0;
    std::string GetValue(std::string_view key, std::string_view def = {}) const {
        std::string v;
        return TryGetValue(key, v) ? v : std::string(def);
    }
    virtual void SetValue(std::string_view key, std::string_view value) = 0;
    virtual void UnsetValue(std::string_view key) = 0;
};
using IConfigurationPtr = std::shared_ptr<IConfiguration>;

class IConfigurationRoot : public IConfiguration {
public:
    virtual void Reload() = 0;
};
using IConfigurationRootPtr = std::shared_ptr<IConfigurationRoot>;

class TIConfigurationRoot final : public IConfigurationRoot, public std::enable_shared_from_this<TIConfigurationRoot> {
public:
    static std::shared_ptr<TIConfigurationRoot> Create(const TProviderList* providers);
    static std::shared_ptr<TIConfigurationRoot> Create(const std::function<void(TProviderList&)>& initAction);

    const TProviderList& GetProviders() const override { return _providers; }
    IConfigurationPtr GetSection(std::string_view key) const override;
    bool TryGetValue(std::string_view key, std::string& value) const override;
    void SetValue(std::string_view key, std::string_view value) override;
    void UnsetValue(std::string_view key) override;
    void Reload() override;

private:
    explicit TIConfigurationRoot(TProviderList providers);
    TProviderList _providers;
    IConfigurationWritableProvider* _defaultWriter = nullptr;
    mutable std::mutex _lock;
    std::map<std::string, std::string> _cache;  // lower-cased key -> value
};

// A key prefix over a root. It holds the root strongly: in our ownership model a
// section may outlive the caller's reference to the root.
class TIConfigurationSection final : public IConfiguration {
public:
    TIConfigurationSection(std::shared_ptr<const IConfiguration> root, std::string key)
        : _root(std::move(root)), _key(std::move(key)) {}
    const TProviderList& GetProviders() const override { return _root->GetProviders(); }
    IConfigurationPtr GetSection(std::string_view key) const override;
    bool TryGetValue(std::string_view key, std::string& value) const override;
    void SetValue(std::string_view key, std::string_view value) override;
    void UnsetValue(std::string_view key) override;

private:
    std::string Full(std::string_view key) const { return _key + "." + std::string(key); }
    std::shared_ptr<const IConfiguration> _root;
    std::string _key;
};

// The record programs use: text values as they stand, every other type as JSON.
// Every operation on an empty record raises EInvalidContainer.
class TRConfiguration {
public:
    TRConfiguration() = default;
    TRConfiguration(IConfigurationRootPtr root) : _intf(std::move(root)) {}  // NOLINT: conversion from a root
    static TRConfiguration Wrap(IConfigurationPtr intf);
    static TRConfiguration Create(const TProviderList& providers);
    static TRConfiguration Create(const std::function<void(TProviderList&)>& initAction);

    explicit operator bool() const noexcept { return _intf != nullptr; }
    IConfigurationPtr AsInterface(bool raiseIfUnassigned = true) const;
    const TProviderList& GetProviders() const { return Intf().GetProviders(); }
    TRConfiguration GetSection(std::string_view key) const { return Wrap(Intf().GetSection(key)); }
    void UnsetValue(std::string_view key) const { Intf().UnsetValue(key); }

    // True when a provider or the run knows the key. A value that is not valid
    // JSON for T raises with `raise`, else gives T{} and still true.
    template <class T>
    bool TryGetValue(std::string_view key, T& value, bool raise = true) const {
        std::string text;
        if (!Intf().TryGetValue(key, text)) {
            value = T{};
            return false;
        }
        if constexpr (std::is_same_v<T, std::string>) {
            value = std::move(text);
        } else {
            try {
                value = Text::Json::Serialization::JsonSerializer::Deserialize<T>(text, _jsOpts);
            } catch (const SysUtils::Exception&) {
                if (raise) throw;
                value = T{};
            } catch (const std::exception&) {
                if (raise) throw;
                value = T{};
            }
        }
        return true;
    }
    template <class T>
    T GetValue(std::string_view key, T def, bool raise = true) const {
        T v{};
        return TryGetValue(key, v, raise) ? v : def;
    }
    std::string GetValue(std::string_view key, std::string_view def = {}) const {
        return GetValue<std::string>(key, std::string(def));
    }
    std::string GetValue(std::string_view key, const char* def) const { return GetValue(key, std::string_view(def)); }
    bool Has(std::string_view key) const {
        std::string ignored;
        return Intf().TryGetValue(key, ignored);
    }
    template <class T>
    void SetValue(std::string_view key, const T& value) const {
        if constexpr (std::is_convertible_v<const T&, std::string_view>)
            Intf().SetValue(key, std::string_view(value));
        else
            Intf().SetValue(key, Text::Json::Serialization::JsonSerializer::SerializeToString(value, _jsOpts));
    }

private:
    explicit TRConfiguration(IConfigurationPtr intf) : _intf(std::move(intf)) {}
    IConfiguration& Intf() const;
    IConfigurationPtr _intf;
    Text::Json::Serialization::IJsonSerializationOptionsPtr _jsOpts;
};

}  // namespace ZelXDK::Configuration
