#pragma once
// A fresh folder under $TMPDIR (or /tmp), removed with everything in it when the
// object goes.
#include <filesystem>
#include <string>

namespace zel::testing {

class TempDir {
public:
    // shared: mode 0777, for files that another account (the Firebird server) writes.
    explicit TempDir(bool shared = false);
    ~TempDir();
    TempDir(TempDir&& other) noexcept;
    TempDir& operator=(TempDir&&) = delete;
    TempDir(const TempDir&) = delete;

    const std::filesystem::path& Path() const { return path_; }
    std::string File(const std::string& name) const { return (path_ / name).string(); }

private:
    std::filesystem::path path_;
};

}  // namespace zel::testing
