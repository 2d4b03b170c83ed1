#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "app/core/U_CartellaUfficio.h"
#include "app/core/U_Funzioni.h"
#include "app/core/U_GlobaliZel.h"
#include "app/core/U_ZelFunctionDB.h"
#include "platform/core/Errors.h"
#include "platform/core/SysUtils.h"
#include "platform/ini/IniFile.h"
#include "testing/TempDir.h"

using namespace zelvora;
namespace fs = std::filesystem;

namespace {

unsigned Modo(const std::string& f) {
    struct stat st {};
    ::stat(f.c_str(), &st);
    return st.st_mode & 0777;
}

std::vector<std::string> Righe(const std::string& file) {
    std::vector<std::string> r;
    std::ifstream in(file);
    for (std::string s; std::getline(in, s);)
        r.push_back(s);
    return r;
}

// A program folder with its resources folder, the server shares under a folder
// of its own, and the warnings recorded.
class Installazione : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(zelDir.Path() / "Res");
        Zel().WriteString("General", "CartellaCondivisioni", condivisioni.Path().string());
    }
    zel::ini::TIniFile Zel() { return zel::ini::TIniFile(zelDir.File("Zelvora.ini")); }
    std::string Dir() const { return zelDir.Path().string() + "/"; }
    TAmbienteVarGlob Ambiente() {
        TAmbienteVarGlob a;
        a.MessaggioAttenzione = [this](const std::string& t) { avvisi.push_back(t); };
        return a;
    }
    std::unique_ptr<TVarGlob> Crea() { return std::make_unique<TVarGlob>(zelDir.Path().string(), Ambiente()); }
    // The Data.ini the program wrote, so a client finds it on the server's share.
    void CondividiRes(const std::string& server, const std::string& az = "Az1") {
        fs::create_directories(condivisioni.Path() / server / (az + "Res"));
        std::ofstream(condivisioni.File(server + "/" + az + "Res/Data.ini")) << "[Aziende]\n1=Prima\n";
    }

    zel::testing::TempDir zelDir, condivisioni;
    std::vector<std::string> avvisi;
};

}  // namespace

