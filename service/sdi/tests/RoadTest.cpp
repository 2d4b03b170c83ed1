// The SdI road end to end, with the service program as installed: invoices sent
// plain and signed go out through the firm's SMTPS server; the fake SdI and the
// firm's provider answer into the firm's IMAPS mailbox with every message they
// send a sender; each reaches its invoice as the push the main program
// subscribes for it, and the mailbox is left holding only what cannot be handed
// over (kept and flagged). The same with the service killed in mid-cycle.
#include <gtest/gtest.h>

#include <set>

#include "SdiProgram.h"
#include "platform/core/Text.h"

using namespace SdiTest;
namespace fs = std::filesystem;

namespace {

struct Invoice {
    std::string id, name, type, sample;  // name: as sent; sample: the file the firm keeps
};

// One message delivered into the mailbox and what the main program must get for it.
struct Row {
    std::string invoice, kind, sdiId;
    std::string route;  // empty: nothing is pushed
    std::map<std::string, std::string> params;
    std::vector<std::string> options;  // for the fake SdI
    bool flagged = false;              // kept in the inbox, flagged
    std::string imapId;
};

std::string Strip(std::string id) {
    while (!id.empty() && (id.front() == '<' || std::isspace(static_cast<unsigned char>(id.front())))) id.erase(0, 1);
    while (!id.empty() && (id.back() == '>' || std::isspace(static_cast<unsigned char>(id.back())))) id.pop_back();
    return id;
}

// Kills the service at the `killAt`-th push of a received message (0: never).
void RunTheRoad(int killAt) {
    TempDir tmp;
    TestCa ca(tmp.path / "ca");
    Dovecot imap(tmp.path / "imap", ca);
    SmtpSink sink(tmp.path / "sink", ca, "pec@az1.test", "segreta", "LOGIN,PLAIN");
    Settings s;
    s.smtpPort = sink.port;
    s.imapPort = imap.port;
    const fs::path std = Standards();
    const std::vector<Invoice> invoices = {
        {"IT01234567890_00001", "IT01234567890_00001.xml", "text/xml", "fatturapa/samples/IT01234567890_FPR01.xml"},
        {"IT02182030391_31", "IT02182030391_31.xml.p7m", "application/pkcs7-mime", "fatturapa/samples/IT02182030391_31.xml.p7m"},
        {"IT01234567890_00002", "IT01234567890_00002.xml", "text/xml", "fatturapa/samples/IT01234567890_FPR02.xml"},
    };
    SdiProgram svc({{1, s}}, ca.Ca());
    // The main program keeps what it sends: a signed invoice beside the file it signed.
    for (const auto& inv : invoices) WriteFile(svc.Out() / inv.name, ReadFile(std / inv.sample));
    Run({"openssl", "cms", "-verify", "-noverify", "-inform", "DER", "-in", (svc.Out() / invoices[1].name).string(),
         "-out", (svc.Out() / "IT02182030391_31.xml").string()});
    const std::string signedBytes = ReadFile(svc.Out() / invoices[1].name);

    MainProgram main(svc.Client());
    // Killed as a power cut would stop it, while the main program takes a push.
    std::atomic<int> received{0};
    std::atomic<bool> killed{false};
    if (killAt > 0)
        main.onPush = [&](const MainProgram::Push& p) {
            if (p.params.count("imap-id") && ++received == killAt && !killed.exchange(true)) {
                svc.Kill();
                return 0;
            }
            return 200;
        };
    for (const auto& inv : invoices) {
        auto r = Req("POST", "/sdi/invia", {{"az", "1"}, {"fattura-id", inv.id}});
        r->GetHeadersW()->AddOrSetValue("content-name", inv.name);
        r->GetHeadersW()->AddOrSetValue("content-type", inv.type);
        r->SetContent(ReadFile(std / inv.sample), inv.type);
        ASSERT_EQ(main.client->Send(r->AsReadOnly())->GetStatusCode(), 202);
    }
    for (std::size_t i = 1; i <= invoices.size(); ++i) {
        auto esito = main.WaitFor("/sdi/esito-invio", i);
        ASSERT_EQ(esito.params.count("error"), 0u) << esito.params["error"];
    }
    ASSERT_EQ(sink.Mails().size(), invoices.size());
    std::map<std::string, fs::path> sent;  // invoice id -> the mail as the SMTPS server got it
    for (const auto& mail : sink.Mails())
        for (const auto& inv : invoices)
            if (ReadFile(mail).find("filename=" + inv.name) != std::string::npos) sent[inv.id] = mail;
    ASSERT_EQ(sent.size(), invoices.size());
    const std::size_t sends = main.All().size();

    // Every message the SdI sends the sender of a private and of a public
    // administration's invoice, the provider's receipts, and what is kept flagged.
    const std::string plain = invoices[0].id, pa = invoices[1].id, lost = invoices[2].id;
    auto notice = [](const std::string& route, const std::string& code, const char* recapitata = nullptr) {
        std::map<std::string, std::string> p{{"sdi-notifica", code}};
        if (recapitata) p["recapitata"] = recapitata;
        return std::make_pair(route, p);
    };
    std::vector<Row> rows;
    auto add = [&](const std::string& inv, const std::string& kind, const std::string& sdiId,
                   std::pair<std::string, std::map<std::string, std::string>> push, std::vector<std::string> opts = {},
                   bool flagged = false) {
        rows.push_back({inv, kind, sdiId, push.first, push.second, std::move(opts), flagged, ""});
    };
    const std::pair<std::string, std::map<std::string, std::string>> none;
    for (const auto& [inv, sdiId, esito] : {std::tuple{plain, "1001", "NE-EC01"}, std::tuple{pa, "1002", "NE-EC02"}}) {
        add(inv, "accettazione", "", none);
        add(inv, "avvenuta-consegna", "", {"/sdi/confermata-fattura", {}});
        add(inv, "RC", sdiId, notice("/sdi/accettata-fattura", "RC", "1"));
        add(inv, "NS", sdiId, notice("/sdi/scartata-fattura", "NS", "0"));
        add(inv, "MC", sdiId, notice("/sdi/accettata-fattura", "MC", "0"));
        add(inv, esito, sdiId,
            notice(std::string(esito) == "NE-EC01" ? "/sdi/accettata-fattura-pa" : "/sdi/scartata-fattura-pa", "NE", "0"));
        add(inv, "DT", sdiId, notice("/sdi/accettata-fattura-pa", "DT", "0"));
        add(inv, "AT", sdiId, notice("/sdi/accettata-fattura", "AT", "0"));
    }
    add(lost, "errore-consegna", "", {"/sdi/esito-invio", {}});
    add(plain, "EC", "1001", none, {}, true);                             // for an invoice's recipient only
    add(plain, "SE", "1001", none, {}, true);
    add(plain, "RC", "1001", none, {"--tamper"}, true);                   // its envelope changed after signing
    add(plain, "accettazione", "", none, {"--mittente", "altri@x.test"}, true);  // a receipt of someone else's mail
    for (auto& row : rows) {
        std::vector<std::string> argv = {"/usr/bin/python3", std::string(ZEL_SDI_TEST_DIR) + "/servers/fake_sdi.py",
                                         sent[row.invoice].string(), row.kind, imap.Maildir().string(), "pec@az1.test",
                                         "120", "--standards", std.string(), "--sign", ca.ProviderCrt(), ca.ProviderKey()};
        if (!row.sdiId.empty()) argv.insert(argv.end(), {"--sdi-id", row.sdiId});
        argv.insert(argv.end(), row.options.begin(), row.options.end());
        zel::os::RunOptions ro;
        ro.timeout = std::chrono::seconds(60);
        auto r = zel::os::Run(argv, ro);
        ASSERT_EQ(r.exitCode, 0) << row.kind << ": " << r.stderrText;
        row.imapId = Strip(r.stdoutText);
    }
    imap.Own(imap.Maildir());
    std::size_t expected = sends;
    for (const auto& row : rows) expected += row.route.empty() ? 0 : 1;

    auto wake = [&] { main.client->Send(Req("HEAD", "/sdi/ricevi", {{"az", "1"}})->AsReadOnly()); };
    wake();
    if (killAt > 0) {
        ASSERT_TRUE(Eventually([&] { return killed.load(); }, std::chrono::seconds(120)));
        svc.Start();
        main.Connect(svc.Client());
        wake();
    }
    ASSERT_TRUE(main.WaitCount(expected, std::chrono::seconds(180))) << main.All().size() << " di " << expected;

    // Each message reached its invoice once, with the identifiers the main program keys on.
    const auto all = main.All();
    for (const auto& row : rows) {
        SCOPED_TRACE(row.invoice + " " + row.kind);
        std::vector<MainProgram::Push> got;
        for (const auto& p : all)
            if (p.params.count("imap-id") && p.params.at("imap-id") == row.imapId) got.push_back(p);
        if (row.route.empty()) {
            EXPECT_TRUE(got.empty());
            continue;
        }
        ASSERT_EQ(got.size(), 1u);
        const auto& p = got[0];
        EXPECT_EQ(p.resource, row.route);
        EXPECT_EQ(p.params.at("az-id"), "1");
        EXPECT_EQ(p.params.at("fattura-id"), row.invoice);
        // Day counts with a point, as the main program reads them, under the test run's Italian locale.
        for (const char* k : {"imap-timestamp", "fattura-date"}) {
            double giorni = 0;
            if (p.params.count(k))
                EXPECT_TRUE(zel::TryStrToFloat(p.params.at(k), giorni, '.')) << k << ": " << p.params.at(k);
        }
        for (const auto& [k, v] : row.params) EXPECT_EQ(p.params.count(k) ? p.params.at(k) : "<assente>", v) << k;
        if (!row.sdiId.empty()) {
            EXPECT_EQ(p.params.at("fattura-id-sdi"), row.sdiId);
            EXPECT_EQ(p.params.at("sdi-pec"), "sdi01@pec.fatturapa.it");
            // The pushed content is the notice's normalized XML, and its name says so.
            const std::string code = row.kind.substr(0, 2);
            EXPECT_NE(p.headers.at("content-name").find(row.invoice + "_" + code + "_00"), std::string::npos);
            EXPECT_NE(p.headers.at("content-name").find(".zel.xml"), std::string::npos);
            EXPECT_EQ(p.headers.at("content-type"), "text/xml");
            EXPECT_TRUE(fs::exists(svc.Out() / p.headers.at("content-name")));
        }
        if (row.kind == "errore-consegna") {
            EXPECT_NE(p.params.at("error").find("non ha potuto consegnare il messaggio al SdI (no-dest: 5.1.1"),
                      std::string::npos)
                << p.params.at("error");
        }
    }
    // The provider's receipts are recorded against the mail each answers. A receipt that
    // is only recorded pushes nothing, so the pushes above may all be in before its cycle.
    const std::string inviati = (svc.Ws() / "ZelSvc" / "Data" / "sdi.inviati").string();
    zel::ini::TIniFile ledger(inviati);
    for (const auto& inv : {plain, pa}) {
        std::string mail = ReadFile(sent[inv]), lower = mail;
        std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
        const auto at = lower.find("message-id: <");
        ASSERT_NE(at, std::string::npos);
        const std::string msgId = mail.substr(at + 13, mail.find('>', at) - at - 13);
        EXPECT_EQ(ledger.ReadString("Az1", msgId, ""), inv);
        for (const char* tipo : {"accettazione", "avvenuta-consegna"}) {
            const auto registrata = [&] {
                return zel::ini::TIniFile(inviati).ReadFloat("Az1.ricevute", msgId + "#" + tipo, 0) > 0;
            };
            const auto fine = std::chrono::steady_clock::now() + std::chrono::seconds(120);
            while (!registrata() && std::chrono::steady_clock::now() < fine) {
                wake();
                Eventually(registrata, std::chrono::seconds(3));
            }
            EXPECT_TRUE(registrata()) << inv << " " << tipo;
        }
    }
    // Acknowledged: the next cycles archive everything but what is kept flagged.
    std::size_t flagged = 0;
    for (const auto& row : rows) flagged += row.flagged ? 1 : 0;
    // The service is woken every few seconds: archiving is the work of the cycles after the acknowledgements.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (imap.Count() != flagged && std::chrono::steady_clock::now() < end) {
        wake();
        Eventually([&] { return imap.Count() == flagged; }, std::chrono::seconds(3));
    }
    ASSERT_EQ(imap.Count(), flagged);
    EXPECT_EQ(imap.Count(".INBOX.ZelArchiviate") + imap.Count(".ZelArchiviate"), rows.size() - flagged);
    std::size_t withFlag = 0;
    for (const auto& e : fs::directory_iterator(imap.Maildir() / "cur"))
        withFlag += e.path().filename().string().find(":2,F") != std::string::npos ? 1 : 0;
    EXPECT_EQ(withFlag, flagged);
    // Nothing more was pushed while archiving, and the signed file kept its bytes.
    EXPECT_EQ(main.All().size(), expected);
    EXPECT_EQ(ReadFile(svc.Out() / invoices[1].name), signedBytes);
    EXPECT_EQ(signedBytes.size(), 5751u);
}

}  // namespace

