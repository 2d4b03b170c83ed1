#pragma once
// INI files with the rules of the Windows profile functions:
//  - section and key names compare without regard to case (Italian letters
//    included); the first section and the first key of a name win;
//  - names and values are trimmed; a value wrapped in a pair of matching
//    double or single quotes loses them on read;
//  - lines starting with ';' are comments; a missing file reads as empty;
//  - every write goes to the file at once (temporary file + rename, the file's
//    mode kept) and leaves every other line, comment and blank line byte for byte;
//  - a write re-reads the file and replaces it holding the lock beside it
//    (file + ".lock", left in place), so writers in other processes lose nothing.
// Every read looks at the file as it is now, so changes made by other programs are
// seen. Files are UTF-8 (a leading byte-order mark is kept).
//
// Typed reads fall back to the default when the key is missing, empty or not
// convertible: integers accept "$" and "0x" hexadecimal, booleans are integers
// (any non-zero is true), floats accept ',' or '.', dates "dd/mm/yyyy", times
// "hh:nn[:ss]". Typed writes store booleans as 1/0, floats with the regional ','
// and dates as "dd/mm/yyyy".
//
// A file that exists but cannot be read, or cannot be written, raises IniError;
// names or values holding a line break (or a section name holding ']', a key
// holding '=' or starting with ';' or '[') are refused with IniError rather than
// written into the file as new lines.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/core/DateTime.h"
#include "platform/core/Errors.h"

namespace zel::ini {

class IniError : public zel::Error {
public:
    using zel::Error::Error;
};

// One value of TIniFile::WriteStrings.
struct TIniValue {
    std::string section, key, value;
};

class TIniFile {
public:
    explicit TIniFile(std::string fileName);
    ~TIniFile();
    TIniFile(const TIniFile&) = delete;
    TIniFile& operator=(const TIniFile&) = delete;

    const std::string& FileName() const { return fileName_; }

    std::string ReadString(std::string_view section, std::string_view key, std::string_view def) const;
    int ReadInteger(std::string_view section, std::string_view key, int def) const;
    std::int64_t ReadInt64(std::string_view section, std::string_view key, std::int64_t def) const;
    bool ReadBool(std::string_view section, std::string_view key, bool def) const;
    double ReadFloat(std::string_view section, std::string_view key, double def) const;
    TDateTime ReadDate(std::string_view section, std::string_view key, TDateTime def) const;
    TDateTime ReadDateTime(std::string_view section, std::string_view key, TDateTime def) const;
    TDateTime ReadTime(std::string_view section, std::string_view key, TDateTime def) const;

    void WriteString(std::string_view section, std::string_view key, std::string_view value);
    void WriteInteger(std::string_view section, std::string_view key, std::int64_t value);
    void WriteBool(std::string_view section, std::string_view key, bool value);
    void WriteFloat(std::string_view section, std::string_view key, double value);
    void WriteDate(std::string_view section, std::string_view key, TDateTime value);
    void WriteDateTime(std::string_view section, std::string_view key, TDateTime value);
    void WriteTime(std::string_view section, std::string_view key, TDateTime value);
    // Several values in one replacement of the file: a reader, in this process or
    // another, sees all of them or none (settings another program reads as a whole).
    void WriteStrings(const std::vector<TIniValue>& values);

    bool SectionExists(std::string_view section) const;
    bool ValueExists(std::string_view section, std::string_view key) const;
    // Key names of the section, first spelling of each, in file order.
    std::vector<std::string> ReadSection(std::string_view section) const;
    // Section names, first spelling of each, in file order.
    std::vector<std::string> ReadSections() const;
    // Key and value pairs of the section, first occurrence of each key.
    std::vector<std::pair<std::string, std::string>> ReadSectionValues(std::string_view section) const;

    // Removes every section of that name with all its lines.
    void EraseSection(std::string_view section);
    // Removes every line of that key in the section.
    void DeleteKey(std::string_view section, std::string_view key);
    // Writes are immediate; kept for callers that flush explicitly.
    void UpdateFile() {}

private:
    struct Content;
    std::shared_ptr<const Content> Load() const;
    std::string Target() const;
    // Runs `change` on the file's current content under the file's lock and
    // stores the result when it answers true.
    void Update(const std::function<bool(Content&)>& change);
    void Store(const Content& c, const std::string& target);
    static void SetValue(Content& c, std::string_view section, std::string_view key, std::string_view value);

    std::string fileName_;
    mutable std::shared_ptr<const Content> cache_;
};

}  // namespace zel::ini
