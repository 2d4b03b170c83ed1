#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "app/core/U_GlobaliINI.h"
#include "platform/ini/IniFile.h"
#include "testing/TempDir.h"

using namespace zelvora;

namespace {
unsigned Modo(const std::string& f) {
    struct stat st {};
    ::stat(f.c_str(), &st);
    return st.st_mode & 0777;
}
}  // namespace

TEST(TVariabiliINI, FileMancanteDaIValoriPredefiniti) {
    zel::testing::TempDir dir;
    TVariabiliINI v(dir.Path().string());
    EXPECT_EQ(v.Zelvora_ini(), dir.File("Zelvora.ini"));
    EXPECT_EQ(v.Griglia_Ini(), dir.File("Griglie.ini"));
    EXPECT_EQ(v.ID_DocCassa(), 39);
    EXPECT_EQ(v.NcaretteriRicerca(), 8);
    EXPECT_EQ(v.DPI(), 96);
    EXPECT_EQ(v.RegCassa_NEcr(), -1);
    EXPECT_EQ(v.cassa_FontName(), "Thaoma");
    EXPECT_EQ(v.ClrEdit(), 14155007);
    EXPECT_EQ(v.cassa_FontColor(), 16296455);
    EXPECT_TRUE(v.Gdpr());
    EXPECT_TRUE(v.graficaRegCassa());
    EXPECT_FALSE(v.ZelSvcStart());
    EXPECT_EQ(v.CartellaCatalogo(), "C:\\Catalogo Elettronico\\");
    EXPECT_EQ(v.last_password(), "");
    EXPECT_FALSE(std::filesystem::exists(v.Zelvora_ini()));
}

TEST(TVariabiliINI, LeggeChiaviSezioniSenzaMaiuscoleEValoriNonNumerici) {
    zel::testing::TempDir dir;
    std::ofstream(dir.File("Zelvora.ini")) << "[general]\nDPI=120\nZoom=abc\nNoSync=1\n"
                                              "[Registratore Cassa]\nNEcr=4\n[CASSA]\ngrafica=0\n";
    TVariabiliINI v(dir.Path().string());
    EXPECT_EQ(v.DPI(), 120);
    EXPECT_EQ(v.Zoom(), 100);
    EXPECT_TRUE(v.NoSync());
    EXPECT_EQ(v.RegCassa_NEcr(), 4);
    EXPECT_FALSE(v.graficaRegCassa());
}

TEST(TVariabiliINI, SetterScriveSoloSeCambia) {
    zel::testing::TempDir dir;
    TVariabiliINI v(dir.Path().string());
    v.SetDPI(96);
    v.SetNewMain(false);
    v.Setcassa_FontName("Thaoma");
    EXPECT_FALSE(std::filesystem::exists(v.Zelvora_ini()));

    v.SetRegCassa_Nporta(3);
    v.SetNewMain(true);
    v.SetClrEdit(255);
    zel::ini::TIniFile f(v.Zelvora_ini());
    EXPECT_EQ(f.ReadString("REGISTRATORE CASSA", "Nporta", ""), "3");
    EXPECT_EQ(f.ReadString("GENERAL", "NewMain", ""), "1");
    EXPECT_EQ(f.ReadString("COLORI", "ClrEdit", ""), "255");
    EXPECT_EQ(TVariabiliINI(dir.Path().string()).RegCassa_Nporta(), 3);
}

TEST(TVariabiliINI, CartellaCatalogoAggiungeIlDelimitatore) {
    zel::testing::TempDir dir;
    TVariabiliINI v(dir.Path().string());
    v.SetCartellaCatalogo("D:\\Cat");
    EXPECT_EQ(v.CartellaCatalogo(), "D:\\Cat\\");
    EXPECT_EQ(zel::ini::TIniFile(v.Zelvora_ini()).ReadString("GENERAL", "CartellaCatalogo", ""), "D:\\Cat\\");
    std::filesystem::remove(v.Zelvora_ini());
    v.SetCartellaCatalogo("D:\\Cat");  // the stored form differs: written again
    EXPECT_TRUE(std::filesystem::exists(v.Zelvora_ini()));
    v.SetCartellaCatalogo("/srv/catalogo");
    EXPECT_EQ(v.CartellaCatalogo(), "/srv/catalogo/");
}

TEST(TVariabiliINI, PasswordCifrateNelFileRiservato) {
    zel::testing::TempDir dir;
    {
        TVariabiliINI v(dir.Path().string());
        v.Setwin_password("Segreto1");
        v.Setlast_password("àltra");
        EXPECT_EQ(Modo(v.Zelvora_ini()), 0600u);
        zel::ini::TIniFile f(v.Zelvora_ini());
        EXPECT_EQ(f.ReadString("GENERAL", "win_password", ""), "7VMjYokK5oI=");
    }
    TVariabiliINI v(dir.Path().string());
    EXPECT_EQ(v.win_password(), "Segreto1");
    EXPECT_EQ(v.last_password(), "àltra");
}

TEST(TVariabiliINI, FraseDiCifraturaDalleImpostazioni) {
    zel::testing::TempDir dir;
    std::ofstream(dir.File("Zelvora.ini")) << "[Cifratura]\nIni=altrafrase\n[GENERAL]\nwin_password="
                                           << CifraTesto("x1", "altrafrase") << "\n";
    TVariabiliINI v(dir.Path().string());
    EXPECT_EQ(v.win_password(), "x1");
    EXPECT_EQ(v.Chiavi().Ini, "altrafrase");
}
