#pragma once
// A template copy with the main connection, two warehouses and a few items.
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
