// "Ordinamento default vendita": ORDINA_DOCMAST numbers every document's rows
// 1, 2, 3 ... in the order they are shown (ORD, then the row's key), rows without
// an order last.
#include <gtest/gtest.h>

#include <string>

#include "app/admin/tests/AdminFixture.h"
#include "testing/CompanyTemplate.h"

namespace zelvora {
namespace {

TEST(OrdinaDocmast, RowsAreNumberedInTheirShownOrderPerDocument) {
    zel::testing::CompanyCopy copia;
    const auto db = copia.DbFile(0);
    const struct {
        int doc, riga;
        const char* ord;  // stored before
        int atteso;
    } righe[] = {
        {1, 10, "3", 3}, {1, 11, "1", 1}, {1, 12, "NULL", 4}, {1, 13, "1", 2},  // equal orders: by key
        {2, 20, "5", 2}, {2, 21, "2", 1},                                         // each document from 1
    };
    {
        zel::db::Connection c(test::Params(db));
        zel::db::Transaction tr(c);
        for (int d : {1, 2})
            tr.Execute("INSERT INTO DOCMAST (ID_DOC, ID_TIPODOC, DATDOC, CP) VALUES (" + std::to_string(d) + ", 2, '2026-03-10', -1)");
        for (const auto& r : righe)
            tr.Execute("INSERT INTO DOCDET (ID_DOCDET, ID_DOC, ID_AAA, MEMO, QUANTITA, ORD, CP) VALUES (" + std::to_string(r.riga) +
                       ", " + std::to_string(r.doc) + ", -1, 'riga', 1, " + r.ord + ", -1)");
        tr.Execute("EXECUTE PROCEDURE ORDINA_DOCMAST");
        tr.Commit();
    }
    for (const auto& r : righe)
        EXPECT_EQ(test::Scalare(db, "SELECT ORD FROM DOCDET WHERE ID_DOCDET = " + std::to_string(r.riga)), std::to_string(r.atteso))
            << "row " << r.riga;
}

}  // namespace
}  // namespace zelvora
