#pragma once
// What both upgrade engines do to a company database: run statements the way
// the schema needs them committed, ask the catalogue whether an object exists,
// list the objects to grant.
#include <cstdint>
#include <exception>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/db/Connection.h"
#include "platform/db/Value.h"

namespace zelvora::internal {

// One statement in a transaction of its own, committed at once: DDL must be
// committed before later statements can use the objects it creates.
std::uint64_t EseguiAutonomo(zel::db::Connection& conn, std::string_view sql, const zel::db::Params& params = {});

// INSERT, UPDATE, DELETE, MERGE (UPDATE OR INSERT included): statements that can
// be undone together with others in one transaction.
bool IsDml(std::string_view sql);

// Runs a list of statements: when every one is DML, all in one transaction
// (nothing stays half-written); otherwise each committed on its own, since
// Firebird's DDL needs it. Stops at the first failure, which propagates.
void EseguiGruppo(zel::db::Connection& conn, const std::vector<std::string>& statements);

// The first column of the first row of a query, as an integer (0 when none or NULL).
std::int64_t LeggiIntero(zel::db::Connection& conn, std::string_view sql, const zel::db::Params& params = {});

// Schema version: VARIE of the APP row 41. A missing row, NULL or blank read as 0;
// any other text that is not an integer raises.
int LeggiVersione(zel::db::Connection& conn);
// Writes the version into the APP row 41 (an update; a missing row raises).
void ScriviVersione(zel::db::Connection& conn, int versione);

// Kinds of existence checks on the catalogue (the guard numbers of the instruction file).
enum class TEsistenza {
    Campo = 1, Dominio = 2, Funzione = 3, Generatore = 4, Indice = 5, Procedura = 6, Tabella = 7, Trigger = 8,
};
// True when the object exists: exactly one catalogue row, or for functions at
// least one (the function name is upper-cased first). Names are compared as given.
bool Esiste(zel::db::Connection& conn, TEsistenza kind, std::string_view p1, std::string_view p2 = {});

// A name as a quoted identifier: in double quotes, inner double quotes doubled.
std::string QuotaNome(std::string_view name);

// Tables and views of the application (RDB$SYSTEM_FLAG 0) and all procedures,
// trimmed, in catalogue order.
std::vector<std::string> ElencoRelazioni(zel::db::Connection& conn);
std::vector<std::string> ElencoProcedure(zel::db::Connection& conn);
// The application's generators and exceptions (RDB$SYSTEM_FLAG 0), trimmed, by name.
std::vector<std::string> ElencoGeneratori(zel::db::Connection& conn);
std::vector<std::string> ElencoEccezioni(zel::db::Connection& conn);

// Grants all rights on every application table and view to PUBLIC, and execute
// on every procedure, in one transaction; a failed grant goes to `errore` with
// its statement and the run goes on.
using CErroreGrant = std::function<void(const std::string& sql, const std::exception& e)>;
void GrantTabelle(zel::db::Connection& conn, const CErroreGrant& errore);
void GrantProcedure(zel::db::Connection& conn, const CErroreGrant& errore);
// Usage of every application generator and exception to PUBLIC: a workstation's
// own user takes the next number of a document, a key or a counter with the one,
// and the triggers of what it saves raise the other.
void GrantGeneratoriEdEccezioni(zel::db::Connection& conn, const CErroreGrant& errore);

// The text of an exception for a message box; for DbError the engine's message.
std::string TestoErrore(const std::exception& e);

}  // namespace zelvora::internal