TEST_F(Installazione, ZelvoraIniSenzaChiaviDaIValoriPredefiniti) {
    auto g = Crea();
    EXPECT_EQ(g->TipoLan(), pcSingolo);
    EXPECT_EQ(g->Lingua(), 0);
    EXPECT_EQ(g->PwDb(), "masterkey");
    EXPECT_EQ(g->PwSYSDBA(), "masterkey");
    EXPECT_EQ(g->Server_name(), "");
    EXPECT_EQ(g->Rem(), "");
    EXPECT_EQ(g->Azienda(), "Az1/");
    EXPECT_EQ(g->CartellaDati(), cdDati);
    EXPECT_EQ(g->ZelDir(), Dir());
    EXPECT_EQ(g->ResDir(), Dir() + "Res/");
    EXPECT_EQ(g->ExtDbDir(), Dir() + "ExtDb/");
    EXPECT_EQ(g->ImpCustom(), Dir() + "customImp.imp");
    EXPECT_EQ(g->DataRoot(), Dir());
    EXPECT_EQ(g->ZelVersServer(), "0.00.000");
    EXPECT_EQ(g->AggSize(), 0);
    EXPECT_EQ(g->Usr(), "SYSDBA");
    EXPECT_EQ(g->FBVendorLib(), "fbembed.dll");
    EXPECT_EQ(g->FBProtocol(), ZF::ProtocolloLocale);
    EXPECT_FALSE(g->Debug());
    // Backup section
    EXPECT_EQ(g->BackupDir(), Dir() + "Az1/AutoBackup/");
    EXPECT_EQ(g->DirectoryS(), g->AutoBackupDir());
    EXPECT_TRUE(g->IncludiFE());
    EXPECT_TRUE(g->SevenZip());
    EXPECT_TRUE(g->AnniPrecedentiS());
    EXPECT_TRUE(g->IncludiRepS());
    EXPECT_FALSE(g->AnniPrecedenti());
    EXPECT_FALSE(g->Giorno6());
    EXPECT_EQ(g->Giornaliero(), zel::TDateTime{});
    EXPECT_EQ(g->SafeSyncPw(), "");
    // no Data.ini: one warning, then Data.ini in the resources folder with company 1
    ASSERT_EQ(avvisi.size(), 1u);
    EXPECT_EQ(avvisi[0], "Non riesco a leggere nella cartella condivisa nel server " + Dir() + "Res/");
    EXPECT_EQ(g->File_Data_ini(), Dir() + "Res/Data.ini");
    EXPECT_EQ(g->nAZ(), 1);
    EXPECT_EQ(g->ListaAz(), std::vector<std::string>{"1=Azienda 1"});
    EXPECT_FALSE(g->MultiAziendale());
    EXPECT_EQ(zel::ini::TIniFile(g->File_Data_ini()).ReadString("General", "DataRoot", ""), Dir());
    EXPECT_EQ(Modo(g->File_Data_ini()), 0600u);
    EXPECT_EQ(g->INDir(), std::vector<std::string>{Dir() + "Az1/Img/In/"});
    EXPECT_TRUE(fs::is_directory(Dir() + "Az1/Img/Out"));
    EXPECT_EQ(g->ScambioDir(), fs::temp_directory_path().string() + "/");

    // the next start finds Data.ini: no warning
    avvisi.clear();
    fs::create_directories(Dir() + "Scambio");
    auto g2 = Crea();
    EXPECT_TRUE(avvisi.empty());
    EXPECT_EQ(g2->ScambioDir(), Dir() + "Scambio/");

    // Sent files an earlier version kept in "OUT" join the receipts the user service wrote into "Out".
    fs::create_directories(Dir() + "Az1/Img/OUT");
    std::ofstream(Dir() + "Az1/Img/OUT/IT01234567890_00001.xml") << "<fattura/>";
    std::ofstream(Dir() + "Az1/Img/Out/IT01234567890_00001_RC_001.xml") << "<ricevuta/>";
    Crea();
    EXPECT_FALSE(fs::exists(Dir() + "Az1/Img/OUT"));
    EXPECT_TRUE(fs::exists(Dir() + "Az1/Img/Out/IT01234567890_00001.xml"));
    EXPECT_TRUE(fs::exists(Dir() + "Az1/Img/Out/IT01234567890_00001_RC_001.xml"));
}

TEST_F(Installazione, PasswordPredefinitaUsataComeEAltreDecifrate) {
    Zel().WriteString("General", "Password", "masterkey");
    EXPECT_EQ(Crea()->PwDb(), "masterkey");
    Zel().WriteString("General", "Password", CifraTesto("Segreto1", "lantermusk"));
    Zel().WriteString("General", "rem", "7VMjYokK5oI=");
    auto g = Crea();
    EXPECT_EQ(g->PwDb(), "Segreto1");
    EXPECT_EQ(g->Rem(), "Segreto1");
    // the factory default is a setting
    Zel().WriteString("General", "PwServerPredefinita", "altra");
    Zel().DeleteKey("General", "Password");
    EXPECT_EQ(Crea()->PwDb(), "altra");
}

TEST_F(Installazione, SetterScriveSoloSeCambiaEPasswordCifrate) {
    fs::remove(zelDir.File("Zelvora.ini"));
    auto g = Crea();
    g->SetLingua(0);
    g->SetServer_name("");
    g->SetIncludiFE(true);
    EXPECT_FALSE(fs::exists(zelDir.File("Zelvora.ini")));
    g->SetPwDb("Segreto1");
    EXPECT_EQ(Modo(zelDir.File("Zelvora.ini")), 0600u);
    EXPECT_EQ(Zel().ReadString("General", "Password", ""), "7VMjYokK5oI=");
    g->SetSafeSyncPw("webdav");
    g->SetGiorno3(true);
    g->SetGiornaliero(zel::EncodeTime(21, 30, 0, 0));
    auto g2 = Crea();
    EXPECT_EQ(g2->PwDb(), "Segreto1");
    EXPECT_EQ(g2->SafeSyncPw(), "webdav");
    EXPECT_TRUE(g2->Giorno3());
    EXPECT_EQ(g2->Giornaliero(), zel::EncodeTime(21, 30, 0, 0));
    g->SetZelVersServer("4.21.530");
    g->SetAggSize(1234);
    zel::ini::TIniFile data(g->File_Data_ini());
    EXPECT_EQ(data.ReadString("General", "ZelVers", ""), "4.21.530");
    EXPECT_EQ(data.ReadString("General", "FAggSize", ""), "1234");
}

