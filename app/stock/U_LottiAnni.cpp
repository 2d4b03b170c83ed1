/*
 * Finds the batches that two databases describe differently under one key, and offers two ways to
 * settle them: copy the descriptors across, or move chosen movements to a new batch. Both sides
 * are loaded into maps by key and compared in memory. The functions work in the transactions they
 * receive and leave the commit to the caller.
 */
#include "app/stock/U_LottiAnni.h"

#include <map>
#include <stdexcept>

#include "platform/db/Statement.h"
#include "platform/db/Transaction.h"

namespace zelvora {

namespace {

// Takes the batches that some CARICO_DET row refers to. A null text is read as empty, so null and
// empty compare as equal later.
std::map<int, TDescrizioneLotto> LottiUsati(zel::db::Transaction& tr) {
    zel::db::Statement st(tr,
                          "select l.ID_LOTTO, l.NSERIE, l.LOTTO, l.ALTRO, l.DATA from LOTTO l where exists "
                          "(select 1 from CARICO_DET d where d.ID_LOTTO = l.ID_LOTTO) order by l.ID_LOTTO");
    auto S = [&st](int i) { return st.IsNull(i) ? std::string() : st.GetString(i); };
    std::map<int, TDescrizioneLotto> m;
    while (st.Next()) {
        TDescrizioneLotto d{st.GetInt(0), S(1), S(2), S(3), std::nullopt};
        if (!st.IsNull(4)) d.DATA = st.GetDateTime(4);
        m.emplace(d.ID_LOTTO, d);
    }
    return m;
}

}  // namespace

std::vector<TConfrontoLotto> ConfrontaLotti(zel::db::Transaction& precedente, zel::db::Transaction& aperto) {
    const std::map<int, TDescrizioneLotto> a1 = LottiUsati(precedente), a0 = LottiUsati(aperto);
    std::vector<TConfrontoLotto> v;
    for (const auto& [k, p] : a1) {
        const auto c = a0.find(k);
        if (c == a0.end()) continue;
        TConfrontoLotto r{k, p, c->second};
        r.D_NSERIE = p.NSERIE != c->second.NSERIE;
        r.D_LOTTO = p.LOTTO != c->second.LOTTO;
        r.D_ALTRO = p.ALTRO != c->second.ALTRO;
        // The has_value test must come first: once it finds no mismatch, a filled date on one side
        // means a filled one on the other, and both can be dereferenced. DateOf drops the time, so
        // 08:00 and 17:00 of one day are alike.
        r.D_DATA = p.DATA.has_value() != c->second.DATA.has_value() ||
                   (p.DATA && zel::DateOf(*p.DATA).Val != zel::DateOf(*c->second.DATA).Val);
        if (r.D_NSERIE || r.D_LOTTO || r.D_ALTRO || r.D_DATA) v.push_back(r);
    }
    return v;
}

void CopiaDescrizioniLotto(zel::db::Transaction& da, zel::db::Transaction& a, int ID_LOTTO) {
    zel::db::Statement st(da, "select LOTTO, DATA, NSERIE, ALTRO from LOTTO where ID_LOTTO = :K");
    st.Set("K", ID_LOTTO);
    // A missing source batch throws before the other database is touched.
    if (!st.Next()) throw std::runtime_error("Lotto " + std::to_string(ID_LOTTO) + " non trovato");
    zel::db::Statement up(a, "update LOTTO set LOTTO = :L, DATA = :D, NSERIE = :N, ALTRO = :X where ID_LOTTO = :K");
    // The raw values are handed over, so a null stays null instead of becoming an empty text.
    up.Set("L", st.Get(0));
    up.Set("D", st.Get(1));
    up.Set("N", st.Get(2));
    up.Set("X", st.Get(3));
    up.Set("K", ID_LOTTO);
    up.Execute();
}

std::vector<std::string> SpostaInNuovoLotto(zel::db::Transaction& aperto, int nuovo, const TDescrizioneLotto& d,
                                            const std::vector<TMovimentoLotto>& segnati) {
    std::vector<std::string> errori;
    {
        // This insert is outside the error collection below: if it fails the exception leaves the
        // function, and no movement is pointed at a batch that does not exist.
        zel::db::Statement st(aperto,
                              "insert into LOTTO (ID_LOTTO, LOTTO, DATA, NSERIE, ALTRO) values (:K, :L, :D, :N, :X)");
        st.Set("K", nuovo);
        st.Set("L", d.LOTTO);
        if (d.DATA) st.Set("D", *d.DATA);
        else st.SetNull("D");
        st.Set("N", d.NSERIE);
        st.Set("X", d.ALTRO);
        st.Execute();
    }
    // A key of 0 means the movement has no such source. The statement is built inside the try, so
    // a failure to prepare it is collected too.
    auto sposta = [&](const char* sql, int chiave) {
        if (chiave <= 0) return;
        try {
            zel::db::Statement st(aperto, sql);
            st.Set("L", nuovo);
            st.Set("K", chiave);
            st.Execute();
        } catch (const std::exception& e) {
            errori.push_back(e.what());
        }
    };
    for (const TMovimentoLotto& m : segnati) sposta("update DOCDET set ID_LOTTO = :L where ID_DOCDET = :K", m.ID_DOCDET);
    for (const TMovimentoLotto& m : segnati)
        sposta("update PRODUZIONE_SCARICO set ID_LOTTO = :L where ID_PRO_SCA = :K", m.ID_PRO_SCA);
    for (const TMovimentoLotto& m : segnati)
        sposta("update PRODUZIONE_CARICO set ID_LOTTO = :L where ID_PRO_CA = :K", m.ID_PRO_CA);
    for (const TMovimentoLotto& m : segnati)
        sposta("update CARICO_DET set ID_LOTTO = :L where ID_CARICO_DET = :K", m.ID_CARICO_DET);
    return errori;
}

}  // namespace zelvora
