/*
 * Checks the main window from start-up to closing: splash timing, toolbar layout and
 * configuration, the automatic backup, the dispatcher that opens windows by name, the rights mask,
 * update installation, network roles and the terminal folder. A test first writes the settings or
 * files it needs, then creates TFormMain with a TAmbienteMain whose callbacks stand in for the
 * browser, the rights lookup or the installer. Window classes come from a registry of factories
 * that outlives a test, so what a test registers it also removes. Expected dialogs are queued
 * before the step that raises them, and their texts are collected in avvisi.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <iterator>

#include "app/core/windows/S_splash.h"
#include "app/core/windows/U_Main.h"
#include "app/core/windows/U_RegistroFinestre.h"
#include "mainwin_Fixture.h"
#include "platform/os/Environment.h"
#include "platform/ini/IniFile.h"
#include "app/core/windows/U_Terminali.h"
#include "app/core/windows/U_RegistroFinestre.h"

using namespace zel::ui;
using namespace zelvora;

namespace mainwin {
namespace {

class MainWindow : public ProgramFolder {
protected:
    // The window belongs to app; a test that calls this more than once frees the earlier window
    // first, as main only keeps the latest.
    TFormMain* Crea(TAmbienteMain amb = {}) {
        main = app.CreateForm<TFormMain>(std::move(amb));
        return main;
    }
    void Mostra() { main->Show(); }
    int Visibili() const {
        int n = 0;
        for (ZelBitBtn* b : main->Pulsanti) n += b->Visible() ? 1 : 0;
        return n;
    }
    // substr(9) drops the prefix "ZelBitBtn", so "ZelBitBtnBackup" is returned as "Backup", in the
    // order of Pulsanti.
    std::vector<std::string> NomiVisibili() const {
        std::vector<std::string> r;
        for (ZelBitBtn* b : main->Pulsanti)
            if (b->Visible()) r.push_back(b->Name().substr(9));
        return r;
    }
    TMenuItem* Voce(const std::string& nome) { return dynamic_cast<TMenuItem*>(main->FindComponent(nome)); }
    void TearDown() override {
        // Factories are removed before the fixture takes the application down, so that the next
        // test finds these classes unregistered again.
        for (const auto& c : registrate) RimuoviFinestra(c);
        ProgramFolder::TearDown();
    }
    void Registra(const std::string& classe) {
        // Noted first so that TearDown removes the class. The factory gives the form the class
        // name without its first letter, so TFClienti makes a form named FClienti.
        registrate.push_back(classe);
        RegistraFinestra(classe, [classe](TComponent* o) {
            auto* f = new TForm(o);
            f->SetName(classe.substr(1));
            return f;
        });
    }
    TFormMain* main = nullptr;
    std::vector<std::string> registrate;
};

// The order counts: the configuration test shows the first n of these and hides the rest, so
// Backup has to be first and Lezioni last for its rows to hold.
constexpr const char* kNomi[] = {"Backup", "Ripristino", "Manutenzione", "TuttiReport", "PrimaNota",
                                 "SchedeContabili", "Scadenzario", "DocumentiAccompagnatori", "GestioneEffetti",
                                 "Articoli", "Listini", "Etichette", "OrdiniFornitori", "CaricoMerci",
                                 "Statistiche", "Clienti", "Fornitori", "Banche", "Agenti", "Spedizioni",
                                 "Rubrica", "Manuale", "Lezioni"};

// Turns off eleven of the 23 buttons and names no other, since a button without an entry is shown;
// twelve remain.
std::string Predefiniti() {
    return "[ToolBar]\n"
           "ZelBitBtnManutenzione=0\nZelBitBtnTuttiReport=0\nZelBitBtnGestioneEffetti=0\nZelBitBtnListini=0\n"
           "ZelBitBtnEtichette=0\nZelBitBtnOrdiniFornitori=0\nZelBitBtnBanche=0\nZelBitBtnAgenti=0\n"
           "ZelBitBtnSpedizioni=0\nZelBitBtnManuale=0\nZelBitBtnLezioni=0\n";
}

TEST_F(ProgramFolder, SplashStaysUpAtLeastThreeSeconds) {
    // durata is the milliseconds start-up takes, attesa the sleep expected after it, with -1
    // meaning that Dormi is not called. 1200 leaves 3000 - 1200 = 1800 to wait; at 3000 and above
    // nothing is left.
    struct Caso {
        std::int64_t durata, attesa;
    };
    for (Caso c : {Caso{1200, 1800}, Caso{3000, -1}, Caso{4500, -1}}) {
        std::int64_t ora = 5000;
        std::int64_t dormito = -1;
        TAvvio avvio;
        avvio.OraMs = [&] { return ora; };
        avvio.Dormi = [&](std::int64_t ms) { dormito = ms; };
        // Creating a shared form moves the fake clock, which puts the work between the moment the
        // splash appears and the moment the time is measured.
        avvio.FormeCondivise.push_back([&](TApplication&) { ora += c.durata; });
        avvio.EseguiCiclo = false;
        avvisi.clear();
        AnswerDialogs(2);  // the cash-register drivers are not on this machine
        TFormMain* m = AvvioProgramma(app, avvio);
        EXPECT_EQ(dormito, c.attesa) << c.durata;
        EXPECT_EQ(avvisi, (std::vector<std::string>{"W32SLM1.DLL non trovata !", "W32SLS1.DLL non trovata !"}));
        EXPECT_EQ(app.Title(), "Zelvora");
        ASSERT_NE(m, nullptr);
        EXPECT_EQ(app.MainForm(), m);
        EXPECT_EQ(app.FindComponent("Splash"), nullptr);
        m->Free();
    }
}

#ifdef ZEL_SERIAL_DRIVER
TEST_F(ProgramFolder, DriversBesideTheProgramLoadWithoutWarning) {
    // Both names present: no warning; one of them missing: its warning only.
    fs::copy_file(ZEL_SERIAL_DRIVER, dir / "W32SLM1.DLL");
    fs::copy_file(ZEL_SERIAL_DRIVER, dir / "W32SLS1.DLL");
    avvisi.clear();
    EXPECT_TRUE(ControllaDLL("W32SLM1.DLL"));
    EXPECT_TRUE(ControllaDLL("W32SLS1.DLL"));
    EXPECT_TRUE(avvisi.empty());
    // A copy that loaded a moment ago is reported missing once deleted, so the check looks at the
    // folder on each call and keeps no earlier answer.
    fs::remove(dir / "W32SLS1.DLL");
    AnswerDialogs(1);
    EXPECT_FALSE(ControllaDLL("W32SLS1.DLL"));
    EXPECT_EQ(avvisi, std::vector<std::string>{"W32SLS1.DLL non trovata !"});
}
#endif

TEST_F(MainWindow, WithoutToolBarSectionAllButtonsInSixBars) {
    Crea();
    Mostra();
    EXPECT_EQ(Visibili(), 23);
    // Buttons per bar, 23 in all, each 42 wide. The bars stand side by side from 11 on, so they
    // end at 11 + 966 = 977, and 12 more on the right make the client width of 989.
    const int attese[] = {4, 3, 2, 6, 6, 2};
    int left = 11;
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(main->Barre[i]->Width(), attese[i] * 42) << main->Barre[i]->Name();
        EXPECT_EQ(main->Barre[i]->Left(), left);
        left += attese[i] * 42;
    }
    EXPECT_EQ(main->ClientWidth(), 989);
    EXPECT_EQ(main->ClientHeight(), 22 + 42 + 47);
    EXPECT_TRUE(Voce("BtnBackup")->Checked());
    EXPECT_EQ(main->TT1->Left(), 989 - 24);
    // A hidden bar takes no room: the Help bar's two buttons off.
    WriteIni("[ToolBar]\nZelBitBtnManuale=0\nZelBitBtnLezioni=0\n");
    // FormResize reads the settings again, so the changed file takes effect without a new window;
    // two buttons of 42 account for the 84 that go.
    main->FormResize();
    EXPECT_FALSE(main->Barre[5]->Visible());
    EXPECT_EQ(main->ClientWidth(), 989 - 84);
}

// The toolbar buttons take their faces from the program's pictures and the menus
// their small pictures from the strip MinMenu.zel, cut into squares as high as it.
TEST_F(MainWindow, TheButtonsAndTheMenusTakeTheirPicturesFromTheProgramsFolder) {
    Crea();
    for (ZelBitBtn* b : main->Pulsanti) EXPECT_FALSE(b->AnimGlyph().Empty()) << b->Name();
    const TBitmap strip = TBitmap::LoadFromFile(CartellaRisorse() + "MinMenu.zel");
    ASSERT_GT(main->ImageList1->Count(), 0);
    EXPECT_EQ(main->ImageList1->Count(), strip.Width() / strip.Height());
    EXPECT_EQ(main->ImageList1->Width(), strip.Height());
    // A strip that is not there leaves the list as it was.
    CaricaStripImmagini(CartellaRisorse() + "Manca.zel", *main->ImageList1);
    EXPECT_EQ(main->ImageList1->Count(), strip.Width() / strip.Height());
    ZelBitBtn b(nullptr);
    EXPECT_THROW(CaricaGlifoBottone(b, "Manca"), std::exception);
}

TEST_F(MainWindow, ConfigurationMenuKeepsBetweenEightAndSeventeen) {
    // One click on voce with visibili buttons showing; accettato tells whether the change may
    // stand. Hiding Backup would take 8 to 7 and is refused, 9 to 8 passes; showing Lezioni would
    // take 17 to 18 and is refused, 16 to 17 passes.
    struct Caso {
        int visibili;
        std::string voce;
        bool accettato;
    };
    // The first n buttons visible, the rest hidden.
    for (Caso c : {Caso{8, "BtnBackup", false}, Caso{9, "BtnBackup", true}, Caso{17, "BtnLezioni", false},
                   Caso{16, "BtnLezioni", true}}) {
        std::string ini = "[ToolBar]\n";
        for (int i = 0; i < 23; ++i)
            ini += "ZelBitBtn" + std::string(kNomi[i]) + "=" + (i < c.visibili ? "1" : "0") + "\n";
        WriteIni(ini);
        Crea();
        Mostra();
        ASSERT_EQ(Visibili(), c.visibili);
        TMenuItem* it = Voce(c.voce);
        const bool prima = it->Checked();
        it->Click();  // auto-check toggles, then the handler runs
        zel::ini::TIniFile f((dir / "Zelvora.ini").string());
        // The previous state is the default, so an accepted change must really be in the file to
        // read as !prima. "ZelBit" + "BtnBackup" gives the button's key.
        const bool scritto = f.ReadBool("ToolBar", "ZelBit" + c.voce, prima);
        if (c.accettato) {
            EXPECT_EQ(it->Checked(), !prima) << c.visibili;
            EXPECT_EQ(scritto, !prima);
            EXPECT_EQ(Visibili(), c.visibili + (prima ? -1 : 1));
        } else {
            // A refused click undoes the automatic toggle: check mark, file and button all keep
            // their earlier state.
            EXPECT_EQ(it->Checked(), prima) << c.visibili;
            EXPECT_EQ(scritto, prima);
            EXPECT_EQ(Visibili(), c.visibili);
        }
        main->Free();
    }
}

TEST_F(MainWindow, DefaultButtonsLeaveTwelve) {
    Crea();
    Mostra();
    ASSERT_EQ(Visibili(), 23);
    dynamic_cast<TMenuItem*>(main->FindComponent("Pulsantipredefiniti1"))->Click();
    EXPECT_EQ(NomiVisibili(), (std::vector<std::string>{"Backup", "Ripristino", "PrimaNota", "SchedeContabili",
                                                        "Scadenzario", "DocumentiAccompagnatori", "Articoli",
                                                        "CaricoMerci", "Statistiche", "Clienti", "Fornitori",
                                                        "Rubrica"}));
    EXPECT_EQ(main->ClientWidth(), 11 + 12 * 42 + 12);
    EXPECT_FALSE(Voce("BtnListini")->Checked());
}

TEST_F(MainWindow, MaximizedShowsHiddenButtonsWhileSlotsRemain) {
    struct Caso {
        int schermo;
        int visibili;
    };
    // With the margins of 11 and 12, eighteen buttons need 779 and a nineteenth would need 821, so
    // an 800 screen stops at 18; 1280 has room for all 23.
    for (Caso c : {Caso{1280, 23}, Caso{800, 18}}) {
        app.Screen().SetMetrics(c.schermo, 600, {0, 0, c.schermo, 560});
        WriteIni(Predefiniti());
        Crea();
        Mostra();
        ASSERT_EQ(Visibili(), 12);
        main->MaxBtnClick();
        EXPECT_EQ(main->WindowState(), wsMaximized);
        EXPECT_EQ(Visibili(), c.visibili) << c.schermo;
        if (c.schermo == 800) {
            // The first six hidden ones in creation order.
            for (const char* n : {"Manutenzione", "TuttiReport", "GestioneEffetti", "Listini", "Etichette",
                                  "OrdiniFornitori"})
                EXPECT_TRUE(main->Pulsante(std::string("ZelBitBtn") + n)->Visible()) << n;
            EXPECT_FALSE(main->Pulsante("ZelBitBtnBanche")->Visible());
        }
        // Restoring reloads the configured set.
        main->MaxBtnClick();
        EXPECT_EQ(Visibili(), 12);
        main->Free();
    }
}

// ---- automatic backup at close

struct FakeBackup : TForm, IAutoBackup {
    using TForm::TForm;
    void Autobackup() override { ++runs; }
    // Static because the window is made by the factory and the test has no pointer to it; reset
    // before each row.
    static inline int runs = 0;
};

TEST_F(MainWindow, AutomaticBackupAtClose) {
    // quanti backups, the newest piuRecente days old; cancella says whether the oldest must go,
    // backup whether a new one is made. Eleven files lose the oldest and ten do not; a newest of 8
    // days, or none at all, calls for a backup, one of 6.9 days does not.
    struct Caso {
        int quanti;
        double piuRecente;
        bool cancella, backup;
    };
    registrate.push_back("TFBackup");
    RegistraFinestra("TFBackup", [](TComponent* o) { return new FakeBackup(o); });
    Crea();
    const fs::path bk = main->VarGlob()->AutoBackupDir();
    for (Caso c : {Caso{11, 8, true, true}, Caso{10, 8, false, true}, Caso{3, 6.9, false, false}, Caso{0, 0, false, true}}) {
        fs::remove_all(bk);
        fs::create_directories(bk);
        const auto ora = fs::file_time_type::clock::now();
        for (int i = 0; i < c.quanti; ++i) {
            const fs::path p = bk / ("BACKUP_" + std::to_string(i) + ".zip");
            std::ofstream(p) << "x";
            // File i is i days older than the newest, so the highest number is the oldest: with
            // eleven files BACKUP_10 is 18 days old.
            const double giorni = c.piuRecente + i;
            fs::last_write_time(p, ora - std::chrono::duration_cast<fs::file_time_type::duration>(
                                             std::chrono::duration<double, std::ratio<86400>>(giorni)));
        }
        // In the row of ten it would be an eleventh file, and in the row of none a fresh one;
        // neither may change the outcome.
        std::ofstream(bk / "altro.txt") << "x";  // not a backup
        FakeBackup::runs = 0;
        main->BackupAutomaticoChiusura();
        EXPECT_EQ(FakeBackup::runs, c.backup ? 1 : 0) << c.quanti << " " << c.piuRecente;
        if (c.quanti > 0)
            EXPECT_EQ(fs::exists(bk / ("BACKUP_" + std::to_string(c.quanti - 1) + ".zip")), !c.cancella) << c.quanti;
    }
}

// ---- dispatcher

TEST_F(MainWindow, DispatcherNamesAndUnregisteredWindows) {
    // Compared name by name and in order, so a command added to or moved in the dispatcher has to
    // be changed here too.
    const std::vector<std::string_view> attesi = {
        "FBackup", "FRipristino", "FManutenzione", "FTuttiReport", "FAggiornamenti", "FFine", "FPrimaNota",
        "FSchedeContabili", "FScadenzario", "FRegistriIva", "FRegistriIvaAnnuale", "FCespiti", "FRatei",
        "FChiusura", "FApertura", "FBilanci", "FSelezioneAnno", "FCreaAnno", "FDocumentiAccompagnatori",
        "FFattureDifferite", "FRiepilogoScontrini", "FGestioneEffetti", "FArticoli", "FListini", "FEtichette",
        "FInventario", "FOrdiniFornitori", "FCaricoMerci", "FStatistiche", "FClienti", "FFornitori", "FBanche",
        "FAgenti", "FPagamenti", "FAliquoteIva", "FSpedizioni", "FAspettoMerci", "FValute", "FCausali",
        "FPianoDeiConti", "FCategorie", "FRubrica", "FECOrdini", "FECAgg", "FIntroduzione", "FManuale", "FLezioni",
        "FAssistenza", "FInformazioni", "FRegistratoreCassa", "FRiepilogoCarico", "FProduzione",
        "FImpostazioniMail", "FStampaDocumentoDaA", "FPickOrder", "FZelIntelligence", "FGestioneOrdini"};
    EXPECT_EQ(NomiFinestreDispatcher(), attesi);
    ASSERT_EQ(DescrizioneAzioni().size(), 61u);
    EXPECT_EQ(DescrizioneAzioni()[6].Nome, "PrimaNota");
    // Position 44 carries no name; the rights test skips it when counting the 60 commands.
    EXPECT_EQ(DescrizioneAzioni()[44].Nome, "");
    EXPECT_EQ(DescrizioneAzioni()[60].Nome, "GestioneOrdini");

    std::vector<std::string> url;
    TAmbienteMain amb;
    amb.ApriUrl = [&](const std::string& u) { url.push_back(u); };
    Crea(amb);
    Mostra();
    // Not registered by any subsystem yet, never registered, or compared exactly.
    AnswerDialogs(6);
    main->ApriFinestraNew("FBackup");
    main->ApriFinestraNew("fbackup");
    // An action opens the window named "F" plus its own name, as the warnings below show; these
    // four and the two calls above use up the six answers.
    for (const char* a : {"opAnnuali", "TrasferimentoDaMagazzino", "CatalogoElettronico", "ZelDroid"})
        main->Azione(a)->Execute();
    EXPECT_EQ(avvisi, (std::vector<std::string>{"FBackup non registrata", "fbackup non registrata",
                                                "FopAnnuali non registrata",
                                                "FTrasferimentoDaMagazzino non registrata",
                                                "FCatalogoElettronico non registrata", "FZelDroid non registrata"}));
    EXPECT_EQ(ScriptedModals().Pending(), 0);

    // Registered: created once, shown again; a hidden action still dispatches by name.
    Registra("TFGestioneOrdini");
    // The registry holds the class with a leading T: the dispatcher's FPrimaNota looks for
    // TFPrimaNota.
    Registra("TFPrimaNota");
    main->ApriFinestraNew("FGestioneOrdini");
    TForm* f = IstanzaFinestra("TFGestioneOrdini");
    ASSERT_NE(f, nullptr);
    EXPECT_TRUE(f->Visible());
    f->Hide();
    main->ApriFinestraNew("FGestioneOrdini");
    EXPECT_EQ(IstanzaFinestra("TFGestioneOrdini"), f);
    EXPECT_TRUE(f->Visible());
    main->Pulsante("ZelBitBtnPrimaNota")->Click();
    EXPECT_NE(IstanzaFinestra("TFPrimaNota"), nullptr);
    // A window that freed itself is created anew.
    f->Free();
    EXPECT_EQ(IstanzaFinestra("TFGestioneOrdini"), nullptr);
    main->ApriFinestraNew("FGestioneOrdini");
    EXPECT_NE(IstanzaFinestra("TFGestioneOrdini"), nullptr);

    // The workstation setting picks the production window.
    Registra("TFProduzione");
    Registra("TFProduzione_nuova");
    main->ApriFinestraNew("FProduzione");
    // The setting is read at each call, so one name opens TFProduzione before the switch and
    // TFProduzione_nuova after it, and both stay alive side by side.
    main->VariabiliINI()->SetnuovaProduzione(true);
    main->ApriFinestraNew("FProduzione");
    EXPECT_NE(IstanzaFinestra("TFProduzione"), nullptr);
    EXPECT_NE(IstanzaFinestra("TFProduzione_nuova"), nullptr);
    EXPECT_NE(IstanzaFinestra("TFProduzione"), IstanzaFinestra("TFProduzione_nuova"));

    main->ApriFinestraNew("FLezioni");
    main->ApriFinestraNew("FManuale");
    ASSERT_EQ(url.size(), 2u);
    EXPECT_EQ(url[1], (zel::os::ProgramFolder() / "Manuale.chm").string());  // not in the settings' folder: the installed one
    EXPECT_EQ(app.Screen().Cursor(), crDefault);
}

TEST_F(MainWindow, TheOrdersCommandConnectsThenWaitsForTheWorker) {
    bool connessa = false;
    // PrimaDegliOrdini only stores the callback that opens the window, so the test decides when
    // the worker answers.
    std::vector<std::function<void()>> inAttesa;
    TAmbienteMain amb;
    amb.ConnettiDati = [&] { return connessa; };
    amb.PrimaDegliOrdini = [&](std::function<void()> apri) { inAttesa.push_back(std::move(apri)); };
    Crea(amb);
    Mostra();
    main->ApriFinestraNew("FECOrdini");  // the connection could not open: nothing more
    EXPECT_TRUE(inAttesa.empty());
    connessa = true;
    main->ApriFinestraNew("FECOrdini");
    ASSERT_EQ(inAttesa.size(), 1u);
    EXPECT_EQ(IstanzaFinestra("TFECOrdini"), nullptr) << "not before the worker answered";
    // Registered only now, which works because the class is looked up when the callback runs and
    // not when the command is given.
    Registra("TFECOrdini");
    inAttesa[0]();  // the worker answered
    ASSERT_NE(IstanzaFinestra("TFECOrdini"), nullptr);
    EXPECT_TRUE(IstanzaFinestra("TFECOrdini")->Visible());
}

// ---- rights

TEST(PermessiDaNumero, BitKIsCharacterKPlusOne) {
    EXPECT_EQ(PermessiDaNumero("0"), std::string(64, '0'));
    // Character i is bit i, the lowest first: 64 is 2^6, so its single '1' stands at index 6, and
    // 2^61-1 leaves the last three characters '0'. The largest 64-bit value fills the string; one
    // more is refused along with signs, blanks and letters.
    std::string m = PermessiDaNumero("64");
    EXPECT_EQ(m.find('1'), 6u);
    EXPECT_EQ(m.rfind('1'), 6u);
    EXPECT_EQ(PermessiDaNumero("18446744073709551615"), std::string(64, '1'));
    EXPECT_EQ(PermessiDaNumero("2305843009213693951"), std::string(61, '1') + "000");
    for (const char* bad : {"", "Sql2", "-1", "12a", "18446744073709551616", " 5"})
        EXPECT_THROW(PermessiDaNumero(bad), zel::ConvertError) << bad;
}

TEST_F(MainWindow, RightsMaskFailsClosed) {
    // leggi plays the lookup of the rights: it gives a text, no value for an unknown user, or an
    // exception. The fields after it are what must follow; a pec without a value means that
    // ZelSvc.ini must not be written.
    struct Caso {
        const char* nome;
        std::function<std::optional<std::string>()> leggi;
        int abilitate;  // enabled positions out of the 60 commands (44 aside)
        bool primaNota;
        int avvisi;
        std::optional<bool> pec;  // the certified-mail switch written, if any
    };
    const int tutte = 60 - 2;  // backup and restore are never allowed on a client
    // Mask 64 sets only bit 6, the position of PrimaNota among the actions, hence one command. The
    // full mask 2^61-1 gives 58, as Backup and Ripristino stay off whatever their bits say. A
    // lookup that throws leaves no command enabled and raises one warning.
    const std::vector<Caso> casi = {
        {"2^61-1", [] { return std::optional<std::string>("2305843009213693951"); }, tutte, true, 0, true},
        {"0", [] { return std::optional<std::string>("0"); }, 0, false, 0, false},
        {"64", [] { return std::optional<std::string>("64"); }, 1, true, 0, true},
        {"Sql", [] { return std::optional<std::string>("Sql"); }, tutte, true, 0, std::nullopt},
        {"empty", [] { return std::optional<std::string>(""); }, tutte, true, 0, std::nullopt},
        {"unknown user", [] { return std::optional<std::string>(); }, 0, false, 0, std::nullopt},
        {"not a number", [] { return std::optional<std::string>("tutto"); }, 0, false, 1, std::nullopt},
        {"server error", []() -> std::optional<std::string> { throw std::runtime_error("rete"); }, 0, false, 1,
         std::nullopt},
    };
    Registra("TFClienti");
    for (const Caso& c : casi) {
        // Removed so that a file found after this row was written by this row.
        fs::remove_all(dir / "ZelSvc");
        TAmbienteMain amb;
        amb.LeggiPermessi = [&](const std::string&, const std::string&) { return c.leggi(); };
        Crea(amb);
        avvisi.clear();
        AnswerDialogs(c.avvisi);
        main->CaricaPermessi();
        int abilitate = 0;
        for (int i = 0; i < 61; ++i)
            if (i != 44 && main->Azioni[i]->Enabled()) ++abilitate;
        EXPECT_EQ(abilitate, c.abilitate) << c.nome;
        EXPECT_EQ(main->Azione("PrimaNota")->Enabled(), c.primaNota) << c.nome;
        EXPECT_EQ(main->Pulsante("ZelBitBtnPrimaNota")->Enabled(), c.primaNota) << c.nome;
        EXPECT_EQ(main->Pulsante("ZelBitBtnClienti")->Enabled(), c.abilitate == tutte) << c.nome;
        EXPECT_FALSE(main->Azione("Backup")->Enabled());
        EXPECT_FALSE(main->Azione("Ripristino")->Enabled());
        EXPECT_EQ(static_cast<int>(avvisi.size()), c.avvisi) << c.nome;
        if (c.avvisi) EXPECT_EQ(avvisi[0], "Errore in CaricaPermessi:");
        const fs::path svc = dir / "ZelSvc/Conf/ZelSvc.ini";
        EXPECT_EQ(fs::exists(svc), c.pec.has_value()) << c.nome;
        if (c.pec) {
            zel::ini::TIniFile f(svc.string());
            // The default is the opposite of what is expected, so a missing key fails the check.
            EXPECT_EQ(f.ReadBool("SdiViaPec", "Az1.Enabled", !*c.pec), *c.pec) << c.nome;
        }
        // A disabled action does not dispatch.
        EXPECT_EQ(main->Azione("Clienti")->Execute(), c.abilitate == tutte ? true : false) << c.nome;
        main->AbilitaTuttiMenu();
        EXPECT_TRUE(main->Azione("Backup")->Enabled());
        main->Free();
    }
}

TEST_F(MainWindow, ExitQuestion) {
    Crea();
    Mostra();
    for (bool ok : {false, true}) {
        avvisi.clear();
        AnswerDialogs(1, ok);
        bool chiude = false;
        main->FormCloseQuery(chiude);
        EXPECT_EQ(chiude, ok);
        EXPECT_EQ(avvisi, std::vector<std::string>{"Esci da Zelvora ?"});
    }
}

}  // namespace
}  // namespace mainwin

namespace {

using mainwin::ProgramFolder;

// An update left by another workstation: installed only when its signature
// verified (and then the program ends); otherwise the damaged-update warning,
// once: the damaged package is deleted, so the next start is quiet.
TEST_F(ProgramFolder, AggiornamentoAllAvvioSoloConFirmaVerificata) {
    // FAggSize is the 5 bytes that Lascia writes, and the package name carries ZelVers without its
    // dots: 4.21.530 becomes ver421530.
    std::FILE* d = std::fopen((dir / "Res/Data.ini").c_str(), "w");
    std::fputs("[General]\nZelVers=4.21.530\nFAggSize=5\n", d);
    std::fclose(d);
    const std::filesystem::path pacchetto = dir / "Res/ver421530.tar.xz";
    auto Lascia = [&] {
        std::FILE* x = std::fopen(pacchetto.c_str(), "w");
        std::fputs("12345", x);
        std::fclose(x);
    };
    struct Avvio {
        std::vector<std::string> installati, aperti;
        bool terminato = false;
    };
    // One program start: the window looks for the update while it is created, so app.Terminated()
    // is read right after. The callbacks write into r by reference, so the window is freed before
    // r is returned.
    auto Avvia = [&](bool firma) {
        Avvio r;
        zelvora::TAmbienteMain a;
        a.VerificaFirma = [firma](const std::string&) { return firma; };
        a.AvviaInstallatore = [&](const std::string& f) {
            r.installati.push_back(f);
            return true;
        };
        a.ApriUrl = [&](const std::string& u) { r.aperti.push_back(u); };
        avvisi.clear();
        AnswerDialogs(1);
        zelvora::TFormMain* m = app.CreateForm<zelvora::TFormMain>(a);
        r.terminato = app.Terminated();
        m->Free();
        return r;
    };
    Lascia();
    Avvio r = Avvia(false);
    EXPECT_TRUE(r.installati.empty());
    ASSERT_EQ(avvisi.size(), 1u);
    EXPECT_EQ(avvisi[0], "L'aggiornamento scaricato risulta danneggiato avvio il download manuale.");
    EXPECT_FALSE(std::filesystem::exists(pacchetto));
    r = Avvia(false);
    EXPECT_TRUE(avvisi.empty());
    EXPECT_TRUE(r.aperti.empty());
    // The refused package was deleted, so a new one is laid down for the start with a verified
    // signature.
    Lascia();
    r = Avvia(true);
    ASSERT_EQ(r.installati.size(), 1u);
    EXPECT_EQ(r.installati[0], pacchetto.string());
    EXPECT_TRUE(r.terminato);
}

}  // namespace

namespace {

using mainwin::ProgramFolder;

// A client role needs the client connection window: until it is in the program
// the change is refused with the warning and nothing is written.
TEST_F(ProgramFolder, RuoloClientSenzaFinestraDiConnessioneRifiutato) {
    zelvora::TFormMain* m = app.CreateForm<zelvora::TFormMain>(zelvora::TAmbienteMain{});
    AnswerDialogs(1);
    m->VarGlob()->SetTipoLan(zelvora::pcClient);
    ASSERT_EQ(avvisi.size(), 1u);
    EXPECT_EQ(avvisi[0], "FPassaClient non registrata");
    // The file is opened afresh, so this is what was stored and not what the window holds in
    // memory; 0 is also the value read when the key is absent.
    EXPECT_EQ(zel::ini::TIniFile((dir / "Zelvora.ini").string()).ReadInteger("General", "TipoLan", 0), 0);
    m->Free();
}

// A WAN server role opens the database server's ports before the users window
// shows; the role is then written.
TEST_F(ProgramFolder, RuoloServerWanApreLePorteDelServerPrimaDegliUtenti) {
    const std::filesystem::path conf = dir / "fb";
    std::filesystem::create_directories(conf);
    {
        std::ofstream f(conf / "firebird.conf");
        // Two entries are commented out and must become active; the third is set already and has
        // to come through unchanged.
        f << "#RemoteServiceName = gds_db\n#RemoteServicePort = 3050\nDefaultDbCachePages = 2048\n";
    }
    auto leggi = [&] {
        std::ifstream f(conf / "firebird.conf");
        return std::string(std::istreambuf_iterator<char>(f), {});
    };
    zelvora::TAmbienteMain a;
    a.ServerFirebird.CartellaConf = conf.string();
    std::vector<std::string> azioni;
    a.AzioniAdmin = [&](bool condividi, bool togli) {
        azioni.push_back(std::string(condividi ? "condividi" : "") + (togli ? "togli" : ""));
    };
    zelvora::TFormMain* m = app.CreateForm<zelvora::TFormMain>(a);
    std::string allaFinestraUtenti;
    // The users window reads the server's users when it is made: a server that
    // refuses shows its warning first, which this step confirms as well.
    for (int i = 0; i < 3; ++i)
        zel::ui::ScriptedModals().Expect([&](zel::ui::TForm& f) {
            if (auto* d = dynamic_cast<zelvora::TMsgDlg*>(&f)) {
                d->Ok->Click();
                return;
            }
            // Name and configuration are captured while the users window is open: the file already
            // being changed at that moment proves that the ports come first.
            allaFinestraUtenti = f.Name() + "|" + leggi();
            f.SetModalResult(zel::ui::mrOk);
        });
    m->VarGlob()->SetTipoLan(zelvora::pcServerWan);
    EXPECT_EQ(allaFinestraUtenti,
              "FUserPw|RemoteServiceName = gds_db\nRemoteServicePort = 3050\nDefaultDbCachePages = 2048\n");
    EXPECT_EQ(zel::ini::TIniFile((dir / "Zelvora.ini").string()).ReadInteger("General", "TipoLan", 0),
              static_cast<int>(zelvora::pcServerWan));
    EXPECT_EQ(azioni, std::vector<std::string>{"condividi"}) << "the server's aliases and shares set up";
    // A server left: its shares go.
    for (int i = 0; i < 3; ++i)
        zel::ui::ScriptedModals().Expect([&](zel::ui::TForm& f) {
            if (auto* d = dynamic_cast<zelvora::TMsgDlg*>(&f)) d->Ok->Click();
            else f.SetModalResult(zel::ui::mrOk);
        });
    // Changing from one server role to the other shares again without removing anything; the
    // change to pcSingolo is what adds "togli".
    m->VarGlob()->SetTipoLan(zelvora::pcServer);
    m->VarGlob()->SetTipoLan(zelvora::pcSingolo);
    EXPECT_EQ(azioni, (std::vector<std::string>{"condividi", "condividi", "togli"}));
    m->Free();
}

}  // namespace

namespace {

using mainwin::ProgramFolder;
namespace fs = std::filesystem;

// The import window is not this test's: it records what it was handed and
// reports the import done when told to.
struct ImportaFinto : zel::ui::TForm, zelvora::IImportaTerminale {
    explicit ImportaFinto(zel::ui::TComponent* o) : zel::ui::TForm(o) {}
    // Keeps the callback without calling it, so the import counts as unfinished until the test
    // calls fatto.
    void Importa(zelvora::TTerminale, const std::string& f, std::function<void()> importato) override {
        file.push_back(f);
        fatto = std::move(importato);
    }
    std::vector<std::string> file;
    std::function<void()> fatto;
};

// The main window watches the terminal folder from its creation: the file reaches
// the import window once, on the event loop's timers, and leaves the folder for
// "BK" when the window reports its import done.
TEST_F(ProgramFolder, IlFileDelTerminaleArrivaAllaFinestraDiImportUnaVolta) {
    const fs::path cartella = dir / "Terminale";
    fs::create_directories(cartella);
    WriteIni("[CUSTOM]\nAttivo=1\nDirectory=" + cartella.string() + "\nFile=\n");
    auto timer = std::make_shared<zel::ui::VirtualTimerService>();
    // Set before the main window is created, because the watch on the folder starts with it; from
    // here the test moves the time.
    app.SetTimerService(timer);
    zelvora::RegistraFinestra("TFImportaTerminale", [](zel::ui::TComponent* o) -> zel::ui::TForm* { return new ImportaFinto(o); });
    zelvora::TFormMain* m = app.CreateForm<zelvora::TFormMain>(zelvora::TAmbienteMain{});
    std::FILE* f = std::fopen((cartella / "lettura.txt").c_str(), "w");
    std::fputs("8001234567890;3\n", f);
    std::fclose(f);
    timer->Advance(2000);
    auto* w = dynamic_cast<ImportaFinto*>(zelvora::IstanzaFinestra("TFImportaTerminale"));
    ASSERT_NE(w, nullptr);
    ASSERT_EQ(w->file.size(), 1u);
    EXPECT_EQ(fs::path(w->file[0]), cartella / "lettura.txt");
    EXPECT_TRUE(w->Visible());
    // More time passes with the file still in place: it was offered already, so it must not be
    // handed over again.
    timer->Advance(5000);
    EXPECT_EQ(w->file.size(), 1u);
    EXPECT_TRUE(fs::exists(cartella / "lettura.txt")) << "not imported yet";
    fs::create_directories(cartella / "BK");
    // A file of the same name from an earlier import: it must not be overwritten, so the new one
    // arrives as "lettura (2).txt".
    std::ofstream(cartella / "BK" / "lettura.txt") << "importato ieri";
    ASSERT_TRUE(w->fatto);
    w->fatto();
    EXPECT_FALSE(fs::exists(cartella / "lettura.txt"));
    EXPECT_TRUE(fs::exists(cartella / "BK" / "lettura (2).txt"));
    timer->Advance(5000);
    EXPECT_EQ(w->file.size(), 1u) << "the move offers nothing new";
    m->Free();
    // The cleanup in MainWindow's TearDown does not run for this fixture, so the factory is
    // removed by hand.
    zelvora::RimuoviFinestra("TFImportaTerminale");
}

}  // namespace
