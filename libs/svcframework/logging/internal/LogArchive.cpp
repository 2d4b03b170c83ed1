/*
 * Reads and rewrites the log archive through libarchive. A change streams the old archive into a
 * temporary file, leaving out or appending a member on the way, and WriteReplacing then puts the
 * result in the old one's place. Errors leave as std::runtime_error through Fail, and the
 * unique_ptr deleters free the handles during unwinding. Callers must not change one path from two
 * threads at once, because both would use the same temporary name.
 */
#include "libs/svcframework/logging/internal/LogArchive.h"

#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <ctime>
#include <filesystem>
#include <memory>
#include <stdexcept>

namespace Zel::Logging::Internal {

namespace {

struct ReadDeleter {
    void operator()(archive* a) const { archive_read_free(a); }
};
struct WriteDeleter {
    void operator()(archive* a) const { archive_write_free(a); }
};
struct EntryDeleter {
    void operator()(archive_entry* e) const { archive_entry_free(e); }
};
using ReadArchive = std::unique_ptr<archive, ReadDeleter>;
using WriteArchive = std::unique_ptr<archive, WriteDeleter>;

// The message text belongs to the archive handle, so it is copied into the exception before
// unwinding frees that handle.
[[noreturn]] void Fail(archive* a, const std::string& what, const std::string& path) {
    const char* msg = a ? archive_error_string(a) : nullptr;
    throw std::runtime_error(what + " \"" + path + "\": " + (msg ? msg : "errore sconosciuto"));
}

ReadArchive OpenForReading(const std::string& path) {
    ReadArchive a(archive_read_new());
    archive_read_support_filter_gzip(a.get());
    archive_read_support_format_tar(a.get());
    // Success here says little about the rest of the file: damage further in shows only while
    // headers and data are read.
    if (archive_read_open_filename(a.get(), path.c_str(), 65536) != ARCHIVE_OK)
        Fail(a.get(), "Archivio di log illeggibile", path);
    return a;
}

WriteArchive OpenForWriting(const std::string& path) {
    WriteArchive a(archive_write_new());
    if (archive_write_add_filter_gzip(a.get()) != ARCHIVE_OK || archive_write_set_format_ustar(a.get()) != ARCHIVE_OK ||
        archive_write_open_filename(a.get(), path.c_str()) != ARCHIVE_OK)
        Fail(a.get(), "Impossibile scrivere l'archivio di log", path);
    return a;
}

void WriteMember(archive* a, const std::string& name, const void* data, std::size_t size, std::time_t mtime,
                 const std::string& path) {
    std::unique_ptr<archive_entry, EntryDeleter> e(archive_entry_new());
    archive_entry_set_pathname(e.get(), name.c_str());
    // A TAR header precedes its data and records the length, so the size must be set before the
    // header is written.
    archive_entry_set_size(e.get(), static_cast<la_int64_t>(size));
    archive_entry_set_filetype(e.get(), AE_IFREG);
    archive_entry_set_perm(e.get(), 0600);
    archive_entry_set_mtime(e.get(), mtime, 0);
    if (archive_write_header(a, e.get()) != ARCHIVE_OK) Fail(a, "Impossibile scrivere l'archivio di log", path);
    // An empty member is complete with its header alone. A short write counts as a failure, as the
    // member would not match its recorded size.
    if (size > 0 && archive_write_data(a, data, size) != static_cast<la_ssize_t>(size))
        Fail(a, "Impossibile scrivere l'archivio di log", path);
}

// Closing writes the end of the archive and of the gzip stream. It is done explicitly because the
// deleter discards the result, and a full disk noticed only there would let a broken file replace
// the good one.
void CloseWriting(WriteArchive& a, const std::string& path) {
    if (archive_write_close(a.get()) != ARCHIVE_OK) Fail(a.get(), "Impossibile scrivere l'archivio di log", path);
}

// Writes `path` anew through a temporary file beside it: write(tmp) fills that
// file, which is then flushed to disk and moved over the target. On failure the
// temporary file goes and the target stays as it was.
template <class F>
void WriteReplacing(const std::string& path, F&& write) {
    const std::string tmp = path + ".tmp";
    try {
        write(tmp);
        // Syncing before the rename keeps a crash from leaving the final name on a file whose
        // contents never reached the disk.
        int fd = ::open(tmp.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd >= 0) {
            ::fsync(fd);
            ::close(fd);
        }
        std::filesystem::rename(tmp, path);
    } catch (...) {
        std::error_code ec;
        // The error_code form does not throw, so a failed removal cannot hide the exception being
        // rethrown.
        std::filesystem::remove(tmp, ec);
        throw;
    }
}

}  // namespace

// Names come in archive order, duplicates included. Passing over the data of each member as well
// makes this a check that the whole file can be read.
std::vector<std::string> ListArchiveMembers(const std::string& path) {
    auto a = OpenForReading(path);
    std::vector<std::string> names;
    archive_entry* e = nullptr;
    int rc;
    while ((rc = archive_read_next_header(a.get(), &e)) == ARCHIVE_OK) {
        names.emplace_back(archive_entry_pathname(e) ? archive_entry_pathname(e) : "");
        if (archive_read_data_skip(a.get()) != ARCHIVE_OK) Fail(a.get(), "Archivio di log illeggibile", path);
    }
    if (rc != ARCHIVE_EOF) Fail(a.get(), "Archivio di log illeggibile", path);
    return names;
}

// Replaces whatever is at the path with an archive that has no members but is properly terminated,
// so it can be opened and extended later.
void CreateEmptyArchive(const std::string& path) {
    WriteReplacing(path, [](const std::string& tmp) {
        auto w = OpenForWriting(tmp);
        CloseWriting(w, tmp);
    });
}

void RewriteArchive(const std::string& path, const std::optional<std::string>& drop,
                    const std::optional<TRZelArchiveMember>& add) {
    WriteReplacing(path, [&](const std::string& tmp) {
        {
            // Reader and writer live in this block, so both are closed before the new file is
            // synced and renamed.
            auto r = OpenForReading(path);
            auto w = OpenForWriting(tmp);
            bool dropped = false;
            archive_entry* e = nullptr;
            int rc;
            std::vector<char> buf(65536);
            while ((rc = archive_read_next_header(r.get(), &e)) == ARCHIVE_OK) {
                std::string name = archive_entry_pathname(e) ? archive_entry_pathname(e) : "";
                // Only the first match goes: dropping "10" from 10, 10, 12 leaves 10, 12. A name
                // that is not found changes nothing and raises no error.
                if (drop && !dropped && name == *drop) {
                    dropped = true;
                    if (archive_read_data_skip(r.get()) != ARCHIVE_OK) Fail(r.get(), "Archivio di log illeggibile", path);
                    continue;
                }
                // Reusing the entry just read carries over its size, permissions and modification
                // time.
                if (archive_write_header(w.get(), e) != ARCHIVE_OK)
                    Fail(w.get(), "Impossibile scrivere l'archivio di log", tmp);
                la_ssize_t n;
                while ((n = archive_read_data(r.get(), buf.data(), buf.size())) > 0)
                    if (archive_write_data(w.get(), buf.data(), static_cast<std::size_t>(n)) != n)
                        Fail(w.get(), "Impossibile scrivere l'archivio di log", tmp);
                // Zero ends the member's data, while a negative count is a read error.
                if (n < 0) Fail(r.get(), "Archivio di log illeggibile", path);
            }
            // Without this check, a damaged archive would be cut off at the bad spot and the
            // shortened copy would replace it.
            if (rc != ARCHIVE_EOF) Fail(r.get(), "Archivio di log illeggibile", path);
            if (add) WriteMember(w.get(), add->Name, add->Data.data(), add->Data.size(), std::time(nullptr), tmp);
            CloseWriting(w, tmp);
        }
    });
}

}  // namespace Zel::Logging::Internal