TEST_F(Installazione, UnFileGiaLeggibileDaAltriDiventaRiservatoAlPrimoSegreto) {
    auto g = Crea();
    ::chmod(zelDir.File("Zelvora.ini").c_str(), 0644);
    g->SetLingua(2);
    EXPECT_EQ(Modo(zelDir.File("Zelvora.ini")), 0644u);
    g->SetRem("Segreto1");
    EXPECT_EQ(Modo(zelDir.File("Zelvora.ini")), 0600u);
}

TEST_F(Installazione, NomiDeiDatabasePerRuolo) {
    Zel().WriteString("General", "Server_name", "SRV");
    Zel().WriteInteger("General", "TipoLan", 3);
    CondividiRes("SRV", "Az1");
    auto g = Crea();
    EXPECT_TRUE(avvisi.empty());
    g->SetAzienda("Az2");
    EXPECT_EQ(g->dbPath(3), "SRV:Az2Anno3");
    EXPECT_EQ(g->dbPathN(0), "SRV:Az2Dati");
    EXPECT_EQ(g->FBdbPath(19), "Az2Anno19");
    EXPECT_EQ(g->DbFile(1), g->DataRoot() + "Az2/Anno1/Zelvora.fdb");
    EXPECT_EQ(g->bkPath(0), g->DataRoot() + "Az2/Dati/backup.gbk");
    EXPECT_EQ(g->FBVendorLib(), "GDS32.DLL");
    EXPECT_EQ(g->FBProtocol(), ZF::ProtocolloTCP);
    EXPECT_NE(g->Usr(), "SYSDBA");
    EXPECT_EQ(g->Usr().find(' '), std::string::npos);
    EXPECT_EQ(g->Usr(), Nome_utente_pc()) << "a client logs in as computer_user";
    try {
        g->dbPathN(10);
        FAIL();
    } catch (const zel::SysUtils::Exception& e) {
        EXPECT_STREQ(e.what(), "TVarGlob.dbPathN");
    }
    EXPECT_THROW(g->dbPath(20), zel::SysUtils::EArgumentOutOfRangeException);

    Zel().WriteInteger("General", "TipoLan", 0);
    auto s = Crea();
    s->SetAzienda("Az2/");
    EXPECT_EQ(s->dbPath(3), "Az2Anno3");
    Zel().WriteInteger("General", "TipoLan", 1);
    auto srv = Crea();
    srv->SetAzienda("Az2");
    EXPECT_EQ(srv->dbPath(3), "LOCALHOST:Az2Anno3");
}

