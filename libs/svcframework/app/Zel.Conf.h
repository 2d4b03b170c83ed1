#pragma once
// The configuration pool: one flat, thread-safe map from dotted keys
// ("log.emitter.file.enabled") to text values, views on a key prefix
// (sub-sections) and the reader that turns a JSON object into dotted keys.
#include <cstdint>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "libs/svcframework/core/Zel.Core.h"

namespace Zel::Conf {

// The JSON document a configuration file is read into; members keep the
// order of the document.
using TJObject = nlohmann::ordered_json;

class EZelConfException : public Core::EZelException {
public:
    using Core::EZelException::EZelException;
};

// Keys are compared exactly. A key never set has no value, which differs from
// the empty value; keys are never removed.
class IZelConfSection {
public:
    virtual ~IZelConfSection() = default;
    // The out value is emptied first.
    virtual bool TryGetValue(const std::string& key, std::string& value) = 0;
    // EZelConfException "Impossibile risolvere il nodo di configurazione: %s".
    virtual std::string GetValue(const std::string& key) = 0;
    // The value when present (also when empty), else the default.
    virtual std::string GetValue(const std::string& key, const std::string& def) = 0;
    // The value when its whole text is a signed 64-bit integer (leading blanks,
    // optional sign, decimal or hexadecimal after "$", "x", "X", "0x", "0X"),
    // else the default.
    virtual std::int64_t GetValue(const std::string& key, std::int64_t def) = 0;
    // Missing: the default; "", "0" or "false" in any case: false; else true.
    virtual bool GetValue(const std::string& key, bool def) = 0;
    // False when overwrite is off and the key has a value, or when an update
    // handler vetoed the change.
    virtual bool SetValue(const std::string& key, const std::string& newValue, bool overwrite) = 0;
    virtual bool SetValue(const std::string& key, const std::string& newValue) = 0;
    // A new view whose keys are relative to the prefix.
    virtual std::shared_ptr<IZelConfSection> Select(const std::string& prefix) = 0;

    // A literal default would otherwise pick the Boolean or be ambiguous.
    std::string GetValue(const std::string& key, const char* def) { return GetValue(key, std::string(def)); }
    std::int64_t GetValue(const std::string& key, int def) { return GetValue(key, static_cast<std::int64_t>(def)); }
};

// Handlers receive key, old value (empty when the key was new) and new value.
using TZelConfUpdateHandler = Core::CZelProc<const std::string&, const std::string&, const std::string&>;
using IZelConfUpdateEvent = Core::IZelEvent<TZelConfUpdateHandler>;

class IZelConfPool : public virtual IZelConfSection {
public:
    // Handlers run on the writer's thread before the value is stored (they see
    // the old value when they read the pool) and never under the lock that
    // readers take: a handler may read the pool, log, or write the pool itself.
    // Writes are serialised, so a handler must not wait for another thread's
    // write. An EZelAbort vetoes the change; any other error propagates.
    virtual std::shared_ptr<IZelConfUpdateEvent> GetOnUpdate() = 0;
};

class IZelConfJsonSerializer {
public:
    virtual ~IZelConfJsonSerializer() = default;
    virtual std::string GetGlueString() const = 0;
    virtual void SetGlueString(const std::string& value) = 0;
    virtual bool GetOverwrite() const = 0;
    virtual void SetOverwrite(bool value) = 0;
    // Writes the object's scalars into the target as dotted keys; a JSON null
    // or a top level that is not an object fails with the JSON library's error.
    virtual void Deserialize(const std::shared_ptr<IZelConfSection>& target, const TJObject& object) = 0;
    // Not implemented: always raises.
    virtual void Serialize(const std::shared_ptr<IZelConfSection>& section, TJObject& object) = 0;
};

}  // namespace Zel::Conf
