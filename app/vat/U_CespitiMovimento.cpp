/*
 * Reads and writes the AMMORTAMENTO rows of an asset along three paths: one edited row, a purchase
 * of several units, and a sale. The sale runs in steps: AcquistiVendibili lists what can be sold,
 * the caller ticks VENDI and may change PREZZO, RigheVendita turns the ticked entries into rows in
 * memory, and SalvaVenditaPreview stores them. Each path that saves amounts ends in Ricalcola,
 * once its rows are written. All work runs in the caller's transaction, and nothing here commits
 * it.
 */
#include "app/vat/U_CespitiMovimento.h"

#include <stdexcept>

#include <set>

#include "app/core/U_FunzioniGlobali.h"
#include "app/records/U_Tipi_Per_Rec.h"
#include "app/vat/U_CespitiComuni.h"
#include "platform/core/Text.h"
#include "platform/db/Statement.h"
#include "platform/db/Transaction.h"

namespace zelvora {

using zel::Currency;
using zel::db::Statement;
using zel::db::Value;

namespace {

std::string Testo(const Statement& st, int i) { return st.IsNull(i) ? std::string() : st.GetString(i); }
// A null amount becomes zero, so once loaded the two can no longer be told apart, and
// SalvaMovimento writes back zero.
Currency Importo(const Statement& st, int i) { return st.IsNull(i) ? Currency() : st.GetCurrency(i); }
std::int64_t Grande(const Statement& st, int i) { return st.IsNull(i) ? 0 : st.GetInt64(i); }
// Read as 64 bits and then narrowed, so the column's values must fit an int.
int Numero(const Statement& st, int i) { return st.IsNull(i) ? 0 : static_cast<int>(st.GetInt64(i)); }
// Unlike amounts, a missing date stays distinct, as nullopt, and Data turns it back into NULL on
// saving.
std::optional<zel::TDateTime> Giorno(const Statement& st, int i) {
    if (st.IsNull(i)) return std::nullopt;
    return st.GetDateTime(i);
}
// Stores the day alone: DateOf drops any time of day.
Value Data(const std::optional<zel::TDateTime>& d) { return d ? Value(zel::DateOf(*d)) : Value(); }
// The reverse of Testo: what was read from NULL as an empty string goes back as NULL.
Value TestoONull(const std::string& s) { return s.empty() ? Value() : Value(s); }

// Gets only the transaction and the asset's key, so the changed rows must already be written in
// `tr` when it is called. The value is worked out first, then the depreciation.
void Ricalcola(zel::db::Transaction& tr, int ID_CES) {
    TCespite::CalcolaValore(tr, ID_CES);
    TCespite::CalcolaAmmortamento(tr, ID_CES);
}

}  // namespace

// Example: 1000000 lire / 1936.27 = 516.4569, which gives 516.46 euros. The division is done in
// long double, so rounding takes place once, at the end.
Currency LireInEuro(std::int64_t lire) { return Arrotonda2(static_cast<long double>(lire) / 1936.27L); }

// The column numbers below follow the SELECT list, 0 to 21, so a column added in the middle shifts
// all those after it. An unknown key gives nullopt, not an empty movement.
std::optional<TMovimentoCespite> LeggiMovimento(zel::db::Transaction& tr, int ID_AMM) {
    Statement st(tr,
                 "SELECT ID_AMM, ID_CES, ID_OP, DATA, DATADOC, DESCRIZIONE, MATRICOLA, NOTE, NUMDOC, SOGGETTO, PERC, "
                 "VARIAZIONE_IMPORTO, ACC_ESERCIZIO, UTILIZZAZIONE, IMP_NON_AMM, VARIAZIONE_IMPORTO_LIRE, "
                 "ACC_ESERCIZIO_LIRE, UTILIZZAZIONE_LIRE, IMP_NON_AMM_LIRE, RATA, ANNO, ID_CHI FROM AMMORTAMENTO "
                 "WHERE ID_AMM = :ID_AMM");
    st.Set("ID_AMM", ID_AMM);
    st.Execute();
    if (!st.Next()) return std::nullopt;
    TMovimentoCespite m;
    m.ID_AMM = Numero(st, 0);
    m.ID_CES = Numero(st, 1);
    m.ID_OP = Numero(st, 2);
    m.DATA = Giorno(st, 3);
    m.DATADOC = Giorno(st, 4);
    m.DESCRIZIONE = Testo(st, 5);
    m.MATRICOLA = Testo(st, 6);
    m.NOTE = Testo(st, 7);
    m.NUMDOC = Testo(st, 8);
    m.SOGGETTO = Testo(st, 9);
    m.PERC = Importo(st, 10);
    m.VARIAZIONE_IMPORTO = Importo(st, 11);
    m.ACC_ESERCIZIO = Importo(st, 12);
    m.UTILIZZAZIONE = Importo(st, 13);
    m.IMP_NON_AMM = Importo(st, 14);
    m.VARIAZIONE_IMPORTO_LIRE = Grande(st, 15);
    m.ACC_ESERCIZIO_LIRE = Grande(st, 16);
    m.UTILIZZAZIONE_LIRE = Grande(st, 17);
    m.IMP_NON_AMM_LIRE = Grande(st, 18);
    m.RATA = Numero(st, 19);
    m.ANNO = Numero(st, 20);
    m.ID_CHI = Numero(st, 21);
    return m;
}

std::vector<std::string> MatricoleCespite(zel::db::Transaction& tr, int ID_CES) {
    // TRIM serves only to leave out blank serial numbers; those returned are as stored, so two
    // that differ in leading spaces are listed apart.
    Statement st(tr,
                 "SELECT DISTINCT MATRICOLA FROM AMMORTAMENTO WHERE ID_CES = :ID_CES AND COALESCE(TRIM(MATRICOLA), '') "
                 "<> '' ORDER BY MATRICOLA");
    st.Set("ID_CES", ID_CES);
    st.Execute();
    std::vector<std::string> v;
    while (st.Next()) v.push_back(st.GetString(0));
    return v;
}

// Needs m.ID_CES set beforehand. It fills percentage, quota, date, description and RATA and leaves
// the other fields alone, ID_OP included. When there is no next instalment `m` is unchanged.
bool ProponiAmmortamento(zel::db::Transaction& tr, TMovimentoCespite& m) {
    const std::optional<TRAmmortamento> q = TCespite::ProssimoAmmortamento(tr, m.ID_CES);
    if (!q) return false;
    m.PERC = q->Perc;
    m.ACC_ESERCIZIO = q->quota;
    m.DATA = q->Data;
    m.DESCRIZIONE = q->Descrizione;
    m.RATA = 1;
    return true;
}

// Clears exactly the five fields that ProponiAmmortamento fills, so a field added there must be
// added here too.
void TogliAmmortamento(TMovimentoCespite& m) {
    m.PERC = Currency();
    m.ACC_ESERCIZIO = Currency();
    m.DATA.reset();
    m.DESCRIZIONE.clear();
    m.RATA = 0;
}

// Changes text only, no amounts, so the asset is not recalculated.
void ImpostaTestoMovimento(zel::db::Transaction& tr, int ID_AMM, const std::string& campo, const std::string& testo) {
    // Two columns only: the name never comes from outside the program.
    const char* sql = campo == "NOTE" ? "Update AMMORTAMENTO Set NOTE = :T Where ID_AMM = :ID"
                      : campo == "DESCRIZIONE"
                          ? "Update AMMORTAMENTO Set DESCRIZIONE = :T Where ID_AMM = :ID"
                          : nullptr;
    // Any other column name stops here, before a statement is run.
    if (!sql) throw std::invalid_argument("Colonna del movimento non modificabile: " + campo);
    tr.Execute(sql, {{"T", testo}, {"ID", ID_AMM}});
}

int SalvaMovimento(zel::db::Transaction& tr, TMovimentoCespite& m) {
    // A row that has a key keeps it; 0 or less means new and draws one from the sequence.
    const int id = m.ID_AMM > 0 ? m.ID_AMM : MyDB::Pk(tr, "ID_AMMORTAMENTO");
    // With MATCHING (ID_AMM) Firebird updates the row that has this key, or inserts one. An update
    // touches only the columns listed, so ID_AMM_VEND, which is not among them, keeps the link of
    // a purchase already sold.
    Statement st(tr,
                 "UPDATE OR INSERT INTO AMMORTAMENTO (ID_AMM, ID_CES, ID_OP, DATA, DATADOC, DESCRIZIONE, MATRICOLA, "
                 "NOTE, NUMDOC, SOGGETTO, PERC, VARIAZIONE_IMPORTO, ACC_ESERCIZIO, UTILIZZAZIONE, IMP_NON_AMM, "
                 "VARIAZIONE_IMPORTO_LIRE, ACC_ESERCIZIO_LIRE, UTILIZZAZIONE_LIRE, IMP_NON_AMM_LIRE, RATA, ANNO, "
                 "ID_CHI) VALUES (:ID_AMM, :ID_CES, :ID_OP, :DATA, :DATADOC, :DESCRIZIONE, :MATRICOLA, :NOTE, "
                 ":NUMDOC, :SOGGETTO, :PERC, :VAR, :ACC, :UTI, :NON, :VARL, :ACCL, :UTIL, :NONL, :RATA, :ANNO, "
                 ":ID_CHI) MATCHING (ID_AMM)");
    // An empty DESCRIZIONE is passed as it is, while the other texts become NULL when empty.
    st.Set("ID_AMM", id).Set("ID_CES", m.ID_CES).Set("ID_OP", m.ID_OP).Set("DATA", Data(m.DATA))
        .Set("DATADOC", Data(m.DATADOC)).Set("DESCRIZIONE", m.DESCRIZIONE).Set("MATRICOLA", TestoONull(m.MATRICOLA))
        .Set("NOTE", TestoONull(m.NOTE)).Set("NUMDOC", TestoONull(m.NUMDOC)).Set("SOGGETTO", TestoONull(m.SOGGETTO))
        .Set("PERC", m.PERC).Set("VAR", m.VARIAZIONE_IMPORTO).Set("ACC", m.ACC_ESERCIZIO).Set("UTI", m.UTILIZZAZIONE)
        .Set("NON", m.IMP_NON_AMM).Set("VARL", m.VARIAZIONE_IMPORTO_LIRE).Set("ACCL", m.ACC_ESERCIZIO_LIRE)
        .Set("UTIL", m.UTILIZZAZIONE_LIRE).Set("NONL", m.IMP_NON_AMM_LIRE).Set("RATA", m.RATA).Set("ANNO", m.ANNO)
        .Set("ID_CHI", m.ID_CHI);
    st.Execute();
    // The key goes back into `m`, so saving the same object again updates this row and does not
    // insert a second one.
    m.ID_AMM = id;
    Ricalcola(tr, m.ID_CES);
    return id;
}

int SalvaAcquisti(zel::db::Transaction& tr, const TMovimentoCespite& t, const std::vector<TRigaAcquisto>& righe) {
    int n = 0;
    for (const TRigaAcquisto& r : righe) {
        // A unit without a description or with a zero value counts as not filled in: of three
        // units with one left blank, two are written and 2 is returned.
        if (zel::Trim(r.DESCRIZIONE).empty() || r.VARIAZIONE_IMPORTO.IsZero()) continue;
        Statement st(tr,
                     "INSERT INTO AMMORTAMENTO (DATA, ID_CES, ID_OP, DESCRIZIONE, VARIAZIONE_IMPORTO, MATRICOLA, NOTE, "
                     "VARIAZIONE_IMPORTO_LIRE, IMP_NON_AMM_LIRE, IMP_NON_AMM, DATADOC, NUMDOC, SOGGETTO, ID_CHI, ANNO, "
                     "RATA) VALUES (:DATA, :ID_CES, :ID_OP, :DESCRIZIONE, :VAR, :MATRICOLA, :NOTE, :VARL, :NONL, :NON, "
                     ":DATADOC, :NUMDOC, :SOGGETTO, -1, 0, 0)");
        // Date, document, asset and operation come from the header `t`, the rest from the unit.
        // ID_OP must be OpAcquisto for AcquistiVendibili to find these rows later.
        st.Set("DATA", Data(t.DATA)).Set("ID_CES", t.ID_CES).Set("ID_OP", t.ID_OP).Set("DESCRIZIONE", r.DESCRIZIONE)
            .Set("VAR", r.VARIAZIONE_IMPORTO).Set("MATRICOLA", TestoONull(r.MATRICOLA)).Set("NOTE", TestoONull(r.NOTE))
            .Set("VARL", r.VARIAZIONE_IMPORTO_LIRE).Set("NONL", r.IMP_NON_AMM_LIRE).Set("NON", r.IMP_NON_AMM)
            .Set("DATADOC", Data(t.DATADOC)).Set("NUMDOC", TestoONull(t.NUMDOC)).Set("SOGGETTO", TestoONull(t.SOGGETTO));
        st.Execute();
        ++n;
    }
    // Once for the whole purchase, after the last unit, and also when none was written.
    Ricalcola(tr, t.ID_CES);
    return n;
}

std::vector<TAcquistoVendibile> AcquistiVendibili(zel::db::Transaction& tr, int ID_CES) {
    std::vector<TAcquistoVendibile> v;
    {
        // Unsold means ID_AMM_VEND null or 0, the column that SalvaVenditaPreview fills. The block
        // ends this statement before the second loop runs its own calculations on the same
        // transaction.
        Statement st(tr,
                     "SELECT ID_AMM, DATA, DESCRIZIONE, MATRICOLA, NOTE, NUMDOC, SOGGETTO, DATADOC, VARIAZIONE_IMPORTO "
                     "FROM AMMORTAMENTO WHERE ID_CES = :ID_CES AND ID_OP = :OP AND COALESCE(ID_AMM_VEND, 0) = 0 "
                     "ORDER BY DATA, ID_AMM");
        st.Set("ID_CES", ID_CES).Set("OP", OpAcquisto);
        st.Execute();
        while (st.Next()) {
            TAcquistoVendibile a;
            a.ID_AMM = Numero(st, 0);
            // A purchase without a date gets the default TDateTime, and the depreciation below is
            // worked out from that.
            a.DATA = Giorno(st, 1).value_or(zel::TDateTime{});
            a.DESCRIZIONE = Testo(st, 2);
            a.MATRICOLA = Testo(st, 3);
            a.NOTE = Testo(st, 4);
            a.NUMDOC = Testo(st, 5);
            a.SOGGETTO = Testo(st, 6);
            a.DATADOC = Giorno(st, 7);
            a.VARIAZIONE_IMPORTO = Importo(st, 8);
            v.push_back(std::move(a));
        }
    }
    for (TAcquistoVendibile& a : v) {
        // Example: a purchase of 1000 with 400 depreciated leaves a residual of 600. The price
        // starts at 600 too, so PLU_MIN is 0 until the caller changes it.
        a.AMMORTIZZATO = TCespite::CalcolaAmmortato(tr, ID_CES, a.VARIAZIONE_IMPORTO, a.DATA);
        a.RESIDUO = a.VARIAZIONE_IMPORTO - a.AMMORTIZZATO;
        a.PREZZO = a.RESIDUO;
    }
    return v;
}

// Builds rows in memory only. Example: value 1000, depreciated 400, residual 600. Sold at 700 it
// gives VE -700, AM -400 and PM +100; sold at 500 it gives VE -500, AM -400 and PM -100. Both add
// up to -1000, which takes the purchase out of the asset's value.
std::vector<TRigaVenditaPreview> RigheVendita(const TMovimentoCespite& t, const std::vector<TAcquistoVendibile>& acquisti) {
    std::vector<TRigaVenditaPreview> v;
    for (const TAcquistoVendibile& a : acquisti) {
        if (!a.VENDI) continue;
        // Date, asset and operation are shared, so the fund and gain-or-loss rows are stored under
        // the same ID_OP as the sale; only OP tells them apart, and that is not written to the
        // table.
        TRigaVenditaPreview base;
        base.DATA = t.DATA;
        base.ID_CES = t.ID_CES;
        base.ID_OP = t.ID_OP;
        TRigaVenditaPreview ve = base;
        ve.OP = "VE";
        // Carries the purchase's key to SalvaVenditaPreview, which needs it to mark the purchase
        // as sold.
        ve.OLD_ID_AMM = a.ID_AMM;
        ve.DESCRIZIONE = a.DESCRIZIONE;
        ve.MATRICOLA = a.MATRICOLA;
        ve.VARIAZIONE_IMPORTO = -a.PREZZO.Abs();
        ve.DATADOC = t.DATADOC;
        ve.NUMDOC = t.NUMDOC;
        ve.SOGGETTO = t.SOGGETTO;
        ve.ID_CHI = -1;
        v.push_back(ve);
        // Nothing depreciated means no fund to release, hence no row. Otherwise the same amount
        // appears twice: as a decrease in VARIAZIONE_IMPORTO and, with its own sign, in
        // UTILIZZAZIONE.
        if (!a.AMMORTIZZATO.IsZero()) {
            TRigaVenditaPreview am = base;
            am.OP = "AM";
            am.DESCRIZIONE = "Fondo Amm.to";
            am.VARIAZIONE_IMPORTO = -a.AMMORTIZZATO.Abs();
            am.UTILIZZAZIONE = a.AMMORTIZZATO;
            v.push_back(am);
        }
        // At a price equal to the residual there is neither gain nor loss, and no row.
        if (const Currency pm = a.PLU_MIN(); !pm.IsZero()) {
            TRigaVenditaPreview r = base;
            r.OP = "PM";
            r.DESCRIZIONE = pm > Currency() ? "PlusValenza" : "MinusValenza";
            r.VARIAZIONE_IMPORTO = pm;
            v.push_back(r);
        }
    }
    return v;
}

void SalvaVenditaPreview(zel::db::Transaction& tr, const std::vector<TRigaVenditaPreview>& righe) {
    // Collects the assets touched, so that each is recalculated once however many rows it has.
    std::set<int> cespiti;
    for (const TRigaVenditaPreview& r : righe) {
        if (r.OP == "VE") {
            // The key is drawn before the insert because the purchase must be pointed at this sale
            // just after.
            const int id = MyDB::Pk(tr, "ID_AMMORTAMENTO");
            Statement st(tr,
                         "INSERT INTO AMMORTAMENTO (ID_AMM, DATA, ID_CES, ID_OP, DESCRIZIONE, VARIAZIONE_IMPORTO, "
                         "MATRICOLA, ANNO, DATADOC, NUMDOC, SOGGETTO, ID_CHI, RATA) VALUES (:ID_AMM, :DATA, :ID_CES, "
                         ":ID_OP, :DESCRIZIONE, :VAR, :MATRICOLA, 0, :DATADOC, :NUMDOC, :SOGGETTO, :ID_CHI, 0)");
            // The sign is forced again here, so a row that arrives with 700 is still stored as
            // -700.
            st.Set("ID_AMM", id).Set("DATA", Data(r.DATA)).Set("ID_CES", r.ID_CES).Set("ID_OP", r.ID_OP)
                .Set("DESCRIZIONE", r.DESCRIZIONE).Set("VAR", -r.VARIAZIONE_IMPORTO.Abs())
                .Set("MATRICOLA", TestoONull(r.MATRICOLA)).Set("DATADOC", Data(r.DATADOC))
                .Set("NUMDOC", TestoONull(r.NUMDOC)).Set("SOGGETTO", TestoONull(r.SOGGETTO)).Set("ID_CHI", r.ID_CHI);
            st.Execute();
            // From here on AcquistiVendibili no longer offers this purchase. The same link is what
            // ImportaCespite carries over to the next year.
            tr.Execute("UPDATE AMMORTAMENTO SET ID_AMM_VEND = :V WHERE ID_AMM = :ID_AMM",
                       {{"V", id}, {"ID_AMM", r.OLD_ID_AMM}});
        } else if (r.OP == "AM" || r.OP == "PM") {
            Statement st(tr,
                         "INSERT INTO AMMORTAMENTO (DATA, ID_CES, ID_OP, DESCRIZIONE, VARIAZIONE_IMPORTO, UTILIZZAZIONE, "
                         "ANNO, RATA) VALUES (:DATA, :ID_CES, :ID_OP, :DESCRIZIONE, :VAR, :UTI, 0, 0)");
            // A fund row is always stored as a decrease, while a gain or loss keeps its sign.
            // UTILIZZAZIONE is left null on the latter, as it releases no fund.
            st.Set("DATA", Data(r.DATA)).Set("ID_CES", r.ID_CES).Set("ID_OP", r.ID_OP).Set("DESCRIZIONE", r.DESCRIZIONE)
                .Set("VAR", r.OP == "AM" ? -r.VARIAZIONE_IMPORTO.Abs() : r.VARIAZIONE_IMPORTO)
                .Set("UTI", r.OP == "AM" ? Value(r.UTILIZZAZIONE) : Value());
            st.Execute();
        } else {
            // A skipped row does not put its asset among those to recalculate either.
            continue;
        }
        cespiti.insert(r.ID_CES);
    }
    // Runs after all rows are in, so that each asset is worked out from its complete movements.
    for (int c : cespiti) Ricalcola(tr, c);
}

}  // namespace zelvora