TEST_F(Installazione, CartelleLocaliOSulleCondivisioniDelServer) {
    auto g = Crea();
    EXPECT_EQ(g->BmpDir(), Dir() + "Az1/Img/");
    EXPECT_EQ(g->ReportDir(), Dir() + "Az1/Report/");
    EXPECT_EQ(g->AggDir(), Dir() + "Res/");
    EXPECT_EQ(g->GetPrimaNotaDir(2), Dir() + "Az1/Doc/Anno2/Prima nota/");
    EXPECT_EQ(g->GetIvaDir(0), Dir() + "Az1/Doc/Dati/Iva/");
    EXPECT_EQ(g->Doc_documentiContabili_Vendite(), Dir() + "Az1/Doc/documenti contabili/Vendite/");
    EXPECT_EQ(g->Doc_scrittureContabili(), Dir() + "Az1/Doc/scritture contabili/");
    g->CambiaCartellaDati(4);
    EXPECT_EQ(g->DataDir(), Dir() + "Az1/Anno4/");
    EXPECT_EQ(g->TmpBmpDir(), "");

    Zel().WriteString("General", "Server_name", "SRV");
    Zel().WriteInteger("General", "TipoLan", 3);
    CondividiRes("SRV");
    auto c = Crea();
    const std::string srv = condivisioni.Path().string() + "/SRV/";
    EXPECT_EQ(c->BmpDir(), srv + "Az1Img/");
    EXPECT_EQ(c->AggDir(), srv + "Az1Res/");
    EXPECT_EQ(c->DirSrv(), srv);
    EXPECT_EQ(c->File_Data_ini(), srv + "Az1Res/Data.ini");
    EXPECT_EQ(c->AutoBackupDir(), c->DataRoot() + "Az1/AutoBackup/");
    EXPECT_TRUE(c->INDir().empty());

    // a server name that would leave the shares' folder is refused
    Zel().WriteString("General", "Server_name", "..");
    EXPECT_THROW(Crea()->BmpDir(), std::exception);
}

TEST_F(Installazione, AziendeENumeroDellaCartella) {
    auto g = Crea();
    g->ScriviAzienda(2, "  Seconda  ");
    EXPECT_EQ(g->leggiAzienda(2), "Seconda");
    EXPECT_EQ(g->leggiAzienda(7), "");
    EXPECT_TRUE(Crea()->MultiAziendale());
    int chiusure = 0;
    auto a = Ambiente();
    a.ChiudiConnessione = [&] { ++chiusure; };
    TVarGlob v(zelDir.Path().string(), a);
    chiusure = 0;
    v.CambiaCartellaDati(3);
    v.SetAzienda("Az12");
    EXPECT_EQ(chiusure, 1);
    EXPECT_EQ(v.Azienda(), "Az12/");
    EXPECT_EQ(v.CartellaDati(), cdDati);
    EXPECT_EQ(v.NumeroAzienda(), 12);
    EXPECT_EQ(NumeroAzienda("Az12"), 12);
    EXPECT_EQ(NumeroAzienda("Az3/"), 3);
    for (const char* bad : {"Az", "Bz1", "Az1x", "../Az1", "Az-1", ""})
        EXPECT_THROW(NumeroAzienda(bad), zel::ConvertError) << bad;
    EXPECT_THROW(v.SetAzienda("../x"), zel::ConvertError);
    EXPECT_EQ(v.Azienda(), "Az12/");
}

TEST_F(Installazione, CambioDiRuolo) {
    Zel().WriteString("General", "Server_name", "SRV");
    Zel().WriteString("General", "Password", "7VMjYokK5oI=");
    Zel().WriteString("General", "rem", "7VMjYokK5oI=");
    Zel().WriteInteger("General", "TipoLan", 1);
    auto g = Crea();
    // a client role without the connection window is refused: not written, not in force
    g->SetTipoLan(pcClient);
    EXPECT_EQ(g->TipoLan(), pcServer);
    EXPECT_EQ(Zel().ReadInteger("General", "TipoLan", -1), 1);

    std::vector<std::pair<TTipoLan, int>> configurate;
    auto a = Ambiente();
    a.AttivaRuolo = [](TTipoLan nuovo, TTipoLan vecchio) { return nuovo == pcSingolo && vecchio == pcServer; };
    a.ConfiguraConnessione = [&](TTipoLan t, int n) { configurate.emplace_back(t, n); };
    TVarGlob v(zelDir.Path().string(), a);
    v.SetTipoLan(pcSingolo);
    EXPECT_EQ(Zel().ReadInteger("General", "TipoLan", -1), 0);
    for (const char* k : {"Server_name", "Password", "rem"})
        EXPECT_FALSE(Zel().ValueExists("General", k)) << k;
    EXPECT_EQ(v.Server_name(), "");
    EXPECT_EQ(v.PwSYSDBA(), "masterkey");
    ASSERT_EQ(configurate.size(), 2u);
    EXPECT_EQ(configurate.back(), std::make_pair(pcSingolo, 1));
    EXPECT_EQ(Crea()->PwDb(), "masterkey");
    EXPECT_EQ(TipoLanToStr(pcClientAdmin), "Client Amministrativo");
    EXPECT_EQ(TipoLanToStr(static_cast<TTipoLan>(9)), "Sconosciuto");
    EXPECT_TRUE(InstLocale(pcClientDaConfigurare));
    EXPECT_FALSE(InstLocale(pcServerWan));
}

