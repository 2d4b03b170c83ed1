/*
 * Receives goods against supplier orders: lists the orders and their lines, lets the caller set
 * what arrives in RICEVO_ORA, then writes a receipt in CARICO. CaricaOrdine does this in one unit
 * of work with a CARICO_DET row per loaded line; CaricaOrdineSeriali passes the lines to a
 * callback between two units of work. Both send each line to be loaded through DaRicevere, which
 * compares it with the stored one, so the rows must still hold QUAN, RICEVUTA and STOP_ORDINE as
 * they were read.
 */
#include "app/stock/U_ImportaOrdiniFornitori.h"

#include "app/core/U_ZelFunctionChiavi.h"
#include "platform/core/Text.h"
#include "platform/db/Statement.h"
#include "platform/db/Transaction.h"

namespace zelvora {

using zel::Currency;
using zel::db::Statement;
using zel::db::Transaction;

namespace {
int Int(const Statement& st, const char* c) { return st.IsNull(st.FieldIndex(c)) ? 0 : st.GetInt(c); }
Currency Cur(const Statement& st, const char* c) { return st.IsNull(st.FieldIndex(c)) ? Currency{} : st.GetCurrency(c); }
std::string Str(const Statement& st, const char* c) { return st.IsNull(st.FieldIndex(c)) ? std::string() : st.GetString(c); }
zel::TDateTime Dat(const Statement& st, const char* c) {
    return st.IsNull(st.FieldIndex(c)) ? zel::TDateTime{} : st.GetDateTime(c);
}
int TestataCarico(Transaction& tr, const TOrdineDaRicevere& ordine, zel::TDateTime oggi) {
    const int id = Pk(tr, "ID_CARICO");
    tr.Execute("INSERT INTO CARICO ( ID_CARICO, ID_FOR, CS, DATDOC) VALUES (:ID_CARICO,:ID_FOR,:CS,:DATDOC)",
               {{"ID_CARICO", id},
                {"ID_FOR", ordine.ID_FOR > 0 ? zel::db::Value(ordine.ID_FOR) : zel::db::Value()},
                {"CS", std::string("C")},
                {"DATDOC", zel::DateOf(oggi)}});
    return id;
}
// What line `r` receives now: its quantity arriving, or, when another user changed
// or removed it since it was read, what `riconcilia` answers. The stored line is
// locked until the transaction ends, so no one changes it between check and write.
Currency DaRicevere(Transaction& tr, const TRigaDaRicevere& r, const CRiconciliaRicezione& riconcilia) {
    TConflittoRicezione c;
    c.Letta = &r;
    {
        // Only these three fields are compared; a changed price or description is not a conflict.
        // The statement's scope closes before riconcilia is called, but the row lock stays with
        // the transaction while it decides.
        Statement st(tr, "Select QUAN, RICEVUTA, STOP_ORDINE From ORDFDET Where ID_ORDFDET = :ID With Lock");
        st.Set("ID", r.ID_ORDFDET);
        if (st.Next()) {
            TRigaDaRicevere a = r;
            a.QUAN = Cur(st, "QUAN");
            a.RICEVUTA = Cur(st, "RICEVUTA");
            a.STOP_ORDINE = Int(st, "STOP_ORDINE");
            if (a.QUAN == r.QUAN && a.RICEVUTA == r.RICEVUTA && a.STOP_ORDINE == r.STOP_ORDINE) return r.RICEVO_ORA;
            c.Attuale = std::move(a);
        }
    }
    const std::string riga = zel::Trim(r.DES).empty() ? std::to_string(r.ID_ORDFDET) : zel::Trim(r.DES);
    // Without a callback a conflict counts as Abort, and the exception ends the whole loading, not
    // just this line.
    const zel::db::ReconcileAction azione = riconcilia ? riconcilia(c) : zel::db::ReconcileAction::Abort;
    if (azione == zel::db::ReconcileAction::Abort)
        throw zel::db::DbError(zel::db::ErrorCategory::Conflict,
                               "Ordine non caricato: la riga \"" + riga + "\" è stata " +
                                   (c.Attuale ? "modificata" : "cancellata") + " da un altro utente");
    // A deleted line has nothing to load against, so it gives 0 even for Merge.
    if (!c.Attuale) return {};
    if (azione == zel::db::ReconcileAction::Merge) return r.RICEVO_ORA;
    // RicevutaCorretta is the new total received, not the quantity arriving. If the stored
    // RICEVUTA is now 5 and the corrected total is 8, 3 are loaded; a total of 5 or less loads
    // nothing, as does any remaining action.
    if (azione == zel::db::ReconcileAction::Correct && c.RicevutaCorretta > c.Attuale->RICEVUTA)
        return c.RicevutaCorretta - c.Attuale->RICEVUTA;
    return {};
}
}  // namespace

std::vector<TOrdineDaRicevere> OrdiniDaRicevere(Transaction& tr, int modalita) {
    std::vector<TOrdineDaRicevere> v;
    Statement st(tr, "Select * From ORDINI_FOR_DA_RICEVERE(:MODALITA)");
    st.Set("MODALITA", modalita);
    while (st.Next())
        v.push_back({Int(st, "ID_ORD"), Int(st, "NUMORD"), Dat(st, "DAT"), Str(st, "FORNITORE"), Str(st, "CLIENTE"),
                     Int(st, "ID_FOR")});
    return v;
}

std::vector<TRigaDaRicevere> RigheDaRicevere(Transaction& tr, int ID_ORD, int vmerce) {
    // A vmerce of 0 gives the lines still due and not stopped, 1 adds the stopped ones still due,
    // and other values give every line P_ORDFDET returns.
    std::string sql = "Select * From P_ORDFDET(:ID_ORD)";
    if (vmerce == 0) sql += " Where (QUAN>RICEVUTA And STOP_ORDINE=0)";
    else if (vmerce == 1) sql += " Where (QUAN>RICEVUTA)";
    std::vector<TRigaDaRicevere> v;
    Statement st(tr, sql);
    st.Set("ID_ORD", ID_ORD);
    while (st.Next()) {
        TRigaDaRicevere r;
        r.ID_ORDFDET = Int(st, "ID_ORDFDET");
        r.ID_AAA = Int(st, "ID_AAA");
        r.CODA = Str(st, "CODA");
        r.CODN = Str(st, "CODN");
        r.CODF = Str(st, "CODF");
        r.DES = Str(st, "DES");
        r.SCONTO = Str(st, "SCONTO");
        r.DATACON = Dat(st, "DATACON");
        r.PREZZO = Cur(st, "PREZZO");
        r.QUAN = Cur(st, "QUAN");
        r.RICEVUTA = Cur(st, "RICEVUTA");
        r.STOP_ORDINE = Int(st, "STOP_ORDINE");
        r.ID_UM = Int(st, "ID_UM");
        v.push_back(std::move(r));
    }
    return v;
}

std::uint64_t CancellaRigheOrfane(Transaction& tr) {
    return tr.Execute("Delete From ORDFDET Where ORDFDET.ID_ORD Not In (Select ID_ORD From ORDF)");
}

// Fills in the rest still due: QUAN 10 with RICEVUTA 4 gives 6. Stopped lines keep the RICEVO_ORA
// they already had.
void RicevutoTutto(std::vector<TRigaDaRicevere>& righe) {
    for (TRigaDaRicevere& r : righe)
        if (r.STOP_ORDINE == 0) r.RICEVO_ORA = r.QUAN - r.RICEVUTA;
}

void ImpostaMagazzino(std::vector<TRigaDaRicevere>& righe, int ID_M) {
    // 0 marks a line with no warehouse chosen, for which the loading functions look up the item's
    // own ID_M.
    for (TRigaDaRicevere& r : righe) r.ID_M = ID_M > 0 ? ID_M : 0;
}

std::optional<std::string> AvvisoRicevoOra(const TRigaDaRicevere& r) {
    if (r.RICEVO_ORA > r.QUAN) return std::string("Quantità ricevuta superiore della quantità ordinata!?");
    return std::nullopt;
}

// Changes the stored line only. A TRigaDaRicevere read earlier must get the same STOP_ORDINE or be
// read again, otherwise DaRicevere treats the line as changed by another user.
void ImpostaEsaudito(Transaction& tr, int ID_ORDFDET, bool esaudito) {
    tr.Execute("Update ORDFDET Set STOP_ORDINE=:STOP_ORDINE Where ID_ORDFDET=:ID_ORDFDET",
               {{"STOP_ORDINE", esaudito ? 1 : 0}, {"ID_ORDFDET", ID_ORDFDET}});
}

int CaricaOrdine(TSQLConnection& dati, const TOrdineDaRicevere& ordine, const std::vector<TRigaDaRicevere>& righe,
                 zel::TDateTime oggi, const CRiconciliaRicezione& riconcilia) {
    Currency totale;
    for (const TRigaDaRicevere& r : righe) totale += r.RICEVO_ORA;
    if (totale <= Currency{}) return 0;
    int id = 0;
    // Header, lines and the order's FLAG go together in one unit of work. The id is set from
    // inside it and stays 0 when every line was skipped, which is then the result.
    UnitaDiLavoro(dati, [&](Transaction& tr) {
        for (const TRigaDaRicevere& r : righe) {
            if (r.RICEVO_ORA <= Currency{}) continue;
            const Currency quanto = DaRicevere(tr, r, riconcilia);
            if (quanto <= Currency{}) continue;
            // The header only with a row: every changed line skipped leaves no empty receipt.
            if (id == 0) id = TestataCarico(tr, ordine, oggi);
            int m = r.ID_M;
            Currency prezzo = r.PREZZO;
            // The item is read only if the line lacks a warehouse or a price, and each gap is
            // filled separately: a line with price 12 and no warehouse takes ID_M from AAA but
            // keeps 12.
            if (m == 0 || prezzo.IsZero()) {
                Statement a(tr, "SELECT AAA.ID_M, AAA.ACQ FROM AAA WHERE AAA.ID_AAA=:ID_AAA");
                a.Set("ID_AAA", r.ID_AAA);
                if (a.Next()) {
                    if (m == 0) m = Int(a, "ID_M");
                    if (prezzo.IsZero()) prezzo = Cur(a, "ACQ");
                }
            }
            tr.Execute(
                "INSERT INTO CARICO_DET ( ID_CARICO, ID_AAA, QUAN, PREZZO, ID_M, CS, ID_ORDFDET) VALUES "
                "(:ID_CARICO,:ID_AAA,:QUAN,:PREZZO,:ID_M,:CS,:ID_ORDFDET)",
                {{"ID_CARICO", id},
                 {"ID_AAA", r.ID_AAA},
                 {"QUAN", quanto},
                 {"PREZZO", prezzo},
                 {"ID_M", m},
                 {"CS", std::string("C")},
                 {"ID_ORDFDET", r.ID_ORDFDET}});
        }
        tr.Execute("Update ORDF Set FLAG = 0 Where ID_ORD = :ID", {{"ID", ordine.ID_ORD}});
    });
    return id;
}

int CaricaOrdineSeriali(TSQLConnection& dati, const TOrdineDaRicevere& ordine, const std::vector<TRigaDaRicevere>& righe,
                        zel::TDateTime oggi, const std::function<int(const TConsegnaCaricoSerie&)>& seriali,
                        const CRiconciliaRicezione& riconcilia) {
    Currency totale;
    for (const TRigaDaRicevere& r : righe) totale += r.RICEVO_ORA;
    if (totale <= Currency{}) return 0;
    int id = 0;
    std::vector<TConsegnaCaricoSerie> consegne;
    UnitaDiLavoro(dati, [&](Transaction& tr) {
        // The header is written here whatever the lines give; if no serial follows, the last unit
        // of work deletes it.
        id = TestataCarico(tr, ordine, oggi);
        for (const TRigaDaRicevere& r : righe) {
            if (r.RICEVO_ORA <= Currency{}) continue;
            const Currency quanto = DaRicevere(tr, r, riconcilia);
            if (quanto <= Currency{}) continue;
            int m = r.ID_M;
            if (m == 0) {  // a serial without a warehouse would load no stock anywhere
                Statement a(tr, "SELECT AAA.ID_M FROM AAA WHERE AAA.ID_AAA=:ID_AAA");
                a.Set("ID_AAA", r.ID_AAA);
                if (a.Next()) m = Int(a, "ID_M");
            }
            // Serials are counted in whole pieces: the cast drops the fraction, so 2.5 becomes 2
            // and 0.5 becomes 0.
            consegne.push_back({id, r.ID_AAA, r.ID_ORDFDET, m, static_cast<int>(quanto.ToDouble()), r.DES,
                                r.PREZZO});
        }
    });
    // The callback runs outside both units of work. Its results are added up, and the sum decides
    // whether the receipt is kept and its id returned.
    int scritti = 0;
    for (const TConsegnaCaricoSerie& c : consegne)
        if (c.QUANTITA > 0) scritti += seriali(c);
    // The delete also tests for CARICO_DET rows, so a header that has details stays even when the
    // callback reported 0.
    UnitaDiLavoro(dati, [&](Transaction& tr) {
        tr.Execute("Update ORDF Set FLAG = 0 Where ID_ORD = :ID", {{"ID", ordine.ID_ORD}});
        // no serial written at all: no empty receipt left behind
        if (scritti == 0)
            tr.Execute("DELETE FROM CARICO WHERE ID_CARICO = :ID AND NOT EXISTS "
                       "(SELECT 1 FROM CARICO_DET D WHERE D.ID_CARICO = :ID2)",
                       {{"ID", id}, {"ID2", id}});
    });
    return scritti > 0 ? id : 0;
}

}  // namespace zelvora
