// Many workstations saving on one numbering series: separate processes on one
// server, and a save meeting a series (or a customer card) that another
// transaction holds.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <thread>

#include "app/documents/U_Documento.h"
#include "app/documents/testing/chiavi/Postazione.h"
#include "app/records/testing/Fixture.h"
#include "platform/core/DateTime.h"
#include "platform/os/Process.h"
#include "testing/FirebirdServer.h"
#include "testing/TempDir.h"

namespace zelvora {
namespace {

namespace k = postazione;

// The template's invoice, which posts to the journal with due dates; the firm has set
// its series at 15 with the suffix "/A" and gives its customers the 30-day term.
const std::vector<std::string> kFatture = {
    "UPDATE NUMERAZIONE SET NUM = 15, CAR = '/A' WHERE ID_NUM = " + std::to_string(k::SerieFatture),
    "INSERT INTO CCC (ID_CLI, RAG, CCON, ID_PAG) VALUES (7, 'Rossi', '3000000007', " + std::to_string(k::Pagamento30gg) + ")",
    "INSERT INTO CCC (ID_CLI, RAG, CCON, ID_PAG) VALUES (8, 'Bianchi', '3000000008', " + std::to_string(k::Pagamento30gg) + ")",
};
const std::string kSerie = std::to_string(k::SerieFatture);

void Esegui(zel::db::Connection& c, const std::vector<std::string>& sql) {
    zel::db::Transaction tr(c);
    for (const std::string& s : sql) tr.Execute(s);
    tr.Commit();
}

std::int64_t Intero(zel::db::Connection& c, const std::string& sql) {
    zel::db::Transaction tr(c, zel::db::TransactionAccess::ReadOnly);
    zel::db::Statement s(tr, sql);
    return s.Next() && !s.IsNull(0) ? s.GetInt64(0) : 0;
}

// What the saved invoices say of themselves: every number once and in order from
// 15, and the journal entry and its due dates carrying each invoice's own number.
void ControllaSerie(zel::db::Connection& c, int quante) {
    std::vector<int> numeri;
    {
        zel::db::Transaction tr(c, zel::db::TransactionAccess::ReadOnly);
        zel::db::Statement s(tr, "Select NUMDOC From DOCMAST Order By NUMDOC");
        while (s.Next()) numeri.push_back(s.GetInt(0));
    }
    ASSERT_EQ(numeri.size(), static_cast<std::size_t>(quante));
    for (int i = 0; i < quante; ++i) ASSERT_EQ(numeri[i], 15 + i) << "doppio o mancante";
    EXPECT_EQ(Intero(c, "Select NUM From NUMERAZIONE Where ID_NUM = " + kSerie), 15 + quante);
    EXPECT_EQ(Intero(c, "Select Count(*) From DOCMAST_NUMERI"), quante);
    EXPECT_EQ(Intero(c, "Select Count(*) From PN"), quante);
    EXPECT_EQ(Intero(c, "Select Count(*) From DOCMAST D Join PN P On P.ID_DOC = D.ID_DOC "
                        "Where P.NDOCALFA = Trim(D.NUMDOC) || '/A'"),
              quante);
    EXPECT_EQ(Intero(c, "Select Count(*) From SCADFA S Join PN P On P.ID_PN = S.ID_PN Where S.NDOC <> P.NDOCALFA"), 0);
}

TEST(Postazioni, ManyProcessesOnOneSeriesSaveEveryInvoiceOnceAndInOrder) {
    ZEL_REQUIRE_FIREBIRD_SERVER();
    const auto& server = zel::testing::FirebirdServer();
    zel::testing::CompanyCopy azienda({0});
    zel::testing::TempDir condivisa(true);  // a folder the server's account may write in
    const std::string file = condivisa.File("postazioni.fdb");
    std::filesystem::copy_file(azienda.DbFile(0), file);
    std::filesystem::permissions(file, std::filesystem::perms::all, std::filesystem::perm_options::add);
    const zel::db::ConnectionParams p = server.For(file);
    zel::db::Connection admin(p);
    Esegui(admin, kFatture);

    // Eight workstations, eight invoices each; two customers, so that saves for one
    // customer meet on its card too.
    constexpr int kPostazioni = 8, kFattureOgnuna = 8;
    std::vector<zel::os::Process> postazioni;
    zel::os::ProcessOptions o;
    o.stdinMode = o.stdoutMode = zel::os::Stdio::Pipe;
    for (int i = 0; i < kPostazioni; ++i)
        postazioni.push_back(zel::os::Process::Start({ZEL_POSTAZIONE, "salva", p.database, p.user, p.password,
                                                      std::to_string(k::NomeFattura),
                                                      i % 2 ? "7" : "8", std::to_string(kFattureOgnuna)},
                                                     o));
    for (auto& w : postazioni) {  // all start together
        ASSERT_EQ(::write(w.StdinFd(), "\n", 1), 1);
        w.CloseStdin();
    }
    std::vector<std::string> righe;
    for (auto& w : postazioni) {
        std::string out;
        char buf[4096];
        for (ssize_t n; (n = ::read(w.StdoutFd(), buf, sizeof buf)) > 0;) out.append(buf, static_cast<std::size_t>(n));
        EXPECT_EQ(w.Wait(), 0) << out;
        std::istringstream in(out);
        for (std::string r; std::getline(in, r);) righe.push_back(r);
    }
    ASSERT_EQ(righe.size(), static_cast<std::size_t>(kPostazioni * kFattureOgnuna));
    for (const std::string& r : righe) EXPECT_EQ(r.rfind("OK ", 0), 0u) << r;
    ControllaSerie(admin, kPostazioni * kFattureOgnuna);
}

// A company on the server that workstation processes save in, and a connection of
// the test's own standing for one more workstation.
class TurniSerie : public ::testing::Test {
protected:
    void SetUp() override {
        ZEL_REQUIRE_FIREBIRD_SERVER();
        std::filesystem::copy_file(azienda.DbFile(0), file);
        std::filesystem::permissions(file, std::filesystem::perms::all, std::filesystem::perm_options::add);
        p = zel::testing::FirebirdServer().For(file);
        altra.Open(p);
        Esegui(altra, kFatture);
    }
    void TearDown() override {
        if (altra.IsOpen()) altra.Close();
    }
    // A workstation saving one invoice for `cliente`, its wait for the series bounded by `attesa`.
    zel::os::Process Postazione(const std::string& cliente, const std::string& attesa = "60000") {
        zel::os::ProcessOptions o;
        o.stdinMode = o.stdoutMode = zel::os::Stdio::Pipe;
        zel::os::Process w = zel::os::Process::Start(
            {ZEL_POSTAZIONE, "salva", p.database, p.user, p.password, std::to_string(k::NomeFattura), cliente, "1", attesa}, o);
        EXPECT_EQ(::write(w.StdinFd(), "\n", 1), 1);
        w.CloseStdin();
        return w;
    }
    static std::string Uscita(zel::os::Process& w) {
        std::string out;
        char buf[4096];
        for (ssize_t n; (n = ::read(w.StdoutFd(), buf, sizeof buf)) > 0;) out.append(buf, static_cast<std::size_t>(n));
        w.Wait();
        return out;
    }
    // The number a workstation's one invoice was saved with, 0 if it failed.
    static int Numero(zel::os::Process& w) {
        std::istringstream in(Uscita(w));
        std::string esito;
        int n = 0;
        in >> esito >> n;
        return esito == "OK" ? n : 0;
    }
    // Statements of other attachments waiting on the turn before their own.
    std::int64_t InCoda() {
        zel::db::Transaction tr(altra, zel::db::TransactionAccess::ReadOnly);
        zel::db::Statement s(tr, "Select Count(*) From MON$STATEMENTS Where MON$STATE = 1 And MON$ATTACHMENT_ID <> "
                                 "Current_Connection And MON$SQL_TEXT Containing 'NUMERO_IN_TURNO'");
        return s.Next() ? s.GetInt64(0) : 0;
    }
    // Until `quanti` saves wait in the queue (or a minute passed: the check after fails).
    void AttendiInCoda(std::int64_t quanti) {
        const auto limite = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (InCoda() != quanti && std::chrono::steady_clock::now() < limite)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        ASSERT_EQ(InCoda(), quanti);
    }
    // Another workstation's save that has taken its turn and not yet committed.
    void TurnoAltrui(zel::db::Transaction& tr) {
        zel::db::Statement s(tr, "Select TURNO From TURNO_SERIE(" + kSerie + ")");
        ASSERT_TRUE(s.Next());
    }

