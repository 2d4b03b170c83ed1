/*
 * Runs SQL on a Firebird database: statements that change data or schema, reads of single values,
 * existence checks, lists of names and grants. The functions share no state; the caller passes the
 * connection, and those that use it work in transactions opened and finished inside the call.
 * Reads take a read-only transaction, close the cursor and commit before they hand back a plain
 * value. The grants first collect names from the catalogue lists, then build one statement for
 * each quoted name. Database errors leave as exceptions, except for a failed grant, which goes to
 * a callback.
 */
#include "app/admin/internal/Catalogo.h"

#include <cctype>

#include "platform/core/Text.h"
#include "platform/db/DbError.h"
#include "platform/db/Statement.h"
#include "platform/db/Transaction.h"

namespace zelvora::internal {

using namespace zel;

std::uint64_t EseguiAutonomo(db::Connection& conn, std::string_view sql, const db::Params& params) {
    db::Transaction tr(conn);
    // When Execute throws, Commit is not reached and the exception goes on to the caller.
    auto n = tr.Execute(sql, params);
    tr.Commit();
    return n;
}

namespace {

// The first keyword of a statement, upper case, after blanks and comments.
std::string PrimaParola(std::string_view sql, std::size_t& pos) {
    // A turn skips blanks and then one comment; the loop ends when neither follows. For a block
    // comment, then a line comment, then "update T", two turns drop the comments and the third
    // stops at "update".
    for (;;) {
        while (pos < sql.size() && std::isspace(static_cast<unsigned char>(sql[pos]))) ++pos;
        // pos can equal sql.size() here, which substr accepts with an empty result; it would throw
        // only beyond the end, and the steps below never move pos that far.
        if (sql.substr(pos, 2) == "--") {
            auto e = sql.find('\n', pos);
            pos = e == std::string_view::npos ? sql.size() : e + 1;
        } else if (sql.substr(pos, 2) == "/*") {
            auto e = sql.find("*/", pos + 2);
            // A comment that is not closed takes pos to the end of the text, so the next turn
            // leaves the loop and the word comes out empty.
            pos = e == std::string_view::npos ? sql.size() : e + 2;
        } else {
            break;
        }
    }
    std::size_t start = pos;
    while (pos < sql.size() && (std::isalpha(static_cast<unsigned char>(sql[pos])) || sql[pos] == '_')) ++pos;
    return UpperCase(sql.substr(start, pos - start));
}

}  // namespace

bool IsDml(std::string_view sql) {
    std::size_t pos = 0;
    auto w = PrimaParola(sql, pos);
    // Whole words are compared. SELECT, EXECUTE BLOCK and text made of comments alone are
    // therefore not DML, and one such statement makes EseguiGruppo commit its whole list piece by
    // piece.
    return w == "INSERT" || w == "UPDATE" || w == "DELETE" || w == "MERGE";
}

void EseguiGruppo(db::Connection& conn, const std::vector<std::string>& statements) {
    // An empty list leaves this true and simply commits a transaction with nothing in it.
    bool tuttiDml = true;
    for (const auto& s : statements) tuttiDml = tuttiDml && IsDml(s);
    if (tuttiDml) {
        db::Transaction tr(conn);
        for (const auto& s : statements) tr.Execute(s);
        tr.Commit();
    } else {
        // Statements committed before a failure stay in the database, so a caller that repeats the
        // list runs them again.
        for (const auto& s : statements) EseguiAutonomo(conn, s);
    }
}

std::int64_t LeggiIntero(db::Connection& conn, std::string_view sql, const db::Params& params) {
    db::Transaction tr(conn, db::TransactionAccess::ReadOnly);
    db::Statement st(tr, sql);
    st.Bind(params);
    std::int64_t v = 0;
    if (st.Next() && !st.IsNull(0)) v = st.GetInt64(0);
    // The cursor lives inside this transaction, so it is closed before the commit that ends it.
    st.CloseCursor();
    tr.Commit();
    return v;
}

int LeggiVersione(db::Connection& conn) {
    db::Transaction tr(conn, db::TransactionAccess::ReadOnly);
    db::Statement st(tr, "SELECT VARIE FROM APP WHERE ID = 41");
    std::string testo;
    if (st.Next() && !st.IsNull(0)) testo = Trim(st.GetString(0));
    st.CloseCursor();
    tr.Commit();
    if (testo.empty()) return 0;
    try {
        // The text is already trimmed, so " 12 " gives 12. A failed conversion becomes a DbError
        // that quotes the stored text.
        return StrToInt(testo);
    } catch (const std::exception&) {
        throw db::DbError(db::ErrorCategory::Data, "APP row 41 does not hold a schema version: '" + testo + "'");
    }
}

void ScriviVersione(db::Connection& conn, int versione) {
    // The number of updated rows is how a missing row is noticed, because an UPDATE that matches
    // nothing is no error in SQL. EseguiAutonomo has committed by the time the count is compared.
    if (EseguiAutonomo(conn, "UPDATE APP SET VARIE = :V WHERE ID = 41", {{"V", IntToStr(versione)}}) != 1)
        throw db::DbError(db::ErrorCategory::Data, "APP row 41 is missing: the schema version cannot be stored");
}

// For fields, indices and triggers p1 is the relation and p2 the object; for the other kinds p1 is
// the object itself and p2 is ignored. The names travel as bound parameters, so they need no
// quoting.
bool Esiste(db::Connection& conn, TEsistenza kind, std::string_view p1, std::string_view p2) {
    const std::string a(p1), b(p2);
    switch (kind) {
    case TEsistenza::Campo:
        return LeggiIntero(conn, "SELECT COUNT(*) FROM RDB$RELATION_FIELDS WHERE RDB$RELATION_NAME = :T AND RDB$FIELD_NAME = :F",
                           {{"T", a}, {"F", b}}) == 1;
    case TEsistenza::Dominio:
        return LeggiIntero(conn, "SELECT COUNT(*) FROM RDB$FIELDS WHERE RDB$FIELD_NAME = :D", {{"D", a}}) == 1;
    case TEsistenza::Funzione:
        return LeggiIntero(conn, "SELECT COUNT(*) FROM RDB$FUNCTIONS WHERE RDB$FUNCTION_NAME = :P", {{"P", UpperCase(a)}}) > 0;
    case TEsistenza::Generatore:
        return LeggiIntero(conn, "SELECT COUNT(*) FROM RDB$GENERATORS WHERE RDB$GENERATOR_NAME = :G", {{"G", a}}) == 1;
    case TEsistenza::Indice:
        return LeggiIntero(conn, "SELECT COUNT(*) FROM RDB$INDICES WHERE RDB$RELATION_NAME = :T AND RDB$INDEX_NAME = :IDX",
                           {{"T", a}, {"IDX", b}}) == 1;
    case TEsistenza::Procedura:
        return LeggiIntero(conn, "SELECT COUNT(*) FROM RDB$PROCEDURES WHERE RDB$PROCEDURE_NAME = :P", {{"P", a}}) == 1;
    case TEsistenza::Tabella:
        return LeggiIntero(conn, "SELECT COUNT(*) FROM RDB$RELATIONS WHERE RDB$RELATION_NAME = :T", {{"T", a}}) == 1;
    case TEsistenza::Trigger:
        return LeggiIntero(conn, "SELECT COUNT(*) FROM RDB$TRIGGERS WHERE RDB$RELATION_NAME = :TAB AND RDB$TRIGGER_NAME = :TRI",
                           {{"TAB", a}, {"TRI", b}}) == 1;
    }
    // The switch has no default, so a number cast to the enum from outside 1 to 8, such as 9, ends
    // up here.
    throw db::DbError(db::ErrorCategory::Usage, "unknown existence check");
}

std::string QuotaNome(std::string_view name) {
    std::string out = "\"";
    for (char c : name) {
        // Doubling keeps an inner quote from ending the identifier: a"b becomes "a""b". Quoting
        // also keeps lower case and blanks in the name as they are.
        if (c == '"') out += '"';
        out += c;
    }
    out += '"';
    return out;
}

namespace {

// Reads the first column of the query in the order the query gives. Trim is needed because the
// catalogue holds names as blank-padded CHAR.
std::vector<std::string> Nomi(db::Connection& conn, std::string_view sql) {
    db::Transaction tr(conn, db::TransactionAccess::ReadOnly);
    db::Statement st(tr, sql);
    std::vector<std::string> out;
    while (st.Next()) out.push_back(Trim(st.GetString(0)));
    st.CloseCursor();
    tr.Commit();
    return out;
}

}  // namespace

std::vector<std::string> ElencoRelazioni(db::Connection& conn) {
    return Nomi(conn, "SELECT RDB$RELATION_NAME FROM RDB$RELATIONS WHERE RDB$SYSTEM_FLAG = 0 ORDER BY RDB$RELATION_NAME");
}

std::vector<std::string> ElencoProcedure(db::Connection& conn) {
    // Procedures inside a package are left out, since Firebird grants execute on the package and
    // not on a single procedure in it. COALESCE makes a NULL system flag count as 0, so such rows
    // are kept.
    return Nomi(conn, "SELECT RDB$PROCEDURE_NAME AS PROCEDURA FROM RDB$PROCEDURES "
                       "WHERE RDB$PACKAGE_NAME IS NULL AND COALESCE(RDB$SYSTEM_FLAG, 0) = 0 ORDER BY RDB$PROCEDURE_NAME");
}

std::vector<std::string> ElencoGeneratori(db::Connection& conn) {
    return Nomi(conn, "SELECT RDB$GENERATOR_NAME FROM RDB$GENERATORS WHERE COALESCE(RDB$SYSTEM_FLAG, 0) = 0 "
                       "ORDER BY RDB$GENERATOR_NAME");
}

std::vector<std::string> ElencoEccezioni(db::Connection& conn) {
    return Nomi(conn, "SELECT RDB$EXCEPTION_NAME FROM RDB$EXCEPTIONS WHERE COALESCE(RDB$SYSTEM_FLAG, 0) = 0 "
                       "ORDER BY RDB$EXCEPTION_NAME");
}

namespace {

void Grant(db::Connection& conn, const std::vector<std::string>& nomi, const std::string& prima, const std::string& dopo,
           const CErroreGrant& errore) {
    db::Transaction tr(conn);
    for (const auto& n : nomi) {
        // With prima "grant execute on procedure ", the name CALC and dopo " to PUBLIC" this
        // gives: grant execute on procedure "CALC" to PUBLIC.
        const std::string sql = prima + QuotaNome(n) + dopo;
        try {
            tr.Execute(sql);
        } catch (const std::exception& e) {
            // The catch sits inside the loop, so the next names are still tried in the same
            // transaction. If errore itself throws, the loop is left and Commit is not reached; a
            // failure of Commit also goes to the caller rather than to errore.
            errore(sql, e);
        }
    }
    tr.Commit();
}

}  // namespace

void GrantTabelle(db::Connection& conn, const CErroreGrant& errore) {
    // The list is an argument, so its read transaction is finished before Grant opens the one that
    // writes.
    Grant(conn, ElencoRelazioni(conn), "grant all on ", " to public", errore);
}

void GrantProcedure(db::Connection& conn, const CErroreGrant& errore) {
    Grant(conn, ElencoProcedure(conn), "grant execute on procedure ", " to PUBLIC", errore);
}

void GrantGeneratoriEdEccezioni(db::Connection& conn, const CErroreGrant& errore) {
    // Two separate transactions: the grants on generators are already committed when the
    // exceptions are listed, and stay if the second step fails.
    Grant(conn, ElencoGeneratori(conn), "grant usage on sequence ", " to PUBLIC", errore);
    Grant(conn, ElencoEccezioni(conn), "grant usage on exception ", " to PUBLIC", errore);
}

std::string TestoErrore(const std::exception& e) {
    if (auto* d = dynamic_cast<const db::DbError*>(&e)) return d->Message();
    return e.what();
}

}  // namespace zelvora::internal
