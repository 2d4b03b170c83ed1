/*
 * Reads a Firebird database's system tables into text lines, one per schema object, and compares
 * two such lists. Every query runs through one local lambda, which puts a kind word before the
 * row's fields and appends the line to a shared vector. The vector is sorted last, and the
 * comparison relies on that order. Names the server generates are masked, so two databases built
 * along different roads can still match.
 */
#pragma once
// The catalogue of a database as sorted lines, for comparing two schemas:
// tables and views, columns with their stored types, keys, indexes, views'
// columns, procedures with their parameters, triggers and generators.
#include <algorithm>
#include <string>
#include <vector>

#include "platform/db/Connection.h"
#include "platform/db/Statement.h"
#include "platform/db/Transaction.h"

namespace zelvora::test {

inline std::vector<std::string> ImprontaCatalogo(zel::db::Connection& c) {
    std::vector<std::string> out;
    zel::db::Transaction tr(c, zel::db::TransactionAccess::ReadOnly);
    auto righe = [&](const std::string& prefisso, const std::string& sql) {
        zel::db::Statement st(tr, sql);
        while (st.Next()) {
            std::string r = prefisso;
            for (int i = 0; i < st.FieldCount(); ++i) {
                // NULL becomes "-" and trailing blanks go, because system names may come back
                // padded to their CHAR length.
                std::string v = st.IsNull(i) ? "-" : st.GetString(i);
                while (!v.empty() && v.back() == ' ') v.pop_back();
                r += " " + v;
            }
            out.push_back(r);
        }
        st.CloseCursor();
    };
    // Spliced into several queries, so each of them must join RDB$FIELDS under the alias F.
    const std::string tipo =
        "F.RDB$FIELD_TYPE, F.RDB$FIELD_SUB_TYPE, F.RDB$CHARACTER_LENGTH, F.RDB$FIELD_PRECISION, F.RDB$FIELD_SCALE";
    righe("relazione", "SELECT RDB$RELATION_NAME, IIF(RDB$VIEW_BLR IS NULL, 'tabella', 'vista') FROM RDB$RELATIONS "
                       "WHERE RDB$SYSTEM_FLAG = 0");
    // A column declared without a domain gets a generated RDB$ domain whose number depends on
    // creation order, so that name is blanked and the type fields carry the comparison. Column
    // position is not in the line.
    righe("colonna", "SELECT RF.RDB$RELATION_NAME, RF.RDB$FIELD_NAME, IIF(RF.RDB$FIELD_SOURCE STARTING 'RDB$', '', "
                     "RF.RDB$FIELD_SOURCE), " + tipo + ", COALESCE(RF.RDB$NULL_FLAG, 0) FROM RDB$RELATION_FIELDS RF "
                     "JOIN RDB$FIELDS F ON F.RDB$FIELD_NAME = RF.RDB$FIELD_SOURCE JOIN RDB$RELATIONS R "
                     "ON R.RDB$RELATION_NAME = RF.RDB$RELATION_NAME WHERE R.RDB$SYSTEM_FLAG = 0");
    righe("dominio", "SELECT F.RDB$FIELD_NAME, " + tipo + " FROM RDB$FIELDS F WHERE COALESCE(F.RDB$SYSTEM_FLAG, 0) = 0 "
                     "AND F.RDB$FIELD_NAME NOT STARTING 'RDB$'");
    // Constraint names are left out; the inner ORDER BY makes LIST give key columns in key order,
    // so (A,B) and (B,A) differ.
    righe("vincolo", "SELECT RC.RDB$RELATION_NAME, RC.RDB$CONSTRAINT_TYPE, (SELECT LIST(TRIM(S.RDB$FIELD_NAME), ',') FROM "
                     "(SELECT RDB$FIELD_NAME FROM RDB$INDEX_SEGMENTS WHERE RDB$INDEX_NAME = RC.RDB$INDEX_NAME "
                     "ORDER BY RDB$FIELD_POSITION) S) FROM RDB$RELATION_CONSTRAINTS RC "
                     "JOIN RDB$RELATIONS R ON R.RDB$RELATION_NAME = RC.RDB$RELATION_NAME "
                     "WHERE R.RDB$SYSTEM_FLAG = 0 AND RC.RDB$CONSTRAINT_TYPE IN ('PRIMARY KEY', 'UNIQUE', 'FOREIGN KEY')");
    // Generated index names all become "(auto)", so identical lines can occur more than once.
    righe("indice", "SELECT IIF(I.RDB$INDEX_NAME STARTING 'RDB$', '(auto)', I.RDB$INDEX_NAME), I.RDB$RELATION_NAME, "
                    "COALESCE(I.RDB$UNIQUE_FLAG, 0), COALESCE(I.RDB$INDEX_TYPE, 0), (SELECT LIST(TRIM(S.RDB$FIELD_NAME), ',') FROM "
                    "(SELECT RDB$FIELD_NAME FROM RDB$INDEX_SEGMENTS WHERE RDB$INDEX_NAME = I.RDB$INDEX_NAME "
                    "ORDER BY RDB$FIELD_POSITION) S) FROM RDB$INDICES I WHERE COALESCE(I.RDB$SYSTEM_FLAG, 0) = 0");
    // Only the name is read here, so a changed body alone shows no difference.
    righe("procedura", "SELECT RDB$PROCEDURE_NAME FROM RDB$PROCEDURES WHERE COALESCE(RDB$SYSTEM_FLAG, 0) = 0");
    righe("parametro", "SELECT P.RDB$PROCEDURE_NAME, P.RDB$PARAMETER_TYPE, P.RDB$PARAMETER_NUMBER, P.RDB$PARAMETER_NAME, " +
                           tipo + " FROM RDB$PROCEDURE_PARAMETERS P JOIN RDB$FIELDS F ON F.RDB$FIELD_NAME = P.RDB$FIELD_SOURCE "
                           "WHERE COALESCE(P.RDB$SYSTEM_FLAG, 0) = 0");
    righe("trigger", "SELECT RDB$TRIGGER_NAME, RDB$RELATION_NAME, RDB$TRIGGER_TYPE, RDB$TRIGGER_SEQUENCE, "
                     "COALESCE(RDB$TRIGGER_INACTIVE, 0) FROM RDB$TRIGGERS WHERE COALESCE(RDB$SYSTEM_FLAG, 0) = 0");
    righe("generatore", "SELECT RDB$GENERATOR_NAME FROM RDB$GENERATORS WHERE COALESCE(RDB$SYSTEM_FLAG, 0) = 0");
    righe("eccezione", "SELECT RDB$EXCEPTION_NAME FROM RDB$EXCEPTIONS WHERE COALESCE(RDB$SYSTEM_FLAG, 0) = 0");
    tr.Commit();
    // The queries have no ORDER BY, and set_difference needs both inputs sorted by the same string
    // order.
    std::sort(out.begin(), out.end());
    return out;
}

// Lines of `a` missing from `b` ("-") and of `b` missing from `a` ("+").
inline std::vector<std::string> DifferenzeCatalogo(const std::vector<std::string>& a, const std::vector<std::string>& b) {
    std::vector<std::string> d;
    std::vector<std::string> solo;
    // Repeated lines are counted: with a = {x, x, y} and b = {x, z} this leaves x and y, and the
    // reverse pass leaves z, giving "- x", "- y", "+ z".
    std::set_difference(a.begin(), a.end(), b.begin(), b.end(), std::back_inserter(solo));
    for (auto& s : solo) d.push_back("- " + s);
    // The inserter appends, so without this the "-" lines would come out again as "+".
    solo.clear();
    std::set_difference(b.begin(), b.end(), a.begin(), a.end(), std::back_inserter(solo));
    for (auto& s : solo) d.push_back("+ " + s);
    return d;
}

}  // namespace zelvora::test
