// The terminal folders: a file is handed over once, after its quiet time, moved away.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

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
    EXPECT_EQ(fs::path(pronti[0].File), dir.Path() / "Importati" / "b.txt");
    EXPECT_FALSE(fs::exists(dir.Path() / "b.txt"));
    std::ifstream in(pronti[0].File);
    std::string s;
    in >> s;
    EXPECT_EQ(s, "23");
    EXPECT_TRUE(g.Controlla(5000).empty());  // handed over once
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
