/*
 * Stores log messages and their exception chains in SQLite from the sink's worker loop. The loop
 * takes bursts of queued tasks, opens a connection with its prepared statements and a session row
 * for the first one, and runs each burst in one transaction. Each task receives the connection's
 * statement set, with which OnParallelLog writes the exception rows first and then the entry that
 * points to them. A failure drops the connection, so the next try starts a new session. Apart from
 * that, a mutex-guarded process-wide root decides which path the LOGX variable hands to child
 * processes.
 */
#include "libs/foundation/hosting/ZelXDK.Logging.Sinks.Relational.h"

#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <mutex>

#include "libs/foundation/text/ZelXDK.Json.h"
#include "platform/core/Format.h"
#include "platform/db/Sqlite.h"

namespace ZelXDK::Logging::Sinks::Relational {

namespace fs = std::filesystem;
using zel::db::SqliteDatabase;
using zel::db::SqliteStatement;
using zel::db::Value;

namespace {

std::string ExeName() {
    std::error_code ec;
    auto path = fs::read_symlink("/proc/self/exe", ec);
    return ec ? std::string("program") : path.stem().string();
}

// LOGX as the process found it, given back when a non-inheritable root takes over.
const std::string& InitialLogx() {
    static const std::string value = [] {
        const char* v = std::getenv("LOGX");
        return std::string(v ? v : "");
    }();
    return value;
}
// Forces the reading of LOGX during static initialization. Without it the first call would come
// from Publish, possibly after an earlier root had already overwritten the variable, and the value
// to give back would be lost.
const bool initialLogxTaken = (InitialLogx(), true);
// Messages carry their exception in the structured form this sink stores.
const bool captureInstalled = (Json::TIJsonInterpolatedException::InstallAsLogCapture(), true);

// Guards g_root and g_rootRaw, and is also held around Publish, so that LOGX and the registered
// root change together.
std::mutex g_rootLock;
std::weak_ptr<TIRelationalLogger> g_root;
// Compared by address in the destructor, where the weak pointer can no longer be locked.
const TIRelationalLogger* g_rootRaw = nullptr;

// The caller holds g_rootLock. A root that is not inheritable puts back the value from process
// start; an empty one is removed rather than set to an empty string.
void Publish(const TIRelationalLoggerOptions& options) {
    if (options.GetInheritable())
        ::setenv("LOGX", options.GetPath().c_str(), 1);
    else if (InitialLogx().empty())
        ::unsetenv("LOGX");
    else
        ::setenv("LOGX", InitialLogx().c_str(), 1);
}

std::int64_t MillisSinceEpoch(const Text::TUtcDateTime& t) {
    // Val counts days, with the time of day as the fraction: 25569.5 gives 0.5 day, which is
    // 43200000 ms. Rounding matters because a fraction of a day is seldom exact in a double, and
    // truncation could lose a millisecond.
    return std::llround((t.AsUtc().Val - 25569.0) * zel::MSecsPerDay);  // 25569 = 1970-01-01
}
std::int64_t NowMillis() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

Value Opt(const std::optional<std::int64_t>& v) { return v ? Value(*v) : Value(); }

// The prepared statements of one connection, and the open session.
struct TRelationalLoggerTransaction {
    std::int64_t IdSession = 0;
    // Shared by every task on the connection, so whoever uses a statement must leave it reset for
    // the next user.
    SqliteStatement entry, exClass, exception, exData;
    std::shared_ptr<IRelationalLoggerSerializer> serializer;
};

// Runs an INSERT ... RETURNING id that must yield exactly one row. The second Step proves there is
// no other row and lets the statement finish; Reset makes it ready for the next message. An insert
// that was ignored returns no row and so raises here.
std::int64_t ReturnedId(SqliteStatement& st) {
    if (!st.Step()) throw SysUtils::EInvalidOperation("Assertion failure");
    std::int64_t id = st.GetInt64(0);
    if (st.Step()) throw SysUtils::EInvalidOperation("Assertion failure");
    st.Reset();
    return id;
}

// Writes one exception with its classes, inner exceptions and data, and returns its row id, or
// nothing for null. It calls itself for the inner exception, so the depth of recursion equals the
// length of the chain.
std::optional<std::int64_t> WriteException(TRelationalLoggerTransaction& tx, const Json::IJsonInterpolatedExceptionPtr& e) {
    if (!e) return std::nullopt;
    auto classes = e->GetClassHierarchy();  // own class first
    // The exception row refers to its class by name, so at least the own class needs a row.
    if (classes.empty()) classes.push_back(e->QualifiedClassName());
    // Walks from the base class down, so that each parent_fqdn names a row already written. For
    // {A, B, C}, own class first, it writes C without parent, then B with parent C, then A with
    // parent B. Classes already known to the session are skipped by the INSERT OR IGNORE.
    for (std::size_t i = classes.size(); i-- > 0;) {
        tx.exClass.ClearBindings();
        tx.exClass.Bind(":idSession", Value(tx.IdSession))
            .Bind(":fqdn", Value(classes[i]))
            .Bind(":parentFqdn", i + 1 < classes.size() ? Value(classes[i + 1]) : Value());
        tx.exClass.Execute();
        tx.exClass.Reset();
    }
    // Must come before the bindings below: the inner call uses the same prepared statement and
    // would overwrite them. It also supplies the id to refer to: if the inner exception gets id 7,
    // the outer row carries id_inner 7.
    const auto idInner = WriteException(tx, e->GetInnerException());
    tx.exception.ClearBindings();
    tx.exception.Bind(":idSession", Value(tx.IdSession))
        .Bind(":classFqdn", Value(e->QualifiedClassName()))
        .Bind(":idInner", Opt(idInner))
        .Bind(":message", Value(e->GetMessage()))
        .Bind(":stackTrace", Value(e->GetStackTrace()))
        .Bind(":source", Value(e->GetSource()))
        .Bind(":hresult", Value(std::int64_t{0}))
        .Bind(":asString", Value(e->ToString()));
    const std::int64_t idEx = ReturnedId(tx.exception);
    if (auto data = e->GetData()) {
        // Gathered in a map first because the serializer decides which keys a data item produces;
        // a key written twice keeps its last value.
        std::map<std::string, std::optional<TRBinaryData>> rows;
        for (const auto& [name, value] : *data) tx.serializer->Serialize(rows, name, value);
        for (const auto& [key, bin] : rows) {
            tx.exData.ClearBindings();
            tx.exData.Bind(":idEx", Value(idEx)).Bind(":key", Value(key));
            if (bin) {
                tx.exData.Bind(":data", Value(zel::db::Bytes(bin->Data)))
                    .Bind(":dataKind", Value(static_cast<std::int64_t>(bin->DataKind)));
            } else {
                // The NULL kind is accepted although the column is NOT NULL: INSERT OR REPLACE
                // makes SQLite put the column default, 0, in its place. With a plain INSERT the
                // row would fail.
                tx.exData.Bind(":data", Value()).Bind(":dataKind", Value());
            }
            tx.exData.Execute();
            tx.exData.Reset();
        }
    }
    return idEx;
}

}  // namespace

// ---- Serializer --------------------------------------------------------------------------

std::shared_ptr<TIRelationalLoggerSerializer> TIRelationalLoggerSerializer::Default() {
    static const auto instance = std::make_shared<TIRelationalLoggerSerializer>();
    return instance;
}

// Adds one entry under the item's name. A null element keeps its key with no data, so the stored
// row still shows that the item existed. A string is stored as its bare text and anything else as
// JSON, so the string 42 and the number 42 have the same bytes and differ in DataKind, 1 against
// 100.
void TIRelationalLoggerSerializer::Serialize(std::map<std::string, std::optional<TRBinaryData>>& data,
                                             const std::string& name, const Text::Json::IJsonElementPtr& value) const {
    if (!value) {
        data[name] = std::nullopt;
        return;
    }
    TRBinaryData bin;
    std::string text;
    if (value->IsJsString()) {
        text = std::dynamic_pointer_cast<Text::Json::IJsonValue>(value)->GetAsString();
        bin.DataKind = 1;
    } else {
        text = value->ToJson();
        bin.DataKind = 100;
    }
    bin.Data.assign(text.begin(), text.end());
    data[name] = std::move(bin);
}

// ---- Options -----------------------------------------------------------------------------

TIRelationalLoggerOptions::TIRelationalLoggerOptions() : TIRelationalLoggerOptions(GetDefaultPath()) {}

TIRelationalLoggerOptions::TIRelationalLoggerOptions(const std::string& path)
    : _sessionName(ExeName()), _serializer(TIRelationalLoggerSerializer::Default()) {
    // Goes through the setter so that the path is made absolute here as well; the object is still
    // writable at this point.
    SetPath(path);
}

// The read-only mark is left out on purpose of the copied members: a copy of options already used
// by a sink can be changed again.
TIRelationalLoggerOptions::TIRelationalLoggerOptions(const TIRelationalLoggerOptions& copyFrom)
    : _path(copyFrom._path),
      _sessionName(copyFrom._sessionName),
      _inheritable(copyFrom._inheritable),
      _serializer(copyFrom._serializer) {}

void TIRelationalLoggerOptions::CheckWritable(const char* property) const {
    if (_readOnly)
        throw SysUtils::EArgumentException(
            zel::Format("Tentativo di modifica della proprietà `%s` di un'istanza `%s` in sola lettura.",
                        {property, "TIRelationalLoggerOptions"}));
}

void TIRelationalLoggerOptions::SetPath(const std::string& value) {
    CheckWritable("Path");
    // A relative path is fixed against the current folder at the time of the call, so a later
    // change of folder, or a child started elsewhere, still reaches the same file. With /srv/app
    // as current folder, Logs/../a.logx becomes /srv/app/a.logx.
    _path = (value.empty() || value == ":memory:") ? value : fs::absolute(value).lexically_normal().string();
}
void TIRelationalLoggerOptions::SetSessionName(const std::string& value) {
    CheckWritable("SessionName");
    _sessionName = value;
}
void TIRelationalLoggerOptions::SetInheritable(bool value) {
    CheckWritable("Inheritable");
    _inheritable = value;
}
void TIRelationalLoggerOptions::SetSerializer(std::shared_ptr<IRelationalLoggerSerializer> value) {
    CheckWritable("Serializer");
    _serializer = std::move(value);
}

std::string TIRelationalLoggerOptions::GetInheritedPath() {
    const char* v = std::getenv("LOGX");
    return v ? v : "";
}

std::string TIRelationalLoggerOptions::GetDefaultPath() {
    std::string path = GetInheritedPath();
    // An empty LOGX counts as not set.
    return path.empty() ? (fs::path("Logs") / (ExeName() + ".logx")).string() : path;
}

// ---- Sink --------------------------------------------------------------------------------

const char* TIRelationalLogger::SchemaScript() {
    // Runs on every open, also on a file other processes already use, hence IF NOT EXISTS
    // throughout. For the same reason a column changed here does not reach tables that exist
    // already. Class rows are keyed by session and name, so each session holds its own copy of the
    // class tree.
    return R"SQL(CREATE TABLE IF NOT EXISTS Sessions (
  id INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT,
  name TEXT NOT NULL,
  started_at INTEGER NOT NULL,
  closed_at INTEGER
);
CREATE TABLE IF NOT EXISTS SessionsData (
  id_session INTEGER NOT NULL,
  "key" TEXT NOT NULL,
  data BLOB,
  data_type BLOB NOT NULL DEFAULT(0),
  CONSTRAINT SessionsData_PK PRIMARY KEY (id_session, "key"),
  CONSTRAINT SessionsData_FK FOREIGN KEY (id_session) REFERENCES Sessions(id) ON DELETE CASCADE ON UPDATE CASCADE
);
CREATE TABLE IF NOT EXISTS ExceptionsClasses (
  id_session INTEGER NOT NULL,
  fqdn TEXT NOT NULL,
  parent_fqdn TEXT,
  CONSTRAINT ExceptionsClasses_PK PRIMARY KEY (id_session, fqdn),
  CONSTRAINT ExceptionsClasses_FK FOREIGN KEY (id_session) REFERENCES Sessions(id) ON DELETE CASCADE ON UPDATE CASCADE,
  CONSTRAINT ExceptionsClasses_FK_2 FOREIGN KEY (id_session, parent_fqdn) REFERENCES ExceptionsClasses(id_session, fqdn) ON DELETE CASCADE ON UPDATE CASCADE
) WITHOUT ROWID;
CREATE TABLE IF NOT EXISTS Exceptions (
  id INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT,
  id_session INTEGER NOT NULL,
  class_fqdn TEXT NOT NULL,
  id_inner INTEGER,
  message TEXT,
  stack_trace TEXT,
  source TEXT,
  hresult INTEGER,
  as_string TEXT,
  CONSTRAINT Exceptions_FK FOREIGN KEY (id_session, class_fqdn) REFERENCES ExceptionsClasses(id_session, fqdn) ON DELETE CASCADE ON UPDATE CASCADE,
  CONSTRAINT Exceptions_FK_2 FOREIGN KEY (id_inner) REFERENCES Exceptions(id) ON DELETE CASCADE ON UPDATE CASCADE
);
CREATE TABLE IF NOT EXISTS ExceptionsData (
  id_ex INTEGER NOT NULL,
  "key" TEXT NOT NULL,
  "data" BLOB,
  data_kind INTEGER NOT NULL DEFAULT(0),
  CONSTRAINT ExceptionsData_PK PRIMARY KEY (id_ex, "key"),
  CONSTRAINT ExceptionsData_FK FOREIGN KEY (id_ex) REFERENCES Exceptions(id) ON DELETE CASCADE ON UPDATE CASCADE
);
CREATE TABLE IF NOT EXISTS EntriesScopes (
  id_session INTEGER NOT NULL,
  id INTEGER NOT NULL,
  "timestamp" INTEGER NOT NULL,
  name TEXT,
  CONSTRAINT EntriesScopes_PK PRIMARY KEY (id_session, id),
  CONSTRAINT EntriesScopes_FK FOREIGN KEY (id_session) REFERENCES Sessions(id) ON DELETE CASCADE ON UPDATE CASCADE
) WITHOUT ROWID;
CREATE TABLE IF NOT EXISTS Entries (
  id INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT,
  id_session INTEGER NOT NULL,
  level INTEGER NOT NULL,
  "timestamp" INTEGER NOT NULL,
  source TEXT NOT NULL,
  message TEXT NOT NULL,
  id_scope INTEGER,
  id_ex INTEGER,
  CONSTRAINT Entries_FK FOREIGN KEY (id_session) REFERENCES Sessions(id) ON DELETE CASCADE ON UPDATE CASCADE,
  CONSTRAINT Entries_FK_2 FOREIGN KEY (id_session, id_scope) REFERENCES EntriesScopes(id_session, id) ON DELETE CASCADE ON UPDATE CASCADE,
  CONSTRAINT Entries_FK_3 FOREIGN KEY (id_ex) REFERENCES Exceptions(id) ON DELETE CASCADE ON UPDATE CASCADE
);
CREATE TABLE IF NOT EXISTS EntriesArgs (
  id_entry INTEGER NOT NULL,
  "key" TEXT NOT NULL,
  data BLOB,
  data_kind INTEGER,
  CONSTRAINT EntriesArgs_PK PRIMARY KEY (id_entry, "key"),
  CONSTRAINT EntriesArgs_FK FOREIGN KEY (id_entry) REFERENCES Entries(id) ON DELETE CASCADE ON UPDATE CASCADE
);
)SQL";
}

