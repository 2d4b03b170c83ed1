#include "platform/db/internal/Fb.h"

#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>
#include <pwd.h>

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <vector>

namespace zel::db::internal {

namespace {

// A folder of this user only (made when missing), or "" when it cannot be had.
std::string OwnFolder(const std::string& name, uid_t uid) {
    const char* tmp = std::getenv("TMPDIR");
    std::string dir = std::string(tmp && *tmp ? tmp : "/tmp") + "/" + name + std::to_string(uid);
    if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) return {};
    struct stat st{};
    if (::lstat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != uid) return {};
    return dir;
}

// The engine's own root: where the client library is, "firebird/3.0" below it (Debian's layout).
std::filesystem::path SystemRoot() {
    Dl_info info{};
    if (!::dladdr(reinterpret_cast<void*>(&Firebird::fb_get_master_interface), &info) || !info.dli_fname) return {};
    std::error_code ec;
    const std::filesystem::path lib = std::filesystem::canonical(info.dli_fname, ec);
    if (ec) return {};
    const std::filesystem::path root = lib.parent_path() / "firebird" / "3.0";
    return std::filesystem::is_regular_file(root / "firebird.conf", ec) ? root : std::filesystem::path();
}

// The embedded engine of Firebird's default mode opens a database file for one
// process alone, while the program, the user service's helpers (the shop sync)
// and the tools they start all work on the company database at once. This root
// is the engine's own with its settings plus SuperClassic, in which local
// processes share a database through the lock folder. Each file is replaced
// whole, as several processes may start together. Where the engine's root is not
// found, or the caller named one, nothing changes.
void PrepareSharedEngine(uid_t uid) {
    if (const char* root = std::getenv("FIREBIRD"); root && *root) return;
    const std::filesystem::path system = SystemRoot();
    if (system.empty()) return;
    const std::string dir = OwnFolder("zelvora-firebird-root-", uid);
    if (dir.empty()) return;
    namespace fs = std::filesystem;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(system, ec)) {
        const fs::path name = e.path().filename();
        if (name == "firebird.conf" || fs::exists(fs::symlink_status(fs::path(dir) / name, ec))) continue;
        fs::create_symlink(e.path(), fs::path(dir) / name, ec);  // another process may have made it
    }
    const std::string conf = dir + "/firebird.conf";
    const std::string text = "include " + (system / "firebird.conf").string() + "\nServerMode = SuperClassic\n";
    const std::string part = conf + "." + std::to_string(::getpid());
    {
        std::ofstream out(part, std::ios::trunc);
        out << text;
        if (!out.flush()) return;
    }
    if (::rename(part.c_str(), conf.c_str()) != 0) {
        ::unlink(part.c_str());
        return;
    }
    ::setenv("FIREBIRD", dir.c_str(), 0);
}

// The embedded engine keeps its lock files in FIREBIRD_LOCK (default /tmp/firebird,
// owned by the server's account). A process that may not write there, or that is
// not the server's account, gets a folder of its own user, so that the embedded
// engine works on a fresh machine and never leaves files the server cannot open.
// Processes that share a database must share this folder: it is the same for all
// of one user's processes (the user service passes its environment on).
void PrepareEmbeddedEnvironment() {
    const uid_t uid = ::geteuid();
    if (const passwd* fb = ::getpwnam("firebird"); fb && fb->pw_uid == uid) return;
    PrepareSharedEngine(uid);
    if (const char* lock = std::getenv("FIREBIRD_LOCK"); lock && *lock) return;
    const std::string dir = OwnFolder("zelvora-firebird-", uid);
    if (dir.empty()) return;  // the engine reports its own error
    ::setenv("FIREBIRD_LOCK", dir.c_str(), 0);
}

}  // namespace

Firebird::IMaster* Master() {
    static Firebird::IMaster* master = [] {
        PrepareEmbeddedEnvironment();
        return Firebird::fb_get_master_interface();
    }();
    return master;
}

Firebird::IUtil* Util() {
    static Firebird::IUtil* util = Master()->getUtilInterface();
    return util;
}

Firebird::IProvider* Provider() {
    static Firebird::IProvider* provider = Master()->getDispatcher();
    return provider;
}

namespace {

ErrorCategory Categorize(long gds, const std::string& sqlState) {
    switch (gds) {
        case isc_unique_key_violation:
        case isc_no_dup:
        case isc_foreign_key:
        case isc_check_constraint:
        case isc_not_valid:
        case isc_primary_key_ref:
        case isc_primary_key_notnull:
            return ErrorCategory::Constraint;
        case isc_deadlock:
        case isc_lock_conflict:
        case isc_update_conflict:
        case isc_lock_timeout:
            return ErrorCategory::Conflict;
        case isc_login:
        case isc_no_priv:
            return ErrorCategory::Permission;
        case isc_io_error:
        case isc_network_error:
        case isc_net_connect_err:
        case isc_net_read_err:
        case isc_net_write_err:
        case isc_bad_db_handle:
        case isc_unavailable:
        case isc_shutdown:
        case isc_conn_lost:
            return ErrorCategory::Connection;
        default:
            break;
    }
    const std::string cls = sqlState.substr(0, 2);
    if (cls == "23") return ErrorCategory::Constraint;
    if (cls == "40") return ErrorCategory::Conflict;
    if (cls == "42") return ErrorCategory::Syntax;
    if (cls == "22") return ErrorCategory::Data;
    if (cls == "28") return ErrorCategory::Permission;
    if (cls == "08") return ErrorCategory::Connection;
    return ErrorCategory::Other;
}

}  // namespace

