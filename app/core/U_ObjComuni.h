#pragma once
// The data-access classes through which the main program talks to its company
// databases: the connection as the forms know it (parameters, opened on demand,
// before- and after-connect events, an explicit transaction), the query on the
// main connection `Dati` (TMyQ), the connection of its own to the database of
// any fiscal-year folder (TMyConn, TMyQA) and the database services already
// configured with the workstation's server and administrator login.
//
// Statements of a query run in the connection's explicit transaction when one is
// active (TTransazioneDati), otherwise each in a transaction of its own that is
// committed at once. Several statements that belong together run in one
// TTransazioneDati.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/core/U_Tipi.h"
#include "app/core/U_ZelFunctionBase.h"
#include "platform/core/DateTime.h"
#include "platform/db/Connection.h"
#include "platform/db/Dataset.h"
#include "platform/db/Services.h"
#include "platform/db/Transaction.h"
#include "platform/db/Value.h"

namespace zelvora {

class TVarGlob;

// A connection with the parameters the forms set ("Database", user, password)
// and the events of the old connection component. Not copyable.
class TSQLConnection {
public:
    using CEvento = std::function<void(TSQLConnection&)>;
    // Turns the "Database" parameter into what the engine opens (an alias of the
    // embedded engine into its file); empty: the parameter as it is.
    using CRisolutore = std::function<std::string(const std::string& database)>;

    TSQLConnection() = default;
    virtual ~TSQLConnection();
    TSQLConnection(const TSQLConnection&) = delete;
    TSQLConnection& operator=(const TSQLConnection&) = delete;

    // The parameter "Database": an alias, a path or "server:alias".
    const std::string& Database() const { return params_.database; }
    void SetDatabase(const std::string& database) { params_.database = database; }
    const std::string& User_Name() const { return params_.user; }
    void SetUser_Name(const std::string& user) { params_.user = user; }
    const std::string& Password() const { return params_.password; }
    void SetPassword(const std::string& password) { params_.password = password; }
    const zel::db::ConnectionParams& Params() const { return params_; }

    CEvento BeforeConnect;  // runs before every attachment (it may change the parameters)
    CEvento AfterConnect;   // runs after every attachment
    CRisolutore Risolutore;

    bool Connected() const { return conn_.IsOpen(); }
    // Attaches (BeforeConnect, attach, AfterConnect); nothing when already attached.
    // A failed attachment raises zel::db::DbError.
    void Open();
    // Rolls back an explicit transaction still active, then detaches.
    void Close();
    // The attachment, opened first when needed.
    zel::db::Connection& Connessione();

    // The explicit transaction: every statement of the queries on this connection
    // runs in it until Commit or Rollback. One at a time.
    bool InTransaction() const { return tr_.has_value() && tr_->IsActive(); }
    // `lockTimeout` (seconds, above 0): each wait for a locked row ends by then.
    zel::db::Transaction& StartTransaction(int lockTimeout = 0,
                                           zel::db::TransactionAccess accesso = zel::db::TransactionAccess::ReadWrite);
    void Commit();
    void Rollback();
    // The active explicit transaction, or nullptr.
    zel::db::Transaction* Transazione();

    // Takes the parameters and the resolver of another connection (not its events
    // nor its state): a second connection with the same login.
    void CopiaImpostazioni(const TSQLConnection& da);

private:
    zel::db::ConnectionParams params_;
    zel::db::Connection conn_;
    std::optional<zel::db::Transaction> tr_;
};

// The unit of work on a connection: opens its explicit transaction, commits on
// Commit(), rolls back in the destructor what was not committed. With
// `nellaAperta`, on a connection that already holds its explicit transaction the
// unit runs inside it under a savepoint: Commit() releases the savepoint and the
// destructor undoes this unit alone; the outer transaction decides the rest.
class TTransazioneDati {
public:
    explicit TTransazioneDati(TSQLConnection& connessione, int lockTimeout = 0, bool nellaAperta = false,
                              zel::db::TransactionAccess accesso = zel::db::TransactionAccess::ReadWrite);
    ~TTransazioneDati();
    TTransazioneDati(const TTransazioneDati&) = delete;
    TTransazioneDati& operator=(const TTransazioneDati&) = delete;
    zel::db::Transaction& Tr() { return *conn_.Transazione(); }
    void Commit();

private:
    TSQLConnection& conn_;
    std::string savepoint_;  // empty: the unit's own transaction
    bool fatta_ = false;
};

// A query: set the SQL (":NAME" parameters), the parameters' values, then Open
// (rows read into a dataset) or ExecSQL; Close. Errors reach the caller.
class TSQLQuery {
public:
    explicit TSQLQuery(TSQLConnection& connessione) : conn_(&connessione) {}
    virtual ~TSQLQuery() = default;

    TSQLConnection& Connection() const { return *conn_; }
    void SetConnection(TSQLConnection& connessione);

    const std::string& SQL() const { return sql_; }
    // Closes the query and forgets the parameters' values.
    void SetSQL(std::string sql);
    // The value of a parameter (created when new): q.ParamByName("ID") = 8.
    zel::db::Value& ParamByName(std::string_view nome);

    void Open();
    // Runs the query again with the same parameters; on failure the rows already
    // held stay.
    void Refresh();
    // Runs a statement without a result set; returns the rows it affected.
    std::uint64_t ExecSQL();
    void Close();
    bool Active() const { return aperta_; }
    // The dataset object itself, there while the query is closed too: data
    // sources bound to it keep working across Close and Open.
    zel::db::Dataset& Data() { return ds_; }

