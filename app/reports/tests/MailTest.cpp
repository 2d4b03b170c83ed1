/*
 * Sends real mail over SMTP to a local Python server and checks both ends: the messages stored in
 * the posta folder and the rows of MAIL_SPEDITE. The fixture makes the certificates, starts the
 * server and learns its port, in that order; only then can a test add accounts with Conto, which
 * stores that port. Tests send through TMyMail directly, through TRepView for one report, or
 * through TStampaDocumenti for a batch, with the options from Opzioni. Log then gives the outcome
 * of the attempts in the order of their keys.
 */
#include <gtest/gtest.h>

#include <regex>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "app/reports/U_MyMail.h"
#include "app/reports/U_StampaDocumentoDaA.h"
#include "platform/db/Statement.h"
#include "platform/os/Process.h"
#include "testing/CompanyTemplate.h"

using namespace zelvora;
namespace fs = std::filesystem;

namespace {

// Conto enciphers the passwords with this phrase and Opzioni hands it to the mailer, so both must
// use the same one or the login fails.
constexpr const char* kFrase = "frase-di-prova";

std::string Leggi(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// A test CA and a server certificate for localhost, made for this run.
void Certificati(const fs::path& d) {
    // ASSERT_EQ returns only from this lambda: after a failed command the test is marked as
    // failed, but the following commands still run.
    auto run = [](std::vector<std::string> argv) {
        auto r = zel::os::Run(argv);
        ASSERT_EQ(r.exitCode, 0) << r.stderrText;
    };
    // The certificate has to name the host the client connects to, and Conto stores localhost as
    // SMTP_HOST.
    std::ofstream(d / "ext.cnf") << "subjectAltName=DNS:localhost,IP:127.0.0.1\n";
    // The -nodes option leaves the key without a passphrase, so nothing stops to ask for one. One
    // day of validity is enough, as the files are made again for each test.
    run({"openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", (d / "ca.key").string(), "-out",
         (d / "ca.pem").string(), "-days", "1", "-subj", "/CN=Zelvora Test CA"});
    run({"openssl", "req", "-newkey", "rsa:2048", "-nodes", "-keyout", (d / "srv.key").string(), "-out",
         (d / "srv.csr").string(), "-subj", "/CN=localhost"});
    // Signed by the test CA, so a client given ca.pem as its CaFile can verify the server without
    // the system's certificate store.
    run({"openssl", "x509", "-req", "-in", (d / "srv.csr").string(), "-CA", (d / "ca.pem").string(), "-CAkey",
         (d / "ca.key").string(), "-CAcreateserial", "-out", (d / "srv.pem").string(), "-days", "1", "-extfile",
         (d / "ext.cnf").string()});
}

// Fixture with a running SMTP server, a connection to the test company and a folder holding the
// certificates, the received mail and the files a test creates.
class MailTest : public zel::testing::CompanyTest {
protected:
    void SetUp() override {
        CompanyTest::SetUp();
        auto p = Company().Params(0);
        dati.SetDatabase(p.database);
        dati.SetUser_Name(p.user);
        dati.SetPassword(p.password);
        // The certificates come first because the server gets their paths on its command line.
        Certificati(dir.Path());
        fs::create_directory(dir.Path() / "posta");
        zel::os::ProcessOptions o;
        // Both ends are piped: stdout brings the port, and closing stdin is how TearDown ends the
        // server.
        o.stdinMode = zel::os::Stdio::Pipe;
        o.stdoutMode = zel::os::Stdio::Pipe;
        server = zel::os::Process::Start({std::string(ZEL_REPORTS_TEST_DIR) + "/smtp_server.py", (dir.Path() / "srv.pem").string(),
                                          (dir.Path() / "srv.key").string(), "mario", "giusta",
                                          (dir.Path() / "posta").string()},
                                         o);
        // Waits for the server's first line, byte by byte so that nothing after it is consumed. If
        // the server exits early, the loop stops at end of file and the check below fails, showing
        // what was read.
        std::string line;
        char c;
        while (::read(server.StdoutFd(), &c, 1) == 1 && c != '\n') line += c;
        ASSERT_EQ(line.rfind("READY ", 0), 0u) << line;
        // The port follows the six characters of the prefix: "READY 40213" gives 40213.
        port = std::stoi(line.substr(6));
    }
    void TearDown() override {
        // End of input is the only stop signal sent, so it must precede the wait, which allows ten
        // seconds. The connection is closed before the base class tears down the company it
        // belongs to.
        server.CloseStdin();
        server.Wait(std::chrono::seconds(10));
        dati.Close();
        CompanyTest::TearDown();
    }
    // Adds an account that always asks for authentication. With sslTls 1 and useTls 3 the tests
    // get STARTTLS; with sslTls 0 there is no TLS. The row is committed so that code using a
    // transaction of its own can read it.
    void Conto(int id, const std::string& login, const std::string& pw, int sslTls, int useTls) {
        TTransazioneDati t(dati);
        t.Tr().Execute(
            "INSERT INTO MY_MAIL (ID_MY_MAIL, FROM_MAIL, FROM_NAME, LOGIN, PSWRD, SIGNATURE, SMTP_HOST, SMTP_PORT, "
            "AUTENTICAZIONE, CONFERMA, SSL_TLS, USE_TLS) VALUES (:ID, 'ufficio@figli.it', 'Figli d''Italia', :L, :P, "
            ":S, 'localhost', :PORT, 1, 0, :SSL, :TLS)",
            {{"ID", id}, {"L", login}, {"P", CifraPswrdMail(pw, kFrase)}, {"S", std::string("Cordiali saluti\r\nL'ufficio")},
             {"PORT", port}, {"SSL", sslTls}, {"TLS", useTls}});
        t.Commit();
    }
    TOpzioniMail Opzioni() {
        TOpzioniMail o;
        o.Frase = kFrase;
        o.SalvaEmail = true;
        o.CaFile = (dir.Path() / "ca.pem").string();
        // The callback holds the fixture's pointer, so the options must not outlive the test. It
        // collects the messages that would otherwise reach the user.
        o.Messaggio = [this](const std::string& m) { messaggi.push_back(m); };
        return o;
    }
    struct Riga {
        int risultato;
        std::string errore, allegati;
    };
    std::vector<Riga> Log() {
        std::vector<Riga> out;
        zel::db::Transaction tr(dati.Connessione(), zel::db::TransactionAccess::ReadOnly);
        // Ordered by key, so that index 0 is the first attempt. NULL errors and attachments come
        // back as empty strings.
        zel::db::Statement st(tr, "SELECT RISULTATO, ERRORE, ALLEGATI FROM MAIL_SPEDITE ORDER BY ID_MAIL_SPEDITE");
        while (st.Next())
            out.push_back({static_cast<int>(st.GetInt64(0)), st.IsNull(1) ? "" : st.GetString(1),
                           st.IsNull(2) ? "" : st.GetString(2)});
        return out;
    }

    zel::testing::TempDir dir;
    TSQLConnection dati;
    zel::os::Process server;
    int port = 0;
    std::vector<std::string> messaggi;
};

}  // namespace

TEST_F(MailTest, MultipartWithAttachmentOverStartTlsIsSentAndLogged) {
    // Account 9 has no login and no TLS: choosing it instead of 5 would not give the mail expected
    // below.
    Conto(5, "mario", "giusta", 1, 3);
    Conto(9, "", "", 0, 0);
    fs::path allegato = dir.Path() / "Fattura 12.PDF";
    std::ofstream(allegato) << "%PDF-1.4 prova";
    TMyMail m(dati, 0, Opzioni());  // key 0: the lowest account, 5
    EXPECT_EQ(m.AccountMail().ID_MY_MAIL, 5);
    m.A = "cliente@esempio.it";
    m.CCN = "archivio@figli.it";
    m.OGGETTO = "Fattura n. 12";
    m.ID_DOC = 12;
    EXPECT_EQ(m.MandaMail("Buongiorno,\r\nin allegato la fattura.", {allegato.string()}), 1) << m.UltimoErrore();
    EXPECT_TRUE(messaggi.empty());
    std::string eml = Leggi(dir.Path() / "posta" / "mail1.eml");
    // X-Rcpt holds the recipients the server was given, so the hidden CCN address must be listed
    // there next to the visible one.
    for (const char* atteso : {"X-Rcpt: cliente@esempio.it,archivio@figli.it", "Subject: Fattura n. 12",
                               "multipart/mixed", "multipart/alternative", "text/html", "filename=\"Fattura 12.PDF\"",
                               "Reply-To: <ufficio@figli.it>"})
        EXPECT_NE(eml.find(atteso), std::string::npos) << atteso << "\n" << eml;
    // The date in the header's own English words, under the test run's Italian locale too.
    EXPECT_TRUE(std::regex_search(eml, std::regex("\r?\nDate: (Mon|Tue|Wed|Thu|Fri|Sat|Sun), \\d\\d "
                                                  "(Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Oct|Nov|Dec) \\d{4} "
                                                  "\\d\\d:\\d\\d:\\d\\d \\+0000\r?\n")))
        << eml.substr(0, 400);
    // The closing bracket tells the two uses apart: X-Rcpt lists the address bare, whereas an
    // address header would put it in angle brackets.
    EXPECT_EQ(eml.find("archivio@figli.it>"), std::string::npos);  // no Bcc header
    // a second mail on the same object
    EXPECT_EQ(m.MandaMail("Altro", {}), 1);
    auto log = Log();
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0].risultato, 1);
    EXPECT_EQ(log[0].errore, "");
    // ALLEGATI keeps the full path of the attachment, ended by CR LF.
    EXPECT_EQ(log[0].allegati, allegato.string() + "\r\n");
}

