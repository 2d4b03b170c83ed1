/*
 * Looks in SCADFA for due dates stored more than once and for instalments whose dates no longer
 * match their payment term, and compares each subject's open due dates with its account balance.
 * GruppiDoppi gives the keys of the duplicates, MembriDoppi turns a key back into rows, and both
 * deletions choose among those rows. ControllaDateScadenze yields the rows that
 * CorreggiDataScadenza then takes one at a time. ControlloScadenzario only reads, setting
 * TotaleScadenzario against SaldoConto. The functions that reach the database work in the
 * transaction the caller passes and do not commit it themselves.
 */
#include "app/journal/U_ControlliScadenze.h"

#include "app/journal/U_Scadenze.h"
#include "platform/db/Statement.h"

namespace zelvora {

namespace {
// A null number reads as 0, so callers cannot tell a missing key or flag from a stored zero.
int Intero(const zel::db::Statement& st, int i) { return st.IsNull(i) ? 0 : static_cast<int>(st.GetInt64(i)); }
TDataNull Data(const zel::db::Statement& st, int i) { return st.IsNull(i) ? TDataNull() : TDataNull(st.GetDateTime(i)); }
// Null and empty text become the same value, which is why MembriDoppi tests NDOC with empty().
std::string Testo(const zel::db::Statement& st, int i) { return st.IsNull(i) ? std::string() : st.GetString(i); }
// Paid, or tied to a settling entry: either is enough. CancellaDoppio makes the same two tests
// separately, to give each its own refusal.
bool Intoccabile(const rSCADFA& s) { return s.PAGATO() == 1 || s.ID_PN_SCADFA() >= 1; }
}  // namespace

// GROUP BY puts null keys together, so a group can come back with an empty date or number;
// MembriDoppi then finds no rows for it and the deletions leave it alone.
std::vector<TGruppoDoppi> GruppiDoppi(zel::db::Transaction& tr) {
    std::vector<TGruppoDoppi> v;
    zel::db::Statement st(tr,
                          "SELECT COUNT(SCADFA.ID_SCADFA) COUNT_OF_ID_SCADFA, SCADFA.SCAD, SCADFA.IMPOR, SCADFA.ID_CHI, "
                          "SCADFA.CF, SCADFA.NDOC, SCADFA.DATDOC FROM SCADFA GROUP BY SCADFA.SCAD, SCADFA.IMPOR, "
                          "SCADFA.ID_CHI, SCADFA.CF, SCADFA.NDOC, SCADFA.DATDOC HAVING ( (COUNT(SCADFA.ID_SCADFA) > 1) )");
    while (st.Next()) {
        TGruppoDoppi g;
        g.Conteggio = Intero(st, 0);
        g.SCAD = Data(st, 1);
        g.IMPOR = st.IsNull(2) ? zel::Currency() : st.GetCurrency(2);
        g.ID_CHI = Intero(st, 3);
        g.CF = Intero(st, 4);
        g.NDOC = Testo(st, 5);
        g.DATDOC = Data(st, 6);
        v.push_back(g);
    }
    return v;
}

// The key order matters to CancellaDoppi: with no settled member it keeps index 0, the lowest
// ID_SCADFA.
std::vector<rSCADFA> MembriDoppi(zel::db::Transaction& tr, const TGruppoDoppi& g) {
    std::vector<rSCADFA> v;
    // Empty values compare with nothing: such a group shows no members.
    if (!g.SCAD || !g.DATDOC || g.NDOC.empty()) return v;
    zel::db::Statement st(tr,
                          "SELECT * FROM SCADFA WHERE SCADFA.SCAD=:SCAD AND SCADFA.IMPOR=:IMPOR AND SCADFA.ID_CHI=:ID_CHI "
                          "AND SCADFA.CF=:CF AND SCADFA.NDOC=:NDOC AND SCADFA.DATDOC=:DATDOC ORDER BY ID_SCADFA");
    st.Set("SCAD", *g.SCAD);
    st.Set("IMPOR", g.IMPOR);
    st.Set("ID_CHI", g.ID_CHI);
    st.Set("CF", g.CF);
    st.Set("NDOC", g.NDOC);
    st.Set("DATDOC", *g.DATDOC);
    while (st.Next()) {
        rSCADFA r;
        r.LeggiDa(st);
        v.push_back(r);
    }
    return v;
}

std::string CancellaDoppio(zel::db::Transaction& tr, const TGruppoDoppi& g, int ID_SCADFA) {
    const std::vector<rSCADFA> m = MembriDoppi(tr, g);
    // The members are read again at each call, so once one of a pair is deleted the other counts
    // alone and is refused.
    if (m.size() < 2) return "Attenzione non si può cancellare questa scadenza";
    for (const rSCADFA& s : m) {
        if (s.ID_SCADFA() != ID_SCADFA) continue;
        // Tested before PAGATO, so a row that is both paid and linked reports the link.
        if (s.ID_PN_SCADFA() >= 1)
            return "Scadenza legata a una scrittura in prima nota di incasso/pagamento non si può cancellare";
        if (s.PAGATO() == 1) return "La scadenza è già pagata: riaprirla prima di cancellarla";
        tr.Execute("Delete From SCADFA Where ID_SCADFA = :ID", {{"ID", ID_SCADFA}});
        return {};
    }
    // Reached when ID_SCADFA is not a member of the group.
    return "attenzione non si può cancellare questa scadenza";
}

// With members 10 open, 11 paid and 12 open, resta is 1 and 10 and 12 go, adding 2 to the count.
// With 10 open and 11 and 12 paid, only 10 goes. GruppiDoppi has read all its groups into a vector
// before the first deletion.
int CancellaDoppi(zel::db::Transaction& tr) {
    int n = 0;
    for (const TGruppoDoppi& g : GruppiDoppi(tr)) {
        const std::vector<rSCADFA> m = MembriDoppi(tr, g);
        if (m.size() < 2) continue;
        // Index 0 stands unless a settled member is found; the first settled one then takes its
        // place.
        std::size_t resta = 0;
        for (std::size_t i = 0; i < m.size(); ++i)
            if (Intoccabile(m[i])) {
                resta = i;
                break;
            }
        for (std::size_t i = 0; i < m.size(); ++i) {
            if (i == resta || Intoccabile(m[i])) continue;
            tr.Execute("Delete From SCADFA Where ID_SCADFA = :ID", {{"ID", m[i].ID_SCADFA()}});
            ++n;
        }
    }
    return n;
}

// Pairs stored and computed instalments by position, both in date order as far as the stored side
// goes. Say the stored dates are 31/01 and 28/02 and the term gives 31/01, 02/03 and 30/03: the
// first row matches, the second differs, and a third is added with ID_SCADFA 0. All three are
// returned, because one difference brings in the whole entry.
std::vector<TRigaDate> ControllaDateScadenze(zel::db::Transaction& tr) {
    struct Scrittura {
        int ID_PN, ID_PAG, NREG;
        std::string PAGAME, NDOC;
        TDataNull DATREG, DATDOC;
    };
    std::vector<Scrittura> scritture;
    {
        // DISTINCT is needed because the join yields a row per instalment, and each entry must be
        // examined once.
        zel::db::Statement st(tr,
                              "SELECT DISTINCT PN.ID_PN, PN.ID_PAG, PAGAMEN.PAGAME, PN.NREG, PN.DATREG, PN.DATDOC, PN.NDOCALFA "
                              "FROM PN INNER JOIN SCADFA ON (PN.ID_PN = SCADFA.ID_PN) Inner JOIN PAGAMEN ON "
                              "(PN.ID_PAG=PAGAMEN.ID_PAG) WHERE SCADFA.ANNO=0 ORDER BY PN.NREG");
        // The braces fill Scrittura by position, in its own order and not the query's: NREG is
        // column 3 and comes before PAGAME, column 2.
        while (st.Next())
            scritture.push_back({Intero(st, 0), Intero(st, 1), Intero(st, 3), Testo(st, 2), Testo(st, 6), Data(st, 4),
                                 Data(st, 5)});
    }
    std::vector<TRigaDate> out;
    for (const Scrittura& s : scritture) {
        std::vector<TRigaDate> lavoro;
        {
            zel::db::Statement st(tr,
                                  "SELECT SCADFA.ID_SCADFA, SCADFA.SCAD, SCADFA.PAGATO FROM SCADFA WHERE SCADFA.ID_PN=:ID_PN "
                                  "AND SCADFA.ANNO=0 ORDER BY SCADFA.SCAD");
            st.Set("ID_PN", s.ID_PN);
            while (st.Next()) {
                TRigaDate r;
                r.ID_SCADFA = Intero(st, 0);
                r.SCAD = Data(st, 1);
                r.PAGATO = Intero(st, 2);
                lavoro.push_back(r);
            }
        }
        std::vector<TRata> rate;
        // The amounts are zero because only the dates of the result are used. Without a document
        // date nothing is computed, and each stored date then counts as different.
        if (s.DATDOC) rate = CalcolaScadenzePagamento(tr, s.ID_PAG, zel::Currency(), zel::Currency(), *s.DATDOC);
        // Grows only: surplus stored instalments stay, with an empty SCAD_CALC.
        if (rate.size() > lavoro.size()) lavoro.resize(rate.size());
        bool diverse = false;
        for (std::size_t i = 0; i < lavoro.size(); ++i) {
            TRigaDate& r = lavoro[i];
            if (i < rate.size()) r.SCAD_CALC = rate[i].Data;
            // Compares the whole part of Val, so a fraction makes no difference; an empty date
            // becomes -1 and equals only another empty one.
            const auto giorno = [](const TDataNull& d) { return d ? static_cast<long>(d->Val) : -1L; };
            r.DIF = giorno(r.SCAD) != giorno(r.SCAD_CALC);
            diverse = diverse || r.DIF;
        }
        if (!diverse) continue;
        for (TRigaDate& r : lavoro) {
            r.ID_PN = s.ID_PN;
            r.NREG = s.NREG;
            r.ID_PAG = s.ID_PAG;
            r.PAGAME = s.PAGAME;
            r.DATREG = s.DATREG;
            r.DATDOC = s.DATDOC;
            r.DOCUMENTO = "N° " + s.NDOC + " Del: " + (s.DATDOC ? zel::DateToStr(*s.DATDOC) : std::string()) + " " + s.PAGAME;
            out.push_back(r);
        }
    }
    return out;
}

// Rows added by the check have ID_SCADFA 0 and surplus ones have no SCAD_CALC, so neither can be
// corrected here.
std::string CorreggiDataScadenza(zel::db::Transaction& tr, TRigaDate& r) {
    if (!r.DIF || r.ID_SCADFA < 1 || !r.SCAD_CALC) return {};
    if (r.PAGATO != 0) return "Non posso cambiare la data a una scadenza già incassata/pagata !";
    tr.Execute("Update SCADFA Set SCAD=:NewData Where ID_SCADFA=:ID_SCADFA And ANNO=0",
               {{"NewData", *r.SCAD_CALC}, {"ID_SCADFA", r.ID_SCADFA}});
    // The caller's row is brought into line too, so a second call stops at the first test.
    r.SCAD = r.SCAD_CALC;
    r.DIF = false;
    return {};
}

bool ScrittureAperture(zel::db::Transaction& tr, zel::TDateTime inizio) {
    zel::db::Statement st(tr, "Select Count(ID_PN) From PN Where ID_CAUS=:ID_CAUS And DATREG=:DATREG");
    st.Set("ID_CAUS", 5);
    st.Set("DATREG", inizio);
    return st.Next() && Intero(st, 0) > 0;
}

// The parameter named CHI carries the kind CF; the subject goes into ID_CHI.
zel::Currency TotaleScadenzario(zel::db::Transaction& tr, int CF, int ID_CHI) {
    zel::db::Statement st(tr,
                          "select Sum(scadfa.impor)scoperto from scadfa where ( (scadfa.cf =:CHI) And (scadfa.ID_CHI "
                          "=:ID_CHI) And (scadfa.pagato = 0) )");
    st.Set("CHI", CF);
    st.Set("ID_CHI", ID_CHI);
    // SUM over no rows gives null, which means nothing is open and becomes zero.
    return st.Next() && !st.IsNull(0) ? st.GetCurrency(0) : zel::Currency();
}

// A line whose DARAV is neither D nor A adds 0 to both sums; an account without lines leaves both
// at zero.
TSommeConto SommeConto(zel::db::Transaction& tr, const std::string& CCO) {
    zel::db::Statement st(tr,
                          "Select SUM(IIF( pncont.darav='D',pncont.cifra,0)) S_DARE, SUM(IIF( pncont.darav='A',"
                          "pncont.cifra,0)) S_AVERE From pncont Where pncont.cco=:CCO");
    st.Set("CCO", CCO);
    TSommeConto s;
    if (st.Next()) {
        if (!st.IsNull(0)) s.D = st.GetCurrency(0);
        if (!st.IsNull(1)) s.A = st.GetCurrency(1);
    }
    return s;
}

// With D 1000 and A 400 this year and D 50 and A 0 before, a customer gives 600 + 50 = 650 and a
// supplier -650.
zel::Currency SaldoConto(int CF, TSommeConto a, TSommeConto p) {
    return CF == 0 ? (a.D - a.A) + (p.D - p.A) : (a.A - a.D) + (p.A - p.D);
}

std::vector<TRigaControllo> ControlloScadenzario(zel::db::Transaction& tr, int CF,
                                                 const std::function<TSommeConto(const std::string&)>& precedente,
                                                 const std::function<void(int, int)>& avanzamento) {
    struct Soggetto {
        std::string rag, ccon;
        int id;
    };
    // Read in full first, so the total for the progress call is known. Both queries must keep
    // name, account and key in the same column order.
    std::vector<Soggetto> soggetti;
    {
        zel::db::Statement st(tr, CF == 0 ? "Select ccc.rag, ccc.ccon, ccc.id_cli From ccc Order By ccc.urag"
                                          : "select rag, ccon, id_for from forn order by urag");
        while (st.Next()) soggetti.push_back({Testo(st, 0), Testo(st, 1), Intero(st, 2)});
    }
    std::vector<TRigaControllo> out;
    int fatti = 0;
    for (const Soggetto& s : soggetti) {
        TRigaControllo r;
        r.ID_CHI = s.id;
        r.CF = CF;
        r.SOTTOCONTO = s.ccon;
        r.SOGGETTO = s.rag;
        r.SCADENZARIO = TotaleScadenzario(tr, CF, s.id);
        // Without an account code both sums are zero, so such a subject is listed only when its
        // open due dates do not add up to zero.
        const TSommeConto prima = precedente && !s.ccon.empty() ? precedente(s.ccon) : TSommeConto{};
        r.SCHEDA_CONTABILE = SaldoConto(CF, s.ccon.empty() ? TSommeConto{} : SommeConto(tr, s.ccon), prima);
        if (r.SCADENZARIO != r.SCHEDA_CONTABILE) out.push_back(r);
        // Called for every subject, listed or not, so the count reaches the total.
        if (avanzamento) avanzamento(++fatti, static_cast<int>(soggetti.size()));
    }
    return out;
}

bool TFiltroVeloce::Scheda(const std::string& DESCON, const std::string& NDOCALFA) const {
    if (Voce == 0) return true;
    // A prefix test that minds case: "Apertura conti" passes, "Riapertura" does not.
    if (Voce == 1) return DESCON.rfind("Apertura", 0) == 0;
    return NDOCALFA == Documento;
}

// Follows the same item numbers as Scheda, but recognises carried due dates by DERIVA_ANNO, not by
// their text.
bool TFiltroVeloce::Scadenza(int DERIVA_ANNO, const std::string& NDOC) const {
    if (Voce == 0) return true;
    if (Voce == 1) return DERIVA_ANNO > 0;
    return NDOC == Documento;
}

}  // namespace zelvora
