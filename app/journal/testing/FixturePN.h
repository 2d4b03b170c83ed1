#pragma once
// A template company with what the journal's tests need. From the template
// (app/admin/schema/aggdb/riferimento.zeldati): causals 1 sales invoice
// (3000xx D, 900101 A, 250101 A), 4 its credit note, 6 purchase invoice
// (7000xx A, 910000 D, 250201 D), 8 customer collection, 9 supplier payment
// (7000xx D, 420001 A, 421000 A), 10 takings (421000 D, 900103 A, 250101 A),
// 21 giro; VAT registers 1 sales, 2 purchases, 3 takings; VAT 7 at 22 %;
// payment term 1 "Rimessa diretta".
#include "app/records/testing/Fixture.h"

namespace zelvora::test {

// The firm's own rows on top: a customer, a supplier, a term in three
// instalments, and the set-up of a firm that buys in the EU (a register on the
// purchases' counter), invoices public bodies (split payment, causal 30) and
// has partly deductible VAT (40 and 50).
inline std::vector<std::string> DatiDiProva() {
    return {
            // This year's purchases have reached protocol 41.
            "UPDATE REGISTRI_IVA SET NPROT = 41 WHERE ID_REG = 2",
            "INSERT INTO IVA (ID_IVA, IV_A, ESTESA, ALIVA, IVAINDETR, TIVA, ID_PRORATA, D) VALUES (40, '22I', 'Iva 22% indetraibile 40%', 22, 40, 0, 0, 0)",
            "INSERT INTO IVA (ID_IVA, IV_A, ESTESA, ALIVA, IVAINDETR, TIVA, ID_PRORATA, D) VALUES (50, '22M', 'Iva 22% indetraibile 50%', 22, 50, 0, 0, 0)",
            "INSERT INTO REGISTRI_IVA (ID_REG, REGISTRO, TIPO, NPROT, P_NPROT) VALUES (4, 'Acquisti CEE', 1, 7, 2)",
            "INSERT INTO REGISTRI_IVA (ID_REG, REGISTRO, TIPO, NPROT, P_NPROT) VALUES (5, 'Split payment', 5, 1, 5)",
            "INSERT INTO CAUS (ID_CAUS, DESCON, SOGG, REIVA, TNUMDOC, TPAG, ACC) VALUES (30, 'Fattura split payment', 0, 5, 1, 1, 0)",
            "INSERT INTO CAUSCOL (ID_CAUSCOL, ID_CAUS, CCO, DA) VALUES (301, 30, '3000xx', 'D')",
            "INSERT INTO CAUSCOL (ID_CAUSCOL, ID_CAUS, CCO, DA) VALUES (302, 30, '900101', 'A')",
            "INSERT INTO CAUSCOL (ID_CAUSCOL, ID_CAUS, CCO, DA) VALUES (303, 30, '250101', 'A')",
            "INSERT INTO PAGAMEN (ID_PAG, PAGAME, RATE, PAGIVA, INIZ_GG, INT_MM, ID_CAUS_CLIENTE, ID_CAUS_FORNITORE) VALUES (20, '30-60-90', 3, 0, 30, 1, 8, 9)",
            "INSERT INTO CCC (ID_CLI, RAG, CCON, PIVA, CFIS, ID_PAG) VALUES (7, 'Rossi', '3000000007', '01234567890', 'RSSMRA80A01H501U', 1)",
            "INSERT INTO FORN (ID_FOR, RAG, CCON, CCO, PIVA, ID_PAG) VALUES (9, 'Bianchi', '7000000009', '910000', '09876543210', 1)",
    };
}

class JournalTest : public RecordTest {
protected:
    void SetUp() override {
        RecordTest::SetUp();
        Esegui(DatiDiProva());
    }
    // Every entry a test leaves in the database balances.
    void TearDown() override {
        Lettura(dati, [&](zel::db::Transaction& tr) {
            zel::db::Statement st(tr,
                                  "Select ID_PN, Sum(Iif(DARAV = 'D', CIFRA, 0)), Sum(Iif(DARAV = 'A', CIFRA, 0)) From "
                                  "PNCONT Group By ID_PN");
            while (st.Next())
                EXPECT_EQ(st.GetCurrency(1), st.GetCurrency(2)) << "entry " << st.GetInt64(0) << " does not balance";
        });
        RecordTest::TearDown();
    }
};

}  // namespace zelvora::test