    zel::testing::CompanyCopy azienda{{0}};
    zel::testing::TempDir condivisa{true};  // a folder the server's account may write in
    const std::string file = condivisa.File("turni.fdb");
    zel::db::ConnectionParams p;
    zel::db::Connection altra;
};

TEST_F(TurniSerie, SavesWaitingForTheSeriesAreServedInTheOrderTheyCame) {
    zel::db::Transaction prima(altra);
    TurnoAltrui(prima);
    zel::os::Process a = Postazione("7");
    AttendiInCoda(1);
    zel::os::Process b = Postazione("8");  // came after: waits for the first, not for the series
    AttendiInCoda(2);
    prima.Rollback();  // a save that failed leaves its turn and its number
    EXPECT_EQ(Numero(a), 15);
    EXPECT_EQ(Numero(b), 16);
    ControllaSerie(altra, 2);
}

TEST_F(TurniSerie, AWorkstationThatDiesInTheQueueNeitherBlocksNorLetsTheNextOneJumpAhead) {
    zel::db::Transaction prima(altra);
    TurnoAltrui(prima);
    zel::os::Process morta = Postazione("7");
    AttendiInCoda(1);
    zel::os::Process dopo = Postazione("8");
    AttendiInCoda(2);
    morta.Kill();
    // The next one goes on to wait for the save before the dead one's turn.
    AttendiInCoda(1);
    {
        zel::db::Statement n(prima, "Select N From NUM_DOC(" + std::to_string(k::NomeFattura) + ")");
        ASSERT_TRUE(n.Next());
        EXPECT_EQ(n.GetInt(0), 15);
    }
    prima.Execute("Insert Into DOCMAST_NUMERI (ID_NUM, ANNO, NUMDOC, ID_DOC) Values (" + kSerie + ", 2026, 15, 999999)");
    prima.Commit();
    EXPECT_EQ(Numero(dopo), 16);
}

TEST_F(TurniSerie, PastTheBoundAWaitInTheQueueSaysAnotherWorkstationIsSavingAndWritesNothing) {
    zel::db::Transaction prima(altra);
    TurnoAltrui(prima);
    zel::os::Process w = Postazione("7", "1500");
    const std::string out = Uscita(w);
    EXPECT_EQ(out.rfind("ERR ", 0), 0u) << out;
    EXPECT_NE(out.find("un'altra postazione sta salvando un documento della stessa serie numerica. Riprovare tra "
                       "qualche istante."),
              std::string::npos)
        << out;
    prima.Rollback();
    EXPECT_EQ(Intero(altra, "Select Count(*) From DOCMAST"), 0);
    EXPECT_EQ(Intero(altra, "Select NUM From NUMERAZIONE Where ID_NUM = " + kSerie), 15);
}

class SerieOccupata : public test::RecordTest {
protected:
    void SetUp() override {
        RecordTest::SetUp();
        Esegui(kFatture);
        amb.Rec = RecordTest::amb;
        amb.Attenzione = [this](const std::string& t) { attenzioni.push_back(t); };
        amb.AttesaSerie = std::chrono::milliseconds(1500);
        altra.Open(Company().Params(0));
    }
    void TearDown() override {
        altra.Close();
        RecordTest::TearDown();
    }
    TDocumento Fattura(int cliente) {
        TDocumento d(amb);
        d.Nuovo(k::NomeFattura, zel::EncodeDate(2026, 3, 10));
        d.ImpostaCliente(cliente);
        d.AggiungiRigaLibera("Riga", test::C("10"), test::C("1"), k::Iva22);
        return d;
    }
    // True once a statement of another attachment runs `testo` (it waits for a lock).
    bool InAttesa(const std::string& testo) {
        zel::db::Transaction tr(altra, zel::db::TransactionAccess::ReadOnly);
        zel::db::Statement s(tr, "Select Count(*) From MON$STATEMENTS Where MON$STATE = 1 And MON$ATTACHMENT_ID <> "
                                 "Current_Connection And MON$SQL_TEXT Containing :T");
        s.Set("T", testo);
        return s.Next() && s.GetInt64(0) > 0;
    }
    TAmbienteDocumento amb;
    zel::db::Connection altra;  // another workstation
    std::vector<std::string> attenzioni;
};

TEST_F(SerieOccupata, ASaveWaitsForTheSeriesThenTakesTheNextNumberIntoItsEntry) {
    amb.AttesaSerie = std::chrono::seconds(60);
    TDocumento d = Fattura(7);
    EXPECT_EQ(d.Testa().NUMDOC(), 15);  // shown; another workstation takes 15 first
    zel::db::Transaction prima(altra);
    {
        zel::db::Statement n(prima, "Select N From NUM_DOC(" + std::to_string(k::NomeFattura) + ")");
        ASSERT_TRUE(n.Next());
        EXPECT_EQ(n.GetInt(0), 15);
    }
    prima.Execute("Insert Into DOCMAST_NUMERI (ID_NUM, ANNO, NUMDOC, ID_DOC) Values (" + kSerie + ", 2026, 15, 999999)");
    bool salvata = false;
    std::thread t([&] { salvata = d.Salvataggio(); });
    // The save has written the document and its entry and waits on the series.
    const auto limite = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!InAttesa("NUMERO_IN_TURNO") && std::chrono::steady_clock::now() < limite)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    prima.Commit();
    t.join();
    ASSERT_TRUE(salvata) << (messaggi.empty() ? "" : messaggi[0]);
    EXPECT_EQ(d.Testa().NUMDOC(), 16);
    const std::string id = std::to_string(d.Testa().ID_DOC());
    EXPECT_EQ(Intero("Select NUMDOC From DOCMAST Where ID_DOC = " + id), 16);
    EXPECT_EQ(Testo("Select NDOCALFA From PN Where ID_DOC = " + id), "16/A");
    EXPECT_EQ(Intero("Select Count(*) From SCADFA S Join PN P On P.ID_PN = S.ID_PN Where P.ID_DOC = " + id +
                     " And S.NDOC = '16/A'"),
              1);
    EXPECT_EQ(Intero("Select NUM From NUMERAZIONE Where ID_NUM = " + kSerie), 17);
}

TEST_F(SerieOccupata, PastTheBoundTheSaveSaysAnotherWorkstationIsSavingAndWritesNothing) {
    zel::db::Transaction tiene(altra);
    tiene.Execute("Update NUMERAZIONE Set NOME = NOME Where ID_NUM = " + kSerie);
    TDocumento d = Fattura(7);
    const auto t0 = std::chrono::steady_clock::now();
    EXPECT_FALSE(d.Salvataggio());
    EXPECT_GE(std::chrono::steady_clock::now() - t0, amb.AttesaSerie);
    ASSERT_FALSE(attenzioni.empty());
    EXPECT_EQ(attenzioni.back(),
              "Impossibile salvare il documento di vendita perchè \nun'altra postazione sta salvando un documento "
              "della stessa serie numerica.\nRiprovare tra qualche istante.");
    EXPECT_EQ(d.Stato(), TStatoDoc::stInsert);  // ready for another attempt
    tiene.Rollback();
    EXPECT_EQ(Intero("Select Count(*) From DOCMAST"), 0);
    EXPECT_EQ(Intero("Select Count(*) From PN"), 0);
    // Once the series is free the same document saves with the number it showed.
    ASSERT_TRUE(d.Salvataggio());
    EXPECT_EQ(d.Testa().NUMDOC(), 15);
}

TEST_F(SerieOccupata, ACustomerCardHeldElsewhereLeavesTheInvoiceSavedWithoutDeadlock) {
    zel::db::Transaction tiene(altra);
    tiene.Execute("Update CCC Set RAG = RAG Where ID_CLI = 7");
    TDocumento d = Fattura(7);
    ASSERT_TRUE(d.Salvataggio());
    tiene.Rollback();
    EXPECT_EQ(Intero("Select Count(*) From DOCMAST Where NUMDOC = 15"), 1);
    EXPECT_EQ(Intero("Select Coalesce(ID_NOMEDOC, 0) From CCC Where ID_CLI = 7"), 0);  // left as it was
    ASSERT_FALSE(attenzioni.empty());
    EXPECT_EQ(attenzioni.back(), "Errore nell'aggiornare il cliente: la scheda del cliente è in uso su un'altra postazione");
    for (const std::string& m : messaggi) EXPECT_EQ(m.find("deadlock"), std::string::npos) << m;
}

}  // namespace
}  // namespace zelvora