TEST_F(Installazione, PasswordAmministratoreInDataIni) {
    Zel().WriteInteger("General", "TipoLan", 1);
    auto g = Crea();
    EXPECT_EQ(g->PwSYSDBA(), "masterkey");
    g->ImpostaPwSYSDBA("Segreto1");
    const std::string cifrata = zel::ini::TIniFile(g->File_Data_ini()).ReadString("General", "User", "");
    EXPECT_EQ(DecifraTesto(cifrata, "tamburellovino"), "Segreto1");
    EXPECT_EQ(g->PwSYSDBA(), "Segreto1");
    EXPECT_EQ(Modo(g->File_Data_ini()), 0600u);
    g->DeleteKeyZel("TipoLan");
    EXPECT_FALSE(Zel().ValueExists("General", "TipoLan"));
}

TEST_F(Installazione, PasswordAmministratoreIlleggibileSegnalataSenzaPredefinita) {
    Zel().WriteInteger("General", "TipoLan", 1);
    auto g = Crea();
    zel::ini::TIniFile(g->File_Data_ini()).WriteString("General", "User", "x=");
    avvisi.clear();
    EXPECT_EQ(g->PwSYSDBA(), "");
    ASSERT_EQ(avvisi.size(), 1u);
    EXPECT_NE(avvisi[0].find("non è leggibile"), std::string::npos);
}

TEST_F(Installazione, RegistraAlias) {
    auto g = Crea();
    g->ScriviAzienda(2, "Seconda");
    EXPECT_FALSE(g->RegistraAlias(zelDir.File("manca.conf")));
    EXPECT_EQ(avvisi.back(), "Registra Alias:\nNon trovo il file:\n" + zelDir.File("manca.conf") +
                                 "\ncontrollare che Firebird sia installato.");
    const std::string file = zelDir.File("databases.conf");
    std::ofstream(file) << "Az9Dati = /vecchio\n# server\nsecurity.db = x\nAz1Dati = /vecchio\nAltro = y\n";
    ASSERT_TRUE(g->RegistraAlias(file));
    const auto r = Righe(file);
    ASSERT_EQ(r.size(), 3u + 40u);
    EXPECT_EQ(r[0], "Az9Dati = /vecchio");
    EXPECT_EQ(r[2], "security.db = x");
    EXPECT_EQ(r[3], "Az1Dati = " + Dir() + "Az1/Dati/Zelvora.fdb");
    EXPECT_EQ(r[5], "Az1Anno2 = " + Dir() + "Az1/Anno2/Zelvora.fdb");
    EXPECT_EQ(r[42], "Az2Anno19 = " + Dir() + "Az2/Anno19/Zelvora.fdb");
}

TEST(Versioni, OrdinePerMajorMinorBuild) {
    struct {
        const char* registrata;
        const char* programma;
        bool piuRecente;
    } casi[] = {
        {"4.21.530", "4.20.527", true},  {"4.20.528", "4.20.527", true},  {"5.00.000", "4.99.999", true},
        {"4.19.600", "4.20.527", false},  // newer build number of an older minor
        {"4.20.527", "4.20.527", false}, {"0.00.000", "4.20.527", false}, {"3.99.999", "4.00.000", false},
        {"abc", "4.20.527", false},      {"4.20", "4.20.527", false},     {"4.2x.1", "4.20.527", false},
        {"", "4.20.527", false},
    };
    for (const auto& c : casi)
        EXPECT_EQ(VersionePiuRecente(c.registrata, c.programma), c.piuRecente) << c.registrata << " " << c.programma;
    EXPECT_EQ(LeggiVersione("4.20.527"), (TVersione{4, 20, 527}));
}

