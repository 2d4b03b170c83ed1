// The program as the user service runs it: PS_* variables, report lines on
// standard output, the end when standard input ends.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <numeric>
#include <string>
#include <thread>

#include "eshop/App.h"
#include "eshop/model/ZelSvc.Modules.Prestashop.Model.h"
#include "platform/db/Statement.h"
#include "platform/db/Transaction.h"
#include "platform/os/Process.h"
#include "testing/CompanyTemplate.h"
#include "testing/TempDir.h"
#include "eshop/testing/FakeShopApi.h"

namespace M = ZelSvc::Modules::Prestashop::Model;

namespace {

// Values go in as they are, with no quoting, under the key names that ParseConnectionString is
// tested with below. Env passes the result to the child as PS_FBDSN.
std::string Dsn(const zel::db::ConnectionParams& p) {
    return "Database=" + p.database + ";User_Name=" + p.user + ";Password=" + p.password;
}

// Reads one line from the child's output; empty at the end of the output.
std::string ReadLine(int fd);

// Runs the program with its standard input held open, as the user service
// does, until it closes its output.
zel::os::RunResult RunProgram(const std::map<std::string, std::string>& env) {
    zel::os::ProcessOptions o;
    // Drops what the child would inherit from the shell running the tests. Without this a PS_ID
    // set there would reach the child, and the case with an empty environment would no longer test
    // a missing shop id.
    o.removeEnvironment = {"PS_ID", "PS_AZROOT", "PS_AZIMG", "PS_FBDSN", "PS_LOG", "PS_FBLIB32", "PS_HTTP_MAXMB", "PS_HTTP_TIMEOUT"};
    o.environment = env;
    o.stdinMode = zel::os::Stdio::Pipe;
    o.stdoutMode = zel::os::Stdio::Pipe;
    zel::os::Process child = zel::os::Process::Start({ZEL_ESHOP_BIN}, o);
    zel::os::RunResult r;
    // An empty line comes back as "\n" and is kept, so only the end of the output stops the loop.
    // Reading to that end before Wait also keeps the child from blocking on a full pipe.
    for (std::string line; !(line = ReadLine(child.StdoutFd())).empty();) r.stdoutText += line;
    // Closed only after the output has ended, so a run that finishes here did so by itself and not
    // because its input ended.
    child.CloseStdin();
    r.exitCode = child.Wait();
    return r;
}

// Reads one line from the child's output; empty at the end of the output.
std::string ReadLine(int fd) {
    std::string line;
    char c;
    // One byte at a time, so nothing after the newline is taken from the pipe and the next call on
    // the same descriptor starts at the next line. A read error ends the loop just as the end of
    // the output does.
    while (::read(fd, &c, 1) == 1) {
        if (c == '\n') return line + "\n";
        line += c;
    }
    // Reached only without a newline: either a last, unfinished line or, when nothing was read,
    // the empty string that callers take as the end.
    return line;
}

}  // namespace

TEST(Zel2Prestashop, BadEnvironmentGivesOneFailureLine) {
    zel::testing::TempDir dir;
    // The cases follow the order of the start-up checks: shop id, then company root, then
    // connection string. Each later case gets past the check before it, so its message shows which
    // check stopped the run. An id that is not a number gives the same message as a missing one.
    struct Case {
        std::map<std::string, std::string> env;
        std::string message;
    } cases[] = {
        {{{"PS_ID", "abc"}}, "Invocazione non corretta, ID negozio non specificato."},
        {{}, "Invocazione non corretta, ID negozio non specificato."},
        {{{"PS_ID", "3"}, {"PS_AZROOT", "/nessuna/cartella"}},
         "Invocazione non corretta, richiesto percorso valido radice azienda."},
        {{{"PS_ID", "3"}, {"PS_AZROOT", dir.Path().string()}},
         "Invocazione non corretta, richiesta stringa di connessione a Firebird."},
    };
    for (const Case& c : cases) {
        const zel::os::RunResult r = RunProgram(c.env);
        // A refused start still exits with 0; the failure is told only by the report line.
        EXPECT_EQ(r.exitCode, 0);
        const auto first = r.stdoutText.find('\n');
        // Must stop the test here, since substr with npos as its start would throw instead of
        // showing the output.
        ASSERT_NE(first, std::string::npos) << r.stdoutText;
        EXPECT_EQ(r.stdoutText.substr(first), "\n\n") << "a failure line, then the empty line";
        auto report = M::ParseReportLine(r.stdoutText.substr(0, first));
        auto* f = dynamic_cast<M::TIPrestashopFailure*>(report.get());
        ASSERT_NE(f, nullptr) << r.stdoutText;
        EXPECT_EQ(f->GetExceptionClass(), "EPrestaException");
        EXPECT_EQ(f->GetExceptionMsg(), c.message);
        // Contrast with the first update of a real run, whose progress has Init set.
        EXPECT_FALSE(f->GetProgress().Init);
    }
}

