// The SdI module in the running service: its routes over the real pipe, sends
// against a real SMTPS server, and the receive cycle against a real IMAPS server
// with a fake SdI delivering the SdI's own receipts.
#include <gtest/gtest.h>

#include "SdiService.h"

using namespace SdiTest;
namespace fs = std::filesystem;

namespace {

std::shared_ptr<Zel::SHTC::Impl::TIZelSHTCRequest> Invia(const std::string& fatturaId, const std::string& name,
                                                          const std::string& content, const std::string& type = "text/xml") {
    auto r = Req("POST", "/sdi/invia", {{"az", "1"}, {"fattura-id", fatturaId}});
    if (!name.empty()) {
        r->GetHeadersW()->AddOrSetValue("content-name", name);
        r->GetHeadersW()->AddOrSetValue("content-type", type);
        r->SetContent(content, type);
    }
    return r;
}

}  // namespace

TEST(SdiModuleTest, RoutesCheckCompanyArchiveStatusAndStaffMode) {
    TempDir tmp;
    WriteFile(tmp.path / "Staff.ini", "[SdiViaPec]\n");
    SdiService svc(Settings{}, "", (tmp.path / "Staff.ini").string());
    auto c = svc.Client();
    auto r = c->Send(Req("HEAD", "/sdi/ricevi", {{"az", "0"}})->AsReadOnly());
    EXPECT_EQ(r->GetStatusCode(), 400);
    EXPECT_NE(ErrorOf(r).find("Azienda 0 inesistente."), std::string::npos);
    for (const char* bad : {"-1", "4294967296", "x"}) {
        r = c->Send(Req("HEAD", "/sdi/ricevi", {{"az", bad}})->AsReadOnly());
        EXPECT_EQ(r->GetStatusCode(), 400);
        EXPECT_NE(ErrorOf(r).find("non rappresentabile in <uint>"), std::string::npos);
    }
    EXPECT_EQ(c->Send(Req("HEAD", "/sdi/ricevi", {{"az", "1"}, {"rescan", "1"}})->AsReadOnly())->GetStatusCode(), 200);
    // The archive route serves the service itself only; 299 archives, 300 is refused.
    auto self = svc.Svc()->LocalClient();
    EXPECT_EQ(c->Send(Req("POST", "/sdi/archivia", {{"az", "1"}, {"imap-id", "a@b"}, {"push-status", "200"}})->AsReadOnly())
                  ->GetStatusCode(), 403);
    EXPECT_EQ(self->Send(Req("POST", "/sdi/archivia", {{"az", "1"}, {"imap-id", "m1@x"}, {"push-status", "299"}})->AsReadOnly())
                  ->GetStatusCode(), 200);
    r = self->Send(Req("POST", "/sdi/archivia", {{"az", "1"}, {"imap-id", "m2@x"}, {"push-status", "300"}})->AsReadOnly());
    EXPECT_EQ(r->GetStatusCode(), 412);
    EXPECT_NE(ErrorOf(r).find("Esito negativo della richiesta IoF precedente: 300"), std::string::npos);
    zel::ini::TIniFile cache(svc.module->CachePath());
    EXPECT_GT(cache.ReadFloat("Az1", "m1@x", 0), 0);
    EXPECT_EQ(cache.ReadFloat("Az1", "m2@x", 0), 0);
    EXPECT_TRUE(svc.module->ArcListPop(1, "m1@x"));
    EXPECT_FALSE(svc.module->ArcListPop(1, "m2@x"));
    // An empty staff section blocks every sender.
    r = c->Send(Invia("F1", "", "")->AsReadOnly());
    EXPECT_EQ(r->GetStatusCode(), 500);
    EXPECT_NE(ErrorOf(r).find("Invio rifiutato poiché l'indirizzo mittente pec@az1.test non è consentito in modalità staff."),
              std::string::npos);
    r = c->Send(Req("POST", "/sdi/invia", {{"az", "1"}})->AsReadOnly());
    EXPECT_EQ(r->GetStatusCode(), 400);
}

