#include "platform/db/internal/Fb.h"

#include <sys/stat.h>
#include <unistd.h>
#include <pwd.h>

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <mutex>
#include <vector>

namespace zel::db::internal {

namespace {

// The embedded engine keeps its lock files in FIREBIRD_LOCK (default /tmp/firebird,
// owned by the server's account). A process that may not write there, or that is
// not the server's account, gets a folder of its own user, so that the embedded
// engine works on a fresh machine and never leaves files the server cannot open.
// Sharing is safe: the engine opens each database file exclusively.
void PrepareEmbeddedEnvironment() {
    if (const char* lock = std::getenv("FIREBIRD_LOCK"); lock && *lock) return;
    const uid_t uid = ::geteuid();
    if (const passwd* fb = ::getpwnam("firebird"); fb && fb->pw_uid == uid) return;
    const char* tmp = std::getenv("TMPDIR");
    std::string dir = std::string(tmp && *tmp ? tmp : "/tmp") + "/zelvora-firebird-" + std::to_string(uid);
    if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) return;  // the engine reports its own error
    struct stat st{};
    if (::lstat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != uid) return;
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