TEST(Zel2Prestashop, DefaultLogPathAndBanner) {
    EXPECT_EQ(Zel2Prestashop::DefaultLogPath("/az/Az1", 3), "/az/Az1/eCommerce/Zel2Prestashop_shop3.log");
    EXPECT_EQ(Zel2Prestashop::Banner(), "Zel2Prestashop, v1.4.8 (x32)");
}

TEST(Zel2Prestashop, ConnectionStrings) {
    // The last key is in lower case here while Dsn writes "Password", so both spellings have to be
    // understood.
    auto p = Zel2Prestashop::ParseConnectionString("Database=/az/Dati/Zelvora.fdb;User_Name=ZEL;password=x");
    EXPECT_EQ(p.database, "/az/Dati/Zelvora.fdb");
    EXPECT_EQ(p.user, "ZEL");
    EXPECT_EQ(p.password, "x");
    // Server and port are folded into the database name as host/port:database, so db, 3051 and az1
    // become "db/3051:az1". A text with no keys at all, as in the next check, is the database
    // itself.
    EXPECT_EQ(Zel2Prestashop::ParseConnectionString("Server=db;Port=3051;Database=az1").database, "db/3051:az1");
    EXPECT_EQ(Zel2Prestashop::ParseConnectionString("/az/Dati/Zelvora.fdb").database, "/az/Dati/Zelvora.fdb");
}

// Fixture for runs against a real company database. A test does its own SQL first, then calls
// AddShop, which closes the connection so that the child can attach, and then starts the program
// with the variables from Env. A test that adds no shop has to close the database itself.
class Zel2PrestashopCompany : public zel::testing::CompanyTest {
protected:
    // The price list (1) and the web service key are fixed, and tests further down count on both.
    // Tests that should reach the shop pass tipo 0; the one that expects the shop to count as
    // removed passes 1.
    void AddShop(int id, int tipo, const std::string& url, int timer) {
        zel::db::Transaction tr(Db());
        zel::db::Statement(tr,
                           "INSERT INTO ECOMMERCE (ID_ECOMMERCE, SHOPNAME, SHOPURL, SHOPPANELURL, LISTINO, TIPO, "
                           "CODICE, TIMERDB) VALUES (:id, 'Negozio', :url, 'CHIAVE0123456789', 1, :tipo, 1, :timer)")
            .Set("id", id)
            .Set("url", url)
            .Set("tipo", tipo)
            .Set("timer", timer)
            .Execute();
        // Has to come before Close: the transaction object is still in scope there, and the child
        // sees only committed rows.
        tr.Commit();
        // The embedded engine lets one process at a time attach.
        Db().Close();
    }
    // Returns the smallest set that passes the start-up checks. It is a fresh map, so a test can
    // add to it or replace PS_AZROOT without affecting others.
    std::map<std::string, std::string> Env(int id) {
        return {{"PS_ID", std::to_string(id)},
                {"PS_AZROOT", Company().Folder().string()},
                {"PS_FBDSN", Dsn(Company().Params())}};
    }
};

TEST_F(Zel2PrestashopCompany, RemovedShopEndsTheRun) {
    // The row exists, but tipo 1 makes the program treat the shop as removed, so the URL is never
    // expected to answer.
    AddShop(4, 1, "https://shop.example", 0);
    const zel::os::RunResult r = RunProgram(Env(4));
    EXPECT_EQ(r.exitCode, 0);
    auto report = M::ParseReportLine(r.stdoutText.substr(0, r.stdoutText.find('\n')));
    auto* f = dynamic_cast<M::TIPrestashopFailure*>(report.get());
    ASSERT_NE(f, nullptr) << r.stdoutText;
    EXPECT_EQ(f->GetExceptionMsg(), "Il negozio è stato rimosso in Zelvora.");
}

