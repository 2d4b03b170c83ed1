/*
 * Opens, creates, shares and closes a Firebird attachment. The database string decides the route:
 * IsServerDatabase picks the embedded engine or the network client, FillDpb writes that choice
 * into the parameter block, and Open or Create attaches with it. The attachment lives in a
 * ConnectionImpl held by shared pointer, which Shared hands out so that others can keep it alive.
 * Errors are collected in the status object of that ConnectionImpl, so a call into the engine is
 * followed by a status check before its result counts.
 */
#include "platform/db/Connection.h"

#include "platform/db/Statement.h"
#include "platform/db/Transaction.h"
#include "platform/db/internal/Impl.h"

namespace zel::db {

using internal::ConnectionImpl;

// Example: "srv/3050:az" gives the host "srv/3050" with one slash and text on both sides, so it is
// a server. "a/b/c:x" has a second slash before the colon and counts as a local path, as does
// "/3050:az".
bool IsServerDatabase(const std::string& database) {
    // "host:path" or "host/port:path"; a local path starts with '/' or '.', or has
    // no colon; "C:..." is a drive letter, not a host.
    if (database.empty() || database[0] == '/' || database[0] == '.') return false;
    const auto colon = database.find(':');
    if (colon == std::string::npos || colon < 2) return false;
    const std::string host = database.substr(0, colon);
    const auto slash = host.find('/');
    if (slash == std::string::npos) return true;
    return slash > 0 && slash + 1 < host.size() && host.find('/', slash + 1) == std::string::npos;
}

namespace {

// The embedded engine for a path, the network client for a server: never the
// other one as a silent fallback (a path held by a local server must fail, not
// reach that server through the loopback provider).
void FillDpb(internal::Xpb& dpb, const ConnectionParams& p, bool embedded) {
    dpb.Tag(isc_dpb_utf8_filename);  // paths are UTF-8 whatever the process locale
    dpb.Str(isc_dpb_user_name, p.user);
    if (!p.password.empty()) dpb.Str(isc_dpb_password, p.password);
    if (!p.role.empty()) dpb.Str(isc_dpb_sql_role_name, p.role);
    dpb.Str(isc_dpb_lc_ctype, p.charset.empty() ? "UTF8" : p.charset);
    dpb.Str(isc_dpb_config, embedded ? "Providers=Engine12" : "Providers=Remote");
    // A timeout of 0 or less is left out of the block, so the client library's own default
    // applies.
    if (!embedded && p.connectTimeout > 0) dpb.Int(isc_dpb_connect_timeout, p.connectTimeout);
}

// "host/port" of "host/port:path".
std::string ServerOf(const std::string& database) { return database.substr(0, database.find(':')); }

}  // namespace

Connection::Connection() : impl_(std::make_shared<ConnectionImpl>()) {}

Connection::Connection(const ConnectionParams& params) : Connection() { Open(params); }

Connection::~Connection() = default;

Connection::Connection(Connection&&) noexcept = default;

Connection& Connection::operator=(Connection&& other) noexcept {
    if (this != &other) {
        // The old ConnectionImpl is released, not closed through Close(), so active transactions
        // raise no error here. The source is left with a null impl_, which Impl() and IsOpen()
        // test for.
        impl_ = std::move(other.impl_);
    }
    return *this;
}

void Connection::Open(const ConnectionParams& params) {
    if (impl_ && impl_->att) Close();
    impl_ = std::make_shared<ConnectionImpl>();  // transactions of the old attachment keep theirs
    if (params.database.empty()) internal::ThrowUsage("no database given");
    auto& c = *impl_;
    const bool embedded = !IsServerDatabase(params.database);
    internal::Xpb dpb(Firebird::IXpbBuilder::DPB, c.status);
    FillDpb(dpb, params, embedded);
    const auto start = std::chrono::steady_clock::now();
    c.att = internal::Provider()->attachDatabase(&c.status, params.database.c_str(), dpb.Length(), dpb.Buffer());
    // CheckAttach comes before the general check and gets the start time, the limit and the
    // server's name, which the plain status check does not have.
    if (!embedded) internal::CheckAttach(c.status, start, params.connectTimeout, ServerOf(params.database));
    c.status.Check();
    // Recorded after the checks, so a failed attach leaves the defaults in the new ConnectionImpl.
    c.params = params;
    c.embedded = embedded;
}

Connection Connection::Create(const ConnectionParams& params, int pageSize) {
    if (params.database.empty()) internal::ThrowUsage("no database given");
    Connection conn;
    // The default constructor has already made the ConnectionImpl, so it is filled in place. If a
    // check throws, the local connection goes with it and the caller gets nothing half open.
    auto& c = *conn.impl_;
    const bool embedded = !IsServerDatabase(params.database);
    internal::Xpb dpb(Firebird::IXpbBuilder::DPB, c.status);
    FillDpb(dpb, params, embedded);
    dpb.Int(isc_dpb_page_size, pageSize);
    dpb.Int(isc_dpb_sql_dialect, 3);
    dpb.Str(isc_dpb_set_db_charset, "UTF8");
    const auto start = std::chrono::steady_clock::now();
    c.att = internal::Provider()->createDatabase(&c.status, params.database.c_str(), dpb.Length(), dpb.Buffer());
    if (!embedded) internal::CheckAttach(c.status, start, params.connectTimeout, ServerOf(params.database));
    c.status.Check();
    c.params = params;
    c.embedded = embedded;
    return conn;
}

void Connection::Close() {
    if (!impl_ || !impl_->att) return;
    auto& c = *impl_;
    // The check comes before the detach, so a refused Close leaves the connection usable.
    if (c.activeTransactions > 0)
        internal::ThrowUsage("cannot close the connection: " + std::to_string(c.activeTransactions) +
                             " transaction(s) still active");
    c.att->detach(&c.status);
    c.status.Check();
    // Cleared after a successful detach only. If Check throws, att stays set and IsOpen() remains
    // true.
    c.att = nullptr;
}

bool Connection::IsOpen() const { return impl_ && impl_->att; }
bool Connection::IsEmbedded() const { return impl_ && impl_->embedded; }

const ConnectionParams& Connection::Params() const { return impl_->params; }

internal::ConnectionImpl& Connection::Impl() const {
    if (!impl_) internal::ThrowUsage("the connection was moved from");
    return *impl_;
}

const std::shared_ptr<internal::ConnectionImpl>& Connection::Shared() const {
    // Called for its check alone: it throws when the connection was moved from, so the returned
    // pointer is not null.
    Impl();
    return impl_;
}

void Connection::DropDatabase() {
    auto& c = Impl();
    auto* att = c.Attachment();
    att->dropDatabase(&c.status);
    c.status.Check();
    c.att = nullptr;
}

int Connection::AttachmentCount() {
    Transaction tr(*this, TransactionAccess::ReadOnly);
    Statement st(tr, "select count(*) from mon$attachments where mon$system_flag = 0");
    // A count without grouping yields exactly one row, so the result of Next needs no test.
    st.Next();
    return st.GetInt(0);
}

std::shared_ptr<void>& Connection::AttachmentSlot(const std::type_info& type) {
    if (!impl_ || !impl_->att) internal::ThrowUsage("the connection is closed");
    // The first request for a type creates an empty slot, which AttachmentLocal then fills. The
    // slots belong to the ConnectionImpl, so Open, which makes a new one, starts with none.
    return impl_->locals[std::type_index(type)];
}

}  // namespace zel::db
