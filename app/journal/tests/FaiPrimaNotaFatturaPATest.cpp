// Which saved documents become electronic invoices, on their own and read from a
// copy of the template company (a deferred invoice through its delivery notes).
#include <gtest/gtest.h>

#include "app/journal/U_FaiPrimaNotaFatturaPA.h"
#include "app/records/testing/Fixture.h"

namespace zelvora {
namespace {

// Checks when a document is due as an electronic invoice, first as a bare rule and then on stored
// documents. The rule test hands type, flag and codes straight to FatturaPADovuta. The database
// test calls FatturaElettronica, which has to find the codes itself, on the document, its
// destination or the delivery notes behind a deferred invoice, and which runs the builder it is
// given when the invoice is due.
TEST(FatturaPA, RuleByTypeAndDestination) {
    // Types 2, 4, 5 and 16 need just the b2b flag, while type 3 is refused even with it. Type 7
    // needs the flag and one code as well: a CUP or CIG that is not blank, or an office code of
    // six characters once trimmed. So " UFF001 " passes and UFF0012, with seven, does not.
    const struct {
        int tipo;
        bool b2b;
        const char *cup, *cig, *ufficio;
        bool dovuta;
    } casi[] = {
        {2, false, "", "", "", false},     {2, true, "", "", "", true},       {4, true, "", "", "", true},
        {5, true, "", "", "", true},       {16, true, "", "", "", true},      {3, true, "X1", "", "", false},
        {7, true, "", "", "", false},      {7, true, "", "", "UFF0012", false}, {7, true, "", "", " UFF001 ", true},
        {7, true, " ", "Z123", "", true},  {7, false, "C1", "", "UFF001", false},
    };
    for (const auto& c : casi)
        EXPECT_EQ(FatturaPADovuta(c.tipo, c.b2b, c.cup, c.cig, c.ufficio), c.dovuta)
            << c.tipo << " " << c.b2b << " [" << c.cup << "|" << c.cig << "|" << c.ufficio << "]";
}

class FatturaPADb : public test::RecordTest {};

TEST_F(FatturaPADb, DeferredInvoiceFollowsItsDeliveryNotesAndTheBuilderIsCalledOnlyWhenDue) {
    // Invoices 100, 200 and 500 carry no destination; each is tied to its delivery note by ID_FATT
    // on the note's line, as note 101 is to invoice 100.
    Esegui({
        "INSERT INTO CCC (ID_CLI, RAG) VALUES (7, 'Comune di Prova')",
        "INSERT INTO DESTINAS (ID_DES, ID_CLI, CUP) VALUES (31, 7, 'J11B22000000001')",
        "INSERT INTO DESTINAS (ID_DES, ID_CLI, CODICE_UNIVOCO_UFFICIO) VALUES (32, 7, 'UFF0012')",
        "INSERT INTO DOCMAST (ID_DOC, ID_TIPODOC, ID_CLI, NUMDOC) VALUES (100, 10, 7, 1)",
        "INSERT INTO DOCMAST (ID_DOC, ID_TIPODOC, ID_CLI, ID_DES, NUMDOC) VALUES (101, 0, 7, 31, 1)",
        "INSERT INTO DOCDET (ID_DOCDET, ID_DOC, ID_FATT) VALUES (1001, 101, 100)",
        "INSERT INTO DOCMAST (ID_DOC, ID_TIPODOC, ID_CLI, NUMDOC) VALUES (200, 10, 7, 2)",
        "INSERT INTO DOCMAST (ID_DOC, ID_TIPODOC, ID_CLI, ID_DES, NUMDOC) VALUES (201, 0, 7, 32, 2)",
        "INSERT INTO DOCDET (ID_DOCDET, ID_DOC, ID_FATT) VALUES (2001, 201, 200)",
        "INSERT INTO DOCMAST (ID_DOC, ID_TIPODOC, ID_CLI, NUMDOC) VALUES (300, 2, 7, 3)",
        "INSERT INTO DOCMAST (ID_DOC, ID_TIPODOC, ID_CLI, ID_DES, NUMDOC) VALUES (400, 7, 7, 32, 4)",
        // The code a document carries goes before its destination's, either way.
        "INSERT INTO DOCMAST (ID_DOC, ID_TIPODOC, ID_CLI, ID_DES, NUMDOC, DES_CODICE_UNIVOCO_UFFICIO) "
        "VALUES (401, 7, 7, 32, 5, 'QGGT71')",
        "UPDATE OR INSERT INTO DESTINAS (ID_DES, ID_CLI, CODICE_UNIVOCO_UFFICIO) VALUES (33, 7, 'UFF001') MATCHING (ID_DES)",
        "INSERT INTO DOCMAST (ID_DOC, ID_TIPODOC, ID_CLI, ID_DES, NUMDOC, DES_CODICE_UNIVOCO_UFFICIO) "
        "VALUES (402, 7, 7, 33, 6, 'ABC1234')",
        "INSERT INTO DOCMAST (ID_DOC, ID_TIPODOC, ID_CLI, NUMDOC) VALUES (500, 10, 7, 7)",
        "INSERT INTO DOCMAST (ID_DOC, ID_TIPODOC, ID_CLI, ID_DES, NUMDOC, DES_CODICE_UNIVOCO_UFFICIO) "
        "VALUES (501, 0, 7, 32, 7, 'QGGT71')",
        "INSERT INTO DOCDET (ID_DOCDET, ID_DOC, ID_FATT) VALUES (5001, 501, 500)",
    });
    // Records the builder's calls, so the test can compare them with the answers returned.
    std::vector<int> costruite;
    auto costruisci = [&](int id) { costruite.push_back(id); };
    EXPECT_TRUE(FatturaElettronica(amb, 100, false, costruisci));   // a delivery note went to a CUP
    EXPECT_FALSE(FatturaElettronica(amb, 200, false, costruisci));  // seven characters: no office code
    // The same invoice becomes due once the flag is on, without any code.
    EXPECT_TRUE(FatturaElettronica(amb, 200, true, costruisci));
    EXPECT_FALSE(FatturaElettronica(amb, 300, false, costruisci));
    EXPECT_TRUE(FatturaElettronica(amb, 300, true, costruisci));
    // Type 7 with the flag on still fails, because destination 32 has a code of seven characters.
    EXPECT_FALSE(FatturaElettronica(amb, 400, true, costruisci));
    // QGGT71 on the document has six characters and wins over the seven of destination 32.
    EXPECT_TRUE(FatturaElettronica(amb, 401, true, costruisci));
    // The reverse case: the document's ABC1234 has seven characters and hides the valid UFF001 of
    // destination 33.
    EXPECT_FALSE(FatturaElettronica(amb, 402, true, costruisci));
    // The same precedence holds one level down: note 501 carries QGGT71 itself, and that makes its
    // invoice due with the flag off.
    EXPECT_TRUE(FatturaElettronica(amb, 500, false, costruisci));
    EXPECT_FALSE(FatturaElettronica(amb, 999, true, costruisci));  // no such document
    // Exactly the calls that returned true, in order. Invoices 200 and 300 were asked about twice
    // and built once.
    EXPECT_EQ(costruite, (std::vector<int>{100, 200, 300, 401, 500}));
}

}  // namespace
}  // namespace zelvora