namespace {

const char* kApi =
    R"(<?xml version="1.0" encoding="UTF-8"?><prestashop xmlns:xlink="http://www.w3.org/1999/xlink">)"
    R"(<api shopName="Prova"><products xlink:href="x"/></api></prestashop>)";

// Gives "?" for a null report or one that is not an update, so a comparison fails with readable
// text instead of following a null pointer.
std::string Status(const M::IPrestashopReportPtr& r) {
    auto* u = dynamic_cast<M::TIPrestashopUpdate*>(r.get());
    return u ? u->GetStatus() : std::string("?");
}

}  // namespace

TEST_F(Zel2PrestashopCompany, RunsUntilStandardInputEnds) {
    eshop_test::TestCa ca;
    eshop_test::FakeShopApi api;
    // The same key that AddShop stores; the first request is checked below to carry it as ws_key.
    api.key = "CHIAVE0123456789";
    api.AddResource("configurations", "configuration", "<id/><value/><name/>");
    api.AddResource("orders", "order", "<id/><reference/><date_upd/>");
    // The handler holds a reference to api, so api is declared before shop and is destroyed after
    // it.
    eshop_test::FakeShop shop(&ca, [&api](const eshop_test::HttpRequest& r) { return api.Handle(r); });
    AddShop(2, 0, shop.Url(), 0);
    zel::os::ProcessOptions o;
    // With PS_LOG gone the program falls back to its default log path, which is checked against
    // the first report.
    o.removeEnvironment = {"PS_AZIMG", "PS_LOG", "PS_FBLIB32"};
    o.environment = Env(2);
    // Hands the child the test CA that the fake shop was built with, as the shop is not signed by
    // an authority the system knows.
    o.environment["CURL_CA_BUNDLE"] = ca.CaFile();
    o.stdinMode = zel::os::Stdio::Pipe;
    o.stdoutMode = zel::os::Stdio::Pipe;
    zel::os::Process child = zel::os::Process::Start({ZEL_ESHOP_BIN}, o);

    // Owns the report that prep points into, so it has to live as long as prep is used.
    auto first = M::ParseReportLine(ReadLine(child.StdoutFd()));
    auto* prep = dynamic_cast<M::TIPrestashopUpdate*>(first.get());
    ASSERT_NE(prep, nullptr);
    EXPECT_EQ(prep->GetStatus(), "Preparazione alla sincronizzazione");
    EXPECT_TRUE(prep->GetProgress().Init);
    EXPECT_EQ(prep->GetProgress().SiteUrl, shop.Url());
    const auto logPath = Company().Folder() / "eCommerce" / "Zel2Prestashop_shop2.log";
    EXPECT_EQ(prep->GetProgress().LogPath, logPath.string());
    EXPECT_EQ(Status(M::ParseReportLine(ReadLine(child.StdoutFd()))), "Avvio sincronizzazione...");
    // The first cycle begins once the shop's web service has answered, and completes.
    EXPECT_EQ(Status(M::ParseReportLine(ReadLine(child.StdoutFd()))), "Preparazione alla sincronizzazione");
    EXPECT_EQ(Status(M::ParseReportLine(ReadLine(child.StdoutFd()))), "Acquisizione ordini da remoto...");
    // ReadLine keeps the newline, so the text compared ends with one too. An empty string means
    // the child ended before completing a cycle, and without the assertion inside the loop would
    // spin forever.
    for (std::string l; (l = ReadLine(child.StdoutFd())) != "{\"$setc.req\": 0, \"PrestashopCompletion\": {}}\n";) {
        ASSERT_FALSE(l.empty()) << "the cycle completes";
        EXPECT_EQ(l.find("PrestashopFailure"), std::string::npos) << l;
    }

    // A line of blanks stops it like an empty line; a non-empty one does not.
    ASSERT_EQ(::write(child.StdinFd(), "continua\n   \n", 13), 13);
    std::string line, last;
    while (!(line = ReadLine(child.StdoutFd())).empty()) {
        // The closing empty line is not a report, so it is not parsed, but it is still remembered
        // as the last line.
        if (line != "\n") {
            auto r = M::ParseReportLine(line);
            EXPECT_EQ(dynamic_cast<M::TIPrestashopFailure*>(r.get()), nullptr) << line;
        }
        last = line;
    }
    EXPECT_EQ(last, "\n");
    EXPECT_EQ(child.Wait(), 0);
    // Guards the index in the next check, which would be out of range if no request had come.
    ASSERT_FALSE(shop.Requests().empty());
    EXPECT_EQ(shop.Requests()[0].target, "/api/?ws_key=CHIAVE0123456789");
    std::ifstream log(logPath);
    std::string text((std::istreambuf_iterator<char>(log)), std::istreambuf_iterator<char>());
    // The escaped bytes are the UTF-8 form of the letter ì. The check after it makes sure that the
    // key, though part of the request address, is not written to the log.
    EXPECT_NE(text.find(" \xC3\xAC [ "), std::string::npos) << text;
    EXPECT_EQ(text.find("CHIAVE0123456789"), std::string::npos) << text;
}

