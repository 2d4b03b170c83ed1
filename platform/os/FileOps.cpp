/*
 * Does the file work that needs care about order, links or partial failure: copying, deleting and
 * swapping folder trees, writing a file that replaces another in one step, and turning outside or
 * Windows-style names into local paths. Errors from the filesystem library pass through Fail and
 * those of system calls carry errno, so both reach the caller as OsError. ReplaceTree relies on
 * DeleteTree to clear the old folder. SafeJoin and WinPathToLocal share the same splitter, which
 * treats both slashes as separators, but only SafeJoin checks the result against links on disk.
 */
#include "platform/os/FileOps.h"

#include "platform/os/OsError.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <optional>
#include <system_error>

namespace zel::os {

namespace fs = std::filesystem;

namespace {

// Only the generic and system categories hold errno numbers, so a value from another category is
// passed on as 0.
[[noreturn]] void Fail(const std::string& message, const std::error_code& error)
{
    throw OsError(message + ": " + error.message(), error.category() == std::generic_category() ||
                                                            error.category() == std::system_category()
                                                        ? error.value()
                                                        : 0);
}

// Compares whole components, so /a/bc is not inside /a/b, while a folder counts as inside itself.
// It looks only at the text: callers resolve links and ".." first.
bool IsInside(const fs::path& inner, const fs::path& outer)
{
    auto [outerEnd, innerIt] = std::mismatch(outer.begin(), outer.end(), inner.begin(), inner.end());
    (void)innerIt;
    return outerEnd == outer.end();
}

char AsciiUpper(char c)
{
    // Bytes outside a-z stay as they are, so accented UTF-8 letters that differ in case do not
    // compare equal.
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c;
}

bool EqualNoCase(const std::string& a, const std::string& b)
{
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return AsciiUpper(x) == AsciiUpper(y); });
}

}  // namespace

// ---------------------------------------------------------------------------
// Trees

void CopyTree(const fs::path& from, const fs::path& to)
{
    std::error_code error;
    if (!fs::is_directory(from, error))
        throw OsError("Copia non riuscita: \"" + from.string() + "\" non è una cartella");
    // Both ends are resolved so that the containment check compares real places and not spellings
    // that pass through links.
    const fs::path source = fs::canonical(from, error);
    if (error)
        Fail("Copia non riuscita: \"" + from.string() + "\"", error);
    // The weak form accepts a destination whose last components do not exist yet.
    const fs::path target = fs::weakly_canonical(to, error);
    if (error)
        Fail("Copia non riuscita: \"" + to.string() + "\"", error);
    // The walk would otherwise meet the files it is creating. Copying a folder onto itself is
    // refused here too, since equal paths count as inside.
    if (IsInside(target, source))
        throw OsError("Copia non riuscita: la destinazione \"" + to.string() + "\" è dentro la cartella copiata");

    // Folder modes are applied last, so that a read-only folder can still be filled.
    std::vector<std::pair<fs::path, fs::perms>> folders;
    fs::create_directories(target, error);
    if (error)
        Fail("Impossibile creare la cartella \"" + target.string() + "\"", error);
    folders.emplace_back(target, fs::status(source).permissions());

    fs::recursive_directory_iterator it(source, error), end;
    if (error)
        Fail("Impossibile leggere la cartella \"" + source.string() + "\"", error);
    // When increment fails the iterator becomes the end one, so the loop can finish with the error
    // still set; the check after the loop is what reports it.
    for (; it != end; it.increment(error)) {
        if (error)
            break;
        const fs::path& item = it->path();
        // With source /a, target /t and item /a/b/c this gives /t/b/c.
        const fs::path destination = target / item.lexically_relative(source);
        // Reads the entry itself, not what it points to, so that links reach their own case below.
        const fs::file_status status = it->symlink_status(error);
        if (error)
            Fail("Impossibile leggere \"" + item.string() + "\"", error);
        switch (status.type()) {
        case fs::file_type::directory:
            if (!fs::is_directory(destination)) {
                fs::create_directory(destination, error);
                if (error)
                    Fail("Impossibile creare la cartella \"" + destination.string() + "\"", error);
            }
            folders.emplace_back(destination, status.permissions());
            break;
        case fs::file_type::regular:
            fs::copy_file(item, destination, fs::copy_options::overwrite_existing, error);
            if (!error)
                fs::permissions(destination, status.permissions(), error);
            if (error)
                Fail("Impossibile copiare \"" + item.string() + "\"", error);
            break;
        case fs::file_type::symlink:
            // A symbolic link cannot be created over an existing name, so an old link or file goes
            // first. A folder in that place is left alone and makes the copy fail.
            if (fs::is_symlink(fs::symlink_status(destination)) || fs::is_regular_file(fs::symlink_status(destination)))
                fs::remove(destination, error);
            if (!error)
                fs::copy_symlink(item, destination, error);
            if (error)
                Fail("Impossibile copiare il collegamento \"" + item.string() + "\"", error);
            break;
        default:
            throw OsError("Copia non riuscita: \"" + item.string() + "\" non è un file ordinario");
        }
    }
    if (error)
        Fail("Impossibile leggere la cartella \"" + source.string() + "\"", error);
    // Parents were recorded before their children, so going backwards sets the deepest folders
    // first. A parent that loses its search permission earlier would bar the way to those below
    // it.
    for (auto folder = folders.rbegin(); folder != folders.rend(); ++folder) {
        fs::permissions(folder->first, folder->second, error);
        if (error)
            Fail("Impossibile impostare i permessi di \"" + folder->first.string() + "\"", error);
    }
}

