/*
 * Reads items together with their size, colour and brand names, and rewrites the links between
 * parents and children. The reads share one column list and one row reader, each adding its own
 * condition. The link is AAA.ID_PADRE: a parent's key on a child, 0 on an item made a parent by
 * RendiFigli, -1 on a plain one. CreaPadreDaFiglio opens its own unit of work, while the other
 * functions run on the transaction they are given.
 */
#include "app/stock/U_UtilityArticoli.h"

#include "app/records/U_Tipi_Per_Rec.h"
#include "app/records/recAAA.h"
#include "platform/core/Text.h"
#include "platform/db/Statement.h"
#include "platform/db/Transaction.h"

namespace zelvora {

namespace {
// Leggi reads these columns by position, so the two must change together. Numeric nulls are
// replaced here because Leggi does not test for them; a null parent reads as -1, distinct from 0.
const char* const SelezioneArticoli =
    "Select A.ID_AAA, Coalesce(A.ID_PADRE, -1), A.CODA, A.CODN, A.DES, Coalesce(A.ID_TAGLIA, 0),"
    " Coalesce(A.ID_COLORI, 0), Coalesce(A.ID_ALTRO, 0), Coalesce(A.ID_MARCA, 0), T.TAGLIA, C.COLORE, M.MARCA,"
    " Coalesce(A.ACQ, 0), Coalesce(A.GIACENZA, 0), Coalesce(A.D, 0) From AAA A"
    " Left Join TAGLIE T On T.ID_TAGLIA = A.ID_TAGLIA Left Join COLORI C On C.ID_COLORI = A.ID_COLORI"
    " Left Join MARCA M On M.ID_MARCA = A.ID_MARCA ";

std::vector<TArticoloUtility> Leggi(zel::db::Statement& st) {
    std::vector<TArticoloUtility> r;
    while (st.Next()) {
        // The left joins give null names for an item without size, colour or brand; these become
        // empty strings.
        auto t = [&](int i) { return st.IsNull(i) ? std::string() : st.GetString(i); };
        TArticoloUtility a;
        a.ID_AAA = st.GetInt(0);
        a.ID_PADRE = st.GetInt(1);
        a.CODA = t(2);
        a.CODN = t(3);
        a.DES = t(4);
        a.ID_TAGLIA = st.GetInt(5);
        a.ID_COLORI = st.GetInt(6);
        a.ID_ALTRO = st.GetInt(7);
        a.ID_MARCA = st.GetInt(8);
        a.TAGLIA = t(9);
        a.COLORE = t(10);
        a.MARCA = t(11);
        a.ACQ = st.GetCurrency(12);
        a.GIACENZA = st.GetCurrency(13);
        a.Cancellato = st.GetInt(14) == 1;
        r.push_back(std::move(a));
    }
    return r;
}
// Stores "none" as null rather than 0; the Coalesce in the selection turns it back into 0 on
// reading.
zel::db::Value Nullo(int v) { return v > 0 ? zel::db::Value(v) : zel::db::Value(); }
}  // namespace

TArticoloUtility LeggiArticoloUtility(zel::db::Transaction& tr, int ID_AAA) {
    zel::db::Statement st(tr, std::string(SelezioneArticoli) + "Where A.ID_AAA = :A");
    st.Set("A", ID_AAA);
    std::vector<TArticoloUtility> r = Leggi(st);
    return r.empty() ? TArticoloUtility{} : r[0];
}

TArticoloUtility ArticoloUtilityDaCodice(zel::db::Transaction& tr, const std::string& codice) {
    const std::string c = zel::Trim(codice);
    if (c.empty()) return {};
    // CODA is tried only when no row has the code as CODN, so a deleted item matching by CODN wins
    // over a live one matching by CODA. Within one column live rows come first, then the lowest
    // key.
    for (const char* colonna : {"CODN", "CODA"}) {
        zel::db::Statement st(tr, std::string(SelezioneArticoli) + "Where A." + colonna + " = :C Order By Coalesce(A.D, 0), A.ID_AAA");
        st.Set("C", c);
        std::vector<TArticoloUtility> r = Leggi(st);
        if (!r.empty()) return r[0];
    }
    return {};
}

bool RendiFigli(zel::db::Transaction& tr, int ID_PADRE, const std::vector<TArticoloUtility>& figli) {
    if (ID_PADRE < 1) return false;
    const TArticoloUtility padre = LeggiArticoloUtility(tr, ID_PADRE);
    if (padre.ID_AAA < 1) return false;
    // This also detaches the parent from any parent it had itself.
    tr.Execute("Update AAA Set ID_PADRE = 0 Where ID_AAA = :P", {{"P", ID_PADRE}});
    for (const TArticoloUtility& f : figli) {
        // Without the second test the parent, if listed, would become its own child.
        if (f.ID_AAA < 1 || f.ID_AAA == ID_PADRE) continue;
        // UDES is the upper-case copy of DES and is written with it to stay in step. Size, colour
        // and other value come from the passed row, not from the database, so a 0 there clears the
        // stored one.
        tr.Execute("Update AAA Set ID_PADRE = :P, DES = :D, UDES = :U, ID_TAGLIA = :T, ID_COLORI = :C, ID_ALTRO = :L"
                   " Where ID_AAA = :A",
                   {{"P", ID_PADRE}, {"D", padre.DES}, {"U", zel::UpperCase(padre.DES)}, {"T", Nullo(f.ID_TAGLIA)},
                    {"C", Nullo(f.ID_COLORI)}, {"L", Nullo(f.ID_ALTRO)}, {"A", f.ID_AAA}});
    }
    return true;
}

std::vector<TArticoloUtility> Padri(zel::db::Transaction& tr) {
    // Exists returns a parent once however many children it has, and logically deleted children
    // count too.
    zel::db::Statement st(tr, std::string(SelezioneArticoli) +
                                  "Where Exists (Select 1 From AAA F Where F.ID_PADRE = A.ID_AAA) Order By A.DES, A.ID_AAA");
    return Leggi(st);
}

std::vector<TArticoloUtility> FigliDi(zel::db::Transaction& tr, int ID_PADRE) {
    zel::db::Statement st(tr, std::string(SelezioneArticoli) + "Where A.ID_PADRE = :P Order By A.ID_AAA");
    st.Set("P", ID_PADRE);
    return Leggi(st);
}

std::vector<TArticoloUtility> CandidatiPadre(zel::db::Transaction& tr, const TArticoloUtility& figlio, bool perMarca) {
    std::string sql = std::string(SelezioneArticoli) +
                      "Where A.CODA = :C And Coalesce(A.ID_TAGLIA, 0) = 0 And Coalesce(A.ID_COLORI, 0) = 0";
    // The parameter is bound below under the same condition, so the text and its values always
    // match. A child without a brand has 0 here and matches items whose brand is null.
    if (perMarca) sql += " And Coalesce(A.ID_MARCA, 0) = :M";
    zel::db::Statement st(tr, sql + " Order By A.ID_AAA");
    st.Set("C", figlio.CODA);
    if (perMarca) st.Set("M", figlio.ID_MARCA);
    return Leggi(st);
}

void AssociaFigli(zel::db::Transaction& tr, int ID_CANDIDATO, const std::vector<int>& figli) {
    if (ID_CANDIDATO < 1) return;
    tr.Execute("Update AAA Set CODN = '', D = 0 Where ID_AAA = :A", {{"A", ID_CANDIDATO}});
    for (int f : figli)
        if (f != ID_CANDIDATO)
            tr.Execute("Update AAA Set ID_PADRE = :P Where ID_AAA = :A", {{"P", ID_CANDIDATO}, {"A", f}});
}

int CreaPadreDaFiglio(const TAmbienteRecord& amb, int ID_FIGLIO, const std::vector<int>& figli) {
    rAAA a;
    a.Carica(amb, ID_FIGLIO);
    // With its key cleared the loaded child is saved as a new item instead of over itself; the
    // price rows get the same treatment below.
    a.FID_AAA = 0;
    a.FID_PADRE = -1;
    a.FCODN.clear();
    a.FID_TAGLIA = 0;
    a.FID_COLORI = 0;
    a.FID_ALTRO = 0;
    a.FGIACENZA = {};
    for (rLISTINI_AAA& r : a.FLISTINI) r.FID_LAAA = 0;
    int nuovo = 0;
    // The copy and the move together: a failed save links no child.
    UnitaDiLavoro(amb.Connessione(), [&](zel::db::Transaction& tr) {
        // The save comes first because the children need the new key.
        nuovo = a.SalvaIn(tr);
        for (int f : figli)
            if (f != nuovo) tr.Execute("Update AAA Set ID_PADRE = :P Where ID_AAA = :A", {{"P", nuovo}, {"A", f}});
    });
    return nuovo;
}

}  // namespace zelvora