    // ---- the rows of an open query (raise when the query is closed)
    zel::db::Dataset& DataSet();
    zel::db::Field FieldByName(std::string_view nome) { return DataSet().FieldByName(nome); }
    zel::db::Field Fields(int i) { return DataSet().Fields(i); }
    bool Eof() { return DataSet().Eof(); }
    bool IsEmpty() { return DataSet().IsEmpty(); }
    void First() { DataSet().First(); }
    void Next() { DataSet().Next(); }
    int RecordCount() { return DataSet().RecordCount(); }

private:
    template <class F>
    auto Esegui(F&& f);

    TSQLConnection* conn_;
    std::string sql_;
    zel::db::Params params_;
    zel::db::Dataset ds_;
    bool aperta_ = false;
};

// What the data-access classes take from the main window and the settings.
struct TAmbienteDati {
    TSQLConnection* Dati = nullptr;  // the main connection of the main window
    TVarGlob* VarGlob = nullptr;     // the global settings (paths, role, pass phrases)
    CAvviso Avviso;                  // the warning box
    CAvviso Messaggio;               // the platform's plain message box
};

// The main connection of `amb`; std::invalid_argument naming `chi` when missing.
TSQLConnection& DatiDi(const TAmbienteDati& amb, const char* chi);

// Maps the alias of a company database ("Az1Dati", "Az1Anno3", ":Az1Dati") to its
// file under the data root, as the embedded engine's alias file would; server
// strings and other texts are given back unchanged.
std::string RisolviDatabase(const TVarGlob& g, const std::string& database);
// Prepares the main connection: its resolver follows `g`.
void ConfiguraDati(TSQLConnection& dati, const TVarGlob& g);

// The standard query on the main connection.
class TMyQ : public TSQLQuery {
public:
    explicit TMyQ(TSQLConnection& Dati) : TSQLQuery(Dati) {}
};

// A stored procedure on the main connection: name it, give its input parameters
// by name, ExecProc, then read its output parameters by name. The inputs are
// passed in the order the procedure declares them.
class TMyP {
public:
    explicit TMyP(TSQLConnection& Dati) : conn_(&Dati) {}

    const std::string& StoredProcName() const { return nome_; }
    // A plain identifier; anything else raises zel::db::DbError (Usage).
    void SetStoredProcName(const std::string& nome);
    zel::db::Value& ParamByName(std::string_view nome);
    void ExecProc();
    // An output parameter of the last ExecProc (raises when unknown).
    const zel::db::Value& Output(std::string_view nome) const;

private:
    TSQLConnection* conn_;
    std::string nome_;
    zel::db::Params ingressi_;
    std::vector<std::pair<std::string, zel::db::Value>> uscite_;
};

inline constexpr std::string_view DataNonDefinita = "--/--/----";
inline constexpr std::string_view ArchivioNonConnesso = "Archivio Non-connesso";

// The fiscal-year end that follows a start: 12 months later, minus one day
// (01/03/2023 -> 29/02/2024: no day falls between two years).
zel::TDateTime FineEsercizioDa(zel::TDateTime inizio);

// A connection of its own to a company or year database, with what it holds:
// the fiscal year, the schema version and the company name.
class TMyConn : public TSQLConnection {
public:
    explicit TMyConn(const TAmbienteDati& amb);

    std::string msgError;
    bool Test = false;
    int VersioneDb = 0;
    std::string FineEsercizio;
    std::string InizioEsercizio;
    std::string azRagSog;

    const std::string& DbName() const { return Database(); }
    // Closes, sets the database, tests the connection and reads the year data.
    // Errors while reading the rows reach the caller.
    void SetDbName(const std::string& nome);

    void Azzera();

private:
    void Connetti();
    void LeggiDatiArchivio();
    TAmbienteDati amb_;
};

// A query on a connection of its own to the database of a fiscal-year folder
// (cdCorrente: the folder open now).
class TMyQA : public TSQLQuery {
public:
    TMyQA(const TAmbienteDati& amb, TCartellaDati Anno);
    ~TMyQA() override;

    bool Test = false;
    TMyConn& Conn() { return *conn_; }
    // APP rows 8 and 82 of this database; "" when Test is false. They replace the
    // query's SQL.
    std::string InizioES();
    std::string FineES();

private:
    std::string LeggiApp(int id);
    std::unique_ptr<TMyConn> conn_;
};

// The database services with the workstation's server and administrator login.
zel::db::ServiceParams ParametriServizi(const TVarGlob& g);
// The main connection's database attached as the administrator (SYSDBA with the
// installation's password): the owner's work, as the schema ladder does it.
zel::db::ConnectionParams ParametriAmministratore(const TSQLConnection& dati, const TVarGlob& g);

class TMySecurity : public zel::db::ServiceManager {
public:
    explicit TMySecurity(const TVarGlob& g) : ServiceManager(ParametriServizi(g)) {}
};
class TMyBackup : public zel::db::ServiceManager {
public:
    explicit TMyBackup(const TVarGlob& g) : ServiceManager(ParametriServizi(g)) {}
};
class TMyRestore : public zel::db::ServiceManager {
public:
    explicit TMyRestore(const TVarGlob& g) : ServiceManager(ParametriServizi(g)) {}
    // Restores over an existing database (or into a new one).
    void Ripristina(const std::string& backup, const std::string& database) { Restore(backup, database, true); }
};

}  // namespace zelvora
