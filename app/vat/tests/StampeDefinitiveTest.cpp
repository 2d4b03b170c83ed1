// The final prints' pages on a copy of the template: the rows generated for the
// fiscal year, the page chain of both settlement numberings, the enabling of the
// next rows, a new year restarting at page 1, and a refused journal update that
// leaves the row printable.
#include <gtest/gtest.h>

#include "app/records/testing/Fixture.h"
#include "app/vat/U_StampeDefinitive.h"
#include "platform/db/Statement.h"
#include "platform/db/Transaction.h"

namespace {

using zel::EncodeDate;
using zelvora::TRigaPagine;

// Follows the page numbers of the final VAT prints from generation through confirmation to repair.
// Genera creates the page rows for 2025, Conferma records the last page of a print, and Righe and
// Riga read the rows back so that the tests can check the starts and enablings passed on to later
// rows. The journal entries inserted in SetUp decide which registers get a row in which month.
// Genera must come before Conferma where the numbering options matter, since it stores them in o_
// for the later calls.
class StampeDefinitive : public zelvora::test::RecordTest {
protected:
    void SetUp() override {
        RecordTest::SetUp();
        Esegui({
            // The template's sales (1) and purchases (2) registers, and two sales registers the firm
            // set up itself: one on its own protocol, one printed with register 1.
            "INSERT INTO REGISTRI_IVA (ID_REG, REGISTRO, TIPO, NPROT, P_NPROT) VALUES (95, 'Vendite marzo', 2, 1, 95)",
            "INSERT INTO REGISTRI_IVA (ID_REG, REGISTRO, TIPO, NPROT, P_NPROT) VALUES (96, 'Vendite bis', 2, 1, 1)",
            "INSERT INTO PN (ID_PN, NREG, DATREG, RIVA, NPROT) VALUES (9001, 1, '2025-01-15', 1, 1)",
            "INSERT INTO PN (ID_PN, NREG, DATREG, RIVA, NPROT) VALUES (9002, 2, '2025-01-20', 96, 1)",
            "INSERT INTO PN (ID_PN, NREG, DATREG, RIVA, NPROT) VALUES (9003, 3, '2025-01-22', 2, 1)",
            "INSERT INTO PN (ID_PN, NREG, DATREG, RIVA, NPROT) VALUES (9004, 4, '2025-02-03', 1, 2)",
            "INSERT INTO PN (ID_PN, NREG, DATREG, RIVA, NPROT) VALUES (9005, 5, '2025-03-03', 95, 1)",
            "INSERT INTO PN (ID_PN, NREG, DATREG, RIVA, NPROT) VALUES (9006, 6, '2025-03-04', 1, 3)",
        });
    }
    // The options are, in order, the periodicity of the registers, that of the settlement, and the
    // settlement's numbering: 0 gives it pages of its own, 1 appends it to register 1.
    void Genera(const zelvora::TOpzioniPagine& o) {
        o_ = o;
        const auto mesi = zelvora::CalcolaEsercizioMesi(EncodeDate(2025, 1, 1), EncodeDate(2025, 12, 31), false, 15);
        zelvora::UnitaDiLavoro(dati, [&](zel::db::Transaction& tr) { zelvora::GeneraPagine(tr, mesi, o); });
    }
    std::vector<TRigaPagine> Righe() {
        std::vector<TRigaPagine> v;
        zelvora::Lettura(dati, [&](zel::db::Transaction& tr) { v = zelvora::LeggiPagine(tr); });
        return v;
    }
    // Matches the month in which the period starts and ignores the year, so a quarterly row is
    // found under its first month. When nothing matches, the test is marked as failed but goes on
    // with an empty row.
    TRigaPagine Riga(int reg, int mese) {
        for (const TRigaPagine& r : Righe())
            if (r.ID_REG == reg && zel::MonthOf(r.DAL) == mese) return r;
        ADD_FAILURE() << "no row " << reg << " month " << mese;
        return {};
    }
    void Conferma(int reg, int mese, int ultima) {
        // The row's ID is looked up in a separate read before the unit of work that confirms the
        // print begins.
        const int id = Riga(reg, mese).ID;
        zelvora::UnitaDiLavoro(dati, [&](zel::db::Transaction& tr) { zelvora::ConfermaStampaDefinitiva(tr, id, ultima, o_); });
    }
    zelvora::TOpzioniPagine o_;
};

TEST_F(StampeDefinitive, RowsOfTheYearStartEachRegisterOnItsFirstPeriodAndAreGeneratedOnce) {
    Genera({"M", "M", 0});
    struct Atteso {
        int reg, mese, inizio, abilita;
    };
    // A register has a row only in months where it has entries, so register 2 appears in January
    // alone. Register 96 has none because it is printed with register 1. A start of 0 means that
    // the page is not known yet: only a register's first row begins at 1. The settlement, 999, is
    // not enabled until its registers are printed.
    const Atteso attesi[] = {{1, 1, 1, 1}, {2, 1, 1, 1}, {999, 1, 1, 0}, {1, 2, 0, 0}, {999, 2, 0, 0},
                             {1, 3, 0, 0}, {95, 3, 1, 0}, {999, 3, 0, 0}};
    const std::vector<TRigaPagine> righe = Righe();
    ASSERT_EQ(righe.size(), std::size(attesi));
    for (std::size_t i = 0; i < righe.size(); ++i) {
        EXPECT_EQ(righe[i].ID_REG, attesi[i].reg) << i;
        EXPECT_EQ(zel::MonthOf(righe[i].DAL), attesi[i].mese) << i;
        EXPECT_EQ(righe[i].INIZIO_PAG, attesi[i].inizio) << i;
        EXPECT_EQ(righe[i].ABILITA, attesi[i].abilita) << i;
        EXPECT_EQ(righe[i].ANNO, 2025);
    }
    EXPECT_EQ(righe[0].REGISTRO, "Registro IVA vendite");
    EXPECT_EQ(righe[2].REGISTRO, "LIQUIDAZIONE");
    EXPECT_EQ(righe[2].PERIODO, "Gennaio");
    EXPECT_EQ(righe[7].GRUPPO, 3);
    EXPECT_EQ(zelvora::PulsantiStampa(righe[0]), zelvora::TPulsantiStampa::Stampa);
    EXPECT_EQ(zelvora::PulsantiStampa(righe[2]), zelvora::TPulsantiStampa::Disabilitata);
    // Generating again must add nothing: the count stays at eight.
    Genera({"M", "M", 0});
    EXPECT_EQ(Righe().size(), std::size(attesi));
}

TEST_F(StampeDefinitive, AppendedToSalesOneTheSettlementContinuesRegisterOnesPages) {
    Genera({"M", "M", 1});
    // Not 1 as with its own numbering: the settlement has to wait for the last page of register 1.
    EXPECT_EQ(Riga(999, 1).INIZIO_PAG, 0);
    Conferma(1, 1, 12);
    const TRigaPagine r = Riga(1, 1);
    EXPECT_EQ(r.DEFINITIVO, 1);
    EXPECT_EQ(r.FINE_PAG, 12);
    EXPECT_EQ(zelvora::PulsantiStampa(r), zelvora::TPulsantiStampa::Ristampa);
    // Register 1 ended on page 12, so the settlement goes on from 13.
    EXPECT_EQ(Riga(999, 1).INIZIO_PAG, 13);
    // A second confirmation of the same print (two previews open) is refused.
    EXPECT_THROW(Conferma(1, 1, 20), std::runtime_error);
    EXPECT_EQ(Riga(999, 1).INIZIO_PAG, 13);
    // Both registers printed together under register 1; the purchases are still due.
    EXPECT_EQ(Testo("SELECT LIST(STAMIVA, '') FROM (SELECT STAMIVA FROM PN WHERE ID_PN BETWEEN 9001 AND 9006 ORDER BY ID_PN)"), "110000");
    EXPECT_EQ(Riga(999, 1).ABILITA, 0);
    Conferma(2, 1, 3);
    EXPECT_EQ(Riga(999, 1).ABILITA, 1);
    Conferma(999, 1, 14);
    // The chain returns to the register: the settlement ended on page 14, so February starts at
    // 15.
    EXPECT_EQ(Riga(1, 2).INIZIO_PAG, 15);
    EXPECT_EQ(Riga(1, 2).ABILITA, 1);
    EXPECT_EQ(Riga(999, 2).ABILITA, 0);
    // One digit for each entry, in ID order. The settlement takes the three January entries from 1
    // to 2, the purchase included, while the three later entries stay at 0.
    EXPECT_EQ(Testo("SELECT LIST(STAMIVA, '') FROM (SELECT STAMIVA FROM PN WHERE ID_PN BETWEEN 9001 AND 9006 ORDER BY ID_PN)"), "222000");
}

TEST_F(StampeDefinitive, OwnNumberingChainsEachRegisterAndTheSettlementApart) {
    Genera({"M", "M", 0});
    Conferma(1, 1, 12);
    EXPECT_EQ(Riga(1, 2).INIZIO_PAG, 13);
    EXPECT_EQ(Riga(999, 1).INIZIO_PAG, 1);
    Conferma(2, 1, 2);
    Conferma(999, 1, 1);
    EXPECT_EQ(Riga(999, 2).INIZIO_PAG, 2);
    // Confirming the settlement moves only its own chain, so register 1 keeps the 13 that follows
    // its page 12.
    EXPECT_EQ(Riga(1, 2).INIZIO_PAG, 13);
    // After the year's last settlement no later period exists: nothing else is enabled.
    Esegui({"UPDATE REGISTRI_IVA_PAGINE SET DEFINITIVO = 1 WHERE ID_REG <> 999",
            "UPDATE REGISTRI_IVA_PAGINE SET DEFINITIVO = 1 WHERE EXTRACT(MONTH FROM DAL) = 2 AND ID_REG = 999"});
    // The March settlement is now the only row not yet final, so its confirmation has no successor
    // to enable.
    Conferma(999, 3, 4);
    EXPECT_EQ(Intero("SELECT COUNT(*) FROM REGISTRI_IVA_PAGINE WHERE ABILITA = 1 AND DEFINITIVO = 0"), 0);
}

TEST_F(StampeDefinitive, ANewYearRestartsAtPageOne) {
    Esegui({"INSERT INTO REGISTRI_IVA_PAGINE (ID_REG, PERIODO, DAL, AL, P, ANNO, INIZIO_PAG, ABILITA) VALUES (1, 'Dicembre', '2024-12-01', '2024-12-31', 6, 2024, 40, 1)",
            "INSERT INTO REGISTRI_IVA_PAGINE (ID_REG, PERIODO, DAL, AL, P, ANNO, INIZIO_PAG, ABILITA) VALUES (1, 'Gennaio', '2025-01-01', '2025-01-31', 7, 2025, 0, 0)"});
    // December ends on page 44, yet January must not start at 45, because its row belongs to 2025
    // and the December row to 2024.
    Conferma(1, 12, 44);
    EXPECT_EQ(Riga(1, 1).INIZIO_PAG, 1);
}

TEST_F(StampeDefinitive, DifferentPeriodicitiesEnableTheNextGroupAndTheQuarterAfterItsMonths) {
    Genera({"M", "T", 0});
    // The quarterly settlement has a single row for January to March, found under January.
    const TRigaPagine q1 = Riga(999, 1);
    EXPECT_EQ(zel::MonthOf(q1.AL), 3);
    Conferma(1, 1, 2);
    Conferma(2, 1, 1);
    // February opens as soon as both January registers are printed, without waiting for the
    // quarterly settlement.
    EXPECT_EQ(Riga(1, 2).ABILITA, 1);
    Conferma(1, 2, 3);
    EXPECT_EQ(Riga(1, 3).ABILITA, 1);
    EXPECT_EQ(Riga(95, 3).ABILITA, 1);
    EXPECT_EQ(Riga(999, 1).ABILITA, 0) << "March is not printed yet";
    Conferma(1, 3, 4);
    Conferma(95, 3, 1);
    EXPECT_EQ(Riga(999, 1).ABILITA, 1);
}

TEST_F(StampeDefinitive, ARefusedJournalUpdateLeavesTheRowAsItWas) {
    Genera({"M", "M", 0});
    Esegui({"CREATE EXCEPTION E_PROVA_STAMIVA 'registro bloccato'"});
    // Makes the journal update fail midway through a confirmation by refusing the change of
    // STAMIVA to 1. The exception has to exist first, because the trigger names it.
    Esegui({"CREATE TRIGGER T_PROVA_STAMIVA FOR PN BEFORE UPDATE AS BEGIN IF (NEW.STAMIVA = 1) THEN EXCEPTION E_PROVA_STAMIVA; END"});
    EXPECT_THROW(Conferma(1, 1, 12), std::exception);
    const TRigaPagine r = Riga(1, 1);
    // The page row and the journal must change together: otherwise the print would count as final
    // while its entries were still unmarked.
    EXPECT_EQ(r.DEFINITIVO, 0);
    EXPECT_EQ(r.FINE_PAG, 0);
    // The start passed on to February is undone as well; a successful confirmation would have made
    // it 13.
    EXPECT_EQ(Riga(1, 2).INIZIO_PAG, 0);
    EXPECT_EQ(zelvora::PulsantiStampa(r), zelvora::TPulsantiStampa::Stampa);
}

}  // namespace

