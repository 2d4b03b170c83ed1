/*
 * Copies one record between the databases of two fiscal years and compares the item tables of two
 * years. Each public Copia... method stores the key in ID_ and hands Copia the table, its child
 * tables and its counter name; Copia runs the lot in one target transaction, reading from conDa_
 * and writing through conA_. This works only if the constructor opened both connections.
 * CopiaAnnoAdiacente picks the direction and runs a caller's function on such a copier.
 * ConfrontaArticoli stands apart: it loads both AAA tables into memory and walks their merged
 * keys.
 */
#include "app/records/U_Copiatore.h"

#include <map>

#include "app/core/U_FunzioniDatabase.h"
#include "platform/core/Text.h"
#include "platform/db/Statement.h"
#include "platform/db/Transaction.h"

namespace zelvora {

using zel::db::Statement;
using zel::db::Transaction;

TCopiatore::TCopiatore(TCartellaDati da, TCartellaDati a, const zel::db::ConnectionParams& principale,
                       const std::function<std::string(TCartellaDati)>& percorso, bool noSync) {
    // With noSync neither connection is attempted and copiaOK_ keeps its default of false, so
    // Copia refuses every request.
    if (noSync) return;
    // The source is opened first; if that fails, the target is not tried and its path is not even
    // asked for.
    const bool okDa = ConnettiAnno(conDa_, principale, percorso(da), false);
    const bool okA = okDa && ConnettiAnno(conA_, principale, percorso(a), false);
    copiaOK_ = okDa && okA;
}

TCopiatore::~TCopiatore() = default;

namespace {

// Doubles the quotes inside a name before wrapping it, so a column called A"B becomes "A""B" and
// stays a single identifier.
std::string Quota(const std::string& nome) { return "\"" + zel::StringReplace(nome, "\"", "\"\"", zel::rfReplaceAll) + "\""; }

// Copies the rows of `select` (bound to :ID) into `tabella`, leaving out `escludi`.
void CopiaRighe(Transaction& da, Transaction& a, int id, const std::string& select, const std::string& tabella,
                const std::string& escludi) {
    // The column list is taken from the result set itself, so the target table must have each
    // copied column under the same name. The select must contain :ID, because it is bound
    // unconditionally.
    Statement st(da, select);
    st.Set("ID", id);
    st.Execute();
    std::vector<int> indici;
    std::string colonne, valori;
    for (int i = 0; i < st.FieldCount(); ++i) {
        const std::string& n = st.Field(i).name;
        if (zel::SameText(n, escludi)) continue;
        // indici maps the insert's placeholders back to source fields. With the fields ID_EMAIL,
        // ID_CHI, CHI and ID_EMAIL left out, it holds 1, 2 and the insert gets two question marks:
        // placeholder 0 takes field 1, placeholder 1 takes field 2.
        indici.push_back(i);
        colonne += (colonne.empty() ? "" : ",") + Quota(n);
        valori += std::string(valori.empty() ? "" : ",") + "?";
    }
    const std::string ins = "INSERT INTO " + tabella + " (" + colonne + ") VALUES (" + valori + ")";
    while (st.Next()) {
        Statement w(a, ins);
        for (std::size_t k = 0; k < indici.size(); ++k) w.SetAt(k, st.Get(indici[k]));
        w.Execute();
    }
}

// Raises the target's counter to the source's value and does not lower it. A source at 120 lifts a
// target at 95 to 120, while a target at 130 fails the test 130 < 120 and stays. A null target
// counter counts as 0. Without a source row or number nothing is written, and a target lacking the
// row does not gain one.
void CopiaNumeratore(Transaction& da, Transaction& a, const std::string& tabella) {
    Statement st(da, "Select NUMERO From NUMERATORI Where TABELLA = :T");
    st.Set("T", zel::UpperCase(tabella));
    if (!st.Next() || st.IsNull(0)) return;
    a.Execute("Update NUMERATORI Set NUMERO = :N Where TABELLA = :T And Coalesce(NUMERO, 0) < :N",
              {{"N", st.GetInt64(0)}, {"T", zel::UpperCase(tabella)}});
}

// The account's code is in the target year already (typed there too, or copied before).
bool CodicePresente(zel::db::Connection& da, zel::db::Connection& a, int id) {
    // Looks the account up by its trimmed CCO instead of its key, since ID_PDC is not carried
    // across years. A missing account, or a null or blank code, answers false, which lets the copy
    // go ahead.
    std::string codice;
    {
        Transaction t(da, zel::db::TransactionAccess::ReadOnly);
        Statement st(t, "Select Trim(CCO) From PDC_IT Where ID_PDC = :ID");
        st.Set("ID", id);
        if (!st.Next() || st.IsNull(0)) return false;
        codice = st.GetString(0);
    }
    if (codice.empty()) return false;
    Transaction t(a, zel::db::TransactionAccess::ReadOnly);
    Statement st(t, "Select Count(*) From PDC_IT Where Trim(CCO) = :C");
    st.Set("C", codice);
    return st.Next() && st.GetInt(0) > 0;
}

}  // namespace

// Order matters inside the target transaction: master first, then children, then counter, with the
// commit last. An exception at any step leaves before Commit, so the rows already inserted are
// undone. The table and condition texts are joined straight into the SQL, so they must remain
// constants from this file; only the ID is bound.
bool TCopiatore::Copia(const char* tabella, const char* chiave, const char* escludiMaster, const std::vector<Figli>& figli,
                       const char* numeratore) {
    if (!copiaOK_) return false;
    Transaction da(conDa_, zel::db::TransactionAccess::ReadOnly);
    Transaction a(conA_);  // rolled back by its destructor unless committed
    CopiaRighe(da, a, ID_, std::string("Select * From ") + tabella + " Where " + chiave + " = :ID", tabella,
               escludiMaster ? escludiMaster : "");
    for (const Figli& f : figli)
        CopiaRighe(da, a, ID_, std::string("Select * From ") + f.tabella + " Where " + f.where, f.tabella, f.escludi);
    if (numeratore) CopiaNumeratore(da, a, numeratore);
    a.Commit();
    return true;
}

// E-mail addresses and telephone numbers of different registries share two tables, so the CHI
// letter has to go with the ID: agent 5 and customer 5 would otherwise pick up each other's
// contacts. The row keys ID_EMAIL and ID_TEL are left out of the copy.
#define ZEL_CONTATTI(CHI)                                                    \
    {"EMAIL", "ID_CHI = :ID And CHI = '" CHI "'", "ID_EMAIL"},               \
    {"TELEFONI", "ID_CHI = :ID And CHI = '" CHI "'", "ID_TEL"}

// ID_ must be set before Copia, which reads the key from the field and takes no ID argument. The
// same holds for the methods below.
bool TCopiatore::CopiaAgente(int ID) { ID_ = ID; return Copia("AGENTI", "ID_AGE", nullptr, {ZEL_CONTATTI("A")}, "AGENTI"); }
bool TCopiatore::CopiaAliquotaIva(int ID) { ID_ = ID; return Copia("IVA", "ID_IVA", nullptr, {}, "IVA"); }
// DISTINTA is linked through ID_AAAP, unlike the other two children, so the rows copied are those
// where this item stands in that column.
bool TCopiatore::CopiaArticolo(int ID) {
    ID_ = ID;
    return Copia("AAA", "ID_AAA", nullptr,
                 {{"AAA_FOR", "ID_AAA = :ID", "ID_AAA_FOR"},
                  {"LISTINI_AAA", "ID_AAA = :ID", "ID_LAAA"},
                  {"DISTINTA", "ID_AAAP = :ID", "ID_DIS"}},
                 "AAA");
}
bool TCopiatore::CopiaAspettoMerce(int ID) { ID_ = ID; return Copia("ASPETTOM", "ID_ASPM", nullptr, {}, nullptr); }
bool TCopiatore::CopiaBanca(int ID) { ID_ = ID; return Copia("BAN", "ID_BAN", nullptr, {ZEL_CONTATTI("B")}, "BAN"); }
bool TCopiatore::CopiaCausale(int ID) {
    ID_ = ID;
    return Copia("CAUS", "ID_CAUS", nullptr, {{"CAUSCOL", "ID_CAUS = :ID", "ID_CAUSCOL"}}, "CAUS");
}
bool TCopiatore::CopiaCliente(int ID) { ID_ = ID; return Copia("CCC", "ID_CLI", nullptr, {ZEL_CONTATTI("C")}, "CCC"); }
bool TCopiatore::CopiaFornitore(int ID) { ID_ = ID; return Copia("FORN", "ID_FOR", nullptr, {ZEL_CONTATTI("F")}, "FORN"); }
bool TCopiatore::CopiaPagamento(int ID) { ID_ = ID; return Copia("PAGAMEN", "ID_PAG", nullptr, {}, "PAGAMEN"); }
bool TCopiatore::CopiaSottoconto(int ID) {
    ID_ = ID;
    // A second row of a code the other year knows would be a duplicate there: that year keeps its own.
    if (copiaOK_ && CodicePresente(conDa_, conA_, ID)) return true;
    // The master's own key is excluded here, so the two years match accounts by code and the
    // target row does not take over the source's ID_PDC.
    return Copia("PDC_IT", "ID_PDC", "ID_PDC", {}, nullptr);
}
bool TCopiatore::CopiaValuta(int ID) { ID_ = ID; return Copia("VALUTE", "ID_VAL", nullptr, {}, "VALUTE"); }
bool TCopiatore::CopiaVettore(int ID) { ID_ = ID; return Copia("SPED", "ID_SPE", nullptr, {ZEL_CONTATTI("V")}, "SPED"); }

bool CopiaAnnoAdiacente(TCartellaDati aperta, const zel::db::ConnectionParams& principale,
                        const std::function<std::string(TCartellaDati)>& percorso, bool noSync,
                        const std::function<bool(TCopiatore&)>& copia) {
    // Only these two years form a pair: cdDati copies into cdAnno1 and cdAnno1 into cdDati. For
    // another year it returns before any connection is opened.
    if (aperta != cdDati && aperta != cdAnno1) return false;
    TCopiatore c(aperta, aperta == cdDati ? cdAnno1 : cdDati, principale, percorso, noSync);
    return c.CopiaOK() && copia(c);
}

// ---- Comparison -------------------------------------------------------------------

namespace {
struct VoceArticolo {
    int ID_AAA = 0, D = 0, ID_PADRE = 0;
    std::string CODA, CODN, DES;
};
// Loads the whole table keyed by ID_AAA. Nulls become empty text or 0, so a null in one year and
// an empty value in the other do not count as a difference.
std::map<int, VoceArticolo> LeggiArticoli(zel::db::Connection& c) {
    std::map<int, VoceArticolo> m;
    Transaction tr(c, zel::db::TransactionAccess::ReadOnly);
    Statement st(tr, "Select ID_AAA, CODA, CODN, DES, D, ID_PADRE From AAA");
    while (st.Next()) {
        VoceArticolo v;
        v.ID_AAA = st.GetInt(0);
        v.CODA = st.IsNull(1) ? "" : st.GetString(1);
        v.CODN = st.IsNull(2) ? "" : st.GetString(2);
        v.DES = st.IsNull(3) ? "" : st.GetString(3);
        v.D = st.IsNull(4) ? 0 : st.GetInt(4);
        v.ID_PADRE = st.IsNull(5) ? 0 : st.GetInt(5);
        m[v.ID_AAA] = v;
    }
    return m;
}
}  // namespace

std::vector<TDifferenzaArticolo> ConfrontaArticoli(zel::db::Connection& anno0, zel::db::Connection& anno1,
                                                   const std::function<void(int)>& progresso) {
    const auto a0 = LeggiArticoli(anno0), a1 = LeggiArticoli(anno1);
    // Only the keys of this map are used: it merges both years' keys without duplicates and in
    // ascending order, which fixes the order of the result and makes the last key the maximum for
    // the progress figure.
    std::map<int, int> chiavi;
    for (const auto& [k, v] : a0) chiavi[k] = 0;
    for (const auto& [k, v] : a1) chiavi[k] = 0;
    const int massimo = chiavi.empty() ? 0 : chiavi.rbegin()->first;
    std::vector<TDifferenzaArticolo> out;
    // Starts at -1 so that a first percentage of 0 is still reported.
    int ultimo = -1;
    for (const auto& [k, zero] : chiavi) {
        const auto i0 = a0.find(k), i1 = a1.find(k);
        const VoceArticolo v0 = i0 != a0.end() ? i0->second : VoceArticolo{};
        const VoceArticolo v1 = i1 != a1.end() ? i1->second : VoceArticolo{};
        // True when exactly one year has the key. The missing side is compared as an empty
        // VoceArticolo, so without this test an item with blank codes and description would look
        // equal to its absence and be dropped.
        const bool soloUno = (i0 == a0.end()) != (i1 == a1.end());
        if (soloUno || zel::Trim(v0.CODA) != zel::Trim(v1.CODA) || zel::Trim(v0.CODN) != zel::Trim(v1.CODN) ||
            zel::Trim(v0.DES) != zel::Trim(v1.DES)) {
            TDifferenzaArticolo d;
            d.ID = k;
            d.ID_AAA0 = v0.ID_AAA, d.CODA0 = v0.CODA, d.CODN0 = v0.CODN, d.DES0 = v0.DES, d.D0 = v0.D, d.ID_PADRE0 = v0.ID_PADRE;
            d.ID_AAA1 = v1.ID_AAA, d.CODA1 = v1.CODA, d.CODN1 = v1.CODN, d.DES1 = v1.DES, d.D1 = v1.D, d.ID_PADRE1 = v1.ID_PADRE;
            // These flags compare the untrimmed values, and also D and ID_PADRE, which do not by
            // themselves bring an item into the list.
            d.D_CODA = v0.CODA != v1.CODA;
            d.D_CODN = v0.CODN != v1.CODN;
            d.D_DES = v0.DES != v1.DES;
            d.D_D = v0.D != v1.D;
            d.D_ID_PADRE = v0.ID_PADRE != v1.ID_PADRE;
            d.D_ID_AAA = v0.ID_AAA != v1.ID_AAA;
            out.push_back(std::move(d));
        }
        // Guarded: an empty or all-zero key range reports 100 at once.
        const int p = massimo > 0 ? static_cast<int>(static_cast<long long>(k) * 100 / massimo) : 100;
        if (progresso && p != ultimo) progresso(ultimo = p);
    }
    return out;
}

}  // namespace zelvora
