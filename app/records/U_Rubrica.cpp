/*
 * Lists phone book rows by initial and deletes the book's own entries. A group from GruppiRubrica
 * supplies the initials, which LeggiRubrica turns into a filter over QRUBRICA before copying the
 * rows into an in-memory dataset. CancellaVoceRubrica works on the underlying tables instead.
 */
#include "app/records/U_Rubrica.h"

#include "platform/db/Statement.h"

namespace zelvora {

const std::vector<TGruppoRubrica>& GruppiRubrica() {
    static const std::vector<TGruppoRubrica> g = {{"abc", "ABC"}, {"def", "DEF"},  {"ghi", "GHI"},
                                                  {"jkl", "JKL"}, {"mno", "MNO"},  {"pqrs", "PQRS"},
                                                  {"tuv", "TUV"}, {"wxyz", "WXYZ"}, {"tutti", ""}};
    return g;
}

zel::db::Dataset LeggiRubrica(TSQLConnection& dati, const std::string& iniziali) {
    using zel::db::FieldType;
    zel::db::Dataset d(zel::db::FieldDefs{{"ID", FieldType::Integer},
                                          {"CHI", FieldType::String, 1},
                                          {"RAG", FieldType::String, 80},
                                          {"URAG", FieldType::String, 80},
                                          {"TIPO", FieldType::String, 30},
                                          {"NUMERO", FieldType::String, 20}});
    std::string sql = "SELECT ID, CHI, RAG, URAG, TIPO, NUMERO FROM QRUBRICA";
    zel::db::Params p;
    if (!iniziali.empty()) {
        sql += " WHERE SUBSTRING(URAG FROM 1 FOR 1) IN (";
        // One parameter for each initial: "ABC" gives IN (:I0, :I1, :I2) bound to A, B and C.
        for (std::size_t i = 0; i < iniziali.size(); ++i) {
            const std::string n = "I" + std::to_string(i);
            sql += (i ? ", :" : ":") + n;
            p.push_back({n, std::string(1, iniziali[i])});
        }
        sql += ")";
    }
    sql += " ORDER BY URAG, TIPO, NUMERO";
    Lettura(dati, [&](zel::db::Transaction& tr) {
        zel::db::Statement st(tr, sql);
        st.Bind(p);
        while (st.Next()) {
            std::vector<zel::db::Value> v;
            // The select list and the field definitions must keep the same order, since values are
            // matched by position.
            for (int i = 0; i < 6; ++i) v.push_back(st.IsNull(i) ? zel::db::Value() : st.Get(i));
            d.LoadRow(std::move(v));
        }
    });
    d.First();
    return d;
}

void CancellaVoceRubrica(TSQLConnection& dati, int idRub) {
    // Its numbers and addresses go with it, whatever triggers the database has.
    UnitaDiLavoro(dati, [&](zel::db::Transaction& tr) {
        // ID_CHI holds keys of different kinds of subject, so without CHI = 'R' this would also
        // delete the numbers of a customer or agent with the same key.
        tr.Execute("DELETE FROM TELEFONI WHERE CHI = 'R' AND ID_CHI = :ID", {{"ID", idRub}});
        tr.Execute("DELETE FROM EMAIL WHERE CHI = 'R' AND ID_CHI = :ID", {{"ID", idRub}});
        tr.Execute("DELETE FROM RUBRICA WHERE ID_RUB = :ID", {{"ID", idRub}});
    });
}

}  // namespace zelvora
