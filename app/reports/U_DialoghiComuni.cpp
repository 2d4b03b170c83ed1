/*
 * Loads and saves a customer's tax identifiers, and the free-text notes with a show flag kept on
 * customer and supplier rows. Reads go through Riga in a read-only transaction, while each save
 * runs one UPDATE in its own TTransazioneDati and commits it. The customer, prima nota and
 * production notes on CCC share the text column MEMORAN and differ only in their flag column, so
 * saving the text through one changes what the others read.
 */
#include "app/reports/U_DialoghiComuni.h"

#include <stdexcept>

#include "app/core/U_GlobaliAziendaRoutine.h"
#include "platform/db/OpenDataset.h"

namespace zelvora {

namespace {

std::string Trim(std::string s) {
    // For an all-space string the first search gives npos, which erases everything; the second
    // then gives npos + 1 = 0, a valid position in the empty string. Tabs are kept.
    s.erase(0, s.find_first_not_of(' '));
    s.erase(s.find_last_not_of(' ') + 1);
    return s;
}

zel::db::Dataset Riga(TSQLConnection& dati, const char* sql, int id) {
    zel::db::Transaction tr(dati.Connessione(), zel::db::TransactionAccess::ReadOnly);
    auto ds = zel::db::OpenDataset(tr, sql, {{"ID", id}});
    // Callers read the fields after this commit, so the dataset has to stay usable once the
    // transaction has ended.
    tr.Commit();
    return ds;
}

}  // namespace

TPivaCliente LeggiPivaCliente(TSQLConnection& dati, int ID_CLI) {
    auto ds = Riga(dati, "SELECT RAG, PIVA, CFIS FROM CCC WHERE ID_CLI = :ID", ID_CLI);
    // An unknown ID yields a default-constructed result, not an error.
    if (ds.RecordCount() == 0) return {};
    return {ds.FieldByName("RAG").AsString(), ds.FieldByName("PIVA").AsString(), ds.FieldByName("CFIS").AsString()};
}

std::string SalvaPivaCliente(TSQLConnection& dati, int ID_CLI, const std::string& piva, const std::string& cfis) {
    // A blank PIVA bypasses normalization and is stored as an empty string. This runs before the
    // transaction opens, and the caller gets back the value as stored.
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
    // Off is written as -1 here but as 0 in SalvaNota; the readers test for 1, so both load as
    // false.
    t.Tr().Execute("UPDATE CCC SET ALARM = :A, MEMORAN = :M WHERE ID_CLI = :ID",
                   {{"A", n.Visualizza ? 1 : -1}, {"M", n.Nota}, {"ID", ID_CLI}});
    t.Commit();
}

namespace {
struct TCampiNota {
    const char *Tabella, *Chiave, *Nota, *Flag;
};
// Matching is case-sensitive: 'C' selects CCC, 'F' selects FORN, and 'c' throws before a
// transaction is opened.
TCampiNota CampiNotaPrimaNota(char tipo) {
    if (tipo == 'C') return {"CCC", "ID_CLI", "MEMORAN", "ALARMPN"};
    if (tipo == 'F') return {"FORN", "ID_FOR", "MEMORANDUM", "ALARMPN"};
    throw std::invalid_argument(std::string("Tipo di soggetto non valido per la nota: ") + tipo);
}
// The identifiers come from the fixed table above, never from data.
TNotaCliente LeggiNota(TSQLConnection& dati, const TCampiNota& c, int id) {
    // Column names cannot be bound as parameters, so they are concatenated; for 'F' this gives
    // SELECT ALARMPN, MEMORANDUM FROM FORN WHERE ID_FOR = :ID.
    const std::string sql = std::string("SELECT ") + c.Flag + ", " + c.Nota + " FROM " + c.Tabella + " WHERE " + c.Chiave +
                            " = :ID";
    auto ds = Riga(dati, sql.c_str(), id);
    if (ds.RecordCount() == 0) return {};
    return {ds.FieldByName(c.Flag).AsInteger() == 1, ds.FieldByName(c.Nota).AsString()};
}
void SalvaNota(TSQLConnection& dati, const TCampiNota& c, int id, const TNotaCliente& n) {
    TTransazioneDati t(dati);
    t.Tr().Execute(std::string("UPDATE ") + c.Tabella + " SET " + c.Flag + " = :A, " + c.Nota + " = :M WHERE " + c.Chiave +
                       " = :ID",
                   {{"A", n.Visualizza ? 1 : 0}, {"M", n.Nota}, {"ID", id}});
    t.Commit();
}
const TCampiNota notaProduzione{"CCC", "ID_CLI", "MEMORAN", "ALARM_PRODUZIONE"};
}  // namespace

TNotaCliente LeggiNotaPrimaNota(TSQLConnection& dati, char tipo, int id) {
    return LeggiNota(dati, CampiNotaPrimaNota(tipo), id);
}

void SalvaNotaPrimaNota(TSQLConnection& dati, char tipo, int id, const TNotaCliente& n) {
    SalvaNota(dati, CampiNotaPrimaNota(tipo), id, n);
}

TNotaCliente LeggiNotaProduzione(TSQLConnection& dati, int ID_CLI) { return LeggiNota(dati, notaProduzione, ID_CLI); }

void SalvaNotaProduzione(TSQLConnection& dati, int ID_CLI, const TNotaCliente& n) {
    SalvaNota(dati, notaProduzione, ID_CLI, n);
}

}  // namespace zelvora
