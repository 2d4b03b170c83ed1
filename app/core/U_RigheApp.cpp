/*
 * Reads and writes single APP rows by ID along two paths: through a caller's TSQLQuery, whose SQL
 * and parameters are replaced, or through a Statement inside a given transaction. FineEsercizioApp
 * builds on the query path, so a read may also write.
 */
#include "app/core/U_RigheApp.h"

#include "app/core/U_ObjComuni.h"
#include "platform/core/DateTime.h"
#include "platform/core/Text.h"
#include "platform/db/DbError.h"
#include "platform/db/Identifier.h"
#include "platform/db/Statement.h"
#include "platform/db/Transaction.h"

namespace zelvora {

std::string LeggiRigaApp(TSQLQuery& q, int id, std::string_view colonna) {
    // A column name cannot be a bound parameter, so PlainIdentifier checks it before it joins the
    // SQL text.
    q.SetSQL("Select " + zel::db::PlainIdentifier(colonna, "APP column") + " FROM APP WHERE ID=:ID");
    q.ParamByName("ID") = id;
    q.Open();
    std::string v = q.IsEmpty() ? std::string() : q.Fields(0).AsString();
    q.Close();
    return v;
}

void ScriviRigaApp(TSQLQuery& q, int id, const std::string& valore, std::string_view colonna) {
    // SetSQL comes first because it forgets parameter values. This UPDATE creates no row, unlike
    // RegistraRigaApp.
    q.SetSQL("Update APP set " + zel::db::PlainIdentifier(colonna, "APP column") + "=:VALORE WHERE ID=:ID");
    q.ParamByName("VALORE") = valore;
    q.ParamByName("ID") = id;
    q.ExecSQL();
}

std::string LeggiRigaApp(zel::db::Transaction& tr, int id) {
    zel::db::Statement s(tr, "select VARIE from APP where ID = :ID");
    s.Set("ID", id);
    s.Execute();
    if (!s.Next() || s.IsNull(0)) return {};
    return s.GetString(0);
}

void RegistraRigaApp(zel::db::Transaction& tr, int id, const std::string& valore, const std::string& etichetta) {
    tr.Execute("update or insert into APP (ID, VARIE, VARIE_ETIC) values (:ID, :V, :E) matching (ID)",
               {{"ID", id}, {"V", valore}, {"E", etichetta}});
}

std::string FineEsercizioApp(TSQLQuery& q) {
    if (std::string fine = zel::Trim(LeggiRigaApp(q, AppFineEsercizio)); !fine.empty()) return fine;
    zel::TDateTime inizio;
    // A first day of 01/01/2024 gives 31/12/2024; blank or unparsable text returns "" and writes
    // nothing.
    if (!zel::TryStrToDate(zel::Trim(LeggiRigaApp(q, AppInizioEsercizio)), inizio)) return {};
    const std::string fine = zel::DateToStr(FineEsercizioDa(inizio));
    ScriviRigaApp(q, AppFineEsercizio, fine);
    return fine;
}

}  // namespace zelvora
