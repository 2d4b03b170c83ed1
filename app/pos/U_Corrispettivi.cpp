/*
 * Turns a cash register's day into a journal entry. ElencoChiusure lists the days, CaricaIva
 * splits one day's takings by VAT code, GeneraScrittura builds the entry in memory from that split
 * and the day's payments, and SalvaScrittura writes it and links it to the closing.
 * GeneraScrittura only reads from the database, so its result can be shown and tested with
 * Pareggia before anything is stored.
 */
#include "app/pos/U_Corrispettivi.h"

#include <algorithm>
#include <cmath>
#include <map>

#include "app/core/U_FunzioniGlobali.h"
#include "app/core/U_ObjComuni.h"
#include "app/core/U_ZelFunctionChiavi.h"
#include "app/core/U_ZelFunctionIva.h"
#include "app/journal/U_CausaliContabili.h"
#include "app/journal/U_NumerazionePN.h"
#include "app/records/U_ObjCausale.h"
#include "app/records/recPN.h"
#include "platform/db/Statement.h"

namespace zelvora {

namespace {
// Null becomes 0, and the code below counts on it: SalvaScrittura takes an ID_CHIUSURE_CASSA of 0
// to mean that the day has no closing row yet.
int Intero(zel::db::Statement& st, int i) { return st.IsNull(i) ? 0 : static_cast<int>(st.GetInt64(i)); }
std::string Testo(zel::db::Statement& st, int i) { return st.IsNull(i) ? std::string() : st.GetString(i); }
zel::Currency Cifra(zel::db::Statement& st, int i) { return st.IsNull(i) ? zel::Currency() : st.GetCurrency(i); }
}  // namespace

std::vector<TChiusuraCassa> ElencoChiusure(zel::db::Transaction& tr, int ID_TIPODOC) {
    std::vector<TChiusuraCassa> v;
    zel::db::Statement st(tr,
                          "Select ID_NOMEDOC, DATDOC, NOMEDOC, ID_CHIUSURE_CASSA, ID_PN, NREG, DATREG, DESCON, INFO, "
                          "PN_ID_PN, STATO, TOTALEGIORNO, ID_CAUS From ELENCO_CHIUSURE_CASSA(:T)");
    st.Set("T", ID_TIPODOC);
    while (st.Next()) {
        TChiusuraCassa c;
        c.ID_NOMEDOC = Intero(st, 0);
        if (!st.IsNull(1)) c.DATDOC = st.GetDateTime(1);
        c.NOMEDOC = Testo(st, 2);
        c.ID_CHIUSURE_CASSA = Intero(st, 3);
        c.ID_PN = Intero(st, 4);
        c.NREG = Intero(st, 5);
        if (!st.IsNull(6)) c.DATREG = st.GetDateTime(6);
        c.DESCON = Testo(st, 7);
        c.INFO = Testo(st, 8);
        c.PN_ID_PN = Intero(st, 9);
        c.STATO = Intero(st, 10);
        c.TOTALEGIORNO = Cifra(st, 11);
        c.ID_CAUS = Intero(st, 12);
        v.push_back(std::move(c));
    }
    return v;
}

TScontriniGiorno ScontriniGiorno(zel::db::Transaction& tr, zel::TDateTime giorno, int ID_NOMEDOC) {
    TScontriniGiorno g;
    zel::db::Statement s(tr, "SELECT NUMERO_SC, TOTALE_DOC FROM CTRL_IMPORTI(:D) WHERE ID_NOMEDOC = :N");
    // The time of day is cut off, so 45000.75 is passed as 45000. When the procedure has no row
    // for this register, count and total stay zero.
    s.Set("D", zel::TDateTime{std::floor(giorno.Val)}).Set("N", ID_NOMEDOC);
    if (s.Next()) {
        g.Numero = s.IsNull(0) ? 0 : s.GetInt(0);
        g.Totale = s.IsNull(1) ? zel::Currency() : s.GetCurrency(1);
    }
    return g;
}

std::vector<TIvaCorrispettivi> CaricaIva(zel::db::Transaction& tr, zel::TDateTime giorno, int ID_NOMEDOC) {
    std::vector<TIvaCorrispettivi> v;
    // The amounts are summed per VAT code before any tax is worked out, so rounding happens once
    // per code and not once per receipt row.
    zel::db::Statement st(tr,
                          "Select R.ID_IVA, I.IV_A, I.ALIVA, Sum(R.IMPORTO) From DOCDET R "
                          "Join DOCMAST D On D.ID_DOC = R.ID_DOC Join IVA I On I.ID_IVA = R.ID_IVA "
                          "Where D.DATDOC = :G And D.ID_NOMEDOC = :N Group By R.ID_IVA, I.IV_A, I.ALIVA "
                          "Order By I.ALIVA, R.ID_IVA");
    st.Set("G", giorno);
    st.Set("N", ID_NOMEDOC);
    while (st.Next()) {
        TIvaCorrispettivi r;
        r.ID_IVA = Intero(st, 0);
        r.IV_A = Testo(st, 1);
        r.ALIVA = Cifra(st, 2);
        r.IMPORTO = Arrotonda(Cifra(st, 3), 2);
        // The rate goes in as a fraction, 22 as 0.22. The net is the remainder and not a second
        // calculation, so net and tax always add up to the gross: 122.00 with a tax of 22.00
        // leaves 100.00.
        r.IMPOSTA = ScorporoIVA(r.IMPORTO, r.ALIVA / 100);
        r.IMPONIBILE = r.IMPORTO - r.IMPOSTA;
        v.push_back(std::move(r));
    }
    return v;
}

zel::Currency TScritturaCorrispettivi::TotDARE() const {
    zel::Currency t;
    for (const auto& r : PNCONT) t += r.DARE();
    return t;
}
zel::Currency TScritturaCorrispettivi::TotAVERE() const {
    zel::Currency t;
    for (const auto& r : PNCONT) t += r.AVERE();
    return t;
}
// Compared without tolerance: a difference of one cent means unbalanced. An entry with no rows
// balances, zero against zero.
bool TScritturaCorrispettivi::Pareggia() const { return TotDARE() == TotAVERE(); }

// Returns the reason why a causal cannot be used, or an empty string when it can. The rows count
// by position in ID_CAUSCOL order: takings, revenue, VAT. A fourth row and those after it are not
// checked.
std::string CausaleCorrispettiviIncompleta(zel::db::Transaction& tr, int ID_CAUS, const std::string& descrizione) {
    static const char* const ruolo[] = {"dell'incasso", "dei ricavi", "dell'IVA"};
    const std::string causale = "La causale dei corrispettivi \"" + descrizione + "\"";
    std::vector<std::pair<std::string, bool>> righe;  // account, known to the chart
    {
        // The subquery counts instead of joining, so a row whose account is missing from the chart
        // stays in the list. A join would drop it and shift the later rows into the wrong role.
        zel::db::Statement st(tr, "Select C.CCO, (Select Count(*) From PDC_IT P Where P.CCO = C.CCO) From CAUSCOL C "
                                  "Where C.ID_CAUS = :C Order By C.ID_CAUSCOL");
        st.Set("C", ID_CAUS);
        while (st.Next()) righe.emplace_back(Testo(st, 0), Intero(st, 1) > 0);
    }
    // Both must be empty: a causal that has a description but no rows goes on to the last message,
    // with "0 righe".
    if (descrizione.empty() && righe.empty())
        return "La causale dei corrispettivi N° " + std::to_string(ID_CAUS) +
               " non esiste: scegliere quella del registratore nelle \"Chiusure registratore cassa\".";
    // Missing accounts are reported before missing rows: with two rows, the second unknown to the
    // chart, the message names that account and not the count.
    for (std::size_t i = 0; i < righe.size() && i < 3; ++i)
        if (!righe[i].second)
            return causale + " usa come conto " + ruolo[i] + " il sottoconto " + righe[i].first +
                   ", che manca nel piano dei conti: inserirlo in \"Piano dei Conti\" o correggere la causale in "
                   "\"Causali contabili\".";
    if (righe.size() >= 3) return {};
    return causale + " ha " + std::to_string(righe.size()) + (righe.size() == 1 ? " riga" : " righe") +
           ": le servono il conto dell'incasso, quello dei ricavi e quello dell'IVA, in quest'ordine. Completarla in "
           "\"Causali contabili\".";
}

TScritturaCorrispettivi GeneraScrittura(const TAmbienteRecord& amb, const TChiusuraCassa& chiusura,
                                        const std::vector<TIvaCorrispettivi>& iva) {
    TScritturaCorrispettivi s;
    const TdbCausale caus(amb, chiusura.ID_CAUS);
    s.ID_CAUS = chiusura.ID_CAUS;
    s.CAUSALE = caus.DESCON();
    s.RIVA = caus.REIVA();
    s.REGISTRO_IVA = caus.REGISTRO();
    // The entry is dated on the day of the closing, whenever it is posted.
    s.DATREG = s.DATDOC = chiusura.DATDOC;
    zel::Currency imponibile, imposta, importo;
    for (const TIvaCorrispettivi& r : iva) {
        s.REIV.push_back(r);
        imponibile += r.IMPONIBILE;
        imposta += r.IMPOSTA;
        importo += r.IMPORTO;
    }
    struct TRuolo {
        std::string CCO, DES, DA;
    };
    std::vector<TRuolo> ruoli;
    Lettura(amb.Connessione(), [&](zel::db::Transaction& tr) {
        // The three positions (takings, revenue, VAT) must each name an account of
        // the chart: otherwise the day is refused, saying which row of which causal.
        if (const std::string no = CausaleCorrispettiviIncompleta(tr, chiusura.ID_CAUS, caus.DESCON()); !no.empty())
            throw EScritturaPN(no);
        {
            // The check above has made sure of the first three rows, so ruoli[0] to ruoli[2]
            // exist. A later row with an unknown account drops out of this join without moving
            // them.
            zel::db::Statement st(tr,
                                  "Select C.CCO, P.DES, C.DA From CAUSCOL C Join PDC_IT P On P.CCO = C.CCO "
                                  "Where C.ID_CAUS = :C Order By C.ID_CAUSCOL");
            st.Set("C", chiusura.ID_CAUS);
            while (st.Next()) ruoli.push_back({Testo(st, 0), Testo(st, 1), Testo(st, 2)});
        }

        // The takings by account, the first account collecting what has none.
        std::map<std::string, zel::Currency> conti{{ruoli[0].CCO, zel::Currency()}};
        // Tells a day without payment rows from one whose payments add up to zero. Only the former
        // puts the whole gross on the first account.
        bool pagamenti = false;
        zel::db::Statement st(tr,
                              "Select T.CCO, Sum(I.CIFRA) From DOCMAST_INCASSO I Join DOCMAST D On D.ID_DOC = I.ID_DOC "
                              "Left Join TIPO_INCASSO T On T.ID_TIPO_INCASSO = I.ID_TIPO_INCASSO "
                              "Where D.DATDOC = :G And D.ID_NOMEDOC = :N Group By T.CCO");
        st.Set("G", chiusura.DATDOC);
        st.Set("N", chiusura.ID_NOMEDOC);
        while (st.Next()) {
            pagamenti = true;
            const std::string cco = Testo(st, 0);
            // Added, not assigned, because two groups can land on the first account: 30.00 of
            // payments without an account and 70.00 already on it make 100.00.
            conti[cco.empty() ? ruoli[0].CCO : cco] += Cifra(st, 1);
        }
        if (!pagamenti) conti[ruoli[0].CCO] = importo;
        auto Riga = [&](const std::string& da, const std::string& cco, zel::Currency cifra) {
            s.PNCONT.push_back({da, cco, DescrizioneConto(tr, cco), cifra});
        };
        for (const auto& [cco, cifra] : conti)
            if (cifra != zel::Currency()) Riga(ruoli[0].DA, cco, cifra);
        // Revenue and VAT come from the receipt rows, the takings from the payments. The two sides
        // agree only if the payments add up to the gross: 100.00 net and 22.00 tax need 122.00 of
        // payments. These two rows are added even when zero; SalvaScrittura leaves zero rows out.
        Riga(ruoli[1].DA, ruoli[1].CCO, imponibile);
        Riga(ruoli[2].DA, ruoli[2].CCO, imposta);
    });
    return s;
}

// The whole entry is built before the transaction opens, so a day with nothing to post is refused
// without locking the register.
void SalvaScrittura(TSQLConnection& dati, TScritturaCorrispettivi& s, TChiusuraCassa& chiusura) {
    rPN pn;
    pn.SetID_CAUS(TAmbienteRecord{&dati}, s.ID_CAUS);
    pn.SetCAUSALE(s.CAUSALE);
    pn.SetTSOGG(0);
    pn.SetRIVA(s.RIVA);
    pn.SetDATREG(s.DATREG);
    pn.SetDATDOC(s.DATDOC);
    std::vector<rPNCONT> righe;
    for (const TRigaCorrispettivi& r : s.PNCONT) {
        if (r.CIFRA == zel::Currency()) continue;
        rPNCONT c;
        c.SetDARAV(r.DARAV);
        c.SetCCO(r.CCO);
        c.SetCIFRA(r.CIFRA);
        righe.push_back(std::move(c));
    }
    if (righe.empty()) throw EScritturaPN("Nessun importo da registrare per questo giorno");
    pn.SetPNCONT(std::move(righe));
    std::vector<rREIV> iva;
    for (const TIvaCorrispettivi& r : s.REIV) {
        rREIV v;
        v.SetID_IVA(r.ID_IVA);
        v.SetIMPONIBILE(r.IMPONIBILE);
        v.SetIMPOSTA(r.IMPOSTA);
        v.SetIMPORTO(r.IMPORTO);
        iva.push_back(std::move(v));
    }
    pn.SetREIV(std::move(iva));

    // Declared outside the block because the caller's record needs the key after the commit.
    int chiave = 0;
    {
        TTransazioneDati t(dati);
        zel::db::Transaction& tr = t.Tr();
        // The register's row locked: two workstations posting the same day wait for
        // each other, and the second one sees the first one's link.
        {
            zel::db::Statement l(tr, "Select ID_NOMEDOC From NOMEDOC Where ID_NOMEDOC = :N With Lock");
            l.Set("N", chiusura.ID_NOMEDOC);
            // The empty loop is needed: Firebird locks a row as it is fetched, and the lock then
            // holds until the transaction ends.
            while (l.Next()) {
            }
        }
        {
            // The join with PN counts only links to an entry that still exists, so a day whose
            // entry was deleted can be posted again.
            zel::db::Statement st(tr,
                                  "Select Count(*) From CHIUSURE_CASSA C Join PN P On P.ID_PN = C.ID_PN "
                                  "Where C.ID_NOMEDOC = :N And C.DATDOC = :G");
            st.Set("N", chiusura.ID_NOMEDOC);
            st.Set("G", chiusura.DATDOC);
            if (st.Next() && st.GetInt64(0) > 0)
                throw EScritturaPN("I corrispettivi di questo giorno sono già stati registrati in prima nota");
        }
        // Comes before the link, which stores pn.ID_PN(): no key has been given to pn up to here.
        ScriviScrittura(tr, pn);
        // A closing that already has a row keeps its key, so the statement below updates it;
        // otherwise a new key makes it insert one.
        chiave = chiusura.ID_CHIUSURE_CASSA > 0 ? chiusura.ID_CHIUSURE_CASSA : Pk(tr, "ID_CHIUSURE_CASSA");
        zel::db::Statement u(tr,
                             "Update Or Insert Into CHIUSURE_CASSA (ID_CHIUSURE_CASSA, ID_NOMEDOC, DATDOC, ID_PN) "
                             "Values (:K, :N, :G, :P) Matching (ID_CHIUSURE_CASSA)");
        u.Set("K", chiave);
        u.Set("N", chiusura.ID_NOMEDOC);
        u.Set("G", chiusura.DATDOC);
        u.Set("P", pn.ID_PN());
        u.Execute();
        t.Commit();
    }
    // Reached only after the commit, so a failure leaves the caller's record as it was. The fields
    // are set by hand so that the list can show the day as posted without running ElencoChiusure
    // again.
    chiusura.ID_PN = chiusura.PN_ID_PN = pn.ID_PN();
    chiusura.NREG = pn.NREG();
    chiusura.DATREG = chiusura.DATDOC;
    chiusura.ID_CHIUSURE_CASSA = chiave;
    // Keeps at most the first 30 bytes; a shorter name stays whole.
    chiusura.DESCON = s.CAUSALE.substr(0, 30);
    chiusura.STATO = 1;
    chiusura.INFO = "Fatto";
}

}  // namespace zelvora
