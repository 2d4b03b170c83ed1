#pragma once
// Causals for building automatisms on top of the journal's test rows.
#include "app/journal/testing/FixturePN.h"

namespace zelvora::test {

// The firm's own causals for its automatisms (made in "Causali contabili"), on
// the template's accounts: 911000 services and 910000 goods bought, 900201 the
// self-invoice's revenue, 250201 and 250101 VAT.
// 40: a purchase on the protocol with five rows, two of them generic suppliers.
// 41: a reverse-charge purchase (supplier, two costs, two VAT rows).
// 42: the self-invoice (customer, revenue, VAT); 43: the VAT transfer.
// 44: an EU purchase (supplier, cost, VAT). Document name 901 is the firm's own
// self-invoice (kind 16) with its numbering on: the names the program writes for
// it at its first start are not in the template.
inline std::vector<std::string> CausaliAutomatismi() {
    return {
            "INSERT INTO CAUS (ID_CAUS, DESCON, SOGG, REIVA, TNUMPRO, TNUMDOC, TPAG, ACC) VALUES (40, 'Acquisto cinque righe', 1, 2, 1, 1, 1, 0)",
            "INSERT INTO CAUSCOL (ID_CAUSCOL, ID_CAUS, CCO, DA) VALUES (201, 40, '7000xx', 'A')",
            "INSERT INTO CAUSCOL (ID_CAUSCOL, ID_CAUS, CCO, DA) VALUES (202, 40, '911000', 'D')",
            "INSERT INTO CAUSCOL (ID_CAUSCOL, ID_CAUS, CCO, DA) VALUES (203, 40, '250201', 'D')",
            "INSERT INTO CAUSCOL (ID_CAUSCOL, ID_CAUS, CCO, DA) VALUES (204, 40, '7100xx', 'A')",
            "INSERT INTO CAUSCOL (ID_CAUSCOL, ID_CAUS, CCO, DA) VALUES (205, 40, '910000', 'D')",
            "INSERT INTO CAUS (ID_CAUS, DESCON, SOGG, REIVA, TNUMPRO, TNUMDOC, TPAG, ACC) VALUES (41, 'Acquisto reverse charge', 1, 2, 1, 1, 1, 0)",
            "INSERT INTO CAUSCOL (ID_CAUSCOL, ID_CAUS, CCO, DA) VALUES (211, 41, '7000xx', 'A')",
            "INSERT INTO CAUSCOL (ID_CAUSCOL, ID_CAUS, CCO, DA) VALUES (212, 41, '911000', 'D')",
            "INSERT INTO CAUSCOL (ID_CAUSCOL, ID_CAUS, CCO, DA) VALUES (213, 41, '250201', 'D')",
            "INSERT INTO CAUSCOL (ID_CAUSCOL, ID_CAUS, CCO, DA) VALUES (214, 41, '910000', 'D')",
            "INSERT INTO CAUSCOL (ID_CAUSCOL, ID_CAUS, CCO, DA) VALUES (215, 41, '250201', 'D')",
            "INSERT INTO CAUS (ID_CAUS, DESCON, SOGG, REIVA, TNUMPRO, TNUMDOC, TPAG, ACC) VALUES (42, 'Autofattura', 0, 1, 0, 1, 0, 0)",
            "INSERT INTO CAUSCOL (ID_CAUSCOL, ID_CAUS, CCO, DA) VALUES (221, 42, '3000xx', 'D')",
            "INSERT INTO CAUSCOL (ID_CAUSCOL, ID_CAUS, CCO, DA, ID_IVA) VALUES (222, 42, '900201', 'A', 7)",
            "INSERT INTO CAUSCOL (ID_CAUSCOL, ID_CAUS, CCO, DA) VALUES (223, 42, '250101', 'A')",
            "INSERT INTO CAUS (ID_CAUS, DESCON, SOGG, REIVA, TNUMPRO, TNUMDOC, TPAG, ACC) VALUES (43, 'Giroconto iva autofattura', 2, 0, 0, 0, 0, 0)",
            "INSERT INTO CAUSCOL (ID_CAUSCOL, ID_CAUS, CCO, DA) VALUES (231, 43, '7000xx', 'D')",
            "INSERT INTO CAUSCOL (ID_CAUSCOL, ID_CAUS, CCO, DA) VALUES (232, 43, '3000xx', 'A')",
            "INSERT INTO CAUS (ID_CAUS, DESCON, SOGG, REIVA, TNUMPRO, TNUMDOC, TPAG, ACC) VALUES (44, 'Acquisto Cee', 1, 4, 1, 1, 1, 0)",
            "INSERT INTO CAUSCOL (ID_CAUSCOL, ID_CAUS, CCO, DA) VALUES (241, 44, '7000xx', 'A')",
            "INSERT INTO CAUSCOL (ID_CAUSCOL, ID_CAUS, CCO, DA) VALUES (242, 44, '911000', 'D')",
            "INSERT INTO CAUSCOL (ID_CAUSCOL, ID_CAUS, CCO, DA) VALUES (243, 44, '250201', 'D')",
            "INSERT INTO NUMERAZIONE (ID_NUM, NUM) VALUES (901, 1)",
            "INSERT INTO NOMEDOC (ID_NOMEDOC, NOMEDOC, ID_TIPODOC, ID_NUM) VALUES (901, 'AUTOFATT', 16, 901)",
    };
}

}  // namespace zelvora::test