TEST_F(Zel2PrestashopCompany, TheEndOfStandardInputEndsIt) {
    eshop_test::TestCa ca;
    eshop_test::FakeShopApi api;
    api.AddResource("configurations", "configuration", "<id/><value/><name/>");
    api.AddResource("orders", "order", "<id/><reference/><date_upd/>");
    eshop_test::FakeShop shop(&ca, [&api](const eshop_test::HttpRequest& r) { return api.Handle(r); });
    AddShop(3, 0, shop.Url(), 0);
    zel::os::ProcessOptions o;
    o.removeEnvironment = {"PS_AZIMG", "PS_LOG", "PS_FBLIB32"};
    o.environment = Env(3);
    o.environment["CURL_CA_BUNDLE"] = ca.CaFile();
    o.stdinMode = zel::os::Stdio::Pipe;
    o.stdoutMode = zel::os::Stdio::Pipe;
    zel::os::Process child = zel::os::Process::Start({ZEL_ESHOP_BIN}, o);
    for (std::string l; (l = ReadLine(child.StdoutFd())) != "{\"$setc.req\": 0, \"PrestashopCompletion\": {}}\n";)
        ASSERT_FALSE(l.empty()) << "the cycle completes";
    // Here no line is written at all: the input just ends, and only after a full cycle, so the run
    // is stopped while waiting or in a later cycle.
    child.CloseStdin();
    std::string last;
    // The assignment runs after the body, so last keeps the final line read and not the empty
    // string that ends the loop.
    for (std::string l; !(l = ReadLine(child.StdoutFd())).empty(); last = l)
        EXPECT_EQ(l.find("PrestashopFailure"), std::string::npos) << l;
    EXPECT_EQ(last, "\n") << "the output ends with the empty line";
    EXPECT_EQ(child.Wait(), 0);
}