void Status::Throw(std::string_view sql) {
    const ISC_STATUS* vec = wrapper_.getErrors();
    long gds = (vec && vec[0] == isc_arg_gds) ? static_cast<long>(vec[1]) : 0;
    int sqlCode = vec ? static_cast<int>(isc_sqlcode(vec)) : 0;
    char state[8] = {};
    if (vec) fb_sqlstate(state, vec);
    std::vector<char> text(2048);
    unsigned n = Util()->formatStatus(text.data(), static_cast<unsigned>(text.size()), status_);
    std::string message(text.data(), std::min<size_t>(n, text.size()));
    while (!message.empty() && (message.back() == '\n' || message.back() == ' ')) message.pop_back();
    wrapper_.init();
    std::string st(state);
    throw DbError(Categorize(gds, st), message, std::string(sql), gds, sqlCode, st);
}

void CheckAttach(Status& status, std::chrono::steady_clock::time_point start, int connectTimeout,
                 const std::string& server, std::string_view context) {
    if (!status.Failed()) return;
    // A failure after the whole time-out (give or take the client's clock) is the server's silence.
    const bool silent = connectTimeout > 0 && std::chrono::steady_clock::now() - start >=
                                                  std::chrono::seconds(connectTimeout) - std::chrono::milliseconds(500);
    try {
        status.Throw(context);
    } catch (const DbError& e) {
        if (!silent) throw;
        throw DbError(ErrorCategory::Connection,
                      "the database server " + server + " did not answer within " + std::to_string(connectTimeout) +
                          " s (" + e.Message() + ")",
                      std::string(context), e.GdsCode(), e.SqlCode(), e.SqlState());
    }
}

void ThrowUsage(const std::string& message, std::string_view sql) {
    throw DbError(ErrorCategory::Usage, message, std::string(sql));
}

void ThrowData(const std::string& message, std::string_view sql) {
    throw DbError(ErrorCategory::Data, message, std::string(sql));
}

Xpb::Xpb(unsigned kind, Status& status) : status_(status) {
    b_ = Util()->getXpbBuilder(&status_, kind, nullptr, 0);
    status_.Check();
}

Xpb& Xpb::Tag(unsigned char tag) {
    b_->insertTag(&status_, tag);
    status_.Check();
    return *this;
}

Xpb& Xpb::Str(unsigned char tag, std::string_view value) {
    b_->insertBytes(&status_, tag, value.data(), static_cast<unsigned>(value.size()));
    status_.Check();
    return *this;
}

Xpb& Xpb::Int(unsigned char tag, int value) {
    b_->insertInt(&status_, tag, value);
    status_.Check();
    return *this;
}

const unsigned char* Xpb::Buffer() {
    auto* p = b_->getBuffer(&status_);
    status_.Check();
    return p;
}

unsigned Xpb::Length() {
    unsigned n = b_->getBufferLength(&status_);
    status_.Check();
    return n;
}

double ToTDateTime(std::int64_t iscDate, std::int64_t iscTime) {
    const std::int64_t days = iscDate - kIscDateOffset;
    const double frac = static_cast<double>(iscTime) / static_cast<double>(kTimeUnitsPerDay);
    return days >= 0 ? static_cast<double>(days) + frac : static_cast<double>(days) - frac;
}

void FromTDateTime(double value, ISC_DATE& date, ISC_TIME& time, std::string_view sql) {
    // 0001-01-01 and 9999-12-31 as TDateTime days.
    constexpr double kMin = -693593.0, kMax = 2958466.0;
    if (!std::isfinite(value) || value <= kMin - 1.0 || value >= kMax)
        ThrowData("date out of range (years 1 to 9999)", sql);
    double whole = std::trunc(value);
    auto days = static_cast<std::int64_t>(whole);
    auto t = std::llround(std::fabs(value - whole) * static_cast<double>(kTimeUnitsPerDay));
    if (t >= kTimeUnitsPerDay) {  // rounded up to midnight: the next day
        t -= kTimeUnitsPerDay;
        ++days;
    }
    if (days < static_cast<std::int64_t>(kMin) || days >= static_cast<std::int64_t>(kMax))
        ThrowData("date out of range (years 1 to 9999)", sql);
    date = static_cast<ISC_DATE>(days + kIscDateOffset);
    time = static_cast<ISC_TIME>(t);
}

}  // namespace zel::db::internal
