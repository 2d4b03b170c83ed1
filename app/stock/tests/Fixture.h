#pragma once
// A template copy with the main connection, two warehouses and a few items.
#include <cstdint>
#include <string>

#include "app/records/testing/Fixture.h"
#include "platform/db/Statement.h"
#include "platform/db/Transaction.h"

namespace zelvora::test {

class StockTest : public RecordTest {
protected:
    void SetUp() override {
        RecordTest::SetUp();
        Esegui({"INSERT INTO MAGAZZINO (ID_M, MAGAZZINO, PREDEFINITO) VALUES (2, 'Negozio', 0)",
                "INSERT INTO AAA (ID_AAA, N, DES, ID_M, ID_PADRE, ACQ, D) VALUES (10, 10, 'Vite', 1, -1, 2, 0)",
                "INSERT INTO AAA (ID_AAA, N, DES, ID_M, ID_PADRE, ACQ, D) VALUES (11, 11, 'Bullone', 1, -1, 1, 0)"});
    }
    zel::Currency Giacenza(int id) { return Valuta("SELECT GIACENZA FROM AAA WHERE ID_AAA = " + std::to_string(id)); }
    zel::Currency GiacenzaM(int id, int m) {
        return Valuta("SELECT SUM(GIACENZA) FROM GIACENZA WHERE ID_AAA = " + std::to_string(id) +
                      " AND ID_M = " + std::to_string(m));
    }
    // Pages the main connection has fetched so far, from the cache or the disk: what
    // its statements cost the database, the same on any machine for the same rows.
    std::int64_t PagineLette() {
        return Intero("SELECT I.MON$PAGE_FETCHES FROM MON$ATTACHMENTS A JOIN MON$IO_STATS I "
                      "ON I.MON$STAT_ID = A.MON$STAT_ID WHERE A.MON$ATTACHMENT_ID = CURRENT_CONNECTION");
    }
    // `n` items of keys 100000 on, each a parent of variants ("Padre <i>") with codes
    // C<i> and N<i>, supplier code F<i> and its stock row in warehouse 1, as the
    // program writes them.
    void MoltiArticoli(int n) {
        Esegui({"EXECUTE BLOCK AS DECLARE I INTEGER = 0; BEGIN WHILE (I < " + std::to_string(n) +
                ") DO BEGIN INSERT INTO AAA (ID_AAA, N, DES, CODA, CODN, ID_M, ID_PADRE, D) VALUES (100000 + :I, "
                "100000 + :I, 'Padre ' || :I, 'C' || :I, 'N' || :I, 1, 0, 0); "
                "INSERT INTO AAA_FOR (ID_AAA, ID_FOR, CODF) VALUES (100000 + :I, 8, 'F' || :I); I = I + 1; END END"});
        Intero("SELECT GEN_ID(G_AAA, 200000) FROM RDB$DATABASE");  // new items' keys past them
    }
    // Item total = sum over warehouse rows = sum of counting movements.
    void Coerente(int id, const std::string& passo) {
        const std::string k = std::to_string(id);
        const zel::Currency tot = Giacenza(id);
        EXPECT_EQ(tot, Valuta("SELECT COALESCE(SUM(GIACENZA), 0) FROM GIACENZA WHERE ID_AAA = " + k)) << passo;
        EXPECT_EQ(tot, Valuta("SELECT COALESCE(SUM(QUAN), 0) FROM CARICO_DET WHERE ID_AAA = " + k +
                              " AND TRIM(CS) IN ('S','C','PR','PS','CM','SM','RM','SP') AND COALESCE(CP, 0) <> -1"))
            << passo;
    }
};

}  // namespace zelvora::test
