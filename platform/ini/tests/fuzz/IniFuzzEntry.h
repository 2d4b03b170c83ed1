#pragma once
// One fuzz input as the content of an INI file: every section, key and typed value
// read, then a key written and a key deleted. A bad file must read as what it
// holds, never crash; a write refused for a name the file holds is an IniError;
// an accepted write reads back and leaves every other section readable.
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/ini/IniFile.h"

namespace zel_ini_fuzz {

// A private folder of this process for the file under test, removed at exit.
struct FuzzFolder {
    std::filesystem::path folder;
    std::string file;
    FuzzFolder() {
        std::string name = (std::filesystem::temp_directory_path() / "zel-ini-fuzz-XXXXXX").string();
        if (!::mkdtemp(name.data())) std::abort();
        folder = name;
        file = (folder / "fuzz.ini").string();
    }
    ~FuzzFolder() {
        std::error_code ec;
        std::filesystem::remove_all(folder, ec);
    }
};

inline const std::string& FuzzFile() {
    static const FuzzFolder f;
    return f.file;
}

inline int FuzzOne(const std::uint8_t* data, std::size_t size) {
    using zel::ini::IniError;
    using zel::ini::TIniFile;
    const std::string& file = FuzzFile();
    {
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    TIniFile ini(file);
    const std::vector<std::string> sections = ini.ReadSections();
    // Every read is a scan of the file: a few sections and keys read each way are
    // enough, and keep long inputs fast.
    std::size_t letti = 0;
    for (const auto& s : sections) {
        if (++letti > 8) break;
        if (!ini.SectionExists(s)) std::abort();
        std::size_t chiavi = 0;
        for (const auto& [k, v] : ini.ReadSectionValues(s)) {
            if (++chiavi > 8) break;
            if (ini.ReadString(s, k, "\x01") != v) std::abort();
            ini.ReadInteger(s, k, 0);
            ini.ReadInt64(s, k, 0);
            ini.ReadBool(s, k, false);
            ini.ReadFloat(s, k, 0);
            ini.ReadDate(s, k, zel::TDateTime());
            ini.ReadDateTime(s, k, zel::TDateTime());
            ini.ReadTime(s, k, zel::TDateTime());
        }
        ini.ReadSection(s);
    }
    const std::string target = sections.empty() ? std::string("Fuzz") : sections.front();
    try {
        ini.WriteString(target, "FuzzChiave", "valore ; con=uguale");
        if (ini.ReadString(target, "FuzzChiave", "") != "valore ; con=uguale") std::abort();
        const auto after = ini.ReadSections();
        if (after.size() != sections.size() + (sections.empty() ? 1 : 0)) std::abort();
        ini.DeleteKey(target, "FuzzChiave");
        if (ini.ValueExists(target, "FuzzChiave")) std::abort();
    } catch (const IniError&) {
        // names the file holds but a write may not use (a ']' in a section name)
    }
    if (sections.size() > 1) {
        ini.EraseSection(sections.back());
        if (ini.ReadSections().size() >= sections.size()) std::abort();
    }
    return 0;
}

}  // namespace zel_ini_fuzz
