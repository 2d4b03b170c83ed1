#include "app/reports/U_DialoghiComuni.h"

#include "app/core/U_GlobaliAziendaRoutine.h"
#include "platform/db/OpenDataset.h"

namespace zelvora {

namespace {

std::string Trim(std::string s) {
    s.erase(0, s.find_first_not_of(' '));
    s.erase(s.find_last_not_of(' ') + 1);
    return s;
}

zel::db::Dataset Riga(TSQLConnection& dati, const char* sql, int id) {
    zel::db::Transaction tr(dati.Connessione(), zel::db::TransactionAccess::ReadOnly);
    auto ds = zel::db::OpenDataset(tr, sql, {{"ID", id}});
    tr.Commit();
    return ds;
}

}  // namespace

TPivaCliente LeggiPivaCliente(TSQLConnection& dati, int ID_CLI) {
    auto ds = Riga(dati, "SELECT RAG, PIVA, CFIS FROM CCC WHERE ID_CLI = :ID", ID_CLI);
    if (ds.RecordCount() == 0) return {};
    return {ds.FieldByName("RAG").AsString(), ds.FieldByName("PIVA").AsString(), ds.FieldByName("CFIS").AsString()};
}

std::string SalvaPivaCliente(TSQLConnection& dati, int ID_CLI, const std::string& piva, const std::string& cfis) {
    std::string p = Trim(piva).empty() ? std::string() : NormalizzaPartitaIva(piva);
    TTransazioneDati t(dati);
    t.Tr().Execute("UPDATE CCC SET CFIS = :CFIS, PIVA = :PIVA WHERE ID_CLI = :ID",
                   {{"CFIS", Trim(cfis)}, {"PIVA", p}, {"ID", ID_CLI}});
    t.Commit();
    return p;
}

TNotaCliente LeggiNotaCliente(TSQLConnection& dati, int ID_CLI) {
    auto ds = Riga(dati, "SELECT ALARM, MEMORAN FROM CCC WHERE ID_CLI = :ID", ID_CLI);
    if (ds.RecordCount() == 0) return {};
    return {ds.FieldByName("ALARM").AsInteger() == 1, ds.FieldByName("MEMORAN").AsString()};
}

void SalvaNotaCliente(TSQLConnection& dati, int ID_CLI, const TNotaCliente& n) {
    TTransazioneDati t(dati);
    t.Tr().Execute("UPDATE CCC SET ALARM = :A, MEMORAN = :M WHERE ID_CLI = :ID",
                   {{"A", n.Visualizza ? 1 : -1}, {"M", n.Nota}, {"ID", ID_CLI}});
    t.Commit();
}

}  // namespace zelvora
