// The update download against a local HTTPS site with a test signing key: what
// is recorded in the shared settings, what is left in the update folder, and the
// installation of a package into a program folder.
#include <gtest/gtest.h>

#include <unistd.h>

#include <clocale>
#include <filesystem>
#include <functional>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "app/admin/aggiornamenti/U_Aggiornamenti.h"
#include "app/core/U_GlobaliZel.h"
#include "platform/ini/IniFile.h"
#include "testing/ServerAggiornamenti.h"
#include "testing/TempDir.h"

namespace {

namespace fs = std::filesystem;
using namespace zelvora;

// Reads in binary so that packages compare byte for byte; a missing file gives an empty string.
std::string Leggi(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

TEST(NomiPacchetto, VersioneDalNomeEDaIndice) {
    EXPECT_EQ(VersioneDaNomePacchetto("ver201123.tar.xz"), "2.01.123");
    // Each invalid name breaks the rule in one place: 15 or 17 characters instead of 16, another
    // extension, a letter among the digits, or a path before or after the name.
    struct {
        const char* nome;
        bool valido;
    } casi[] = {{"ver201123.tar.xz", true}, {"ver", false},           {"ver20112.tar.xz", false},
                {"ver2011234.tar.xz", false}, {"ver201123.exe", false}, {"ver20a123.tar.xz", false},
                {"../ver201123.tar.xz", false}, {"ver201123.tar.xz/x", false}};
    for (const auto& c : casi) EXPECT_EQ(NomePacchettoValido(c.nome), c.valido) << c.nome;
    EXPECT_THROW(VersioneDaNomePacchetto("ver"), std::invalid_argument);
    // The empty first line is skipped, blanks and the carriage return are trimmed from the second,
    // and the third is not reached.
    EXPECT_EQ(PacchettoDaIndice("\n  ver201123.tar.xz \r\nver100000.tar.xz\n"), "ver201123.tar.xz");
    EXPECT_EQ(PacchettoDaIndice(" \n"), "");
    EXPECT_EQ(TAggiornamenti::Norm("abc", 5), "abc  ");
    EXPECT_EQ(TAggiornamenti::Norm("abcdef", 3), "abc");
}

// The speed is the user's text: Italian through the program's own formatting, on a
// machine whose C library writes a point as well as on the firms' desktops.
TEST(NomiPacchetto, LaVelocitaSiLeggeInItalianoConOgniLocale) {
    // Copied into a string because later setlocale calls may overwrite the text behind the
    // returned pointer.
    const std::string prima = std::setlocale(LC_NUMERIC, nullptr);
    for (const char* locale : {"C", prima.c_str()}) {
        ASSERT_NE(std::setlocale(LC_NUMERIC, locale), nullptr) << locale;
        // 12800 bytes in one second are 12.5 KB/s, and the comma must not depend on the C locale.
        EXPECT_EQ(TestoVelocita({12800, 102400, 1.0}), "Velocità 12,50 KB/s") << locale;
        EXPECT_EQ(TestoVelocita({5000, -1, 0.0}), "") << locale;
    }
    // The locale belongs to the whole process, so it is put back for the tests that follow.
    std::setlocale(LC_NUMERIC, prima.c_str());
}

// Runs the real download code against a local site and a temporary program folder. The callbacks
// append to vectors, so a test can check both what the user was told and how often.
class Download : public ::testing::Test {
protected:
    void SetUp() override {
        // The downloads land in Res, and opening a file for writing does not create its folder.
        fs::create_directories(zelDir.Path() / "Res");
        g = std::make_unique<TVarGlob>(zelDir.Path().string(), TAmbienteVarGlob{});
    }
    // InLinea and Elabora stay empty, which counts as being on line, so failures reach ApriUrl.
    // The callbacks capture the fixture, which therefore has to outlive the returned object.
    TAggiornamenti Regole() {
        TOpzioniAggiornamenti o;
        o.Indice = sito.Url("indice.txt");
        o.FileCA = sito.CaFile();
        o.ChiavePubblica = sito.ChiavePubblica();
        o.CartellaDownload = "https://download.example/files/";
        TPorteAggiornamenti p;
        p.Notizia = [this](const std::string& t) { notizie.push_back(t); };
        p.Avviso = [this](const std::string& t) { avvisi.push_back(t); };
        p.ApriUrl = [this](const std::string& u) { aperti.push_back(u); };
        // The class holds an atomic and so can be neither copied nor moved; returning a freshly
        // built object works because C++17 constructs it directly in the caller.
        return TAggiornamenti(*g, o, p);
    }
    std::string Res() const { return zelDir.Path().string() + "/Res/"; }
    // Opens the file anew at each call to see what is really on disk. An empty result is how the
    // tests recognise that nothing was recorded.
    std::string DataIni(const char* chiave) const {
        return zel::ini::TIniFile(Res() + "Data.ini").ReadString("General", chiave, "");
    }

    zel::testing::ServerAggiornamenti sito;
    zel::testing::TempDir zelDir;
    std::unique_ptr<TVarGlob> g;
    std::vector<std::string> notizie, avvisi, aperti;
};

TEST_F(Download, IndiceSenzaPacchettoNonCollegaNulla) {
    // "ver" is shorter than four characters, so it takes the path for no update and not the one
    // for an invalid name.
    sito.Pubblica("indice.txt", "ver\n");
    EXPECT_EQ(Regole().Cerca(), TAggiornamenti::TEsito::Nessuno);
    ASSERT_EQ(notizie.size(), 1u);
    EXPECT_EQ(notizie[0], "Al momento non sono disponibili nuovi aggiornamenti.");
    EXPECT_TRUE(avvisi.empty());
    EXPECT_EQ(g->ZelVersServer(), "0.00.000");
}

// Follows the whole successful path: download, verification, recording, then removal of older
// packages.
TEST_F(Download, PacchettoFirmatoRegistratoEVecchiEliminati) {
    sito.Pubblica("indice.txt", "ver201123.tar.xz\n");
    sito.PubblicaPacchetto("ver201123.tar.xz", {{"Res/nuovo.txt", "nuovo"}});
    fs::create_directories(Res() + "vecchi");
    // The older files cover a package, its signature and an .exe in a sub-folder. versione.txt
    // also begins with "ver" but has none of the package extensions and must survive.
    std::ofstream(Res() + "ver200100.tar.xz") << "x";
    std::ofstream(Res() + "ver200100.tar.xz.sig") << "x";
    std::ofstream(Res() + "vecchi/ver199999.exe") << "x";
    std::ofstream(Res() + "versione.txt") << "tenuto";
    EXPECT_EQ(Regole().Cerca(), TAggiornamenti::TEsito::Registrato);
    EXPECT_EQ(DataIni("ZelVers"), "2.01.123");
    // The recorded size has to equal the file on the site, since it comes from the length the
    // server announced.
    EXPECT_EQ(DataIni("FAggSize"), std::to_string(fs::file_size(sito.Percorso("ver201123.tar.xz"))));
    EXPECT_EQ(Leggi(Res() + "ver201123.tar.xz"), Leggi(sito.Percorso("ver201123.tar.xz")));
    EXPECT_TRUE(fs::exists(Res() + "ver201123.tar.xz.sig"));
    EXPECT_FALSE(fs::exists(Res() + "ver200100.tar.xz"));
    EXPECT_FALSE(fs::exists(Res() + "ver200100.tar.xz.sig"));
    EXPECT_FALSE(fs::exists(Res() + "vecchi/ver199999.exe"));
    EXPECT_TRUE(fs::exists(Res() + "versione.txt"));
    ASSERT_EQ(avvisi.size(), 1u);
    EXPECT_EQ(avvisi[0], "Al prossimo avvio di Zelvora verrà caricato l'aggiornamento.");
    // the start-up finds it and checks it with the same key
    EXPECT_TRUE(VerificaFirmaPacchetto(Res() + "ver201123.tar.xz", Res() + "ver201123.tar.xz.sig", sito.ChiavePubblica()));
}

// A download that is cut short, or whose signature does not verify (a tampered
// package, or one signed with another key), leaves nothing behind, records
// nothing and is reported once.
TEST_F(Download, DownloadIncompletoOFirmaNonValidaEliminatoENonRegistrato) {
    sito.Pubblica("indice.txt", "ver201123.tar.xz\n");
    // A second private key, used by the third case to produce a signature that the site's own
    // public key must reject.
    const std::string altraChiave = sito.File("altra.key");
    zel::testing::ServerAggiornamenti::Ssl(
        {"genpkey", "-algorithm", "EC", "-pkeyopt", "ec_paramgen_curve:P-256", "-out", altraChiave});
    struct Caso {
        const char* nome;
        std::function<void()> prepara;
        const char* messaggio;
    } casi[] = {
        {"incompleto",
         [&] {
             sito.PubblicaPacchetto("ver201123.tar.xz", {{"Res/nuovo.txt", "nuovo"}});
             // The figure is 1000 bytes above the real size. The expected message is the one for
             // transfers, so this case has to fail before the signature is examined.
             sito.Pubblica("ver201123.tar.xz.dichiarata",
                           std::to_string(fs::file_size(sito.Percorso("ver201123.tar.xz")) + 1000));
         },
         "Un firewall impedisce il download! Procedo con il download manuale, poi chiudere Zelvora ed eseguire il "
         "file ver201123.tar.xz che si trova nella cartella Download"},
        {"manomesso",
         [&] {
             // Undoes the previous case; the cases share one site, and this one must get as far as
             // the signature check.
             fs::remove(sito.Percorso("ver201123.tar.xz.dichiarata"));
             sito.PubblicaPacchetto("ver201123.tar.xz", {{"Res/nuovo.txt", "nuovo"}});
             // One byte is added after signing. The download itself is complete, so only the
             // signature can reveal the change.
             std::ofstream(sito.Percorso("ver201123.tar.xz"), std::ios::app | std::ios::binary) << "x";
         },
         "L'aggiornamento scaricato ver201123.tar.xz non ha una firma valida ed è stato eliminato."},
        {"altra chiave",
         [&] { sito.PubblicaPacchetto("ver201123.tar.xz", {{"Res/nuovo.txt", "nuovo"}}, altraChiave); },
         "L'aggiornamento scaricato ver201123.tar.xz non ha una firma valida ed è stato eliminato."},
        {"senza firma",
         [&] {
             // Without its signature the package arrives whole but the second download fails,
             // which gives the transfer message and must also remove the package.
             sito.PubblicaPacchetto("ver201123.tar.xz", {{"Res/nuovo.txt", "nuovo"}});
             fs::remove(sito.Percorso("ver201123.tar.xz.sig"));
         },
         "Un firewall impedisce il download! Procedo con il download manuale, poi chiudere Zelvora ed eseguire il "
         "file ver201123.tar.xz che si trova nella cartella Download"},
    };
    for (const auto& c : casi) {
        SCOPED_TRACE(c.nome);
        // The fixture lives through all the cases, so messages are cleared to let the counts below
        // apply to one case.
        avvisi.clear();
        aperti.clear();
        c.prepara();
        EXPECT_EQ(Regole().Cerca(), TAggiornamenti::TEsito::NonRiuscito);
        EXPECT_FALSE(fs::exists(Res() + "ver201123.tar.xz"));
        EXPECT_FALSE(fs::exists(Res() + "ver201123.tar.xz.sig"));
        EXPECT_EQ(DataIni("ZelVers"), "");
        EXPECT_EQ(DataIni("FAggSize"), "");
        ASSERT_EQ(avvisi.size(), 1u);
        EXPECT_EQ(avvisi[0], c.messaggio);
        ASSERT_EQ(aperti.size(), 1u);
        // The page address is CartellaDownload followed by the package name; it is opened once per
        // failure, bad signatures included.
        EXPECT_EQ(aperti[0], "https://download.example/files/ver201123.tar.xz");
    }
}

// Cancelling is not a failure: there is no message box, no file left and nothing recorded.
TEST_F(Download, AnnullatoDuranteIlTrasferimentoNonRegistraNulla) {
    sito.Pubblica("indice.txt", "ver201123.tar.xz\n");
    sito.PubblicaPacchetto("ver201123.tar.xz", {{"Res/nuovo.txt", std::string(256 * 1024, 'x')}});
    TOpzioniAggiornamenti o;
    o.Indice = sito.Url("indice.txt");
    o.FileCA = sito.CaFile();
    o.ChiavePubblica = sito.ChiavePubblica();
    TPorteAggiornamenti p;
    p.Avviso = [this](const std::string& t) { avvisi.push_back(t); };
    // The callback must exist before the object it cancels, so it captures this pointer by
    // reference and reads it only when called.
    TAggiornamenti* regole = nullptr;
    // Elabora is called from the index transfer's progress steps as well, so the cancel can
    // already take effect there.
    p.Elabora = [&] { regole->Annulla(); };  // "Annulla" pressed while the window breathes
    TAggiornamenti r(*g, o, p);
    regole = &r;
    EXPECT_EQ(r.Cerca(), TAggiornamenti::TEsito::Annullato);
    EXPECT_TRUE(avvisi.empty());
    EXPECT_FALSE(fs::exists(Res() + "ver201123.tar.xz"));
    EXPECT_EQ(DataIni("ZelVers"), "");
}

TEST_F(Download, CertificatoNonRiconosciutoNonScaricaNulla) {
    sito.Pubblica("indice.txt", "ver201123.tar.xz\n");
    TOpzioniAggiornamenti o;
    o.Indice = sito.Url("indice.txt");
    // The file holds a public key and no certificate, so it cannot vouch for the site and the
    // connection is refused before any index is read.
    o.FileCA = sito.File("firma.pub.pem");  // not the site's authority
    TPorteAggiornamenti p;
    p.Avviso = [this](const std::string& t) { avvisi.push_back(t); };
    p.Notizia = [this](const std::string& t) { notizie.push_back(t); };
    EXPECT_EQ(TAggiornamenti(*g, o, p).Cerca(), TAggiornamenti::TEsito::NonRiuscito);
    EXPECT_TRUE(avvisi.empty());  // the window's notice tells it
    ASSERT_EQ(notizie.size(), 1u);
    // A search limited to position 0 tests the beginning only; the rest of the notice holds the
    // site's address and libcurl's own text, which vary.
    EXPECT_EQ(notizie[0].rfind("Impossibile leggere l'elenco degli aggiornamenti", 0), 0u) << notizie[0];
}

// Builds real archives with tar and installs them into temporary folders, first a valid one and
// then several that must be refused.
TEST(Installazione, PacchettoSiApreNellaCartellaSoloConPercorsiRelativi) {
    zel::testing::TempDir dir, programma;
    const std::string buono = dir.File("buono.tar.xz");
    fs::create_directories(dir.Path() / "src/Res");
    std::ofstream(dir.Path() / "src/Res/nuovo.txt") << "nuovo";
    std::ofstream(dir.Path() / "src/zelvora.bin") << "programma";
    // The -C option makes tar store the names relative to src, which is the form the installer
    // accepts.
    zel::testing::ServerAggiornamenti::Esegui(
        {"tar", "-cJf", buono, "-C", (dir.Path() / "src").string(), "Res/nuovo.txt", "zelvora.bin"});
    InstallaPacchetto(buono, programma.Path().string());
    EXPECT_EQ(Leggi(programma.Path() / "Res/nuovo.txt"), "nuovo");
    EXPECT_EQ(Leggi(programma.Path() / "zelvora.bin"), "programma");

    // members that leave the folder: refused before anything is written
    struct {
        const char* nome;
        // The transform rewrites member names as they are stored, giving an absolute path or one
        // that climbs with "..". The -P option stops tar from stripping the leading slash again.
        std::vector<std::string> tar;
    } casi[] = {
        {"assoluto", {"-P", "--transform=s|^|/tmp/zel-fuori-|", "Res/nuovo.txt"}},
        {"risale", {"--transform=s|^|../|", "Res/nuovo.txt"}},
    };
    ::symlink("/etc/passwd", (dir.Path() / "src/collegamento").c_str());
    for (const auto& c : casi) {
        SCOPED_TRACE(c.nome);
        zel::testing::TempDir vuota;
        std::vector<std::string> argv{"tar", "-cJf", dir.File("cattivo.tar.xz"), "-C", (dir.Path() / "src").string(),
                                      "zelvora.bin"};
        argv.insert(argv.end(), c.tar.begin(), c.tar.end());
        zel::testing::ServerAggiornamenti::Esegui(argv);
        // The permission pass skips such names, so the refusal comes from the member check that
        // follows it, still ahead of any writing.
        EXPECT_THROW(InstallaPacchetto(dir.File("cattivo.tar.xz"), vuota.Path().string()), std::runtime_error);
        EXPECT_TRUE(fs::is_empty(vuota.Path()));
    }
    {
        zel::testing::TempDir vuota;
        // An ordinary file comes first and the symbolic link after it. An empty folder afterwards
        // shows that the whole package was checked before the first member was written.
        zel::testing::ServerAggiornamenti::Esegui({"tar", "-cJf", dir.File("link.tar.xz"), "-C",
                                                   (dir.Path() / "src").string(), "zelvora.bin", "collegamento"});
        EXPECT_THROW(InstallaPacchetto(dir.File("link.tar.xz"), vuota.Path().string()), std::runtime_error);
        EXPECT_TRUE(fs::is_empty(vuota.Path()));
    }
    // This is the path the transform makes of "Res/nuovo.txt" in the absolute case, so it would
    // exist if that member had been written.
    EXPECT_FALSE(fs::exists("/tmp/zel-fuori-Res/nuovo.txt"));
}

}  // namespace