TEST_F(MailTest, WrongPasswordOrLoginWithoutTlsIsLoggedAsNotSent) {
    // Account 1 fails on its password over TLS. Account 2 has the right password, so its failure
    // can only come from the missing TLS.
    Conto(1, "mario", "sbagliata", 1, 3);
    Conto(2, "mario", "giusta", 0, 3);  // SSL_TLS off: no TLS whatever USE_TLS says
    {
        TMyMail m(dati, 1, Opzioni());
        m.A = "cliente@esempio.it";
        EXPECT_EQ(m.MandaMail("x", {}), 0);
    }
    {
        TMyMail m(dati, 2, Opzioni());
        m.A = "cliente@esempio.it";
        EXPECT_EQ(m.MandaMail("x", {}), 0);
        // The error speaks of clear text, which shows that the refusal concerns the connection and
        // not the credentials.
        EXPECT_NE(m.UltimoErrore().find("in chiaro"), std::string::npos);
    }
    auto log = Log();
    ASSERT_EQ(log.size(), 2u);
    for (const Riga& r : log) {
        EXPECT_EQ(r.risultato, 0);
        // A failed attempt is logged with result 0, and its error begins with the method's name on
        // a line of its own.
        EXPECT_EQ(r.errore.rfind("TMyMail.MandaMail\r\n", 0), 0u) << r.errore;
    }
    // Each failure is also shown to the user, once.
    EXPECT_EQ(messaggi.size(), 2u);
    EXPECT_FALSE(fs::exists(dir.Path() / "posta" / "mail1.eml"));
    // An attachment that cannot be read stops before anything is sent or logged.
    TMyMail m(dati, 1, Opzioni());
    // The exception sets this case apart from the failures above, which return 0. The log still
    // holds just their two rows.
    EXPECT_THROW(m.MandaMail("x", {(dir.Path() / "manca.pdf").string()}), std::runtime_error);
    EXPECT_EQ(Log().size(), 2u);
}

