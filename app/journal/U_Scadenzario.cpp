/*
 * Reads, checks, settles and maintains the due dates in SCADFA, together with their traces in
 * other years. ANNO 0 marks the open year's own rows and a positive ANNO says how many years back
 * a row comes from, which is why several updates are limited to ANNO 0. For a settlement,
 * ScadenzeAperteSoggetto supplies the rows, SpalmaIncasso fills their Soldi and GruppiSaldo splits
 * the result into entries. Saving and deleting also go through TAnnoSeguente, so that the
 * following year keeps in step. ImportaDati and DettaglioScadenza reach older databases through a
 * callback given by the caller.
 */
#include "app/journal/U_Scadenzario.h"

#include "app/journal/U_ScadenzeOggetto.h"
#include "platform/db/OpenDataset.h"
#include "platform/core/Text.h"
#include "platform/db/Statement.h"

namespace zelvora {

using zel::Currency;
using zel::db::Value;

namespace {

Value Opz(const std::optional<int>& v) { return v ? Value(*v) : Value(); }
// Null becomes 0, so callers that must tell the two apart test IsNull themselves.
int Intero(const zel::db::Statement& st, int i) { return st.IsNull(i) ? 0 : static_cast<int>(st.GetInt64(i)); }
Currency Assoluto(Currency v) { return v < Currency() ? Currency() - v : v; }

}  // namespace

// An unset filter is bound as null, and the casts give the placeholders a fixed type in either
// case. ID_SCADFA settles the order of due dates that fall on the same day.
zel::db::Dataset LeggiScadenzario(zel::db::Transaction& tr, const TFiltriScadenzario& f) {
    return zel::db::OpenDataset(
        tr,
        "Select * From P_SCADENZIARIO(Cast(:P_ID_AGE As Integer), Cast(:P_ID_PAG As Integer), Cast(:P_ANNO As Integer), "
        "Cast(:P_MESE As SmallInt), Cast(:P_CF As SmallInt), Cast(:P_PAGATO As SmallInt), Cast(:P_ID_CHI As Integer)) "
        "Order By SCAD, ID_SCADFA",
        {{"P_ID_AGE", Opz(f.ID_AGE)},
         {"P_ID_PAG", Opz(f.ID_PAG)},
         {"P_ANNO", Opz(f.ANNO)},
         {"P_MESE", Opz(f.MESE)},
         {"P_CF", Opz(f.CF)},
         {"P_PAGATO", Opz(f.PAGATO)},
         {"P_ID_CHI", Opz(f.ID_CHI)}});
}

// Touches only ANNO 0 rows whose entry has TSOGG 0 and a subject. "Is Distinct From" also catches
// a null ID_CHI, which "<>" would pass over.
void AllineaSoggettoScadenze(zel::db::Transaction& tr) {
    tr.Execute(
        "Update SCADFA S Set ID_CHI = (Select P.NSOGG From PN P Where P.ID_PN = S.ID_PN) Where S.ANNO = 0 And "
        "Exists(Select 1 From PN P Where P.ID_PN = S.ID_PN And P.TSOGG = 0 And P.NSOGG Is Not Null And "
        "P.NSOGG Is Distinct From S.ID_CHI)");
}

// Null dates are excluded in the query; otherwise Intero would turn them into a year 0.
std::vector<int> AnniScadenze(zel::db::Transaction& tr) {
    std::vector<int> v;
    zel::db::Statement st(tr, "Select Distinct Extract(Year From SCAD) From SCADFA Where SCAD Is Not Null Order By 1");
    while (st.Next()) v.push_back(Intero(st, 0));
    return v;
}

// Terms without a row in PAGAMEN drop out through the inner join.
std::vector<std::pair<int, std::string>> PagamentiInUso(zel::db::Transaction& tr) {
    std::vector<std::pair<int, std::string>> v;
    zel::db::Statement st(tr,
                          "Select Distinct S.ID_PAG, P.PAGAME From SCADFA S Join PAGAMEN P On P.ID_PAG = S.ID_PAG "
                          "Order By P.PAGAME");
    while (st.Next()) v.emplace_back(Intero(st, 0), st.IsNull(1) ? std::string() : st.GetString(1));
    return v;
}

// The steps build on each other: agents are set first, then the values copied from the entry, then
// unusable rows are deleted and payment marks tidied. The copy runs once for TSOGG 0 and once for
// TSOGG 1, and one detected difference rewrites all five columns of the row.
void ManutenzioneScadenzario(zel::db::Transaction& tr) {
    tr.Execute("Update SCADFA set ID_AGE=0 where CF=1");
    {
        // The document's agent wins over the customer's: with 3 on the document and 5 on the
        // customer the row gets 3, and without a document it gets 5. A document with a null agent
        // gives 0.
        std::vector<std::pair<int, int>> agenti;
        zel::db::Statement st(tr,
                              "SELECT SCADFA.ID_SCADFA, DOCMAST.ID_DOC, DOCMAST.ID_AGE AGE_DOC, CCC.ID_AGE AGE_CLI "
                              "FROM SCADFA LEFT OUTER JOIN CCC ON (SCADFA.ID_CHI = CCC.ID_CLI) LEFT OUTER JOIN PN ON "
                              "(SCADFA.ID_PN = PN.ID_PN) LEFT OUTER JOIN DOCMAST ON (PN.ID_DOC = DOCMAST.ID_DOC) "
                              "WHERE ( (CF = 0) )");
        while (st.Next()) agenti.emplace_back(Intero(st, 0), st.IsNull(1) ? Intero(st, 3) : Intero(st, 2));
        // The pairs are collected and the cursor closed before updating, because the updates
        // change the table the query reads.
        st.CloseCursor();
        for (const auto& [id, age] : agenti)
            tr.Execute("Update SCADFA set ID_AGE=:ID_AGE where ID_SCADFA=:ID_SCADFA and Anno=0",
                       {{"ID_AGE", age}, {"ID_SCADFA", id}});
    }
    // Each differing value follows the entry by its own statement.
    for (int p : {0, 1})
        tr.Execute(
            "Update SCADFA S Set NPROT = (Select P.NPROT From PN P Where P.ID_PN = S.ID_PN), "
            "NDOC = (Select P.NDOCALFA From PN P Where P.ID_PN = S.ID_PN), "
            "DATDOC = (Select P.DATDOC From PN P Where P.ID_PN = S.ID_PN), "
            "ID_CHI = (Select P.NSOGG From PN P Where P.ID_PN = S.ID_PN), "
            "ID_PAG = (Select P.ID_PAG From PN P Where P.ID_PN = S.ID_PN) "
            "Where S.ANNO = 0 And Exists(Select 1 From PN P Where P.ID_PN = S.ID_PN And P.TSOGG = :P And ("
            "coalesce(P.NPROT,0) <> coalesce(S.NPROT,0) or coalesce(S.NDOC,'') <> coalesce(P.NDOCALFA,'') or "
            "P.DATDOC <> S.DATDOC or coalesce(P.NSOGG,0) <> coalesce(S.ID_CHI,0) or "
            "coalesce(P.ID_PAG,0) <> coalesce(S.ID_PAG,0)))",
            {{"P", p}});
    tr.Execute("Delete From SCADFA Where Coalesce(IMPOR,0)=0");
    // Manual due dates survive this, as SalvaScadenza gives them ID_PN -1; carried rows are spared
    // by the ANNO test.
    tr.Execute("delete from scadfa where anno=0 and id_pn>0 and id_pn not in (select id_pn from pn)");
    // Must precede the next statement, which then also clears the payment link of rows that held
    // -1.
    tr.Execute("Update SCADFA Set PAGATO=0 Where PAGATO=-1");
    tr.Execute("Update SCADFA Set ID_PN_SCADFA=0 Where (Coalesce(PAGATO,0)=0) And (Coalesce(ID_PN_SCADFA,0)>0)");
}

// An empty result means the part payment is accepted. For a due date of -100, -30 passes, 30 fails
// on its sign and -120 on its size; the full amount is allowed.
std::string ControllaAcconto(Currency importo, Currency acconto) {
    // Zero is ruled out first, since the sign test below would treat it as positive.
    if (acconto == Currency()) return "inserire un valore per l'acconto";
    if ((acconto < Currency()) != (importo < Currency()))
        return "l'acconto deve avere lo stesso segno dell'importo della scadenza";
    if (Assoluto(acconto) > Assoluto(importo)) return "l'acconto non può essere maggiore dell'importo della scadenza";
    return {};
}

// Adds the ticked negative amounts as a positive figure: -30 and -20 give 50.
Currency TotaleNoteCredito(const std::vector<TRigaSaldo>& righe) {
    Currency t;
    for (const TRigaSaldo& r : righe)
        if (r.Includi && r.IMPOR < Currency()) t += Assoluto(r.IMPOR);
    return t;
}

// Credit notes add to the money available. With a total of 100 and ticked rows of 80, -30 and 70,
// 130 can be spread: the rows get 80, -30 and 50, which sum to 100 again. False means there was
// nothing to spread and no row was changed.
bool SpalmaIncasso(std::vector<TRigaSaldo>& righe, Currency totale) {
    Currency resto = totale + TotaleNoteCredito(righe);
    if (resto == Currency()) return false;
    for (TRigaSaldo& r : righe) {
        // An unticked row keeps whatever Soldi it had, and GruppiSaldo looks at Soldi, not at the
        // tick.
        if (!r.Includi) continue;
        if (r.IMPOR < Currency()) {
            r.Soldi = r.IMPOR;
        } else if (r.IMPOR <= resto) {
            r.Soldi = r.IMPOR;
            resto -= r.IMPOR;
        } else {
            // The row that exhausts the money is paid in part; positive rows after it get 0, which
            // GruppiSaldo leaves out.
            r.Soldi = resto;
            resto = Currency();
        }
    }
    return true;
}

// Ordinary rows share one group, while rows with ED or IC get one of their own. Ordinary 1 and 2,
// ED 3 and IC 4 give {1,2}, {3}, {4}. Rows with zero Soldi appear nowhere.
std::vector<std::vector<std::pair<int, Currency>>> GruppiSaldo(const std::vector<TRigaSaldo>& righe) {
    std::vector<std::vector<std::pair<int, Currency>>> gruppi;
    std::vector<std::pair<int, Currency>> comuni;
    for (const TRigaSaldo& r : righe)
        if (r.Soldi != Currency() && !r.ED && !r.IC) comuni.emplace_back(r.ID_SCADFA, r.Soldi);
    if (!comuni.empty()) gruppi.push_back(std::move(comuni));
    // A due date both deferred-VAT and cash-basis gets one entry, not two.
    for (const TRigaSaldo& r : righe)
        if (r.Soldi != Currency() && r.ED) gruppi.push_back({{r.ID_SCADFA, r.Soldi}});
    for (const TRigaSaldo& r : righe)
        if (r.Soldi != Currency() && r.IC && !r.ED) gruppi.push_back({{r.ID_SCADFA, r.Soldi}});
    return gruppi;
}

// The keys are gathered in full first, and only then is each due date loaded through the same
// transaction.
std::vector<TRigaSaldo> ScadenzeAperteSoggetto(TAnnoSeguente& anni, TCartellaDati cartella, int CF, int ID_CHI,
                                               const CLetturaAnno& anno) {
    std::vector<int> chiavi;
    {
        zel::db::Statement st(anni.Aperto(),
                              "Select ID_SCADFA From SCADFA Where CF = :CF And ID_CHI = :CHI And PAGATO = 0 "
                              "Order By SCAD, ID_SCADFA");
        st.Set("CF", CF);
        st.Set("CHI", ID_CHI);
        while (st.Next()) chiavi.push_back(Intero(st, 0));
    }
    std::vector<TRigaSaldo> v;
    for (int id : chiavi) {
        // PAGATO = 0 in this year is not enough: while `anni` is active, a non-zero mark from
        // LeggiPagatoScadenza also drops the due date.
        if (anni.Attivo() && anni.LeggiPagatoScadenza(id) != 0) continue;
        const TDBScadenza s(anni.Aperto(), cartella, id, anno);
        TRigaSaldo r;
        r.ID_SCADFA = id;
        r.IMPOR = s.Riga().IMPOR();
        r.ED = s.EsigibilitaDifferita();
        // ED is asked of the due date, IC is read from its journal entry.
        r.IC = s.PN().IVA_PER_CASSA() == 1;
        v.push_back(r);
    }
    return v;
}

// Only the second argument decides the sign: -50 with 1 gives 50, 50 with -1 gives -50, and 0
// counts as positive.
Currency SegnoScadenzaManuale(Currency importo, int incassoPagamento) {
    const Currency a = Assoluto(importo);
    return incassoPagamento < 0 ? Currency() - a : a;
}

// Collects every complaint instead of stopping at the first; an empty list means the due date can
// be saved.
std::vector<std::string> ControllaScadenzaManuale(const rSCADFA& s) {
    std::vector<std::string> v;
    if (!s.SCAD()) v.push_back("Manca la data di scadenza !");
    if (s.IMPOR() == Currency()) v.push_back("Manca l'importo della scadenza !");
    return v;
}

// A key below 1 means a new due date. Returns the key under which the row was saved.
int SalvaScadenza(TAnnoSeguente& anni, rSCADFA& s) {
    const bool nuova = s.ID_SCADFA() < 1;
    if (!nuova) {
        // The stored row is read before writing, because `s` already holds the new amount; on a
        // paid due date only a change of amount is refused.
        const rSCADFA prima = anni.LeggiScadenza(s.ID_SCADFA());
        if (ScadenzaPagata(prima) && prima.IMPOR() != s.IMPOR())
            throw EScadenze("La scadenza è già pagata: riaprirla prima di cambiarne l'importo");
    }
    if (nuova) {
        // -1 marks a due date without a journal entry, which keeps it clear of the orphan deletion
        // in ManutenzioneScadenzario.
        s.SetID_PN(-1);
        s.SetANNO(0);
    }
    const int id = s.SalvaIn(anni.Aperto());
    // The following year comes second because a new row has its key only after the save.
    if (nuova) anni.AggiungiScadenzaAnnoSeguente(id);
    else anni.AggiornaScadenzaAnnoSeguente(s);
    return id;
}

namespace {

// `sql` must use the placeholder :A and return the key in its first column; null keys are skipped.
std::vector<int> Chiavi(zel::db::Transaction& tr, const char* sql, int anno) {
    std::vector<int> v;
    zel::db::Statement st(tr, sql);
    st.Set("A", anno);
    while (st.Next())
        if (!st.IsNull(0)) v.push_back(Intero(st, 0));
    return v;
}

// A subject read in an old year's database: its columns in the copy's order.
struct TSoggettoVecchio {
    int id = 0;
    std::vector<Value> campi;  // RAG .. NAZIONE
    // 0 means there is no bank to copy, and `ban` is then empty.
    int banca = 0;
    std::vector<Value> ban;  // ABI, CAB, AGE
};

std::vector<TSoggettoVecchio> LeggiSoggetti(zel::db::Transaction& vecchio, const std::vector<int>& chiavi, bool clienti) {
    std::vector<TSoggettoVecchio> v;
    for (int id : chiavi) {
        zel::db::Statement st(vecchio, clienti ? "SELECT RAG, INDI, CAP, LOCALITA, PROV, ID_BAN, CFIS, PIVA, URAG, NAZIONE "
                                                 "FROM CCC WHERE ID_CLI=:ID"
                                               : "SELECT RAG, INDI, CAP, LOCALITA, PROV, ID_BAN, CFIS, PIVA, URAG, NAZIONE "
                                                 "FROM FORN WHERE ID_FOR=:ID");
        st.Set("ID", id);
        if (!st.Next()) continue;  // gone from that year: nothing to copy
        TSoggettoVecchio s;
        s.id = id;
        // All ten columns are taken as text first; position 5, ID_BAN, is then replaced by its
        // integer value.
        for (int i = 0; i < 10; ++i) s.campi.push_back(st.IsNull(i) ? Value() : Value(st.GetString(i)));
        s.campi[5] = st.IsNull(5) ? Value() : Value(Intero(st, 5));
        st.CloseCursor();
        // Banks are looked up for customers only, so a supplier keeps `banca` at 0 and writes
        // nothing to BAN_OLD.
        if (clienti) {
            zel::db::Statement b(vecchio,
                                 "Select BAN.ID_BAN, BAN.AGE, BAN.ABI, BAN.CAB From CCC Inner Join BAN On (CCC.ID_BAN = "
                                 "BAN.ID_BAN) Where CCC.ID_CLI = :ID");
            b.Set("ID", id);
            if (b.Next() && Intero(b, 0) > 0) {
                s.banca = Intero(b, 0);
                // The query returns AGE, ABI, CAB after the key, hence the indexes 2, 3, 1 to
                // reach the order ABI, CAB, AGE.
                s.ban = {b.IsNull(2) ? Value() : Value(b.GetString(2)), b.IsNull(3) ? Value() : Value(b.GetString(3)),
                         b.IsNull(1) ? Value() : Value(b.GetString(1))};
            }
        }
        v.push_back(std::move(s));
    }
    return v;
}

void ScriviSoggetti(zel::db::Transaction& tr, const std::vector<TSoggettoVecchio>& v, int n, bool clienti) {
    // The order must match the select lists in LeggiSoggetti, since names and values are paired by
    // position.
    static const char* const nomi[] = {"RAG", "INDI", "CAP", "LOCALITA", "PROV", "ID_BAN", "CFIS", "PIVA", "URAG", "NAZIONE"};
    for (const TSoggettoVecchio& s : v) {
        zel::db::Params p{{"ANNO", n}, {clienti ? "ID_CLI" : "ID_FOR", s.id}};
        for (int i = 0; i < 10; ++i) p.emplace_back(nomi[i], s.campi[static_cast<std::size_t>(i)]);
        // Matching on year and key makes a repeated import overwrite the earlier copy instead of
        // adding a second one.
        tr.Execute(clienti ? "Update Or Insert Into CCC_OLD ( ANNO, ID_CLI, RAG, INDI, CAP, LOCALITA, PROV, ID_BAN, CFIS, "
                             "PIVA, URAG, NAZIONE) Values (:ANNO,:ID_CLI,:RAG,:INDI,:CAP,:LOCALITA,:PROV, :ID_BAN,:CFIS,"
                             ":PIVA,:URAG,:NAZIONE) Matching ( ANNO, ID_CLI)"
                           : "Update Or Insert Into FORN_OLD ( ANNO, ID_FOR, RAG, INDI, CAP, LOCALITA, PROV, ID_BAN, CFIS, "
                             "PIVA, URAG, NAZIONE) Values (:ANNO,:ID_FOR,:RAG,:INDI,:CAP,:LOCALITA,:PROV, :ID_BAN,:CFIS,"
                             ":PIVA,:URAG,:NAZIONE) Matching ( ANNO, ID_FOR)",
                   p);
        // This test also guards the three accesses to `ban`, which has elements only when `banca`
        // is positive.
        if (s.banca > 0)
            tr.Execute("Update Or Insert Into BAN_OLD ( ANNO, ID_BAN, ABI, CAB, AGE) Values (:ANNO,:ID_BAN,:ABI,:CAB,:AGE) "
                       "Matching ( ANNO, ID_BAN)",
                       {{"ANNO", n}, {"ID_BAN", s.banca}, {"ABI", s.ban[0]}, {"CAB", s.ban[1]}, {"AGE", s.ban[2]}});
    }
}

}  // namespace

// For each past year that SCADFA still refers to, copies its subjects, banks and agents into the
// _OLD tables of `tr`. `anno` opens the database n years back, and a false result skips that year.
void ImportaDati(zel::db::Transaction& tr, TCartellaDati cartella,
                 const std::function<bool(int, const std::function<void(zel::db::Transaction&)>&)>& anno,
                 const std::function<void(const std::string&)>& stato) {
    std::vector<int> anni;
    {
        zel::db::Statement st(tr, "SELECT DISTINCT ANNO FROM SCADFA WHERE ANNO > 0");
        while (st.Next()) anni.push_back(Intero(st, 0));
    }
    for (int n : anni) {
        if (stato) stato("Recupero i dati da " + std::to_string(n) + (n == 1 ? " Anno fa" : " Anni fa"));
        // Folder numbers beyond 9 are passed over: from folder 7, two years back is read as 9,
        // three years back is skipped.
        if (cartella + n > 9) continue;
        const std::vector<int> clienti = Chiavi(tr, " SELECT DISTINCT ID_CHI FROM SCADFA WHERE CF = 0 AND ANNO=:A", n);
        const std::vector<int> fornitori = Chiavi(tr, "SELECT DISTINCT ID_CHI FROM SCADFA WHERE CF = 1 AND ANNO=:A", n);
        std::vector<TSoggettoVecchio> c, f;
        // The old database is only read inside the callback; writing waits until it has returned
        // successfully.
        if (!anno(n, [&](zel::db::Transaction& vecchio) {
                c = LeggiSoggetti(vecchio, clienti, true);
                f = LeggiSoggetti(vecchio, fornitori, false);
            }))
            continue;
        ScriviSoggetti(tr, c, n, true);
        ScriviSoggetti(tr, f, n, false);
        for (int age : Chiavi(tr, " SELECT DISTINCT ID_AGE FROM SCADFA WHERE ANNO =:A", n)) {
            // Agent names come from the current AGENTI table, not from the old year. An agent no
            // longer there is skipped, leaving any existing AGENTI_OLD row alone.
            zel::db::Statement st(tr, "SELECT RAG from AGENTI where ID_AGE=:ID_AGE");
            st.Set("ID_AGE", age);
            if (!st.Next()) continue;
            const Value rag = st.IsNull(0) ? Value() : Value(st.GetString(0));
            st.CloseCursor();
            // Deleting first lets the insert replace the row of an earlier import.
            tr.Execute("Delete from AGENTI_OLD WHERE ID_AGE=:ID_AGE AND ANNO=:A", {{"ID_AGE", age}, {"A", n}});
            tr.Execute("INSERT INTO AGENTI_OLD ( ANNO, ID_AGE, RAG) VALUES (:ANNO,:ID_AGE,:RAG)",
                       {{"ANNO", n}, {"ID_AGE", age}, {"RAG", rag}});
        }
    }
}

namespace {

// Reads the due dates chosen by `dove` and, when an account code is given, attaches that account's
// card to them.
std::vector<TRigaDettaglio> RigheDettaglio(zel::db::Transaction& tr, TCartellaDati cartella, const std::string& dove,
                                           const zel::db::Params& p, const std::string& cco) {
    std::vector<TRigaDettaglio> v;
    {
        zel::db::Statement st(tr, "SELECT * FROM P_SCADENZIARIO(NULL, NULL, NULL, NULL, NULL, NULL, NULL) " + dove);
        for (const auto& [n, x] : p) st.Set(n, x);
        while (st.Next()) {
            TRigaDettaglio r;
            r.CARTELLA = cartella;
            r.R.LeggiDa(st);
            const int d = st.FindField("DERIVA_ANNO"), s = st.FindField("SOGGETTO");
            // Replaces the ANNO loaded by LeggiDa with the row's distance in years.
            r.R.SetANNO(static_cast<std::int16_t>(st.IsNull(d) ? 0 : st.GetInt(d)));
            if (!st.IsNull(s)) r.SOGGETTO = st.GetString(s);
            v.push_back(std::move(r));
        }
    }
    if (cco.empty()) return v;
    std::vector<TRigaSchedaScadenza> scheda;
    {
        // The wide date range is meant to take in the whole card; the readers below rely on this
        // column order.
        zel::db::Statement st(tr, " Select NREG, NPROT, CAUSALE, NDOCALFA, DATREG, DATDOC, DARE, AVERE, ID_PN From "
                                  "P_Scheda_CONTABILE(:CCO,'1900-01-01','3000-01-01')");
        st.Set("CCO", cco);
        const auto t = [&](int i) { return st.IsNull(i) ? std::string() : st.GetString(i); };
        const auto d = [&](int i) { return st.IsNull(i) ? TDataNull() : TDataNull(st.GetDateTime(i)); };
        const auto c = [&](int i) { return st.IsNull(i) ? Currency() : st.GetCurrency(i); };
        while (st.Next()) scheda.push_back({t(0), t(1), t(2), t(3), d(4), d(5), c(6), c(7), Intero(st, 8)});
    }
    // The card belongs to the account, not to a single due date, so the rows receive identical
    // copies.
    for (TRigaDettaglio& r : v) r.Scheda = scheda;
    return v;
}

}  // namespace

// Rows come out from the newest year to the oldest; an unknown key returns an empty result.
TDettaglioScadenza DettaglioScadenza(zel::db::Transaction& tr, TCartellaDati cartella, int K, const CLetturaAnno& anno) {
    TDettaglioScadenza out;
    int L = 0, E = 0, D = 0;
    {
        zel::db::Statement st(tr,
                              " Select ID_SCADFA_OLD, ID_PN, DERIVA_ANNO, CCON, CHI From P_SCADENZIARIO(NULL, NULL, NULL, "
                              "NULL, NULL, NULL, NULL) Where ID_SCADFA=:ID_SCADFA ");
        st.Set("ID_SCADFA", K);
        if (!st.Next()) return out;
        L = Intero(st, 0);
        E = Intero(st, 1);
        D = Intero(st, 2);
        out.CCON = st.IsNull(3) ? std::string() : st.GetString(3);
        out.CHI = st.IsNull(4) ? std::string() : zel::Trim(st.GetString(4));
    }
    // A due date of this year has no past to follow: it is shown with the other ANNO 0 rows of its
    // entry.
    if (D == 0) {
        out.Righe = RigheDettaglio(tr, cartella, "Where ID_SCADFA=:ID_SCADFA Or (ID_PN=:ID_PN And DERIVA_ANNO=:ANNO)",
                                   {{"ID_SCADFA", K}, {"ID_PN", E}, {"ANNO", 0}}, out.CCON);
        return out;
    }
    // Takes in all rows carried from the same origin, so a due date split by part payments shows
    // every part.
    out.Righe = RigheDettaglio(tr, cartella, "Where ID_SCADFA_OLD=:ID_SCADFA_OLD", {{"ID_SCADFA_OLD", L}}, out.CCON);
    // Goes one folder further back per turn, up to D + 1 of them, and does not start when no row
    // was found here.
    for (int k = 1; k <= D + 1 && !out.Righe.empty(); ++k) {
        const rSCADFA& ultima = out.Righe.back().R;
        // The last row found names the next key. If it links to 40, the next folder is searched
        // for 40; if that row links to 12, the one after is searched for 12. Without a link its
        // own key is used, and a folder that yields nothing leaves the key unchanged. The key is
        // copied because push_back may invalidate `ultima`.
        const int link = ultima.ID_SCADFA_OLD() >= 1 ? ultima.ID_SCADFA_OLD() : ultima.ID_SCADFA();
        try {
            anno(cartella + k, [&](zel::db::Transaction& vecchio) {
                for (TRigaDettaglio& r :
                     RigheDettaglio(vecchio, cartella + k, "Where ID_SCADFA=:ID_SCADFA_OLD", {{"ID_SCADFA_OLD", link}}, out.CCON))
                    out.Righe.push_back(std::move(r));
            });
        } catch (const std::exception&) {
            // That year's database is out of reach: it is skipped.
        }
    }
    return out;
}

// A paid due date is refused before anything is deleted; otherwise the following year is handled
// first, then the row here.
void CancellaScadenzaAperta(TAnnoSeguente& anni, int ID_SCADFA) {
    if (ScadenzaPagata(anni.LeggiScadenza(ID_SCADFA)))
        throw EScadenze("La scadenza è già pagata: riaprirla prima di cancellarla");
    anni.CancellaScadenzaAnnoSeguente(ID_SCADFA);
    anni.Aperto().Execute("Delete From SCADFA Where ID_SCADFA = :ID", {{"ID", ID_SCADFA}});
}

}  // namespace zelvora
