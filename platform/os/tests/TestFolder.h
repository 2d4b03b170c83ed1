/*
 * Gives a test a private folder that lives as long as the object: the constructor creates it, the
 * helpers write and read files in it, and the destructor makes it deletable and removes it.
 */
#pragma once
// A fresh folder under the system's temporary folder, removed with its content.
#include "platform/os/FileOps.h"

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>

namespace zel::os::test {

class TestFolder {
public:
    TestFolder()
    {
        std::string name = (std::filesystem::temp_directory_path() / "zel-os-test-XXXXXX").string();
        // mkdtemp replaces the X characters in place, so the real name is known only after the
        // call.
        if (::mkdtemp(name.data()) == nullptr)
            throw std::runtime_error("mkdtemp failed");
        path_ = name;
    }
    ~TestFolder()
    {
        // Read-only folders left by a test must not stop the clean-up.
        std::error_code error;
        // Owner rights are added to a directory before the increment descends into it. Symbolic
        // links are skipped, since changing permissions would reach their target outside the
        // folder.
        for (auto it = std::filesystem::recursive_directory_iterator(path_, error);
             !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error))
            if (it->is_directory() && !it->is_symlink())
                std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                             std::filesystem::perm_options::add, error);
        std::filesystem::remove_all(path_, error);
    }
    // A copy's destructor would remove the folder while the original still uses it.
    TestFolder(const TestFolder&) = delete;
    TestFolder& operator=(const TestFolder&) = delete;

    const std::filesystem::path& Path() const { return path_; }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

    std::filesystem::path WriteFile(const std::string& name, const std::string& content = "x") const
    {
        std::filesystem::path file = path_ / name;
        // Lets a name such as "a/b.txt" create its own subfolder.
        std::filesystem::create_directories(file.parent_path());
        std::ofstream(file, std::ios::binary) << content;
        return file;
    }

private:
    std::filesystem::path path_;
};

// A file that cannot be opened reads as an empty string.
inline std::string ReadFile(const std::filesystem::path& file)
{
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace zel::os::test
