#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "app/reports/U_MyMail.h"
#include "platform/db/Statement.h"
#include "platform/os/Process.h"
#include "testing/CompanyTemplate.h"

using namespace zelvora;
namespace fs = std::filesystem;

namespace {

constexpr const char* kFrase = "frase-di-prova";

std::string Leggi(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// A test CA and a server certificate for localhost, made for this run.
void Certificati(const fs::path& d) {
    auto run = [](std::vector<std::string> argv) {
        auto r = zel::os::Run(argv);
        ASSERT_EQ(r.exitCode, 0) << r.stderrText;
    };
    std::ofstream(d / "ext.cnf") << "subjectAltName=DNS:localhost,IP:127.0.0.1\n";
    run({"openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", (d / "ca.key").string(), "-out",
         (d / "ca.pem").string(), "-days", "1", "-subj", "/CN=Zelvora Test CA"});
    run({"openssl", "req", "-newkey", "rsa:2048", "-nodes", "-keyout", (d / "srv.key").string(), "-out",
         (d / "srv.csr").string(), "-subj", "/CN=localhost"});
    run({"openssl", "x509", "-req", "-in", (d / "srv.csr").string(), "-CA", (d / "ca.pem").string(), "-CAkey",
         (d / "ca.key").string(), "-CAcreateserial", "-out", (d / "srv.pem").string(), "-days", "1", "-extfile",
         (d / "ext.cnf").string()});
}

class MailTest : public zel::testing::CompanyTest {
protected:
    void SetUp() override {
        CompanyTest::SetUp();
        auto p = Company().Params(0);
        dati.SetDatabase(p.database);
        dati.SetUser_Name(p.user);
        dati.SetPassword(p.password);
        Certificati(dir.Path());
        fs::create_directory(dir.Path() / "posta");
        zel::os::ProcessOptions o;
        o.stdinMode = zel::os::Stdio::Pipe;
        o.stdoutMode = zel::os::Stdio::Pipe;
        server = zel::os::Process::Start({std::string(ZEL_REPORTS_TEST_DIR) + "/smtp_server.py", (dir.Path() / "srv.pem").string(),
                                          (dir.Path() / "srv.key").string(), "mario", "giusta",
                                          (dir.Path() / "posta").string()},
                                         o);
        std::string line;
        char c;
        while (::read(server.StdoutFd(), &c, 1) == 1 && c != '\n') line += c;
        ASSERT_EQ(line.rfind("READY ", 0), 0u) << line;
        port = std::stoi(line.substr(6));
    }
    void TearDown() override {
        server.CloseStdin();
        server.Wait(std::chrono::seconds(10));
        dati.Close();
        CompanyTest::TearDown();
    }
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
    for (const char* atteso : {"X-Rcpt: cliente@esempio.it,archivio@figli.it", "Subject: Fattura n. 12",
                               "multipart/mixed", "multipart/alternative", "text/html", "filename=\"Fattura 12.PDF\"",
                               "Reply-To: <ufficio@figli.it>"})
        EXPECT_NE(eml.find(atteso), std::string::npos) << atteso << "\n" << eml;
    EXPECT_EQ(eml.find("archivio@figli.it>"), std::string::npos);  // no Bcc header
    // a second mail on the same object
    EXPECT_EQ(m.MandaMail("Altro", {}), 1);
    auto log = Log();
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0].risultato, 1);
    EXPECT_EQ(log[0].errore, "");
    EXPECT_EQ(log[0].allegati, allegato.string() + "\r\n");
}

TEST_F(MailTest, WrongPasswordOrLoginWithoutTlsIsLoggedAsNotSent) {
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
        EXPECT_NE(m.UltimoErrore().find("in chiaro"), std::string::npos);
    }
    auto log = Log();
    ASSERT_EQ(log.size(), 2u);
    for (const Riga& r : log) {
        EXPECT_EQ(r.risultato, 0);
        EXPECT_EQ(r.errore.rfind("TMyMail.MandaMail\r\n", 0), 0u) << r.errore;
    }
    EXPECT_EQ(messaggi.size(), 2u);
    EXPECT_FALSE(fs::exists(dir.Path() / "posta" / "mail1.eml"));
    // An attachment that cannot be read stops before anything is sent or logged.
    TMyMail m(dati, 1, Opzioni());
    EXPECT_THROW(m.MandaMail("x", {(dir.Path() / "manca.pdf").string()}), std::runtime_error);
    EXPECT_EQ(Log().size(), 2u);
}

TEST(MailHtml, SignatureFollowsTheBody) {
    EXPECT_EQ(TMyMail::CorpoHtml("Riga", "Uno\r\nDue"), "Riga<br><br>Uno<br>Due<br>");
}