TEST_F(Installazione, AggiornamentoScaricatoDaUnAltraPostazione) {
    auto a = Ambiente();
    bool firmaValida = true;
    a.VerificaFirma = [&](const std::string&) { return firmaValida; };
    {
        TVarGlob g(zelDir.Path().string(), a);
        EXPECT_EQ(g.CercaAggiornamento().Esito, TAggiornamento::TEsito::Nessuno);  // "0.00.000"
        g.SetZelVersServer("4.19.600");
        std::ofstream(Dir() + "Res/ver419600.tar.xz") << "x";
        g.SetAggSize(1);
        EXPECT_EQ(g.CercaAggiornamento("4.20.527").Esito, TAggiornamento::TEsito::Nessuno);
        g.SetZelVersServer("4.21.530");
        EXPECT_EQ(g.CercaAggiornamento("4.20.527").Esito, TAggiornamento::TEsito::Nessuno);  // no file
    }
    std::ofstream(Dir() + "Res/ver421530.tar.xz") << "installer";
    zel::ini::TIniFile(Dir() + "Res/Data.ini").WriteInteger("General", "FAggSize", 9);
    TVarGlob g(zelDir.Path().string(), a);
    auto agg = g.CercaAggiornamento("4.20.527");
    EXPECT_EQ(agg.Esito, TAggiornamento::TEsito::DaInstallare);
    EXPECT_EQ(agg.File, Dir() + "Res/ver421530.tar.xz");
    EXPECT_EQ(g.CercaAggiornamento("4.21.530").Esito, TAggiornamento::TEsito::Nessuno);
    firmaValida = false;
    agg = g.CercaAggiornamento("4.20.527");
    EXPECT_EQ(agg.Esito, TAggiornamento::TEsito::Danneggiato);
    EXPECT_EQ(agg.Messaggio, "L'aggiornamento scaricato risulta danneggiato avvio il download manuale.");
    firmaValida = true;
    g.SetAggSize(10);
    EXPECT_EQ(g.CercaAggiornamento("4.20.527").Esito, TAggiornamento::TEsito::Danneggiato);
    // without a signature check nothing is installed
    TVarGlob senzaVerifica(zelDir.Path().string(), Ambiente());
    senzaVerifica.SetAggSize(9);
    EXPECT_EQ(senzaVerifica.CercaAggiornamento("4.20.527").Esito, TAggiornamento::TEsito::Danneggiato);
}

TEST(ZF, RoutineDiInstallazione) {
    EXPECT_EQ(ZF::AliasDB("Az1", 0), "Az1Dati");
    EXPECT_EQ(ZF::AliasDB("Az1/", 3), "Az1Anno3");
    EXPECT_EQ(ZF::DbFile("/dati", "Az1", 0), "/dati/Az1/Dati/Zelvora.fdb");
    EXPECT_EQ(ZF::BkPath("/dati/", "Az1/", 2), "/dati/Az1/Anno2/backup.gbk");
    struct {
        TTipoLan tipo;
        const char* lib;
        int protocollo;
        const char* server;
    } casi[] = {
        {pcSingolo, "fbembed.dll", 3, ""},          {pcServer, "GDS32.DLL", 0, "LOCALHOST"},
        {pcServerWan, "GDS32.DLL", 0, "LOCALHOST"}, {pcClient, "GDS32.DLL", 0, "SRV"},
        {pcClientAdmin, "GDS32.DLL", 0, "SRV"},     {PcSingoloPW, "fbembed.dll", 3, ""},
        {pcSrvDaConfigurare, "fbembed.dll", 0, "LOCALHOST"}, {pcClientDaConfigurare, "GDS32.DLL", 3, ""},
    };
    for (const auto& c : casi) {
        EXPECT_EQ(ZF::GetFBVendorLib(c.tipo), c.lib) << static_cast<int>(c.tipo);
        EXPECT_EQ(ZF::GetFBProtocol(c.tipo), c.protocollo) << static_cast<int>(c.tipo);
        EXPECT_EQ(ZF::GetFBServerName("SRV", c.tipo), c.server) << static_cast<int>(c.tipo);
    }
    EXPECT_EQ(ZF::DeCripto("7VMjYokK5oI=", "lantermusk"), "Segreto1");
}

