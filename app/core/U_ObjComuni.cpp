/*
 * Wraps one database connection, its single transaction, queries and stored procedure calls, and
 * adds connections to other data folders. A connection opens on first need: queries and procedures
 * ask it for its active transaction and join that, or else run in a short one of their own that is
 * committed at once. Symbolic database names are turned into paths by the resolver hook at the
 * moment of opening. TMyConn copies the main connection's settings to reach another archive and
 * records the outcome in its fields, while TMyQA is a query that owns such a connection.
 */
#include "app/core/U_ObjComuni.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <stdexcept>

#include "libs/suite/U_GlobaliAzienda.h"
#include "app/core/U_GlobaliZel.h"
#include "app/core/U_RigheApp.h"
#include "platform/core/Text.h"
#include "platform/db/DbError.h"
#include "platform/db/OpenDataset.h"
#include "platform/db/Statement.h"
#include "platform/db/Identifier.h"

namespace zelvora {

// ---- TSQLConnection -------------------------------------------------------------

TSQLConnection::~TSQLConnection() {
    try {
        Close();
    } catch (...) {
        // a detach that fails at the end has nobody left to tell
    }
}

void TSQLConnection::Open() {
    if (Connected())
        return;
    if (BeforeConnect)
        BeforeConnect(*this);
    // The copy is taken after BeforeConnect, so settings that hook changes still count. Only the
    // copy gets the resolved path: params_ keeps the symbolic name, which is resolved afresh at
    // the next opening.
    zel::db::ConnectionParams p = params_;
    if (Risolutore)
        p.database = Risolutore(p.database);
    conn_.Open(p);
    if (AfterConnect) {
        // A sequence that failed (a database this program must not use among
        // them) leaves no connection open for the next caller to work on.
        try {
            AfterConnect(*this);
        } catch (...) {
            Close();
            throw;
        }
    }
}

void TSQLConnection::Close() {
    // The transaction must end and be destroyed before the connection it runs on is closed.
    if (tr_) {
        if (tr_->IsActive())
            tr_->Rollback();
        tr_.reset();
    }
    if (conn_.IsOpen())
        conn_.Close();
}

zel::db::Connection& TSQLConnection::Connessione() {
    Open();
    return conn_;
}

zel::db::Transaction& TSQLConnection::StartTransaction(int lockTimeout, zel::db::TransactionAccess accesso) {
    if (InTransaction())
        throw zel::db::DbError(zel::db::ErrorCategory::Usage, "Transazione già attiva sulla connessione");
    // A finished transaction may still sit in tr_ and is dropped first. Connessione() then opens
    // the connection if needed, so starting a transaction can run the whole connect sequence.
    tr_.reset();
    tr_.emplace(Connessione(), accesso, lockTimeout);
    return *tr_;
}

void TSQLConnection::Commit() {
    if (!InTransaction())
        throw zel::db::DbError(zel::db::ErrorCategory::Usage, "Nessuna transazione attiva da confermare");
    // If this throws, tr_ is kept, so the caller can still roll back.
    tr_->Commit();
    tr_.reset();
}

// Unlike Commit, this accepts having no active transaction, so clean-up paths can call it freely.
void TSQLConnection::Rollback() {
    if (tr_ && tr_->IsActive())
        tr_->Rollback();
    tr_.reset();
}

zel::db::Transaction* TSQLConnection::Transazione() { return InTransaction() ? &*tr_ : nullptr; }

// BeforeConnect and AfterConnect are not copied, so a connection set up this way opens without the
// source's connect sequence.
void TSQLConnection::CopiaImpostazioni(const TSQLConnection& da) {
    params_ = da.params_;
    Risolutore = da.Risolutore;
}

// ---- TTransazioneDati -------------------------------------------------------------

namespace {
// Gives each nested unit its own savepoint name, so an inner unit never reuses the name of an
// outer one still open.
std::atomic<int> prossimoSavepoint{1};
}

TTransazioneDati::TTransazioneDati(TSQLConnection& connessione, int lockTimeout, bool nellaAperta,
                                   zel::db::TransactionAccess accesso)
    : conn_(connessione) {
    // Joining an open transaction ignores lockTimeout and accesso, since the outer transaction has
    // already fixed them. Without nellaAperta, an active transaction makes StartTransaction throw.
    if (nellaAperta && conn_.InTransaction()) {
        savepoint_ = "ZEL_UNITA_" + std::to_string(prossimoSavepoint++);
        conn_.Transazione()->Execute("SAVEPOINT " + savepoint_);
        return;
    }
    conn_.StartTransaction(lockTimeout, accesso);
}

// Undoes the unit unless Commit completed. A joined unit goes back only to its savepoint and
// leaves the outer work intact; ROLLBACK TO keeps the savepoint itself, hence the RELEASE. If the
// outer transaction has already ended there is nothing left to undo.
TTransazioneDati::~TTransazioneDati() {
    if (fatta_) return;
    try {
        if (savepoint_.empty()) {
            conn_.Rollback();
        } else if (zel::db::Transaction* tr = conn_.Transazione()) {
            tr->Execute("ROLLBACK TO SAVEPOINT " + savepoint_);
            tr->Execute("RELEASE SAVEPOINT " + savepoint_ + " ONLY");
        }
    } catch (...) {
        // rolled back by the engine when the attachment goes
    }
}

// For a joined unit this only drops the savepoint: the changes become permanent when the outer
// transaction commits. fatta_ is set last, so a commit that throws still leads to the rollback in
// the destructor.
void TTransazioneDati::Commit() {
    if (savepoint_.empty()) conn_.Commit();
    else Tr().Execute("RELEASE SAVEPOINT " + savepoint_ + " ONLY");
    fatta_ = true;
}

// ---- TSQLQuery ----------------------------------------------------------------------

void TSQLQuery::SetConnection(TSQLConnection& connessione) {
    Close();
    conn_ = &connessione;
}

// Parameters belong to the text, so set the SQL first and the values afterwards.
void TSQLQuery::SetSQL(std::string sql) {
    Close();
    sql_ = std::move(sql);
    params_.clear();
}

zel::db::Value& TSQLQuery::ParamByName(std::string_view nome) {
    for (auto& [n, v] : params_)
        if (zel::SameText(n, nome))
            return v;
    params_.emplace_back(std::string(nome), zel::db::Value{});
    return params_.back().second;
}

// Runs f in the connection's active transaction, leaving the commit to its owner, or in a local
// one committed here. An exception from f skips that commit. f must return a value, which has to
// remain usable after the local transaction ends.
template <class F>
auto TSQLQuery::Esegui(F&& f) {
    if (auto* tr = conn_->Transazione())
        return f(*tr);
    zel::db::Transaction tr(conn_->Connessione());
    auto r = f(tr);
    tr.Commit();
    return r;
}

void TSQLQuery::Open() {
    Close();
    // Refresh assigns only after the read succeeds, so calling it directly on an open query that
    // then fails keeps the previous rows.
    Refresh();
}

void TSQLQuery::Refresh() {
    // Assigned, not rebuilt: the dataset keeps its listeners.
    ds_ = Esegui([&](zel::db::Transaction& tr) { return zel::db::OpenDataset(tr, sql_, params_); });
    aperta_ = true;
}

std::uint64_t TSQLQuery::ExecSQL() {
    Close();
    return Esegui([&](zel::db::Transaction& tr) { return tr.Execute(sql_, params_); });
}

// The text and parameters survive, so the query can be opened again as it is.
void TSQLQuery::Close() {
    if (!aperta_)
        return;
    aperta_ = false;
    ds_ = zel::db::Dataset();
}

zel::db::Dataset& TSQLQuery::DataSet() {
    if (!aperta_)
        throw zel::db::DbError(zel::db::ErrorCategory::Usage, "Query non aperta", sql_);
    return ds_;
}

// ---- TMyP ------------------------------------------------------------------------------

void TMyP::SetStoredProcName(const std::string& nome) {
    // The name is joined into the EXECUTE PROCEDURE text, where no parameter can stand, so only
    // plain identifiers are let through.
    if (!zel::db::IsPlainIdentifier(nome))
        throw zel::db::DbError(zel::db::ErrorCategory::Usage, "Nome di procedura non valido: " + nome);
    // Firebird stores unquoted names in upper case, and ExecProc looks the procedure up by exact
    // match.
    nome_ = zel::UpperCase(nome);
    ingressi_.clear();
    uscite_.clear();
}

zel::db::Value& TMyP::ParamByName(std::string_view nome) {
    for (auto& [n, v] : ingressi_)
        if (zel::SameText(n, nome))
            return v;
    ingressi_.emplace_back(zel::UpperCase(nome), zel::db::Value{});
    return ingressi_.back().second;
}

// Builds the call from the inputs the database declares, so the order in which the caller set them
// does not matter. Declared inputs A and B of procedure P give "EXECUTE PROCEDURE P (:A, :B)";
// with no inputs the parentheses are left out.
void TMyP::ExecProc() {
    auto esegui = [&](zel::db::Transaction& tr) {
        // the declared inputs, in their order
        std::vector<std::string> nomi;
        {
            zel::db::Statement p(tr,
                                 "select trim(RDB$PARAMETER_NAME) from RDB$PROCEDURE_PARAMETERS "
                                 "where RDB$PROCEDURE_NAME = :P and RDB$PARAMETER_TYPE = 0 "
                                 "order by RDB$PARAMETER_NUMBER");
            p.Set("P", nome_);
            while (p.Next())
                nomi.push_back(p.GetString(0));
        }
        std::string sql = "EXECUTE PROCEDURE " + nome_;
        zel::db::Params valori;
        for (std::size_t i = 0; i < nomi.size(); ++i) {
            sql += (i == 0 ? " (:" : ", :") + nomi[i];
            // An input the caller never set goes out as a default Value. A name the procedure does
            // not declare is not sent.
            zel::db::Value v;
            for (const auto& [n, val] : ingressi_)
                if (zel::SameText(n, nomi[i]))
                    v = val;
            valori.emplace_back(nomi[i], v);
        }
        if (!nomi.empty())
            sql += ")";
        zel::db::Statement s(tr, sql);
        s.Bind(valori);
        s.Execute();
        // Cleared only after the execution succeeds, so a failed call leaves the outputs of the
        // one before.
        uscite_.clear();
        for (int i = 0; i < s.FieldCount(); ++i)
            uscite_.emplace_back(s.Field(i).name, s.Get(i));
    };
    if (auto* tr = conn_->Transazione()) {
        esegui(*tr);
        return;
    }
    zel::db::Transaction tr(conn_->Connessione());
    esegui(tr);
    tr.Commit();
}

const zel::db::Value& TMyP::Output(std::string_view nome) const {
    for (const auto& [n, v] : uscite_)
        if (zel::SameText(n, nome))
            return v;
    throw zel::db::DbError(zel::db::ErrorCategory::Usage, "Parametro di uscita sconosciuto: " + std::string(nome));
}

// ---- Addressing --------------------------------------------------------------------

TSQLConnection& DatiDi(const TAmbienteDati& amb, const char* chi) {
    // chi is the caller's name for the message. Checking here lets constructors such as TMyQA's
    // fail before they dereference either pointer.
    if (!amb.Dati || !amb.VarGlob)
        throw std::invalid_argument(std::string(chi) + ": connessione principale o impostazioni mancanti");
    return *amb.Dati;
}

namespace {

bool SoloCifre(std::string_view s) {
    return !s.empty() && std::all_of(s.begin(), s.end(), [](unsigned char c) { return std::isdigit(c) != 0; });
}

}  // namespace

// Maps a symbolic name to a file under the data root; whatever does not fit the pattern comes back
// unchanged, leading colon included. With root "/srv/dati", ":az3dati" becomes
// "/srv/dati/Az3/Dati/Zelvora.fdb". "AzDati" passes the length test but has no digits, so it is
// returned as it came.
std::string RisolviDatabase(const TVarGlob& g, const std::string& database) {
    if (zel::db::IsServerDatabase(database))
        return database;
    std::string_view a = database;
    if (!a.empty() && a.front() == ':')
        a.remove_prefix(1);
    // "Az" digits then "Dati" or "Anno" digits
    if (a.size() < 6 || !zel::SameText(a.substr(0, 2), "Az"))
        return database;
    std::size_t i = 2;
    while (i < a.size() && std::isdigit(static_cast<unsigned char>(a[i])))
        ++i;
    const std::string_view numero = a.substr(2, i - 2);
    const std::string_view resto = a.substr(i);
    if (!SoloCifre(numero))
        return database;
    TCartellaDati cartella = -1;
    if (zel::SameText(resto, "Dati"))
        cartella = cdDati;
    else if (resto.size() > 4 && zel::SameText(resto.substr(0, 4), "Anno") && SoloCifre(resto.substr(4)) &&
             resto.size() <= 6) {
        // The length limit leaves at most two digits, so stoi cannot overflow. Leading zeros
        // vanish: "Anno05" gives 5, and the folder is written "Anno5".
        const int n = std::stoi(std::string(resto.substr(4)));
        if (n >= cdAnno1 && n <= cdAnno19)
            cartella = n;
    }
    if (cartella < 0)
        return database;
    std::string radice = g.DataRoot();
    if (radice.empty() || radice.back() != '/')
        radice += '/';
    return radice + "Az" + std::string(numero) + "/" + (cartella == cdDati ? "Dati" : "Anno" + std::to_string(cartella)) +
           "/Zelvora.fdb";
}

void ConfiguraDati(TSQLConnection& dati, const TVarGlob& g) {
    // g is captured by reference, so it must outlive this connection and any other that takes the
    // resolver through CopiaImpostazioni. The data root is read at each opening.
    dati.Risolutore = [&g](const std::string& db) { return RisolviDatabase(g, db); };
}

// Twelve months on, then one day back: a year starting 1 March 2023 ends on 29 February 2024.
zel::TDateTime FineEsercizioDa(zel::TDateTime inizio) { return zel::IncDay(zel::IncMonth(inizio, 12), -1); }

// ---- TMyConn -----------------------------------------------------------------------

TMyConn::TMyConn(const TAmbienteDati& amb) : amb_(amb) {
    Azzera();
    if (amb_.Dati)
        CopiaImpostazioni(*amb_.Dati);
}

void TMyConn::Azzera() {
    Test = false;
    msgError = ArchivioNonConnesso;
    VersioneDb = 0;
    FineEsercizio.clear();
    InizioEsercizio.clear();
    azRagSog = ArchivioNonConnesso;
}

// The old connection must be closed first, because Open returns at once when already connected.
// After a failed connection the archive data keep the values set by Azzera, except azRagSog, which
// carries the error.
void TMyConn::SetDbName(const std::string& nome) {
    Close();
    SetDatabase(nome);
    Connetti();
    if (Test)
        LeggiDatiArchivio();
}

// Reports a failed opening through Test and msgError instead of throwing, so callers must check
// Test.
void TMyConn::Connetti() {
    Azzera();
    try {
        Open();
        msgError.clear();
        Test = true;
    } catch (const std::exception& e) {
        Test = false;
        const std::string testo = e.what();
        // "I/O error for file", or as Firebird 3 words it "I/O error during "open" operation for file"
        const std::string maiuscolo = zel::UpperCase(testo);
        const std::size_t io = zel::Pos("I/O ERROR", maiuscolo);
        msgError = io > 0 && maiuscolo.find("FOR FILE", io) != std::string::npos ? "Non esiste l'archivio" : testo;
        azRagSog = msgError;
        try {
            Close();
        } catch (...) {
            // nothing was attached
        }
    }
}

void TMyConn::LeggiDatiArchivio() {
    TSQLQuery q(*this);
    const std::string inizio = LeggiRigaApp(q, AppInizioEsercizio);
    InizioEsercizio = inizio.empty() ? std::string(DataNonDefinita) : inizio;

    // A start that is no date leaves the end undefined rather than guessing one.
    const std::string fine = FineEsercizioApp(q);
    FineEsercizio = fine.empty() ? std::string(DataNonDefinita) : fine;

    const std::string versione = LeggiRigaApp(q, AppVersioneDb);
    try {
        VersioneDb = zel::StrToInt(zel::Trim(versione));
    } catch (const std::exception&) {
        Avvisa(amb_.Avviso, "Versione Db: " + versione);
        // A version that is not a number is replaced by 999 after the warning, and reading goes
        // on.
        VersioneDb = 999;
    }

    const std::string chiave = amb_.VarGlob ? amb_.VarGlob->Chiavi().Azienda : TChiaviCifratura{}.Azienda;
    azRagSog = DecifraTesto(LeggiRigaApp(q, AppDatiAzienda, "DATIAZIENDA"), chiave);
}

// ---- TMyQA -------------------------------------------------------------------------

TMyQA::TMyQA(const TAmbienteDati& amb, TCartellaDati Anno) : TSQLQuery(DatiDi(amb, "TMyQA")) {
    // The base query starts on the main connection because conn_ does not exist yet; SetConnection
    // moves it to the owned one below.
    conn_ = std::make_unique<TMyConn>(amb);
    const TCartellaDati cartella = Anno == cdCorrente ? amb.VarGlob->CartellaDati() : Anno;
    conn_->SetDbName(amb.VarGlob->dbPath(cartella));
    SetConnection(*conn_);
    try {
        // SetDbName swallows connection errors. If it succeeded this returns at once; if not, the
        // second attempt brings the exception whose text goes into the warning.
        conn_->Open();
        Test = true;
    } catch (const std::exception& e) {
        Avvisa(amb.Avviso, "Errore collegamento ad Anno: " + conn_->DbName() + "\n" + e.what());
        Test = false;
    }
    // Only the check needed the connection; the next query reopens it through Connessione().
    conn_->Close();
}

TMyQA::~TMyQA() {
    // conn_ is destroyed before the base query, so the dataset is released while its connection
    // still exists.
    Close();
}

std::string TMyQA::LeggiApp(int id) {
    if (!Test)
        return {};
    return LeggiRigaApp(*this, id);
}

std::string TMyQA::InizioES() { return LeggiApp(AppInizioEsercizio); }
std::string TMyQA::FineES() { return LeggiApp(AppFineEsercizio); }

// ---- Services ----------------------------------------------------------------------

zel::db::ConnectionParams ParametriAmministratore(const TSQLConnection& dati, const TVarGlob& g) {
    zel::db::ConnectionParams p = dati.Params();
    // These parameters are not opened through TSQLConnection::Open, so the symbolic name has to be
    // resolved here.
    if (dati.Risolutore) p.database = dati.Risolutore(p.database);
    p.user = "SYSDBA";
    p.password = g.PwSYSDBA();
    // The copied role went with the ordinary user and must not follow the change to SYSDBA.
    p.role.clear();
    return p;
}

zel::db::ServiceParams ParametriServizi(const TVarGlob& g) {
    zel::db::ServiceParams p;
    p.server = g.FBServerName();
    p.user = "SYSDBA";
    p.password = g.PwSYSDBA();
    return p;
}

}  // namespace zelvora
