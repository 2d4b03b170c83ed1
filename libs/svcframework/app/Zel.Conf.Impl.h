#pragma once
// The configuration pool, its sub-sections and the JSON reader.
//
// Locks. The pool has a reader lock (`_cs`), held only to look up or store a
// value, and a writer lock (`_writeCs`) that serialises SetValue calls across
// their update handlers, so the handlers see the changes one at a time and in
// the order they are stored. No handler runs under `_cs`: a handler may read
// the pool from any thread and may log (the logging core reads the pool while
// it holds its own locks). A sub-section holds its lock only around its cache
// and its reads of the pool, never while it writes to the pool, since the
// pool's handlers (its cache updater) take that lock.
#include <memory>
#include <string>

#include "libs/svcframework/app/Zel.Conf.h"
#include "libs/svcframework/core/Zel.Core.Impl.h"

namespace Zel::Conf::Impl {

// Parses the whole text as a signed 64-bit integer; see IZelConfSection.
bool TryParseConfInt64(const std::string& text, std::int64_t& value);
// "", "0" and "false" in any letter case are false; every other text is true.
bool ConfTextToBool(const std::string& text);

class TIZelConfSectionBase : public Core::TIZelBase, public virtual IZelConfSection {
public:
    bool TryGetValue(const std::string& key, std::string& value) override = 0;
    bool SetValue(const std::string& key, const std::string& newValue, bool overwrite) override = 0;
    std::shared_ptr<IZelConfSection> Select(const std::string& prefix) override = 0;

    std::string GetValue(const std::string& key) override;
    std::string GetValue(const std::string& key, const std::string& def) override;
    std::int64_t GetValue(const std::string& key, std::int64_t def) override;
    bool GetValue(const std::string& key, bool def) override;
    bool SetValue(const std::string& key, const std::string& newValue) override;
    using IZelConfSection::GetValue;
};

class TIZelConfPool final : public TIZelConfSectionBase,
                            public IZelConfPool,
                            public std::enable_shared_from_this<TIZelConfPool> {
public:
    TIZelConfPool();
    static std::shared_ptr<IZelConfPool> Create() { return std::make_shared<TIZelConfPool>(); }

    bool TryGetValue(const std::string& key, std::string& value) override;
    bool SetValue(const std::string& key, const std::string& newValue, bool overwrite) override;
    std::shared_ptr<IZelConfSection> Select(const std::string& prefix) override;
    std::shared_ptr<IZelConfUpdateEvent> GetOnUpdate() override { return _onUpdate; }
    using TIZelConfSectionBase::GetValue;
    using TIZelConfSectionBase::SetValue;

private:
    std::shared_ptr<Core::IZelCriticalSection> _cs;
    std::shared_ptr<Core::IZelDict<std::string, std::string>> _dic;
    std::shared_ptr<IZelConfUpdateEvent> _onUpdate;
    // Re-entrant, so a handler may write the pool from its own thread.
    std::shared_ptr<Core::IZelCriticalSection> _writeCs;
};

class TIZelConfSubSection final : public TIZelConfSectionBase {
public:
    // EZelArgumentException for a missing pool. The prefix loses its leading
    // and trailing dots and gains one: "log", ".log." and "log." give "log.".
    static std::shared_ptr<IZelConfSection> Create(std::shared_ptr<IZelConfPool> pool, const std::string& prefix);
    ~TIZelConfSubSection() override;

    bool TryGetValue(const std::string& key, std::string& value) override;
    bool SetValue(const std::string& key, const std::string& newValue, bool overwrite) override;
    std::shared_ptr<IZelConfSection> Select(const std::string& prefix) override;
    using TIZelConfSectionBase::GetValue;
    using TIZelConfSectionBase::SetValue;

    const std::string& GetPrefixFilter() const { return _prefixFilter; }

    struct Token {};  // construction only through Create
    TIZelConfSubSection(Token, std::shared_ptr<IZelConfPool> pool, std::string prefixFilter);

private:
    void UpdateCache(const std::string& key, const std::string& newValue);

    std::shared_ptr<Core::IZelCriticalSection> _cs;
    std::shared_ptr<IZelConfPool> _pool;
    std::string _prefixFilter;
    std::shared_ptr<Core::IZelDict<std::string, std::string>> _cache;
    std::uint32_t _eventHook = 0;
};

class TIZelConfJsonSerializer final : public Core::TIZelBase, public IZelConfJsonSerializer {
public:
    static std::shared_ptr<IZelConfJsonSerializer> Create() { return std::make_shared<TIZelConfJsonSerializer>(); }

    std::string GetGlueString() const override { return _glue; }
    void SetGlueString(const std::string& value) override { _glue = value; }
    bool GetOverwrite() const override { return _overwrite; }
    void SetOverwrite(bool value) override { _overwrite = value; }
    void Deserialize(const std::shared_ptr<IZelConfSection>& target, const TJObject& object) override;
    void Serialize(const std::shared_ptr<IZelConfSection>& section, TJObject& object) override;

private:
    void WalkObject(IZelConfSection& target, const TJObject& object, const std::string& path);
    void WalkArray(IZelConfSection& target, const TJObject& array, const std::string& path);

    std::string _glue = "\n";
    bool _overwrite = true;
};

}  // namespace Zel::Conf::Impl
