/*
 * Brings the accounts to zero by writing, for each group, an entry that puts every balance on its
 * other side and the sum on a counter account. EseguiChiusura finds the year's last day, checks
 * that the closing can be done, has ScriviChiusure write the entries and commits. The entries
 * depend on their order, since later balance queries count what earlier entries added to the
 * journal. All of them pass through ScriviScritturaAnnuale, and they share one transaction that
 * nothing commits before the end.
 */
#include "app/vat/S_Chiusura.h"

#include <cstdlib>

#include "app/core/U_ObjComuni.h"
#include "app/core/U_RiferimentiAzienda.h"
#include "app/journal/U_NumerazionePN.h"
#include "app/records/recPN.h"
#include "platform/core/Text.h"
#include "platform/db/Connection.h"
#include "platform/db/Statement.h"
#include "platform/db/Transaction.h"

namespace zelvora {

using zel::Currency;

namespace {

Currency Assoluto(Currency c) { return c < Currency() ? -c : c; }

// A positive tot is a debit balance, a negative one a credit balance; the side of every closing
// line comes from this sign.
struct TSaldo {
    std::string cco;
    Currency tot;
    std::string natura;  // NATURA_CONTO: the account's nature by the chart
};

// The balances of the accounts of the natures `filtro` selects, over every journal line.
std::vector<TSaldo> Saldi(zel::db::Transaction& tr, const char* filtro) {
    // The filter is joined into the query as it stands, so it must be a condition written in the
    // code, as at all the calls here, and not text from outside.
    zel::db::Statement st(tr, std::string("SELECT SUM(CHIUSURA.DAREAVERE) AS TOT, CHIUSURA.CCO, CHIUSURA.DES, CHIUSURA.NATURA "
                                          "FROM CHIUSURA WHERE ") +
                                  filtro + " GROUP BY CHIUSURA.CCO, CHIUSURA.DES, CHIUSURA.NATURA ORDER BY CHIUSURA.CCO");
    std::vector<TSaldo> v;
    while (st.Next())
        v.push_back({st.IsNull(1) ? std::string() : st.GetString(1), st.IsNull(0) ? Currency() : st.GetCurrency(0),
                     st.IsNull(3) ? std::string() : zel::Trim(st.GetString(3))});
    return v;
}

// Entries 1, 2, 4 and 5: each account to the other side of its balance, the
// counter account first with the side of the sum. Returns the sum.
Currency GiroSaldi(zel::db::Transaction& tr, const char* filtro, const char* contropartita, const char* descrizione,
                   zel::TDateTime fine, std::vector<int>& id) {
    // Balances of 100 and -30 give the lines A 100 and D 30, and the counter account takes D 70,
    // so both sides add up to 100. With no accounts the sum is zero and the entry is still
    // written, which keeps the number of entries fixed.
    std::vector<TRigaChiusura> righe;
    Currency s;
    for (const TSaldo& r : Saldi(tr, filtro)) {
        righe.push_back({r.cco, r.tot > Currency() ? "A" : "D", Assoluto(r.tot)});
        s += r.tot;
    }
    righe.insert(righe.begin(), TRigaChiusura{contropartita, s >= Currency() ? "D" : "A", Assoluto(s)});
    id.push_back(ScriviScritturaAnnuale(tr, righe, descrizione, Assoluto(s), fine));
    return s;
}

// The accounts of the balance sheet but the closing balance itself: assets ('A'),
// liabilities ('P') and those the chart does not classify ('S', order accounts 'O').
constexpr const char* kFiltroConti = "CHIUSURA.NATURA IN ('A', 'P', 'S', 'O') AND CHIUSURA.CCO <> '020000'";

}  // namespace

std::optional<zel::TDateTime> InizioEsercizioDi(zel::db::Transaction& tr) {
    // The date is stored as text, so a missing row, a null and text that does not parse all end as
    // nullopt.
    zel::db::Statement st(tr, "select varie from app where id=8");
    if (!st.Next() || st.IsNull(0)) return std::nullopt;
    zel::TDateTime d{};
    if (!zel::TryStrToDate(st.GetString(0), d)) return std::nullopt;
    return d;
}

int ScriviScritturaAnnuale(zel::db::Transaction& tr, const std::vector<TRigaChiusura>& righe,
                           const std::string& descrizione, Currency totale, zel::TDateTime data) {
    rPN pn;
    pn.SetID_DOC(0);
    pn.FID_CAUS = CausaleChiusureAperture;
    pn.SetRIVA(0);
    pn.SetNDOCALFA("");
    pn.SetDATREG(data);
    pn.SetTSOGG(2);
    pn.SetNSOGG(0);
    pn.SetID_PAG(0);
    pn.SetID_BAN(0);
    pn.SetDATDOC(data);
    pn.SetNPROT(0);
    pn.SetCAUSALE(descrizione);
    pn.SetTOTOP(totale);
    std::vector<rPNCONT> v;
    for (const TRigaChiusura& r : righe) {
        // Callers may pass zero amounts, such as a counter account whose sum is zero; such lines
        // are dropped here while the header stays.
        if (r.cifra == Currency()) continue;
        rPNCONT c;
        c.SetCCO(r.cco);
        c.SetDARAV(r.DA);
        c.SetCIFRA(r.cifra);
        v.push_back(c);
    }
    pn.SetPNCONT(std::move(v));
    TOpzioniScrittura opz;
    // Goes with the protocol number 0 and the register 0 set above: these entries belong to no VAT
    // register.
    opz.NumeraProtocollo = false;
    return ScriviScrittura(tr, pn, opz);
}

std::string CausaleChiusureMancante(zel::db::Transaction& tr) {
    zel::db::Statement st(tr, "select DESCON, coalesce(REIVA, 0) from CAUS where ID_CAUS = :C");
    st.Set("C", CausaleChiusureAperture);
    if (!st.Next())
        return "Manca la causale contabile 5 delle chiusure e aperture dei conti: inserirla in \"Causali contabili\" "
               "(nessuna scrittura è stata registrata).";
    // The entries are written with register 0, so the causal must have none either; a null
    // register counts as 0.
    if (st.GetInt(1) != 0)
        return "La causale contabile 5 \"" + (st.IsNull(0) ? std::string() : st.GetString(0)) +
               "\" delle chiusure e aperture dei conti ha un registro iva: toglierlo in \"Causali contabili\" "
               "(nessuna scrittura è stata registrata).";
    return {};
}

std::vector<TScritturaCausale5> ScrittureCausale5(zel::db::Transaction& tr) {
    zel::db::Statement st(tr, "select ID_PN, NREG, DATREG from PN where ID_CAUS = :C order by ID_PN");
    st.Set("C", CausaleChiusureAperture);
    std::vector<TScritturaCausale5> v;
    while (st.Next())
        v.push_back({st.GetInt(0), st.IsNull(1) ? 0 : st.GetInt(1), st.IsNull(2) ? zel::TDateTime{} : st.GetDateTime(2)});
    return v;
}

std::string ChiusuraGiaEseguita(zel::db::Transaction& tr, zel::TDateTime fine) {
    const std::vector<TScritturaCausale5> v = ScrittureCausale5(tr);
    // Only the entry with the highest key is compared, and the check for an empty list must come
    // first because back() needs an element. DateOf drops the time of day from both dates.
    if (v.empty() || zel::DateOf(v.back().DATREG) != zel::DateOf(fine)) return {};
    // Walks back over the entries of the same day: with keys 1 to 5 dated on the first day and 6
    // to 12 on the last, it stops at 6 and the message gives that entry's NREG.
    std::size_t i = v.size() - 1;
    while (i > 0 && zel::DateOf(v[i - 1].DATREG) == zel::DateOf(fine)) --i;
    return "Le chiusure sono già state eseguite, verifica le registrazioni in Prima Nota dalla n° " +
           std::to_string(v[i].NREG) + " in poi !";
}

// Returns seven keys in writing order, even when some entries have no lines. The opening counts on
// that number and order.
std::vector<int> ScriviChiusure(zel::db::Transaction& tr, zel::TDateTime fine) {
    std::vector<int> id;
    // Costs and revenues, customers and suppliers by the nature the chart gives each
    // account (NATURA_CONTO), not by the first digits of its code.
    const Currency costi = GiroSaldi(tr, "CHIUSURA.NATURA = 'C'", ContoPerditeProfitti, "Giro conto costi a perdite e profitti", fine, id);
    const Currency ricavi = GiroSaldi(tr, "CHIUSURA.NATURA = 'R'", ContoPerditeProfitti, "Giro conto ricavi a perdite e profitti", fine, id);
    // A positive result is a profit.
    const Currency r = -(ricavi + costi);
    // Costs of 800 and revenues of -1000 give r = 200: the account 000000, left with 200 in credit
    // by the first two entries, is debited 200 and ends at zero. When r is zero both lines vanish
    // and only the header is written. This entry precedes the reading of the remaining accounts so
    // that their balances already include the result.
    id.push_back(ScriviScritturaAnnuale(tr,
                                        {{ContoPerditeProfitti, r >= Currency() ? "D" : "A", Assoluto(r)},
                                         r > Currency() ? TRigaChiusura{ContoUtileEsercizio, "A", Assoluto(r)}
                                                        : TRigaChiusura{ContoPerditaEsercizio, "D", Assoluto(r)}},
                                        "Chiusura ril. utile o perdita", Assoluto(r), fine));
    // These two entries leave amounts on the closing balance account, which is why kFiltroConti
    // excludes it: it would otherwise be closed against itself.
    GiroSaldi(tr, "CHIUSURA.NATURA = 'L'", ContoBilancioChiusura, "Chiusura conti clienti", fine, id);
    GiroSaldi(tr, "CHIUSURA.NATURA = 'F'", ContoBilancioChiusura, "Chiusura conti fornitori", fine, id);
    // Assets and liabilities from one reading: the first entry must not change the
    // second's balances. An account classified as an asset or a liability closes in
    // its own entry whatever its balance; one the chart leaves unclassified, in the
    // entry of its balance's side.
    const std::vector<TSaldo> conti = Saldi(tr, kFiltroConti);
    for (const bool attivita : {true, false}) {
        std::vector<TRigaChiusura> righe;
        Currency s;
        for (const TSaldo& c : conti) {
            // An 'A' account with a credit balance still goes into the first entry, while an 'S'
            // or 'O' account with -50 goes into the second as D 50. Each non-zero account falls
            // into exactly one of the two passes.
            const bool suo = c.natura == "A" ? attivita
                             : c.natura == "P" ? !attivita
                                               : (attivita ? c.tot > Currency() : c.tot < Currency());
            if (!suo || c.tot == Currency()) continue;
            righe.push_back({c.cco, c.tot > Currency() ? "A" : "D", Assoluto(c.tot)});
            s += c.tot;
        }
        righe.insert(righe.begin(), TRigaChiusura{ContoBilancioChiusura, s >= Currency() ? "D" : "A", Assoluto(s)});
        id.push_back(ScriviScritturaAnnuale(
            tr, righe, attivita ? "Chiusura conti accesi alle attività" : "Chiusura conti accesi alle passività",
            Assoluto(s), fine));
    }
    return id;
}

TEsitoChiusura EseguiChiusura(zel::db::Connection& dati) {
    TEsitoChiusura e;
    try {
        zel::db::Transaction tr(dati);
        const std::optional<zel::TDateTime> inizio = InizioEsercizioDi(tr);
        if (!inizio) {
            e.Messaggio = "Manca la data di inizio dell'esercizio: la chiusura non può essere eseguita !";
            return e;
        }
        const zel::TDateTime fine = FineEsercizioDa(*inizio);
        // The check for an earlier closing comes before the one on the causal, so its message
        // prevails when both apply. Every return before Commit leaves the journal as it was.
        e.Messaggio = ChiusuraGiaEseguita(tr, fine);
        if (e.Messaggio.empty()) e.Messaggio = CausaleChiusureMancante(tr);
        if (!e.Messaggio.empty()) return e;
        e.ID_PN = ScriviChiusure(tr, fine);
        tr.Commit();
        e.Fatta = true;
    } catch (const std::exception& x) {
        // If Commit itself fails the keys are already in the result; they are removed because
        // their entries do not exist.
        e.ID_PN.clear();
        e.Messaggio = std::string("Errore durante la chiusura dei conti, nessuna scrittura è stata registrata:\n") + x.what();
    }
    return e;
}

}  // namespace zelvora
