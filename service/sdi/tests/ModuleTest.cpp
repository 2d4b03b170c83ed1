// The SdI module in the running service: its routes over the real pipe, sends
// against a real SMTPS server, and the receive cycle against a real IMAPS server
// with a fake SdI delivering the SdI's own receipts.
#include <gtest/gtest.h>

#include <optional>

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

// A send makes one login attempt, on the same terms as receiving: after a refusal
// the next form of the password waits its turn on the service's clock, and sends
// queued together behind a wrong password cost the mailbox one refused login, each
// reported as failed, never as sent.
TEST(SdiModuleTest, SendsLogInOneAttemptASendBackingOffAndReportEveryOutcome) {
    TempDir tmp;
    TestCa ca(tmp.path / "ca");
    SmtpSink sink(tmp.path / "sink", ca, "pec@az1.test", "segreta", "PLAIN");
    Settings s;
    s.smtpPort = sink.port;
    s.imapPort = FreePort();  // nothing listens: the receive attempt fails and opens the gate
    auto clock = std::make_shared<zel::FixedClock>(zel::Now());
    zel::ScopedClock scoped(clock);
    SdiService svc(s, ca.Ca());
    MainProgram main(svc);
    auto c = svc.Client();
    std::size_t esiti = 0;
    auto invia = [&](const std::string& id) {
        EXPECT_EQ(c->Send(Invia(id, "", "")->AsReadOnly())->GetStatusCode(), 202);
        return main.WaitFor("/sdi/esito-invio", ++esiti);
    };
    const std::string rifiutata = "Errore di autenticazione con il gestore PEC";
    const std::string sospesa = "La casella PEC ha rifiutato la password: nuovo tentativo di accesso alle";
    // Bad XML is refused before any connection.
    EXPECT_EQ(c->Send(Invia("BAD", "BAD.xml", "<Fattura>")->AsReadOnly())->GetStatusCode(), 202);
    auto bad = main.WaitFor("/sdi/esito-invio", ++esiti);
    EXPECT_EQ(bad.params["fattura-id"], "BAD");
    EXPECT_NE(bad.params["error"].find("Errore validazione XML"), std::string::npos);
    EXPECT_EQ(sink.AuthLog(), "");
    // Only PLAIN offered: the first form (LOGIN) is refused, a send at once is not
    // tried, the second form is tried after 2 minutes and the third after 4 more.
    auto f = invia("F1");
    EXPECT_NE(f.params["error"].find(rifiutata), std::string::npos) << f.params["error"];
    f = invia("F2");
    EXPECT_NE(f.params["error"].find(sospesa), std::string::npos) << f.params["error"];
    clock->Advance(150.0 / 86400.0);
    f = invia("F3");
    EXPECT_NE(f.params["error"].find(rifiutata), std::string::npos) << f.params["error"];
    clock->Advance(270.0 / 86400.0);
    // No content-name is one text part to the SdI's address.
    auto ok = invia("F4");
    EXPECT_EQ(ok.params.count("error"), 0u) << ok.params["error"];
    EXPECT_EQ(ok.params["az-id"], "1");
    ASSERT_EQ(sink.Mails().size(), 1u);
    const std::string mail = ReadFile(sink.Mails()[0]);
    EXPECT_NE(mail.find("Subject: Invio fattura F4"), std::string::npos);
    EXPECT_NE(mail.find("To: sdi01@pec.fatturapa.it"), std::string::npos);
    EXPECT_EQ(mail.find("multipart"), std::string::npos);
    EXPECT_EQ(sink.AuthLog(), "PLAIN ok\n");
    EXPECT_EQ(svc.LogCount("Invio completato: F4"), 1);
    // A wrong password saved: tried at once in the form that logged in; of three
    // sends queued together one is refused by the provider, two are not tried.
    s.password = "sbagliata";
    svc.WriteSettings(s);
    for (const char* id : {"G1", "G2", "G3"})
        EXPECT_EQ(c->Send(Invia(id, "G.xml", "<a/>")->AsReadOnly())->GetStatusCode(), 202);
    esiti += 3;
    main.WaitFor("/sdi/esito-invio", esiti);
    int rifiuti = 0, sospesi = 0;
    for (auto e : main.All()) {
        if (e.params["fattura-id"].rfind("G", 0) != 0) continue;
        rifiuti += e.params["error"].find(rifiutata) != std::string::npos;
        sospesi += e.params["error"].find(sospesa) != std::string::npos;
    }
    EXPECT_EQ(rifiuti, 1);
    EXPECT_EQ(sospesi, 2);
    EXPECT_EQ(sink.Mails().size(), 1u);
    EXPECT_EQ(sink.AuthLog(), "PLAIN ok\nPLAIN no\n") << "each send once made six attempts";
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

// End to end: the main program sends an invoice, the fake SdI answers with its
// signed delivery receipt into the mailbox, the main program gets the push and
// acknowledges it, and the message is archived once it is an hour old.
TEST(SdiModuleTest, AnInvoiceGoesOutAndItsReceiptComesBackAndIsArchivedAnHourLater) {
    TempDir tmp;
    TestCa ca(tmp.path / "ca");
    Dovecot imap(tmp.path / "imap", ca);
    SmtpSink sink(tmp.path / "sink", ca, "pec@az1.test", "segreta", "LOGIN,PLAIN");
    Settings s;
    s.smtpPort = sink.port;
    s.imapPort = imap.port;
    s.rawLog = true;
    const fs::path std = Standards();
    const std::string invoice = ReadFile(std / "fatturapa/samples/IT01234567890_FPR01.xml");
    // Held so the end can stop the service: Dovecot's recorder writes all of a
    // session's client lines only once the session has ended.
    std::optional<SdiService> running(std::in_place, s, ca.Ca());
    SdiService& svc = *running;
    // The main program keeps its copy of what it sends.
    WriteFile(svc.Img() / "Out" / "IT01234567890_11111.xml", invoice);
    std::optional<MainProgram> program(std::in_place, svc);
    MainProgram& main = *program;
    auto c = svc.Client();

    // An empty folder: no FETCH and no EXPUNGE.
    const bool empty = Eventually([&] { return svc.LogCount("Nessun messaggio in casella.") >= 1; });
    if (!empty) {
        std::lock_guard lock(svc.logM);
        for (const auto& l : svc.logLines) std::cerr << l << "\n";
    }
    ASSERT_TRUE(empty);
    // Dovecot's own record of what the client sent.
    ASSERT_TRUE(Eventually([&] { return imap.ClientLines().find("EXAMINE \"INBOX\"") != std::string::npos; }));
    EXPECT_EQ(imap.ClientLines().find("FETCH"), std::string::npos);
    EXPECT_EQ(imap.ClientLines().find("EXPUNGE"), std::string::npos);

    EXPECT_EQ(c->Send(Invia("IT01234567890_11111", "IT01234567890_11111.xml", invoice)->AsReadOnly())->GetStatusCode(), 202);
    auto esito = main.WaitFor("/sdi/esito-invio");
    ASSERT_EQ(esito.params.count("error"), 0u) << esito.params["error"];
    ASSERT_EQ(sink.Mails().size(), 1u);
    EXPECT_NE(ReadFile(sink.Mails()[0]).find("filename=IT01234567890_11111.xml"), std::string::npos);

    // The SdI's receipt, received 30 minutes ago, and a foreign mail.
    zel::os::RunOptions ro;
    ro.timeout = std::chrono::seconds(60);
    auto fake = zel::os::Run({"/usr/bin/python3", std::string(ZEL_SDI_TEST_DIR) + "/servers/fake_sdi.py",
                              sink.Mails()[0].string(), "RC", imap.Maildir().string(), "pec@az1.test", "30",
                              "--standards", std.string()},
                             ro);
    ASSERT_EQ(fake.exitCode, 0) << fake.stderrText;
    WriteFile(imap.Maildir() / "new" / "1.foreign",
              "From: someone@else.test\r\nTo: pec@az1.test\r\nSubject: Offerta\r\nMessage-ID: <f1@else.test>\r\n"
              "Date: Thu, 17 Dec 2026 10:00:00 +0100\r\n\r\nCiao\r\n");
    imap.Own(imap.Maildir());

    EXPECT_EQ(c->Send(Req("HEAD", "/sdi/ricevi", {{"az", "1"}})->AsReadOnly())->GetStatusCode(), 200);
    auto acc = main.WaitFor("/sdi/accettata-fattura");
    EXPECT_EQ(acc.params["recapitata"], "1");
    EXPECT_EQ(acc.params["fattura-id"], "IT01234567890_11111");
    EXPECT_EQ(acc.params["fattura-id-sdi"], "111");
    EXPECT_EQ(acc.params["sdi-pec"], "sdi01@pec.fatturapa.it");
    EXPECT_NE(acc.body.find("RicevutaConsegna"), std::string::npos);
    EXPECT_TRUE(fs::exists(svc.Img() / "Out" / "IT01234567890_11111_RC_001.xml"));
    // Its notice names the invoice and says what happened to it.
    EXPECT_TRUE(Eventually([&] {
        for (const auto& n : svc.Notices())
            if (n.title.rfind("Approvata fattura per ", 0) == 0 &&
                n.body.find("Consegnata al destinatario dal SdI.") != std::string::npos &&
                n.body.find("Nome file: IT01234567890_11111.xml") != std::string::npos)
                return true;
        return false;
    }));
    // The main program answered 200: the message is marked for archiving.
    ASSERT_TRUE(Eventually([&] {
        return zel::ini::TIniFile(svc.module->CachePath()).ReadFloat("Az1", acc.params["imap-id"], 0) > 0;
    }));
    // The foreign mail is flagged and counted.
    ASSERT_TRUE(Eventually([&] { return svc.LogCount("Messaggio giudicato non pertinente") >= 1; }));

    // Half an hour old: not archived yet. The cycle that judged it is waited for to
    // its end, so the clock below moves only between cycles.
    EXPECT_EQ(c->Send(Req("HEAD", "/sdi/ricevi", {{"az", "1"}})->AsReadOnly())->GetStatusCode(), 200);
    ASSERT_TRUE(Eventually([&] {
        return svc.LoggedAfter("Il messaggio è stato ricevuto meno di 1h fa.", "Ciclo di ricezione e-fatture completato.");
    }));
    EXPECT_EQ(imap.Count(".INBOX.ZelArchiviate") + imap.Count(".ZelArchiviate"), 0u);
    EXPECT_GE(svc.LogCount("Messaggio giudicato non pertinente"), 2);  // counted every cycle

    // An hour later on the service's clock it is archived; the foreign mail stays.
    auto clock = std::make_shared<zel::FixedClock>(zel::TDateTime{zel::Now().Val + 1.0 / 24.0});
    zel::ScopedClock scoped(clock);
    EXPECT_EQ(c->Send(Req("HEAD", "/sdi/ricevi", {{"az", "1"}})->AsReadOnly())->GetStatusCode(), 200);
    ASSERT_TRUE(Eventually([&] { return svc.LogCount("Messaggio archiviato") >= 1; }));
    ASSERT_TRUE(Eventually([&] { return imap.Count() == 1; }));
    EXPECT_EQ(imap.Count(".INBOX.ZelArchiviate") + imap.Count(".ZelArchiviate"), 1u);
    bool flagged = false;
    for (const auto& e : fs::directory_iterator(imap.Maildir() / "cur"))
        if (e.path().filename().string().find("foreign") != std::string::npos)
            flagged = e.path().filename().string().find(":2,F") != std::string::npos;
    EXPECT_TRUE(flagged);
    // Headers and messages are read without marking them read: the service logs out
    // as it stops, and the ended session's record is read once it is written.
    c.reset();
    program.reset();
    running.reset();
    EXPECT_TRUE(Eventually([&] {
        const std::string sent = imap.ClientLines();
        return sent.find("BODY.PEEK[HEADER]") != std::string::npos && sent.find("BODY.PEEK[]") != std::string::npos;
    })) << imap.ClientLines();
}

// Files dropped into the company's injection folder are handed over like mail; a
// file the main program acknowledged is removed by the next cycle; a file that
// cannot be read is reported and kept.
TEST(SdiModuleTest, InjectionFolderFilesAreHandedOverThenRemovedOnceAcknowledged) {
    Settings s;
    s.imapPort = FreePort();
    SdiService svc(s, "");
    MainProgram main(svc);
    auto c = svc.Client();
    const fs::path inj = svc.ws.path / "Az1" / "Sdi";
    WriteFile(inj / "IT01234567890_FPA01.xml", ReadFile(Standards() / "fatturapa/samples/IT01234567890_FPA01.xml"));
    WriteFile(inj / "nota.txt", "testo");
    // A supplier's signed invoice with its metadata file, which names it as the SdI does.
    std::string meta = ReadFile(Standards() / "sdi/samples/IT01234567890_12001_MT_001.xml");
    meta.replace(meta.find("IT01234567890_12001.xml"), 23, "IT02182030391_31.xml.p7m");
    WriteFile(inj / "IT02182030391_31_MT_001.xml", meta);
    WriteFile(inj / "IT02182030391_31.xml.p7m", ReadFile(Standards() / "fatturapa/samples/IT02182030391_31.xml.p7m"));
    EXPECT_EQ(c->Send(Req("HEAD", "/sdi/ricevi", {{"az", "1"}})->AsReadOnly())->GetStatusCode(), 200);
    std::optional<MainProgram::Push> withMeta, plainPush;
    ASSERT_TRUE(Eventually([&] {
        for (auto p : main.All()) {
            if (p.params["fattura-id"] == "IT02182030391_31" && p.params["fattura-id-sdi"] == "111") withMeta = p;
            if (p.params["fattura-id"] == "IT01234567890_FPA01") plainPush = p;
        }
        return withMeta && plainPush;
    }));
    EXPECT_EQ(withMeta->headers["content-name"], "IT02182030391_31#111/IT02182030391_31#1.zel.xml");
    auto push = *plainPush;
    EXPECT_EQ(push.params["fattura-id"], "IT01234567890_FPA01");
    EXPECT_EQ(push.params["imap-id"].rfind("$IT01234567890_FPA01.xml-", 0), 0u);
    EXPECT_NE(push.body.find("FatturaElettronicaBody"), std::string::npos);
    EXPECT_EQ(push.params["fattura-out"], "1");  // the seller is the company itself
    EXPECT_TRUE(fs::exists(svc.Img() / "Out" / "IT01234567890_FPA01.xml"));
    EXPECT_GE(svc.LogCount("Estensione file (.txt) non supportata"), 1);
    // Acknowledged (200): the next cycle removes the file and forgets its key; the
    // unreadable one stays.
    EXPECT_EQ(c->Send(Req("HEAD", "/sdi/ricevi", {{"az", "1"}})->AsReadOnly())->GetStatusCode(), 200);
    ASSERT_TRUE(Eventually([&] { return !fs::exists(inj / "IT01234567890_FPA01.xml"); }));
    ASSERT_TRUE(Eventually([&] { return !fs::exists(inj / "IT02182030391_31_MT_001.xml"); }));
    EXPECT_TRUE(fs::exists(inj / "nota.txt"));
    ASSERT_TRUE(Eventually([&] {
        return zel::ini::TIniFile(svc.module->CachePath()).ReadFloat("Az1", push.params["imap-id"], 0) == 0;
    }));
}

// The send-and-receive test: the mail goes to the firm's own mailbox, comes back,
// is recognised by its identifier and marks itself for archiving without a push.
TEST(SdiModuleTest, TheTestMailComesBackAndPasses) {
    TempDir tmp;
    TestCa ca(tmp.path / "ca");
    Dovecot imap(tmp.path / "imap", ca);
    SmtpSink sink(tmp.path / "sink", ca, "pec@az1.test", "segreta", "LOGIN,PLAIN");
    Settings s;
    s.smtpPort = sink.port;
    s.imapPort = imap.port;
    SdiService svc(s, ca.Ca());
    auto c = svc.Client();
    EXPECT_EQ(c->Send(Req("POST", "/sdi/test", {{"az", "1"}})->AsReadOnly())->GetStatusCode(), 202);
    ASSERT_TRUE(Eventually([&] { return sink.Mails().size() == 1; }));
    const std::string mail = ReadFile(sink.Mails()[0]);
    EXPECT_NE(mail.find("To: pec@az1.test"), std::string::npos);
    EXPECT_NE(mail.find("ZelSdI.Test#"), std::string::npos);
    // The provider delivers it into the firm's own mailbox.
    WriteFile(imap.Maildir() / "new" / "1.test", mail);
    imap.Own(imap.Maildir());
    EXPECT_EQ(c->Send(Req("HEAD", "/sdi/ricevi", {{"az", "1"}})->AsReadOnly())->GetStatusCode(), 200);
    ASSERT_TRUE(Eventually([&] { return svc.LogCount("Test di invio/ricezione superato") >= 1; }));
    zel::ini::TIniFile cache(svc.module->CachePath());
    ASSERT_TRUE(Eventually([&] { return !cache.ReadSection("Az1").empty(); }));
}

// A mail whose attachment name would leave the company's folder: nothing is
// written outside, nothing is pushed, the mail stays flagged in the mailbox.
TEST(SdiModuleTest, AnAttachmentNameFromMailNeverLeavesItsFolder) {
    TempDir tmp;
    TestCa ca(tmp.path / "ca");
    Dovecot imap(tmp.path / "imap", ca);
    Settings s;
    s.imapPort = imap.port;
    SdiService svc(s, ca.Ca());
    MainProgram main(svc);
    auto c = svc.Client();
    const std::string invoice = ReadFile(Standards() / "fatturapa/samples/IT01234567890_FPA01.xml");
    const std::string daticert =
        "<postacert tipo=\"posta-certificata\" errore=\"nessuno\"><intestazione><mittente>sdi01@pec.fatturapa.it"
        "</mittente><destinatari>pec@az1.test</destinatari><oggetto>Invio file</oggetto></intestazione></postacert>";
    const std::string mail =
        "From: sdi01@pec.fatturapa.it\r\nTo: pec@az1.test\r\nSubject: Invio file\r\nMessage-ID: <evil@pec.fatturapa.it>\r\n"
        "Date: Thu, 17 Dec 2026 10:00:00 +0100\r\nMIME-Version: 1.0\r\nContent-Type: multipart/mixed; boundary=B\r\n\r\n"
        "--B\r\nContent-Type: application/xml\r\nContent-Disposition: attachment; filename=daticert.xml\r\n\r\n" + daticert +
        "\r\n--B\r\nContent-Type: application/xml\r\nContent-Disposition: attachment; filename=\"../../../evil.xml\"\r\n\r\n" +
        invoice + "\r\n--B--\r\n";
    WriteFile(imap.Maildir() / "new" / "1.evil", mail);
    imap.Own(imap.Maildir());
    EXPECT_EQ(c->Send(Req("HEAD", "/sdi/ricevi", {{"az", "1"}})->AsReadOnly())->GetStatusCode(), 200);
    ASSERT_TRUE(Eventually([&] { return svc.LogCount("Nome file non valido nel messaggio: ../../../evil") >= 1; }));
    ASSERT_TRUE(Eventually([&] { return svc.LogCount("Ciclo di ricezione e-fatture completato.") >= 1; }));
    for (const auto& e : fs::recursive_directory_iterator(svc.ws.path))
        EXPECT_EQ(e.path().filename().string().find("evil"), std::string::npos) << e.path();
    EXPECT_TRUE(fs::exists(svc.ws.path.parent_path()) && !fs::exists(svc.ws.path.parent_path() / "evil.xml"));
    std::lock_guard lock(main.m);
    for (auto& p : main.got) ADD_FAILURE() << p.resource << " " << p.params["fattura-id"] << " " << p.headers["content-name"];
    EXPECT_EQ(imap.Count(), 1u);
}

// The mailbox side of the connection rules: a wrong password fails after the six
// attempts; a certificate the firm's store does not trust is refused while the
// check is on; the failure is the company's error notice, never a silent stop.
TEST(SdiModuleTest, MailboxLoginAndCertificateFailuresAreReported) {
    TempDir tmp;
    TestCa ca(tmp.path / "ca");
    Dovecot imap(tmp.path / "imap", ca);
    Settings s;
    s.imapPort = imap.port;
    s.password = "sbagliata";
    {
        SdiService svc(s, ca.Ca());
        ASSERT_TRUE(Eventually([&] { return svc.LogCount("Errore di autenticazione con il gestore PEC") >= 1; }));
        EXPECT_EQ(svc.LogCount("IMAP: Autenticazione effettuata"), 0);
    }
    s.password = "segreta";
    {
        SdiService svc(s, "");  // the test CA is not in the system store
        ASSERT_TRUE(Eventually([&] { return svc.LogCount("Impossibile connettersi alla casella PEC") >= 1; }));
        EXPECT_GE(svc.LogCount("localhost: Catena invalidata <sha256:"), 1);
    }
    s.ssl = false;
    {
        SdiService svc(s, "");
        ASSERT_TRUE(Eventually([&] { return svc.LogCount("IMAP: Autenticazione effettuata [#1]") >= 1; }));
    }
}

// A refused password is not offered to the provider every cycle, where a few
// failed logins lock the firm's account: a round makes one attempt, the mailbox is
// tried again after a wait that doubles each time (on the service's clock) also
// when the service was restarted in between, the user is told once, and settings
// saved again are tried at once.
TEST(SdiModuleTest, ARefusedPasswordIsTriedOnceARoundBackingOffAcrossARestartAndToldOnce) {
    TempDir tmp;
    TestCa ca(tmp.path / "ca");
    Dovecot imap(tmp.path / "imap", ca);
    Settings s;
    s.imapPort = imap.port;
    s.password = "sbagliata";
    auto clock = std::make_shared<zel::FixedClock>(zel::Now());
    zel::ScopedClock scoped(clock);
    auto svc = std::make_unique<SdiService>(s, ca.Ca());
    const std::string done = "Ciclo di ricezione e-fatture completato.";
    auto cycle = [&] {
        const int before = svc->LogCount(done);
        svc->Client()->Send(Req("HEAD", "/sdi/ricevi", {{"az", "1"}})->AsReadOnly());
        return Eventually([&] { return svc->LogCount(done) > before; });
    };
    auto refused = [&] {
        const std::string log = ReadFile(imap.dir / "dovecot.log");
        int n = 0;
        for (auto p = log.find("auth failed"); p != std::string::npos; p = log.find("auth failed", p + 1)) ++n;
        return n;
    };
    auto notices = [&] {
        std::pair<int, int> shownTold;
        for (const auto& n : svc->Notices())
            if (n.body.find("Errore di autenticazione con il gestore PEC") != std::string::npos) {
                ++shownTold.first;
                shownTold.second += n.silent ? 0 : 1;
            }
        return shownTold;
    };
    // Ten cycles, thirty seconds apart on the service's clock: one attempt at 0 and
    // one after 2 minutes (the next waits 4), where each cycle once made six.
    for (int n = 1; n <= 10; ++n) {
        if (n > 1) clock->Advance(30.0 / 86400.0);
        ASSERT_TRUE(cycle()) << "ciclo " << n;
    }
    EXPECT_EQ(refused(), 2);
    EXPECT_EQ(svc->LogCount("IMAP: Autenticazione..."), 2);
    EXPECT_EQ(notices(), std::make_pair(2, 1));
    // Stopped and started again, the service keeps to the wait (until 6 minutes)...
    auto folders = svc->folders;
    svc.reset();
    svc = std::make_unique<SdiService>(folders, ca.Ca());
    clock->Advance(30.0 / 86400.0);
    ASSERT_TRUE(cycle());
    EXPECT_EQ(refused(), 2);
    EXPECT_EQ(svc->LogCount("IMAP: Autenticazione..."), 0);
    EXPECT_GE(svc->LogCount("La casella PEC ha rifiutato la password: nuovo tentativo di accesso alle"), 1);
    // ...then makes one attempt, and the refusal it already told only replaces the notice.
    clock->Advance(90.0 / 86400.0);
    ASSERT_TRUE(cycle());
    EXPECT_EQ(refused(), 3);
    EXPECT_EQ(notices(), std::make_pair(1, 0));
    // The user corrects the password: the very next cycle logs in.
    s.password = "segreta";
    svc->WriteSettings(s);
    ASSERT_TRUE(cycle());
    EXPECT_EQ(svc->LogCount("IMAP: Autenticazione effettuata"), 1);
    EXPECT_EQ(refused(), 3);
}

// A provider that takes the password only in another of the six forms (here
// quoted) is reached one form a round, and the form that logged in is the one
// tried first from then on, also by the service started again.
TEST(SdiModuleTest, TheFormOfThePasswordThatLoggedInIsTriedFirstAfterARestart) {
    TempDir tmp;
    TestCa ca(tmp.path / "ca");
    Dovecot imap(tmp.path / "imap", ca);
    WriteFile(imap.dir / "passwd", imap.user + ":{PLAIN}\"segreta\"\n");
    Settings s;
    s.imapPort = imap.port;
    auto clock = std::make_shared<zel::FixedClock>(zel::Now());
    zel::ScopedClock scoped(clock);
    auto svc = std::make_unique<SdiService>(s, ca.Ca());
    const std::string done = "Ciclo di ricezione e-fatture completato.";
    auto cycle = [&] {
        const int before = svc->LogCount(done);
        svc->Client()->Send(Req("HEAD", "/sdi/ricevi", {{"az", "1"}})->AsReadOnly());
        return Eventually([&] { return svc->LogCount(done) > before; });
    };
    ASSERT_TRUE(cycle());
    EXPECT_EQ(svc->LogCount("IMAP: Autenticazione effettuata"), 0);
    clock->Advance(150.0 / 86400.0);
    ASSERT_TRUE(cycle());
    EXPECT_EQ(svc->LogCount("IMAP: Autenticazione effettuata [#2]"), 1);
    auto folders = svc->folders;
    svc.reset();
    svc = std::make_unique<SdiService>(folders, ca.Ca());
    ASSERT_TRUE(cycle());
    EXPECT_GE(svc->LogCount("IMAP: Autenticazione effettuata [#2]"), 1);
    const std::string log = ReadFile(imap.dir / "dovecot.log");
    int refused = 0;
    for (auto p = log.find("auth failed"); p != std::string::npos; p = log.find("auth failed", p + 1)) ++refused;
    EXPECT_EQ(refused, 1) << log;
}

// A supplier's signed invoice: what is pushed is the normalized XML of its body
// and the push's name says so; the signed original is kept beside it unchanged.
TEST(SdiModuleTest, ASuppliersSignedInvoiceIsPushedUnderItsNormalizedNameAndKeptSigned) {
    TempDir tmp;
    TestCa ca(tmp.path / "ca");
    Dovecot imap(tmp.path / "imap", ca);
    Settings s;
    s.imapPort = imap.port;
    SdiService svc(s, ca.Ca());
    MainProgram main(svc);
    const fs::path signedFile = Standards() / "fatturapa/samples/IT02182030391_31.xml.p7m";
    zel::os::RunOptions ro;
    ro.timeout = std::chrono::seconds(60);
    auto fake = zel::os::Run({"/usr/bin/python3", std::string(ZEL_SDI_TEST_DIR) + "/servers/fake_sdi.py",
                              signedFile.string(), "FI", imap.Maildir().string(), "pec@az1.test", "120", "--standards",
                              Standards().string(), "--sdi-id", "5005", "--sign", ca.ProviderCrt(), ca.ProviderKey()},
                             ro);
    ASSERT_EQ(fake.exitCode, 0) << fake.stderrText;
    imap.Own(imap.Maildir());
    svc.Client()->Send(Req("HEAD", "/sdi/ricevi", {{"az", "1"}})->AsReadOnly());
    auto push = main.WaitFor("/sdi/ricevuta-fattura");
    EXPECT_EQ(push.params["fattura-id"], "IT02182030391_31");
    EXPECT_EQ(push.params["fattura-id-sdi"], "5005");
    EXPECT_EQ(push.params["fattura-out"], "0");
    EXPECT_EQ(push.headers["content-name"], "IT02182030391_31#5005/IT02182030391_31#1.zel.xml");
    EXPECT_EQ(push.headers["content-type"], "text/xml");
    const fs::path in = svc.Img() / "In" / "IT02182030391_31#5005";
    EXPECT_EQ(ReadFile(in / "IT02182030391_31#1.zel.xml"), push.body);
    EXPECT_EQ(ReadFile(in / "IT02182030391_31.xml.p7m"), ReadFile(signedFile));
    EXPECT_TRUE(fs::exists(in / "IT02182030391_31_MT_001.xml"));
}

// A service killed between writing an invoice's file aside and its rename left the
// temporary behind: started again, it removes from the company's invoice folders
// (and below) the temporaries of its own name pattern written before the start, and
// nothing else.
TEST(SdiModuleTest, TemporariesLeftByAnInterruptedWriteAreRemovedAtStart) {
    TempDir tmp;
    TestCa ca(tmp.path / "ca");
    Settings s;
    s.imapPort = FreePort();
    auto svc = std::make_unique<SdiService>(s, ca.Ca());
    const fs::path img = svc->Img(), az = svc->ws.path / "Az1";
    auto folders = svc->folders;
    svc.reset();
    const auto ora = fs::file_time_type::clock::now();
    struct Caso {
        fs::path file;
        bool tolto;
        fs::file_time_type scritto;
    };
    const std::vector<Caso> casi = {
        {img / "Out" / ".IT01234567890_00001.xml.Ab3dE9.tmp", true, ora - std::chrono::hours(1)},
        {img / "In" / "IT01#123" / ".IT09876543210_0007.xml.Zz9yY8.tmp", true, ora - std::chrono::hours(1)},
        {img / "Out" / ".IT01234567890_00002.xml.Qw3rT5.tmp", false, ora + std::chrono::hours(1)},  // after the start
        {img / "Out" / "IT01234567890_00003.xml", false, ora - std::chrono::hours(1)},
        {img / "Out" / ".nota.tmp", false, ora - std::chrono::hours(1)},
        {img / "Out" / ".IT01234567890_00004.xml.abc.tmp", false, ora - std::chrono::hours(1)},
        {img / "Out" / ".IT01234567890_00005.xml.Ab3dE9.tmp.bak", false, ora - std::chrono::hours(1)},
        {az / ".altro.xml.Ab3dE9.tmp", false, ora - std::chrono::hours(1)},  // not one of its folders
    };
    for (const auto& c : casi) {
        WriteFile(c.file, "x");
        fs::last_write_time(c.file, c.scritto);
    }
    svc = std::make_unique<SdiService>(folders, ca.Ca());
    ASSERT_TRUE(Eventually([&] {
        return std::none_of(casi.begin(), casi.end(), [](const Caso& c) { return c.tolto && fs::exists(c.file); });
    }));
    for (const auto& c : casi) EXPECT_EQ(fs::exists(c.file), !c.tolto) << c.file;
    EXPECT_EQ(svc->LogCount("Rimosso file temporaneo rimasto da una scrittura interrotta"), 2);
}
