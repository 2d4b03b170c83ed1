#pragma once
// Helpers of the tests of the SdI road (the service's module, the main program's
// link): the public standards folder, files, a temporary folder.
#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace SdiTest {

// The public standards sit in shared/standards beside the project (a worktree
// may be one folder deeper): the nearest such folder above this one.
inline std::filesystem::path Standards() {
    if (const char* e = std::getenv("ZEL_STANDARDS_DIR")) return e;
    for (std::filesystem::path p = ZEL_SDI_TEST_DIR; !p.empty() && p != p.parent_path(); p = p.parent_path())
        if (std::filesystem::exists(p / "shared" / "standards")) return p / "shared" / "standards";
    return ZEL_STANDARDS_DIR;
}

inline std::string ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

inline void WriteFile(const std::filesystem::path& path, const std::string& data) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << data;
}

struct TempDir {
    std::filesystem::path path;
    TempDir() {
        char tmpl[] = "/tmp/zelsdiXXXXXX";
        path = ::mkdtemp(tmpl);
    }
    ~TempDir() {
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
};

}  // namespace SdiTest
