#pragma once
// A company made from the build's template Az0 (every table, procedure and
// reference row at the program's version), copied into a temporary data root
// for one test. Copying is a plain file copy: milliseconds, not the seconds that
// building the schema takes.
//
// The template is found, in this order, at $ZEL_AZ0_DIR, at the ZEL_AZ0_DIR the
// test executable was compiled with, or at data/Az0 of a folder above the
// running executable (the build folder).
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/db/Connection.h"
#include "testing/TempDir.h"

namespace zel::testing {

namespace internal {
std::filesystem::path FindCompanyTemplate(const char* compiledIn);
}

// The template folder Az0 (raises when it was not built).
inline std::filesystem::path CompanyTemplateDir() {
#ifdef ZEL_AZ0_DIR
    return internal::FindCompanyTemplate(ZEL_AZ0_DIR);
#else
    return internal::FindCompanyTemplate(nullptr);
#endif
}

class CompanyCopy {
public:
    // Copies the company into <temp>/Az<number>: the databases of the given folders
    // (0 = Dati, n = Anno n) and the empty auxiliary folders.
    explicit CompanyCopy(std::vector<int> folders = {0}, int number = 1)
        : CompanyCopy(CompanyTemplateDir(), std::move(folders), number) {}
    CompanyCopy(const std::filesystem::path& templateDir, std::vector<int> folders, int number);

    const std::filesystem::path& DataRoot() const { return dir_.Path(); }
    std::filesystem::path Folder() const;                // <root>/Az<n>
    std::filesystem::path DbFile(int folder = 0) const;  // <root>/Az<n>/Dati/Zelvora.fdb ...
    db::ConnectionParams Params(int folder = 0) const;

private:
    TempDir dir_;
    int number_;
};

// Fixture: Db() is a connection to the Dati database of a fresh copy.
class CompanyTest : public ::testing::Test {
protected:
    void SetUp() override { Open(CompanyTemplateDir()); }
    void TearDown() override;
    void Open(const std::filesystem::path& templateDir);
    CompanyCopy& Company() { return *company_; }
    db::Connection& Db() { return conn_; }

private:
    std::optional<CompanyCopy> company_;
    db::Connection conn_;
};

}  // namespace zel::testing
