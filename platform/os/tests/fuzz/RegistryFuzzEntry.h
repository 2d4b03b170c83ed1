#pragma once
// One fuzz input as the content of the registry file: a damaged file raises
// OsError and nothing else; a file that reads is read key by key, value by value,
// and a write (which rewrites the whole file) must keep every key and value it held.
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/os/OsError.h"
#include "platform/os/Registry.h"

namespace zel_registry_fuzz {

// A private folder of this process for the file under test, removed at exit.
struct FuzzFolder {
    std::filesystem::path folder;
    std::filesystem::path file;
    FuzzFolder() {
        std::string name = (std::filesystem::temp_directory_path() / "zel-registry-fuzz-XXXXXX").string();
        if (!::mkdtemp(name.data())) std::abort();
        folder = name;
        file = (folder / "registry.ini").string();
    }
    ~FuzzFolder() {
        std::error_code ec;
        std::filesystem::remove_all(folder, ec);
    }
};

inline const std::filesystem::path& FuzzFile() {
    static const FuzzFolder f;
    return f.file;
}

using Snapshot = std::map<std::string, std::vector<std::pair<std::string, zel::os::RegistryValue>>>;

// Every key named by a "[...]" line, with its values; empty when the file is damaged.
inline std::optional<Snapshot> Read(const zel::os::Registry& reg, const std::string& text) {
    Snapshot out;
    try {
        reg.KeyExists("Software");  // reads the whole file: a damaged one raises here
        std::size_t start = 0;
        while (start < text.size()) {
            std::size_t end = text.find('\n', start);
            if (end == std::string::npos) end = text.size();
            std::string line = text.substr(start, end - start);
            start = end + 1;
            if (!line.empty() && line.back() == '\r') line.pop_back();
            if (line.size() < 2 || line.front() != '[' || line.back() != ']') continue;
            const std::string key = line.substr(1, line.size() - 2);
            if (!reg.KeyExists(key)) continue;  // not a key the file really opens (a damaged line)
            reg.GetKeyNames(key);
            auto& values = out[key];
            for (const auto& name : reg.GetValueNames(key)) {
                auto value = reg.ReadValue(key, name);
                if (!value) std::abort();  // listed but not readable
                values.emplace_back(name, *value);
            }
        }
    } catch (const zel::os::OsError&) {
        return std::nullopt;
    }
    return out;
}

inline int FuzzOne(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    {
        std::ofstream out(FuzzFile(), std::ios::binary | std::ios::trunc);
        out << text;
    }
    zel::os::Registry reg(FuzzFile());
    const auto before = Read(reg, text);
    if (!before || reg.ValueExists("Software\\Fuzz", "Nome \"citato\"")) return 0;
    try {
        reg.WriteString("Software\\Fuzz", "Nome \"citato\"", "riga\nseguente\t\x01");
    } catch (const zel::os::OsError&) {
        std::abort();  // the file read, so it can be written
    }
    if (reg.ReadString("Software\\Fuzz", "Nome \"citato\"") != "riga\nseguente\t\x01") std::abort();
    for (const auto& [key, values] : *before) {
        for (const auto& [name, value] : values) {
            const auto again = reg.ReadValue(key, name);
            if (!again || *again != value) std::abort();  // the rewrite lost or changed it
        }
    }
    return 0;
}

}  // namespace zel_registry_fuzz