TIRelationalLogger::TIRelationalLogger(std::shared_ptr<TIRelationalLoggerOptions> options)
    : _options(options ? std::move(options) : std::make_shared<TIRelationalLoggerOptions>()) {
    // The object is shared with the caller, who from here on gets an exception from its setters.
    // The published path and the one the worker opens later therefore stay the same.
    _options->MakeReadOnly();
    std::lock_guard lock(g_rootLock);
    // The first sink becomes the root; later ones leave both the root and LOGX alone.
    if (!g_rootRaw) {
        g_rootRaw = this;
        Publish(*_options);
        // The weak reference is set by GetRoot's callers through SetRoot or on
        // first GetRoot: a constructor cannot hand out a shared_ptr to itself.
    }
}

TIRelationalLogger::~TIRelationalLogger() {
    {
        // The inner block ends the lock before Close, so closing the sink does not hold up other
        // users of the root.
        std::lock_guard lock(g_rootLock);
        if (g_rootRaw == this) {
            g_rootRaw = nullptr;
            g_root.reset();
        }
    }
    // Called here and not left to the base class, because the overrides and _options that the
    // worker uses are gone once this destructor has finished.
    Close();
}

std::shared_ptr<TIRelationalLogger> TIRelationalLogger::GetRoot() {
    std::lock_guard lock(g_rootLock);
    return g_rootRaw ? g_root.lock() : nullptr;
}

