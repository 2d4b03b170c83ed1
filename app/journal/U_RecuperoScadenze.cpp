/*
 * Compares two yearly ledgers of due dates and repairs the open one. RicercaScadenze first
 * restores missing ID_SCADFA_OLD links, since the matching rests on that column, then walks the
 * previous year's rows against the open year and finally the open year's linked rows against the
 * previous one. Rows that differ land in lists, with STATO recording the outcome. EseguiRecupero
 * then takes one such list and applies a single action to its ticked rows, writing only through
 * the open year's transaction and through `anni`.
 */
#include "app/journal/U_RecuperoScadenze.h"

#include "platform/db/Statement.h"

namespace zelvora {

namespace {

// All seven parameters are null, so the choice of rows is left to the clause Leggi appends; the
// trailing space keeps that clause apart from the call.
const char* const kProcedura = "SELECT P_SCADENZIARIO.* FROM P_SCADENZIARIO(null,null,null,null,null,null,null) ";

// CHI and SOGGETTO stay empty when their column is absent (negative index) or null.
TRigaRecupero Riga(const zel::db::Statement& st, int stato) {
    TRigaRecupero r;
    r.R.LeggiDa(st);
    // The procedure's ANNO is the due date's year; the row's own is DERIVA_ANNO.
    const int d = st.FindField("DERIVA_ANNO");
    // Set after LeggiDa, so that it replaces the calendar year just loaded; an absent or null
    // DERIVA_ANNO counts as 0.
    r.R.SetANNO(static_cast<std::int16_t>(d >= 0 && !st.IsNull(d) ? st.GetInt(d) : 0));
    const int chi = st.FindField("CHI"), sog = st.FindField("SOGGETTO");
    if (chi >= 0 && !st.IsNull(chi)) r.CHI = st.GetString(chi);
    if (sog >= 0 && !st.IsNull(sog)) r.SOGGETTO = st.GetString(sog);
    r.STATO = stato;
    return r;
}

// `dove` becomes part of the SQL text, so values belong in `p`, whose names must match the
// placeholders in `dove`.
std::vector<TRigaRecupero> Leggi(zel::db::Transaction& tr, const std::string& dove, const zel::db::Params& p, int stato) {
    std::vector<TRigaRecupero> v;
    zel::db::Statement st(tr, kProcedura + dove);
    for (const auto& [n, x] : p) st.Set(n, x);
    while (st.Next()) v.push_back(Riga(st, stato));
    return v;
}

// No row and a null first column both count as 0.
int Conta(zel::db::Transaction& tr, const char* sql, const zel::db::Params& p = {}) {
    zel::db::Statement st(tr, sql);
    for (const auto& [n, x] : p) st.Set(n, x);
    return st.Next() && !st.IsNull(0) ? static_cast<int>(st.GetInt64(0)) : 0;
}

}  // namespace

// ANNO is not compared either: an imported row is stored with its source's ANNO + 1, so source and
// copy differ there by design.
bool DatiDiversi(const rSCADFA& a, const rSCADFA& b) {
    return a.ID_PN() != b.ID_PN() || a.SCAD() != b.SCAD() || a.CF() != b.CF() || a.IMPOR() != b.IMPOR() ||
           a.ID_CHI() != b.ID_CHI() || a.ID_AGE() != b.ID_AGE() || a.NPROT() != b.NPROT() || a.NDOC() != b.NDOC() ||
           a.DATDOC() != b.DATDOC() || a.ID_PAG() != b.ID_PAG() || a.IVA_PER_CASSA() != b.IVA_PER_CASSA();
}

TListeRecupero RicercaScadenze(zel::db::Transaction& aperto, zel::db::Transaction& precedente,
                               const std::function<void(int, int)>& avanzamento) {
    // Must run before the counts and both passes, which find carried rows by ID_SCADFA_OLD alone.
    aperto.Execute("Update SCADFA Set ID_SCADFA_OLD = ID_SCADFA Where Anno>0 And Coalesce(ID_SCADFA_OLD,0)=0");
    TListeRecupero l;
    const int totale = Conta(precedente, "Select Count(*) as M from SCADFA") +
                       Conta(aperto, "Select Count(*) as M from SCADFA WHERE ID_SCADFA_OLD>0");
    int fatte = 0;
    const auto passo = [&] {
        ++fatte;
        if (avanzamento) avanzamento(fatte, totale);
    };
    for (TRigaRecupero& p : Leggi(precedente, "ORDER By ID_SCADFA", {}, 0)) {
        const int K = p.R.ID_SCADFA();
        passo();
        // More than one open-year row shares this origin, so there is no single copy to compare:
        // the source goes to Acconti, its parts to AccontiDettaglio, and the checks below are
        // skipped.
        if (Conta(aperto, "Select Count(*) C From SCADFA Where ID_SCADFA_OLD=:ID_SCADFA", {{"ID_SCADFA", K}}) > 1) {
            p.STATO = -1;
            l.Acconti.push_back(p);
            for (TRigaRecupero& d : Leggi(aperto, "where ID_SCADFA_OLD=:ID_SCADFA_OLD", {{"ID_SCADFA_OLD", K}}, -1))
                l.AccontiDettaglio.push_back(std::move(d));
            continue;
        }
        // The copy is read from the table, not through the procedure; `c` stays false when no row
        // carries the key.
        rSCADFA copia;
        bool c = false;
        {
            zel::db::Statement st(aperto, "Select * From SCADFA Where ID_SCADFA_OLD=:ID_SCADFA");
            st.Set("ID_SCADFA", K);
            if (st.Next()) {
                copia.LeggiDa(st);
                c = copia.ID_SCADFA() > 0;
            }
        }
        // An open source with an equal copy enters no list, and neither does a paid source without
        // a copy.
        const int P = p.R.PAGATO();
        if (P == 0) {
            if (!c) {
                p.STATO = 1;
                l.NonPresente.push_back(p);
            } else if (DatiDiversi(p.R, copia)) {
                p.STATO = 4;
                l.Diversi.push_back(p);
            }
        } else if (P == 1 && c) {
            p.STATO = copia.PAGATO() == 1 ? 6 : 2;
            (copia.PAGATO() == 1 ? l.PagatoEntrambi : l.PagatoPrecedente).push_back(p);
        }
    }
    // The reverse pass: a row linked to key 40 is listed when the previous year has no due date
    // 40.
    for (TRigaRecupero& r : Leggi(aperto, "WHERE ID_SCADFA_OLD>0", {}, 3)) {
        passo();
        if (Conta(precedente, "Select Count(*) From SCADFA Where ID_SCADFA=:ID_SCADFA_OLD",
                  {{"ID_SCADFA_OLD", r.R.ID_SCADFA_OLD()}}) == 0)
            l.Cancellato.push_back(std::move(r));
    }
    return l;
}

std::vector<std::string> EseguiRecupero(TAzioneRecupero azione, std::vector<TRigaRecupero>& lista,
                                        zel::db::Transaction& aperto, TAnnoSeguente& anni) {
    std::vector<std::string> errori;
    std::vector<TRigaRecupero> resta;
    for (TRigaRecupero& r : lista) {
        if (!r.Seleziona) {
            resta.push_back(std::move(r));
            continue;
        }
        // `s` refers into `r`, so `r` may be moved only once `s` is no longer needed; the catch
        // block builds its message first for that reason.
        const rSCADFA& s = r.R;
        try {
            switch (azione) {
                case TAzioneRecupero::Importa:
                    // A source with ANNO 0 is stored here with ANNO 1, and its key becomes
                    // ID_SCADFA_OLD, the link the next search looks for.
                    aperto.Execute(
                        "insert into SCADFA ( ID_PN, ANNO,SCAD,PAGATO, CF, IMPOR, ID_BAN, ID_CHI, RIF, ID_PN_SCADFA, CP, "
                        "ID_AGE, NPROT, NDOC, DATDOC, ID_PAG, ID_SCADFA_OLD) values (:ID_PN,:ANNO,:SCAD,:PAGATO,:CF,:IMPOR,"
                        ":ID_BAN,:ID_CHI,:RIF,:ID_PN_SCADFA,:CP,:ID_AGE, :NPROT,:NDOC,:DATDOC,:ID_PAG,:ID_SCADFA_OLD)",
                        {{"ID_PN", s.ID_PN()}, {"ANNO", s.ANNO() + 1}, {"SCAD", rec::Valore(s.SCAD())},
                         {"PAGATO", int{s.PAGATO()}}, {"CF", int{s.CF()}}, {"IMPOR", s.IMPOR()}, {"ID_BAN", s.ID_BAN()},
                         {"ID_CHI", s.ID_CHI()}, {"RIF", "<i> " + s.RIF()}, {"ID_PN_SCADFA", s.ID_PN_SCADFA()},
                         {"CP", int{s.CP()}}, {"ID_AGE", s.ID_AGE()}, {"NPROT", s.NPROT()}, {"NDOC", s.NDOC()},
                         {"DATDOC", rec::Valore(s.DATDOC())}, {"ID_PAG", s.ID_PAG()}, {"ID_SCADFA_OLD", s.ID_SCADFA()}});
                    break;
                case TAzioneRecupero::CancellaCollegate:
                    // The key is the previous year's, so this removes every open-year row carried
                    // from it, be it one or several.
                    aperto.Execute("Delete From Scadfa Where ID_SCADFA_OLD=:ID_SCADFA_OLD", {{"ID_SCADFA_OLD", s.ID_SCADFA()}});
                    break;
                case TAzioneRecupero::CancellaPerChiave:
                    // Here the key is the open year's own, so the list must hold rows read from
                    // that year, as Cancellato and AccontiDettaglio do.
                    aperto.Execute("DELETE FROM SCADFA WHERE ID_SCADFA=:ID_SCADFA", {{"ID_SCADFA", s.ID_SCADFA()}});
                    break;
                case TAzioneRecupero::Riconcilia:
                    // PAGATO, ID_BAN and ANNO are not in the statement, so the copy keeps its own
                    // values for them.
                    aperto.Execute(
                        "Update SCADFA Set ID_PN=:ID_PN, SCAD=:SCAD, CF=:CF, IMPOR=:IMPOR, ID_CHI=:ID_CHI, RIF=:RIF, "
                        "CP=:CP, ID_AGE=:ID_AGE, NPROT=:NPROT, NDOC=:NDOC, DATDOC=:DATDOC, ID_PAG=:ID_PAG, "
                        "IVA_PER_CASSA=:IVA_PER_CASSA WHERE ID_SCADFA_OLD =:ID_SCADFA_OLD",
                        {{"ID_PN", s.ID_PN()}, {"SCAD", rec::Valore(s.SCAD())}, {"CF", int{s.CF()}}, {"IMPOR", s.IMPOR()},
                         {"ID_CHI", s.ID_CHI()}, {"RIF", s.RIF()}, {"CP", int{s.CP()}}, {"ID_AGE", s.ID_AGE()},
                         {"NPROT", s.NPROT()}, {"NDOC", s.NDOC()}, {"DATDOC", rec::Valore(s.DATDOC())},
                         {"ID_PAG", s.ID_PAG()}, {"IVA_PER_CASSA", int{s.IVA_PER_CASSA()}},
                         {"ID_SCADFA_OLD", s.ID_SCADFA()}});
                    break;
            }
            // The other actions only delete, so they need no subject; CF 0 copies a customer and
            // CF 1 a supplier.
            if (azione == TAzioneRecupero::Importa || azione == TAzioneRecupero::Riconcilia) {
                if (s.CF() == 0) anni.CopiaClienteAnnoSeguente(s.ID_CHI());
                if (s.CF() == 1) anni.CopiaFornitoreAnnoSeguente(s.ID_CHI());
            }
        } catch (const std::exception& e) {
            // The row stays in its list for the user to see.
            errori.push_back((s.NDOC().empty() ? std::to_string(s.ID_SCADFA()) : s.NDOC()) + ": " + e.what());
            resta.push_back(std::move(r));
        }
    }
    // Unticked and failed rows remain, in their former order.
    lista = std::move(resta);
    return errori;
}

}  // namespace zelvora
