#pragma once
// Causals for building automatisms on top of the journal's test rows.
#include "app/journal/testing/FixturePN.h"

namespace zelvora::test {

// 20: a purchase on the protocol with five rows, two of them generic suppliers.
// 21: a reverse-charge purchase (supplier, two costs, two VAT rows).
// 22: the self-invoice (customer, revenue, VAT); 23: the VAT transfer.
// 24: an EU purchase (supplier, cost, VAT). Document name 901 is a
// self-invoice (kind 16) with its numbering on.
inline std::vector<std::string> CausaliAutomatismi() {
    return {
            "INSERT INTO PDC_IT (ID_PDC, CCO, DES) VALUES (9011, '820150', 'Acquisti reverse charge')",
            "INSERT INTO PDC_IT (ID_PDC, CCO, DES) VALUES (9012, '820160', 'Acquisti normali')",
            "INSERT INTO PDC_IT (ID_PDC, CCO, DES) VALUES (9013, '980100', 'Ricavi autofattura')",
            "INSERT INTO CAUS (ID_CAUS, DESCON, SOGG, REIVA, TNUMPRO, TNUMDOC, TPAG, ACC) VALUES (20, 'Acquisto cinque righe', 1, 2, 1, 1, 1, 0)",
            "INSERT INTO CAUSCOL (ID_CAUSCOL, ID_CAUS, CCO, DA) VALUES (201, 20, '7000xx', 'A')",
            "INSERT INTO CAUSCOL (ID_CAUSCOL, ID_CAUS, CCO, DA) VALUES (202, 20, '820150', 'D')",
            "INSERT INTO CAUSCOL (ID_CAUSCOL, ID_CAUS, CCO, DA) VALUES (203, 20, '260200', 'D')",
            "INSERT INTO CAUSCOL (ID_CAUSCOL, ID_CAUS, CCO, DA) VALUES (204, 20, '7100xx', 'A')",
            "INSERT INTO CAUSCOL (ID_CAUSCOL, ID_CAUS, CCO, DA) VALUES (205, 20, '820160', 'D')",
            "INSERT INTO CAUS (ID_CAUS, DESCON, SOGG, REIVA, TNUMPRO, TNUMDOC, TPAG, ACC) VALUES (21, 'Acquisto reverse charge', 1, 2, 1, 1, 1, 0)",
            "INSERT INTO CAUSCOL (ID_CAUSCOL, ID_CAUS, CCO, DA) VALUES (211, 21, '7000xx', 'A')",
            "INSERT INTO CAUSCOL (ID_CAUSCOL, ID_CAUS, CCO, DA) VALUES (212, 21, '820150', 'D')",
            "INSERT INTO CAUSCOL (ID_CAUSCOL, ID_CAUS, CCO, DA) VALUES (213, 21, '260200', 'D')",
            "INSERT INTO CAUSCOL (ID_CAUSCOL, ID_CAUS, CCO, DA) VALUES (214, 21, '820160', 'D')",
            "INSERT INTO CAUSCOL (ID_CAUSCOL, ID_CAUS, CCO, DA) VALUES (215, 21, '260200', 'D')",
            "INSERT INTO CAUS (ID_CAUS, DESCON, SOGG, REIVA, TNUMPRO, TNUMDOC, TPAG, ACC) VALUES (22, 'Autofattura', 0, 1, 0, 1, 0, 0)",
            "INSERT INTO CAUSCOL (ID_CAUSCOL, ID_CAUS, CCO, DA) VALUES (221, 22, '3000xx', 'D')",
            "INSERT INTO CAUSCOL (ID_CAUSCOL, ID_CAUS, CCO, DA, ID_IVA) VALUES (222, 22, '980100', 'A', 22)",
            "INSERT INTO CAUSCOL (ID_CAUSCOL, ID_CAUS, CCO, DA) VALUES (223, 22, '260100', 'A')",
            "INSERT INTO CAUS (ID_CAUS, DESCON, SOGG, REIVA, TNUMPRO, TNUMDOC, TPAG, ACC) VALUES (23, 'Giroconto iva autofattura', 2, 0, 0, 0, 0, 0)",
            "INSERT INTO CAUSCOL (ID_CAUSCOL, ID_CAUS, CCO, DA) VALUES (231, 23, '7000xx', 'D')",
            "INSERT INTO CAUSCOL (ID_CAUSCOL, ID_CAUS, CCO, DA) VALUES (232, 23, '3000xx', 'A')",
            "INSERT INTO CAUS (ID_CAUS, DESCON, SOGG, REIVA, TNUMPRO, TNUMDOC, TPAG, ACC) VALUES (24, 'Acquisto Cee', 1, 4, 1, 1, 1, 0)",
            "INSERT INTO CAUSCOL (ID_CAUSCOL, ID_CAUS, CCO, DA) VALUES (241, 24, '7000xx', 'A')",
            "INSERT INTO CAUSCOL (ID_CAUSCOL, ID_CAUS, CCO, DA) VALUES (242, 24, '820150', 'D')",
            "INSERT INTO CAUSCOL (ID_CAUSCOL, ID_CAUS, CCO, DA) VALUES (243, 24, '260200', 'D')",
            "UPDATE OR INSERT INTO NUMERAZIONE (ID_NUM, NUM) VALUES (901, 1) MATCHING (ID_NUM)",
            "UPDATE OR INSERT INTO NOMEDOC (ID_NOMEDOC, NOMEDOC, ID_TIPODOC, ID_NUM) VALUES (901, 'AUTOFATT', 16, 901) MATCHING (ID_NOMEDOC)",
    };
}

}  // namespace zelvora::test
