/*
 * Stores keys with text or integer values in a text file and holds no copy in memory between
 * calls. Reads take the mutex, load and parse the whole file, then search the resulting tree.
 * Writes go through Update, which loads under a file lock, lets a callback change the tree and
 * replaces the file if the callback returns true. Trees are indexed by normalised, upper-cased
 * paths, so keys pass through NormalKey and Upper before a lookup. A malformed file makes the
 * parse throw, which stops a write before the store is replaced.
 */
#include "platform/os/Registry.h"

#include "platform/os/Environment.h"
#include "platform/os/FileLock.h"
#include "platform/os/OsError.h"
#include "platform/os/UniqueFd.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <fstream>
#include <sstream>

namespace zel::os {

namespace fs = std::filesystem;

// File format, one item a line:
//   [Software\Zelvora\Impostazioni]
//   "Nome"="testo con \"virgolette\"\n"
//   "Contatore"=int:-42
// Names and texts are quoted with \\, \", \n, \r, \t and \xHH escapes. Lines that
// start with ';' and blank lines are ignored.

namespace {

// Folds only a to z, byte by byte, so é and É count as different. The length never changes, which
// GetKeyNames relies on when it cuts a stored path at an offset measured on the folded one.
std::string Upper(const std::string& text)
{
    std::string result = text;
    for (char& c : result)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 32);
    return result;
}

// "A\\B/C\" -> "A\B\C"; refuses empty paths and NUL characters.
std::string NormalKey(const std::string& key)
{
    if (key.find('\0') != std::string::npos)
        throw OsError("Chiave di registro non valida: carattere NUL");
    std::string result;
    std::string part;
    // Ends the current segment. Empty segments are dropped, so leading, trailing and doubled
    // separators vanish: "/a//b\" becomes "a\b".
    auto flush = [&] {
        if (part.empty())
            return;
        if (!result.empty())
            result += '\\';
        result += part;
        part.clear();
    };
    // A line break or ']' would damage the one-line "[path]" header, which Serialise writes
    // without escapes, so such keys are refused.
    for (char c : key) {
        if (c == '\\' || c == '/')
            flush();
        else if (c == '\n' || c == '\r' || c == ']')
            throw OsError("Chiave di registro non valida \"" + key + "\"");
        else
            part += c;
    }
    flush();
    if (result.empty())
        throw OsError("Chiave di registro non valida: chiave vuota");
    return result;
}

void CheckName(const std::string& name)
{
    if (name.find('\0') != std::string::npos)
        throw OsError("Nome di valore di registro non valido: carattere NUL");
}

// Inverse of Unquote. Escaping line breaks keeps each value on one line, as Parse needs; bytes
// from 0x80 up pass unchanged, so UTF-8 text stays readable in the file.
std::string Quote(const std::string& text)
{
    static const char hex[] = "0123456789ABCDEF";
    std::string out = "\"";
    for (unsigned char c : text) {
        switch (c) {
        case '\\': out += "\\\\"; break;
        case '"': out += "\\\""; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
            if (c < 0x20 || c == 0x7f) {
                out += "\\x";
                out += hex[c >> 4];
                out += hex[c & 15];
            } else {
                out += static_cast<char>(c);
            }
        }
    }
    return out + "\"";
}

int HexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

// Reads a quoted text at line[pos]; moves pos past it. False when malformed.
bool Unquote(const std::string& line, size_t& pos, std::string& out)
{
    if (pos >= line.size() || line[pos] != '"')
        return false;
    out.clear();
    for (++pos; pos < line.size(); ++pos) {
        char c = line[pos];
        if (c == '"') {
            ++pos;
            return true;
        }
        if (c != '\\') {
            out += c;
            continue;
        }
        if (++pos >= line.size())
            return false;
        switch (line[pos]) {
        case '\\': out += '\\'; break;
        case '"': out += '"'; break;
        case 'n': out += '\n'; break;
        case 'r': out += '\r'; break;
        case 't': out += '\t'; break;
        case 'x': {
            // pos stands on the 'x', so both digits must lie inside the line; "\x41" gives 4 * 16
            // + 1 = 65, 'A'. Adding 2 leaves pos on the last digit, and the loop's own step moves
            // past it.
            if (pos + 2 >= line.size())
                return false;
            int high = HexDigit(line[pos + 1]), low = HexDigit(line[pos + 2]);
            if (high < 0 || low < 0)
                return false;
            out += static_cast<char>(high * 16 + low);
            pos += 2;
            break;
        }
        default:
            return false;
        }
    }
    return false;
}

// Finds or creates key, which must already be normalised. For "A\B\C" the passes add "A", "A\B"
// and "A\B\C" where missing. The reference stays valid while other keys are added, since std::map
// does not move its elements.
Registry::Key& Ensure(Registry::Tree& tree, const std::string& key)
{
    // Parents exist whenever a child does, as in the registry.
    std::string path;
    Registry::Key* last = nullptr;
    size_t start = 0;
    for (;;) {
        size_t end = key.find('\\', start);
        path = key.substr(0, end);
        auto [it, added] = tree.try_emplace(Upper(path));
        if (added)
            it->second.path = path;
        last = &it->second;
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    return *last;
}

// Builds the tree line by line, with current pointing at the key of the latest header. A malformed
// line throws instead of being skipped; a skipped entry would be lost when Update next writes the
// tree back. Comment lines are not kept, so they vanish at that rewrite.
Registry::Tree Parse(const std::string& text, const fs::path& file)
{
    Registry::Tree tree;
    Registry::Key* current = nullptr;
    std::istringstream in(text);
    std::string line;
    int number = 0;
    auto corrupt = [&]() -> void {
        throw OsError("File di registro \"" + file.string() + "\" danneggiato alla riga " + std::to_string(number));
    };
    while (std::getline(in, line)) {
        ++number;
        // Accepts CRLF line ends. No data is lost, as Quote writes a carriage return inside a text
        // as an escape.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.empty() || line[0] == ';')
            continue;
        if (line[0] == '[') {
            // A lone "[" fails this test too, so size() - 2 below cannot wrap around.
            if (line.back() != ']')
                corrupt();
            current = &Ensure(tree, NormalKey(line.substr(1, line.size() - 2)));
            continue;
        }
        if (current == nullptr)
            corrupt();
        size_t pos = 0;
        std::string name;
        if (!Unquote(line, pos, name) || pos >= line.size() || line[pos] != '=')
            corrupt();
        ++pos;
        RegistryValue value;
        if (line.compare(pos, 4, "int:") == 0) {
            std::int64_t number64 = 0;
            const char* begin = line.data() + pos + 4;
            const char* end = line.data() + line.size();
            auto [ptr, error] = std::from_chars(begin, end, number64);
            // The number must fill the rest of the line and fit 64 bits: "int:12a" stops at 'a',
            // before end, and is corrupt, as are "int:" and "int:+5".
            if (error != std::errc() || ptr != end || begin == end)
                corrupt();
            value = number64;
        } else {
            std::string textValue;
            if (!Unquote(line, pos, textValue) || pos != line.size())
                corrupt();
            value = std::move(textValue);
        }
        // Names that differ only in ASCII case are one value. Keeping a single entry lets
        // FindValue, Put and DeleteValue stop at the first match.
        const std::string upperName = Upper(name);
        auto& values = current->values;
        auto same = std::find_if(values.begin(), values.end(),
                                 [&](const auto& entry) { return Upper(entry.first) == upperName; });
        if (same == values.end())  // first occurrence wins
            values.emplace_back(std::move(name), std::move(value));
    }
    return tree;
}

// Keys come out in the order of their upper-cased paths, values in stored order. Every key gets a
// header, so one without values survives a reload.
std::string Serialise(const Registry::Tree& tree)
{
    std::string out = "; Zelvora: impostazioni dell'utente\n";
    for (const auto& [upper, key] : tree) {
        out += "\n[" + key.path + "]\n";
        for (const auto& [name, value] : key.values) {
            out += Quote(name) + "=";
            if (const auto* number = std::get_if<std::int64_t>(&value))
                out += "int:" + std::to_string(*number);
            else
                out += Quote(std::get<std::string>(value));
            out += '\n';
        }
    }
    return out;
}

// The result points into tree, which must outlive it. Null means no such key, and FindValue
// accepts that.
const Registry::Key* Find(const Registry::Tree& tree, const std::string& key)
{
    auto it = tree.find(Upper(NormalKey(key)));
    return it == tree.end() ? nullptr : &it->second;
}

const RegistryValue* FindValue(const Registry::Key* key, const std::string& name)
{
    if (key == nullptr)
        return nullptr;
    const std::string upper = Upper(name);
    for (const auto& [valueName, value] : key->values)
        if (Upper(valueName) == upper)
            return &value;
    return nullptr;
}

// write may take only part of the data: with 6 of 10 bytes written, the next call starts at offset
// 6 and asks for 4.
void WriteAll(int fd, const std::string& data, const fs::path& file)
{
    size_t done = 0;
    while (done < data.size()) {
        ssize_t n = ::write(fd, data.data() + done, data.size() - done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            throw OsError("Scrittura del registro \"" + file.string() + "\" non riuscita", errno);
        }
        done += static_cast<size_t>(n);
    }
}

}  // namespace

Registry::Registry(fs::path file) : file_(std::move(file))
{
    if (file_.empty())
        throw OsError("Registro: nessun file indicato");
}

fs::path Registry::DefaultFile()
{
    return UserConfigFolder() / "zelvora" / "registry.ini";
}

// Callers must hold mutex_. Load cannot lock it, since Update calls it with the mutex held and
// std::mutex is not recursive. Reading takes no file lock: writers rename a finished file into
// place, so an open descriptor sees the old contents or the new, not a mixture.
Registry::Tree Registry::Load() const
{
    UniqueFd fd(::open(file_.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd) {
        // A store that was never written reads as empty, so lookups find nothing and the first
        // write starts from an empty tree.
        if (errno == ENOENT)
            return {};
        throw OsError("Lettura del registro \"" + file_.string() + "\" non riuscita", errno);
    }
    std::string text;
    char buffer[16384];
    for (;;) {
        ssize_t n = ::read(fd.Get(), buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            throw OsError("Lettura del registro \"" + file_.string() + "\" non riuscita", errno);
        }
        if (n == 0)
            break;
        text.append(buffer, static_cast<size_t>(n));
    }
    return Parse(text, file_);
}

// Runs change on a freshly loaded tree and returns whether the file was replaced. change must
// return true when it altered the tree, as false discards its work. It must not call methods of
// this object that lock mutex_, which is already held.
template <typename Change>
bool Registry::Update(Change change)
{
    std::lock_guard guard(mutex_);
    std::error_code error;
    const fs::path folder = file_.parent_path().empty() ? fs::path(".") : file_.parent_path();
    fs::create_directories(folder, error);
    if (error)
        throw OsError("Impossibile creare la cartella del registro \"" + folder.string() + "\": " + error.message(),
                      error.value());

    // Other programs of the user write the same file: one writer at a time, each
    // starting from what the previous one left.
    const FileLock lock(file_);

    Tree tree = Load();
    if (!change(tree))
        return false;
    const std::string text = Serialise(tree);

    // The temporary file sits beside the store because rename works only within one file system.
    // mkostemp puts the real name into this buffer, which rename and unlink then use.
    std::string temporary = (folder / (file_.filename().string() + ".XXXXXX")).string();
    UniqueFd out(::mkostemp(temporary.data(), O_CLOEXEC));  // mode 0600
    if (!out)
        throw OsError("Scrittura del registro \"" + file_.string() + "\" non riuscita", errno);
    try {
        WriteAll(out.Get(), text, file_);
        // The data must reach the disk before the rename; otherwise a crash could leave the
        // store's name on an incomplete file.
        if (::fsync(out.Get()) != 0)
            throw OsError("Scrittura del registro \"" + file_.string() + "\" non riuscita", errno);
        out.Reset();
        if (::rename(temporary.c_str(), file_.c_str()) != 0)
            throw OsError("Scrittura del registro \"" + file_.string() + "\" non riuscita", errno);
    } catch (...) {
        ::unlink(temporary.c_str());
        throw;
    }
    return true;
}

bool Registry::KeyExists(const std::string& key) const
{
    std::lock_guard guard(mutex_);
    return Find(Load(), key) != nullptr;
}

bool Registry::ValueExists(const std::string& key, const std::string& name) const
{
    // ReadValue locks mutex_ itself, so locking it here would deadlock.
    return ReadValue(key, name).has_value();
}

std::optional<RegistryValue> Registry::ReadValue(const std::string& key, const std::string& name) const
{
    CheckName(name);
    std::lock_guard guard(mutex_);
    Tree tree = Load();
    // The tree dies with this call, so the value is returned as a copy.
    if (const RegistryValue* value = FindValue(Find(tree, key), name))
        return *value;
    return std::nullopt;
}

std::string Registry::ReadString(const std::string& key, const std::string& name,
                                 const std::string& defaultValue) const
{
    auto value = ReadValue(key, name);
    if (!value)
        return defaultValue;
    if (const auto* text = std::get_if<std::string>(&*value))
        return *text;
    throw OsError("Il valore di registro \"" + name + "\" di \"" + key + "\" non è un testo");
}

std::int64_t Registry::ReadInteger(const std::string& key, const std::string& name, std::int64_t defaultValue) const
{
    auto value = ReadValue(key, name);
    if (!value)
        return defaultValue;
    if (const auto* number = std::get_if<std::int64_t>(&*value))
        return *number;
    throw OsError("Il valore di registro \"" + name + "\" di \"" + key + "\" non è un numero intero");
}

std::vector<std::string> Registry::GetKeyNames(const std::string& key) const
{
    const std::string prefix = Upper(NormalKey(key)) + "\\";
    std::lock_guard guard(mutex_);
    std::vector<std::string> names;
    for (const auto& [upper, entry] : Load()) {
        // The separator that ends prefix keeps siblings out: "A\" matches "A\B" but not "AB". A
        // further separator marks a deeper key, so "A\B\C" is skipped.
        if (upper.compare(0, prefix.size(), prefix) == 0 && upper.find('\\', prefix.size()) == std::string::npos)
            names.push_back(entry.path.substr(prefix.size()));
    }
    return names;
}

std::vector<std::string> Registry::GetValueNames(const std::string& key) const
{
    std::lock_guard guard(mutex_);
    Tree tree = Load();
    std::vector<std::string> names;
    if (const Key* entry = Find(tree, key))
        for (const auto& value : entry->values)
            names.push_back(value.first);
    return names;
}

void Registry::CreateKey(const std::string& key)
{
    const std::string path = NormalKey(key);
    Update([&](Tree& tree) {
        if (tree.count(Upper(path)) != 0)
            return false;
        Ensure(tree, path);
        return true;
    });
}

namespace {

// Sets a value, creating the key when needed. A replaced value keeps its place and the spelling of
// its name but may change between text and integer.
void Put(Registry::Tree& tree, const std::string& key, const std::string& name, RegistryValue value)
{
    auto& values = Ensure(tree, key).values;
    const std::string upper = Upper(name);
    for (auto& entry : values) {
        if (Upper(entry.first) == upper) {
            entry.second = std::move(value);
            return;
        }
    }
    values.emplace_back(name, std::move(value));
}

}  // namespace

void Registry::WriteString(const std::string& key, const std::string& name, const std::string& value)
{
    const std::string path = NormalKey(key);
    CheckName(name);
    Update([&](Tree& tree) {
        Put(tree, path, name, value);
        return true;
    });
}

void Registry::WriteInteger(const std::string& key, const std::string& name, std::int64_t value)
{
    const std::string path = NormalKey(key);
    CheckName(name);
    Update([&](Tree& tree) {
        Put(tree, path, name, value);
        return true;
    });
}

bool Registry::DeleteValue(const std::string& key, const std::string& name)
{
    const std::string upperKey = Upper(NormalKey(key));
    const std::string upperName = Upper(name);
    return Update([&](Tree& tree) {
        auto it = tree.find(upperKey);
        if (it == tree.end())
            return false;
        auto& values = it->second.values;
        auto value = std::find_if(values.begin(), values.end(),
                                  [&](const auto& entry) { return Upper(entry.first) == upperName; });
        if (value == values.end())
            return false;
        values.erase(value);
        return true;
    });
}

bool Registry::DeleteKey(const std::string& key)
{
    const std::string upperKey = Upper(NormalKey(key));
    return Update([&](Tree& tree) {
        auto found = tree.find(upperKey);
        if (found == tree.end())
            return false;
        tree.erase(found);
        const std::string prefix = upperKey + "\\";
        // Sub-keys need not follow their parent directly: capital letters sort before '\', so the
        // order can be "A", "AB", "A\C". Searching for "A\" jumps over "AB" to the sub-keys, which
        // do lie together.
        auto first = tree.lower_bound(prefix);
        auto last = first;
        while (last != tree.end() && last->first.compare(0, prefix.size(), prefix) == 0)
            ++last;
        tree.erase(first, last);
        return true;
    });
}

}  // namespace zel::os