// Replaces the root whether or not one exists. Null clears it, leaves LOGX as it is, and lets the
// next sink constructed become the root.
void TIRelationalLogger::SetRoot(const std::shared_ptr<TIRelationalLogger>& value) {
    std::lock_guard lock(g_rootLock);
    g_root = value;
    g_rootRaw = value.get();
    if (value) Publish(*value->_options);
}

namespace {

SqliteDatabase ApriDatabase(const std::string& path) {
    if (!path.empty() && path != ":memory:") {
        auto dir = fs::path(path).parent_path();
        // The default path lies in a Logs folder that may not exist yet, and SQLite creates the
        // file but not its folders.
        if (!dir.empty()) fs::create_directories(dir);
    }
    SqliteDatabase db(path.empty() ? std::string(":memory:") : path);
    // WAL lets readers go on while one process writes, and normal locking gives up the file locks
    // between transactions, which sharing the file among processes depends on.
    db.Exec("PRAGMA locking_mode = NORMAL; PRAGMA journal_mode = WAL; PRAGMA synchronous = NORMAL;");
    db.Exec(TIRelationalLogger::SchemaScript());
    return db;
}

// One connection with its prepared statements and the session it opened.
struct TConnessione {
    // Declared before tx because the statements are prepared from it; members are destroyed in
    // reverse order, so the statements go first.
    SqliteDatabase db;
    TRelationalLoggerTransaction tx;