TEST(SdiRoadTest, EveryMessageOfTheSdiAndTheProviderReachesItsInvoiceThenIsArchived) { RunTheRoad(0); }

TEST(SdiRoadTest, AServiceKilledInMidCycleLosesNothingAndPushesNothingTwice) { RunTheRoad(5); }

// The main program names a company by its number. With company 2 listed but its
// folder missing, company 3's invoice still goes out through company 3's own
// mailbox, and a send for company 2 is refused naming it.
TEST(SdiRoadTest, EachCompanySendsThroughItsOwnMailboxOrIsRefusedByItsNumber) {
    TempDir tmp;
    TestCa ca(tmp.path / "ca");
    SmtpSink first(tmp.path / "sink1", ca, "pec@az1.test", "segreta", "LOGIN,PLAIN");
    SmtpSink third(tmp.path / "sink3", ca, "pec@az3.test", "terza", "LOGIN,PLAIN");
    Settings s1, s3;
    s1.smtpPort = first.port;
    s1.imapPort = FreePort();  // no mailbox to read: each cycle's attempt fails at once
    s3.smtpPort = third.port;
    s3.imapPort = s1.imapPort;
    s3.login = s3.pec = "pec@az3.test";
    s3.password = "terza";
    s3.azienda = "Terza Srl";
    s3.piva = "IT03333333333";
    SdiProgram svc({{1, s1}, {2, std::nullopt}, {3, s3}}, ca.Ca());
    MainProgram main(svc.Client());
    auto invia = [&](const std::string& az, const std::string& id) {
        return main.client->Send(Req("POST", "/sdi/invia", {{"az", az}, {"fattura-id", id}})->AsReadOnly());
    };
    EXPECT_EQ(invia("3", "IT03333333333_00001")->GetStatusCode(), 202);
    auto esito = main.WaitFor("/sdi/esito-invio");
    EXPECT_EQ(esito.params["az-id"], "3");
    EXPECT_EQ(esito.params.count("error"), 0u) << esito.params["error"];
    ASSERT_EQ(third.Mails().size(), 1u);
    EXPECT_NE(ReadFile(third.Mails()[0]).find("From: pec@az3.test"), std::string::npos);
    EXPECT_TRUE(first.Mails().empty());
    auto refused = invia("2", "IT02222222222_00001");
    EXPECT_EQ(refused->GetStatusCode(), 400);
    EXPECT_NE(ErrorOf(refused).find("Azienda 2 inesistente."), std::string::npos) << ErrorOf(refused);
    EXPECT_EQ(invia("1", "IT01234567890_00001")->GetStatusCode(), 202);
    EXPECT_EQ(main.WaitFor("/sdi/esito-invio", 2).params["az-id"], "1");
    EXPECT_EQ(first.Mails().size(), 1u);
    EXPECT_EQ(third.Mails().size(), 1u);
}
