/*
 * Reads and edits INI files as a list of raw lines, so comments, blank lines, order and line
 * endings outside an edit survive. Reads take a shared snapshot from Load, which parses the file
 * again when its identity, size or times have changed, and interpret the lines on each lookup.
 * Writes validate their arguments, then pass a change to Update, which locks, reloads, edits a
 * private copy and hands it to Store for replacement by rename. Lookups take the first section of
 * a name and the first matching key within it.
 */
#include "platform/ini/IniFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <optional>

#include "platform/core/Format.h"
#include "platform/core/Text.h"
#include "platform/os/FileLock.h"
#include "platform/os/OsError.h"

namespace zel::ini {

namespace {

// Text and ending together reproduce the line's original bytes, which is what lets Serialize write
// back unedited lines unchanged.
struct Line {
    std::string text;  // without the line ending
    std::string eol;   // "\n", "\r\n" or "" on a last line without one
};

// Strips blanks and control characters from both ends. The unsigned cast keeps bytes above 127, as
// in UTF-8 text, from comparing as negative and being trimmed. The result points into the caller's
// text.
std::string_view TrimView(std::string_view s) {
    while (!s.empty() && static_cast<unsigned char>(s.front()) <= ' ') s.remove_prefix(1);
    while (!s.empty() && static_cast<unsigned char>(s.back()) <= ' ') s.remove_suffix(1);
    return s;
}

// Returns nothing for a line that is no header, but an empty name for "[]", which still starts a
// section. A missing bracket is tolerated, so "[Main" names Main, and text after the bracket is
// ignored.
std::optional<std::string_view> HeaderName(const Line& l) {
    std::string_view s = TrimView(l.text);
    if (s.empty() || s.front() != '[') return std::nullopt;
    s.remove_prefix(1);
    size_t end = s.find(']');
    return TrimView(end == std::string_view::npos ? s : s.substr(0, end));
}

// Splits at the first '=', so a value may contain more of them. Both results are views into the
// line's text and become invalid when that text changes. When it returns false, key may still have
// been overwritten.
bool KeyValue(const Line& l, std::string_view& key, std::string_view& value) {
    std::string_view s = TrimView(l.text);
    if (s.empty() || s.front() == ';' || s.front() == '[') return false;
    size_t eq = s.find('=');
    if (eq == std::string_view::npos) return false;
    key = TrimView(s.substr(0, eq));
    if (key.empty()) return false;
    value = TrimView(s.substr(eq + 1));
    // Removes one matching pair of quotes after trimming, so a quoted value can keep leading or
    // trailing blanks. The length test stops a single quote character from counting as both ends.
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
        value = value.substr(1, value.size() - 2);
    return true;
}

struct SectionRange {
    size_t header;  // index of the "[name]" line
    size_t end;     // one past its last line
};

}  // namespace

// One parsed state of the file. It is cached as const and shared, so a reader keeps its lines
// while the cache moves on to another state. A missing file is a Content with exists false and no
// lines.
struct TIniFile::Content {
    bool exists = false;
    bool bom = false;
    std::vector<Line> lines;
    // Identity of the file the lines came from.
    dev_t dev = 0;
    ino_t ino = 0;
    off_t size = 0;
    timespec mtime{};
    timespec ctime{};

    std::vector<SectionRange> Sections() const {
        std::vector<SectionRange> out;
        for (size_t i = 0; i < lines.size(); ++i) {
            if (HeaderName(lines[i])) {
                // Each range is first assumed to run to the end of the file, then cut short when
                // the next header appears. Lines before the first header belong to no section.
                if (!out.empty()) out.back().end = i;
                out.push_back({i, lines.size()});
            }
        }
        return out;
    }

    std::optional<SectionRange> Find(std::string_view section) const {
        // The name can be dereferenced without a test because Sections records only lines that
        // HeaderName accepted.
        for (const auto& r : Sections())
            if (SameText(*HeaderName(lines[r.header]), section)) return r;
        return std::nullopt;
    }

    // Index of the first line of the key in the section.
    std::optional<size_t> FindKey(const SectionRange& r, std::string_view key) const {
        std::string_view k, v;
        for (size_t i = r.header + 1; i < r.end; ++i)
            if (KeyValue(lines[i], k, v) && SameText(k, key)) return i;
        return std::nullopt;
    }

    // Added lines follow the first ending found in the file, so a file with "\r\n" keeps that
    // style; a file without any ending gets "\n".
    std::string Eol() const {
        for (const auto& l : lines)
            if (!l.eol.empty()) return l.eol;
        return "\n";
    }

