#pragma once
// Firebird's services: backup and restore (gbak format), the users of the
// security database, database statistics. The embedded engine serves them in
// this process; a server serves them over TCP. Paths are as the serving engine
// sees them (for a server: files on its machine, writable by its account).
//
// Users live in the engine's security database. On the embedded engine this is
// the machine's security3.fdb: it needs write access to it and fails while a
// server holds it; the network roles manage users through the server.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/db/DbError.h"

namespace zel::db {

struct ServiceParams {
    std::string server;  // "" = embedded engine; "host" or "host/port" = server
    std::string user = "SYSDBA";
    std::string password;
    int connectTimeout = 30;  // seconds a server has to answer a new session
    // Seconds a running action may go without a word from the engine (backup and
    // restore report each table as they go) before it fails, naming the action: a
    // service held by a lock, a file or a stalled engine never holds the caller.
    int patience = 300;
};

struct UserInfo {
    std::string name;
    std::string password;  // write only: never listed back
    std::string firstName;
    std::string middleName;
    std::string lastName;
    bool admin = false;
};

// Fields left empty in a modification keep their stored value.
struct UserChange {
    std::string name;
    std::optional<std::string> password;
    std::optional<std::string> firstName;
    std::optional<std::string> middleName;
    std::optional<std::string> lastName;
    std::optional<bool> admin;
};

struct BackupOptions {
    bool noGarbageCollect = false;  // skip the sweep while reading: faster, same content
};

namespace internal { struct ServiceImpl; }

class ServiceManager {
public:
    explicit ServiceManager(const ServiceParams& params);
    ~ServiceManager();
    ServiceManager(ServiceManager&&) noexcept;
    ServiceManager& operator=(ServiceManager&&) noexcept;

    // Both wait until the engine has finished (bounded by the patience) and raise DbError on failure.
    void Backup(const std::string& database, const std::string& backupFile);
    void Backup(const std::string& database, const std::string& backupFile, const BackupOptions& options);
    // Into a new file; `replace` overwrites an existing database. pageSize 0 keeps the backup's.
    void Restore(const std::string& backupFile, const std::string& database, bool replace = false, int pageSize = 0);

    // The serving engine's version text ("LI-V3.0.11.33703 Firebird 3.0").
    std::string ServerVersion();

    // The header page statistics as the engine prints them (one text).
    std::string DatabaseStatistics(const std::string& database);

    void AddUser(const UserInfo& user);
    void ModifyUser(const UserChange& change);
    void DeleteUser(const std::string& name);
    std::vector<UserInfo> Users();

private:
    std::unique_ptr<internal::ServiceImpl> impl_;
};

}  // namespace zel::db