std::uintmax_t DeleteTree(const fs::path& path)
{
    if (path.empty())
        throw OsError("Eliminazione non riuscita: nessuna cartella indicata");
    std::error_code error;
    // Resolving the path also catches roundabout spellings of the root, such as /usr/.. here.
    const fs::path absolute = fs::weakly_canonical(fs::absolute(path), error);
    if (!error && absolute == absolute.root_path())
        throw OsError("Eliminazione non riuscita: \"" + path.string() + "\" è la radice del file system");
    // Removal works on the path as given, not the resolved one, so a link goes away and its target
    // stays.
    std::uintmax_t removed = fs::remove_all(path, error);
    if (error)
        Fail("Eliminazione di \"" + path.string() + "\" non riuscita", error);
    return removed;
}

void MakeOwnerOnly(const fs::path& file)
{
    // O_EXCL makes the call fail with EEXIST when the file is there, so an existing file is
    // neither opened nor changed here. A new one has mode 0600 from its first moment.
    const int raw = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    // Saved at once, because later calls may overwrite errno.
    const int err = errno;
    const UniqueFd created(raw);
    if (!created && err != EEXIST)
        throw OsError("Impossibile creare il file " + file.string(), err);
    struct stat st {};
    if (::stat(file.c_str(), &st) != 0)
        throw OsError("Impossibile leggere i permessi di " + file.string(), errno);
    // Mode 0644 becomes 0600 and 0750 becomes 0700: the owner's and the special bits stay. A file
    // already closed to group and others skips the chmod.
    if ((st.st_mode & 077) != 0 && ::chmod(file.c_str(), st.st_mode & 07700) != 0)
        throw OsError("Impossibile rendere riservato il file " + file.string(), errno);
}