    std::string Serialize() const {
        std::string out = bom ? "\xEF\xBB\xBF" : "";
        for (const auto& l : lines) {
            out += l.text;
            out += l.eol;
        }
        return out;
    }
};

namespace {

// The error code is a parameter because cleanup calls made before reporting can change errno.
[[noreturn]] void WriteFailed(const std::string& file, int err) {
    throw IniError("Unable to write to " + file + ": " + std::strerror(err));
}

// A line break inside a name or value would split the entry into two lines, and the second could
// then be read as another key or a header.
void CheckName(std::string_view what, std::string_view s) {
    for (char c : s)
        if (c == '\n' || c == '\r' || c == '\0')
            throw IniError(std::string(what) + " '" + std::string(s) + "' holds a line break and cannot be stored in an INI file");
}

void CheckSectionKey(std::string_view section, std::string_view key) {
    CheckName("Section", section);
    // A ']' would end the name early when the header is read back.
    if (TrimView(section).empty() || section.find(']') != std::string_view::npos)
        throw IniError("Invalid INI section name '" + std::string(section) + "'");
    CheckName("Key", key);
    std::string_view k = TrimView(key);
    // These forms would not read back as the same key: '=' would split it too soon, and a leading
    // ';' or '[' would make the line a comment or a header.
    if (k.empty() || key.find('=') != std::string_view::npos || k.front() == ';' || k.front() == '[')
        throw IniError("Invalid INI key name '" + std::string(key) + "'");
}


}  // namespace

TIniFile::TIniFile(std::string fileName) : fileName_(std::move(fileName)) {}
TIniFile::~TIniFile() = default;

std::shared_ptr<const TIniFile::Content> TIniFile::Load() const {
    struct stat st {};
    if (::stat(fileName_.c_str(), &st) != 0) {
        // A missing file is not an error for readers: they see empty content and return their
        // defaults. Other failures are raised, so they are not mistaken for missing settings.
        if (errno == ENOENT || errno == ENOTDIR) {
            if (!cache_ || cache_->exists) cache_ = std::make_shared<const Content>();
            return cache_;
        }
        throw IniError("Unable to read " + fileName_ + ": " + std::strerror(errno));
    }
    // Device and inode notice a file replaced by rename; size and the two times, down to
    // nanoseconds, notice edits in place. The ctime also reveals a change after which mtime was
    // set back.
    if (cache_ && cache_->exists && cache_->dev == st.st_dev && cache_->ino == st.st_ino && cache_->size == st.st_size &&
        cache_->mtime.tv_sec == st.st_mtim.tv_sec && cache_->mtime.tv_nsec == st.st_mtim.tv_nsec &&
        cache_->ctime.tv_sec == st.st_ctim.tv_sec && cache_->ctime.tv_nsec == st.st_ctim.tv_nsec)
        return cache_;

    int fd = ::open(fileName_.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) throw IniError("Unable to read " + fileName_ + ": " + std::strerror(errno));
    struct stat fst {};
    std::string data;
    // The identity is taken from the open descriptor, not from the earlier stat, so it belongs to
    // the bytes read even if the path is replaced in between.
    bool ok = ::fstat(fd, &fst) == 0 && S_ISREG(fst.st_mode);
    int err = ok ? 0 : (errno ? errno : EISDIR);
    if (ok) {
        char buf[65536];
        for (;;) {
            ssize_t n = ::read(fd, buf, sizeof buf);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) { ok = false; err = errno; break; }
            if (n == 0) break;
            data.append(buf, static_cast<size_t>(n));
        }
    }
    ::close(fd);
    if (!ok) throw IniError("Unable to read " + fileName_ + ": " + std::strerror(err));

    auto c = std::make_shared<Content>();
    c->exists = true;
    c->dev = fst.st_dev;
    c->ino = fst.st_ino;
    c->size = fst.st_size;
    c->mtime = fst.st_mtim;
    c->ctime = fst.st_ctim;
    std::string_view s = data;
    // The mark is removed so that a header on the first line is recognised, and remembered so that
    // Serialize can put it back.
    if (s.substr(0, 3) == "\xEF\xBB\xBF") {
        c->bom = true;
        s.remove_prefix(3);
    }
    while (!s.empty()) {
        size_t nl = s.find('\n');
        Line l;
        // A last line without an ending keeps an empty eol, so rewriting the file does not add one
        // by itself.
        if (nl == std::string_view::npos) {
            l.text = std::string(s);
            s = {};
        } else {
            // For "a=1\r\n" the newline is at 4 and textEnd is 3, giving the text "a=1" and the
            // two-character ending.
            size_t textEnd = nl > 0 && s[nl - 1] == '\r' ? nl - 1 : nl;
            l.text = std::string(s.substr(0, textEnd));
            l.eol = std::string(s.substr(textEnd, nl + 1 - textEnd));
            s.remove_prefix(nl + 1);
        }
        c->lines.push_back(std::move(l));
    }
    cache_ = std::move(c);
    return cache_;
}

