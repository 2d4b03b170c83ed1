#include "app/core/U_RigheApp.h"

#include "app/core/U_ObjComuni.h"
#include "platform/core/DateTime.h"
#include "platform/core/Text.h"
#include "platform/db/DbError.h"
#include "platform/db/Identifier.h"

namespace zelvora {

std::string LeggiRigaApp(TSQLQuery& q, int id, std::string_view colonna) {
    q.SetSQL("Select " + zel::db::PlainIdentifier(colonna, "APP column") + " FROM APP WHERE ID=:ID");
    q.ParamByName("ID") = id;
    q.Open();
    std::string v = q.IsEmpty() ? std::string() : q.Fields(0).AsString();
    q.Close();
    return v;
}

void ScriviRigaApp(TSQLQuery& q, int id, const std::string& valore) {
    q.SetSQL("Update APP set VARIE=:VALORE WHERE ID=:ID");
    q.ParamByName("VALORE") = valore;
    q.ParamByName("ID") = id;
    q.ExecSQL();
}

std::string FineEsercizioApp(TSQLQuery& q) {
    if (std::string fine = zel::Trim(LeggiRigaApp(q, AppFineEsercizio)); !fine.empty()) return fine;
    zel::TDateTime inizio;
    if (!zel::TryStrToDate(zel::Trim(LeggiRigaApp(q, AppInizioEsercizio)), inizio)) return {};
    const std::string fine = zel::DateToStr(FineEsercizioDa(inizio));
    ScriviRigaApp(q, AppFineEsercizio, fine);
    return fine;
}

}  // namespace zelvora
