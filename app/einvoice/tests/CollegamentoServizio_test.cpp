// The SdI road end to end as the main program lives it: the user service program
// joined through the bridge library with the program's own routes, the firm's
// certified mailbox on Dovecot (IMAPS) and its outgoing server (SMTPS), the fake
// SdI answering into the mailbox, the company database a copy of the template.
// Invoices sent plain and signed move through their states as every message the
// SdI and the provider send a sender arrives, also across a service killed and
// started again; a supplier's invoice is registered once; every mail is archived
// and never pushed again.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <mutex>
#include <sstream>

#include "app/core/S_DatiAZ.h"
#include "libs/suite/U_CartelleFE.h"
#include "libs/suite/U_GlobaliAzienda.h"
#include "app/documents/U_StampaInvio.h"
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

// A message the SdI or the provider sends about an invoice (the fake SdI's kind)
// and the state it leaves the invoice in.
struct TPasso {
    std::string tipo;
    int stato;
};
// An invoice the firm sends: its file, its journal row and what comes back for it.
struct TInvioProva {
    std::string id, numero, data, tipoFe;
    bool firmata;
    std::vector<TPasso> passi;
};

// The firm's servers, the company (a copy of the template) with its invoices, the
// service program and the main program's link to it with its own push handlers.
class CollegamentoServizio : public ::testing::Test {
protected:
    CollegamentoServizio() {
        static const std::string runtime = [] {
            char t[] = "/tmp/zelfe2rtXXXXXX";
            std::string d = ::mkdtemp(t);
            ::setenv("XDG_RUNTIME_DIR", d.c_str(), 1);
            return d;
        }();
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
        fs::create_directories(tmp.path / "common");

        TAziendaSvc az;
        az.Numero = 1;
        az.CartellaImg = (company.Folder() / "Img").string() + "/";
        az.ScambioDir = (ws / "Scambio").string() + "/";
        const int anno = zel::YearOf(zel::Date());
        az.InizioEsercizio = zel::EncodeDate(anno, 1, 1);
        az.FineEsercizio = zel::EncodeDate(anno, 12, 31);
        az.Db = company.Params(0);
        link->ImpostaAzienda([az] { return az; });
        TOpzioniServizioBridge o;
        o.Cartella = ws.string();
        o.Libreria = ZEL_BRIDGE_LIB;
        o.RegistraRotte = [this](ZelSvc::Bridge::IZelSvcBridge& b) {
            static const char* const notizie[] = {"/sdi/accettata-fattura", "/sdi/accettata-fattura-pa",
                                                  "/sdi/scartata-fattura", "/sdi/scartata-fattura-pa",
                                                  "/sdi/confermata-fattura"};
            // Before the program's own handler: what a test does as a push arrives.
            for (const char* rotta : notizie)
                b.GetOnPush("POST", rotta)->Subscribe([this](auto, auto) {
                    if (primaDelProgramma) primaDelProgramma();
                });
            link->RegistraRotte(b);
            // After it: what it took, each message by its mailbox key.
            b.GetOnPush("POST", "/sdi/ricevuta-fattura")->Subscribe([this](auto, auto) { ++ricevute; });
            for (const char* rotta : notizie)
                b.GetOnPush("POST", rotta)->Subscribe([this](Zel::SHTC::IZelSHTCRequestPtr q, auto) {
                    std::string id;
                    q->GetParams()->TryGetValue("imap-id", id);
                    std::lock_guard l(m);
                    ++prese[id];
                });
        };
        servizio = ServizioUtenteBridge(o);
    }
    ~CollegamentoServizio() override {
        link->ChiudiConnessione();
        try {
            servizio->Ferma();
        } catch (...) {
        }
        ZelSvc::Bridge::TRZelSvcBridge::SetDefaultFactory(nullptr);
        ZelSvc::Bridge::TRZelSvcBridge::Process() = ZelSvc::Bridge::TRZelSvcBridge();
    }

