#pragma once
// An automatism on top of the journal's test rows.
#include "app/journal/testing/FixturePN.h"

namespace zelvora::test {

// The template's row of causal `caus` on account `cco`.
inline std::string RigaCausale(int caus, const char* cco) {
    return "(SELECT ID_CAUSCOL FROM CAUSCOL WHERE ID_CAUS = " + std::to_string(caus) + " AND CCO = '" + cco + "')";
}

// Automatism 901: a purchase invoice of the supplier marker, then its payment,
// on the template's causals.
// Step 1 (causal 6): supplier 7000xx A Tot, cost 910000 D Imp (22 %), VAT 250201 D Iva.
// Step 2 (causal 9, no register): supplier D Tot, bank 420001 A Tot.
inline std::vector<std::string> AutomatismoDiProva() {
    return {
            "INSERT INTO CAUS_W (ID_CAUS_W, CAUS_W, ABILITA, DATA_REGISTRAZIONE) VALUES (901, 'Acquisto pagato', 1, 'Data_Doc')",
            "INSERT INTO CAUSM_MARCATORI (ID_CAUSM_MARCATORI, ID_CAUS_W, ID_CAUSM_TIPO_M, MARCATORE, ALIAS) VALUES (9101, 901, 2, 'Fornitore', 'Fornitore')",
            "INSERT INTO CAUSM_MARCATORI (ID_CAUSM_MARCATORI, ID_CAUS_W, ID_CAUSM_TIPO_M, MARCATORE, ALIAS) VALUES (9102, 901, 5, 'N_Doc', 'N. fattura')",
            "INSERT INTO CAUSM_MARCATORI (ID_CAUSM_MARCATORI, ID_CAUS_W, ID_CAUSM_TIPO_M, MARCATORE, ALIAS) VALUES (9103, 901, 4, 'Data_Doc', 'Data fattura')",
            "INSERT INTO CAUSM_MARCATORI (ID_CAUSM_MARCATORI, ID_CAUS_W, ID_CAUSM_TIPO_M, MARCATORE, ALIAS) VALUES (9104, 901, 6, 'Imp', 'Imponibile')",
            "INSERT INTO CAUSM_MARCATORI (ID_CAUSM_MARCATORI, ID_CAUS_W, ID_CAUSM_TIPO_M, MARCATORE, ALIAS) VALUES (9105, 901, 6, 'Iva', 'Iva')",
            "INSERT INTO CAUSM_MARCATORI (ID_CAUSM_MARCATORI, ID_CAUS_W, ID_CAUSM_TIPO_M, MARCATORE, ALIAS) VALUES (9106, 901, 6, 'Tot', 'Totale')",
            "INSERT INTO CAUSM_MARCATORI (ID_CAUSM_MARCATORI, ID_CAUS_W, ID_CAUSM_TIPO_M, MARCATORE, ALIAS) VALUES (9107, 901, 6, 'Sconto', 'Sconto')",
            "INSERT INTO CAUSM (ID_CAUSM, ID_CAUS_W, ID_CAUS, ORD, SOGGETTO, NDOC, DATDOC) VALUES (9201, 901, 6, 1, 'Fornitore', 'N_Doc', 'Data_Doc')",
            "INSERT INTO CAUSM (ID_CAUSM, ID_CAUS_W, ID_CAUS, ORD, SOGGETTO, NDOC, DATDOC) VALUES (9202, 901, 9, 2, 'Fornitore', 'N_Doc', 'Data_Doc')",
            // The rate the firm set on the cost row in the causals' window.
            "UPDATE CAUSCOL SET ID_IVA = 7 WHERE ID_CAUS = 6 AND CCO = '910000'",
            "INSERT INTO CAUSCOLM (ID_CAUSCOLM, ID_CAUS_W, ID_CAUSM, ID_CAUSCOL, VALORE, SOGGETTO) VALUES (9301, 901, 9201, " + RigaCausale(6, "7000xx") + ", 'Tot', 'Fornitore')",
            "INSERT INTO CAUSCOLM (ID_CAUSCOLM, ID_CAUS_W, ID_CAUSM, ID_CAUSCOL, VALORE) VALUES (9302, 901, 9201, " + RigaCausale(6, "910000") + ", 'Imp')",
            "INSERT INTO CAUSCOLM (ID_CAUSCOLM, ID_CAUS_W, ID_CAUSM, ID_CAUSCOL, VALORE) VALUES (9303, 901, 9201, " + RigaCausale(6, "250201") + ", 'Iva')",
            "INSERT INTO CAUSCOLM (ID_CAUSCOLM, ID_CAUS_W, ID_CAUSM, ID_CAUSCOL, VALORE, SOGGETTO) VALUES (9304, 901, 9202, " + RigaCausale(9, "7000xx") + ", 'Tot', 'Fornitore')",
            "INSERT INTO CAUSCOLM (ID_CAUSCOLM, ID_CAUS_W, ID_CAUSM, ID_CAUSCOL, VALORE) VALUES (9305, 901, 9202, " + RigaCausale(9, "420001") + ", 'Tot')",
    };
}


// Automatism 901 with a third step, the self-invoice of a purchase from abroad
// (TD17): customer 7 (the transitional one) D Tot, revenue 900101 A Imp, VAT
// 250101 A Iva, on the sales register; its document type 9301 numbers "AF" from 5.
// Causal 25 and the name are the firm's own: the program's self-invoice set-up
// is written at its first start, not in the template.
inline std::vector<std::string> AutofatturaDiProva() {
    return {
            "INSERT INTO CAUS (ID_CAUS, DESCON, SOGG, REIVA, TNUMDOC, TPAG, ACC, ID_NUM) VALUES (25, 'Autofattura estero', 0, 1, 1, 0, 0, 17)",
            "INSERT INTO CAUSCOL (ID_CAUSCOL, ID_CAUS, CCO, DA) VALUES (251, 25, '3000xx', 'D')",
            "INSERT INTO CAUSCOL (ID_CAUSCOL, ID_CAUS, CCO, DA, ID_IVA) VALUES (252, 25, '900101', 'A', 7)",
            "INSERT INTO CAUSCOL (ID_CAUSCOL, ID_CAUS, CCO, DA) VALUES (253, 25, '250101', 'A')",
            "INSERT INTO NUMERAZIONE (ID_NUM, NUM, CAR, PRE_POST) VALUES (9301, 5, 'AF', 0)",
            "INSERT INTO NOMEDOC (ID_NOMEDOC, NOMEDOC, ID_TIPODOC, ID_NUM) VALUES (9301, 'AUTOFATT.TD17', 16, 9301)",
            "INSERT INTO CAUSM_MARCATORI (ID_CAUSM_MARCATORI, ID_CAUS_W, ID_CAUSM_TIPO_M, MARCATORE, ALIAS, VALORE) VALUES (9108, 901, 1, 'Cliente', 'Cliente transitorio', '7')",
            "INSERT INTO CAUSM_MARCATORI (ID_CAUSM_MARCATORI, ID_CAUS_W, ID_CAUSM_TIPO_M, MARCATORE, ALIAS) VALUES (9109, 901, 5, 'N_Doc1', 'N. autofattura')",
            "INSERT INTO CAUSM (ID_CAUSM, ID_CAUS_W, ID_CAUS, ORD, AUTOFATTURA, ID_NOMEDOC, SOGGETTO, NDOC, DATDOC) VALUES (9203, 901, 25, 3, 1, 9301, 'Cliente', 'N_Doc1', 'Data_Doc')",
            "INSERT INTO CAUSCOLM (ID_CAUSCOLM, ID_CAUS_W, ID_CAUSM, ID_CAUSCOL, VALORE, SOGGETTO) VALUES (9306, 901, 9203, 251, 'Tot', 'Cliente')",
            "INSERT INTO CAUSCOLM (ID_CAUSCOLM, ID_CAUS_W, ID_CAUSM, ID_CAUSCOL, VALORE) VALUES (9307, 901, 9203, 252, 'Imp')",
            "INSERT INTO CAUSCOLM (ID_CAUSCOLM, ID_CAUS_W, ID_CAUSM, ID_CAUSCOL, VALORE) VALUES (9308, 901, 9203, 253, 'Iva')",
    };
}

}  // namespace zelvora::test
