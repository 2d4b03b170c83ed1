// The Micrelec register link against a register of ours on a pseudo-terminal
// pair: framing and checksum, acknowledgement, and the panel's chained
// operations (upload with retries, read-back booked as a goods receipt with the
// stock reset, departments from the VAT codes, catalogue commands).
#include <gtest/gtest.h>
#include <poll.h>
#include <stdlib.h>

#include <chrono>
#include <filesystem>

#include "app/pos/U_Micrelec.h"
#include "app/pos/U_OperatoreCassa.h"
#include "platform/db/Sqlite.h"
#include "platform/db/Statement.h"
#include "platform/db/Transaction.h"
#include "testing/CompanyTemplate.h"
#include "testing/MicrelecSimulato.h"
#include "testing/TempDir.h"

namespace zelvora {
namespace {

using zel::testing::MicrelecSimulato;

// The sum is kept in eight bits, then taken modulo 100 and written as two digits. "v/" gives 118 +
// 47 = 165, so 65, and "\x01" pins the leading zero. "x/7/0/0" also adds up to 412; without the
// eight-bit wrap it would end in 12 instead of 56.
TEST(Micrelec, ChecksumIsTheEightBitSumModuloAHundred) {
    struct Caso {
        std::string dati, cifre;
    };
    // "zzz." adds up to 412: 412 wraps to 156 before the modulo.
    for (const Caso& c : {Caso{"v/", "65"}, Caso{"x/7/0/0", "56"}, Caso{"zzz.", "56"}, Caso{"\x01", "01"}}) {
        EXPECT_EQ(CalcolaChecksum(c.dati), c.cifre) << c.dati;
        // The check takes the data with its two digits still attached, as they stand in a received
        // frame.
        EXPECT_TRUE(ControllaChecksum(c.dati + c.cifre));
    }
    EXPECT_FALSE(ControllaChecksum("v/66"));
    // One character is too short to hold the two digits, so it must be refused before any
    // comparison.
    EXPECT_FALSE(ControllaChecksum("5"));
    // On the wire the data and its checksum stand between STX (0x02) and ETX (0x03); the sum
    // covers neither of them.
    EXPECT_EQ(ComponiFrame("v/"), std::string("\x02v/65\x03"));
}

// The slash separates the fields of a record, so one inside a description is sent as a backslash.
// Otherwise the register would count one field too many and read the rest shifted.
TEST(Micrelec, PluAndDepartmentRecords) {
    TArticoloPlu a;
    a.CODN = "12345678";
    // Longer than the record allows: the expected text is cut after 20 characters, at "Vino 1\2
    // litro rosso".
    a.DES = "Vino 1/2 litro rosso di collina";
    a.ID_IVA = 22;
    // The price has one decimal here and must still be sent with two, as 12.20.
    a.Listino_Ivato = zel::Currency::Parse("12.2");
    // Up to 8 digits the register takes any price; longer codes are held to their own.
    EXPECT_EQ(RichiestaPlu(1, a), "P/1/12345678/Vino 1\\2 litro rosso/22//12.20/99999/0//");
    // Fourteen digits, of which the record keeps the first 13. As the code is longer than 8
    // digits, the highest price allowed becomes the item's own 12.20 instead of 99999.
    a.CODN = "80012345678971";
    EXPECT_EQ(RichiestaPlu(2, a), "P/2/8001234567897/Vino 1\\2 litro rosso/22//12.20/12.20/0//");

    // The group is the position of the rate in this list, counted from 1: 22 stands third, so "3".
    // A rate that is not in the list falls to "5".
    const std::array<std::string, 5> aliquote = {"4,00", "10,00", "22,00", "0,00", ""};
    EXPECT_EQ(GruppoIva(zel::Currency::Parse("22"), aliquote), "3");
    EXPECT_EQ(GruppoIva(zel::Currency::Parse("5"), aliquote), "5");
    EXPECT_EQ(GruppoIva(zel::Currency::Parse("22"), {}), "5");  // before the rates have been read
    // Department 7 at 10 % finds its rate second in the list, hence the 2 after the name; the
    // fields after it go out empty but keep their separators.
    EXPECT_EQ(RichiestaReparto({7, "Iva 10/A", zel::Currency::Parse("10")}, aliquote), "D/7/Iva 10\\A/2//////");
}

// The level is 1 for the phrase matching the first hash, 2 for the one matching the second and 0
// for no match. The hashes are made here at run time because they are salted and cannot be written
// down as constants.
TEST(Micrelec, PassPhrasesAreCheckedAgainstStoredHashesOnly) {
    const std::string esperti = HashPasswordOperatore("tecnico"), tutti = HashPasswordOperatore("sviluppo");
    EXPECT_EQ(LivelloComandiMicrelec("tecnico", esperti, tutti), 1);
    EXPECT_EQ(LivelloComandiMicrelec("sviluppo", esperti, tutti), 2);
    EXPECT_EQ(LivelloComandiMicrelec("altro", esperti, tutti), 0);
    EXPECT_EQ(LivelloComandiMicrelec("", "", ""), 0);  // nothing set opens nothing
    // The stored value equals the typed phrase, yet opens nothing: only a hash counts as a
    // setting, so a plain text left in the configuration cannot grant a level.
    EXPECT_EQ(LivelloComandiMicrelec("tecnico", "tecnico", ""), 0);  // a phrase in clear is no setting
}

// The panel side on the register's line, the register answering by `risposta`.
class MicrelecLinea : public ::testing::Test {
protected:
    // The environment variable makes port 1 lead to the pseudo-terminal of the simulated register.
    // It has to be set before a test opens the port.
    void SetUp() override {
        ::setenv("ZELVORA_SERIALE_1", reg.Percorso().c_str(), 1);
        // Notices are collected in a list, so a test can wait for one and check its text and
        // number.
        m.Avviso = [this](const std::string& t) { avvisi.push_back(t); };
        m.Beep = [this] { ++beep; };
    }
    // The variable belongs to the whole process; left set, it would send later tests to a terminal
    // that no longer exists.
    void TearDown() override { ::unsetenv("ZELVORA_SERIALE_1"); }
    // Feeds the panel what the line brings until `fatto` holds (false after 5 s).
    template <class F>
    bool Pompa(F fatto) {
        // The steady clock keeps the limit at five seconds even if the system time is changed
        // during the run.
        const auto fine = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (!fatto()) {
            if (std::chrono::steady_clock::now() > fine) return false;
            // The wait is cut into slices of 50 ms, so that the condition and the deadline are
            // looked at again even when the line stays silent.
            pollfd p{m.Linea.Fd(), POLLIN, 0};
            // The panel reads only here, in the test's own thread. An answer from the register has
            // no effect on it until a test pumps.
            if (::poll(&p, 1, 50) > 0) m.Ricevi();
        }
        return true;
    }
    // Declared before the panel and so destroyed after it: the terminal outlives the object that
    // holds its line open.
    MicrelecSimulato reg;
    TMicrelec m;
    std::vector<std::string> avvisi;
    int beep = 0;
};

// Opening the port sends the information request by itself. The answer starts with the reply code,
// the device state and the fiscal state; the values after them fill Informazioni from index 0, so
// 1.05 is the first and 30 the eleventh.
TEST_F(MicrelecLinea, InformationRequestOnTheWireAndItsAnswer) {
    reg.Rispondi([](const std::string& r) {
        return r == "v/" ? std::string("00/1/3/1.05/2/120/3000/20/10/8/5/6/7/30/") : std::string();
    });
    ASSERT_TRUE(m.ApriPortaSeriale(1, 3));
    ASSERT_TRUE(reg.AttendiRichieste(1));
    // An ENQ (0x05) goes out ahead of the frame, and 65 is the checksum of "v/".
    EXPECT_EQ(reg.Ricevuto(), std::string("\x05\x02v/65\x03"));
    // maxPLU is 0 until the answer has been taken apart, which makes it the sign that the reply
    // was processed.
    ASSERT_TRUE(Pompa([&] { return m.maxPLU != 0; }));
    EXPECT_EQ(m.Informazioni[0], "1.05");
    EXPECT_EQ(m.Informazioni[10], "30");
    EXPECT_EQ(m.maxPLU, 3000);
    EXPECT_EQ(m.maxDPT, 20);
    // The number of articles to read back is preset to the register's capacity; a test or user
    // wanting fewer has to lower it afterwards.
    EXPECT_EQ(m.ArticoliScarico, 3000);
    // Nothing follows the arrow because no catalogue is set here to supply a text for the code.
    EXPECT_EQ(m.CodiceRisposta, "00 -> ");
    EXPECT_EQ(m.StatoFiscale, "3");
    EXPECT_FALSE(m.RispostaErrata);
    ASSERT_TRUE(reg.AttendiAck(1));
    EXPECT_EQ(m.Log.size(), 1u);
}

// Apri returns an error text, empty on success. The speed is an index into the list, so 0 to 7 are
// valid and 8 is the first one beyond its end.
TEST_F(MicrelecLinea, EverySpeedOfTheListOpensAndOthersAreRefused) {
    for (int v = 0; v < 8; ++v) EXPECT_EQ(m.Linea.Apri(1, v), "") << VelocitaMicrelec()[v];
    EXPECT_EQ(m.Linea.Apri(1, 8), "Velocità non valida");
    EXPECT_FALSE(m.ApriPortaSeriale(0, 3));  // no port chosen: nothing sent
    // Opening the line directly sends nothing; the information request comes from
    // ApriPortaSeriale, which stops at port 0 before writing.
    EXPECT_TRUE(reg.Ricevuto().empty());
}

// Had the faulty frame been accepted, maxPLU would have become 9 and ended the wait too early with
// the wrong value; only the last frame carries 777.
TEST_F(MicrelecLinea, BadChecksumIsIgnoredLineBreaksDroppedNakAcknowledged) {
    ASSERT_TRUE(m.ApriPortaSeriale(1, 3));
    ASSERT_TRUE(reg.AttendiRichieste(1));
    // A frame whose checksum is wrong: no ACK, nothing shown.
    reg.Scrivi(std::string("\x02") + "00/0/0/9/9/9/9/9/9/9/9/9/9/9/" + "00" + "\x03");
    // A NAK is answered and drops what was gathered; then a good answer broken by CR LF.
    reg.Scrivi("\x15");
    std::string f = MicrelecSimulato::Frame("00/0/0/2.0/1/50/777/9/1/1/1/1/1/1/");
    // The breaks are put in after the checksum was computed, so the digits match only if the panel
    // drops CR and LF before adding up.
    f.insert(5, "\r\n");
    reg.Scrivi(f);
    ASSERT_TRUE(Pompa([&] { return m.maxPLU != 0; }));
    EXPECT_EQ(m.maxPLU, 777);
    // Only the good answer reaches the log, neither the faulty frame nor the NAK.
    EXPECT_EQ(m.Log.size(), 1u);
    ASSERT_TRUE(reg.AttendiAck(2));  // the NAK's and the good answer's
    // Waiting for two is not enough: the exact count shows that the faulty frame got no
    // acknowledgement as a third.
    EXPECT_EQ(reg.Ack(), 2);
}

// The reply code is hexadecimal while the catalogue numbers its errors in decimal: 1A is 1 x 16 +
// 10 = 26, the row inserted below.
TEST_F(MicrelecLinea, ANonZeroReplyCodeBeepsAndShowsTheCatalogueText) {
    zel::testing::TempDir dir;
    m.Catalogo = (dir.Path() / "Micrelec.db").string();
    {
        // The inner block closes this connection before the panel opens the same file.
        zel::db::SqliteDatabase db(m.Catalogo);
        db.Exec("CREATE TABLE ERRORI (N INTEGER, ERRORE TEXT); INSERT INTO ERRORI VALUES (26, 'Carta esaurita');");
    }
    // The same refusal answers each request, the one sent on opening included, so the number of
    // beeps by the time the wait ends is not fixed; hence "at least one" below.
    reg.Rispondi([](const std::string&) { return std::string("1A/4/0/"); });
    ASSERT_TRUE(m.ApriPortaSeriale(1, 3));
    m.RichiediIva();
    ASSERT_TRUE(Pompa([&] { return m.RispostaErrata; }));
    EXPECT_EQ(m.CodiceRisposta, "1A -> Carta esaurita");
    EXPECT_EQ(m.StatoDispositivo, "4");
    EXPECT_GE(beep, 1);
}

// A command is sent as its letter followed by the values of its request rows, and the answer is
// spread over its result rows. With three rows and the values 10 to 50, the 40 and 50 have no
// place and are dropped.
TEST_F(MicrelecLinea, CatalogueCommandFillsTheResultRowsAndDropsTheRest) {
    zel::testing::TempDir dir;
    m.Catalogo = (dir.Path() / "Micrelec.db").string();
    {
        zel::db::SqliteDatabase db(m.Catalogo);
        db.Exec("CREATE TABLE COMANDI (ID INTEGER, COMANDO TEXT, DESCRIZIONE TEXT, NOTE TEXT, C_DOMANDA INTEGER, "
                "C_RISPOSTA INTEGER, ATTIVO INTEGER);"
                "CREATE TABLE C_DOMANDA (ID_C INTEGER, N INTEGER, CAMPO TEXT, TIPO TEXT, DESCRIZIONE TEXT, RICHIESTO INTEGER);"
                "CREATE TABLE C_RISPOSTA (ID_C INTEGER, N INTEGER, CAMPO TEXT, TIPO TEXT, DESCRIZIONE TEXT, RICHIESTO INTEGER);"
                "INSERT INTO COMANDI VALUES (1, 'k', 'Totali', '', 0, 0, 1), (2, 'Z', 'Riservato', '', 0, 0, 0);"
                "INSERT INTO C_DOMANDA VALUES (1, 2, 'al', 'N', 'fine', 0), (1, 1, 'dal', 'N', 'inizio', 0);"
                "INSERT INTO C_RISPOSTA VALUES (1, 1, 'a', 'N', '', 0), (1, 2, 'b', 'N', '', 0), (1, 3, 'c', 'N', '', 0);");
    }
    // Without the full level only commands with ATTIVO = 1 are listed; "Riservato" has 0 and
    // appears only with true.
    ASSERT_EQ(m.Comandi(false).size(), 1u);
    EXPECT_EQ(m.Comandi(false)[0].Testo, "Totali [k]");
    EXPECT_EQ(m.Comandi(true).size(), 2u);
    m.CaricaComando(1);
    ASSERT_EQ(m.cdsD.size(), 2u);
    // The row with N = 2 was inserted first, so "dal" in front proves that the rows are ordered by
    // N and not by insertion. The order matters because it is the order of the fields in the
    // request.
    EXPECT_EQ(m.cdsD[0].CAMPO, "dal");
    EXPECT_EQ(m.cdsD[0].Note, "TIPO:\rN\r\nDESCRIZIONE:\rinizio");
    m.cdsD[0].VALORE = "1";
    m.cdsD[1].VALORE = "9";
    reg.Rispondi([](const std::string& r) { return r == "k/1/9/" ? std::string("00/0/0/10/20/30/40/50/") : std::string(); });
    // The line is opened directly, without the information request, so the command is the first
    // thing the register receives.
    ASSERT_TRUE(m.Linea.Apri(1, 3).empty());
    m.InviaComando();
    // The last result row is the one to wait for: once it has a value, the rows before it have
    // theirs too.
    ASSERT_TRUE(Pompa([&] { return !m.cdsR[2].VALORE.empty(); }));
    EXPECT_EQ(m.cdsR[0].VALORE, "10");
    EXPECT_EQ(m.cdsR[2].VALORE, "30");
}

// The catalogue the program ships: reading requests with the expert phrase, the
// writing ones only with the full one, each laid out as the panel's own requests.
TEST_F(MicrelecLinea, TheShippedCatalogueSpeaksThePanelsOwnRequests) {
    m.Catalogo = ZEL_EXTDB_DIR "/Micrelec.db";
    const auto esperti = m.Comandi(false), tutti = m.Comandi(true);
    ASSERT_EQ(esperti.size(), 4u);
    EXPECT_EQ(esperti[2].Testo, "Leggi PLU [p]");
    EXPECT_EQ(tutti.size(), 7u);
    // Commands are looked up by their label, so the test does not depend on the IDs in the shipped
    // file. An unknown label gives 0.
    const auto id = [&](const std::string& testo) {
        for (const auto& c : tutti)
            if (c.Testo == testo) return c.ID;
        return 0;
    };

    // Only three of the eight request fields are filled. The other five must still be sent as
    // empty fields, or the record would differ from the one RichiestaReparto builds.
    m.CaricaComando(id("Scrivi reparto [D]"));
    ASSERT_EQ(m.cdsD.size(), 8u);
    m.cdsD[0].VALORE = "7";
    // Typed with the backslash already in place, since the panel's own request turns the slash of
    // "Iva 10/A" into one.
    m.cdsD[1].VALORE = "Iva 10\\A";
    m.cdsD[2].VALORE = "2";
    reg.Rispondi([](const std::string&) { return std::string("00/0/0/"); });
    ASSERT_TRUE(m.Linea.Apri(1, 3).empty());
    m.InviaComando();
    ASSERT_TRUE(reg.AttendiRichieste(1));
    EXPECT_EQ(reg.Richieste().back(), RichiestaReparto({7, "Iva 10/A", zel::Currency::Parse("10")},
                                                       {"4,00", "10,00", "22,00", "0,00", ""}));
    ASSERT_TRUE(Pompa([&] { return !m.CodiceRisposta.empty(); }));
    // This time the text after the code comes from the shipped catalogue, which describes code 00
    // as well.
    EXPECT_EQ(m.CodiceRisposta, "00 -> Comando eseguito");

    m.CaricaComando(id("Leggi PLU [p]"));
    ASSERT_EQ(m.cdsD.size(), 1u);
    // The eleven rows match the eleven values after the three leading fields of the answer;
    // counted from 0, the 42 is number 8, the row named Giacenza.
    ASSERT_EQ(m.cdsR.size(), 11u);
    EXPECT_EQ(m.cdsR[8].CAMPO, "Giacenza");
    m.cdsD[0].VALORE = "5";
    reg.Rispondi([](const std::string& r) {
        return r == "p/5/" ? std::string("00/0/0/12345678/Caffe/1/0/00010000/5/1.20/99999/42/3/3.60/") : std::string();
    });
    m.InviaComando();
    ASSERT_TRUE(Pompa([&] { return !m.cdsR[10].VALORE.empty(); }));
    EXPECT_EQ(m.cdsR[0].VALORE, "12345678");
    EXPECT_EQ(m.cdsR[8].VALORE, "42");
}

// Operations that read or write the company database.
class MicrelecDitta : public zel::testing::CompanyTest {
protected:
    // The base class comes first because Db() is used below. The two items cover both code
    // lengths, 8 and 13 digits, and each costs 10 net on list 1, that is 12.20 with the 22 % of
    // VAT code 7.
    void SetUp() override {
        CompanyTest::SetUp();
        ::setenv("ZELVORA_SERIALE_1", reg.Percorso().c_str(), 1);
        m.Avviso = [this](const std::string& t) { avvisi.push_back(t); };
        // The panel has no database of its own for this; it asks through the callback, which looks
        // the code up in the test company.
        m.CercaArticolo = [this](const std::string& c) { return TMicrelec::ArticoloDaCodice(Db(), c); };
        zel::db::Transaction tr(Db());
        for (auto [id, codn, des] : {std::tuple{9001, "12345678", "Caffe"}, std::tuple{9002, "8001234567897", "Acqua"}}) {
            tr.Execute("INSERT INTO AAA (ID_AAA, CODN, DES, ID_IVA, D, ID_M, CASSA) VALUES (:ID, :CODN, :DES, 7, 0, 3, 1)",
                       {{"ID", id}, {"CODN", std::string(codn)}, {"DES", std::string(des)}});
            tr.Execute("INSERT INTO LISTINI_AAA (ID_LISTINO, ID_AAA, LISTINO) VALUES (1, :ID, 10)", {{"ID", id}});
        }
        tr.Commit();
        // Opened without the information request, so the register's list of requests holds only
        // what the operation under test sent.
        ASSERT_TRUE(m.Linea.Apri(1, 3).empty());
    }
    void TearDown() override {
        ::unsetenv("ZELVORA_SERIALE_1");
        CompanyTest::TearDown();
    }
    template <class F>
    bool Pompa(F fatto) {
        const auto fine = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (!fatto()) {
            if (std::chrono::steady_clock::now() > fine) return false;
            pollfd p{m.Linea.Fd(), POLLIN, 0};
            if (::poll(&p, 1, 50) > 0) m.Ricevi();
        }
        return true;
    }
    // An empty result and a NULL, such as MAX over no rows, both count as 0. Each call opens its
    // own transaction and therefore sees what the panel has committed by then.
    std::int64_t Intero(const std::string& sql) {
        zel::db::Transaction tr(Db());
        zel::db::Statement s(tr, sql);
        return s.Next() && !s.IsNull(0) ? s.GetInt64(0) : 0;
    }
    MicrelecSimulato reg;
    TMicrelec m;
    std::vector<std::string> avvisi;
};

// A refusal makes the panel send the same article again: one first attempt and four repetitions
// make the five requests. The second article is never sent, because the upload ends with the one
// given up.
TEST_F(MicrelecDitta, ARefusedPluIsRewrittenFourTimesThenGivenUp) {
    m.CaricaArticoli(Db(), TMicrelec::ListinoCassa(Db()).second, 2);
    ASSERT_GE(m.AAA.size(), 2u);
    // The list holds 10 net; at 22 % that is 12.20, the price that goes to the register.
    EXPECT_EQ(m.AAA[0].Listino_Ivato, zel::Currency::Parse("12.2"));
    reg.Rispondi([](const std::string&) { return std::string("05/0/0/"); });
    m.InviaPLU();
    ASSERT_TRUE(Pompa([&] { return !avvisi.empty() && avvisi.back() == "ho già provato 4 volte"; }));
    const auto r = reg.Richieste();
    ASSERT_EQ(r.size(), 5u);
    for (const std::string& q : r) EXPECT_EQ(q, "P/1/12345678/Caffe/7//12.20/99999/0//");
    EXPECT_EQ(avvisi.size(), 6u);  // one per refusal, then the last word
    // The register's last answer stays on the article's row, so the refused one can be recognised
    // in the list.
    EXPECT_EQ(m.AAA[0].R.substr(0, 2), "05");
}

// Articles are numbered by their place in the upload, from 1, whatever their ID in the database.
TEST_F(MicrelecDitta, UploadStopsAtTheCountOrAtTheEndOfTheList) {
    reg.Rispondi([](const std::string&) { return std::string("00/0/0/"); });
    m.CaricaArticoli(Db(), 1, 2);
    ASSERT_EQ(m.AAA.size(), 2u);
    m.InviaPLU();
    ASSERT_TRUE(Pompa([&] { return !avvisi.empty(); }));
    EXPECT_EQ(avvisi.back(), "fine invio -> maxAAA");
    ASSERT_EQ(reg.Richieste().size(), 2u);
    EXPECT_EQ(reg.Richieste()[1], "P/2/8001234567897/Acqua/7//12.20/12.20/0//");

    // No count: every item listed, the upload ends after the first.
    avvisi.clear();
    m.CaricaArticoli(Db(), 1, 0);
    EXPECT_GE(m.AAA.size(), 2u);
    m.InviaPLU();
    // The list was emptied above; with the first upload's notice still in it the wait would end at
    // once.
    ASSERT_TRUE(Pompa([&] { return !avvisi.empty(); }));
    EXPECT_EQ(avvisi.back(), "fine invio -> maxAAA");
    // The register's list is not emptied between the uploads: two requests from the first and one
    // from the second.
    EXPECT_EQ(reg.Richieste().size(), 3u);
}

// The read-back asks for the articles one by one, keeps those with stock and books them; only then
// are the stocks on the register set to 0.
TEST_F(MicrelecDitta, ReadBackIsBookedAsAGoodsReceiptAndTheStockReset) {
    // PLU 1: stock 5 of a known item; 2: nothing in stock; 3: a code unknown here.
    reg.Rispondi([](const std::string& r) -> std::string {
        if (r == "p/1/") return "00/0/0/12345678/Caffe/1/0/00010000/7/1.20/99999/5.000/3/3.60/";
        if (r == "p/2/") return "00/0/0/8001234567897/Acqua/1/0/00010000/8/0.50/0.50/0/0/0/";
        if (r == "p/3/") return "00/0/0/999/Ignoto/1/0/00010000/9/2.00/99999/2/0/0/";
        if (r.rfind("P/", 0) == 0) return "00/0/0/";
        return {};
    });
    // Limits the read-back to numbers 1 to 3, the ones the register above answers.
    m.ArticoliScarico = 3;
    m.ScaricaDaRegistratore();
    ASSERT_TRUE(Pompa([&] { return !avvisi.empty(); }));
    EXPECT_EQ(avvisi.back(), "Fine scaricamento");
    // Article 2 has a stock of 0 and is left out, so the second row is article 3.
    ASSERT_EQ(m.CaricoTmp.size(), 2u);
    EXPECT_EQ(m.CaricoTmp[0].ID_AAA, 9001);
    EXPECT_EQ(m.CaricoTmp[0].ID_M, 3);
    EXPECT_EQ(m.CaricoTmp[1].ID, 3);
    // The unknown code is kept with item 0 and unit 0 instead of being dropped, since its quantity
    // has to be booked too.
    EXPECT_EQ(m.CaricoTmp[1].ID_AAA, 0);
    EXPECT_EQ(m.CaricoTmp[1].ID_M, 0);

    ASSERT_TRUE(m.RegistraCarico(Db(), "2026-12-19"));
    ASSERT_TRUE(reg.AttendiRichieste(4));
    // The second reset is waited for while pumping, because the panel must first read the answer
    // to the previous one.
    ASSERT_TRUE(Pompa([&] { return reg.Richieste().size() >= 5; }));
    const auto q = reg.Richieste();
    // The reset addresses the number the register gave in its answer, 7 and 9, not the 1 and 3
    // used in asking. Apart from the stock of 0 the fields are left empty.
    EXPECT_EQ(q[3], "P/7///////0//");
    EXPECT_EQ(q[4], "P/9///////0//");
    const std::int64_t id = Intero("SELECT MAX(ID_CARICO) FROM CARICO WHERE CS = 'SM'");
    EXPECT_EQ(Intero("SELECT COUNT(*) FROM CARICO WHERE ID_CARICO = " + std::to_string(id) +
                     " AND NOTE = 'Scarico da ECR Micrelec' AND DATDOC = '2026-12-19'"), 1);
    // 5 of the known item and 2 of the unknown one.
    EXPECT_EQ(Intero("SELECT SUM(QUAN) FROM CARICO_DET WHERE ID_CARICO = " + std::to_string(id)), 7);
    EXPECT_EQ(Intero("SELECT COUNT(*) FROM CARICO_DET WHERE ID_CARICO = " + std::to_string(id) +
                     " AND ID_AAA = 9001 AND ID_M = 3 AND PREZZO = 1.2"), 1);
}

// The stock on the register may be cleared only after the receipt is stored, otherwise a refused
// save would lose the quantities in both places.
TEST_F(MicrelecDitta, AFailedBookingLeavesNothingAndSendsNothing) {
    {
        zel::db::Transaction tr(Db());
        tr.Execute("CREATE EXCEPTION E_MICRELEC_PROVA 'rifiutato'");
        // Committed on its own, so that the exception exists when the trigger below refers to it.
        tr.Commit();
    }
    {
        zel::db::Transaction tr(Db());
        // Only lines with item 0 are refused. The line of item 9001 goes in first, so the failure
        // comes with work already done that has to be undone.
        tr.Execute("CREATE TRIGGER T_MICRELEC_PROVA FOR CARICO_DET BEFORE INSERT AS BEGIN "
                   "IF (NEW.ID_AAA = 0) THEN EXCEPTION E_MICRELEC_PROVA; END");
        tr.Commit();
    }
    TPluLetto a, b;
    a.ID_AAA = 9001;
    a.CurrentStock = zel::Currency::FromInt(2);
    a.price = "1.00";
    b.CurrentStock = zel::Currency::FromInt(1);
    b.price = "1.00";
    m.CaricoTmp = {a, b};
    // Counted beforehand, so the check holds whatever receipts the template company already has.
    const std::int64_t prima = Intero("SELECT COUNT(*) FROM CARICO");
    EXPECT_FALSE(m.RegistraCarico(Db(), "2026-12-19"));
    ASSERT_EQ(avvisi.size(), 1u);
    EXPECT_EQ(avvisi[0], "Scarico merce non riuscoto ripetere l'operazione");
    EXPECT_EQ(Intero("SELECT COUNT(*) FROM CARICO"), prima);
    // No reset was sent, so the register still holds its stock and the operation can be repeated.
    EXPECT_TRUE(reg.Richieste().empty());
}

// The departments need the register's rates first: each code's percentage is looked up among them
// to find the group number, so the rates are requested and awaited before anything is written.
TEST_F(MicrelecDitta, VatCodesBecomeDepartmentsByTheRegistersRates) {
    reg.Rispondi([](const std::string& r) -> std::string {
        if (r == "e/") return "00/0/0/4.00/10.00/22.00/0.00/0.00/";
        return "00/0/0/";
    });
    m.RichiediIva();
    ASSERT_TRUE(Pompa([&] { return !m.Iva[0].empty(); }));
    // The register writes 22.00 with a point; the panel stores the rate with a comma, the form
    // GruppoIva is given in the tests above.
    EXPECT_EQ(m.Iva[2], "22,00");
    // The template's first four codes, each its department: 1 and 7 at 22 %, 8 at 10 %, 9 at 5 %.
    m.ScriviRepartiIva(Db(), 4);
    ASSERT_TRUE(Pompa([&] { return !avvisi.empty(); }));
    EXPECT_EQ(avvisi.back(), "Fine Invio");
    const auto q = reg.Richieste();
    // One request for the rates and four departments, the count passed to ScriviRepartiIva.
    ASSERT_EQ(q.size(), 5u);
    EXPECT_EQ(q[1], "D/1/Iva 22% spese/3//////");
    EXPECT_EQ(q[2], "D/7/Iva 22%/3//////");
    EXPECT_EQ(q[3], "D/8/Iva 10%/2//////");
    EXPECT_EQ(q[4], "D/9/Iva 5%/5//////");  // 5 % is none of the register's rates
}

}  // namespace
}  // namespace zelvora
