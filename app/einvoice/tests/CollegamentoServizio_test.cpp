// The SdI road end to end as the main program lives it: the user service program
// joined through the bridge library with the program's own routes, the firm's
// certified mailbox on Dovecot (IMAPS) and its outgoing server (SMTPS), the fake
// SdI answering into the mailbox, the company database a copy of the template.
// An invoice sent moves through its states as the receipts arrive; a supplier's
// invoice is registered once, its mail archived and never pushed again.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <sstream>

#include "app/core/S_DatiAZ.h"
#include "app/core/U_CartelleFE.h"
#include "app/core/U_GlobaliAzienda.h"
#include "app/einvoice/U_SvcSrv.h"
#include "app/svcclient/U_ServizioUtenteBridge.h"
#include "platform/db/Statement.h"
#include "testing/MailServers.h"
#include "testing/CompanyTemplate.h"

namespace zelvora {
namespace {

namespace fs = std::filesystem;
using namespace SdiTest;

template <class F>
bool Infine(F cond, std::chrono::seconds limite, const std::function<void()>& sveglia = {}) {
    const auto fine = std::chrono::steady_clock::now() + limite;
    auto prossima = std::chrono::steady_clock::now();
    while (std::chrono::steady_clock::now() < fine) {
        if (cond()) return true;
        if (sveglia && std::chrono::steady_clock::now() >= prossima) {
            sveglia();
            prossima = std::chrono::steady_clock::now() + std::chrono::seconds(3);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return cond();
}

struct ServizioInstallato {
    zel::os::Process proc;
    ~ServizioInstallato() {
        if (proc.Valid() && !proc.HasExited()) proc.Kill();
    }
};

TEST(CollegamentoServizio, ReceiptsReachTheirInvoiceAndAReceivedInvoiceIsRegisteredThenArchived) {
    static const std::string runtime = [] {
        char t[] = "/tmp/zelfe2rtXXXXXX";
        std::string d = ::mkdtemp(t);
        ::setenv("XDG_RUNTIME_DIR", d.c_str(), 1);
        return d;
    }();
    TempDir tmp;
    TestCa ca(tmp.path / "ca");
    Dovecot imap(tmp.path / "imap", ca);
    SmtpSink sink(tmp.path / "sink", ca, "pec@az1.test", "segreta", "LOGIN,PLAIN");
    // The program folder is the company's data root: Az1 with its database, Res, Scambio.
    zel::testing::CompanyCopy company({0}, 1);
    const fs::path ws = company.DataRoot();
    fs::create_symlink(ZEL_SVCU_EXE, ws / "ZelSvcU");
    WriteFile(ws / "Res" / "Data.ini", "[Aziende]\n1=Azienda 1\n");
    WriteFile(ws / "ZelSvc" / "Conf" / "ZelSvc.ini", "[Logging]\nEnabled=1\n");
    TDatiSdi d;
    d.Azienda = "Prima Srl";
    d.PIVA = "IT01234567890";
    d.EmailInvio = "sdi01@pec.fatturapa.it";
    d.PecRicezione = "pec@az1.test";
    d.SMTP = "localhost";
    d.Port = sink.port;
    d.IMAP = "localhost";
    d.IMAPPort = imap.port;
    d.SSL = true;
    d.Login = "pec@az1.test";
    d.Password = "segreta";
    d.UsePec = true;
    ScriviSdiIni((ws / "Res" / "sdi.az1.ini").string(), d, TChiaviCifratura{}.Pec);
    const fs::path out = company.Folder() / "Img" / std::string(CartellaFeInviate);
    const std::string fattura = ReadFile(Standards() / "fatturapa/samples/IT01234567890_FPR01.xml");
    WriteFile(out / "IT01234567890_00001.xml", fattura);
    {
        zel::db::Connection db(company.Params(0));
        zel::db::Transaction tr(db);
        tr.Execute("UPDATE OR INSERT INTO NOMEDOC (ID_NOMEDOC, NOMEDOC, ID_TIPODOC, COD_TD) VALUES (9001, 'Fattura', 2, "
                   "'TD01') MATCHING (ID_NOMEDOC)");
        tr.Execute("INSERT INTO DOCMAST (ID_DOC, ID_NOMEDOC) VALUES (9001, 9001)");
        tr.Execute("INSERT INTO PN (ID_PN, ID_DOC, NDOCALFA, DATDOC, STATOSDI, TIPOFE, NOMEFILESDI) VALUES "
                   "(9001, 9001, '123', '2014-12-18', 7, 'FPR', 'IT01234567890_00001.xml')");
        tr.Commit();
    }

    ServizioInstallato svc;
    {
        zel::os::ProcessOptions o;
        o.environment = {{"ZELVORA_DIR", ws.string()},
                         {"ZELVORA_COMMON_DATA", (tmp.path / "common").string()},
                         {"SSL_CERT_FILE", ca.Ca()}};
        o.removeEnvironment = {"DISPLAY", "WAYLAND_DISPLAY"};
        o.stdinMode = zel::os::Stdio::Null;
        o.stdoutMode = zel::os::Stdio::Null;
        o.stderrMode = zel::os::Stdio::Null;
        fs::create_directories(tmp.path / "common");
        svc.proc = zel::os::Process::Start({ZEL_SVCU_EXE, "--local"}, o);
    }
    ASSERT_TRUE(Infine([&] { return fs::exists(ws / "Scambio" / "ZelSvcU.sock"); }, std::chrono::seconds(30)));

    auto link = std::make_shared<TSvcSrv>();
    TAziendaSvc az;
    az.Numero = 1;
    az.CartellaImg = (company.Folder() / "Img").string() + "/";
    az.ScambioDir = (ws / "Scambio").string() + "/";
    const int anno = zel::YearOf(zel::Date());
    az.InizioEsercizio = zel::EncodeDate(anno, 1, 1);
    az.FineEsercizio = zel::EncodeDate(anno, 12, 31);
    az.Db = company.Params(0);
    link->ImpostaAzienda([az] { return az; });
    std::atomic<int> ricevute{0};
    TOpzioniServizioBridge o;
    o.Cartella = ws.string();
    o.Libreria = ZEL_BRIDGE_LIB;
    o.RegistraRotte = [&](ZelSvc::Bridge::IZelSvcBridge& b) {
        link->RegistraRotte(b);
        // After the program's own handler: counts the invoices it took.
        b.GetOnPush("POST", "/sdi/ricevuta-fattura")->Subscribe([&](auto, auto) { ++ricevute; });
    };
    auto servizio = ServizioUtenteBridge(o);
    struct TFine {
        IServizioUtentePtr s;
        std::shared_ptr<TSvcSrv> l;
        ~TFine() {
            l->ChiudiConnessione();
            try {
                s->Ferma();
            } catch (...) {
            }
            ZelSvc::Bridge::TRZelSvcBridge::SetDefaultFactory(nullptr);
            ZelSvc::Bridge::TRZelSvcBridge::Process() = ZelSvc::Bridge::TRZelSvcBridge();
        }
    } fine{servizio, link};
    servizio->Inizializza();
    auto sveglia = [&] {
        try {
            servizio->Richiesta("HEAD", "/sdi/ricevi", {{"az", "1"}});
        } catch (...) {
        }
    };
    zel::db::Connection db(company.Params(0));
    auto stato = [&] {
        zel::db::Transaction tr(db, zel::db::TransactionAccess::ReadOnly);
        zel::db::Statement s(tr, "SELECT STATOSDI FROM PN WHERE ID_PN = 9001");
        s.Execute();
        return s.Next() ? s.GetInt(0) : -100;
    };

    // Sent as "Invia" sends it: the service mails it and reports the outcome.
    RichiestaConContenutoBridge("POST", "/sdi/invia", {{"az", "1"}, {"fattura-id", "IT01234567890_00001"}}, "text/xml",
                                "IT01234567890_00001.xml", fattura);
    ASSERT_TRUE(Infine([&] { return stato() == 1; }, std::chrono::seconds(60))) << stato();
    ASSERT_EQ(sink.Mails().size(), 1u);
    const fs::path inviata = sink.Mails()[0];

    auto consegna = [&](const std::string& sent, const std::string& tipo) {
        std::vector<std::string> argv = {"/usr/bin/python3",     std::string(ZEL_SDI_TEST_DIR) + "/servers/fake_sdi.py",
                                         sent,                   tipo,
                                         imap.Maildir().string(), "pec@az1.test",
                                         "120",                  "--standards",
                                         Standards().string(),   "--sign",
                                         ca.ProviderCrt(),       ca.ProviderKey(),
                                         "--sdi-id",             "1001"};
        zel::os::RunOptions ro;
        ro.timeout = std::chrono::seconds(60);
        auto r = zel::os::Run(argv, ro);
        ASSERT_EQ(r.exitCode, 0) << tipo << ": " << r.stderrText;
        imap.Own(imap.Maildir());
    };
    // The provider delivered it to the SdI: transmission confirmed.
    consegna(inviata.string(), "avvenuta-consegna");
    ASSERT_TRUE(Infine([&] { return stato() == 8; }, std::chrono::seconds(90), sveglia)) << stato();
    // The SdI's delivery receipt.
    consegna(inviata.string(), "RC");
    ASSERT_TRUE(Infine([&] { return stato() == 2; }, std::chrono::seconds(90), sveglia)) << stato();

    // A supplier's batch of two invoices for the firm: one row each.
    const fs::path fornitore = tmp.path / "IT02182030391_32.xml";
    WriteFile(fornitore, ReadFile(Standards() / "fatturapa/samples/IT02182030391_32.xml"));
    consegna(fornitore.string(), "FI");
    auto righeSdi = [&] {
        zel::db::Transaction tr(db, zel::db::TransactionAccess::ReadOnly);
        zel::db::Statement s(tr, "SELECT COUNT(DISTINCT NDOC), MAX(FORNITORE), MAX(NOMEFILESDI), MAX(STATOSDI) FROM SDI");
        s.Execute();
        s.Next();
        return std::make_tuple(s.GetInt(0), s.IsNull(1) ? std::string() : s.GetString(1),
                               s.IsNull(2) ? std::string() : s.GetString(2), s.IsNull(3) ? 0 : s.GetInt(3));
    };
    ASSERT_TRUE(Infine([&] { return std::get<0>(righeSdi()) == 2; }, std::chrono::seconds(90), sveglia)) << [&] {
        std::string log;
        if (fs::exists(ws / "ZelSvc" / "Logs"))
            for (const auto& e : fs::directory_iterator(ws / "ZelSvc" / "Logs")) log += ReadFile(e.path());
        std::string righe;
        std::istringstream in(log);
        for (std::string l; std::getline(in, l);)
            if (l.find("ricevuta") != std::string::npos || l.find("rror") != std::string::npos ||
                l.find("push") != std::string::npos)
                righe += l + "\n";
        return righe;
    }();
    const auto [n, nome, file, statoSdi] = righeSdi();
    EXPECT_FALSE(nome.empty());
    EXPECT_EQ(file, "IT02182030391_32.xml");
    EXPECT_EQ(statoSdi, 2);
    // The file as received stays in its own folder of In.
    bool trovato = false;
    for (const auto& e : fs::recursive_directory_iterator(company.Folder() / "Img" / std::string(CartellaFeRicevute)))
        trovato = trovato || e.path().filename() == "IT02182030391_32.xml";
    EXPECT_TRUE(trovato);
    // Every message acknowledged is archived by the next cycles, and none comes again.
    EXPECT_TRUE(Infine([&] { return imap.Count() == 0; }, std::chrono::seconds(120), sveglia)) << imap.Count();
    const int prese = ricevute.load();
    EXPECT_EQ(prese, 2);
    for (int i = 0; i < 3; ++i) {
        sveglia();
        std::this_thread::sleep_for(std::chrono::seconds(2));
    }
    EXPECT_EQ(ricevute.load(), prese);
    EXPECT_EQ(std::get<0>(righeSdi()), 2);
    {
        zel::db::Transaction tr(db, zel::db::TransactionAccess::ReadOnly);
        zel::db::Statement s(tr, "SELECT COUNT(*) FROM SDI");
        s.Execute();
        s.Next();
        EXPECT_EQ(s.GetInt(0), 2);
    }
    EXPECT_EQ(stato(), 2);
}

}  // namespace
}  // namespace zelvora
