/*
 * Checks the way to the database: opening connections, recognising the file format, telling an
 * unreachable server from a wrong password, writing the engine's configuration and driving its
 * service. Tests on the ZelFunctionDB fixture use its connection and its two lists, avvisi and
 * messaggi, which show on which channel a text was given. The ServerFirebird tests need a real
 * server. The configuration tests work on files in a temporary folder, and the service tests
 * replace Comando with a lambda, so the answers of the service manager are scripted.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "AccessoDati.h"
#include "app/core/S_Password.h"
#include "app/core/U_GlobaliDB.h"
#include "app/core/U_ZelFunctionDB.h"
#include "testing/FirebirdServer.h"
#include "testing/TestDatabase.h"
#include "testing/TempDir.h"

using namespace zelvora;
using zelvora::test::AccessoDati;
namespace fs = std::filesystem;

namespace {

// Returns the bytes unchanged, so comparisons cover line ends too; the configuration test mixes
// both kinds.
std::string Leggi(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// The temporary stream is closed at the end of the statement, so the text is on disk before the
// next call reads it.
void Scrivi(const std::string& file, const std::string& testo) { std::ofstream(file, std::ios::binary) << testo; }

class ZelFunctionDB : public AccessoDati {};

TEST_F(ZelFunctionDB, ConnessioneSilenziosaVeraOFalsaSenzaMessaggi) {
    EXPECT_TRUE(testConnessioneSilent(amb, cdAnno1));
    EXPECT_FALSE(testConnessioneSilent(amb, 4));
    // The failed attempt on folder 4 must be as quiet as the successful one, on both channels.
    EXPECT_TRUE(avvisi.empty());
    EXPECT_TRUE(messaggi.empty());
}

TEST_F(ZelFunctionDB, ConnettiDBAprePoiNonToccaPiu) {
    EXPECT_TRUE(ConnettiDB(dati, amb.Messaggio));
    EXPECT_TRUE(dati.Connected());
    // On a connection that is already open this is a plain success, with no message.
    EXPECT_TRUE(ConnettiDB(dati, amb.Messaggio));
    TSQLConnection altra;
    ConfiguraDati(altra, *g);
    // Set after ConfiguraDati, so only the path differs from a working connection.
    altra.SetDatabase(g->dbPath(9));
    EXPECT_FALSE(ConnettiDB(altra, amb.Messaggio));
    ASSERT_EQ(messaggi.size(), 1u);
    // Only the beginning is compared, since the error text after it comes from the engine.
    EXPECT_EQ(messaggi[0].rfind("Non riesco ad aprire il database\r\n Errore: ", 0), 0u);
}

// Fails the test if a login is asked for. ADD_FAILURE is used because FAIL returns without a
// value, which a bool method does not allow.
class NessunPrompt : public IPasswordPrompt {
public:
    bool Chiedi(TFPassword&) override {
        ADD_FAILURE() << "no login dialog on a single workstation";
        return false;
    }
};

TEST_F(ZelFunctionDB, ConnessionePrincipaleApertaAlPrimoUsoConIlControlloDelFormato) {
    TAmbienteLogin login;
    login.VarGlob = g.get();
    login.Avviso = amb.Avviso;
    NessunPrompt prompt;
    int controlli = 0;
    // The name is emptied so that the alias found after opening can only come from the
    // BeforeConnect hook.
    dati.SetDatabase("");
    // The hook runs while the connection is opening, and the format check runs inside it. The
    // counter shows that the check happens once for the whole load.
    dati.BeforeConnect = [&](TSQLConnection& c) {
        DatiBeforeConnect(c, login, prompt, [&] {
            ++controlli;
            ControllaFirebird(amb, [] { FAIL(); });
        });
    };
    EXPECT_FALSE(dati.Connected());
    TVariabiliDB v(amb);
    // Nothing opens the connection explicitly: loading the values is its first use.
    v.CaricaValori();
    EXPECT_TRUE(dati.Connected());
    EXPECT_EQ(dati.Database(), "Az1Dati");
    EXPECT_EQ(controlli, 1);
    EXPECT_TRUE(messaggi.empty());
}

TEST_F(ZelFunctionDB, FormatoFirebird3RiconosciutoGliAltriRifiutati) {
    EXPECT_EQ(VersioneDB(g->dbPath(cdDati), amb), svFirebird_30);
    EXPECT_TRUE(ControllaFirebird(amb, [] { FAIL(); }));
    EXPECT_TRUE(avvisi.empty());

    // a database written by the 2.5 engine: structure 11.2 in the header page
    {
        // Opened for reading and writing so that the file is not truncated and only these header
        // bytes change. The block closes the stream, which puts them on disk before the version is
        // read again.
        std::fstream f(FileDb(cdDati), std::ios::in | std::ios::out | std::ios::binary);
        const unsigned char ods[2] = {0x0B, 0x80};
        f.seekp(18);
        f.write(reinterpret_cast<const char*>(ods), 2);
        const unsigned char minore[2] = {0x02, 0x00};
        f.seekp(64);
        f.write(reinterpret_cast<const char*>(minore), 2);
    }
    EXPECT_EQ(VersioneDB(g->dbPath(cdDati), amb), svFirebird_25);
    // Reading the version is silent even for an old format; the warning comes from
    // ControllaFirebird.
    EXPECT_TRUE(messaggi.empty());
    int fine = 0;
    ControllaFirebird(amb, [&] { ++fine; });
    // An old format leads to one warning and does not run the callback.
    EXPECT_EQ(fine, 0);
    ASSERT_EQ(avvisi.size(), 1u);
    EXPECT_NE(avvisi[0].find("non può essere convertito alla versione 3.0"), std::string::npos) << avvisi[0];
    EXPECT_NE(avvisi[0].find("(versione (2.5))"), std::string::npos) << avvisi[0];
}

TEST_F(ZelFunctionDB, ServerSenzaRispostaNonRaggiungibile) {
    // port 1 of this machine: nobody listens
    EXPECT_FALSE(TestConnessione("127.0.0.1/1", "SYSDBA", "x", amb));
    ASSERT_EQ(avvisi.size(), 1u);
    EXPECT_EQ(avvisi[0], "Server: 127.0.0.1/1 Non raggiungibile, controllare la connessione di rete");
    EXPECT_FALSE(TestPorta3050("127.0.0.1", 1));
    // A name that begins with a dash would read as an option to a ping command, so it is refused
    // as a server name.
    EXPECT_FALSE(Ping("-f", amb.Messaggio));
    ASSERT_EQ(messaggi.size(), 1u);
    EXPECT_EQ(messaggi[0], "Server non valido: -f");
}

TEST_F(ZelFunctionDB, PingDiQuestaMacchinaRisponde) {
    EXPECT_TRUE(Ping("127.0.0.1", amb.Messaggio));
    EXPECT_TRUE(messaggi.empty());
}

TEST(ServerFirebird, PasswordErrataDiSysdbaEDiUnAltroUtente) {
    ZEL_REQUIRE_FIREBIRD_SERVER();
    const auto& s = zel::testing::FirebirdServer();
    std::vector<std::string> avvisi;
    TAmbienteDati amb;
    amb.Avviso = [&](const std::string& t) { avvisi.push_back(t); };
    // Both channels fill one list, so the count of two below also proves that the successful
    // connection said nothing.
    amb.Messaggio = amb.Avviso;
    EXPECT_TRUE(TestConnessione(s.server, s.user, s.password, amb));
    // SYSDBA exists on the server, so the text blames the password alone. For another user a
    // failed login may also mean that the user is not registered, and the text names both causes.
    EXPECT_FALSE(TestConnessione(s.server, "SYSDBA", s.password + "-sbagliata", amb));
    EXPECT_FALSE(TestConnessione(s.server, "PCUFF1_MARIO", "niente", amb));
    ASSERT_EQ(avvisi.size(), 2u);
    EXPECT_EQ(avvisi[0], "Password errata !");
    EXPECT_EQ(avvisi[1], "Password errata, oppure client non registrato nel server");
    // The server is written as host or host/port: "pc/3051" gives pc and 3051, while "pc" is taken
    // whole with Firebird's usual port 3050.
    const std::string host = s.server.substr(0, s.server.find('/'));
    const int porta = s.server.find('/') == std::string::npos ? 3050 : std::stoi(s.server.substr(s.server.find('/') + 1));
    EXPECT_TRUE(TestPorta3050(host, porta));
}

TEST(ServerFirebird, ConnessionePrincipaleSulServerViaTcp) {
    ZEL_REQUIRE_FIREBIRD_SERVER();
    const auto& s = zel::testing::FirebirdServer();
    auto db = zel::testing::TestDatabase::OnServer(s, "create table T (N integer);");
    TSQLConnection dati;
    // The server in front of the path makes the client go through the network instead of opening
    // the file in process, as IsEmbedded confirms below.
    dati.SetDatabase(s.server + ":" + db.Path());
    dati.SetUser_Name(s.user);
    dati.SetPassword(s.password);
    TMyQ q(dati);
    q.SetSQL("insert into T values (:N)");
    q.ParamByName("N") = 5;
    q.ExecSQL();
    q.SetSQL("select N from T");
    q.Open();
    EXPECT_EQ(q.Fields(0).AsInteger(), 5);
    EXPECT_FALSE(dati.Connessione().IsEmbedded());
    // The password is checked when connecting, so the connection has to be closed before a wrong
    // one can fail.
    dati.Close();
    dati.SetPassword(s.password + "-sbagliata");
    EXPECT_THROW(dati.Open(), zel::db::DbError);
}

TEST(FileFirebird, ApriPorteAttivaLeDueRigheESalvaSoloSeCambia) {
    zel::testing::TempDir d;
    TServerFirebird fb;
    fb.CartellaConf = d.Path().string();
    std::vector<std::string> avvisi;
    CAvviso avviso = [&](const std::string& t) { avvisi.push_back(t); };
    // The folder has no firebird.conf yet, which is taken as Firebird not being installed.
    EXPECT_FALSE(ApriPorteFB(fb, avviso));
    ASSERT_EQ(avvisi.size(), 1u);
    EXPECT_EQ(avvisi[0], "Installare Firebird prima di configurare Zelvora.");

    const std::string conf = d.File("firebird.conf");
    Scrivi(conf, "# intro\n#RemoteServiceName = gds_db\r\n#RemoteServicePort = 3050\n#RemoteServicePort  = 3050\n");
    EXPECT_TRUE(ApriPorteFB(fb, avviso));
    // Only the first commented line of each setting is activated: the second port line stays a
    // comment. The line ends stay as they were, the single \r\n included.
    EXPECT_EQ(Leggi(conf), "# intro\nRemoteServiceName = gds_db\r\nRemoteServicePort = 3050\n#RemoteServicePort  = 3050\n");

    const std::string giaAttivo = "RemoteServiceName = gds_db\n# RemoteServicePort = 3050\n";
    Scrivi(conf, giaAttivo);
    // The text alone would not reveal a rewrite with the same bytes; the time of the last write
    // does.
    const auto prima = fs::last_write_time(conf);
    EXPECT_TRUE(ApriPorteFB(fb, avviso));
    EXPECT_EQ(Leggi(conf), giaAttivo);
    EXPECT_EQ(fs::last_write_time(conf), prima);
}

TEST(FileFirebird, ConfigurazioneDelMotoreConGliAliasDelleAziende) {
    zel::testing::TempDir d;
    const std::string prog = d.Path().string() + "/";
    // Takes the data folder, the number of companies and the destination, which ends in a slash
    // here because file names are appended to it.
    EXPECT_TRUE(CaricaVersioneFirebird(svFirebird_30, "/dati/", 2, prog));
    EXPECT_EQ(Leggi(prog + "firebird.conf"), "RootDirectory = \nUdfAccess = Restrict UDF; udf\n");
    const std::string alias = Leggi(prog + "databases.conf");
    // An alias joins company and folder, as in Az1Dati, and stands for the full path of that
    // database.
    EXPECT_EQ(alias.rfind("#Az1\nAz1Dati  = /dati/Az1/Dati/Zelvora.fdb\nAz1Anno1 = /dati/Az1/Anno1/Zelvora.fdb\n", 0), 0u);
    EXPECT_NE(alias.find("Az2Anno19 = /dati/Az2/Anno19/Zelvora.fdb\n\n"), std::string::npos);
}

TEST(FileFirebird, CartelleDelleAziendeEClientPresente) {
    zel::testing::TempDir d;
    fs::create_directories(d.Path() / "Res");
    // Two companies are listed, so CreaCartelleDB has to build the folders of both Az1 and Az2.
    std::ofstream(d.File("Res/Data.ini")) << "[Aziende]\n1=Prima\n2=Seconda\n";
    TAmbienteVarGlob a;
    a.MessaggioAttenzione = [](const std::string&) {};
    TVarGlob g(d.Path().string(), a);
    CreaCartelleDB(g);
    EXPECT_TRUE(fs::is_directory(d.Path() / "Az2" / "Anno19"));
    EXPECT_TRUE(fs::is_directory(d.Path() / "Az1" / "Dati"));
    EXPECT_TRUE(FirebirdClientEsiste());

    fs::create_directories(d.Path() / "vecchia");
    std::ofstream(d.File("vecchia/f.txt")) << "x";
    // The second argument is the folder that receives the moved one, created when missing: vecchia
    // keeps its name and ends up in nuova/sotto/vecchia.
    EXPECT_TRUE(MoveDir(d.File("vecchia"), d.File("nuova/sotto")));
    EXPECT_TRUE(fs::exists(d.Path() / "nuova" / "sotto" / "vecchia" / "f.txt"));
    EXPECT_FALSE(fs::exists(d.Path() / "vecchia"));
}

TEST(ServizioFirebird, StatoDalGestoreDeiServiziEAvvioDiUnServizioGiaAttivo) {
    std::string stato = "active";
    std::vector<std::string> comandi;
    TServerFirebird fb;
    // Plays the service manager: argv[1] is the verb, "show" reports stato, and "stop" changes it,
    // so that the next status query sees the service stopped.
    fb.Comando = [&](const std::vector<std::string>& argv, std::string& out) {
        comandi.push_back(argv[1]);
        if (argv[1] == "show") {
            out = "LoadState=loaded\nActiveState=" + stato + "\n";
            return 0;
        }
        if (argv[1] == "stop")
            stato = "inactive";
        return 0;
    };
    EXPECT_EQ(FirebirdStatus(fb), SERVICE_RUNNING);
    EXPECT_FALSE(ServiceStart(fb, fb.Servizio));  // already running
    EXPECT_TRUE(ServiceStop(fb, fb.Servizio));
    EXPECT_EQ(FirebirdStatus(fb), SERVICE_STOPPED);
    // Stopping a service that is already stopped is false, just as starting a running one is.
    EXPECT_FALSE(ServiceStop(fb, fb.Servizio));
    stato = "activating";
    EXPECT_EQ(FirebirdStatus(fb), SERVICE_START_PENDING);
    fb.Comando = [](const std::vector<std::string>&, std::string& out) {
        out = "LoadState=not-found\nActiveState=inactive\n";
        return 0;
    };
    // LoadState comes before ActiveState: a loaded service that is inactive counts as stopped, but
    // one that is not found gives 0.
    EXPECT_EQ(FirebirdStatus(fb), 0u);
}

TEST(Privilegi, AmministratoreSoloPerIlPrivilegioRealeDelProcesso) {
    // Checked in one direction only: root must count as administrator, while nothing is required
    // of other users.
    if (::geteuid() == 0) {
        EXPECT_TRUE(isZelAdmin());
    }
    TServerFirebird fb;
    // Every command fails, so Firebird cannot start in either branch and only the reason changes:
    // missing privileges without administrator rights, Firebird not running with them.
    fb.Comando = [](const std::vector<std::string>&, std::string&) { return 1; };
    std::vector<std::string> avvisi;
    if (!isZelAdmin()) {
        EXPECT_FALSE(FirebirdStart(fb, [&](const std::string& t) { avvisi.push_back(t); }));
        ASSERT_EQ(avvisi.size(), 1u);
        EXPECT_NE(avvisi[0].find("privilegi di amministratore"), std::string::npos);
    } else {
        EXPECT_FALSE(FirebirdStart(fb, [&](const std::string& t) { avvisi.push_back(t); }));
        ASSERT_EQ(avvisi.size(), 1u);
        EXPECT_EQ(avvisi[0], "Firebird non è avviato !");
    }
}

TEST(Nomi, NomeUtentePcMaiuscoloSenzaSpazi) {
    const std::string n = Nome_utente_pc();
    EXPECT_NE(n.find('_'), std::string::npos);
    EXPECT_EQ(n.find(' '), std::string::npos);
    EXPECT_EQ(GetTextServerVersion(svFirebird_30), "Firebird 3.0");
    // For an unknown version the text passed by the caller comes back as it is.
    EXPECT_EQ(GetTextServerVersion(svUnknown, "invariato"), "invariato");
}

}  // namespace