// The host's mail: a template, its variables, an account, a recipient -> one PDF attached.
TEST_F(MailTest, HostMailsAReportAsPdf) {
    // The only account, with valid credentials over TLS, so that the result depends on the report
    // and its attachment.
    Conto(1, "mario", "giusta", 1, 3);
    {
        TTransazioneDati t(dati);
        t.Tr().Execute("INSERT INTO CCC (ID_CLI, RAG) VALUES (9001, 'Rossi Mario')");
        t.Tr().Execute("INSERT INTO DOCMAST (ID_DOC, ID_CLI, NUMDOC, DATDOC) VALUES (9001, 9001, 12, '2026-03-15')");
        t.Commit();
    }
    TAmbienteDati amb;
    amb.Dati = &dati;
    TRepView host(amb, [] { return TDatiReport{}; }, {});
    TMailReport m;
    m.Account = 1;
    m.A = "cliente@esempio.it";
    m.Oggetto = "La sua fattura";
    m.Corpo = "In allegato.";
    m.NomeFile = "../Fattura 12.PDF";  // only the name is kept
    m.ID_DOC = 9001;
    EXPECT_EQ(host.ReportMail({std::string(ZEL_REPORTS_DATA_DIR) + "/02-Fatture/Fattura.zrp", {"ID_DOC=9001"}, {}, false},
                              m, Opzioni(), dir.Path().string()),
              1);
    std::string eml = Leggi(dir.Path() / "posta" / "mail1.eml");
    EXPECT_NE(eml.find("filename=\"Fattura 12.PDF\""), std::string::npos);
    // The PDF must be neither left in the working folder nor written one level up, where the "../"
    // of the file name would lead.
    EXPECT_FALSE(fs::exists(dir.Path() / "Fattura 12.PDF"));
    EXPECT_FALSE(fs::exists(dir.Path().parent_path() / "Fattura 12.PDF"));
    ASSERT_EQ(Log().size(), 1u);
}

