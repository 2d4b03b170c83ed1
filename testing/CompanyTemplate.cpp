/*
 * Finds the built template company and copies chosen databases from it into a temporary company
 * folder. Folder numbers are turned into names in one place, so the copy, the paths and the
 * connection parameters agree. The fixture opens its connection after the copy exists and closes
 * it before the folder is dropped.
 */
#include "testing/CompanyTemplate.h"

#include <cstdlib>
#include <stdexcept>
#include <system_error>

namespace zel::testing {

namespace fs = std::filesystem;

namespace {

constexpr const char* DbName = "Zelvora.fdb";

std::string FolderName(int folder) {
    // 0 gives "Dati", 7 gives "Anno7", and 20 throws.
    if (folder < 0 || folder > 19) throw std::invalid_argument("database folder out of 0..19: " + std::to_string(folder));
    return folder == 0 ? "Dati" : "Anno" + std::to_string(folder);
}

bool IsTemplate(const fs::path& p) {
    std::error_code ec;
    return fs::is_regular_file(p / "Dati" / DbName, ec);
}

}  // namespace

namespace internal {

fs::path FindCompanyTemplate(const char* compiledIn) {
    // A non-empty ZEL_AZ0_DIR is binding: if it holds no template the search stops with an error,
    // so a mistyped path does not quietly fall back to another template.
    if (const char* env = std::getenv("ZEL_AZ0_DIR"); env && *env) {
        if (IsTemplate(env)) return env;
        throw std::runtime_error(std::string("ZEL_AZ0_DIR does not hold a template company: ") + env);
    }
    if (compiledIn && IsTemplate(compiledIn)) return compiledIn;
    std::error_code ec;
    fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    // For /b/x/bin/t this tries data/Az0 under /b/x/bin, /b/x and /b, and stops before the root.
    // If the link cannot be read the path is empty and the loop does not run.
    for (fs::path d = ec ? fs::path() : exe.parent_path(); !d.empty() && d != d.root_path(); d = d.parent_path())
        if (IsTemplate(d / "data" / "Az0")) return d / "data" / "Az0";
    throw std::runtime_error("the template company Az0 is not built (target zel_az0)");
}

}  // namespace internal

CompanyCopy::CompanyCopy(const fs::path& templateDir, std::vector<int> folders, int number) : number_(number) {
    if (number < 0) throw std::invalid_argument("company number below 0");
    const fs::path az = Folder();
    for (const char* d : {"AutoBackup", "eCommerce", "Img", "Report"}) fs::create_directories(az / d);
    // Creates all twenty database folders, though databases are copied just for the requested
    // ones.
    for (int f = 0; f <= 19; ++f) fs::create_directories(az / FolderName(f));
    for (int f : folders) {
        const fs::path from = templateDir / FolderName(f) / DbName;
        if (!fs::is_regular_file(from)) throw std::runtime_error("template has no database " + from.string());
        fs::copy_file(from, DbFile(f), fs::copy_options::overwrite_existing);
        // copy_file carries over the template's permissions, so a read-only template would give a
        // database the test cannot write.
        fs::permissions(DbFile(f), fs::perms::owner_read | fs::perms::owner_write, fs::perm_options::add);
    }
}

fs::path CompanyCopy::Folder() const { return dir_.Path() / ("Az" + std::to_string(number_)); }

fs::path CompanyCopy::DbFile(int folder) const { return Folder() / FolderName(folder) / DbName; }

db::ConnectionParams CompanyCopy::Params(int folder) const {
    db::ConnectionParams p;
    p.database = DbFile(folder).string();
    return p;
}

void CompanyTest::Open(const fs::path& templateDir) {
    company_.emplace(templateDir, std::vector<int>{0}, 1);
    conn_.Open(company_->Params());
}

void CompanyTest::TearDown() {
    try {
        if (conn_.IsOpen()) conn_.Close();
    } catch (...) {
        // the folder goes anyway
    }
    // Drops the copy after the close above, so the database file is no longer open when its
    // temporary folder goes.
    company_.reset();
}

}  // namespace zel::testing