    TConnessione(const TIRelationalLoggerOptions& o)
        : db(ApriDatabase(o.GetPath())),
          tx{0,
             db.Prepare("INSERT INTO Entries (id_session, level, \"timestamp\", source, message, id_scope, id_ex)\n"
                        "VALUES (:idSession, :level, :timestamp, :source, :message, :idScope, :idEx)\nRETURNING id"),
             db.Prepare("INSERT OR IGNORE INTO ExceptionsClasses (id_session, fqdn, parent_fqdn) VALUES (:idSession, "
                        ":fqdn, :parentFqdn)"),
             db.Prepare("INSERT OR IGNORE INTO Exceptions (id_session, class_fqdn, id_inner, message, stack_trace, "
                        "source, hresult, as_string)\nVALUES (:idSession, :classFqdn, :idInner, :message, :stackTrace, "
                        ":source, :hresult, :asString)\nRETURNING id"),
             db.Prepare("INSERT OR REPLACE INTO ExceptionsData (id_ex, \"key\", \"data\", data_kind) VALUES (:idEx, "
                        ":key, :data, :dataKind);"),
             o.GetSerializer() ? o.GetSerializer() : TIRelationalLoggerSerializer::Default()} {
        // The session is committed by itself, so its row remains even when the first burst fails
        // and is rolled back.
        zel::db::SqliteTransaction t(db);
        auto open = db.Prepare("INSERT INTO Sessions (name, started_at) VALUES (:name, :timestamp) RETURNING id");
        open.Bind(":name", Value(o.GetSessionName())).Bind(":timestamp", Value(NowMillis()));
        tx.IdSession = ReturnedId(open);
        t.Commit();
    }
};

}  // namespace