TEST_F(Zel2PrestashopCompany, NotAShopEndsTheRunWithAnErrorInTheLog) {
    eshop_test::TestCa ca;
    // Answers every request with well-formed markup that is not a Prestashop API.
    eshop_test::FakeShop shop(&ca, [](const eshop_test::HttpRequest&) {
        eshop_test::HttpAnswer a;
        a.body = "<html/>";
        return a;
    });
    AddShop(5, 0, shop.Url(), 0);
    auto env = Env(5);
    env["CURL_CA_BUNDLE"] = ca.CaFile();
    zel::testing::TempDir logs;
    env["PS_LOG"] = (logs.Path() / "negozio.log").string();
    const zel::os::RunResult r = RunProgram(env);
    EXPECT_EQ(r.exitCode, 0);
    // The output ends with the failure line, its newline and the empty line. Size minus 3 is thus
    // the last character of the failure, and the search back from there finds the newline before
    // it. For "A\nBB\n\n" (size 6) it starts at 3, finds 1 and cuts from 2, at "BB". With no
    // earlier line, npos + 1 wraps to 0 and the cut starts at the beginning.
    const std::string failure = r.stdoutText.substr(r.stdoutText.rfind('\n', r.stdoutText.size() - 3) + 1);
    auto report = M::ParseReportLine(failure.substr(0, failure.find('\n')));
    auto* f = dynamic_cast<M::TIPrestashopFailure*>(report.get());
    ASSERT_NE(f, nullptr) << r.stdoutText;
    EXPECT_EQ(f->GetExceptionMsg(), "Non è stata trovata un API di Prestashop compatibile all'URL specificato.");
    std::ifstream log(logs.Path() / "negozio.log");
    std::string text((std::istreambuf_iterator<char>(log)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find("EE [ "), std::string::npos) << text;
}

// A shop that drips its answer ends the run at the program's time limit
// (PS_HTTP_TIMEOUT), not minutes later.
TEST_F(Zel2PrestashopCompany, ADrippingShopEndsTheRunAtTheTimeLimit) {
    eshop_test::TestCa ca;
    eshop_test::FakeShop shop(&ca, [](const eshop_test::HttpRequest&) {
        eshop_test::HttpAnswer a;
        // A blank every 200 ms keeps the transfer from ever going idle, so only a limit on the
        // whole answer can end it. The loop stops when write returns false.
        a.stream = [](const std::function<bool(const std::string&)>& write) {
            while (write(" ")) std::this_thread::sleep_for(std::chrono::milliseconds(200));
        };
        return a;
    });
    AddShop(6, 0, shop.Url(), 0);
    auto env = Env(6);
    env["CURL_CA_BUNDLE"] = ca.CaFile();
    env["PS_HTTP_TIMEOUT"] = "2";
    const zel::os::RunResult r = RunProgram(env);
    const std::string failure = r.stdoutText.substr(r.stdoutText.rfind('\n', r.stdoutText.size() - 3) + 1);
    auto report = M::ParseReportLine(failure.substr(0, failure.find('\n')));
    auto* f = dynamic_cast<M::TIPrestashopFailure*>(report.get());
    ASSERT_NE(f, nullptr) << r.stdoutText;
    // Position 0 means the message begins with this text; what follows is left open. The 2 comes
    // from PS_HTTP_TIMEOUT above.
    EXPECT_EQ(f->GetExceptionMsg().find("Il negozio non ha completato la risposta entro 2 secondi"), 0u)
        << f->GetExceptionMsg();
    // An answer cut off by the limit is not asked for again; a retry would show up as a second
    // request.
    EXPECT_EQ(shop.Requests().size(), 1u);
}

namespace {

std::string ReadAll(const std::filesystem::path& p) {
    // A file that cannot be opened gives an empty text, so the ordered search below then names its
    // first part as missing.
    std::ifstream in(p, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Each text found after the one before it; the first missing one is returned.
std::string FirstMissingInOrder(const std::string& text, const std::vector<std::string>& parts) {
    std::size_t at = 0;
    for (const auto& p : parts) {
        const auto f = text.find(p, at);
        if (f == std::string::npos) return p;
        // Moving past the match means that a repeated part needs its own occurrence: in "ab ab"
        // the part "ab" is found twice, at 0 and 3, and a third one is returned as missing. An
        // empty result means all were found.
        at = f + p.size();
    }
    return {};
}

}  // namespace

// The company root given as %NAME% (a folder of that very name exists where the
// program starts, as the start-up check wants): the engine works in the folder
// the variable names, so the picture comes from its Img folder.
TEST_F(Zel2PrestashopCompany, ACycleReadsItsTablesFirstThenPublishesWithProgressInTheLog) {
    eshop_test::TestCa ca;
    eshop_test::FakeShopApi api;
    api.AddResource("configurations", "configuration", "<id/><value/><name/>");
    api.AddResource("orders", "order", "<id/><reference/><date_upd/>");
    api.AddCatalogue();
    eshop_test::FakeShop shop(&ca, [&api](const eshop_test::HttpRequest& r) { return api.Handle(r); });
    {
        // The block ends the transaction before AddShop closes the database.
        zel::db::Transaction tr(Db());
        // Switches off whatever languages the template has, so that the one set next is the only
        // one selected and the log can be held to "1 righe". The categories get the same treatment
        // below.
        tr.Execute("UPDATE LING SET ECOM = 0");
        tr.Execute("UPDATE OR INSERT INTO LING (ID_LING, LINGUA, ISONAME, ECOM) VALUES (0, 'Italiano', 'it', 1) MATCHING (ID_LING)");
        tr.Execute("UPDATE CAT SET CAT1 = 0");
        tr.Execute("INSERT INTO CAT (ID_CAT, PADRE, CAT1, ORDINE) VALUES (801, -1, 1, 1)");
        tr.Execute("INSERT INTO CAT_DES (ID_CAT_DES, ID_CAT, ID_LING, D_BREVE, D_LUNGA) VALUES (8011, 801, 0, 'Sedie', 'x')");
        tr.Execute("INSERT INTO AAA (ID_AAA, CODA, CODN, DES, ID_CAT, GIACENZA, ORD_CLI, D, ESCLUDI_EC) "
                   "VALUES (7, '1007', '1007', 'Articolo 7', 801, 10, 1, 0, 0)");
        // Price list 1 is the one AddShop gives the shop, and the log shows it as :listino = 1.
        tr.Execute("INSERT INTO LISTINI_AAA (ID_LAAA, ID_LISTINO, ID_AAA, LISTINO) VALUES (5007, 1, 7, 12.5)");
        tr.Commit();
    }
    AddShop(6, 0, shop.Url(), 0);
    std::filesystem::create_directories(Company().Folder() / "Img");
    // The temporary stream is closed at the end of this statement, so the content is on disk
    // before the child starts.
    std::ofstream(Company().Folder() / "Img" / "A1000007.jpg") << "immagine";
    zel::testing::TempDir start;
    std::filesystem::create_directories(start.Path() / "%ZEL_AZ_PROVA%");
    zel::testing::TempDir logs;
    const auto logPath = logs.Path() / "negozio.log";

    zel::os::ProcessOptions o;
    o.removeEnvironment = {"PS_AZIMG", "PS_FBLIB32"};
    o.environment = Env(6);
    o.environment["PS_AZROOT"] = "%ZEL_AZ_PROVA%";
    o.environment["ZEL_AZ_PROVA"] = Company().Folder().string();
    o.environment["PS_LOG"] = logPath.string();
    o.environment["CURL_CA_BUNDLE"] = ca.CaFile();
    // Makes the relative text %ZEL_AZ_PROVA% lead to the folder created above for the start-up
    // check.
    o.workingDir = start.Path();
    o.stdinMode = zel::os::Stdio::Pipe;
    o.stdoutMode = zel::os::Stdio::Pipe;
    zel::os::Process child = zel::os::Process::Start({ZEL_ESHOP_BIN}, o);
    std::vector<std::string> statuses;
    for (std::string l; (l = ReadLine(child.StdoutFd())) != "{\"$setc.req\": 0, \"PrestashopCompletion\": {}}\n";) {
        ASSERT_FALSE(l.empty()) << "the cycle completes";
        ASSERT_EQ(l.find("PrestashopFailure"), std::string::npos) << l;
        if (const std::string s = Status(M::ParseReportLine(l)); !s.empty()) statuses.push_back(s);
    }
    child.CloseStdin();
    // Reads off the rest so that the child can write its last lines and end before Wait.
    while (!ReadLine(child.StdoutFd()).empty()) {
    }
    EXPECT_EQ(child.Wait(), 0);
    // Each status is followed by "|", so an expected part ending in "|" has to match up to the end
    // of a status, not just somewhere inside it.
    EXPECT_EQ(FirstMissingInOrder(std::accumulate(statuses.begin(), statuses.end(), std::string(), [](auto a, auto b) { return a + b + "|"; }),
                                  {"Acquisizione ordini da remoto...|", "Caricamento lingue...|", "Caricamento categorie...|",
                                   "Caricamento aliquote IVA...|", "Ricerca articoli in remoto (0-100)|",
                                   "Caricamento giacenze e immagini|"}),
              "");

    const std::string log = ReadAll(logPath);
    // The tables are read first, in this order, each with its parameters and row count.
    EXPECT_EQ(FirstMissingInOrder(log, {">> [ ", "] zelLettura da Zelvora: Lettura da tabella lingue...\n",
                                        " -- :shop_id = 6 -- :republish = 1\n",
                                        "] zelLettura da Zelvora: Lettura da tabella lingue completata, 1 righe selezionate.\n",
                                        "] zelLettura da Zelvora: Lettura da tabella categorie completata, 1 righe selezionate.\n",
                                        "] zelLettura da Zelvora: Lettura da tabella tasse completata, 0 righe selezionate.\n",
                                        "] zelLettura da Zelvora: Lettura da tabella articoli...\n",
                                        " -- :shop_id = 6 -- :listino = 1 -- :republish = 0\n",
                                        "] zelLettura da Zelvora: Lettura da tabella articoli completata, 1 righe selezionate.\n",
                                        "] zelLettura da Zelvora: Lettura da tabella articoli disattivati completata, 0 righe selezionate.\n",
                                        "] zelLettura da Zelvora: Verifica del token di sincronizzazione...\n",
                                        "] zelOrdini: Download ordini da remoto\n",
                                        " > [ ", "] zelLingue: Upload: [1/1] Italiano\n",
                                        " > [ ", "] zelCategorie: Upload: [1/1] Sedie\n",
                                        ">> [ ", "] zelArticoli: Ricerca articoli in remoto (0-100)\n",
                                        ">> [ ", "] zelArticoli (100%): Esportazione articoli: 0/1\n",
                                        ">> [ ", "] zelArticoli (100%): In attesa di risposta dal server remoto...\n",
                                        " > [ ", "] zelArticoli (100%): Completamento upload: 2: immagine #1: A1000007.jpg\n",
                                        " > [ ", "] zelArticoli (100%): Completamento upload: 2: giacenza\n",
                                        ">> [ ", "] zelArticoli (100%): Aggiornamento delle giacenze...\n"}),
              "")
        << log;

    // The picture goes as a form whose part has the picture's type.
    std::vector<eshop_test::HttpRequest> uploads;
    for (const auto& r : shop.Requests())
        if (r.target.rfind("/api/images/products/", 0) == 0) uploads.push_back(r);
    ASSERT_EQ(uploads.size(), 1u);
    // A copy, because operator[] on a map is not const; a header that was not sent reads as an
    // empty string.
    auto h = uploads[0].headers;
    EXPECT_EQ(h["content-type"].rfind("multipart/form-data; boundary=", 0), 0u) << h["content-type"];
    // The ending compared, ", image/jpeg", is 12 characters long and follows the multipart value
    // in the same header.
    EXPECT_EQ(h["content-type"].substr(h["content-type"].size() - 12), ", image/jpeg") << h["content-type"];
    EXPECT_EQ(h["accept"], "image/jpeg");
    EXPECT_EQ(h["accept-charset"], "raw");
    EXPECT_EQ(h["accept-encoding"], "raw");
    EXPECT_NE(uploads[0].body.find("filename=\"zelup.jpeg\""), std::string::npos);
    // The blank line before and the line break after show that the file's bytes stand alone as the
    // part's content, unchanged.
    EXPECT_NE(uploads[0].body.find("\r\n\r\nimmagine\r\n"), std::string::npos);
}

// A root folder named through %NAME%: the start-up check takes the text as
// given, the engine the folder it names; a name not set stays as written.
TEST_F(Zel2PrestashopCompany, TheCompanyRootExpandsEnvironmentVariables) {
    // AddShop, which normally closes the connection, is not called here, and the child needs the
    // database to itself.
    Db().Close();
    zel::testing::TempDir start;
    // Both folders exist under their literal names, so the start-up check passes in both cases and
    // the difference comes from the expansion alone.
    for (const char* d : {"%ZEL_AZ_ALTROVE%", "%ZEL_AZ_NON_IMPOSTATA%"}) std::filesystem::create_directories(start.Path() / d);
    struct Case {
        std::string root;
        std::string message;
    } cases[] = {
        {(start.Path() / "%ZEL_AZ_ALTROVE%").string(),
         "Impossibile trovare la cartella radice: " + start.Path().string() + "/nessuna-cartella"},
        {(start.Path() / "%ZEL_AZ_NON_IMPOSTATA%").string(), "Il negozio è stato rimosso in Zelvora."},
    };
    for (const Case& c : cases) {
        auto env = Env(8);  // no such shop: the run ends once the database is read
        env["PS_AZROOT"] = c.root;
        // Expands to a folder that was never created, so the error naming it proves that the
        // variable was replaced. The second case's variable is left unset, its folder is used as
        // written, and the run gets as far as looking for shop 8.
        env["ZEL_AZ_ALTROVE"] = "nessuna-cartella";
        const zel::os::RunResult r = RunProgram(env);
        EXPECT_EQ(r.exitCode, 0);
        const std::string line = r.stdoutText.substr(r.stdoutText.rfind('\n', r.stdoutText.size() - 3) + 1);
        auto report = M::ParseReportLine(line.substr(0, line.find('\n')));
        auto* f = dynamic_cast<M::TIPrestashopFailure*>(report.get());
        ASSERT_NE(f, nullptr) << r.stdoutText;
        EXPECT_EQ(f->GetExceptionMsg(), c.message) << c.root;
    }
}
