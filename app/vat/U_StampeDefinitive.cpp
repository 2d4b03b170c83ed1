/*
 * Keeps REGISTRI_IVA_PAGINE as a chain of page numbers in which printing one row decides where the
 * next one starts and which rows open next. GeneraPagine seeds rows for periods that have journal
 * entries, ConfermaStampaDefinitiva moves the chain one step, and SistemaPagine works the start
 * pages out again from the rows already final. Both of these decide in memory on the ordered list
 * from LeggiPagine and then write back single rows. An INIZIO_PAG of 0 means the start is not
 * known yet, so PulsantiStampa keeps such a row closed until the chain reaches it.
 */
#include "app/vat/U_StampeDefinitive.h"

#include <algorithm>
#include <set>
#include <stdexcept>

#include "app/records/U_ObjOpzIva.h"
#include "platform/db/Statement.h"
#include "platform/db/Transaction.h"

namespace zelvora {

// Any periodicity other than "T", an empty one included, becomes "M", so comparing the two fields
// later compares just these two codes.
TOpzioniPagine OpzioniPagine(const TOpzIva& o) {
    return {o.FSTAMPA_REGISTRI == "T" ? "T" : "M", o.FREGIME_IVA == "T" ? "T" : "M", o.FSTAMPA_LIQUIDAZIONE};
}

std::vector<TRigaPagine> LeggiPagine(zel::db::Transaction& tr) {
    std::vector<TRigaPagine> righe;
    zel::db::Statement st(tr, "Select P.ID_REGISTRI_IVA_PAGINE, P.ID_REG, P.PERIODO, P.DAL, P.AL, P.P, P.ANNO, "
                              "P.INIZIO_PAG, P.FINE_PAG, P.DEFINITIVO, P.ABILITA, P.GRUPPO, R.REGISTRO "
                              "From REGISTRI_IVA_PAGINE P Left Join REGISTRI_IVA R On R.ID_REG = P.ID_REG "
                              "Order By P.AL, P.ID_REG, P.ID_REGISTRI_IVA_PAGINE");
    // A NULL number reads as 0, which the rest of the code takes as not final, not enabled and
    // without a start page.
    const auto intero = [&](int i) { return st.IsNull(i) ? 0 : st.GetInt(i); };
    while (st.Next()) {
        TRigaPagine r;
        r.ID = intero(0);
        r.ID_REG = intero(1);
        r.PERIODO = st.IsNull(2) ? std::string() : st.GetString(2);
        if (!st.IsNull(3)) r.DAL = st.GetDateTime(3);
        if (!st.IsNull(4)) r.AL = st.GetDateTime(4);
        r.P = intero(5);
        r.ANNO = intero(6);
        r.INIZIO_PAG = intero(7);
        r.FINE_PAG = intero(8);
        r.DEFINITIVO = intero(9);
        r.ABILITA = intero(10);
        r.GRUPPO = intero(11);
        r.REGISTRO = st.IsNull(12) ? std::string() : st.GetString(12);
        // The left join keeps rows whose ID_REG is not in REGISTRI_IVA; they arrive with a NULL
        // name and get this one.
        if (r.REGISTRO.empty()) r.REGISTRO = "LIQUIDAZIONE";
        righe.push_back(std::move(r));
    }
    return righe;
}

namespace {

// The printing registers with entries registered in [dal, al], in order.
std::vector<int> RegistriConScritture(zel::db::Transaction& tr, zel::TDateTime dal, zel::TDateTime al) {
    std::vector<int> v;
    // Entries carry their own register in RIVA, while pages are numbered per printing register
    // P_NPROT; Distinct yields a printing register once even when several registers share it.
    zel::db::Statement st(tr, "Select Distinct R.P_NPROT From PN Join REGISTRI_IVA R On R.ID_REG = PN.RIVA "
                              "Where PN.RIVA > 0 And PN.DATREG Between :DAL And :AL And R.P_NPROT Is Not Null "
                              "Order By R.P_NPROT");
    st.Set("DAL", dal).Set("AL", al);
    while (st.Next()) v.push_back(st.GetInt(0));
    return v;
}

bool Esiste(zel::db::Transaction& tr, int idReg, int p) {
    zel::db::Statement st(tr, "Select Count(*) From REGISTRI_IVA_PAGINE Where ID_REG = :R And P = :P");
    st.Set("R", idReg).Set("P", p);
    return st.Next() && st.GetInt(0) > 0;
}

void Inserisci(zel::db::Transaction& tr, int idReg, const TPeriodo& p, int inizio, int abilita) {
    tr.Execute("Insert Into REGISTRI_IVA_PAGINE (ID_REG, PERIODO, DAL, AL, P, ANNO, INIZIO_PAG, FINE_PAG, DEFINITIVO, ABILITA) "
               "Values (:R, :PERIODO, :DAL, :AL, :P, :ANNO, :INIZIO, 0, 0, :ABILITA)",
               {{"R", idReg}, {"PERIODO", p.ETICHETTA}, {"DAL", p.DAL}, {"AL", p.AL}, {"P", p.ID},
                {"ANNO", zel::YearOf(p.DAL)}, {"INIZIO", inizio}, {"ABILITA", abilita}});
}

std::vector<TPeriodo> Periodi(const TEsercizioMesi& periodi, const std::string& tipo) {
    std::vector<TPeriodo> v;
    const char t = tipo == "M" ? 'M' : 'T';
    for (const TPeriodo& p : periodi.Righe)
        if (p.TIPO == t) v.push_back(p);
    return v;
}

// Whether `r` follows a print of register `x` in its page numbering.
bool StessaSequenza(int x, int r, int stampaLiquidazione) {
    // With option 1, register 1 and the settlement share one numbering in both directions:
    // register 1 ends on page 12, the settlement starts at 13, and the next register 1 follows the
    // settlement.
    if ((x == 1 || x == IdRegLiquidazione) && stampaLiquidazione == 1) return r == 1 || r == IdRegLiquidazione;
    return r == x;
}

}  // namespace

void GeneraPagine(zel::db::Transaction& tr, const TEsercizioMesi& periodi, const TOpzioniPagine& o) {
    // Stays true until a period with entries has been handled, so a year that opens with empty
    // months still enables its first useful one.
    bool primo = true;
    std::set<int> visti;
    for (const TPeriodo& p : Periodi(periodi, o.StampaRegistri)) {
        const std::vector<int> registri = RegistriConScritture(tr, p.DAL, p.AL);
        for (int r : registri) {
            // If registers 1 and 2 have entries in January, both start at 1 and are enabled.
            // Register 1 in February gets 0 and waits for the chain, while a register 3 first seen
            // in March starts at 1 but stays disabled.
            const int inizio = primo || !visti.count(r) ? 1 : 0;
            // A row already there is left alone, so generating again adds missing periods without
            // resetting pages or final marks.
            if (!Esiste(tr, r, p.ID)) Inserisci(tr, r, p, inizio, primo ? 1 : 0);
            visti.insert(r);
        }
        if (!registri.empty()) primo = false;
    }
    primo = true;
    for (const TPeriodo& p : Periodi(periodi, o.RegimeIva)) {
        if (RegistriConScritture(tr, p.DAL, p.AL).empty()) continue;
        // The settlement starts at 1 just in its first period and just when it has its own
        // numbering; it is inserted disabled because the registers of its period are printed
        // first.
        if (!Esiste(tr, IdRegLiquidazione, p.ID))
            Inserisci(tr, IdRegLiquidazione, p, primo && o.StampaLiquidazione == 0 ? 1 : 0, 0);
        primo = false;
    }
    // Runs after both loops, so register and settlement rows are all in the table when the
    // procedure works on them.
    tr.Execute("Execute Procedure REGISTRI_IVA_PAGINE_GRUPPO");
}

// Final rows go too, while the STAMIVA flags in PN stay as they are.
void CancellaPagine(zel::db::Transaction& tr) { tr.Execute("Delete From REGISTRI_IVA_PAGINE"); }

void RistampaRegistriIva(zel::db::Transaction& tr, zel::TDateTime Dal) {
    tr.Execute(" Update            PN            Set               STAMIVA=0     Where             DATREG>=:DAL ",
               {{"DAL", Dal}});
}

TPulsantiStampa PulsantiStampa(const TRigaPagine& r) {
    // Tested first, so a final row can be reprinted whatever its ABILITA and pages say.
    if (r.DEFINITIVO == 1) return TPulsantiStampa::Ristampa;
    if (r.ABILITA != 0 && r.INIZIO_PAG >= 1) return TPulsantiStampa::Stampa;
    return TPulsantiStampa::Disabilitata;
}

void ConfermaStampaDefinitiva(zel::db::Transaction& tr, int id, int ultimaPagina, const TOpzioniPagine& o) {
    std::vector<TRigaPagine> righe = LeggiPagine(tr);
    const auto it = std::find_if(righe.begin(), righe.end(), [id](const TRigaPagine& r) { return r.ID == id; });
    if (it == righe.end()) throw std::runtime_error("Riga delle stampe definitive non trovata: " + std::to_string(id));
    TRigaPagine& R = *it;
    // A second preview of the same row closed later must not move the chain again.
    if (R.DEFINITIVO == 1)
        throw std::runtime_error("La stampa definitiva di " + R.REGISTRO + " " + R.PERIODO + " è già registrata.");
    const int X = R.ID_REG;
    // The copy in memory is updated as well as the table, because the all_of checks below read it
    // and must see this row as final.
    R.FINE_PAG = ultimaPagina;
    R.DEFINITIVO = 1;
    tr.Execute("Update REGISTRI_IVA_PAGINE Set FINE_PAG = :F, DEFINITIVO = 1 Where ID_REGISTRI_IVA_PAGINE = :ID",
               {{"F", ultimaPagina}, {"ID", id}});
    // The list is in chain order, so the first later row of the same sequence is the next to
    // print. It alone is moved; the one after it gets its start when that row is confirmed in
    // turn.
    for (auto s = it + 1; s != righe.end(); ++s) {
        if (!StessaSequenza(X, s->ID_REG, o.StampaLiquidazione)) continue;
        // Ending on page 12 gives 13 within the same ANNO and 1 when the next row belongs to
        // another year.
        s->INIZIO_PAG = s->ANNO == R.ANNO ? ultimaPagina + 1 : 1;
        tr.Execute("Update REGISTRI_IVA_PAGINE Set INIZIO_PAG = :I Where ID_REGISTRI_IVA_PAGINE = :ID",
                   {{"I", s->INIZIO_PAG}, {"ID", s->ID}});
        break;
    }
    if (X != IdRegLiquidazione) {
        // The settlement of a period opens once the register rows with the same P are all final;
        // rows of other periods do not count.
        const bool tutti = std::all_of(righe.begin(), righe.end(), [&](const TRigaPagine& r) {
            return r.P != R.P || r.ID_REG == IdRegLiquidazione || r.DEFINITIVO == 1;
        });
        if (tutti)
            tr.Execute("Update REGISTRI_IVA_PAGINE Set ABILITA = 1 Where P = :P And ID_REG = 999", {{"P", R.P}});
    } else {
        // A confirmed settlement opens the registers of the nearest later period that has rows,
        // which need not be P + 1 because empty periods have none.
        int prossimo = 0;
        for (const TRigaPagine& r : righe)
            if (r.P > R.P && (prossimo == 0 || r.P < prossimo)) prossimo = r.P;
        tr.Execute("Update REGISTRI_IVA_PAGINE Set ABILITA = 1 Where P = :P And ID_REG <> 999", {{"P", prossimo}});
    }
    // With different periodicities a register row and a settlement row cover different spans, so
    // completion is also judged by GRUPPO, and a finished group opens the next one.
    if (o.StampaRegistri != o.RegimeIva) {
        const bool tutti = std::all_of(righe.begin(), righe.end(),
                                       [&](const TRigaPagine& r) { return r.GRUPPO != R.GRUPPO || r.DEFINITIVO == 1; });
        if (tutti)
            tr.Execute("Update REGISTRI_IVA_PAGINE Set ABILITA = 1 Where GRUPPO = :G", {{"G", R.GRUPPO + 1}});
    }
    if (X == IdRegLiquidazione)
        tr.Execute(" Update         PN         Set            STAMIVA=2  Where          RIVA>0     And            DATREG between :DAL And :AL ",
                   {{"DAL", R.DAL}, {"AL", R.AL}});
    else
        tr.Execute("Update PN Set STAMIVA = 1 Where RIVA In (Select ID_REG From REGISTRI_IVA Where P_NPROT = :X) "
                   "And DATREG Between :DAL And :AL",
                   {{"X", X}, {"DAL", R.DAL}, {"AL", R.AL}});
}

void SistemaPagine(zel::db::Transaction& tr, const TOpzioniPagine& o) {
    const std::vector<TRigaPagine> righe = LeggiPagine(tr);
    int L = -1, G = -1;
    for (const TRigaPagine& r : righe)
        if (r.DEFINITIVO == 1) {
            L = std::max(L, r.P);
            G = std::max(G, r.GRUPPO);
        }
    // Without a final print there is no last page to continue from, so nothing is changed.
    if (L < 0) return;
    const auto finale = [&](auto stesso) {
        return std::all_of(righe.begin(), righe.end(), [&](const TRigaPagine& r) { return !stesso(r) || r.DEFINITIVO == 1; });
    };
    const bool tuttoL = finale([&](const TRigaPagine& r) { return r.P == L; });
    // The period to set right is L itself while some of its rows are still open, otherwise the one
    // after it.
    const int T = tuttoL ? L + 1 : L;
    // Highest final page of the register among the accepted rows, plus one; with no final row this
    // gives 1.
    const auto prossima = [&](int reg, auto entro) {
        int fine = 0;
        for (const TRigaPagine& r : righe)
            if (r.DEFINITIVO == 1 && r.ID_REG == reg && entro(r)) fine = std::max(fine, r.FINE_PAG);
        return fine + 1;
    };
    const auto scrivi = [&](const TRigaPagine& r, int inizio, int abilita) {
        tr.Execute("Update REGISTRI_IVA_PAGINE Set INIZIO_PAG = :I, ABILITA = :A Where ID_REGISTRI_IVA_PAGINE = :ID",
                   {{"I", inizio}, {"A", abilita}, {"ID", r.ID}});
    };
    if (o.RegimeIva == o.StampaRegistri) {
        const auto entroT = [&](const TRigaPagine& r) { return r.P <= T; };
        std::vector<TRigaPagine> periodo;
        for (const TRigaPagine& r : righe)
            if (r.P == T) periodo.push_back(r);
        // Sorting by ID_REG puts the settlement (999) after the registers, so registriFinali is
        // complete when its turn comes.
        std::stable_sort(periodo.begin(), periodo.end(), [](const TRigaPagine& a, const TRigaPagine& b) { return a.ID_REG < b.ID_REG; });
        bool registriFinali = true;
        for (const TRigaPagine& r : periodo) {
            const bool liq = r.ID_REG == IdRegLiquidazione;
            if (r.DEFINITIVO != 1) {
                int reg = r.ID_REG;
                // In a shared numbering a new period's register 1 continues from the last
                // settlement (ended on 13, starts at 14), and the settlement of an open period
                // continues from register 1.
                if (o.StampaLiquidazione == 1 && r.ID_REG == 1 && tuttoL) reg = IdRegLiquidazione;
                if (o.StampaLiquidazione == 1 && liq && !tuttoL) reg = 1;
                scrivi(r, prossima(reg, entroT), liq ? (registriFinali ? 1 : 0) : 1);
            }
            if (!liq && r.DEFINITIVO != 1) registriFinali = false;
        }
    } else {
        // A group that is completely final hands over to the next; its registers then continue
        // from their last final page in earlier groups.
        if (finale([&](const TRigaPagine& r) { return r.GRUPPO == G; })) ++G;
        for (const TRigaPagine& r : righe)
            if (r.GRUPPO == G && r.DEFINITIVO != 1 && r.ID_REG != IdRegLiquidazione)
                scrivi(r, prossima(r.ID_REG, [&](const TRigaPagine& x) { return x.GRUPPO < G; }), 1);
    }
}

void ModificaPagina(zel::db::Transaction& tr, int id, int inizio, int fine, int abilita) {
    // Any non-zero abilita is stored as 1; DEFINITIVO is not touched, so a manual change neither
    // makes a row final nor reopens it.
    tr.Execute("Update REGISTRI_IVA_PAGINE Set INIZIO_PAG = :I, FINE_PAG = :F, ABILITA = :A Where ID_REGISTRI_IVA_PAGINE = :ID",
               {{"I", inizio}, {"F", fine}, {"A", abilita ? 1 : 0}, {"ID", id}});
}

bool EsisteStampaDefinitiva(zel::db::Transaction& tr) {
    zel::db::Statement st(tr, "Select Count(*) From REGISTRI_IVA_PAGINE Where DEFINITIVO = 1");
    return st.Next() && st.GetInt(0) > 0;
}

}  // namespace zelvora