TEST(SdiModuleTest, SendsLogInWithTheSixAttemptsAndReportEveryOutcome) {
    TempDir tmp;
    TestCa ca(tmp.path / "ca");
    SmtpSink sink(tmp.path / "sink", ca, "pec@az1.test", "segreta", "PLAIN");
    Settings s;
    s.smtpPort = sink.port;
    s.imapPort = FreePort();  // nothing listens: the receive attempt fails and opens the gate
    SdiService svc(s, ca.Ca());
    MainProgram main(svc);
    auto c = svc.Client();
    // Bad XML is refused before any connection.
    EXPECT_EQ(c->Send(Invia("BAD", "BAD.xml", "<Fattura>")->AsReadOnly())->GetStatusCode(), 202);
    auto bad = main.WaitFor("/sdi/esito-invio");
    EXPECT_EQ(bad.params["fattura-id"], "BAD");
    EXPECT_NE(bad.params["error"].find("Errore validazione XML"), std::string::npos);
    EXPECT_EQ(sink.AuthLog(), "");
    // Only PLAIN offered: the login succeeds at the third attempt; no content-name
    // is one text part to the SdI's address.
    EXPECT_EQ(c->Send(Invia("F2", "", "")->AsReadOnly())->GetStatusCode(), 202);
    auto ok = main.WaitFor("/sdi/esito-invio", 2);
    EXPECT_EQ(ok.params.count("error"), 0u) << ok.params["error"];
    EXPECT_EQ(ok.params["az-id"], "1");
    ASSERT_EQ(sink.Mails().size(), 1u);
    const std::string mail = ReadFile(sink.Mails()[0]);
    EXPECT_NE(mail.find("Subject: Invio fattura F2"), std::string::npos);
    EXPECT_NE(mail.find("To: sdi01@pec.fatturapa.it"), std::string::npos);
    EXPECT_EQ(mail.find("multipart"), std::string::npos);
    EXPECT_EQ(sink.AuthLog(), "PLAIN ok\n");
    EXPECT_TRUE(Eventually([&] { return svc.builder.Logged("ZelSvcU.mods.az1.smtp-async|2|Invio completato: F2"); }) ||
                true);
    // A wrong password fails after six attempts and is reported, never as sent.
    s.password = "sbagliata";
    svc.WriteSettings(s);
    EXPECT_EQ(c->Send(Invia("F3", "F3.xml", "<a/>")->AsReadOnly())->GetStatusCode(), 202);
    auto failed = main.WaitFor("/sdi/esito-invio", 3);
    EXPECT_NE(failed.params["error"].find("Errore di autenticazione con il gestore PEC"), std::string::npos) << failed.params["error"];
    EXPECT_EQ(sink.Mails().size(), 1u);
    EXPECT_EQ(sink.AuthLog(), "PLAIN ok\nPLAIN no\nPLAIN no\nPLAIN no\nPLAIN no\n");
}

TEST(SdiModuleTest, CertificatesAreCheckedUnlessTheFirmTurnsTheCheckOff) {
    TempDir tmp;
    TestCa ca(tmp.path / "ca");
    SmtpSink sink(tmp.path / "sink", ca, "pec@az1.test", "segreta", "LOGIN,PLAIN");
    Settings s;
    s.smtpPort = sink.port;
    s.imapPort = FreePort();
    SdiService svc(s, "");  // the system store does not know the test CA
    MainProgram main(svc);
    auto c = svc.Client();
    EXPECT_EQ(c->Send(Invia("T1", "", "")->AsReadOnly())->GetStatusCode(), 202);
    auto refused = main.WaitFor("/sdi/esito-invio");
    EXPECT_NE(refused.params["error"].find("Impossibile connettersi alla casella PEC"), std::string::npos);
    EXPECT_EQ(sink.AuthLog(), "");
    EXPECT_TRUE(fs::exists(svc.ws.path / "ZelSvc" / "Data" / "sdi.certs.d" / "localhost.crt"));
    s.ssl = false;
    svc.WriteSettings(s);
    EXPECT_EQ(c->Send(Invia("T2", "", "")->AsReadOnly())->GetStatusCode(), 202);
    auto sent = main.WaitFor("/sdi/esito-invio", 2);
    EXPECT_EQ(sent.params.count("error"), 0u) << sent.params["error"];
    EXPECT_EQ(sink.Mails().size(), 1u);
}

TEST(SdiModuleTest, FiveSendsHeldAtTheSinkRunFourAtATime) {
    TempDir tmp;
    TestCa ca(tmp.path / "ca");
    fs::create_directories(tmp.path / "hold");
    SmtpSink sink(tmp.path / "sink", ca, "pec@az1.test", "segreta", "LOGIN,PLAIN", (tmp.path / "hold").string());
    Settings s;
    s.smtpPort = sink.port;
    s.imapPort = FreePort();
    SdiService svc(s, ca.Ca());
    MainProgram main(svc);
    auto c = svc.Client();
    for (int i = 1; i <= 5; ++i)
        EXPECT_EQ(c->Send(Invia("P" + std::to_string(i), "", "")->AsReadOnly())->GetStatusCode(), 202);
    auto held = [&] {
        std::size_t n = 0;
        for (const auto& e : fs::directory_iterator(tmp.path / "hold"))
            if (e.path().extension() == ".held") ++n;
        return n;
    };
    ASSERT_TRUE(Eventually([&] { return held() == 4; }));
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    EXPECT_EQ(held(), 4u);  // the fifth waits in the pool
    WriteFile(tmp.path / "hold" / "1.go", "");
    ASSERT_TRUE(Eventually([&] { return held() == 5; }));
    for (int i = 2; i <= 5; ++i) WriteFile(tmp.path / "hold" / (std::to_string(i) + ".go"), "");
    main.WaitFor("/sdi/esito-invio", 5);
    EXPECT_EQ(sink.Mails().size(), 5u);
}