// Renaming onto a symbolic link would replace the link itself with a regular file. If the link
// cannot be resolved, the given name is used.
std::string TIniFile::Target() const {
    // Write through a symbolic link to the file it names.
    std::string target = fileName_;
    struct stat lst {};
    if (::lstat(fileName_.c_str(), &lst) == 0 && S_ISLNK(lst.st_mode)) {
        if (char* rp = ::realpath(fileName_.c_str(), nullptr)) {
            target = rp;
            std::free(rp);
        }
    }
    return target;
}

void TIniFile::Update(const std::function<bool(Content&)>& change) {
    // Another program may write the same file: one read-change-rename cycle at a
    // time, each starting from what the previous one left, or its keys are lost.
    const std::string target = Target();
    // Declared at function level so that the lock is held until Store has finished.
    std::optional<zel::os::FileLock> lock;
    try {
        lock.emplace(target);
    } catch (const zel::os::OsError& e) {
        WriteFailed(fileName_, e.Errno() ? e.Errno() : EACCES);
    }
    // Dropped after the lock is taken, so the change starts from a fresh read and not from a
    // snapshot made before another writer finished.
    cache_.reset();
    // A private copy, since readers may still share the cached content; if Store fails, the edits
    // are not left behind in the cache.
    Content c = *Load();
    // A change that returns false leaves the file unwritten, so deleting something absent does not
    // alter it.
    if (change(c)) Store(c, target);
}

// Writes a complete temporary file and renames it over the target, so a reader opening the path
// gets the old contents or the new ones, not a half-written mixture.
void TIniFile::Store(const Content& content, const std::string& target) {
    struct stat st {};
    // A file the user may not write stays unwritten, although the folder would allow the rename.
    if (::access(target.c_str(), F_OK) == 0 && ::access(target.c_str(), W_OK) != 0) WriteFailed(fileName_, errno);
    if (::stat(target.c_str(), &st) != 0) {
        if (errno != ENOENT) WriteFailed(fileName_, errno);
        // A new file gets the mode the process would give any new file (umask applied).
        int fd = ::open(target.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
        if (fd < 0) WriteFailed(fileName_, errno);
        int r = ::fstat(fd, &st);
        int err = errno;
        ::close(fd);
        if (r != 0) WriteFailed(fileName_, err);
    }
    // The temporary name is in the target's own folder, because rename cannot cross file systems.
    // mkostemp replaces the X characters in tmp with a unique suffix.
    std::string tmp = target + ".XXXXXX";
    int fd = ::mkostemp(tmp.data(), O_CLOEXEC);
    if (fd < 0) WriteFailed(fileName_, errno);
    const std::string data = content.Serialize();
    int err = 0;
    // A temporary file starts out private to its owner, so the target's permission bits are copied
    // before the swap. From here each step runs only while err is 0, and the first error is the
    // one reported.
    if (::fchmod(fd, st.st_mode & 07777) != 0) err = errno;
    for (size_t off = 0; err == 0 && off < data.size();) {
        // write may accept fewer bytes than asked, so the loop continues from off; an interrupted
        // call is simply repeated.
        ssize_t n = ::write(fd, data.data() + off, data.size() - off);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) err = errno;
        else off += static_cast<size_t>(n);
    }
    // The data is flushed to disk before the rename, so that a crash does not leave the target's
    // name on unwritten contents.
    if (err == 0 && ::fsync(fd) != 0) err = errno;
    if (::close(fd) != 0 && err == 0) err = errno;
    if (err == 0 && ::rename(tmp.c_str(), target.c_str()) != 0) err = errno;
    // On failure the temporary file is removed and the target has not been replaced.
    if (err != 0) {
        ::unlink(tmp.c_str());
        WriteFailed(fileName_, err);
    }
    cache_.reset();  // the next read takes the file's new identity
}

// ---- reads ------------------------------------------------------------------

