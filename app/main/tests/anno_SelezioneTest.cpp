// The program's own run on a company with two fiscal years: "Selezione anno"
// lists the twenty folders, only the two databases that open can be chosen,
// ">>>>" reconnects the program to the year picked (caption, "Crea il nuovo
// anno", the past-year flag) and back; a year that no longer opens leaves the
// program on the year it had.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "app/core/U_GlobaliZel.h"
#include "app/main/windows/U_AvvioDati.h"
#include "app/core/windows/U_Main.h"
#include "app/core/windows/U_Messaggi.h"
#include "app/core/windows/U_RegistroFinestre.h"
#include "app/main/tests/DueAnniDiProva.h"
#include "app/main/tests/InstallazioneDiProva.h"
#include "app/main/windows/Programma.h"
#include "app/vat/windows/U_SelezioneAnno.h"
#include "platform/db/Connection.h"
#include "platform/db/Statement.h"
#include "platform/db/Transaction.h"
#include "platform/ui/StdCtrls.h"
#include "testing/TempDir.h"

namespace {

namespace fs = std::filesystem;
using namespace zelvora;
using namespace zel::ui;

// Drives the year window inside a running program whose company has two databases. SetUp gives the
// two files different start and end dates before any program runs, so InizioAperto can tell from
// the start date alone which file the main connection reads. Each test hands Programma a lambda
// that opens the window through Apri, clicks in the ">>>>" column and then compares the folder
// index, the connection and the state of the main form. The first test moves to the other year and
// back, the second takes a database away while the window is open.
class SelezioneAnno : public prova::DueAnni {
protected:
    void SetUp() override {
        DueAnni::SetUp();
        Esercizio(db, "01/01/2024", "31/12/2024");
        Esercizio(anno1, "01/01/2023", "31/12/2023");
    }
    // Row 8 of APP holds the start of the year and row 82 its end, both as text. These are plain
    // updates: a database without those rows would stay unchanged and raise no error here.
    static void Esercizio(const fs::path& f, const std::string& inizio, const std::string& fine) {
        zel::db::Connection c(prova::ParametriDb(f));
        zel::db::Transaction tr(c);
        for (auto [id, v] : {std::pair{8, inizio}, std::pair{82, fine}}) {
            zel::db::Statement st(tr, "UPDATE APP SET VARIE = :V WHERE ID = :ID");
            st.Set("V", v);
            st.Set("ID", id);
            st.Execute();
        }
        tr.Commit();
    }
    // The start of the year the main connection reads.
    static std::string InizioAperto(TAvvioDati& dati) {
        zel::db::Transaction tr(dati.Dati.Connessione(), zel::db::TransactionAccess::ReadOnly);
        zel::db::Statement st(tr, "SELECT VARIE FROM APP WHERE ID = 8");
        // With no row 8 the result is a text that equals no date, so the comparison in the test
        // fails and shows why.
        return st.Next() ? st.GetString(0) : std::string("<nessuna>");
    }
    // Gives null when no such window is registered or it has another type, so callers assert on
    // the result before using it.
    static TFSelezioneAnno* Apri(TFormMain& main) {
        main.ApriFinestraNew("FSelezioneAnno");
        return dynamic_cast<TFSelezioneAnno*>(IstanzaFinestra("TFSelezioneAnno"));
    }
};

TEST_F(SelezioneAnno, OnlyTheYearsThatOpenCanBeChosenAndTheProgramMovesToThePickedYearAndBack) {
    // A failed ASSERT inside the lambda leaves only the lambda, not the test body: the check of
    // the messages at the end still runs.
    ASSERT_TRUE(Programma([&](TAvvioDati& dati, TFormMain& main) {
        ASSERT_EQ(InizioAperto(dati), "01/01/2024");
        TFSelezioneAnno* f = Apri(main);
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(f->Caption(), "Selezione Anno");
        TDBGrid& g = *f->cxGAnni;
        ASSERT_EQ(g.RowCount(), 20);
        const int passa = TFSelezioneAnno::ColonnaPassa;
        EXPECT_EQ(g.CellText(0, 0), "Dati");
        EXPECT_EQ(g.CellText(0, passa), ">>>>");
        EXPECT_EQ(g.CellText(1, 0), "Anno1");
        EXPECT_EQ(g.CellText(1, passa), ">>>>");
        EXPECT_EQ(g.CellText(1, 3), "01/01/2023");
        EXPECT_EQ(g.CellText(1, 4), "31/12/2023");
        // Rows 2 to 19 are the eighteen folders without a database: the name carries the row
        // number, while the dates and the button stay blank.
        for (int r = 2; r < 20; ++r) {
            EXPECT_EQ(g.CellText(r, 0), "Anno" + std::to_string(r));
            EXPECT_EQ(g.CellText(r, passa), "") << r;
            EXPECT_EQ(g.CellText(r, 2), "") << r;
        }
        // Kept as a sample instead of a fixed colour: after the move row 1 must show this same
        // style and row 0 must not.
        const TCellStyle aperto = g.CellStyle(0, 2);
        EXPECT_NE(aperto, g.CellStyle(1, 2)) << "the open year stands out";
        EXPECT_EQ(f->st->Caption(),
                  "Attenzione alla riapertura del programma\r\nverranno visualizzati i dati dell'anno contabile con "
                  "inizio: 01/01/2024 e fine: 31/12/2024");

        // A folder without a database offers nothing.
        g.UserCellClick(5, passa);
        EXPECT_EQ(main.VarGlob()->CartellaDati(), cdDati);
        EXPECT_EQ(IstanzaFinestra("TFSelezioneAnno"), f);

        g.UserCellClick(1, passa);
        EXPECT_EQ(main.VarGlob()->CartellaDati(), 1);
        EXPECT_EQ(InizioAperto(dati), "01/01/2023");
        EXPECT_TRUE(dati.Dati.Connected());
        EXPECT_EQ(main.Caption(), "Zelvora 2023");
        EXPECT_TRUE(main.AzP);
        EXPECT_FALSE(main.Azione("CreaAnno")->Enabled());
        EXPECT_FALSE(f->Visible()) << "the window closes";
        // The closed window is freed only while messages are processed, so f can still be read
        // just above. From here on f and the grid reference g are dangling, which is why the later
        // checks go through the f that Apri returns anew.
        Application().ProcessMessages();
        EXPECT_EQ(IstanzaFinestra("TFSelezioneAnno"), nullptr) << "and is freed";

        // The highlight follows the year open when the window opens.
        f = Apri(main);
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(f->cxGAnni->CellStyle(1, 2), aperto);
        EXPECT_NE(f->cxGAnni->CellStyle(0, 2), aperto);
        f->cxGAnni->UserCellClick(0, passa);
        EXPECT_EQ(main.VarGlob()->CartellaDati(), cdDati);
        EXPECT_EQ(InizioAperto(dati), "01/01/2024");
        // Searching backwards from position 0 tests the prefix only: the current year's caption
        // has a dash after the name, the past year's has the year itself.
        EXPECT_EQ(main.Caption().rfind("Zelvora - ", 0), 0u) << main.Caption();
        EXPECT_FALSE(main.AzP);
        EXPECT_TRUE(main.Azione("CreaAnno")->Enabled());
    }));
    // At most the reminder of a year already over, as at start.
    for (const auto& m : risposte->testi)
        if (m.rfind("L'esercizio è terminato", 0) != 0) ADD_FAILURE() << m;
}

TEST_F(SelezioneAnno, AYearThatNoLongerOpensLeavesTheProgramOnItsYear) {
    ASSERT_TRUE(Programma([&](TAvvioDati& dati, TFormMain& main) {
        TFSelezioneAnno* f = Apri(main);
        ASSERT_NE(f, nullptr);
        ASSERT_EQ(f->cxGAnni->CellText(1, TFSelezioneAnno::ColonnaPassa), ">>>>");
        // Renamed only after the grid was filled, so row 1 still offers ">>>>" and the click
        // really tries to connect. Renamed before Apri, the cell would be blank and the failure
        // never reached.
        fs::rename(anno1, anno1.string() + ".via");
        f->cxGAnni->UserCellClick(1, TFSelezioneAnno::ColonnaPassa);
        EXPECT_EQ(main.VarGlob()->CartellaDati(), cdDati);
        EXPECT_TRUE(dati.Dati.Connected());
        // Runs a real query, so the connection is shown to work on the old year and not just to
        // report itself open.
        EXPECT_EQ(InizioAperto(dati), "01/01/2024");
        EXPECT_FALSE(main.AzP);
        EXPECT_TRUE(main.Azione("CreaAnno")->Enabled());
        EXPECT_EQ(IstanzaFinestra("TFSelezioneAnno"), f) << "the window stays";
        bool detto = false;
        for (const auto& t : risposte->testi) detto = detto || t == "Gli archivi dell'anno selezionato non sono accessibili !";
        EXPECT_TRUE(detto);
    }));
}

}  // namespace
