// The register drivers: the dialects' translation, the command files against
// golden files, the XON/XOFF dialect and the driver library's registers on our
// register simulator (a pseudo-terminal pair), paced on virtual time.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "app/pos/U_Ecr.h"
#include "testing/RegistratoreSimulato.h"
#include "testing/TempDir.h"

namespace zelvora {
namespace {

zel::Currency C(const char* s) { return zel::Currency::Parse(s); }

// Reads in binary so that the CR LF ends of the command files are compared byte for byte. A file
// that cannot be opened reads as empty text.
std::string Leggi(const std::string& f) {
    std::ifstream in(f, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Ticks the driver's timers until both rest (each tick one step, as the window's timers would).
void Esegui(TEcr& e) {
    // The limit of 500 ticks ends the loop even when a driver never comes to rest, so the test
    // fails at its checks instead of hanging. The receiving timer goes first: while an answer is
    // awaited, nothing further is sent.
    for (int i = 0; i < 500 && (e.TxTimer.Enabled() || e.RxTimer.Enabled()); ++i) {
        if (e.RxTimer.Enabled()) e.RxTimer.Scatta();
        else e.TxTimer.Scatta();
    }
}

// Builds an item line: ID_AAA = 1 makes the driver print articolo, whereas the tests that want a
// free line set ID_AAA to -1 and put the text in MEMO. The price is in euros with a dot, so
// "12.20" later becomes P1220.
TRigaEcr Riga(const char* testo, int iva, const char* prezzo, const char* q, const char* sconto = "") {
    TRigaEcr r;
    r.ID_AAA = 1;
    r.articolo = testo;
    r.ID_IVA = iva;
    r.PREZZOIVATO = C(prezzo);
    r.QUANTITA = C(q);
    r.SCONTO = sconto;
    return r;
}

TEST(LinguaggioEcr, TheSaleLineCarriesCentsDotQuantityAndDiscount) {
    // The price loses its dot (12.20 becomes 1220 cents) while the quantity keeps it (1.5). A
    // discount of "0" or an empty one adds no DISC, and the line then ends at the semicolon after
    // the quantity. The apostrophe of "L'ACQUA" turns into a blank.
    EXPECT_EQ(ComponiRiga(4, Riga("VINO", 5, "12.20", "2", "10")), "DISP,:VINO;SALE, N5,P1220,Q2;DISC, %10");
    EXPECT_EQ(ComponiRiga(4, Riga("ACQUA", 7, "12.50", "1.5", "10")), "DISP,:ACQUA;SALE, N7,P1250,Q1.5;DISC, %10");
    EXPECT_EQ(ComponiRiga(4, Riga("ACQUA", 7, "12.50", "1.5", "0")), "DISP,:ACQUA;SALE, N7,P1250,Q1.5;");
    EXPECT_EQ(ComponiRiga(4, Riga("L'ACQUA", 7, "12.50", "1", "")), "DISP,:L ACQUA;SALE, N7,P1250,Q1;");
    EXPECT_EQ(ComandoIncasso(0), "OPEN");
    EXPECT_EQ(ComandoIncasso(1), "CASH");
    EXPECT_EQ(ComandoIncasso(2), "CARD");
    EXPECT_EQ(ComandoIncasso(3), "CHEQ");
    // Kind 9 has no tender of its own, so the receipt still closes, as cash.
    EXPECT_EQ(ComandoIncasso(9), "CASH");
}

// No item text reaches a register as a command: every dialect's delimiters and
// the control characters become blanks.
TEST(LinguaggioEcr, ADescriptionCannotInjectCommands) {
    // The text holds a semicolon, a double quote, an apostrophe, a slash and a control character.
    // Each becomes exactly one blank, hence the three blanks between x and y.
    const std::string c = ComponiRiga(4, Riga("A;1T\"x'/\x01y", 5, "1", "1"));
    EXPECT_EQ(c, "DISP,:A 1T x   y;SALE, N5,P100,Q1;");
    // Translating the line as well shows that "1T", the cash closing of type 4, stays inside the
    // quotes as plain text.
    TTraduttoreEcr t;
    t.Tipo = 4;
    std::string s = c;
    t.Traduci(s);
    EXPECT_EQ(s, "\"A 1T x   y\"1*100H5R");
}

// Cases worth knowing: an empty quantity drops the "2*" factor; a price under three digits is
// padded, 5 to 005. A return (Q-1) is a 9M before the sale on type 4, but a bare amount on type 7.
// A negative price becomes one amount, price times quantity: 150 x 2 = 300 and 150 x 1.5 = 225. A
// tender's amount precedes it, as in 1000H2T, and a display text is cut at 22 characters.
TEST(LinguaggioEcr, XonXoffDialectTable) {
    const struct {
        int tipo;
        // neutro is the command text shared by the register types, atteso the bytes it must become
        // for the given type.
        const char *neutro, *atteso;
    } casi[] = {
        {4, "DISP,:VINO;SALE, N5,P1220,Q2;DISC, %10", "\"VINO\"2*1220H5R10*1M"},
        {7, "DISP,:VINO;SALE, N5,P1220,Q2;DISC, %10", "\"VINO\"2*1220H5R10*1M"},
        {4, "DISP,:VINO;SALE, N5,P1220,Q;", "\"VINO\"1220H5R"},
        {4, "DISP,:VINO;SALE, N5,P5,Q1;", "\"VINO\"1*005H5R"},
        {4, "DISP,:VINO;SALE, N5,P1220,Q-1;", "9M\"VINO\"1*1220H5R"},
        {7, "DISP,:VINO;SALE, N5,P1220,Q-1;", "=1220H4M"},
        {4, "DISP,:SC;SALE, N5,P-150,Q2;", "=300H4M"},
        {4, "DISP,:SC;SALE, N5,P-150,Q1.5;", "=225H4M"},
        {4, "CASH;", "1T"},
        {7, "CARD;", "3T"},
        {4, "CHEQ;", "2T"},
        {4, "CHEQ,A1000;", "1000H2T"},
        {7, "CARD,A220;", "220H3T"},
        {4, "OPEN;", "a"},
        {4, "DISP,:TOTALE DA PAGARE SUBITO ORA;", "\"TOTALE DA PAGARE SUBIT\"1%\"\"2%"},
    };
    for (const auto& c : casi) {
        // A new translator per case keeps anything collected by one case out of the next. Traduci
        // rewrites its argument in place, so the neutral text is copied first.
        TTraduttoreEcr t;
        t.Tipo = c.tipo;
        std::string s = c.neutro;
        t.Traduci(s);
        EXPECT_EQ(s, c.atteso) << c.tipo << " " << c.neutro;
    }
}

TEST(LinguaggioEcr, LibraryFailureCodesHaveTheirNames) {
    EXPECT_EQ(NomeErroreSl(TOperazioneSl::Write, -15), "DRV_MEMORY");
    // 0xFFF1 ends in the byte F1, which as a signed byte is -15, the same failure as the line
    // above.
    EXPECT_EQ(NomeErroreSl(TOperazioneSl::Write, 0xFFF1), "DRV_MEMORY");  // the low byte counts
    EXPECT_EQ(NomeErroreSl(TOperazioneSl::Read, -11), "DRV_NOSYNC");
    EXPECT_EQ(NomeErroreSl(TOperazioneSl::Open, -3), "DRV_OKOPEN");
    EXPECT_EQ(NomeErroreSl(TOperazioneSl::Close, -2), "DRV_NOPEN");
    // A code has a meaning only together with its operation: -11 is named for Read but not for
    // Write. A code without a name gives an empty text, and so does 0, which is no failure.
    EXPECT_EQ(NomeErroreSl(TOperazioneSl::Write, -11), "");
    EXPECT_EQ(NomeErroreSl(TOperazioneSl::Read, 0), "");
}

// The receipt files of types 3, 5 and 6 as the register makers' programs read them.
class FileEcrTest : public ::testing::Test {
protected:
    // Each test gets its own folder, so no receipt file is left over from another test.
    zel::testing::TempDir dir;
    std::vector<std::string> avvisi;
    std::string Cartella() { return dir.Path().string() + "/"; }
    // Gives a driver that writes its files into the test's folder and collects its notices in
    // avvisi. Only VAT id 5 has a rate, 22, which is the figure expected in the records of type 5.
    // The notice callback holds this fixture, so the driver must not outlive it.
    std::unique_ptr<TEcr> Driver(int tipo) {
        auto e = std::make_unique<TEcr>(0, tipo, [this](const std::string& t) { avvisi.push_back(t); });
        e->SetLocalReportDir(Cartella());
        e->SetfileComandiOli(Cartella() + "oli.txt");
        e->Traduttore.Aliquota = [](int id) { return id == 5 ? zel::Currency::FromInt(22) : zel::Currency(); };
        e->ApriPorta();
        return e;
    }
};

TEST_F(FileEcrTest, TypeThreeCashReceiptOfTwoLines) {
    auto e = Driver(3);
    bool finito = false;
    e->OnNuovoScontrino = [&] { finito = true; };
    TRigaEcr a = Riga("", 5, "12.20", "1"), b = Riga("", 5, "0.05", "2");
    a.ID_AAA = b.ID_AAA = -1;  // free lines print their text as it is
    a.MEMO = "VINO ROSSO";
    b.MEMO = "PANE";
    e->StampaScontrino("CASH", {a, b}, true);
    // The timers are run until they rest before the file is read and the end of the receipt is
    // checked.
    Esegui(*e);
    EXPECT_TRUE(finito);
    EXPECT_EQ(Leggi(Cartella() + "Scontrino.txt"), Leggi(ZEL_TEST_DATA_DIR "/golden/tipo3_contanti.txt"));
    EXPECT_TRUE(avvisi.empty());
}

TEST_F(FileEcrTest, TypeThreeCardWithLotteryCodeAndTheNextWithout) {
    TTraduttoreEcr t;
    t.Tipo = 3;
    t.Cartella = Cartella();
    // The code is set once, before the first receipt. The closing must use it up, since the second
    // receipt of this translator is expected without the INP ALFA record.
    t.IDLotteria = "ABCDEFGH";
    std::string s = "DISP,:VINO;SALE, N5,P1220,Q-1;";
    t.Traduci(s);
    s = "CARD;";
    t.Traduci(s);
    // At the closing the text becomes "End" and the collected records are written to the file.
    EXPECT_EQ(s, "End");
    // The return Q-1 is written as QTY=1 with STORNO, and 1220 cents as 12.20.
    EXPECT_EQ(Leggi(Cartella() + "Scontrino.txt"),
              "CLEAR        ;\r\nCHIAVE REG   ;\r\nINP TERM=167 ;\r\nINP ALFA=ABCDEFGH, TERM=145 ;\r\n"
              "VEND REP=5,QTY=1,PREZZO=12.20,DES='VINO',STORNO ;\r\nCHIUS T=5  ;\r\n");
    // The second receipt must replace the file, not add to it. A quantity of 1 is left out of its
    // VEND record, 50 cents are written as 0.50, and the discount follows as a record of its own.
    s = "DISP,:VINO;SALE, N5,P50,Q1;DISC, %10";
    t.Traduci(s);
    s = "CARD;";
    t.Traduci(s);
    EXPECT_EQ(Leggi(Cartella() + "Scontrino.txt"),
              "CLEAR        ;\r\nCHIAVE REG   ;\r\nVEND REP=5,PREZZO=0.50,DES='VINO' ;\r\nPERCA ALIQ=10 ;\r\n"
              "CHIUS T=5  ;\r\n");
}

TEST_F(FileEcrTest, TypeFiveSlashRecords) {
    TTraduttoreEcr t;
    t.Tipo = 5;
    t.Cartella = Cartella();
    // The translator is used here without a driver, so the test itself has to supply the rate for
    // VAT id 5.
    t.Aliquota = [](int id) { return id == 5 ? zel::Currency::FromInt(22) : zel::Currency(); };
    // A discounted sale, a return and the closing pass through one translator, which gathers their
    // records into a single receipt.
    for (std::string s : {"DISP,:A/B;SALE, N5,P1220,Q1;DISC, %10", "DISP,:A/B;SALE, N5,P1220,Q-1;", "CASH;"})
        t.Traduci(s);
    EXPECT_EQ(Leggi(Cartella() + "Scontrino.txt"), Leggi(ZEL_TEST_DATA_DIR "/golden/tipo5_contanti.txt"));
}

TEST_F(FileEcrTest, TypeSixOneLineCashAndTheCancelBatch) {
    auto e = Driver(6);
    bool finito = false;
    e->OnNuovoScontrino = [&] { finito = true; };
    e->StampaScontrino("CASH", {Riga("VINO", 5, "12.20", "1")}, true);
    Esegui(*e);
    EXPECT_TRUE(finito);
    EXPECT_EQ(Leggi(Cartella() + "oli.txt"), Leggi(ZEL_TEST_DATA_DIR "/golden/tipo6_contanti.txt"));
    // A receipt whose save failed: the cancel batch alone.
    e->StampaScontrino("CASH", {Riga("VINO", 5, "12.20", "1")}, false);
    // The cancel batch is the whole content of the file, so it has replaced the previous receipt.
    // It is there as soon as StampaScontrino returns, with no timer ticked.
    EXPECT_EQ(Leggi(Cartella() + "oli.txt"), "1029;1\r\n");
    // A cheque closes with the trailing blank; records of an unclosed receipt are gone.
    e->Traduttore.SS1.push_back("1021;1;1;9;;;VECCHIO;1;1");
    e->StampaScontrino("CHEQ", {Riga("VINO", 5, "12.00", "1.5")}, true);
    Esegui(*e);
    // Type 6 writes decimals with a comma and without trailing zeros: 12.00 is 12 and 1.5 is 1,5.
    EXPECT_EQ(Leggi(Cartella() + "oli.txt"), "1020;1\r\n1021;1;1;5;;;VINO;12;1,5\r\n1030;2;1;\r\n1029;1 \r\n");
}

TEST_F(FileEcrTest, AMissingFolderIsAnErrorAndTheRecordsStay) {
    TTraduttoreEcr t;
    t.Tipo = 5;
    // This folder is never created. The sale still translates, because its record is only held in
    // memory; the closing is what writes the file and throws.
    t.Cartella = Cartella() + "manca/";
    std::string s = "DISP,:X;SALE, N5,P100,Q1;";
    t.Traduci(s);
    s = "CASH;";
    EXPECT_THROW(t.Traduci(s), std::runtime_error);
    // The two records are the sale and the closing, both still held after the failed write.
    EXPECT_EQ(t.SS1.size(), 2u);
}

// A receipt paid in several kinds: each kind closes with its own tender, every
// one but the last with its amount; cash is the last (the register's change).
TEST(LinguaggioEcr, APaymentInSeveralKindsClosesKindByKind) {
    const auto C2 = [](const char* s) { return zel::Currency::Parse(s); };
    // The cash entry has no amount and is dropped. Of the two kinds left the cheque carries its
    // 10.00 as A1000, and the card, being last, takes the rest without an amount.
    EXPECT_EQ(ComandiChiusura({{3, C2("10")}, {2, C2("2.20")}, {1, {}}}), (std::vector<std::string>{"CHEQ,A1000", "CARD"}));
    // Cash comes first in the list yet closes last, so the card is the one to carry its amount.
    EXPECT_EQ(ComandiChiusura({{1, C2("5")}, {2, C2("20")}}), (std::vector<std::string>{"CARD,A2000", "CASH"}));
    // Kind 9 counts as cash, so 5 and 1.50 fall together on a single tender, which needs no
    // amount.
    EXPECT_EQ(ComandiChiusura({{1, C2("5")}, {9, C2("1.50")}}), std::vector<std::string>{"CASH"});  // one tender
    // When no kind has an amount, the receipt still needs a closing and gets plain cash.
    EXPECT_EQ(ComandiChiusura({{2, {}}}), std::vector<std::string>{"CASH"});
}

TEST_F(FileEcrTest, APaymentInSeveralKindsWritesATenderRecordPerKind) {
    // The cheque's A1000 appears as 10.00 in types 3 and 5 and as 10 in type 6. The card that
    // follows has no amount: it is left out in type 3, written as 0.00 in type 5 and left empty in
    // type 6.
    const struct {
        int tipo;
        const char *file, *atteso;
    } casi[] = {
        {3, "Scontrino.txt",
         "CLEAR        ;\r\nCHIAVE REG   ;\r\nVEND REP=5,PREZZO=12.20,DES='VINO' ;\r\nCHIUS T=3, IMP=10.00 ;\r\n"
         "CHIUS T=5  ;\r\n"},
        {5, "Scontrino.txt", "3/S/VINO//1/12.20/5/22/\r\n5/3/10.00////\r\n5/2/0.00////\r\n"},
        {6, "oli.txt", "1020;1\r\n1021;1;1;5;;;VINO;12,2;1\r\n1030;2;1;10\r\n1030;4;1;\r\n1029;1\r\n"},
    };
    TRigaEcr vino = Riga("", 5, "12.20", "1");
    vino.ID_AAA = -1;
    vino.MEMO = "VINO";
    for (const auto& c : casi) {
        // Types 3 and 5 write the same file name in the same folder, so the second also shows that
        // an earlier receipt is overwritten.
        auto e = Driver(c.tipo);
        bool finito = false;
        e->OnNuovoScontrino = [&] { finito = true; };
        e->StampaScontrino(std::vector<std::string>{"CHEQ,A1000", "CARD"}, {vino}, true);
        Esegui(*e);
        EXPECT_TRUE(finito) << c.tipo;
        EXPECT_EQ(Leggi(Cartella() + c.file), c.atteso) << c.tipo;
    }
    // The text after the check is evaluated only when the check fails, so front() is not called on
    // an empty list.
    EXPECT_TRUE(avvisi.empty()) << avvisi.front();
}

// Types 4 and 7: the bytes on the line, captured by the simulator.
TEST(XonXoffEcr, TheReceiptGoesOutCommandByCommandAndEndsAtTheClosing) {
    // cassa lists the closings, separated by '|'. The lottery code goes out before the items, with
    // a suffix that differs by type. The second item, -1.50 twice, becomes one amount of 300
    // cents.
    const struct {
        int tipo;
        const char *cassa, *lotteria, *atteso;
    } casi[] = {
        {4, "CASH", "", "\"VINO\"2*1220H5R10*1M=300H4M1T"},
        {4, "CARD", "12345678", "\"12345678\"@37F\"VINO\"2*1220H5R10*1M=300H4M3T"},
        {7, "CARD", "12345678", "\"12345678\"@39F\"VINO\"2*1220H5R10*1M=300H4M3T"},
        {7, "CHEQ", "", "\"VINO\"2*1220H5R10*1M=300H4M2T"},
        {4, "CHEQ,A1000|CARD", "", "\"VINO\"2*1220H5R10*1M=300H4M1000H2T3T"},
    };
    for (const auto& c : casi) {
        // Declared before the driver, so the simulated line outlives the driver that uses it.
        zel::testing::RegistratoreSimulato sim;
        ::setenv("ZELVORA_SERIALE_2", sim.Percorso().c_str(), 1);
        std::vector<std::string> avvisi;
        // Port 2 is opened at the path held in ZELVORA_SERIALE_2, which therefore has to be set
        // before ApriPorta.
        TEcr e(2, c.tipo, [&](const std::string& t) { avvisi.push_back(t); });
        ASSERT_EQ(e.ApriPorta(), 0) << (avvisi.empty() ? "" : avvisi[0]);
        // A counter and not a flag: a receipt with two tenders must still report its end only
        // once.
        int finiti = 0;
        e.OnNuovoScontrino = [&] { ++finiti; };
        e.SetIDLotteria(c.lotteria);
        std::vector<std::string> chiusure;
        // Cuts "CHEQ,A1000|CARD" into "CHEQ,A1000" and "CARD". The last piece has no '|', and the
        // test for npos is needed there: npos + 1 wraps to 0, which would give the same piece
        // again for ever.
        for (std::string k = c.cassa; !k.empty();) {
            const std::size_t b = k.find('|');
            chiusure.push_back(k.substr(0, b));
            k = b == std::string::npos ? std::string() : k.substr(b + 1);
        }
        e.StampaScontrino(chiusure, {Riga("VINO", 5, "12.20", "2", "10"), Riga("SCONTO", 5, "-1.50", "2")}, true);
        Esegui(e);
        // The bytes cross a real pseudo-terminal, so even with virtual timers the test has to wait
        // for them. The exact comparison that follows shows that nothing else was sent.
        EXPECT_TRUE(sim.AttendiFine(c.atteso)) << sim.Ricevuto();
        EXPECT_EQ(sim.Ricevuto(), c.atteso);
        EXPECT_EQ(finiti, 1);
        EXPECT_FALSE(e.InCorso());
        EXPECT_TRUE(avvisi.empty());
        e.ChiudiPorta();
    }
    ::unsetenv("ZELVORA_SERIALE_2");
}

// With the log folder set the port writes the hex of every byte it sends and traces
// its opening and closing.
TEST(XonXoffEcr, TheBetaSwitchLogsTheLineInHex) {
    zel::testing::RegistratoreSimulato sim;
    ::setenv("ZELVORA_SERIALE_2", sim.Percorso().c_str(), 1);
    zel::testing::TempDir log;
    {
        TEcr e(2, 4, {});
        // Set before the port opens, because the opening itself must appear in the trace.
        e.ComPort.CartellaLog = log.Path().string();
        ASSERT_EQ(e.ApriPorta(), 0);
        e.StampaScontrino("CASH", {Riga("VINO", 5, "12.20", "1")}, true);
        Esegui(e);
        ASSERT_TRUE(sim.AttendiFine("1T")) << sim.Ricevuto();
        e.ChiudiPorta();
    }
    const auto leggi = [](const std::filesystem::path& f) {
        std::ifstream in(f);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    };
    const std::string hex = leggi(log.Path() / "LOG_Zelvora.log"), traccia = leggi(log.Path() / "TRACE_Zelvora.trc");
    // "VINO" in quotes, then the closing "1T".
    EXPECT_NE(hex.find(" TX 22 56 49 4E 4F 22"), std::string::npos) << hex;
    // 31 54 is "1T"; the line end right after it shows that these are the last bytes of their log
    // entry.
    EXPECT_NE(hex.find(" TX 31 54\n"), std::string::npos) << hex;
    EXPECT_NE(traccia.find(" APERTA " + sim.Percorso()), std::string::npos) << traccia;
    EXPECT_NE(traccia.find(" CHIUSA\n"), std::string::npos) << traccia;
    // Two lines in all, the opening and the closing: the bytes sent go to the other file only.
    EXPECT_EQ(std::count(traccia.begin(), traccia.end(), '\n'), 2) << traccia;
    ::unsetenv("ZELVORA_SERIALE_2");
}

TEST(XonXoffEcr, APortThatCannotOpenSaysSo) {
    ::setenv("ZELVORA_SERIALE_2", "/nonexistent/tty", 1);
    std::vector<std::string> avvisi;
    TEcr e(2, 4, [&](const std::string& t) { avvisi.push_back(t); });
    EXPECT_EQ(e.ApriPorta(), 1);
    ASSERT_EQ(avvisi.size(), 1u);
    // rfind with position 0 asks whether the notice begins with this text; whatever follows it is
    // left unchecked.
    EXPECT_EQ(avvisi[0].rfind("Xon/Xoff Custom errore apertura porta\r\n", 0), 0u);
    ::unsetenv("ZELVORA_SERIALE_2");
}

// Types 0 and 1 through the program's driver library to a register that answers "SYN".
TEST(LibreriaEcr, EachCommandWaitsForTheRegistersSyn) {
    // Type 1 sends the display text and the sale as one command, type 0 as two, each ended by a
    // carriage return. Both send OPEN after the cash closing.
    const struct {
        int tipo;
        const char* atteso;
    } casi[] = {
        {1, "DISP,:VINO;SALE, N5,P1220,Q1;\rCASH;\rOPEN;\r"},
        {0, "DISP,:VINO;\rSALE, N5,P1220,Q1;\rCASH;\rOPEN;\r"},
    };
    for (const auto& c : casi) {
        zel::testing::RegistratoreSimulato sim(zel::testing::RegistratoreSimulato::Modo::Syn);
        ::setenv("ZELVORA_SERIALE_3", sim.Percorso().c_str(), 1);
        std::vector<std::string> avvisi;
        TEcr e(3, c.tipo, [&](const std::string& t) { avvisi.push_back(t); }, ZEL_SERIAL_DRIVER);
        ASSERT_EQ(e.ApriPorta(), 0) << (avvisi.empty() ? "" : avvisi[0]);
        bool finito = false;
        e.OnNuovoScontrino = [&] { finito = true; };
        sim.Pronto();
        e.StampaScontrino("CASH", {Riga("VINO", 5, "12.20", "1")}, true);
        Esegui(e);
        EXPECT_TRUE(finito) << (avvisi.empty() ? "" : avvisi[0]);
        EXPECT_EQ(sim.Ricevuto(), c.atteso);
        e.ChiudiPorta();
    }
    ::unsetenv("ZELVORA_SERIALE_3");
}

// Port 99 is refused by the library itself: its code is returned unchanged, and exactly one notice
// shows the code with its name.
TEST(LibreriaEcr, AFailureShowsItsCodeAndName) {
    std::vector<std::string> avvisi;
    TEcr e(99, 1, [&](const std::string& t) { avvisi.push_back(t); }, ZEL_SERIAL_DRIVER);
    EXPECT_EQ(e.ApriPorta(), -14);
    EXPECT_EQ(avvisi, (std::vector<std::string>{"Errore -14 DRV_BADID"}));
}

TEST(NessunEcr, NoRegisterAndTypeTwoEndTheReceiptAtOnceAndTypeTwoSaysSo) {
    for (int tipo : {-1, 2}) {
        std::vector<std::string> avvisi;
        TEcr e(0, tipo, [&](const std::string& t) { avvisi.push_back(t); });
        e.ApriPorta();
        bool finito = false;
        e.OnNuovoScontrino = [&] { finito = true; };
        // No timer is ticked after this call, so the end of the receipt must be reported before it
        // returns.
        e.StampaScontrino("CASH", {Riga("VINO", 5, "1", "1")}, true);
        EXPECT_TRUE(finito);
        EXPECT_FALSE(e.TxTimer.Enabled() || e.RxTimer.Enabled());
        // Notices are counted over opening and printing together: one for type 2, none for -1.
        EXPECT_EQ(avvisi.size(), tipo == 2 ? 1u : 0u) << tipo;
    }
}

}  // namespace
}  // namespace zelvora
