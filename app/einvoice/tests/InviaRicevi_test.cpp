// The rules of the send/receive window on a copy of the template company: the
// urgency of an invoice not sent yet, the export selection
// and the ZIP archive of the selected invoices.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "libs/suite/U_CartelleFE.h"
#include "app/einvoice/S_InviaRicevi.h"
#include "platform/db/Statement.h"
#include "platform/os/Process.h"
#include "testing/CompanyTemplate.h"
#include "testing/TempDir.h"

namespace zelvora {
namespace {

namespace fs = std::filesystem;
using zel::EncodeDate;

// The table pins the day limits against a today of 20 March. For TD01 four days give 0, five give
// -2, nine give -3 and thirteen give -4. The kind matters as much as the date: a TD24 of 10
// February is at -4 while a TD25 of the same day is still at 0.
TEST(InviaRicevi, AnInvoiceNotSentGrowsMoreUrgentWithTheDays) {
    const auto oggi = EncodeDate(2026, 3, 20);
    struct Caso {
        const char* td;
        zel::TDateTime data;
        int stato;
    } casi[] = {
        {"TD01", EncodeDate(2026, 3, 16), 0},  {"TD01", EncodeDate(2026, 3, 15), -2}, {"TD01", EncodeDate(2026, 3, 11), -3},
        {"TD01", EncodeDate(2026, 3, 7), -4},  {"TD24", EncodeDate(2026, 2, 10), -4}, {"TD24", EncodeDate(2026, 3, 1), 0},
        {"TD25", EncodeDate(2026, 1, 10), -4}, {"TD25", EncodeDate(2026, 2, 10), 0},
    };
    for (const Caso& c : casi) EXPECT_EQ(StatoUrgenza(c.td, c.data, oggi), c.stato) << c.td << " " << zel::DateToStr(c.data);
    EXPECT_EQ(TestoStatoSdi(-3), "Non inviato");
    EXPECT_EQ(TestoStatoSdi(11), "In attesa della PA");
}

// The SQL helpers open and end a transaction of their own, so what Esegui writes is committed
// before a later reader begins.
class InviaRiceviDb : public zel::testing::CompanyTest {
protected:
    void Esegui(const std::string& sql) {
        zel::db::Transaction tr(Db());
        tr.Execute(sql);
        tr.Commit();
    }
    // Gives the first column of the first row, so it serves for a COUNT and for a plain column
    // alike. With no row it gives -1, which cannot be mistaken for a count of 0.
    int Conta(const std::string& sql) {
        zel::db::Transaction tr(Db(), zel::db::TransactionAccess::ReadOnly);
        zel::db::Statement s(tr, sql);
        s.Execute();
        return s.Next() ? s.GetInt(0) : -1;
    }
    std::string Img() { return Company().Folder().string() + "/Img/"; }
    void File(const std::string& rel, const std::string& testo = "<x/>") {
        const fs::path p = fs::path(Img()) / rel;
        // An ofstream does not create folders and would fail without a word, so they are made
        // first. The stream is a temporary, closed at the end of its statement, so the text is on
        // disk before an export looks for it.
        fs::create_directories(p.parent_path());
        std::ofstream(p) << testo;
    }
};

TEST_F(InviaRiceviDb, AReceivedInvoicesPostingMarkIsAText) {
    Esegui("INSERT INTO SDI (ID_SDI, NOMEFILESDI, ACQUISITOPN) VALUES (1, 'a.xml', 'Registrato')");
    Esegui("INSERT INTO SDI (ID_SDI, NOMEFILESDI) VALUES (2, 'b.xml')");
    zel::db::Transaction tr(Db(), zel::db::TransactionAccess::ReadOnly);
    zel::db::Statement s(tr, "SELECT ACQUISITOPN FROM SDI ORDER BY ID_SDI");
    s.Execute();
    ASSERT_TRUE(s.Next());
    EXPECT_EQ(s.GetString(0), "Registrato");
    ASSERT_TRUE(s.Next());
    EXPECT_TRUE(s.IsNull(0));  // no default: not posted
}

// How it left the desk is a text too: "Pdf", "Stampato", or nothing.
TEST_F(InviaRiceviDb, AReceivedInvoicesPrintMarkIsAText) {
    Esegui("INSERT INTO SDI (ID_SDI, NOMEFILESDI) VALUES (1, 'a.xml')");
    Esegui("INSERT INTO SDI (ID_SDI, NOMEFILESDI) VALUES (2, 'b.xml')");
    {
        // Committed and closed before the read below. Row 2 is left alone to show that the mark
        // goes to the given ID only.
        zel::db::Transaction tr(Db());
        SegnaStampata(tr, 1, "Stampato");
        tr.Commit();
    }
    zel::db::Transaction tr(Db(), zel::db::TransactionAccess::ReadOnly);
    zel::db::Statement s(tr, "SELECT STAMPATO FROM SDI ORDER BY ID_SDI");
    s.Execute();
    ASSERT_TRUE(s.Next());
    EXPECT_EQ(s.GetString(0), "Stampato");
    ASSERT_TRUE(s.Next());
    EXPECT_TRUE(s.IsNull(0));
}

TEST_F(InviaRiceviDb, ReceivedInvoicesOfTheLastDayAreSelectedWhateverTheHour) {
    Esegui("INSERT INTO SDI (ID_SDI, DATASDI, NOMEFILESDI) VALUES (1, '2026-03-31 23:59:00', 'a.xml')");
    Esegui("INSERT INTO SDI (ID_SDI, DATASDI, NOMEFILESDI) VALUES (2, '2026-04-01 00:00:00', 'b.xml')");
    Esegui("INSERT INTO SDI (ID_SDI, DATASDI, DATDOC, NOMEFILESDI) VALUES (3, '2025-06-01 00:00:00', '2018-05-01', 'c.xml')");
    {
        zel::db::Transaction tr(Db());
        // The end date counts as a whole day: 31 March at 23:59 is in, 1 April at midnight is out,
        // so one row is selected.
        EXPECT_EQ(SelezionaEsportazione(tr, TTabellaFE::Ricevute, TSelezioneExport::Dal, EncodeDate(2026, 3, 1),
                                        EncodeDate(2026, 3, 31)),
                  1u);
        tr.Commit();
    }
    // Selecting writes 0 in ESPORTATO. Conta reads the ID itself here, and 1 is the row of 31
    // March.
    EXPECT_EQ(Conta("SELECT ID_SDI FROM SDI WHERE ESPORTATO = 0"), 1);
    zel::db::Transaction tr(Db(), zel::db::TransactionAccess::ReadOnly);
    auto lista = ListaRicevute(tr, {EncodeDate(2026, 1, 1), EncodeDate(2026, 12, 31)});
    EXPECT_EQ(lista.RecordCount(), 2);  // not the one received in another year with a 2018 date
}

TEST_F(InviaRiceviDb, TheExportHoldsTheSelectedFilesAndMarksThemOnlyOnceWritten) {
    const std::string out = std::string(CartellaFeInviate) + "/";
    File(out + "IT01234567890_00001.xml");
    File(out + "IT01234567890_00001_RC_001.zel.xml");
    File(out + "IT01234567890_00002.xml");
    // ESPORTATO at 0 puts 9001 in the export; 9002 has its file on disk too, but its NULL must
    // keep it out.
    Esegui("INSERT INTO PN (ID_PN, NOMEFILESDI, NOMEFILEESITO, ESPORTATO) VALUES (9001, 'IT01234567890_00001.xml', "
           "'IT01234567890_00001_RC_001.zel.xml', 0)");
    Esegui("INSERT INTO PN (ID_PN, NOMEFILESDI, ESPORTATO) VALUES (9002, 'IT01234567890_00002.xml', NULL)");
    zel::testing::TempDir dir;
    // An archive that cannot be written marks nothing.
    {
        // The folder "manca" does not exist, so the archive cannot be created. The transaction is
        // committed even so: a mark written before the failure would then persist and show in the
        // count below.
        zel::db::Transaction tr(Db());
        EXPECT_THROW(EsportaZip(tr, TTabellaFE::Vendite, Img(), (dir.Path() / "manca" / "x.zip").string(), true),
                     std::exception);
        tr.Commit();
    }
    EXPECT_EQ(Conta("SELECT COUNT(*) FROM PN WHERE ESPORTATO = 0"), 1);
    const std::string zip = (dir.Path() / "Esportazione vendite.zip").string();
    {
        zel::db::Transaction tr(Db());
        // The result counts invoices, not files: 9001 brings both its XML and the file of
        // NOMEFILEESITO and still gives 1.
        EXPECT_EQ(EsportaZip(tr, TTabellaFE::Vendite, Img(), zip, true), 1);
        tr.Commit();
    }
    EXPECT_EQ(Conta("SELECT ESPORTATO FROM PN WHERE ID_PN = 9001"), 6);
    EXPECT_EQ(Conta("SELECT COUNT(*) FROM PN WHERE ID_PN = 9002 AND ESPORTATO IS NULL"), 1);
    zel::os::RunOptions ro;
    ro.timeout = std::chrono::seconds(30);
    const auto r = zel::os::Run({"unzip", "-l", zip}, ro);
    ASSERT_EQ(r.exitCode, 0) << r.stderrText;
    // The leading space and the line end tie the match to the whole entry name, so an entry stored
    // under its folder would fail here.
    EXPECT_NE(r.stdoutText.find(" IT01234567890_00001.xml\n"), std::string::npos) << r.stdoutText;
    EXPECT_NE(r.stdoutText.find(" IT01234567890_00001_RC_001.zel.xml\n"), std::string::npos);
    EXPECT_EQ(r.stdoutText.find("00002"), std::string::npos);
    EXPECT_EQ(r.stdoutText.find("Out/"), std::string::npos);
}

}  // namespace
}  // namespace zelvora
