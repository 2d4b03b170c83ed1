// The program as the user service runs it: PS_* variables, report lines on
// standard output, the end when standard input ends.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "eshop/App.h"
#include "eshop/model/ZelSvc.Modules.Prestashop.Model.h"
#include "platform/db/Statement.h"
#include "platform/db/Transaction.h"
#include "platform/os/Process.h"
#include "testing/CompanyTemplate.h"
#include "testing/TempDir.h"
#include "eshop/tests/FakeShopApi.h"

namespace M = ZelSvc::Modules::Prestashop::Model;

namespace {

std::string Dsn(const zel::db::ConnectionParams& p) {
    return "Database=" + p.database + ";User_Name=" + p.user + ";Password=" + p.password;
}

// Reads one line from the child's output; empty at the end of the output.
std::string ReadLine(int fd);

// Runs the program with its standard input held open, as the user service
// does, until it closes its output.
zel::os::RunResult RunProgram(const std::map<std::string, std::string>& env) {
    zel::os::ProcessOptions o;
    o.removeEnvironment = {"PS_ID", "PS_AZROOT", "PS_AZIMG", "PS_FBDSN", "PS_LOG", "PS_FBLIB32"};
    o.environment = env;
    o.stdinMode = zel::os::Stdio::Pipe;
    o.stdoutMode = zel::os::Stdio::Pipe;
    zel::os::Process child = zel::os::Process::Start({ZEL_ESHOP_BIN}, o);
    zel::os::RunResult r;
    for (std::string line; !(line = ReadLine(child.StdoutFd())).empty();) r.stdoutText += line;
    child.CloseStdin();
    r.exitCode = child.Wait();
    return r;
}

// Reads one line from the child's output; empty at the end of the output.
std::string ReadLine(int fd) {
    std::string line;
    char c;
    while (::read(fd, &c, 1) == 1) {
        if (c == '\n') return line + "\n";
        line += c;
    }
    return line;
}

}  // namespace

TEST(Zel2Prestashop, BadEnvironmentGivesOneFailureLine) {
    zel::testing::TempDir dir;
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
        EXPECT_EQ(r.exitCode, 0);
        const auto first = r.stdoutText.find('\n');
        ASSERT_NE(first, std::string::npos) << r.stdoutText;
        EXPECT_EQ(r.stdoutText.substr(first), "\n\n") << "a failure line, then the empty line";
        auto report = M::ParseReportLine(r.stdoutText.substr(0, first));
        auto* f = dynamic_cast<M::TIPrestashopFailure*>(report.get());
        ASSERT_NE(f, nullptr) << r.stdoutText;
        EXPECT_EQ(f->GetExceptionClass(), "EPrestaException");
        EXPECT_EQ(f->GetExceptionMsg(), c.message);
        EXPECT_FALSE(f->GetProgress().Init);
    }
}

TEST(Zel2Prestashop, DefaultLogPathAndBanner) {
    EXPECT_EQ(Zel2Prestashop::DefaultLogPath("/az/Az1", 3), "/az/Az1/eCommerce/Zel2Prestashop_shop3.log");
    EXPECT_EQ(Zel2Prestashop::Banner(), "Zel2Prestashop, v1.4.8 (x32)");
}

TEST(Zel2Prestashop, ConnectionStrings) {
    auto p = Zel2Prestashop::ParseConnectionString("Database=/az/Dati/Zelvora.fdb;User_Name=ZEL;password=x");
    EXPECT_EQ(p.database, "/az/Dati/Zelvora.fdb");
    EXPECT_EQ(p.user, "ZEL");
    EXPECT_EQ(p.password, "x");
    EXPECT_EQ(Zel2Prestashop::ParseConnectionString("Server=db;Port=3051;Database=az1").database, "db/3051:az1");
    EXPECT_EQ(Zel2Prestashop::ParseConnectionString("/az/Dati/Zelvora.fdb").database, "/az/Dati/Zelvora.fdb");
}

