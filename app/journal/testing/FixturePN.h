#pragma once
// A template company with what the journal's tests need: VAT rates, registers
// (sales, purchases with a counter shared by a second one, receipts, split
// payment), causals with their templates, a customer, a supplier, accounts.
#include "app/records/testing/Fixture.h"

namespace zelvora::test {

// The rows every journal test starts from.
inline std::vector<std::string> DatiDiProva() {
    return {
            "UPDATE OR INSERT INTO IVA (ID_IVA, IV_A, ESTESA, ALIVA, IVAINDETR, TIVA, ID_PRORATA, D) VALUES (22, '22', 'Iva 22%', 22, 0, 0, 0, 0) MATCHING (ID_IVA)",
            "UPDATE OR INSERT INTO IVA (ID_IVA, IV_A, ESTESA, ALIVA, IVAINDETR, TIVA, ID_PRORATA, D) VALUES (40, '22I', 'Iva 22% indetraibile 40%', 22, 40, 0, 0, 0) MATCHING (ID_IVA)",
            "UPDATE OR INSERT INTO IVA (ID_IVA, IV_A, ESTESA, ALIVA, IVAINDETR, TIVA, ID_PRORATA, D) VALUES (50, '22M', 'Iva 22% indetraibile 50%', 22, 50, 0, 0, 0) MATCHING (ID_IVA)",
            "UPDATE OR INSERT INTO REGISTRI_IVA (ID_REG, REGISTRO, TIPO, NPROT, P_NPROT) VALUES (1, 'Vendite', 2, 1, 1) MATCHING (ID_REG)",
            "UPDATE OR INSERT INTO REGISTRI_IVA (ID_REG, REGISTRO, TIPO, NPROT, P_NPROT) VALUES (2, 'Acquisti', 1, 41, 2) MATCHING (ID_REG)",
            "UPDATE OR INSERT INTO REGISTRI_IVA (ID_REG, REGISTRO, TIPO, NPROT, P_NPROT) VALUES (3, 'Corrispettivi', 3, 1, 3) MATCHING (ID_REG)",
            "UPDATE OR INSERT INTO REGISTRI_IVA (ID_REG, REGISTRO, TIPO, NPROT, P_NPROT) VALUES (4, 'Acquisti CEE', 1, 7, 2) MATCHING (ID_REG)",
            "UPDATE OR INSERT INTO REGISTRI_IVA (ID_REG, REGISTRO, TIPO, NPROT, P_NPROT) VALUES (5, 'Split payment', 5, 1, 5) MATCHING (ID_REG)",
            // 1 sales invoice, 2 purchase invoice, 3 credit note, 4 receipts, 5 split payment, 6 giro
            "UPDATE OR INSERT INTO CAUS (ID_CAUS, DESCON, SOGG, REIVA, TNUMDOC, TPAG, ACC) VALUES (1, 'Fattura di vendita', 0, 1, 1, 1, 0) MATCHING (ID_CAUS)",
            "UPDATE OR INSERT INTO CAUS (ID_CAUS, DESCON, SOGG, REIVA, TNUMDOC, TPAG, ACC) VALUES (2, 'Fattura di acquisto', 1, 2, 1, 1, 0) MATCHING (ID_CAUS)",
            "UPDATE OR INSERT INTO CAUS (ID_CAUS, DESCON, SOGG, REIVA, TNUMDOC, TPAG, ACC) VALUES (3, 'Nota di accredito', 0, 1, 1, 1, 1) MATCHING (ID_CAUS)",
            "UPDATE OR INSERT INTO CAUS (ID_CAUS, DESCON, SOGG, REIVA, TNUMDOC, TPAG, ACC) VALUES (4, 'Corrispettivi', 2, 3, 0, 0, 0) MATCHING (ID_CAUS)",
            "UPDATE OR INSERT INTO CAUS (ID_CAUS, DESCON, SOGG, REIVA, TNUMDOC, TPAG, ACC) VALUES (7, 'Fattura split payment', 0, 5, 1, 1, 0) MATCHING (ID_CAUS)",
            "UPDATE OR INSERT INTO CAUS (ID_CAUS, DESCON, SOGG, REIVA, TNUMDOC, TPAG, ACC) VALUES (6, 'Giroconto', 2, 0, 0, 0, 0) MATCHING (ID_CAUS)",
            "UPDATE OR INSERT INTO CAUS (ID_CAUS, DESCON, SOGG, REIVA, TNUMDOC, TPAG, ACC) VALUES (8, 'Pagamento fattura', 2, 0, 1, 1, 0) MATCHING (ID_CAUS)",
            "UPDATE OR INSERT INTO CAUSCOL (ID_CAUSCOL, ID_CAUS, CCO, DA) VALUES (1, 1, '3000xx', 'D') MATCHING (ID_CAUSCOL)",
            "UPDATE OR INSERT INTO CAUSCOL (ID_CAUSCOL, ID_CAUS, CCO, DA) VALUES (2, 1, '580100', 'A') MATCHING (ID_CAUSCOL)",
            "UPDATE OR INSERT INTO CAUSCOL (ID_CAUSCOL, ID_CAUS, CCO, DA) VALUES (3, 1, '260100', 'A') MATCHING (ID_CAUSCOL)",
            "UPDATE OR INSERT INTO CAUSCOL (ID_CAUSCOL, ID_CAUS, CCO, DA) VALUES (4, 2, '7000xx', 'A') MATCHING (ID_CAUSCOL)",
            "UPDATE OR INSERT INTO CAUSCOL (ID_CAUSCOL, ID_CAUS, CCO, DA) VALUES (5, 2, '820100', 'D') MATCHING (ID_CAUSCOL)",
            "UPDATE OR INSERT INTO CAUSCOL (ID_CAUSCOL, ID_CAUS, CCO, DA) VALUES (6, 2, '260200', 'D') MATCHING (ID_CAUSCOL)",
            "UPDATE OR INSERT INTO CAUSCOL (ID_CAUSCOL, ID_CAUS, CCO, DA) VALUES (7, 3, '3000xx', 'A') MATCHING (ID_CAUSCOL)",
            "UPDATE OR INSERT INTO CAUSCOL (ID_CAUSCOL, ID_CAUS, CCO, DA) VALUES (8, 3, '580100', 'D') MATCHING (ID_CAUSCOL)",
            "UPDATE OR INSERT INTO CAUSCOL (ID_CAUSCOL, ID_CAUS, CCO, DA) VALUES (9, 3, '260100', 'D') MATCHING (ID_CAUSCOL)",
            "UPDATE OR INSERT INTO CAUSCOL (ID_CAUSCOL, ID_CAUS, CCO, DA) VALUES (10, 4, '100100', 'D') MATCHING (ID_CAUSCOL)",
            "UPDATE OR INSERT INTO CAUSCOL (ID_CAUSCOL, ID_CAUS, CCO, DA) VALUES (11, 4, '580200', 'A') MATCHING (ID_CAUSCOL)",
            "UPDATE OR INSERT INTO CAUSCOL (ID_CAUSCOL, ID_CAUS, CCO, DA) VALUES (12, 4, '260100', 'A') MATCHING (ID_CAUSCOL)",
            "UPDATE OR INSERT INTO CAUSCOL (ID_CAUSCOL, ID_CAUS, CCO, DA) VALUES (13, 7, '3000xx', 'D') MATCHING (ID_CAUSCOL)",
            "UPDATE OR INSERT INTO CAUSCOL (ID_CAUSCOL, ID_CAUS, CCO, DA) VALUES (14, 7, '580100', 'A') MATCHING (ID_CAUSCOL)",
            "UPDATE OR INSERT INTO CAUSCOL (ID_CAUSCOL, ID_CAUS, CCO, DA) VALUES (15, 7, '260100', 'A') MATCHING (ID_CAUSCOL)",
            "UPDATE OR INSERT INTO CAUSCOL (ID_CAUSCOL, ID_CAUS, CCO, DA) VALUES (16, 8, '7000xx', 'D') MATCHING (ID_CAUSCOL)",
            "UPDATE OR INSERT INTO CAUSCOL (ID_CAUSCOL, ID_CAUS, CCO, DA) VALUES (17, 8, '100100', 'A') MATCHING (ID_CAUSCOL)",
            "INSERT INTO PDC_IT (ID_PDC, CCO, DES) VALUES (9001, '580100', 'Ricavi vendite')",
            "INSERT INTO PDC_IT (ID_PDC, CCO, DES) VALUES (9002, '260100', 'IVA su vendite')",
            "UPDATE OR INSERT INTO PAGAMEN (ID_PAG, PAGAME, RATE, PAGIVA, INIZ_GG, INT_MM) VALUES (1, 'Rimessa diretta', 1, 0, 0, 0) MATCHING (ID_PAG)",
            "UPDATE OR INSERT INTO PAGAMEN (ID_PAG, PAGAME, RATE, PAGIVA, INIZ_GG, INT_MM) VALUES (2, '30-60-90', 3, 0, 30, 1) MATCHING (ID_PAG)",
            "INSERT INTO CCC (ID_CLI, RAG, CCON, PIVA, CFIS, ID_PAG) VALUES (7, 'Rossi', '3000000007', '01234567890', 'RSSMRA80A01H501U', 1)",
            "INSERT INTO FORN (ID_FOR, RAG, CCON, CCO, PIVA, ID_PAG) VALUES (9, 'Bianchi', '7000000009', '820100', '09876543210', 1)",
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