std::string TIniFile::ReadString(std::string_view section, std::string_view key, std::string_view def) const {
    auto c = Load();
    if (auto r = c->Find(section)) {
        if (auto i = c->FindKey(*r, key)) {
            std::string_view k, v;
            KeyValue(c->lines[*i], k, v);
            // Copied into a string because v points into lines owned by c, which may be released
            // on return.
            return std::string(v);
        }
    }
    return std::string(def);
}

int TIniFile::ReadInteger(std::string_view section, std::string_view key, int def) const {
    // A missing key is passed on as empty text, leaving the choice of def to the conversion.
    return StrToIntDef(ReadString(section, key, ""), def);
}

std::int64_t TIniFile::ReadInt64(std::string_view section, std::string_view key, std::int64_t def) const {
    return StrToInt64Def(ReadString(section, key, ""), def);
}

bool TIniFile::ReadBool(std::string_view section, std::string_view key, bool def) const {
    // The default travels as 1 or 0, and any nonzero number reads as true.
    return ReadInteger(section, key, def ? 1 : 0) != 0;
}

double TIniFile::ReadFloat(std::string_view section, std::string_view key, double def) const {
    const std::string s = ReadString(section, key, "");
    double v;
    // The decimal comma is tried before the point, so files written with either sign can be read.
    if (TryStrToFloat(s, v, ',') || TryStrToFloat(s, v, '.')) return v;
    return def;
}

TDateTime TIniFile::ReadDate(std::string_view section, std::string_view key, TDateTime def) const {
    const std::string s = ReadString(section, key, "");
    TDateTime v;
    // v has no initial value and is used only after a successful conversion.
    if (TryStrToDate(s, v)) return v;
    return def;
}

TDateTime TIniFile::ReadDateTime(std::string_view section, std::string_view key, TDateTime def) const {
    const std::string s = ReadString(section, key, "");
    TDateTime v;
    if (TryStrToDateTime(s, v)) return v;
    return def;
}

TDateTime TIniFile::ReadTime(std::string_view section, std::string_view key, TDateTime def) const {
    const std::string s = ReadString(section, key, "");
    TDateTime v;
    if (TryStrToTime(s, v)) return v;
    return def;
}

bool TIniFile::SectionExists(std::string_view section) const { return Load()->Find(section).has_value(); }

bool TIniFile::ValueExists(std::string_view section, std::string_view key) const {
    auto c = Load();
    auto r = c->Find(section);
    // A key with an empty value still counts as existing.
    return r && c->FindKey(*r, key).has_value();
}

std::vector<std::string> TIniFile::ReadSection(std::string_view section) const {
    std::vector<std::string> out;
    // Built on ReadSectionValues, so names come in file order with repeated keys left out.
    for (auto& kv : ReadSectionValues(section)) out.push_back(std::move(kv.first));
    return out;
}

std::vector<std::string> TIniFile::ReadSections() const {
    auto c = Load();
    std::vector<std::string> out;
    for (const auto& r : c->Sections()) {
        std::string_view name = *HeaderName(c->lines[r.header]);
        bool seen = false;
        // A section that occurs several times is listed once, under its first spelling.
        for (const auto& o : out) seen = seen || SameText(o, name);
        if (!seen) out.emplace_back(name);
    }
    return out;
}

std::vector<std::pair<std::string, std::string>> TIniFile::ReadSectionValues(std::string_view section) const {
    auto c = Load();
    std::vector<std::pair<std::string, std::string>> out;
    auto r = c->Find(section);
    if (!r) return out;
    std::string_view k, v;
    for (size_t i = r->header + 1; i < r->end; ++i) {
        if (!KeyValue(c->lines[i], k, v)) continue;
        bool seen = false;
        // Later duplicates are dropped, so the list agrees with what ReadString returns for each
        // key.
        for (const auto& o : out) seen = seen || SameText(o.first, k);
        if (!seen) out.emplace_back(std::string(k), std::string(v));
    }
    return out;
}

// ---- writes -----------------------------------------------------------------