namespace {

TEST_F(StampeDefinitive, RepairStartsTheNextPeriodAfterEachRegistersLastFinalPage) {
    Genera({"M", "M", 0});
    Conferma(1, 1, 12);
    Conferma(2, 1, 3);
    Conferma(999, 1, 1);
    // The chain broken by hand: February lost its pages and its enabling.
    Esegui({"UPDATE REGISTRI_IVA_PAGINE SET INIZIO_PAG = 0, ABILITA = 0 WHERE EXTRACT(MONTH FROM DAL) = 2"});
    // The repair needs the same options as the generation, since they decide which chain the
    // settlement follows.
    zelvora::UnitaDiLavoro(dati, [&](zel::db::Transaction& tr) { zelvora::SistemaPagine(tr, o_); });
    // Rebuilt from January's final pages: 12 + 1 for register 1 and, below, 1 + 1 for the
    // settlement.
    EXPECT_EQ(Riga(1, 2).INIZIO_PAG, 13);
    EXPECT_EQ(Riga(1, 2).ABILITA, 1);
    EXPECT_EQ(Riga(999, 2).INIZIO_PAG, 2);
    EXPECT_EQ(Riga(999, 2).ABILITA, 0) << "its register is not printed yet";
    EXPECT_EQ(Riga(1, 3).INIZIO_PAG, 0) << "later periods wait for the chain";
}

}  // namespace
