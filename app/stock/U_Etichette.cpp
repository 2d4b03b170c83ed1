/*
 * Keeps three in-memory label lists and turns each of them into rows of its own label table. Names
 * and codes are read from the database when a row is added or its subject changes, so a row keeps
 * the text it had at that moment. Each change to a list clears that list's written flag and Scrivi
 * sets it after filling the table, which lets a second print of an unchanged list skip the work.
 */
#include "app/stock/U_Etichette.h"

#include <algorithm>

#include "app/stock/U_CaricoMerci.h"
#include "platform/core/Text.h"
#include "platform/db/Statement.h"

namespace zelvora {

using zel::db::Statement;
using zel::db::Transaction;

namespace {

// The names that differ between the kinds. They are constants from Tabella, which is why the
// queries below can join them into the SQL text while keys are bound as parameters.
struct TTabella {
    const char *anagrafica, *chiave, *etichette;
};
TTabella Tabella(TTipoEtichette t) {
    switch (t) {
        case TTipoEtichette::Clienti: return {"CCC", "ID_CLI", "ET_C"};
        case TTipoEtichette::Fornitori: return {"FORN", "ID_FOR", "ET_F"};
        // Articoli has no case of its own and is served here.
        default: return {"AAA", "ID_AAA", "ET_A"};
    }
}

// NULL and blank columns both come out as an empty string.
std::string Campo(Statement& st, int i) { return st.IsNull(i) ? std::string() : zel::Trim(st.GetString(i)); }

}  // namespace

std::string AreaEtichette(TTipoEtichette t) {
    switch (t) {
        case TTipoEtichette::Clienti: return "28";
        case TTipoEtichette::Fornitori: return "29";
        default: return "27";
    }
}

// The caller sets r.ID beforehand. The early returns leave only the lambda, so trovato stays false
// and r is untouched when no row is found. N is left as the caller had it.
bool TListeEtichette::Compila(TTipoEtichette t, TRigaEtichette& r) const {
    bool trovato = false;
    Lettura(amb_.Connessione(), [&](Transaction& tr) {
        if (t == TTipoEtichette::Articoli) {
            // The left joins keep an item that lacks a size, a colour or the other attribute.
            Statement st(tr,
                         "SELECT A.DES, T.TAGLIA, C.COLORE, X.ALTRO, A.CODA, A.CODN FROM AAA A "
                         "LEFT JOIN TAGLIE T ON T.ID_TAGLIA = A.ID_TAGLIA LEFT JOIN COLORI C ON C.ID_COLORI = A.ID_COLORI "
                         "LEFT JOIN ALTRO X ON X.ID_ALTRO = A.ID_ALTRO WHERE A.ID_AAA = :ID AND COALESCE(A.D, 0) = 0");
            st.Bind({{"ID", r.ID}});
            if (!st.Next()) return;
            std::string d;
            // An item "Shirt" in "Red" with neither size nor other attribute gives "Shirt  Red  ",
            // which the steps below reduce to "Shirt Red".
            for (int i = 0; i < 4; ++i) d += Campo(st, i) + " ";
            // Blanks of missing parts collapse into one.
            std::string s;
            for (char c : d)
                if (c != ' ' || (!s.empty() && s.back() != ' ')) s += c;
            r.Descrizione = zel::Trim(s);
            r.CODA = Campo(st, 4);
            r.CODN = Campo(st, 5);
        } else {
            // Customers and suppliers get a name only; CODA and CODN stay as they were.
            const TTabella tab = Tabella(t);
            Statement st(tr,
                         std::string("SELECT RAG FROM ") + tab.anagrafica + " WHERE " + tab.chiave +
                             " = :ID AND COALESCE(D, 0) = 0");
            st.Bind({{"ID", r.ID}});
            if (!st.Next()) return;
            r.Descrizione = Campo(st, 0);
        }
        trovato = true;
    });
    return trovato;
}

// There is no condition on D here, so a child with D set counts as a variant too.
bool TListeEtichette::HaVarianti(int idAaa) const {
    bool si = false;
    Lettura(amb_.Connessione(), [&](Transaction& tr) {
        Statement st(tr, "SELECT FIRST 1 1 FROM AAA WHERE ID_PADRE = :A");
        st.Bind({{"A", idAaa}});
        si = st.Next();
    });
    return si;
}

bool TListeEtichette::Aggiungi(TTipoEtichette t, int id) {
    TRigaEtichette r;
    r.ID = id;
    // The key is tested first, which spares the query for a row without a subject. Duplicates are
    // not looked for: the same subject may stand in several rows.
    if (id <= 0 || !Compila(t, r)) return false;
    liste_[I(t)].push_back(std::move(r));
    Cambiata(t);
    return true;
}

void TListeEtichette::ImpostaID(TTipoEtichette t, std::size_t riga, int id) {
    auto& l = liste_[I(t)];
    if (riga >= l.size()) return;
    // A fresh row takes over only the number, so the old subject's name and codes cannot linger
    // when the new key is 0 or unknown.
    TRigaEtichette r;
    r.ID = id;
    r.N = l[riga].N;
    if (id > 0) Compila(t, r);
    l[riga] = std::move(r);
    Cambiata(t);
}

void TListeEtichette::ImpostaN(TTipoEtichette t, std::size_t riga, int n) {
    auto& l = liste_[I(t)];
    if (riga >= l.size()) return;
    l[riga].N = std::max(0, n);
    Cambiata(t);
}

void TListeEtichette::Togli(TTipoEtichette t, std::size_t riga) {
    auto& l = liste_[I(t)];
    if (riga >= l.size()) return;
    l.erase(l.begin() + static_cast<std::ptrdiff_t>(riga));
    Cambiata(t);
}

void TListeEtichette::Svuota(TTipoEtichette t) {
    liste_[I(t)].clear();
    Cambiata(t);
}

void TListeEtichette::Tutti(TTipoEtichette t) {
    const TTabella tab = Tabella(t);
    std::string sql = std::string("SELECT S.") + tab.chiave + " FROM " + tab.anagrafica + " S WHERE COALESCE(S.D, 0) = 0";
    // Parents with variants are left out; their live children are ordinary rows of AAA and come in
    // by themselves.
    if (t == TTipoEtichette::Articoli) sql += " AND NOT EXISTS (SELECT 1 FROM AAA V WHERE V.ID_PADRE = S.ID_AAA)";
    sql += std::string(" ORDER BY S.") + tab.chiave;
    std::vector<int> chiavi;
    Lettura(amb_.Connessione(), [&](Transaction& tr) {
        Statement st(tr, sql);
        while (st.Next()) chiavi.push_back(static_cast<int>(st.GetInt64(0)));
    });
    // The old list is cleared only after the keys have been read. Aggiungi then reads each subject
    // again for its name, one query per key.
    Svuota(t);
    for (int k : chiavi) Aggiungi(t, k);
}

std::vector<int> TListeEtichette::AggiungiCategoria(int idCat) {
    std::vector<int> varianti;
    if (idCat <= 0) return varianti;
    std::vector<int> chiavi;
    Lettura(amb_.Connessione(), [&](Transaction& tr) {
        Statement st(tr,
                     "SELECT A.ID_AAA FROM FILTRO_CAT F JOIN AAA A ON F.ID_CAT = A.ID_CAT "
                     "WHERE F.FCAT = :C AND COALESCE(A.D, 0) = 0 ORDER BY A.ID_AAA");
        st.Bind({{"C", idCat}});
        while (st.Next()) chiavi.push_back(static_cast<int>(st.GetInt64(0)));
    });
    // A reference to the list itself, so the test below also sees the rows this loop has just
    // added.
    auto& l = liste_[I(TTipoEtichette::Articoli)];
    for (int k : chiavi) {
        if (std::any_of(l.begin(), l.end(), [k](const TRigaEtichette& r) { return r.ID == k; })) continue;
        if (HaVarianti(k)) varianti.push_back(k);
        else Aggiungi(TTipoEtichette::Articoli, k);
    }
    return varianti;
}

// Rows with N of 2, 0 and 3 give five table rows for customers or suppliers, and 5 is returned.
// For items the count comes from PreparaEtichette.
int TListeEtichette::Scrivi(TTipoEtichette t) {
    if (scritta_[I(t)]) return -1;
    int n = 0;
    const auto& l = liste_[I(t)];
    UnitaDiLavoro(amb_.Connessione(), [&](Transaction& tr) {
        if (t == TTipoEtichette::Articoli) {
            std::vector<TEtichetta> righe;
            for (const TRigaEtichette& r : l) righe.push_back({r.ID, 0, r.N});
            n = PreparaEtichette(tr, righe);
            return;
        }
        const TTabella tab = Tabella(t);
        // The table must hold this list alone, so the rows of the previous print go first, in the
        // same transaction as the inserts.
        tr.Execute(std::string("DELETE FROM ") + tab.etichette);
        const std::string ins = std::string("INSERT INTO ") + tab.etichette + " (" + tab.chiave + ") VALUES (:ID)";
        for (const TRigaEtichette& r : l) {
            if (r.ID <= 0) continue;
            for (int k = 0; k < r.N; ++k, ++n) tr.Execute(ins, {{"ID", r.ID}});
        }
    });
    // Set only once the unit of work has returned: if it throws, the flag stays false and the next
    // call writes again.
    scritta_[I(t)] = true;
    return n;
}

}  // namespace zelvora