    // The invoices' files as the program keeps them and their journal rows as
    // "Invia" leaves them: queued (7), the file's name recorded.
    void Prepara(const std::vector<TInvioProva>& inviate) {
        const std::string modello = ReadFile(Standards() / "fatturapa/samples/IT01234567890_FPR01.xml");
        zel::db::Transaction tr(*db);
        int id = 9001;
        for (const auto& f : inviate) {
            if (f.firmata) {
                WriteFile(out / (f.id + ".xml.p7m"), firmata);
            } else {
                std::string xml = modello;
                const std::string numero = "<Numero>123</Numero>";
                xml.replace(xml.find(numero), numero.size(), "<Numero>" + f.numero + "</Numero>");
                WriteFile(out / (f.id + ".xml"), xml);
            }
            tr.Execute("INSERT INTO DOCMAST (ID_DOC, ID_NOMEDOC) VALUES (:ID, 10)", {{"ID", id}});
            tr.Execute("INSERT INTO PN (ID_PN, ID_DOC, NDOCALFA, DATDOC, STATOSDI, TIPOFE, NOMEFILESDI) VALUES "
                       "(:ID, :ID, :N, :D, 7, :T, :F)",
                       {{"ID", id}, {"N", f.numero}, {"D", f.data}, {"T", f.tipoFe}, {"F", f.id + ".xml"}});
            ++id;
        }
        tr.Commit();
    }
    // The service program as installed, then the main program joins it.
    void AvviaEUnisci() {
        zel::os::ProcessOptions o;
        o.environment = {{"ZELVORA_DIR", ws.string()},
                         {"ZELVORA_COMMON_DATA", (tmp.path / "common").string()},
                         {"SSL_CERT_FILE", ca.Ca()}};
        o.removeEnvironment = {"DISPLAY", "WAYLAND_DISPLAY"};
        o.stdinMode = zel::os::Stdio::Null;
        o.stdoutMode = zel::os::Stdio::Null;
        o.stderrMode = zel::os::Stdio::Null;
        // The pipe's file a killed service left is removed first, as the bridge does
        // when it starts the service itself.
        const fs::path pipe = ws / "Scambio" / "ZelSvcU.sock";
        fs::remove(pipe);
        svc.proc = zel::os::Process::Start({ZEL_SVCU_EXE, "--local"}, o);
        ASSERT_TRUE(Infine([&] { return fs::exists(pipe); }, std::chrono::seconds(30)));
        servizio->Inizializza();
    }
    // Sent as "Invia" sends them: the program's own request through the bridge; the
    // service mails each and reports the outcome. Keeps each mail as the SMTPS server got it.
    void Invia(const std::vector<TInvioProva>& inviate) {
        auto invio = InvioSdiTramite(RichiestaConContenutoBridge);
        for (const auto& f : inviate)
            invio->Invia(RichiestaInvioSdi(company.Folder().string(), (out / (f.id + ".xml")).string(), 1, f.firmata));
        for (const auto& f : inviate) attesi[f.id + ".xml"] = 1;
        ASSERT_TRUE(Infine([&] { return Stati() == attesi; }, std::chrono::seconds(90))) << Elenco(Stati());
        ASSERT_EQ(sink.Mails().size(), inviate.size());
        for (const auto& m : sink.Mails())
            for (const auto& f : inviate)
                if (ReadFile(m).find("filename=" + f.id + (f.firmata ? ".xml.p7m" : ".xml")) != std::string::npos)
                    mail[f.id] = m;
        ASSERT_EQ(mail.size(), inviate.size());
    }
    // The fake SdI (or provider) answers the mail into the mailbox.
    void Consegna(const std::string& sent, const std::string& tipo) {
        std::vector<std::string> argv = {"/usr/bin/python3",     std::string(ZEL_SDI_TEST_DIR) + "/servers/fake_sdi.py",
                                         sent,                   tipo,
                                         imap.Maildir().string(), "pec@az1.test",
                                         "120",                  "--standards",
                                         Standards().string(),   "--sign",
                                         ca.ProviderCrt(),       ca.ProviderKey(),
                                         "--sdi-id",             std::to_string(++sdiId)};
        zel::os::RunOptions ro;
        ro.timeout = std::chrono::seconds(60);
        auto r = zel::os::Run(argv, ro);
        ASSERT_EQ(r.exitCode, 0) << tipo << ": " << r.stderrText;
        imap.Own(imap.Maildir());
    }
    void Sveglia() {
        try {
            servizio->Richiesta("HEAD", "/sdi/ricevi", {{"az", "1"}});
        } catch (...) {
        }
    }
    std::function<void()> Svegliando() {
        return [this] { Sveglia(); };
    }
    std::map<std::string, int> Stati() {
        zel::db::Transaction tr(*db, zel::db::TransactionAccess::ReadOnly);
        zel::db::Statement s(tr, "SELECT NOMEFILESDI, STATOSDI FROM PN WHERE ID_PN >= 9001");
        s.Execute();
        std::map<std::string, int> m;
        while (s.Next()) m[s.GetString(0)] = s.GetInt(1);
        return m;
    }
    static std::string Elenco(const std::map<std::string, int>& m) {
        std::string t;
        for (const auto& [f, st] : m) t += f + "=" + std::to_string(st) + " ";
        return t;
    }
    std::map<std::string, int> Prese() {
        std::lock_guard l(m);
        return prese;
    }
    // A few more cycles, time for anything that would come again.
    void AltriCicli() {
        for (int i = 0; i < 3; ++i) {
            Sveglia();
            std::this_thread::sleep_for(std::chrono::seconds(2));
        }
    }