// Worker loop of the sink: it runs until PopAvailable returns false, then stamps the session as
// closed. The connection belongs to this function alone.
void TIRelationalLogger::OnParallelThread(TIZelLogSinkQueue& queue) {
    // Opened with the first burst: a database that cannot be opened is one more
    // failed try of that burst, never a worker that fails before taking any.
    std::unique_ptr<TConnessione> conn;
    std::vector<TZelLogSinkTask> burst;
    while (queue.PopAvailable(burst)) {
        const auto motivo = ProvaScrittura([&] {
            try {
                // Reads the options at the first burst, which is why they must not change after
                // construction.
                if (!conn) conn = std::make_unique<TConnessione>(*_options);
                zel::db::SqliteTransaction t(conn->db);
                // The tasks get the address of tx as an untyped pointer, and OnParallelLog casts
                // it back to exactly this type. They are not used up by a call, so a failed burst
                // can be run again from its first message.
                for (auto& task : burst) task(&conn->tx);
                t.Commit();
            } catch (...) {
                // By now the transaction object has been destroyed by leaving the try block; it
                // must go before the connection it refers to. The exception is passed on so that
                // ProvaScrittura learns of the failure.
                conn.reset();  // the next try opens a new connection, and a new session
                throw;
            }
        });
        // A burst counts as one unit: if it could not be written, all of its messages are reported
        // as discarded.
        if (motivo) SegnalaScartati(burst.size(), GetDestination(), *motivo);
    }
    // Nothing was logged, or the last burst failed, so there is no open session to close.
    if (!conn) return;
    zel::db::SqliteTransaction t(conn->db);
    conn->db.Execute("UPDATE Sessions SET closed_at = :timestamp WHERE id = :id",
                     {{"timestamp", Value(NowMillis())}, {"id", Value(conn->tx.IdSession)}});
    t.Commit();
}

