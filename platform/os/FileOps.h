#pragma once
// File and folder helpers: tree copy and removal, delete-on-close temporary files,
// joining outside names under a folder safely, and mapping Windows-style paths to
// local ones. Failures raise OsError.
#include "platform/os/UniqueFd.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zel::os {

// Copies the folder `from` with everything under it into `to` (created when
// missing; files already there are overwritten). Permission bits are kept,
// symbolic links are copied as links. Refuses a destination inside the source and
// special files (devices, fifos, sockets).
void CopyTree(const std::filesystem::path& from, const std::filesystem::path& to);

// Removes `path` and everything under it (links are removed, never followed).
// Returns how many entries were removed (0 when nothing was there). Refuses an
// empty path and the root folder.
std::uintmax_t DeleteTree(const std::filesystem::path& path);

// Before a secret is written into the file: creates it empty, readable and
// writable by its owner only, when missing, or takes the group's and others'
// access away from an existing one.
void MakeOwnerOnly(const std::filesystem::path& file);

// Puts the folder `built` in the place of `dest` so that a complete folder exists
// at every moment, whatever stops the process: `dest` is renamed aside to
// `dest` + ".old", `built` renamed in, then the old folder removed. Between the
// first two steps the complete folder is the ".old" one, and the next call puts it
// back before anything else when `dest` is missing (and removes it otherwise).
// Both folders must be on one file system. `afterStep` (tests that stop the swap
// part-way) is called after each step, 1 to 3.
void ReplaceTree(const std::filesystem::path& built, const std::filesystem::path& dest,
                 const std::function<void(int step)>& afterStep = {});

// A temporary file (mode 0600) that is removed when the object is closed or destroyed.
class TempFile {
public:
    // In `folder` (empty: the system's temporary folder), named prefix + random + suffix.
    explicit TempFile(const std::filesystem::path& folder = {}, const std::string& prefix = "zel",
                      const std::string& suffix = "");
    TempFile(TempFile&& other) noexcept;
    TempFile& operator=(TempFile&& other) noexcept;
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;
    ~TempFile();

    const std::filesystem::path& Path() const noexcept { return path_; }
    int Fd() const noexcept { return fd_.Get(); }
    bool IsOpen() const noexcept { return fd_.Valid(); }
    // Appends `data` at the current position.
    void Write(std::string_view data);
    // Closes the file and removes it.
    void Close() noexcept;
    // Puts the written file in place of `target` (same file system; usually made
    // in its folder): flushed to disk, given the mode of the file it replaces (or
    // 0666 less the umask), then renamed over it, so that `target` holds either
    // its old content or the whole new one at every moment. Afterwards the object
    // holds nothing. A failure leaves `target` as it was and the object open.
    void CommitAs(const std::filesystem::path& target);

private:
    std::filesystem::path path_;
    UniqueFd fd_;
};

// `folder` / `name` for a name that comes from outside (an archive member, a mail
// attachment, a Windows-world setting). '\' counts as a separator as well as '/'.
// Refused: empty names, absolute names ("/x", "\x", "\\server\x", "C:x"), any ".."
// component, NUL characters, names that leave nothing but the folder itself, and
// results that a symbolic link inside the folder would lead outside it.
std::filesystem::path SafeJoin(const std::filesystem::path& folder, const std::string& name);

// Where Windows-style paths of settings and data live on this machine.
struct PathMapping {
    // Windows prefixes ("C:\Zelvora", "\\SERVER\share") and the local folders that
    // stand for them; the longest matching prefix wins (compared without case).
    std::vector<std::pair<std::string, std::filesystem::path>> mounts;
    // Without a matching prefix: "X:\a" becomes driveRoot/x/a (empty: refused) and
    // "\\server\share\a" becomes uncRoot/server/share/a (empty: refused).
    std::filesystem::path driveRoot;
    std::filesystem::path uncRoot;
};

// Maps a Windows-style path to a local one. "." and ".." are resolved first (".."
// above the drive or share is refused); each remaining name is matched without
// regard to case against what exists on disk, as Windows would. A path that is
// already a local absolute path ("/srv/x") is returned normalised; a relative path
// comes back relative, with '/' separators.
std::filesystem::path WinPathToLocal(const std::string& path, const PathMapping& mapping);

}  // namespace zel::os