void ReplaceTree(const fs::path& built, const fs::path& dest, const std::function<void(int step)>& afterStep)
{
    const fs::path aside = dest.string() + ".old";
    auto exists = [](const fs::path& p) {
        std::error_code error;
        // Looks at the name itself, so a link whose target is missing still counts as existing.
        return fs::exists(fs::symlink_status(p, error));
    };
    auto rename = [](const fs::path& from, const fs::path& to) {
        std::error_code error;
        fs::rename(from, to, error);
        if (error)
            Fail("Impossibile rinominare \"" + from.string() + "\" in \"" + to.string() + "\"", error);
        // The renames must reach the disk in order, or a power cut could undo the first only.
        const fs::path parent = to.has_parent_path() ? to.parent_path() : fs::path(".");
        // Only a failed rename stops the swap; a parent folder that cannot be opened or synced is
        // passed over.
        UniqueFd folder(::open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (folder)
            ::fsync(folder.Get());
    };
    auto step = [&](int n) {
        if (afterStep)
            afterStep(n);
    };
    // Checked before anything moves, so a missing new folder leaves `dest` and the folder aside
    // untouched.
    if (!exists(built))
        throw OsError("Cartella da sostituire inesistente: \"" + built.string() + "\"");
    // What an interrupted swap left: the old folder aside is the complete one when
    // nothing stands in its place.
    if (exists(aside)) {
        if (!exists(dest))
            rename(aside, dest);
        else
            DeleteTree(aside);
    }
    // The ".old" name is free by now, which this rename needs because a folder cannot be renamed
    // over one with content. On a first installation there is no `dest`, and step 1 is still
    // announced.
    if (exists(dest))
        rename(dest, aside);
    step(1);
    rename(built, dest);
    step(2);
    if (exists(aside))
        DeleteTree(aside);
    step(3);
}

// ---------------------------------------------------------------------------
// TempFile

TempFile::TempFile(const fs::path& folder, const std::string& prefix, const std::string& suffix)
{
    // A slash would place the file in a folder other than the chosen one.
    if (prefix.find('/') != std::string::npos || suffix.find('/') != std::string::npos)
        throw OsError("File temporaneo: prefisso o suffisso non valido");
    fs::path directory = folder;
    if (directory.empty()) {
        std::error_code error;
        directory = fs::temp_directory_path(error);
        if (error)
            Fail("Cartella temporanea non disponibile", error);
    }
    std::string name = (directory / (prefix + "XXXXXX" + suffix)).string();
    // Replaces the six X's inside `name` itself, so the final path is known only after the call.
    // The suffix length tells it where they end: 4 for ".tmp".
    int fd = ::mkostemps(name.data(), static_cast<int>(suffix.size()), O_CLOEXEC);
    if (fd < 0)
        throw OsError("Impossibile creare un file temporaneo in \"" + directory.string() + "\"", errno);
    fd_.Reset(fd);
    path_ = name;
}

TempFile::TempFile(TempFile&& other) noexcept : path_(std::move(other.path_)), fd_(std::move(other.fd_))
{
    // A moved-from path may keep its text; clearing it stops the other object from unlinking a
    // file it no longer owns.
    other.path_.clear();
}

TempFile& TempFile::operator=(TempFile&& other) noexcept
{
    if (this != &other) {
        // The file held so far is closed and removed before the new one is taken over, or it would
        // stay on disk.
        Close();
        path_ = std::move(other.path_);
        fd_ = std::move(other.fd_);
        other.path_.clear();
    }
    return *this;
}

TempFile::~TempFile()
{
    Close();
}

void TempFile::Write(std::string_view data)
{
    if (!fd_)
        throw OsError("File temporaneo già chiuso");
    while (!data.empty()) {
        // write() may take only part of the data: if 4 of 10 bytes go out, the next round sends
        // the other 6.
        ssize_t n = ::write(fd_.Get(), data.data(), data.size());
        if (n < 0) {
            if (errno == EINTR)
                continue;
            throw OsError("Scrittura nel file temporaneo \"" + path_.string() + "\" non riuscita", errno);
        }
        data.remove_prefix(static_cast<size_t>(n));
    }
}

namespace {

// The process's umask, read without changing it (umask(2) would race other threads).
mode_t CurrentUmask()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    // The value is octal text, so "0022" is read in base 8 as 022. Without the file or the line
    // the function falls back to that same common mask.
    while (std::getline(status, line))
        if (line.rfind("Umask:", 0) == 0)
            return static_cast<mode_t>(std::stoul(line.substr(6), nullptr, 8));
    return 022;
}

}  // namespace

void TempFile::CommitAs(const fs::path& target)
{
    if (!fd_)
        throw OsError("File temporaneo già chiuso");
    struct stat st{};
    // For a new target under umask 022 the mode is 0666 & ~022 = 0644.
    const mode_t mode = ::stat(target.c_str(), &st) == 0 ? (st.st_mode & 07777) : (0666 & ~CurrentUmask());
    // The content must be on disk before the rename, or a crash could leave the target's name on
    // an incomplete file.
    if (::fchmod(fd_.Get(), mode) != 0 || ::fsync(fd_.Get()) != 0)
        throw OsError("Scrittura di \"" + target.string() + "\" non riuscita", errno);
    if (::rename(path_.c_str(), target.c_str()) != 0)
        throw OsError("Impossibile sostituire \"" + target.string() + "\"", errno);
    // After the rename the temporary name no longer belongs to this object, so the path is cleared
    // to keep Close from unlinking it.
    fd_.Reset();
    path_.clear();
}

void TempFile::Close() noexcept
{
    fd_.Reset();
    // An empty path means closed, committed or moved from, so calling this again does nothing.
    if (!path_.empty()) {
        ::unlink(path_.c_str());
        path_.clear();
    }
}

// ---------------------------------------------------------------------------
// Names from outside