// Runs inside the burst's transaction, so an exception thrown here undoes the whole burst and not
// just this message.
void TIRelationalLogger::OnParallelLog(const TRZelLogMessage& msg, void* context) {
    auto& tx = *static_cast<TRelationalLoggerTransaction*>(context);
    // The exception goes in first because the entry needs its id. One that does not have the
    // structured form casts to null, and the entry is then written with an empty id_ex. The const
    // cast is needed because WriteException takes a pointer to non-const.
    const auto idEx = WriteException(tx, std::dynamic_pointer_cast<const Json::IJsonInterpolatedException>(msg.Exception)
                                             ? std::const_pointer_cast<Json::IJsonInterpolatedException>(
                                                   std::dynamic_pointer_cast<const Json::IJsonInterpolatedException>(
                                                       msg.Exception))
                                             : nullptr);
    tx.entry.ClearBindings();
    tx.entry.Bind(":idSession", Value(tx.IdSession))
        .Bind(":level", Value(static_cast<std::int64_t>(msg.Severity)))
        .Bind(":timestamp", Value(MillisSinceEpoch(msg.UtcTimestamp)))
        .Bind(":source", Value(msg.Source))
        .Bind(":message", Value(msg.Content))
        .Bind(":idScope", Value())
        .Bind(":idEx", Opt(idEx));
    // The id is not needed, but the call executes the insert, checks it and resets the statement.
    ReturnedId(tx.entry);
}

}  // namespace ZelXDK::Logging::Sinks::Relational
