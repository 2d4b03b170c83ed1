#pragma once
// Deferred invoices for the discount check: two whose rows already carry the
// customer's 5 % while the head discounts again (listed), and one of each kind
// the check must leave alone. Inserted by the tests on a template copy.
#include <string>
#include <vector>

namespace zelvora::test {

inline std::vector<std::string> FattureScontoDoppio() {
    const auto fattura = [](int id, int tipo, int num, const char* data, const char* scontoC, const char* totSconto,
                            const char* cp) {
        return "INSERT INTO DOCMAST (ID_DOC, ID_TIPODOC, NUMDOC, DATDOC, SCONTO_CLI, SCONTO_CLI_C, SCONTO_CLI_TIPO, "
               "SCONTOC, SCONTO, TOTSCONTO, CP) VALUES (" +
               std::to_string(id) + ", " + std::to_string(tipo) + ", " + std::to_string(num) + ", '" + data +
               "', '5', " + scontoC + ", 0, 0, '5', " + totSconto + ", " + cp + ")";
    };
    const auto riga = [](int id, int fattura, const char* scontoCal) {
        return "INSERT INTO DOCDET (ID_DOCDET, ID_DOC, ID_FATT, ID_AAA, MEMO, QUANTITA, PREZZO, SCONTOCAL) VALUES (" +
               std::to_string(id) + ", " + std::to_string(fattura) + ", " + std::to_string(fattura) +
               ", -1, 'riga', 1, 100, " + scontoCal + ")";
    };
    return {
        fattura(201, 10, 5, "2026-03-31", "5", "4.75", "0"),  // listed
        riga(2011, 201, "5"),
        fattura(202, 10, 6, "2026-03-31", "5", "9.50", "null"),  // listed: CP never set
        riga(2021, 202, "0"),
        riga(2022, 202, "5"),
        fattura(203, 10, 7, "2026-03-31", "5", "4.75", "99"),  // already taken as correct
        riga(2031, 203, "5"),
        fattura(204, 10, 8, "2026-03-31", "5", "4.75", "0"),  // the rows carry another rate
        riga(2041, 204, "3"),
        fattura(205, 10, 9, "2026-03-31", "5", "0", "0"),  // no head discount
        riga(2051, 205, "5"),
        fattura(206, 3, 10, "2026-03-31", "5", "4.75", "0"),  // an immediate invoice
        riga(2061, 206, "5"),
        fattura(207, 10, 11, "2026-03-31", "0", "4.75", "0"),  // the customer has no discount
        riga(2071, 207, "0"),
    };
}

}  // namespace zelvora::test
