// The copy between two copies of the template company: this one (the fixture's)
// and another installation's (a second copy).
#include <gtest/gtest.h>

#include <optional>

#include "app/admin/trasferimento/U_TrasferimentoDati.h"
#include "app/records/testing/Fixture.h"
#include "platform/db/Statement.h"
#include "platform/db/Transaction.h"

namespace zelvora {
namespace {

using test::C;

// The template's "DDT" (name 1) and warehouse 1 are in both databases; besides them
// both share the firm's second warehouse and an item, and a customer known here by VAT number.
constexpr int kDdt = 1;
// Run in both databases, so key 70 and warehouse 2 mean the same thing on each side; MATCHING
// updates a row that already has the key instead of failing on it.
const char* const kComuni[] = {
    "UPDATE OR INSERT INTO MAGAZZINO (ID_M, MAGAZZINO) VALUES (2, 'Filiale') MATCHING (ID_M)",
    "UPDATE OR INSERT INTO AAA (ID_AAA, DES) VALUES (70, 'Vite') MATCHING (ID_AAA)",
};

// Each test gets two databases: the one of RecordTest, reached with Esegui, Testo and Intero, and
// altro_, reached with Altro and AltroTesto. The SYNC_EXT row joining them is saved here, and its
// key kept in id_.
class Trasferimento : public test::RecordTest {
protected:
    void SetUp() override {
        RecordTest::SetUp();
        // A copy of the shared rows, because customer 8 is added for this database alone.
        std::vector<std::string> qui(std::begin(kComuni), std::end(kComuni));
        qui.push_back("UPDATE OR INSERT INTO CCC (ID_CLI, RAG, URAG, PIVA) VALUES (8, 'Rossi Srl', 'ROSSI SRL', "
                      "'IT01234567890') MATCHING (ID_CLI)");
        Esegui(qui);
        altro_.emplace(std::vector<int>{0}, 2);
        // Committed before the second call, whose document lines refer to item 70 and warehouse 2.
        Altro(std::vector<std::string>(std::begin(kComuni), std::end(kComuni)));
        Altro({
            // The same customer under another name and key; one only the other knows.
            "INSERT INTO CCC (ID_CLI, RAG, PIVA) VALUES (501, 'Rossi', 'IT01234567890')",
            "INSERT INTO CCC (ID_CLI, RAG, CFIS) VALUES (502, 'Verdi Anna', 'VRDNNA80A01H501U')",
            "INSERT INTO DESTINAS (ID_DES, ID_CLI, RAG) VALUES (601, 502, 'Magazzino Verdi')",
            "INSERT INTO DOCMAST (ID_DOC, ID_NOMEDOC, ID_TIPODOC, ID_CLI, NUMDOC, ALFADOC, DATDOC) VALUES (5, 1, 0, "
            "501, 12, 'F', '2026-11-03')",
            "INSERT INTO DOCDET (ID_DOCDET, ID_DOC, ID_AAA, QUANTITA, CS, ID_M, ORD) VALUES (51, 5, 70, 3, 'S', 2, 1)",
            "INSERT INTO DOCDET (ID_DOCDET, ID_DOC, ID_AAA, QUANTITA, CS, ID_M, ORD) VALUES (52, 5, 70, 2, 'S', 2, 2)",
            "INSERT INTO DOCMAST (ID_DOC, ID_NOMEDOC, ID_TIPODOC, ID_CLI, NUMDOC, DATDOC) VALUES (6, 1, 0, 502, 13, "
            "'2026-11-04')",
            "INSERT INTO DOCDET (ID_DOCDET, ID_DOC, ID_AAA, QUANTITA, CS, ID_M, ORD) VALUES (61, 6, 70, 1, 'S', 2, 1)",
        });
        TdmTrasferimentoDati dm(amb);
        TAltroZelvora a;
        a.ALIAS = "Filiale";
        // The path of the second copy's file, so that CollegaZelvora(id_) opens that database and
        // not this one.
        a.DB = altro_->DbFile(0).string();
        a.ID_NOMEDOC = kDdt;
        a.ID_M = 2;
        id_ = dm.SalvaAltro(a);
    }
    // The second copy is dropped before the base fixture is taken down, the reverse of the order
    // in SetUp.
    void TearDown() override {
        altro_.reset();
        RecordTest::TearDown();
    }
    // Opens a connection of its own and commits before returning, so whatever reads next, a test
    // or the object under test, finds the rows. If a statement throws, Commit is not reached.
    void Altro(const std::vector<std::string>& sql) {
        zel::db::Connection c(altro_->Params(0));
        zel::db::Transaction tr(c);
        for (const std::string& s : sql) tr.Execute(s);
        tr.Commit();
    }
    // First column of the first row as text. No row and a NULL both give an empty string, so
    // callers that need a number must handle that case.
    std::string AltroTesto(const std::string& sql) {
        zel::db::Connection c(altro_->Params(0));
        zel::db::Transaction tr(c, zel::db::TransactionAccess::ReadOnly);
        zel::db::Statement st(tr, sql);
        return st.Next() && !st.IsNull(0) ? st.GetString(0) : std::string();
    }
    // Optional because the copy is made in SetUp and must go in TearDown, before the fixture
    // object itself is destroyed.
    std::optional<zel::testing::CompanyCopy> altro_;
    int id_ = 0;
};

// Two rounds of import: document 5, whose customer is matched by VAT number, then document 6,
// whose customer has to be created. DDT is called again after each round because the marks come
// from that reading.
TEST_F(Trasferimento, TickedDocumentsComeOverOnceWithTheirCustomers) {
    TdmTrasferimentoDati dm(amb);
    ASSERT_TRUE(dm.CollegaZelvora(id_)) << (messaggi.empty() ? "" : messaggi.back());
    ASSERT_EQ(dm.Docmast().size(), 2u);
    // Document 6 is dated 4 November and document 5 the day before, so 6 is at index 0 and 5 at
    // index 1. These references point into the list held by dm and are not used once DDT has read
    // it again.
    const TTestaEsterna& nuovo = dm.Docmast()[0];  // newest first
    const TTestaEsterna& noto = dm.Docmast()[1];
    EXPECT_EQ(nuovo.NUMDOC, 13);
    EXPECT_EQ(noto.Numero(), "12 F");
    EXPECT_EQ(noto.ID_CLI_IN, 8);  // by VAT number, whatever the name
    // newCLI compares the two keys, 8 here and 501 there, so it is true for a matched customer
    // too, not just for one still to be created.
    EXPECT_TRUE(noto.newCLI());
    EXPECT_EQ(nuovo.ID_CLI_IN, 0);  // nothing here: copied by the import
    ASSERT_EQ(noto.Righe.size(), 2u);

    // Only the first is ticked; all its lines come, whatever their own ticks.
    dm.SpuntaTesta(1, true);
    EXPECT_EQ(dm.ImportaDocumenti(), 1);
    // The copied head carries key 8, this database's customer, in place of 501; ID_DOC_EXT keeps
    // the other database's document key.
    EXPECT_EQ(Testo("select ID_CLI || ' ' || NUMDOC || ' ' || trim(ALFADOC) || ' ' || DATDOC from DOCMAST where "
                    "ID_DOC_EXT = 5 and ID_NOMEDOC = 1"),
              "8 12 F 2026-11-03");
    EXPECT_EQ(Intero("select count(*) from DOCDET D join DOCMAST M on M.ID_DOC = D.ID_DOC where M.ID_DOC_EXT = 5 and "
                     "D.ID_DOCDET_EXT in (51, 52)"),
              2);

    dm.DDT();
    EXPECT_TRUE(dm.Docmast()[1].DOPPIO);
    dm.SpuntaTutte(true);
    EXPECT_FALSE(dm.Docmast()[1].IMPORTA);  // already here: cannot be ticked
    EXPECT_TRUE(dm.Docmast()[0].IMPORTA);
    // Document 5 could not be ticked, so only document 6 is left to copy and the count is 1, not
    // 2.
    EXPECT_EQ(dm.ImportaDocumenti(), 1);
    // The customer only the other knew is now here with its destination, under a new key.
    const std::int64_t cli = Intero("select ID_CLI from DOCMAST where ID_DOC_EXT = 6");
    EXPECT_NE(cli, 502);
    EXPECT_EQ(Testo("select trim(RAG) || '|' || trim(URAG) || '|' || trim(CFIS) from CCC where ID_CLI = " +
                    std::to_string(cli)),
              "Verdi Anna|VERDI ANNA|VRDNNA80A01H501U");
    // Its destinations are the other's (its default one and "Magazzino Verdi"), not doubled.
    EXPECT_EQ(Testo("select list(trim(RAG), ',') from (select RAG from DESTINAS where ID_CLI = " + std::to_string(cli) +
                    " order by RAG)"),
              AltroTesto("select list(trim(RAG), ',') from (select RAG from DESTINAS where ID_CLI = 502 order by RAG)"));
    EXPECT_EQ(Intero("select count(*) from DESTINAS where RAG = 'Magazzino Verdi' and ID_CLI = " + std::to_string(cli)), 1);
    dm.DDT();
    EXPECT_TRUE(dm.Docmast()[0].DOPPIO && dm.Docmast()[1].DOPPIO);
}

TEST_F(Trasferimento, AFailingImportLeavesNothingHere) {
    // This database refuses the second document's line.
    Esegui({"ALTER TABLE DOCDET ADD CONSTRAINT CK_PROVA_QTA CHECK (QUANTITA IS NULL OR QUANTITA <> 1)"});
    TdmTrasferimentoDati dm(amb);
    ASSERT_TRUE(dm.CollegaZelvora(id_));
    // Customer 502 is unknown here and would be created by the import; an equal count afterwards
    // shows that this insert was undone as well.
    const std::int64_t clienti = Intero("select count(*) from CCC");
    dm.SpuntaTutte(true);
    EXPECT_THROW(dm.ImportaDocumenti(), std::exception);
    EXPECT_EQ(Intero("select count(*) from DOCMAST where ID_DOC_EXT is not null"), 0);
    EXPECT_EQ(Intero("select count(*) from CCC"), clienti);
}

// Three refusals: no row chosen, which goes to the warnings (avvisi), then this same database and
// a file that does not exist, which leave the object disconnected.
TEST_F(Trasferimento, ConnectingNeedsARowAndAnotherDatabase) {
    TdmTrasferimentoDati dm(amb);
    EXPECT_FALSE(dm.CollegaZelvora(0));
    EXPECT_EQ(avvisi.back(), "Scegliere l'Zelvora esterno");
    TAltroZelvora stesso;
    stesso.DB = dati.Database();
    stesso.ID_NOMEDOC = kDdt;
    EXPECT_FALSE(dm.CollegaZelvora(dm.SalvaAltro(stesso)));
    EXPECT_FALSE(dm.Connesso());
    ASSERT_FALSE(messaggi.empty());
    // rfind with position 0 is a "starts with" test: only the fixed first line is compared, as the
    // text after it depends on the cause.
    EXPECT_EQ(messaggi.back().rfind("Zelvora esterno non connesso !\n", 0), 0u) << messaggi.back();
    TAltroZelvora manca;
    manca.DB = "/nessuna/cartella/Zelvora.fdb";
    EXPECT_FALSE(dm.CollegaZelvora(dm.SalvaAltro(manca)));
    EXPECT_FALSE(dm.Connesso());
}

// The SYNC_EXT row names warehouse 2, so of the two loads of item 70 only the 10 must travel, not
// the 4 of warehouse 1.
TEST_F(Trasferimento, SynchronisingSendsStockCustomersAndDueDates) {
    Esegui({
        // Stock of the branch's warehouse here: a load of 10, a load of the other warehouse,
        // and an open and a paid due date of a customer of the document name.
        "INSERT INTO CARICO (ID_CARICO, NOTE, CS, DATDOC) VALUES (900, 'Carico', 'C', '2026-10-01')",
        "INSERT INTO CARICO_DET (ID_CARICO, ID_AAA, QUAN, ID_M, CS) VALUES (900, 70, 10, 2, 'C')",
        "INSERT INTO CARICO_DET (ID_CARICO, ID_AAA, QUAN, ID_M, CS) VALUES (900, 70, 4, 1, 'C')",
        "INSERT INTO DOCMAST (ID_DOC, ID_NOMEDOC, ID_TIPODOC, ID_CLI, NUMDOC, DATDOC) VALUES (800, 1, 0, 8, 1, "
        "'2026-10-02')",
        "INSERT INTO SCADFA (ID_SCADFA, ID_PN, CF, PAGATO, ID_CHI, IMPOR, SCAD) VALUES (701, 1, 0, 0, 8, 100, "
        "'2026-12-31')",
        "INSERT INTO SCADFA (ID_SCADFA, ID_PN, CF, PAGATO, ID_CHI, IMPOR, SCAD) VALUES (702, 1, 0, 1, 8, 50, "
        "'2026-12-31')",
    });
    // Taken before the run: the quantity already moved there by document lines, which the
    // synchronisation must leave in place.
    const std::string proprie = AltroTesto("select sum(QUAN) from CARICO_DET where ID_DOCDET is not null");
    TdmTrasferimentoDati dm(amb);
    ASSERT_TRUE(dm.CollegaZelvora(id_));
    std::vector<std::string> passi;
    dm.Sincronizza([&](const std::string& p) { passi.push_back(p); });
    EXPECT_EQ(passi.front(), "Sincronizzo scadenzario");
    EXPECT_EQ(passi.back(), "Sincronizzo Numeratori");
    // Its own documents' movements stay; this database's stock of the warehouse comes as one load.
    EXPECT_EQ(AltroTesto("select trim(NOTE) || '|' || trim(CS) || '|' || iif(DATDOC = current_date, 'si', 'no') from CARICO where "
                         "ID_CARICO = 1"),
              "Sync giacenze|C|si");
    // The text shows the column's four decimals. A result of 14.0000 would mean that warehouse 1
    // had been counted too.
    EXPECT_EQ(AltroTesto("select sum(QUAN) from CARICO_DET where ID_CARICO = 1"), "10.0000");
    // SUM over no rows is NULL, which AltroTesto gives as an empty string, hence the "0". If the
    // movements there summed to -6, the expected stock would be -6 + 10 = 4.
    const zel::Currency atteso = zel::Currency::Parse(proprie.empty() ? "0" : proprie) + C("10");
    EXPECT_EQ(zel::Currency::Parse(AltroTesto("select GIACENZA from AAA where ID_AAA = 70")), atteso);
    // Stock is kept per item in AAA and per warehouse in GIACENZA; both must show the same figure
    // after the run.
    EXPECT_EQ(zel::Currency::Parse(AltroTesto("select sum(GIACENZA) from GIACENZA where ID_AAA = 70 and ID_M = 2")),
              atteso);
    // Customers whole, due dates open only and without their journal entry.
    EXPECT_EQ(AltroTesto("select trim(RAG) from CCC where ID_CLI = 8"), "Rossi Srl");
    // The whole table is listed: 702 is paid and stays out, while 701 arrives with ID_PN changed
    // from 1 to -1.
    EXPECT_EQ(AltroTesto("select list(ID_SCADFA || ':' || ID_PN) from SCADFA"), "701:-1");
}

// DATA_SYNC decides what is sent: empty on the first run, so item 71 goes too; set by SyncData
// before the second, which sends only what changed here since.
TEST_F(Trasferimento, ItemsGoWholeTheFirstTimeThenOnlyWhenChanged) {
    Esegui({"INSERT INTO AAA (ID_AAA, DES) VALUES (71, 'Dado')"});
    TdmTrasferimentoDati dm(amb);
    ASSERT_TRUE(dm.CollegaZelvora(id_));
    dm.Sincronizza();  // never synchronised: everything goes
    EXPECT_EQ(AltroTesto("select trim(DES) from AAA where ID_AAA = 71"), "Dado");
    dm.SyncData();
    ASSERT_TRUE(dm.Corrente().DATA_SYNC.has_value());
    // The two updates tell the cases apart: 71 changes only there, so a full resend would
    // overwrite "Dado filiale"; 70 changes here after DATA_SYNC and must be sent.
    Altro({"UPDATE AAA SET DES = 'Dado filiale' WHERE ID_AAA = 71"});
    Esegui({"UPDATE AAA SET DES = 'Vite M6' WHERE ID_AAA = 70"});
    dm.Sincronizza();
    EXPECT_EQ(AltroTesto("select trim(DES) from AAA where ID_AAA = 71"), "Dado filiale");  // unchanged here: not sent
    EXPECT_EQ(AltroTesto("select trim(DES) from AAA where ID_AAA = 70"), "Vite M6");
}

// The counters are the last step, so when this constraint refuses them the earlier steps have
// already written. The unchanged stock, loads and customer show that the whole transaction was
// undone.
TEST_F(Trasferimento, AFailingSynchronisationChangesNothingThere) {
    Altro({"ALTER TABLE NUMERATORI ADD CONSTRAINT CK_PROVA_NUM CHECK (ID_NUMERATORE < 0)"});
    const std::string stock = AltroTesto("select GIACENZA from AAA where ID_AAA = 70");
    const std::string carichi = AltroTesto("select count(*) from CARICO_DET");
    const std::string teste = AltroTesto("select count(*) from CARICO");
    TdmTrasferimentoDati dm(amb);
    ASSERT_TRUE(dm.CollegaZelvora(id_));
    // With no counter to send, the constraint would never be tested and the run would succeed; the
    // key 1 breaks the rule ID_NUMERATORE < 0.
    if (Intero("select count(*) from NUMERATORI") == 0) Esegui({"INSERT INTO NUMERATORI (ID_NUMERATORE) VALUES (1)"});
    EXPECT_THROW(dm.Sincronizza(), std::exception);
    EXPECT_EQ(AltroTesto("select GIACENZA from AAA where ID_AAA = 70"), stock);
    EXPECT_EQ(AltroTesto("select count(*) from CARICO_DET"), carichi);
    EXPECT_EQ(AltroTesto("select count(*) from CARICO"), teste);
    EXPECT_EQ(AltroTesto("select trim(RAG) from CCC where ID_CLI = 501"), "Rossi");
}

}  // namespace
}  // namespace zelvora