    TempDir tmp;
    TestCa ca{tmp.path / "ca"};
    Dovecot imap{tmp.path / "imap", ca};
    SmtpSink sink{tmp.path / "sink", ca, "pec@az1.test", "segreta", "LOGIN,PLAIN"};
    // The program folder is the company's data root: Az1 with its database, Res, Scambio.
    zel::testing::CompanyCopy company{{0}, 1};
    const fs::path ws = company.DataRoot();
    const fs::path out = company.Folder() / "Img" / std::string(CartellaFeInviate);
    const std::string firmata = ReadFile(Standards() / "fatturapa/samples/IT02182030391_31.xml.p7m");
    std::unique_ptr<zel::db::Connection> db = std::make_unique<zel::db::Connection>(company.Params(0));
    ServizioInstallato svc;
    std::shared_ptr<TSvcSrv> link = std::make_shared<TSvcSrv>();
    IServizioUtentePtr servizio;
    std::function<void()> primaDelProgramma;
    std::atomic<int> ricevute{0};
    std::mutex m;
    std::map<std::string, int> prese;  // notices the program took, by mailbox key
    std::map<std::string, fs::path> mail;  // invoice -> the mail as the SMTPS server got it
    std::map<std::string, int> attesi;     // file -> the state it should be in
    int sdiId = 1000;
};

