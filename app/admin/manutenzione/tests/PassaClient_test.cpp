// Connecting a server's share with the user's own credentials, against a real
// Samba server on a loopback address and the real smbclient, smbnetfs and FUSE.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "app/admin/manutenzione/U_PassaClient.h"
#include "testing/ServerSamba.h"
#include "testing/TempDir.h"

namespace fs = std::filesystem;

namespace {

std::string Leggi(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

class ConnessioneCartella : public ::testing::Test {
protected:
    // A password the credentials file must quote.
    const std::string password = "a\"b\\c d";
    void SetUp() override {
        const std::string no = zel::testing::ServerSamba::PercheNo();
        if (!no.empty()) GTEST_SKIP() << no;
        server = std::make_unique<zel::testing::ServerSamba>(dati.Path(), password);
        rete.Radice = (client.Path() / "condivisioni").string();
        rete.Cartella = (client.Path() / "rete").string();
    }
    void TearDown() override {
        if (server) zel::testing::SmontaCondivisioni(rete.Radice);
    }
    bool Connetti(const std::string& utente, const std::string& pw) {
        return zelvora::ConnettiCartellaRete(rete, server->Indirizzo, "Az1Res", utente, pw);
    }
    fs::path DataIni() const { return fs::path(rete.Radice) / server->Indirizzo / "Az1Res" / "Data.ini"; }
    zel::testing::TempDir dati, client;
    std::unique_ptr<zel::testing::ServerSamba> server;
    zelvora::TCondivisioniRete rete;
};

// Refused credentials: false, nothing remembered, nothing mounted. Accepted
// ("SERVER\utente" as the window presets it): remembered for the owner only and
// the share's files readable under the mount point.
TEST_F(ConnessioneCartella, CredenzialiRifiutateNonLascianoNullaQuelleGiusteCollegano) {
    EXPECT_FALSE(Connetti(server->Indirizzo + "\\" + server->Utente, password + "x"));
    EXPECT_FALSE(Connetti(server->Indirizzo + "\\", password)) << "no user";
    EXPECT_FALSE(fs::exists(fs::path(rete.Cartella) / "smbnetfs.auth"));
    EXPECT_FALSE(fs::exists(DataIni()));

    ASSERT_TRUE(Connetti(server->Indirizzo + "\\" + server->Utente, password));
    EXPECT_EQ(Leggi(DataIni()), "[General]\nZelVers=2.01.123\n");
    // The company's reports and pictures are shares of the same server: reached
    // with the same credentials.
    const fs::path az1 = fs::path(rete.Radice) / server->Indirizzo;
    EXPECT_EQ(Leggi(az1 / "Az1Report" / "Fattura.zrp"), "report\n");
    EXPECT_EQ(Leggi(az1 / "Az1Img" / "logo.png"), "immagine\n");
    struct stat st {};
    ASSERT_EQ(::stat((fs::path(rete.Cartella) / "smbnetfs.auth").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

// Connecting again while the shares are mounted mounts them anew with the new
// credentials, and the server's line replaces its old ones.
TEST_F(ConnessioneCartella, UnaSecondaConnessioneRimontaConLeNuoveCredenziali) {
    ASSERT_TRUE(Connetti(server->Utente, password));
    ASSERT_TRUE(fs::exists(DataIni()));
    ASSERT_TRUE(Connetti(server->Indirizzo + "\\" + server->Utente, password));
    EXPECT_TRUE(fs::exists(DataIni()));
    const std::string auth = Leggi(fs::path(rete.Cartella) / "smbnetfs.auth");
    EXPECT_EQ(auth, "auth \"" + server->Indirizzo + "\" \"" + server->Indirizzo + "/" + server->Utente +
                        "\" \"a\\\"b\\\\c d\"\n");
}

// Anything but refused credentials is an error with its reason: no server at the
// address, a name that is no host, a mount point holding files.
TEST_F(ConnessioneCartella, GuastiDiversiDalleCredenzialiSonoErroriColMotivo) {
    EXPECT_THROW(zelvora::ConnettiCartellaRete(rete, "127.255.255.254", "Az1Res", server->Utente, password),
                 std::runtime_error);
    EXPECT_THROW(zelvora::ConnettiCartellaRete(rete, "../srv", "Az1Res", server->Utente, password), std::runtime_error);
    EXPECT_THROW(zelvora::ConnettiCartellaRete(rete, "-L", "Az1Res", server->Utente, password), std::runtime_error);
    fs::create_directories(fs::path(rete.Radice) / "altro");
    try {
        Connetti(server->Utente, password);
        ADD_FAILURE() << "a folder holding files was mounted over";
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find("non è vuota"), std::string::npos) << e.what();
    }
    EXPECT_TRUE(fs::exists(fs::path(rete.Radice) / "altro"));
}

}  // namespace
