/*
 * Reads the marker types and saves their colours, splits a colour into hexadecimal parts, and
 * stores and lists the lots of an item. Reads go through Lettura and writes through UnitaDiLavoro.
 */
#include "app/records/U_MarcatoriLotti.h"

#include <cstdio>

#include "platform/core/Text.h"
#include "platform/db/Statement.h"
#include "platform/db/Transaction.h"

namespace zelvora {

// The lowest byte comes first: 0xFF8040 gives "40", "80", "FF". Bits above the third byte are
// ignored. The mask keeps each part to two digits, which with the terminator fill the 3-character
// buffer, and the unsigned cast keeps the shift well defined for negative colours.
std::array<std::string, 3> ComponentiColore(int colore) {
    std::array<std::string, 3> c;
    for (int i = 0; i < 3; ++i) {
        char b[3];
        std::snprintf(b, sizeof b, "%02X", (static_cast<unsigned>(colore) >> (8 * i)) & 0xFFu);
        c[static_cast<std::size_t>(i)] = b;
    }
    return c;
}

std::vector<TTipoMarcatore> TipiMarcatore(TSQLConnection& Dati) {
    std::vector<TTipoMarcatore> v;
    Lettura(Dati, [&](zel::db::Transaction& tr) {
        zel::db::Statement st(tr, "select ID_CAUSM_TIPO_M, TIPO, COLORE from CAUSM_TIPO_M order by ID_CAUSM_TIPO_M");
        while (st.Next())
            v.push_back({st.GetInt(0), st.IsNull(1) ? "" : zel::Trim(st.GetString(1)), st.IsNull(2) ? 0 : st.GetInt(2)});
    });
    return v;
}

void SalvaColoreMarcatore(TSQLConnection& Dati, int id, int colore) {
    UnitaDiLavoro(Dati, [&](zel::db::Transaction& tr) {
        zel::db::Statement st(tr, "update CAUSM_TIPO_M set COLORE = :C where ID_CAUSM_TIPO_M = :ID");
        st.Set("C", colore).Set("ID", id);
        st.Execute();
    });
}

std::optional<int> SalvaLotto(TSQLConnection& Dati, const TLotto& l) {
    // Blanks count as empty, and the item and the note do not count: a lot with only a note is not
    // saved and no key is requested.
    if (zel::Trim(l.LOTTO).empty() && zel::Trim(l.NSERIE).empty() && zel::Trim(l.ALTRO).empty() && !l.DATA)
        return std::nullopt;
    int id = 0;
    UnitaDiLavoro(Dati, [&](zel::db::Transaction& tr) {
        id = MyDB::Pk(tr, "ID_LOTTO");
        zel::db::Statement st(tr,
                              "insert into LOTTO (ID_LOTTO, ID_AAA, LOTTO, DATA, NSERIE, ALTRO, NOTE) "
                              "values (:ID, :A, :L, :D, :S, :O, :N)");
        // The three codes are cut to 30 but not trimmed; spaces are removed when LottiDellArticolo
        // reads them.
        st.Set("ID", id).Set("A", l.ID_AAA).Set("L", Taglia(l.LOTTO, 30)).Set("S", Taglia(l.NSERIE, 30))
            .Set("O", Taglia(l.ALTRO, 30)).Set("N", l.NOTE).Set("D", rec::Valore(l.DATA));
        st.Execute();
    });
    return id;
}

// Rows keep the order in which GEN_LOTTO returns them; a null quantity becomes 0 and a null date
// stays unset.
std::vector<TLottoElencato> LottiDellArticolo(TSQLConnection& Dati, int ID_AAA) {
    std::vector<TLottoElencato> v;
    Lettura(Dati, [&](zel::db::Transaction& tr) {
        zel::db::Statement st(tr, "select ID_LOTTO, LOTTO, NSERIE, ALTRO, DATA, Q from GEN_LOTTO(:A)");
        st.Set("A", ID_AAA);
        while (st.Next()) {
            TLottoElencato l;
            l.ID_LOTTO = st.GetInt(0);
            l.LOTTO = st.IsNull(1) ? "" : zel::Trim(st.GetString(1));
            l.NSERIE = st.IsNull(2) ? "" : zel::Trim(st.GetString(2));
            l.ALTRO = st.IsNull(3) ? "" : zel::Trim(st.GetString(3));
            if (!st.IsNull(4)) l.DATA = st.GetDateTime(4);
            l.Q = st.IsNull(5) ? zel::Currency{} : st.GetCurrency(5);
            v.push_back(std::move(l));
        }
    });
    return v;
}

}  // namespace zelvora