// A server's companies in the office folder the setup tool made: it is the data
// root from then on, its Res holds the shared Data.ini (readable by the office's
// group, the administrator password in it too) and the updates; what the program
// adds there takes the group's rights. A lone workstation's Data.ini stays its
// owner's only, and the shares' mount point defaults to a folder of the user's.
TEST_F(Installazione, CartellaDellUfficioDiUnServer) {
    {
        zel::ini::TIniFile zel(zelDir.File("Zelvora.ini"));
        zel.DeleteKey("General", "CartellaCondivisioni");
        zel.WriteInteger("General", "TipoLan", static_cast<int>(pcServer));
    }
    auto g = Crea();
    EXPECT_EQ(g->CartellaCondivisioni(), zelDir.File("Condivisioni"));
    g->ImpostaPwSYSDBA("Amministratore1");
    EXPECT_EQ(Modo(zelDir.File("Res/Data.ini")), 0600u);
    EXPECT_EQ(g->CartellaUfficio(), "");
    avvisi.clear();  // a new server's Data.ini was missing: said once

    zel::testing::TempDir ufficio;
    ::chmod(ufficio.Path().c_str(), 02770);
    fs::create_directories(ufficio.Path() / "Res");
    ::chmod((ufficio.Path() / "Res").c_str(), 02770);
    fs::rename(zelDir.File("Res/Data.ini"), ufficio.File("Res/Data.ini"));
    g->ImpostaCartellaUfficio(ufficio.Path().string());
    const std::string radice = ufficio.Path().string() + "/";
    EXPECT_EQ(g->DataRoot(), radice);
    EXPECT_EQ(g->File_Data_ini(), radice + "Res/Data.ini");
    EXPECT_EQ(g->AggDir(), radice + "Res/");
    EXPECT_EQ(g->DbFile(cdDati), radice + "Az1/Dati/Zelvora.fdb");
    EXPECT_EQ(g->PwSYSDBA(), "Amministratore1");
    g->ImpostaPwSYSDBA("Amministratore2");
    EXPECT_EQ(Modo(radice + "Res/Data.ini"), 0640u);
    EXPECT_TRUE(avvisi.empty()) << avvisi.front();

    // The next start finds the office folder again.
    g.reset();
    g = Crea();
    EXPECT_EQ(g->DataRoot(), radice);
    EXPECT_EQ(g->PwSYSDBA(), "Amministratore2");
    EXPECT_EQ(zel::ini::TIniFile(radice + "Res/Data.ini").ReadString("General", "DataRoot", ""), radice);

    // A company made under it: folders 02770, files 0660.
    fs::create_directories(ufficio.Path() / "Az2/Dati");
    std::ofstream(ufficio.File("Az2/Dati/Zelvora.fdb")) << "x";
    ::chmod(ufficio.File("Az2/Dati/Zelvora.fdb").c_str(), 0600);
    DaiPermessiUfficio(radice, ufficio.File("Az2"));
    struct stat st {};
    ::stat(ufficio.File("Az2/Dati").c_str(), &st);
    EXPECT_EQ(st.st_mode & 07777, 02770u);
    EXPECT_EQ(Modo(ufficio.File("Az2/Dati/Zelvora.fdb")), 0660u);
    // Elsewhere nothing changes.
    std::ofstream(zelDir.File("solo.txt")) << "x";
    ::chmod(zelDir.File("solo.txt").c_str(), 0600);
    DaiPermessiUfficio(Dir(), zelDir.File("solo.txt"));
    EXPECT_EQ(Modo(zelDir.File("solo.txt")), 0600u);
}
