// Finding documents and a customer's destinations on a copy of the template company.
#include <gtest/gtest.h>

#include "app/documents/U_RicercaDocumenti.h"
#include "app/records/testing/Fixture.h"
#include "platform/core/DateTime.h"

namespace zelvora {
namespace {

// On the template's names "Fattura" (10) and "DDT" (1).
class RicercaTest : public test::RecordTest {
protected:
    // Documents 11 and 12 are DDTs and 10 is a "Fattura", all of customer 8; FLAG 10 on document
    // 11 is the key of document 10. Destination 53 belongs to customer 9, so it must stay out of
    // customer 8's list.
    void SetUp() override {
        RecordTest::SetUp();
        Esegui({
            "INSERT INTO CCC (ID_CLI, RAG, CCON) VALUES (8, 'Bianchi', '3000000008')",
            "INSERT INTO DESTINAS (ID_DES, ID_CLI, RAG, INDI, LOCALITA, CAP, PROV) VALUES (51, 8, 'Magazzino Nord', 'Via Po 1', 'Lodi', '26900', 'LO')",
            "INSERT INTO DESTINAS (ID_DES, ID_CLI, RAG, INDI) VALUES (52, 8, 'Magazzino Sud', 'Via Roma 9')",
            "INSERT INTO DESTINAS (ID_DES, ID_CLI, RAG) VALUES (53, 9, 'Magazzino altrui')",
            "INSERT INTO DOCMAST (ID_DOC, ID_NOMEDOC, ID_TIPODOC, ID_CLI, NUMDOC, DATDOC, TOTALEFATTURA) VALUES (10, 10, 2, 8, 5, '2026-03-01', 122)",
            "INSERT INTO DOCMAST (ID_DOC, ID_NOMEDOC, ID_TIPODOC, ID_CLI, NUMDOC, DATDOC, ID_DES, NUMORD, FLAG) VALUES (11, 1, 0, 8, 7, '2026-03-01', 51, 42, 10)",
            "INSERT INTO DOCMAST (ID_DOC, ID_NOMEDOC, ID_TIPODOC, ID_CLI, NUMDOC, DATDOC) VALUES (12, 1, 0, 8, 8, '2026-04-01')",
            "INSERT INTO DOCDET (ID_DOCDET, ID_DOC, ID_AAA, MEMO) VALUES (1, 11, -1, 'Consegna al piano')",
            "INSERT INTO DOCDET (ID_DOCDET, ID_DOC, ID_AAA, MEMO) VALUES (2, 11, -1, 'Seconda consegna')",
        });
    }
    // The keys are joined in result order, so one comparison checks both which documents come back
    // and their order; no result gives "".
    std::string Ids(const std::vector<TDocumentoTrovato>& r) {
        std::string t;
        for (const TDocumentoTrovato& d : r) t += std::to_string(d.ID_DOC) + " ";
        return t;
    }
};

TEST_F(RicercaTest, DocumentsByHeadAndRowCriteria) {
    EXPECT_EQ(Ids(CercaDocumenti(amb, {})), "12 11 10 ");  // newest first, then highest number
    TFiltroDocumenti f;
    // The text is found anywhere in a row's MEMO and in either case: "Consegna al piano" and
    // "Seconda consegna" both match.
    f.COMM = "consegna";  // two rows match: listed once
    const auto r = CercaDocumenti(amb, f);
    ASSERT_EQ(Ids(r), "11 ");
    EXPECT_EQ(r[0].NUMORD, 42);
    EXPECT_EQ(r[0].DES_RAG, "Magazzino Nord");
    EXPECT_EQ(r[0].NOMEDOC_DIFF, "Fattura");  // the deferred invoice that took it in
    EXPECT_EQ(r[0].NUMDOC_DIFF, 5);
    TFiltroDocumenti s;
    s.ID_NUM = 4;  // the template's series "DDT"
    EXPECT_EQ(Ids(CercaDocumenti(amb, s)), "12 11 ");
    // The series set above stays in the filter, so the criteria add up: 11 and 12 share the
    // series, only 11 has order number 42.
    s.NUMORD = 42;
    EXPECT_EQ(Ids(CercaDocumenti(amb, s)), "11 ");
    TFiltroDocumenti d;
    d.DATDOC = zel::EncodeDate(2026, 3, 1);
    // The date alone would also let in invoice 10 of the same day; the destination leaves 11.
    d.ID_DES = 51;
    EXPECT_EQ(Ids(CercaDocumenti(amb, d)), "11 ");
}

TEST_F(RicercaTest, PagesAndADateWindowKeepTheOrder) {
    // Rows to skip, rows to take, expected keys. Skipping 2 of 3 leaves a short page, skipping all
    // 3 an empty one, and a count of 0 means no limit.
    const struct {
        int salta, quanti;
        const char* ids;
    } pagine[] = {{0, 2, "12 11 "}, {2, 2, "10 "}, {3, 2, ""}, {1, 1, "11 "}, {0, 0, "12 11 10 "}};
    for (const auto& p : pagine) EXPECT_EQ(Ids(CercaDocumenti(amb, {}, p.salta, p.quanti)), p.ids) << p.salta;
    TFiltroDocumenti w;
    w.DAL = zel::EncodeDate(2026, 3, 15);
    EXPECT_TRUE(FiltroVuoto(w));  // a window is no criterion
    EXPECT_EQ(Ids(CercaDocumenti(amb, w)), "12 ");
    // Both ends are set to March. The documents of 1 March still count, so the lower bound is
    // inclusive.
    w.DAL = zel::EncodeDate(2026, 3, 1);
    w.AL = zel::EncodeDate(2026, 3, 31);
    // The window holds 11 and 10; a page of one takes the first in the usual order, so paging
    // applies after the window and the sort.
    EXPECT_EQ(Ids(CercaDocumenti(amb, w, 0, 1)), "11 ");
    w.ID_CLI = 8;
    EXPECT_FALSE(FiltroVuoto(w));
}

TEST_F(RicercaTest, DestinationsByTheStartOfAColumn) {
    auto nomi = [&](const std::string& col, const std::string& t) {
        std::string r;
        for (const TDestinazioneTrovata& d : CercaDestinazioni(amb, 8, col, t)) r += d.RAG + ";";
        return r;
    };
    EXPECT_EQ(nomi("RAG", ""), "Bianchi;Magazzino Nord;Magazzino Sud;");  // the customer's own, its seat first
    // The asterisk stands for any run of characters, and case is ignored.
    EXPECT_EQ(nomi("RAG", "mag*sud"), "Magazzino Sud;");
    EXPECT_EQ(nomi("RAG", "sud"), "");  // the column begins with the text
    EXPECT_EQ(nomi("INDI", "via r"), "Magazzino Sud;");
    // A column argument that is not a plain column name throws instead of giving an empty list.
    EXPECT_THROW(CercaDestinazioni(amb, 8, "RAG) Like '%' Or (1=1", "x"), std::invalid_argument);
    const auto d = CercaDestinazioni(amb, 8, "LOCALITA", "LODI");
    ASSERT_EQ(d.size(), 1u);
    // Name and street take a line each; postcode, town and province share the last.
    EXPECT_EQ(TestoDestinazione(d[0]), "Magazzino Nord\nVia Po 1\n26900 Lodi LO");
}

}  // namespace
}  // namespace zelvora
