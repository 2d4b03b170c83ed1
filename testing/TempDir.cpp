/*
 * Makes the folder with mkdtemp and ties its removal to path_: whichever object holds a non-empty
 * path deletes the tree.
 */
#include "testing/TempDir.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <system_error>
#include <vector>

namespace zel::testing {

TempDir::TempDir(bool shared) {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/zel-test-XXXXXX";
    // mkdtemp overwrites the X's in place, so it needs a writable, terminated copy.
    std::vector<char> buf(pattern.begin(), pattern.end());
    buf.push_back('\0');
    if (!::mkdtemp(buf.data())) throw std::runtime_error("mkdtemp: " + std::string(std::strerror(errno)));
    path_ = buf.data();
    if (shared && ::chmod(buf.data(), 0777) != 0) throw std::runtime_error("chmod: " + std::string(std::strerror(errno)));
}

TempDir::~TempDir() {
    if (path_.empty()) return;
    std::error_code ec;
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::filesystem::remove_all(path_, ec);
}

// A moved-from path has unspecified content; clearing it stops the source's destructor deleting
// the folder.
TempDir::TempDir(TempDir&& other) noexcept : path_(std::move(other.path_)) { other.path_.clear(); }

}  // namespace zel::testing
