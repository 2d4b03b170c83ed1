#pragma once
// The current user's key-value store, standing in for the user's registry hive.
//
// Keys are paths such as "Software\Zelvora\Impostazioni" ('\' separated; '/' is
// accepted too); key paths and value names are compared without regard to ASCII
// case, and keep the spelling they were first written with. Values are text or
// 64-bit integers.
//
// The store is one text file, by default $XDG_CONFIG_HOME/zelvora/registry.ini
// (~/.config/... without it), readable by its owner only (0600). Every write
// re-reads the file under a lock, changes it and replaces it atomically (temporary
// file + rename), so several programs of the same user can share it; every read
// sees the file's latest state.
#include <cstdint>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <sys/types.h>
#include <variant>
#include <vector>

namespace zel::os {

using RegistryValue = std::variant<std::string, std::int64_t>;

class Registry {
public:
    // `file`: where the store lives (tests use their own).
    explicit Registry(std::filesystem::path file = DefaultFile());

    // $XDG_CONFIG_HOME/zelvora/registry.ini, or $HOME/.config/zelvora/registry.ini.
    static std::filesystem::path DefaultFile();
    const std::filesystem::path& File() const noexcept { return file_; }

    bool KeyExists(const std::string& key) const;
    bool ValueExists(const std::string& key, const std::string& name) const;
    // The value with its type; empty when the key or the value is missing.
    std::optional<RegistryValue> ReadValue(const std::string& key, const std::string& name) const;
    // Missing → the default. A value of the other type raises OsError.
    std::string ReadString(const std::string& key, const std::string& name, const std::string& defaultValue = {}) const;
    std::int64_t ReadInteger(const std::string& key, const std::string& name, std::int64_t defaultValue = 0) const;
    // Direct sub-keys and the value names of a key (empty when it is missing).
    std::vector<std::string> GetKeyNames(const std::string& key) const;
    std::vector<std::string> GetValueNames(const std::string& key) const;

    // Writing creates the key and its parents when missing.
    void CreateKey(const std::string& key);
    void WriteString(const std::string& key, const std::string& name, const std::string& value);
    void WriteInteger(const std::string& key, const std::string& name, std::int64_t value);
    // True when there was something to delete. DeleteKey removes the sub-keys too.
    bool DeleteValue(const std::string& key, const std::string& name);
    bool DeleteKey(const std::string& key);

    struct Key {
        std::string path;  // as first written
        std::vector<std::pair<std::string, RegistryValue>> values;
    };
    // Upper-cased key path -> key.
    using Tree = std::map<std::string, Key>;

private:
    Tree Load() const;
    template <typename Change>
    bool Update(Change change);

    std::filesystem::path file_;
    mutable std::mutex mutex_;
};

}  // namespace zel::os