namespace {

// Empty parts are kept, because ParseWinPath finds server and share by position: "\\srv\dati"
// gives "", "", "srv", "dati". Callers skip the empty parts they do not need.
std::vector<std::string> SplitWindowsAware(const std::string& text)
{
    std::vector<std::string> parts;
    std::string current;
    for (char c : text) {
        if (c == '/' || c == '\\') {
            parts.push_back(std::move(current));
            current.clear();
        } else {
            current += c;
        }
    }
    parts.push_back(std::move(current));
    return parts;
}

bool HasDriveLetter(const std::string& text)
{
    return text.size() >= 2 && text[1] == ':' &&
           ((text[0] >= 'A' && text[0] <= 'Z') || (text[0] >= 'a' && text[0] <= 'z'));
}

}  // namespace

fs::path SafeJoin(const fs::path& folder, const std::string& name)
{
    // Throws on every call, so each check below may rely on the earlier ones having passed.
    auto refuse = [&name](const char* why) -> void {
        throw OsError("Nome di file non valido \"" + name + "\": " + why);
    };
    if (name.empty())
        refuse("nome vuoto");
    if (name.find('\0') != std::string::npos)
        refuse("carattere NUL");
    if (name[0] == '/' || name[0] == '\\' || HasDriveLetter(name))
        refuse("percorso assoluto");
    fs::path result = folder;
    bool any = false;
    // "a\\b/./c" adds a, b and c. Any ".." is refused, even one that would stay inside, as in
    // "a/../b".
    for (const std::string& part : SplitWindowsAware(name)) {
        if (part.empty() || part == ".")
            continue;
        if (part == "..")
            refuse("risale alla cartella superiore");
        result /= part;
        any = true;
    }
    // Reached with nothing added by names such as "." or "./".
    if (!any)
        refuse("nome vuoto");
    // A link inside the folder must not lead outside it.
    std::error_code error;
    const fs::path base = fs::weakly_canonical(fs::absolute(folder), error);
    // Links are resolved in the part that exists, and the rest may still be missing. If the folder
    // itself could not be resolved, this step is skipped and its error is reported below.
    const fs::path resolved = error ? fs::path() : fs::weakly_canonical(fs::absolute(result), error);
    if (error)
        Fail("Nome di file non verificabile \"" + name + "\"", error);
    if (!IsInside(resolved, base) || resolved == base)
        refuse("fuori dalla cartella");
    // The plain join is returned, not the resolved path, so the caller sees the folder as it was
    // spelled.
    return result;
}

// ---------------------------------------------------------------------------
// Windows-style paths

namespace {

// A Windows path taken apart: the root ("C:" or the server and share of a UNC
// path, empty for a relative path) and its names with "." and ".." resolved.
struct WinPath {
    enum class Kind { Relative, Drive, Unc } kind = Kind::Relative;
    std::vector<std::string> root;
    std::vector<std::string> names;
};

// "c:\Dati\..\x" becomes root "C:" with the single name "x". Only the text is used, so a ".."
// after a link goes back to the parent in the spelling.
WinPath ParseWinPath(const std::string& text)
{
    auto refuse = [&text](const char* why) -> void {
        throw OsError("Percorso non valido \"" + text + "\": " + why);
    };
    if (text.empty())
        refuse("percorso vuoto");
    if (text.find('\0') != std::string::npos)
        refuse("carattere NUL");
    WinPath result;
    std::vector<std::string> parts = SplitWindowsAware(text);
    size_t next = 0;
    if (text.size() >= 2 && (text[0] == '\\' || text[0] == '/') && (text[1] == '\\' || text[1] == '/')) {
        // parts: "", "", server, share, ...
        if (parts.size() < 4 || parts[2].empty() || parts[3].empty())
            refuse("percorso di rete senza server o condivisione");
        result.kind = WinPath::Kind::Unc;
        result.root = {parts[2], parts[3]};
        next = 4;
    } else if (HasDriveLetter(text)) {
        result.kind = WinPath::Kind::Drive;
        result.root = {std::string(1, AsciiUpper(text[0])) + ":"};
        // Cutting the letter from "C:\Dati" leaves an empty first part, which the loop skips.
        parts[0] = parts[0].substr(2);  // "C:Dati" counts as "C:\Dati"
    } else if (text[0] == '\\' || text[0] == '/') {
        refuse("percorso senza unità");
    }
    for (size_t i = next; i < parts.size(); ++i) {
        const std::string& part = parts[i];
        if (part.empty() || part == ".")
            continue;
        if (part == "..") {
            // Relative paths are held to this as well, so they cannot climb above their starting
            // point.
            if (result.names.empty())
                refuse("risale oltre l'inizio del percorso");
            result.names.pop_back();
            continue;
        }
        result.names.push_back(part);
    }
    return result;
}

bool RootsMatch(const WinPath& a, const WinPath& b)
{
    return a.kind == b.kind && a.root.size() == b.root.size() &&
           std::equal(a.root.begin(), a.root.end(), b.root.begin(), EqualNoCase);
}

// Appends names to a local folder, taking for each the spelling that exists on disk
// when only the case differs.
fs::path AppendMatchingCase(fs::path base, const std::vector<std::string>& names, size_t from)
{
    bool resolving = true;
    for (size_t i = from; i < names.size(); ++i) {
        const std::string& name = names[i];
        std::error_code error;
        // The exact spelling is tried first; the folder is scanned only when that name is missing.
        if (resolving && !fs::exists(fs::symlink_status(base / name, error))) {
            std::optional<std::string> found;
            if (fs::is_directory(base, error)) {
                for (fs::directory_iterator it(base, error), end; !error && it != end; it.increment(error)) {
                    std::string candidate = it->path().filename().string();
                    if (EqualNoCase(candidate, name)) {
                        // If several entries differ only in case, the first one the directory
                        // listing gives is taken.
                        found = candidate;
                        break;
                    }
                }
            }
            if (found) {
                base /= *found;
                continue;
            }
            resolving = false;  // nothing below a missing folder exists either
        }
        base /= name;
    }
    return base;
}

}  // namespace