TEST(MailHtml, SignatureFollowsTheBody) {
    // Two line breaks part the body from the signature, each CR LF inside the signature becomes
    // one, and one more closes the text.
    EXPECT_EQ(TMyMail::CorpoHtml("Riga", "Uno\r\nDue"), "Riga<br><br>Uno<br>Due<br>");
}

// Three documents ticked, two with an address: two mails with one PDF each, the
// third "NON SPEDITO"; the attachment is named after the type and number.
TEST_F(MailTest, BatchMailsEachDocumentAsItsOwnPdf) {
    Conto(1, "mario", "giusta", 1, 3);
    // The template is looked up under the company's report folder, so the shipped one is copied
    // there, in the folder of its type.
    fs::create_directories(dir.Path() / "Report" / "02-Fatture");
    fs::copy_file(std::string(ZEL_REPORTS_DATA_DIR) + "/02-Fatture/Fattura.zrp", dir.Path() / "Report" / "02-Fatture" / "Fattura.zrp");
    fs::create_directory(dir.Path() / "Scambio");
    {
        TTransazioneDati t(dati);
        for (const char* s : {
                 "INSERT INTO CCC (ID_CLI, RAG) VALUES (9001, 'Rossi Mario')",
                 // Three invoices on the template's "Fattura" (name 10, its template "Fattura.zrp").
                 "INSERT INTO DOCMAST (ID_DOC, ID_NOMEDOC, ID_TIPODOC, ID_CLI, NUMDOC, DATDOC, EMAIL_DES) VALUES (9001, 10, 2, 9001, 12, '2026-03-15', 'a@esempio.it')",
                 "INSERT INTO DOCMAST (ID_DOC, ID_NOMEDOC, ID_TIPODOC, ID_CLI, NUMDOC, DATDOC, EMAIL_DES) VALUES (9002, 10, 2, 9001, 13, '2026-03-16', 'b@esempio.it')",
                 "INSERT INTO DOCMAST (ID_DOC, ID_NOMEDOC, ID_TIPODOC, ID_CLI, NUMDOC, DATDOC) VALUES (9003, 10, 2, 9001, 14, '2026-03-17')"})
            t.Tr().Execute(s);
        t.Commit();
    }
    TAmbienteDati amb;
    amb.Dati = &dati;
    TDatiReport dr;
    dr.Azienda = {{"Ragione sociale", "Figli d'Italia"}};
    dr.ReportDir = (dir.Path() / "Report").string() + "/";
    // The lambda holds its own copy of dr, so later changes to the local would not reach the host.
    TRepView host(amb, [dr] { return dr; }, {});
    std::vector<std::string> domande;
    TStampaDocumenti::Porte porte;
    // Answering true stands for "OK": the sending goes on although one document has no address.
    porte.Domanda = [&](const std::string& d) {
        domande.push_back(d);
        return true;
    };
    // None of these three boxes may appear in a run without errors, so a call to one fails the
    // test and prints its text.
    porte.Avviso = [&](const std::string& a) { ADD_FAILURE() << a; };
    porte.Debug = [&](const std::string& a) { ADD_FAILURE() << a; };
    porte.Messaggio = [&](const std::string& a) { ADD_FAILURE() << a; };
    TStampaDocumenti b(amb, host, porte);
    TFiltroStampaDocumenti f;
    f.ID_NOMEDOC = 10;
    // Numbers 12 to 14 take in all three invoices. The date switch stays on by default, but with
    // no dates set it must exclude none of them.
    f.Da = 12;
    f.A = 14;
    // Fills the working table with every row ticked; InviaEmail and Unisci work on those ticks, so
    // this has to come first.
    b.Aggiorna(f);
    ASSERT_EQ(b.DocStampa().RecordCount(), 3);
    // True even though document 14 is not sent, because only ticked documents with an address
    // count towards the result.
    EXPECT_TRUE(b.InviaEmail(f, 1, Opzioni(), (dir.Path() / "Scambio").string()));
    ASSERT_EQ(domande.size(), 1u);
    EXPECT_NE(domande[0].find("Ci sono n°1 documenti senza indirizzo E-mail"), std::string::npos);
    std::map<int, std::string> stati;
    for (int r = 1; r <= 3; ++r) {
        // Record numbers start at 1. The states are keyed by document number, so the checks do not
        // depend on the order of the rows.
        b.DocStampa().SetRecNo(r);
        stati[b.DocStampa().FieldByName("NUMDOC").AsInteger()] = b.DocStampa().FieldByName("SPEDITO").AsString();
    }
    EXPECT_EQ(stati[12], "Spedito");
    EXPECT_EQ(stati[13], "Spedito");
    EXPECT_EQ(stati[14], "NON SPEDITO");
    EXPECT_TRUE(fs::exists(dir.Path() / "posta" / "mail2.eml"));
    EXPECT_FALSE(fs::exists(dir.Path() / "posta" / "mail3.eml"));
    // Both messages are searched as one text, so it does not matter which document was mailed
    // first.
    std::string tutte = Leggi(dir.Path() / "posta" / "mail1.eml") + Leggi(dir.Path() / "posta" / "mail2.eml");
    EXPECT_NE(tutte.find("filename=\"Fattura 12.PDF\""), std::string::npos);
    // "Fattura n° 12 del: 15/03/2026" in UTF-8, as RFC 2047 words carry it
    EXPECT_NE(tutte.find("Subject: =?UTF-8?B?RmF0dHVyYSBuwrAgMTIgZGVsOiAxNS8wMy8yMDI2?="), std::string::npos) << tutte.substr(0, 600);
    EXPECT_TRUE(fs::is_empty(dir.Path() / "Scambio"));  // the PDFs are removed after sending
    // The document without an address leaves no row in the log, since no mail was attempted for
    // it.
    EXPECT_EQ(Log().size(), 2u);

    // the joined preview of the ticked documents
    auto unito = b.Unisci(f);
    ASSERT_TRUE(unito);
    // The ticks survive the sending, so the join takes all three invoices, the unsent one
    // included, at one page each.
    EXPECT_EQ(unito->pages.size(), 3u);
}