TEST_F(CollegamentoServizio, EveryMessageOfTheSdiReachesItsInvoiceAndAReceivedInvoiceIsRegisteredThenArchived) {
    // One invoice per message kind, so each state is the message's own; the signed
    // one (a public administration's) goes the whole way, kept signed only.
    const std::vector<TInvioProva> inviate = {
        {"IT01234567890_00001", "123", "2014-12-18", "FPR", false, {{"avvenuta-consegna", 8}, {"RC", 2}}},
        {"IT01234567890_00003", "124", "2014-12-18", "FPR", false, {{"NS", 3}}},
        {"IT01234567890_00004", "125", "2014-12-18", "FPR", false, {{"MC", 9}}},
        {"IT01234567890_00005", "126", "2014-12-18", "FPR", false, {{"NE-EC01", 12}}},
        {"IT01234567890_00006", "127", "2014-12-18", "FPR", false, {{"NE-EC02", 13}}},
        {"IT01234567890_00007", "128", "2014-12-18", "FPR", false, {{"DT", 12}}},
        {"IT01234567890_00008", "129", "2014-12-18", "FPR", false, {{"AT", 9}}},
        {"IT02182030391_31", "2", "2018-06-08", "FPA", true, {{"avvenuta-consegna", 8}, {"RC", 11}, {"NE-EC01", 12}}},
    };
    Prepara(inviate);
    ASSERT_NO_FATAL_FAILURE(AvviaEUnisci());
    ASSERT_NO_FATAL_FAILURE(Invia(inviate));
    // Step by step, the next message for every invoice at once: each takes its
    // invoice to the message's state, through the program's own push handlers.
    for (std::size_t passo = 0;; ++passo) {
        bool altri = false;
        for (const auto& f : inviate)
            if (passo < f.passi.size()) {
                ASSERT_NO_FATAL_FAILURE(Consegna(mail[f.id].string(), f.passi[passo].tipo));
                attesi[f.id + ".xml"] = f.passi[passo].stato;
                altri = true;
            }
        if (!altri) break;
        ASSERT_TRUE(Infine([&] { return Stati() == attesi; }, std::chrono::seconds(120), Svegliando()))
            << "passo " << passo << ": " << Elenco(Stati()) << "invece di " << Elenco(attesi);
    }
    // The signed file the firm keeps is the file it sent, byte for byte.
    EXPECT_EQ(ReadFile(out / "IT02182030391_31.xml.p7m"), firmata);

    // A supplier's batch of two invoices for the firm: one row each.
    const fs::path fornitore = tmp.path / "IT02182030391_32.xml";
    WriteFile(fornitore, ReadFile(Standards() / "fatturapa/samples/IT02182030391_32.xml"));
    ASSERT_NO_FATAL_FAILURE(Consegna(fornitore.string(), "FI"));
    auto righeSdi = [&] {
        zel::db::Transaction tr(*db, zel::db::TransactionAccess::ReadOnly);
        zel::db::Statement s(tr, "SELECT COUNT(DISTINCT NDOC), MAX(FORNITORE), MAX(NOMEFILESDI), MAX(STATOSDI) FROM SDI");
        s.Execute();
        s.Next();
        return std::make_tuple(s.GetInt(0), s.IsNull(1) ? std::string() : s.GetString(1),
                               s.IsNull(2) ? std::string() : s.GetString(2), s.IsNull(3) ? 0 : s.GetInt(3));
    };
    ASSERT_TRUE(Infine([&] { return std::get<0>(righeSdi()) == 2; }, std::chrono::seconds(90), Svegliando())) << [&] {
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
    EXPECT_TRUE(Infine([&] { return imap.Count() == 0; }, std::chrono::seconds(120), Svegliando())) << imap.Count();
    const int ricevuteAllora = ricevute.load();
    EXPECT_EQ(ricevuteAllora, 2);
    std::size_t messaggi = 0;
    for (const auto& f : inviate) messaggi += f.passi.size();
    const auto preseAllora = Prese();
    EXPECT_EQ(preseAllora.size(), messaggi);
    for (const auto& [id, volte] : preseAllora) EXPECT_EQ(volte, 1) << id;
    AltriCicli();
    EXPECT_EQ(ricevute.load(), ricevuteAllora);
    EXPECT_EQ(Prese(), preseAllora);
    EXPECT_EQ(std::get<0>(righeSdi()), 2);
    {
        zel::db::Transaction tr(*db, zel::db::TransactionAccess::ReadOnly);
        zel::db::Statement s(tr, "SELECT COUNT(*) FROM SDI");
        s.Execute();
        s.Next();
        EXPECT_EQ(s.GetInt(0), 2);
    }
    EXPECT_EQ(Stati(), attesi);
}

// Killed as a power cut would stop it, between one message the program took and
// the next, and started again: every message still reaches its invoice, each
// through the program's handler once, and the mailbox is archived.
TEST_F(CollegamentoServizio, AServiceKilledBetweenTwoMessagesLosesNothingAndPushesNothingTwice) {
    const std::vector<TInvioProva> inviate = {
        {"IT01234567890_00003", "124", "2014-12-18", "FPR", false, {{"NS", 3}}},
        {"IT01234567890_00004", "125", "2014-12-18", "FPR", false, {{"MC", 9}}},
        {"IT01234567890_00005", "126", "2014-12-18", "FPR", false, {{"NE-EC01", 12}}},
        {"IT01234567890_00007", "128", "2014-12-18", "FPR", false, {{"DT", 12}}},
    };
    Prepara(inviate);
    ASSERT_NO_FATAL_FAILURE(AvviaEUnisci());
    ASSERT_NO_FATAL_FAILURE(Invia(inviate));
    // The second message dies with the service before the program takes it.
    std::atomic<int> arrivate{0};
    std::atomic<bool> ucciso{false};
    primaDelProgramma = [&] {
        if (++arrivate == 2 && !ucciso.exchange(true)) {
            svc.proc.Kill();
            svc.proc.Wait(std::chrono::seconds(30));
            throw std::runtime_error("servizio interrotto");
        }
    };
    for (const auto& f : inviate) {
        ASSERT_NO_FATAL_FAILURE(Consegna(mail[f.id].string(), f.passi[0].tipo));
        attesi[f.id + ".xml"] = f.passi[0].stato;
    }
    ASSERT_TRUE(Infine([&] { return ucciso.load(); }, std::chrono::seconds(120), Svegliando()));
    EXPECT_EQ(Prese().size(), 1u);
    int cambiati = 0;
    for (const auto& [f, stato] : Stati()) cambiati += stato != 1;
    EXPECT_EQ(cambiati, 1);

    ASSERT_NO_FATAL_FAILURE(AvviaEUnisci());
    ASSERT_TRUE(Infine([&] { return Stati() == attesi; }, std::chrono::seconds(120), Svegliando()))
        << Elenco(Stati()) << "invece di " << Elenco(attesi);
    EXPECT_TRUE(Infine([&] { return imap.Count() == 0; }, std::chrono::seconds(120), Svegliando())) << imap.Count();
    AltriCicli();
    const auto tutte = Prese();
    EXPECT_EQ(tutte.size(), inviate.size());
    for (const auto& [id, volte] : tutte) EXPECT_EQ(volte, 1) << id;
    EXPECT_EQ(Stati(), attesi);
}

// A self-invoice sent as the desk sends it, through the bridge: the service mails it
// unsigned, and the SdI's messages for it move its own row, found by its file name
// though its number (VAT number without country code + "/") looks like no self-invoice's.
TEST_F(CollegamentoServizio, ASelfInvoiceSentFromTheDeskIsMailedAndItsRowFollowsTheSdi) {
    const std::string id = "IT01234567890_00009";
    std::string xml = ReadFile(Standards() / "fatturapa/samples/IT01234567890_FPR01.xml");
    const std::string numero = "<Numero>123</Numero>";
    xml.replace(xml.find(numero), numero.size(), "<Numero>01234567890/5</Numero>");
    WriteFile(out / (id + ".xml"), xml);
    {
        zel::db::Transaction tr(*db);
        tr.Execute("INSERT INTO SDIAUTO (ID_SDIAUTO, NDOC, DATDOC, STATOSDI, NOMEFILESDI, COD_TD) VALUES "
                   "(9001, '01234567890/5', '2014-12-18', 0, :F, 'TD01')",
                   {{"F", id + ".xml"}});
        tr.Commit();
    }
    auto stato = [&] {
        zel::db::Transaction tr(*db, zel::db::TransactionAccess::ReadOnly);
        zel::db::Statement s(tr, "SELECT STATOSDI FROM SDIAUTO WHERE ID_SDIAUTO = 9001");
        s.Execute();
        return s.Next() && !s.IsNull(0) ? s.GetInt(0) : -100;
    };
    ASSERT_NO_FATAL_FAILURE(AvviaEUnisci());
    TSQLConnection dati;
    const zel::db::ConnectionParams p = company.Params(0);
    dati.SetDatabase(p.database);
    dati.SetUser_Name(p.user);
    dati.SetPassword(p.password);
    TAmbienteRecord amb;
    amb.Dati = &dati;
    const TEsitoOperazione e = InviaAutofatturaSdi(amb, InvioSdiTramite(RichiestaConContenutoBridge),
                                                   company.Folder().string(), out.string() + "/", 9001, "01234567890/5",
                                                   id + ".xml");
    ASSERT_TRUE(e.Fatto) << e.Messaggio;
    ASSERT_TRUE(Infine([&] { return stato() == 1 && sink.Mails().size() == 1; }, std::chrono::seconds(90)))
        << stato() << " " << sink.Mails().size();
    const std::string posta = ReadFile(sink.Mails()[0]);
    EXPECT_NE(posta.find("filename=" + id + ".xml"), std::string::npos);
    EXPECT_EQ(posta.find(".xml.p7m"), std::string::npos);
    ASSERT_NO_FATAL_FAILURE(Consegna(sink.Mails()[0].string(), "RC"));
    EXPECT_TRUE(Infine([&] { return stato() == 2; }, std::chrono::seconds(120), Svegliando())) << stato();
    dati.Close();
}

// An invoice the firm sent, delivered back to its own mailbox (a copy the exchange
// system sends the sender's channel): the program's handler opens the import window
// on the file the service kept in Out, under the name it came with, and writes nothing.
TEST_F(CollegamentoServizio, TheFirmsOwnInvoiceReceivedBackOpensTheImportWindowOnTheKeptFile) {
    const int anno = zel::YearOf(zel::Date());
    const std::string data = std::to_string(anno) + "-03-10";
    std::string xml = ReadFile(Standards() / "fatturapa/samples/IT01234567890_FPR01.xml");
    const std::string vecchia = "<Data>2014-12-18</Data>";
    xml.replace(xml.find(vecchia), vecchia.size(), "<Data>" + data + "</Data>");
    const fs::path propria = tmp.path / "IT01234567890_00010.xml";
    WriteFile(propria, xml);
    struct TApertura {
        std::string file, orig;
        double data;
    };
    std::mutex mx;
    std::vector<TApertura> aperte;
    TPorteSvc porte;
    porte.FinestraAperta = [] { return true; };
    porte.ApriFatturaXML = [&](const std::string& f, const std::string& o, zel::TDateTime d) {
        std::lock_guard l(mx);
        aperte.push_back({f, o, d.Val});
    };
    link->ImpostaPorte(porte);
    const auto Righe = [&] {
        zel::db::Transaction tr(*db, zel::db::TransactionAccess::ReadOnly);
        zel::db::Statement s(tr, "SELECT (SELECT COUNT(*) FROM SDI), (SELECT COUNT(*) FROM PN), "
                                 "(SELECT COUNT(*) FROM DOCMAST) FROM RDB$DATABASE");
        s.Execute();
        s.Next();
        return std::make_tuple(s.GetInt(0), s.GetInt(1), s.GetInt(2));
    };
    const auto prima = Righe();
    const auto Aperte = [&] {
        std::lock_guard l(mx);
        return aperte;
    };
    ASSERT_NO_FATAL_FAILURE(AvviaEUnisci());
    ASSERT_NO_FATAL_FAILURE(Consegna(propria.string(), "FI"));
    ASSERT_TRUE(Infine([&] { return !Aperte().empty(); }, std::chrono::seconds(120), Svegliando()));
    // Acknowledged: archived and never pushed again.
    EXPECT_TRUE(Infine([&] { return imap.Count() == 0; }, std::chrono::seconds(120), Svegliando())) << imap.Count();
    AltriCicli();
    const auto a = Aperte();
    ASSERT_EQ(a.size(), 1u);
    EXPECT_EQ(fs::path(a[0].file).parent_path(), out);
    // The service's plain copy of the invoice (its own line ends), not the mail's.
    EXPECT_NE(ReadFile(a[0].file).find("<Data>" + data + "</Data>"), std::string::npos);
    EXPECT_EQ(a[0].orig, "IT01234567890_00010.xml");
    EXPECT_EQ(a[0].data, zel::EncodeDate(anno, 3, 10).Val);
    EXPECT_EQ(Righe(), prima);
}

}  // namespace
}  // namespace zelvora
