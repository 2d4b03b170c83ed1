#pragma once
// An attachment to a Firebird database: the embedded engine for a plain path,
// the server over TCP for "host:path", "host/port:path" or "host/port:alias".
#include <memory>
#include <string>
#include <typeinfo>

#include "platform/db/DbError.h"

namespace zel::db {

struct ConnectionParams {
    std::string database;       // "/data/az.fdb" (embedded) or "server/3050:alias" (server)
    std::string user = "SYSDBA";
    std::string password;       // ignored by the embedded engine
    std::string role;
    std::string charset = "UTF8";
    // Seconds a transaction waits for a row or object another transaction holds
    // before it fails with a lock time-out (ErrorCategory::Conflict, the statement
    // named): a workstation that keeps a record locked never holds the others
    // still. 0 waits as long as it takes.
    int lockTimeout = 60;
    // Seconds a server has to answer a new connection; one that takes it and says
    // nothing fails the attach, naming the server. The embedded engine ignores it.
    int connectTimeout = 30;
};

namespace internal { struct ConnectionImpl; }

// Owns the attachment; not copyable, movable. Transactions and statements share
// it: the attachment ends when the connection and all of them are gone, or at
// Close() (which refuses while a transaction is active). One thread at a time.
class Connection {
public:
    Connection();
    explicit Connection(const ConnectionParams& params);
    ~Connection();
    Connection(Connection&&) noexcept;
    Connection& operator=(Connection&&) noexcept;

    // Creates a new database (character set UTF8, dialect 3) and stays attached to it.
    static Connection Create(const ConnectionParams& params, int pageSize = 8192);

    void Open(const ConnectionParams& params);
    void Close();
    bool IsOpen() const;
    // True for a plain path opened by the engine inside this process.
    bool IsEmbedded() const;
    const ConnectionParams& Params() const;

    // Removes the database file; the connection is closed afterwards.
    void DropDatabase();
    // Attachments to this database that the current user may see (MON$ATTACHMENTS).
    int AttachmentCount();

    // The attachment's object of type T (Transaction::AttachmentLocal).
    template <class T>
    T& AttachmentLocal() {
        std::shared_ptr<void>& slot = AttachmentSlot(typeid(T));
        if (!slot) slot = std::make_shared<T>();
        return *static_cast<T*>(slot.get());
    }

    internal::ConnectionImpl& Impl() const;
    const std::shared_ptr<internal::ConnectionImpl>& Shared() const;

private:
    std::shared_ptr<void>& AttachmentSlot(const std::type_info& type);

    std::shared_ptr<internal::ConnectionImpl> impl_;
};

// True when a database string names a server ("host:path", "host/port:alias")
// rather than a local file.
bool IsServerDatabase(const std::string& database);

}  // namespace zel::db
