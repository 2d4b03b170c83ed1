// Cash-basis VAT check: collections of a VAT register without VAT lines, and the
// recomputation of their lines from the due date they paid, on a template company.
#include <gtest/gtest.h>

#include "app/journal/U_ControlloIncassiIvaPerCassa.h"
#include "app/journal/testing/FixturePN.h"
#include "platform/db/Statement.h"

namespace zelvora::test {
namespace {

// Puts one collection, entry 701, through the search for missing VAT lines and their
// recomputation, and checks which list of the result it ends in: recomputed, skipped or without a
// due date. SetUp ties the entry to two invoices through the due dates it paid, and that link is
// what the recomputation starts from. Righe then shows whether VAT lines were really written, and
// a second search whether the entry still counts as an error.
class ControlloIncassiIvaPerCassa : public JournalTest {
protected:
    void SetUp() override {
        JournalTest::SetUp();
        // The template's VAT 7 (22 %) and 10 (4 %). Invoice 700 at two rates, 174.00 in one due date, collected by entry 701 whose
        // VAT lines are missing; entry 701 also paid a second due date of invoice 720.
        Esegui({
            "INSERT INTO PN (ID_PN, NREG, DATREG, ID_CAUS, TSOGG, NSOGG, RIVA, IVA_PER_CASSA) VALUES (700, 1, '2024-02-01', 1, 0, 7, 1, 1)",
            "INSERT INTO REIV (ID_REIV, ID_PN, ID_IVA, IMPONIBILE, IMPOSTA, IMPORTO) VALUES (700, 700, 7, 100, 22, 122)",
            "INSERT INTO REIV (ID_REIV, ID_PN, ID_IVA, IMPONIBILE, IMPOSTA, IMPORTO) VALUES (701, 700, 10, 50, 2, 52)",
            "INSERT INTO PN (ID_PN, NREG, DATREG, ID_CAUS, TSOGG, NSOGG, RIVA, IVA_PER_CASSA) VALUES (720, 2, '2024-02-02', 1, 0, 7, 1, 1)",
            "INSERT INTO REIV (ID_REIV, ID_PN, ID_IVA, IMPONIBILE, IMPOSTA, IMPORTO) VALUES (720, 720, 7, 10, 2.2, 12.2)",
            "INSERT INTO PN (ID_PN, NREG, DATREG, ID_CAUS, TSOGG, NSOGG, RIVA) VALUES (701, 3, '2024-03-01', 8, 0, 7, 1)",
        });
        // 174 is 122 + 52, the whole of invoice 700, so the rebuilt lines must equal the invoice's
        // own.
        Scadenza(1, 700, "174", 701);
        Scadenza(2, 720, "12.2", 701);
    }
    // Adds a paid due date: idPn is the invoice it belongs to, pagataDa the entry that paid it.
    // The amount is passed as text and goes into the SQL as written.
    void Scadenza(int id, int idPn, const char* impor, int pagataDa) {
        Esegui({"INSERT INTO SCADFA (ID_SCADFA, ID_PN, ANNO, SCAD, PAGATO, CF, IMPOR, ID_CHI, NDOC, ID_PAG, ID_PN_SCADFA) "
                "VALUES (" + std::to_string(id) + ", " + std::to_string(idPn) + ", 0, '2024-03-01', 1, 0, " + impor +
                ", 7, 'F" + std::to_string(id) + "', 1, " + std::to_string(pagataDa) + ")"});
    }
    // Writes the VAT lines of an entry as rate:taxable/tax/total, ordered by rate key, each
    // followed by a space; the expected strings therefore end in one. An entry without lines gives
    // an empty string.
    std::string Righe(int idPn) {
        std::string s;
        Lettura(dati, [&](zel::db::Transaction& tr) {
            zel::db::Statement st(tr, "Select ID_IVA, IMPONIBILE, IMPOSTA, IMPORTO From REIV Where ID_PN = :P Order By ID_IVA");
            st.Set("P", idPn);
            while (st.Next())
                s += std::to_string(st.GetInt64(0)) + ":" + st.GetCurrency(1).ToFixed(2) + "/" +
                     st.GetCurrency(2).ToFixed(2) + "/" + st.GetCurrency(3).ToFixed(2) + " ";
        });
        return s;
    }
};

TEST_F(ControlloIncassiIvaPerCassa, TheFirstPaidDueDateRebuildsBothRatesAndTheEntryLeavesTheList) {
    EXPECT_EQ(CercaErroriIvaPerCassa(dati), std::vector<int>{701});
    const auto scad = ScadenzePagateDa(dati, 701);
    // An assertion that stops the test, because the next check reads the first element.
    ASSERT_EQ(scad.size(), 2u);
    EXPECT_EQ(scad[0].ID_PN, 700);
    const TEsitoRicalcoloIva e = RigeneraRegistroIvaPerCassa(dati, 0, nullptr, {701});
    EXPECT_EQ(e.Ricalcolate, std::vector<int>{701});
    EXPECT_TRUE(e.Saltate.empty());
    // Invoice 720 adds nothing here: had its due date counted too, rate 7 would show 110.00 and
    // 24.20.
    EXPECT_EQ(Righe(701), "7:100.00/22.00/122.00 10:50.00/2.00/52.00 ");
    EXPECT_TRUE(CercaErroriIvaPerCassa(dati).empty());
}

TEST_F(ControlloIncassiIvaPerCassa, PrintedOrLockedEntriesAreListedAndKeepTheirLines) {
    for (const char* colonna : {"STAMPATO", "STAMIVA", "BLOCCO"}) {
        SCOPED_TRACE(colonna);
        // All three flags are cleared first, so each round shows that one flag alone is enough to
        // hold the entry back.
        Esegui({"UPDATE PN SET STAMPATO = 0, STAMIVA = 0, BLOCCO = 0 WHERE ID_PN = 701",
                std::string("UPDATE PN SET ") + colonna + " = 1 WHERE ID_PN = 701"});
        const TEsitoRicalcoloIva e = RigeneraRegistroIvaPerCassa(dati, 0, nullptr, {701});
        EXPECT_TRUE(e.Ricalcolate.empty());
        // Skipped entries are named by their registration number, 3, not by their key 701.
        EXPECT_EQ(e.Saltate, std::vector<std::string>{"N°reg 3"});
        EXPECT_EQ(Righe(701), "");
        // The entry still has no VAT lines, so the search goes on reporting it.
        EXPECT_EQ(CercaErroriIvaPerCassa(dati), std::vector<int>{701});
    }
}

TEST_F(ControlloIncassiIvaPerCassa, AnEntryThatPaidNoDueDateIsListedAndNothingIsWritten) {
    Esegui({"DELETE FROM SCADFA"});
    const TEsitoRicalcoloIva e = RigeneraRegistroIvaPerCassa(dati, 0, nullptr, {701});
    // A missing due date has its own list, apart from the entries skipped for a flag.
    EXPECT_EQ(e.SenzaScadenza, std::vector<std::string>{"N°reg 3"});
    EXPECT_EQ(Righe(701), "");
}

}  // namespace
}  // namespace zelvora::test
