// The terminal folders: a file is handed over once, after its quiet time, moved away.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "app/core/U_GestioneTerminali.h"
#include "testing/TempDir.h"

namespace {

namespace fs = std::filesystem;
using namespace zelvora;

TEST(Terminali, IlCustomSenzaNomePrendeL_UltimoFileUnaVoltaDopoLaQuiete) {
    zel::testing::TempDir dir;
    std::vector<TTerminale> spenti;
    TGestioneTerminali g({{TTerminale::Custom, true, dir.Path().string(), ""},
                          {TTerminale::Denso, true, (dir.Path() / "manca").string(), "D.txt"}},
                         [&](TTerminale t) { spenti.push_back(t); }, 500);
    EXPECT_EQ(spenti, std::vector<TTerminale>{TTerminale::Denso});  // missing folder: switched off
    EXPECT_EQ(g.Osservati(), 1);
    std::ofstream(dir.Path() / "a.txt") << "1";
    std::ofstream(dir.Path() / "b.txt") << "2";
    EXPECT_TRUE(g.Controlla(1000).empty());  // still being written
    std::ofstream(dir.Path() / "b.txt", std::ios::app) << "3";
    EXPECT_TRUE(g.Controlla(1400).empty());  // a later write restarts the quiet time
    const auto pronti = g.Controlla(1900);
    ASSERT_EQ(pronti.size(), 1u);
    EXPECT_EQ(pronti[0].Tipo, TTerminale::Custom);
    EXPECT_EQ(fs::path(pronti[0].File), dir.Path() / "b.txt") << "it stays until its import succeeded";
    std::ifstream in(pronti[0].File);
    std::string s;
    in >> s;
    EXPECT_EQ(s, "23");
    EXPECT_TRUE(g.Controlla(5000).empty());  // handed over once
}

// Two files of one name, one after the other: each is moved only once imported,
// and the second never replaces the first; a file whose import did not succeed
// stays and is offered again when the folder changes.
TEST(Terminali, DueFileDelloStessoNomeFinisconoEntrambiInBK) {
    zel::testing::TempDir dir;
    TGestioneTerminali g({{TTerminale::Denso, true, dir.Path().string(), "DATI.TXT"}}, {}, 500);
    const fs::path file = dir.Path() / "DATI.TXT";
    const struct {
        const char* contenuto;
        bool importato;
        const char* archiviato;  // under BK, when imported
    } arrivi[] = {
        {"prima lettura", true, "DATI.TXT"},
        {"seconda lettura", false, nullptr},  // the import window was closed without importing
        {"seconda lettura, ancora", true, "DATI (2).TXT"},
        {"terza lettura", true, "DATI (3).TXT"},
    };
    std::int64_t ora = 0;
    for (const auto& a : arrivi) {
        std::ofstream(file, std::ios::trunc) << a.contenuto;
        ora += 100;
        EXPECT_TRUE(g.Controlla(ora).empty()) << "still in its quiet time: " << a.contenuto;
        ora += 1000;
        const auto pronti = g.Controlla(ora);
        ASSERT_EQ(pronti.size(), 1u) << a.contenuto;
        ASSERT_EQ(fs::path(pronti[0].File), file) << a.contenuto;
        if (a.importato) {
            EXPECT_EQ(fs::path(ArchiviaFileTerminale(pronti[0].File)), dir.Path() / "BK" / a.archiviato);
        }
        EXPECT_EQ(fs::exists(file), !a.importato) << a.contenuto;
        ora += 1000;
        EXPECT_TRUE(g.Controlla(ora).empty()) << "handed over once: " << a.contenuto;
    }
    auto leggi = [](const fs::path& f) {
        std::ifstream in(f);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    EXPECT_EQ(leggi(dir.Path() / "BK" / "DATI.TXT"), "prima lettura");
    EXPECT_EQ(leggi(dir.Path() / "BK" / "DATI (2).TXT"), "seconda lettura, ancora");
    EXPECT_EQ(leggi(dir.Path() / "BK" / "DATI (3).TXT"), "terza lettura");
}

TEST(Terminali, NomeFissoSoloQuelFile) {
    zel::testing::TempDir dir;
    TConfigTerminale c{TTerminale::Cipherlab, true, dir.Path().string(), "DATI.TXT"};
    EXPECT_EQ(FileTerminale(c), "");
    std::ofstream(dir.Path() / "ALTRO.TXT") << "x";
    EXPECT_EQ(FileTerminale(c), "");
    std::ofstream(dir.Path() / "DATI.TXT") << "x";
    EXPECT_EQ(fs::path(FileTerminale(c)), dir.Path() / "DATI.TXT");
}

}  // namespace
