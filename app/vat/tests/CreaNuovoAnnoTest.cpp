// The new fiscal year on a template copy: when it may be created, the opening
// stock split by warehouse and batch, and the emptying of the database with its
// carried due dates, all of it or nothing.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "app/core/U_GlobaliZel.h"
#include "app/records/testing/Fixture.h"
#include "app/vat/U_CreaNuovoAnno.h"
#include "platform/db/Statement.h"
#include "platform/db/Transaction.h"
#include "testing/Installazione.h"

namespace {

using zel::Currency;
using zel::EncodeDate;
using zelvora::TRigaInventario;

TEST(CreaNuovoAnno, OnlyTheLastFifteenDaysAndAfterAndFewEntriesAsk) {
    const zel::TDateTime fine = EncodeDate(2024, 12, 31);
    // The limit is inclusive: from 16 to 31 December there are 15 days, which give no notice,
    // while from the 15th there are 16 and the text states that number.
    EXPECT_EQ(zelvora::AvvisoAnticipo(EncodeDate(2024, 12, 16), fine), "");
    EXPECT_EQ(zelvora::AvvisoAnticipo(EncodeDate(2025, 2, 1), fine), "");
    EXPECT_EQ(zelvora::AvvisoAnticipo(EncodeDate(2024, 12, 15), fine),
              "Mancano 16 giorni alla fine dell'esercizio contabile, la creazione del nuovo anno è possibile solo alla "
              "fine dell'esercizio. Eventualmente controlla la data del tuo esercizio da contabilità-> Prima nota-> "
              "Preferenze!");
    // Confirmation is asked below 50 entries: 49 still asks, 50 does not.
    EXPECT_TRUE(zelvora::ChiediConfermaCreazione(49));
    EXPECT_FALSE(zelvora::ChiediConfermaCreazione(50));
}

// Adds a small stock to the records fixture: four items, two warehouses and the two dates that the
// new year must move on. The tests change it through Esegui and read it back with Intero, Testo
// and Valuta.
class NuovoAnno : public zelvora::test::RecordTest {
protected:
    void SetUp() override {
        // The base set-up comes first, because the inserts below work on the database it prepares.
        RecordTest::SetUp();
        // ACQ is the price expected later in the inventory with method 0. Item 12 belongs to
        // warehouse 2 but gets stock in both. The second date is 29 February, to try a day that
        // the following year lacks.
        Esegui({"INSERT INTO MAGAZZINO (ID_M, MAGAZZINO, PREDEFINITO) VALUES (2, 'Negozio', 0)",
                "INSERT INTO AAA (ID_AAA, N, DES, ID_M, ID_PADRE, ACQ, D) VALUES (10, 10, 'Vite', 1, -1, 2, 0)",
                "INSERT INTO AAA (ID_AAA, N, DES, ID_M, ID_PADRE, ACQ, D) VALUES (11, 11, 'Bullone', 1, -1, 1.5, 0)",
                "INSERT INTO AAA (ID_AAA, N, DES, ID_M, ID_PADRE, ACQ, D) VALUES (12, 12, 'Dado', 2, -1, 3, 0)",
                "INSERT INTO AAA (ID_AAA, N, DES, ID_M, ID_PADRE, ACQ, D) VALUES (13, 13, 'Tolto', 1, -1, 3, 1)",
                "UPDATE APP SET VARIE = '01/03/2023' WHERE ID = 8", "UPDATE APP SET VARIE = '29/02/2024' WHERE ID = 82"});
        // 10: one batch of 10; 11: batches of 5 and 5, 2 sold; 12: 4 in each warehouse; 13 deleted.
        Carico(10, 1, "10", 7);
        Carico(11, 1, "5", 1);
        Carico(11, 1, "5", 2);
        // The sale has a negative quantity and names no batch, so item 11 holds 5 + 5 - 2 = 8
        // without the data saying which batch was drawn on.
        Carico(11, 1, "-2", 0, "S");
        Carico(12, 1, "4", 0);
        Carico(12, 2, "4", 0);
        Carico(13, 1, "6", 0);
    }
    // Inserts a stock line without a load header. The GIACENZA figures read by the tests follow
    // from these inserts; no statement here fills them. The quantity is pasted as SQL text, with
    // its sign.
    void Carico(int aaa, int m, const char* q, int lotto, const char* cs = "C") {
        Esegui({"INSERT INTO CARICO_DET (ID_AAA, CS, QUAN, ID_M, CP, PREZZO, ID_LOTTO) VALUES (" + std::to_string(aaa) +
                ", '" + cs + "', " + q + ", " + std::to_string(m) + ", 0, 1, " + std::to_string(lotto) + ")"});
    }
    std::vector<TRigaInventario> Rimanenze(int metodo = 0) {
        std::vector<TRigaInventario> v;
        // The transaction only serves the reading and is left without a commit.
        zelvora::TTransazioneDati t(dati);
        // The callback supplies a cost for the whole quantity of an item: 25 for item 10 and zero
        // for the others. With method 1 this becomes a unit price of 25 / 10 = 2.5; with method 0
        // the price is ACQ.
        v = zelvora::RimanenzeIniziali(t.Tr(), metodo, [](int, int id) { return Currency::FromInt(id == 10 ? 25 : 0); });
        return v;
    }
    static TRigaInventario R(int aaa, int m, int q, const char* p, int lotto) {
        return {aaa, m, Currency::FromInt(q), Currency::Parse(p), lotto};
    }
};

TEST_F(NuovoAnno, TheStockOnHandIsSplitByWarehouseAndBatch) {
    // Item 11 has 8 left: batch 1 takes its 5, and the remaining 3 are fewer than the 5 of batch
    // 2, so they are listed with batch 0. Item 13 is deleted and does not appear.
    EXPECT_EQ(Rimanenze(), (std::vector<TRigaInventario>{R(10, 1, 10, "2", 7), R(11, 1, 5, "1.5", 1),
                                                          R(11, 1, 3, "1.5", 0), R(12, 1, 4, "3", 0), R(12, 2, 4, "3", 0)}));
    // The figures of a warehouse disagree with the item's: all of it in the item's warehouse,
    // the batch as large as the rest not taken.
    Esegui({"UPDATE GIACENZA SET GIACENZA = 8 WHERE ID_AAA = 10"});
    // The warehouse now says 8 and the item 10. The item's figure wins, and the batch number 7 is
    // lost.
    const std::vector<TRigaInventario> v = Rimanenze(1);
    ASSERT_FALSE(v.empty());
    EXPECT_EQ(v.front(), R(10, 1, 10, "2.5", 0)) << "average cost: 25.00 for 10";
}

TEST_F(NuovoAnno, TheEmptyingCarriesOpenDueDatesAndTheStockIntoTheNewYear) {
    // Three due dates for three outcomes: 71 is paid, 72 is open in the current year (ANNO 0), and
    // 73 is open and was already carried over once (ANNO 1).
    Esegui({"INSERT INTO CCC (ID_CLI, RAG, CCON) VALUES (501, 'Rossi Spa', '3000000501')",
            "INSERT INTO CCC_OLD (ANNO, ID_CLI, RAG) VALUES (1, 501, 'Rossi vecchia')",
            "INSERT INTO PN (ID_PN, NREG, ID_CAUS, DATREG) VALUES (900, 1, 1, '2023-05-01')",
            "INSERT INTO PNCONT (ID_PN, CCO, DARAV, CIFRA) VALUES (900, '3000000501', 'D', 100)",
            "INSERT INTO SCADFA (ID_SCADFA, ID_PN, ANNO, PAGATO, CF, ID_CHI, IMPOR) VALUES (71, 900, 0, 1, 0, 501, 40)",
            "INSERT INTO SCADFA (ID_SCADFA, ID_PN, ANNO, PAGATO, CF, ID_CHI, IMPOR) VALUES (72, 900, 0, 0, 0, 501, 60)",
            "INSERT INTO SCADFA (ID_SCADFA, ID_PN, ANNO, PAGATO, CF, ID_CHI, IMPOR) VALUES (73, 0, 1, 0, 0, 501, 10)"});
    // The inventory must be read before the emptying, which removes the load lines it is worked
    // out from.
    const std::vector<TRigaInventario> inv = Rimanenze();
    std::vector<std::string> log;
    {
        zelvora::TTransazioneDati t(dati);
        zelvora::SvuotaArchivi(t.Tr(), inv, [&](const std::string& s) { log.push_back(s); });
        t.Commit();
    }
    // Firebird generators stand outside transaction control and a rollback would not restore them,
    // so they are realigned after the emptying has been committed.
    zelvora::RiallineaGeneratori(dati.Connessione());
    EXPECT_EQ(Intero("SELECT COUNT(*) FROM PN"), 0);
    EXPECT_EQ(Intero("SELECT COUNT(*) FROM PNCONT"), 0);
    EXPECT_EQ(Intero("SELECT COUNT(*) FROM SCADFA WHERE ID_SCADFA = 71"), 0) << "paid: gone";
    // Year and old key are packed into one number: 1 x 1000 + 72 = 1072. The due date has moved to
    // year 1 and remembers its former key.
    EXPECT_EQ(Intero("SELECT ANNO * 1000 + ID_SCADFA_OLD FROM SCADFA WHERE ID_SCADFA = 72"), 1072);
    EXPECT_EQ(Intero("SELECT ANNO FROM SCADFA WHERE ID_SCADFA = 73"), 2);
    // The current customers become year 1 and the archived year 1 becomes year 2, so both names of
    // customer 501 survive.
    EXPECT_EQ(Testo("SELECT LIST(ANNO || ' ' || RAG, '; ') FROM (SELECT ANNO, RAG FROM CCC_OLD ORDER BY ANNO)"),
              "1 Rossi Spa; 2 Rossi vecchia");
    EXPECT_EQ(Testo("SELECT VARIE FROM APP WHERE ID = 8"), "01/03/2024");
    // 2025 has no 29 February, so the date falls back to the 28th.
    EXPECT_EQ(Testo("SELECT VARIE FROM APP WHERE ID = 82"), "28/02/2025");
    // One opening load whose lines rebuilt the figures.
    EXPECT_EQ(Intero("SELECT COUNT(*) FROM CARICO WHERE CS = 'RM'"), 1);
    EXPECT_EQ(Intero("SELECT COUNT(*) FROM CARICO_DET WHERE CS <> 'RM'"), 0);
    // The two lines of the inventory, 5 and 3, add up again to 8 in the item's figure.
    EXPECT_EQ(Valuta("SELECT GIACENZA FROM AAA WHERE ID_AAA = 11"), Currency::FromInt(8));
    EXPECT_EQ(Valuta("SELECT GIACENZA FROM GIACENZA WHERE ID_AAA = 12 AND ID_M = 2"), Currency::FromInt(4));
    // The deleted item had 6 in stock. It is not in the inventory, so nothing is loaded for it and
    // its figure becomes zero.
    EXPECT_EQ(Valuta("SELECT GIACENZA FROM AAA WHERE ID_AAA = 13"), Currency());
    EXPECT_EQ(Intero("SELECT ID_LOTTO FROM CARICO_DET WHERE ID_AAA = 10"), 7);
    // New keys follow the load; the journal starts again.
    EXPECT_EQ(Intero("SELECT GEN_ID(G_PN, 0) FROM RDB$DATABASE"), 0);
    // GEN_ID with step 0 reads the generator without advancing it. It must equal the highest key
    // in the table, or the next insert could repeat a key already used.
    EXPECT_EQ(Intero("SELECT GEN_ID(G_CARICO_DET, 0) FROM RDB$DATABASE"), Intero("SELECT MAX(ID_CARICO_DET) FROM CARICO_DET"));
    EXPECT_EQ(log.front(), "INIZIO SvuotaArchivi");
    EXPECT_EQ(log.back(), "FINE SvuotaArchivi");
}

TEST_F(NuovoAnno, AFailureInTheEmptyingLeavesTheDatabaseAsItWas) {
    // The row in CONSERVAZIONE is what makes the failure happen: the trigger below fires for a
    // deleted row, and an empty table would let the emptying pass.
    Esegui({"INSERT INTO PN (ID_PN, NREG, ID_CAUS, DATREG) VALUES (900, 1, 1, '2023-05-01')",
            "INSERT INTO SCADFA (ID_SCADFA, ID_PN, ANNO, PAGATO, CF, ID_CHI, IMPOR) VALUES (71, 900, 0, 1, 0, 501, 40)",
            "INSERT INTO CONSERVAZIONE (ID_CONSERVAZIONE) VALUES (1)"});
    Esegui({"CREATE EXCEPTION E_PROVA 'conservazione rifiutata'"});
    Esegui({"CREATE TRIGGER T_PROVA FOR CONSERVAZIONE BEFORE DELETE AS BEGIN EXCEPTION E_PROVA; END"});
    const std::vector<TRigaInventario> inv = Rimanenze();
    {
        // The transaction goes out of scope without a commit, which undoes the work done before
        // the exception. The braces make that happen before the checks that follow.
        zelvora::TTransazioneDati t(dati);
        try {
            zelvora::SvuotaArchivi(t.Tr(), inv, {});
            // Reached when nothing was thrown; without it the test would pass even if the trigger
            // had not fired.
            ADD_FAILURE() << "the emptying went through";
        } catch (const std::exception& e) {
            EXPECT_NE(std::string(e.what()).find("conservazione rifiutata"), std::string::npos) << e.what();
        }
    }
    EXPECT_EQ(Intero("SELECT COUNT(*) FROM PN"), 1);
    // The due date is still there and still in year 0, so neither the deletion of paid ones nor
    // the shift of the years has stuck.
    EXPECT_EQ(Intero("SELECT COUNT(*) FROM SCADFA WHERE PAGATO = 1 AND ANNO = 0"), 1);
    EXPECT_EQ(Testo("SELECT VARIE FROM APP WHERE ID = 8"), "01/03/2023");
    EXPECT_EQ(Valuta("SELECT GIACENZA FROM AAA WHERE ID_AAA = 11"), Currency::FromInt(8));
    EXPECT_EQ(Intero("SELECT COUNT(*) FROM CARICO_DET WHERE CS = 'RM'"), 0);
}

TEST_F(NuovoAnno, ThePostCheckRemovesWhatTheOldYearLeftAndSaysWhat) {
    {
        zelvora::TTransazioneDati t(dati);
        // The stock lines from the set-up have no header either, yet the list is empty: a line
        // that names no load is not counted as an orphan.
        EXPECT_EQ(zelvora::ControlloCreazione(t.Tr(), EncodeDate(2023, 3, 1)), std::vector<std::string>{});
        t.Commit();
    }
    // Load 501 is dated a month before the start of the year, and the line under 999 names a load
    // that does not exist.
    Esegui({"INSERT INTO CARICO (ID_CARICO, DATDOC, CS) VALUES (501, '2023-02-01', 'C')",
            "INSERT INTO CARICO_DET (ID_CARICO, ID_AAA, CS, QUAN, ID_M, CP) VALUES (501, 10, 'C', 1, 1, 0)",
            "INSERT INTO CARICO_DET (ID_CARICO, ID_AAA, CS, QUAN, ID_M, CP) VALUES (999, 10, 'C', 1, 1, 0)"});
    zelvora::TTransazioneDati t(dati);
    // The line of load 501 goes with its header and is not counted as a second orphan.
    EXPECT_EQ(zelvora::ControlloCreazione(t.Tr(), EncodeDate(2023, 3, 1)),
              (std::vector<std::string>{"Carichi anno precedente: 1", "Orfani carico: 1"}));
    t.Commit();
    EXPECT_EQ(Intero("SELECT COUNT(*) FROM CARICO_DET WHERE ID_CARICO IN (501, 999)"), 0);
}

TEST(CartelleAnno, ImagesAndDocumentsMoveOneYearBackAndAClashIsReported) {
    namespace fs = std::filesystem;
    zelvora::test::Installazione inst(1, {0});
    zelvora::TVarGlob g(inst.Dir().string());
    const fs::path img = g.BmpDir(), doc = g.DocDir();
    // Creates the missing folders as well, so the list below is enough to describe the whole tree.
    // One character of content will do, since the test looks at paths alone.
    auto file = [](const fs::path& f) {
        fs::create_directories(f.parent_path());
        std::ofstream(f) << "x";
    };
    // The images of the current year lie directly in their folder, the documents under Dati. The
    // two c.pdf try the order of the moves, the two d.pdf a destination already taken.
    for (const fs::path& f : {img / "PN1.jpg", img / "EM2.jpg", img / "Logo.jpg", img / "Anno1" / "PN0.jpg",
                              img / "Anno19" / "PNvecchio.jpg", doc / "Dati" / "Iva" / "a.pdf",
                              doc / "Anno1" / "Iva" / "b.pdf", doc / "Anno1" / "Prima nota" / "c.pdf",
                              doc / "Anno2" / "Prima nota" / "c.pdf", doc / "Anno18" / "Iva" / "d.pdf",
                              doc / "Anno19" / "Iva" / "d.pdf"})
        file(f);
    const std::vector<std::string> falliti = zelvora::SpostaCartelleAnno(g);
    // Both c.pdf arrive, one in Anno2 and one in Anno3, which requires Anno2 to be moved out
    // before Anno1 moves in. Logo.jpg stays where it is, and so does the d.pdf of Anno18, whose
    // place in Anno19 is occupied.
    for (const fs::path& f : {img / "Anno1" / "PN1.jpg", img / "Anno1" / "EM2.jpg", img / "Logo.jpg",
                              img / "Anno2" / "PN0.jpg", doc / "Anno1" / "Iva" / "a.pdf", doc / "Anno2" / "Iva" / "b.pdf",
                              doc / "Anno2" / "Prima nota" / "c.pdf", doc / "Anno3" / "Prima nota" / "c.pdf",
                              doc / "Anno18" / "Iva" / "d.pdf"})
        EXPECT_TRUE(fs::exists(f)) << f;
    EXPECT_FALSE(fs::exists(img / "Anno19" / "PNvecchio.jpg"));
    ASSERT_EQ(falliti.size(), 1u);
    // The returned text names the file that could not be moved by its old path, so the user can
    // find it.
    EXPECT_NE(falliti[0].find("Anno18/Iva/d.pdf"), std::string::npos) << falliti[0];
}

}  // namespace
