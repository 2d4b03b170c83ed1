/*
 * Starts and ends engine transactions, keeping their state in a shared TransactionImpl. A
 * read-write transaction starts in the constructor; a read-only one stores its parameter block
 * there, and Handle() starts it on first need. Engine calls report through the connection's one
 * status object, so each result is checked before the next call. Ended() drops the handle and
 * lowers the connection's count of active transactions.
 */
#include "platform/db/Transaction.h"

#include "platform/db/Statement.h"
#include "platform/db/internal/Impl.h"

namespace zel::db {

Transaction::Transaction(Connection& connection, TransactionAccess access) : Transaction(connection, access, 0) {}

Transaction::Transaction(Connection& connection, TransactionAccess access, int lockTimeout)
    : impl_(std::make_shared<internal::TransactionImpl>()) {
    auto& c = connection.Impl();
    auto* att = c.Attachment();
    internal::Xpb tpb(Firebird::IXpbBuilder::TPB, c.status);
    tpb.Tag(access == TransactionAccess::ReadOnly ? isc_tpb_read : isc_tpb_write)
        .Tag(isc_tpb_read_committed)
        .Tag(isc_tpb_rec_version)
        .Tag(isc_tpb_wait);
    // A value of 0 or below falls back to the connection's setting; if that is not above 0 either,
    // no limit is sent and waits are unbounded.
    const int attesa = lockTimeout > 0 ? lockTimeout : c.params.lockTimeout;
    if (attesa > 0) tpb.Int(isc_tpb_lock_timeout, attesa);
    if (access == TransactionAccess::ReadOnly) {
        impl_->pendingTpb.assign(tpb.Buffer(), tpb.Buffer() + tpb.Length());
    } else {
        impl_->tra = att->startTransaction(&c.status, tpb.Length(), tpb.Buffer());
        c.status.Check();
    }
    // Reached only if the steps above did not throw, so a failed start leaves the connection's
    // count untouched.
    impl_->conn = connection.Shared();
    impl_->active = true;
    ++c.activeTransactions;
}

Transaction::~Transaction() {
    if (!impl_ || !impl_->active) return;
    if (!impl_->tra) {
        impl_->Ended();
        return;
    }
    auto& st = impl_->conn->status;
    impl_->tra->rollback(&st);
    if (st.Failed()) {
        // Clears the error, as the connection's later calls use the same status object.
        st.Wrapper().init();
        impl_->tra->release();  // a lost connection: nothing left to undo
    }
    impl_->Ended();
}

Transaction::Transaction(Transaction&&) noexcept = default;

void Transaction::Commit() {
    if (impl_ && impl_->active && !impl_->tra) {
        impl_->Ended();  // never started: nothing to commit
        return;
    }
    auto* tra = impl_->Handle();
    auto& st = impl_->conn->status;
    tra->commit(&st);
    st.Check();
    // Comes after Check(): a failed commit throws with the transaction still active, so it can
    // still be rolled back, by the destructor at the latest.
    impl_->Ended();
}

void Transaction::CommitRetaining() {
    auto* tra = impl_->Handle();
    auto& st = impl_->conn->status;
    tra->commitRetaining(&st);
    st.Check();
}

void Transaction::Rollback() {
    if (impl_ && impl_->active && !impl_->tra) {
        impl_->Ended();
        return;
    }
    auto* tra = impl_->Handle();
    auto& st = impl_->conn->status;
    tra->rollback(&st);
    st.Check();
    impl_->Ended();
}

void Transaction::Prepare() {
    auto* tra = impl_->Handle();
    auto& st = impl_->conn->status;
    // Does not call Ended(): the transaction stays active until Commit or Rollback.
    tra->prepare(&st, 0, nullptr);
    st.Check();
}

void Transaction::ReusePrepared() { impl_->reusePrepared = true; }

bool Transaction::IsActive() const { return impl_ && impl_->active; }

std::uint64_t Transaction::Execute(std::string_view sql, const Params& params) {
    Statement st(*this, sql);
    st.Bind(params);
    st.Execute();
    return st.RowsAffected();
}

std::shared_ptr<void>& Transaction::AttachmentSlot(const std::type_info& type) {
    const auto& impl = Impl();
    if (!impl->conn || !impl->conn->att) internal::ThrowUsage("the connection is closed");
    return impl->conn->locals[std::type_index(type)];
}

const std::shared_ptr<internal::TransactionImpl>& Transaction::Impl() const {
    if (!impl_) internal::ThrowUsage("the transaction was moved from");
    return impl_;
}

}  // namespace zel::db