class Zel2PrestashopCompany : public zel::testing::CompanyTest {
protected:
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
        tr.Commit();
        // The embedded engine lets one process at a time attach.
        Db().Close();
    }
    std::map<std::string, std::string> Env(int id) {
        return {{"PS_ID", std::to_string(id)},
                {"PS_AZROOT", Company().Folder().string()},
                {"PS_FBDSN", Dsn(Company().Params())}};
    }
};

TEST_F(Zel2PrestashopCompany, RemovedShopEndsTheRun) {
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

std::string Status(const M::IPrestashopReportPtr& r) {
    auto* u = dynamic_cast<M::TIPrestashopUpdate*>(r.get());
    return u ? u->GetStatus() : std::string("?");
}

}  // namespace

TEST_F(Zel2PrestashopCompany, RunsUntilStandardInputEnds) {
    eshop_test::TestCa ca;
    eshop_test::FakeShopApi api;
    api.key = "CHIAVE0123456789";
    api.AddResource("configurations", "configuration", "<id/><value/><name/>");
    api.AddResource("orders", "order", "<id/><reference/><date_upd/>");
    eshop_test::FakeShop shop(&ca, [&api](const eshop_test::HttpRequest& r) { return api.Handle(r); });
    AddShop(2, 0, shop.Url(), 0);
    zel::os::ProcessOptions o;
    o.removeEnvironment = {"PS_AZIMG", "PS_LOG", "PS_FBLIB32"};
    o.environment = Env(2);
    o.environment["CURL_CA_BUNDLE"] = ca.CaFile();
    o.stdinMode = zel::os::Stdio::Pipe;
    o.stdoutMode = zel::os::Stdio::Pipe;
    zel::os::Process child = zel::os::Process::Start({ZEL_ESHOP_BIN}, o);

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
    for (std::string l; (l = ReadLine(child.StdoutFd())) != "{\"$setc.req\": 0, \"PrestashopCompletion\": {}}\n";) {
        ASSERT_FALSE(l.empty()) << "the cycle completes";
        EXPECT_EQ(l.find("PrestashopFailure"), std::string::npos) << l;
    }

    // A line of blanks stops it like an empty line; a non-empty one does not.
    ASSERT_EQ(::write(child.StdinFd(), "continua\n   \n", 13), 13);
    std::string line, last;
    while (!(line = ReadLine(child.StdoutFd())).empty()) {
        if (line != "\n") {
            auto r = M::ParseReportLine(line);
            EXPECT_EQ(dynamic_cast<M::TIPrestashopFailure*>(r.get()), nullptr) << line;
        }
        last = line;
    }
    EXPECT_EQ(last, "\n");
    EXPECT_EQ(child.Wait(), 0);
    ASSERT_FALSE(shop.Requests().empty());
    EXPECT_EQ(shop.Requests()[0].target, "/api/?ws_key=CHIAVE0123456789");
    std::ifstream log(logPath);
    std::string text((std::istreambuf_iterator<char>(log)), std::istreambuf_iterator<char>());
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
    child.CloseStdin();
    std::string last;
    for (std::string l; !(l = ReadLine(child.StdoutFd())).empty(); last = l)
        EXPECT_EQ(l.find("PrestashopFailure"), std::string::npos) << l;
    EXPECT_EQ(last, "\n") << "the output ends with the empty line";
    EXPECT_EQ(child.Wait(), 0);
}

TEST_F(Zel2PrestashopCompany, NotAShopEndsTheRunWithAnErrorInTheLog) {
    eshop_test::TestCa ca;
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
    const std::string failure = r.stdoutText.substr(r.stdoutText.rfind('\n', r.stdoutText.size() - 3) + 1);
    auto report = M::ParseReportLine(failure.substr(0, failure.find('\n')));
    auto* f = dynamic_cast<M::TIPrestashopFailure*>(report.get());
    ASSERT_NE(f, nullptr) << r.stdoutText;
    EXPECT_EQ(f->GetExceptionMsg(), "Non è stata trovata un API di Prestashop compatibile all'URL specificato.");
    std::ifstream log(logs.Path() / "negozio.log");
    std::string text((std::istreambuf_iterator<char>(log)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find("EE [ "), std::string::npos) << text;
}