fs::path WinPathToLocal(const std::string& path, const PathMapping& mapping)
{
    // One leading slash marks a local path, while two, as in "//srv/dati", go on to the parser as
    // a network path. Normalising works on the text alone: "/srv/a/../x" gives "/srv/x".
    if (!path.empty() && path[0] == '/' && (path.size() < 2 || path[1] != '/')) {
        if (path.find('\0') != std::string::npos)
            throw OsError("Percorso non valido: carattere NUL");
        return fs::path(path).lexically_normal();
    }
    const WinPath win = ParseWinPath(path);
    // There is no base folder to look in, so the names keep their spelling and no mount is tried.
    if (win.kind == WinPath::Kind::Relative) {
        fs::path result;
        for (const auto& name : win.names)
            result /= name;
        return result;
    }

    const std::pair<std::string, fs::path>* best = nullptr;
    size_t bestLength = 0;
    for (const auto& mount : mapping.mounts) {
        const WinPath prefix = ParseWinPath(mount.first);
        if (!RootsMatch(prefix, win) || prefix.names.size() > win.names.size())
            continue;
        if (!std::equal(prefix.names.begin(), prefix.names.end(), win.names.begin(), EqualNoCase))
            continue;
        // With mounts for "C:\Zelvora" and "C:\Zelvora\Res", the path "C:\Zelvora\Res\a" takes the
        // second: 2 names beat 1, and only "a" is appended to its folder. The null test lets a
        // bare "C:" with 0 names win when nothing longer fits, and among equal lengths the first
        // listed stays.
        if (best == nullptr || prefix.names.size() > bestLength) {
            best = &mount;
            bestLength = prefix.names.size();
        }
    }
    if (best != nullptr)
        return AppendMatchingCase(best->second, win.names, bestLength);

    if (win.kind == WinPath::Kind::Drive) {
        if (mapping.driveRoot.empty())
            throw OsError("Percorso \"" + path + "\" non raggiungibile: nessuna corrispondenza per l'unità " +
                          win.root[0]);
        // The parser has already made the letter upper case, so 'C' - 'A' + 'a' gives 'c'.
        std::string letter(1, static_cast<char>(win.root[0][0] - 'A' + 'a'));
        return AppendMatchingCase(mapping.driveRoot / letter, win.names, 0);
    }
    if (mapping.uncRoot.empty())
        throw OsError("Percorso \"" + path + "\" non raggiungibile: nessuna corrispondenza per \\\\" + win.root[0] +
                      "\\" + win.root[1]);
    // Server and share become the first two names, so their case is matched against the disk as
    // well.
    std::vector<std::string> names = win.root;
    names.insert(names.end(), win.names.begin(), win.names.end());
    return AppendMatchingCase(mapping.uncRoot, names, 0);
}

}  // namespace zel::os
