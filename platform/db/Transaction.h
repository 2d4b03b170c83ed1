#pragma once
// A unit of work: read committed, record version, wait on locks. Commit or
// Rollback end it; the destructor rolls back what was not committed. Statements
// prepared in it fail cleanly (DbError, Usage) once it has ended.
#include <cstdint>
#include <memory>
#include <string_view>
#include <typeinfo>

#include "platform/db/Connection.h"
#include "platform/db/Value.h"

namespace zel::db {

namespace internal { struct TransactionImpl; }

enum class TransactionAccess { ReadWrite, ReadOnly };

class Transaction {
public:
    explicit Transaction(Connection& connection, TransactionAccess access = TransactionAccess::ReadWrite);
    // `lockTimeout` seconds (above 0) bound each wait for a locked row in place of
    // the connection's setting: the caller that must answer within a time.
    Transaction(Connection& connection, TransactionAccess access, int lockTimeout);
    ~Transaction();  // rolls back if still active; never throws
    Transaction(Transaction&&) noexcept;
    Transaction& operator=(Transaction&&) = delete;
    Transaction(const Transaction&) = delete;

    void Commit();    // a hard commit: the transaction ends
    // Makes the work so far durable and keeps the transaction open (its snapshot
    // and cursors go on). Only where a long writer must not lose finished rows.
    void CommitRetaining();
    void Rollback();
    // The first phase of a two-phase commit: the engine promises that Commit will
    // succeed. Run on every transaction of a unit that spans databases before
    // committing any of them; Commit or Rollback (or the destructor) ends it.
    void Prepare();
    bool IsActive() const;
    // The statements of this transaction are kept prepared on the connection when
    // they end, and a later statement of the same text in any such transaction of
    // the connection reuses them: for work that runs the same statements again and
    // again (a document save). Data definition is never kept, and preparing some
    // on the connection drops what is kept.
    void ReusePrepared();

    // Prepares and runs one statement; returns the rows it affected.
    std::uint64_t Execute(std::string_view sql, const Params& params = {});

    // An object of type T kept with the attachment until it detaches, made on first
    // use: state a program keeps per connection (a cache of reference rows),
    // reached from any transaction of it. One thread at a time, as the connection.
    template <class T>
    T& AttachmentLocal() {
        std::shared_ptr<void>& slot = AttachmentSlot(typeid(T));
        if (!slot) slot = std::make_shared<T>();
        return *static_cast<T*>(slot.get());
    }

    const std::shared_ptr<internal::TransactionImpl>& Impl() const;

private:
    std::shared_ptr<void>& AttachmentSlot(const std::type_info& type);

    std::shared_ptr<internal::TransactionImpl> impl_;
};

}  // namespace zel::db