void TIniFile::SetValue(Content& c, std::string_view section, std::string_view key, std::string_view value) {
    const std::string eol = c.Eol();
    auto fixLastEol = [&] {
        // Without an ending on the last line, the new header would be joined to it.
        if (!c.lines.empty() && c.lines.back().eol.empty()) c.lines.back().eol = eol;
    };
    auto r = c.Find(section);
    if (!r) {
        fixLastEol();
        // Separates the new section with a blank line unless the file is empty or already ends
        // with one.
        if (!c.lines.empty() && !TrimView(c.lines.back().text).empty()) c.lines.push_back({"", eol});
        c.lines.push_back({"[" + std::string(TrimView(section)) + "]", eol});
        c.lines.push_back({std::string(TrimView(key)) + "=" + std::string(value), eol});
    } else if (auto i = c.FindKey(*r, key)) {
        std::string_view k, v;
        KeyValue(c.lines[*i], k, v);
        // k points into the text about to be replaced, so it is copied first. The key keeps its
        // spelling in the file, but blanks around '=' go: "Key = 1" set to 2 becomes "Key=2".
        std::string existingKey(k);
        c.lines[*i].text = existingKey + "=" + std::string(value);
    } else {
        // After the section's last non-blank line, so blank lines between sections stay.
        size_t at = r->header;
        for (size_t j = r->header + 1; j < r->end; ++j)
            if (!TrimView(c.lines[j].text).empty()) at = j;
        if (c.lines[at].eol.empty()) c.lines[at].eol = eol;
        c.lines.insert(c.lines.begin() + static_cast<std::ptrdiff_t>(at + 1),
                       Line{std::string(TrimView(key)) + "=" + std::string(value), eol});
    }
}

void TIniFile::WriteString(std::string_view section, std::string_view key, std::string_view value) {
    // Checks run before Update, so a bad argument raises without taking the lock or touching the
    // file.
    CheckSectionKey(section, key);
    CheckName("Value", value);
    Update([&](Content& c) {
        SetValue(c, section, key, value);
        return true;
    });
}

void TIniFile::WriteStrings(const std::vector<TIniValue>& values) {
    // The whole list is checked before anything is applied, and one Update stores it with a single
    // rename, so the values arrive together or not at all. If a key is repeated in the list, the
    // later value wins.
    for (const TIniValue& v : values) {
        CheckSectionKey(v.section, v.key);
        CheckName("Value", v.value);
    }
    Update([&](Content& c) {
        for (const TIniValue& v : values) SetValue(c, v.section, v.key, v.value);
        return !values.empty();
    });
}

void TIniFile::WriteInteger(std::string_view section, std::string_view key, std::int64_t value) {
    WriteString(section, key, IntToStr(value));
}

void TIniFile::WriteBool(std::string_view section, std::string_view key, bool value) {
    // Stored as digits because ReadBool reads the value as an integer.
    WriteString(section, key, value ? "1" : "0");
}

void TIniFile::WriteFloat(std::string_view section, std::string_view key, double value) {
    WriteString(section, key, Format("%g", {value}));
}

void TIniFile::WriteDate(std::string_view section, std::string_view key, TDateTime value) {
    WriteString(section, key, DateToStr(value));
}

void TIniFile::WriteDateTime(std::string_view section, std::string_view key, TDateTime value) {
    WriteString(section, key, DateTimeToStr(value));
}

void TIniFile::WriteTime(std::string_view section, std::string_view key, TDateTime value) {
    WriteString(section, key, TimeToStr(value));
}

void TIniFile::EraseSection(std::string_view section) {
    Update([&](Content& c) {
        auto ranges = c.Sections();
        bool changed = false;
        // Goes from the last section to the first, because the ranges were computed once and an
        // erase shifts the lines after it. Sections repeating the name go too, with the comments
        // and blank lines inside them.
        for (auto it = ranges.rbegin(); it != ranges.rend(); ++it) {
            if (!SameText(*HeaderName(c.lines[it->header]), section)) continue;
            c.lines.erase(c.lines.begin() + static_cast<std::ptrdiff_t>(it->header),
                          c.lines.begin() + static_cast<std::ptrdiff_t>(it->end));
            changed = true;
        }
        return changed;
    });
}

void TIniFile::DeleteKey(std::string_view section, std::string_view key) {
    Update([&](Content& c) {
        auto r = c.Find(section);
        if (!r) return false;
        bool changed = false;
        std::string_view k, v;
        // Runs backwards so that an erase does not disturb indices still to come. The comparison
        // precedes the decrement: with the header at 0 and end at 3, the body sees 2 and 1.
        // Duplicates in this section are removed as well, or a later one would become the key's
        // value.
        for (size_t i = r->end; i-- > r->header + 1;) {
            if (KeyValue(c.lines[i], k, v) && SameText(k, key)) {
                c.lines.erase(c.lines.begin() + static_cast<std::ptrdiff_t>(i));
                changed = true;
            }
        }
        return changed;
    });
}

}  // namespace zel::ini
