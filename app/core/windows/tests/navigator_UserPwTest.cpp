// The rights editor: masks that cannot be read grant nothing, the certified-mail
// switch is written both ways, and the users window over the database server's
// real user store.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>

#include "app/core/windows/S_UserPw.h"
#include "mainwin_Fixture.h"
#include "platform/ini/IniFile.h"
#include "testing/FirebirdServer.h"

namespace {

using namespace zelvora;
using zel::ui::ScriptedModals;

TEST(navigatorRights, MaskTextsThatCannotBeReadGrantNothing) {
    struct Caso {
        const char* testo;
        std::optional<std::uint64_t> maschera;
    } casi[] = {
        {"2305843009213693951", TuttiIPermessi},
        {"0", 0},
        {"18446744073709551615", UINT64_MAX},
        {"18446744073709551616", std::nullopt},  // beyond 64 bits
        {"", std::nullopt},
        {"Sql", std::nullopt},
        {" 12", std::nullopt},
        {"-1", std::nullopt},
    };
    for (const Caso& c : casi) {
        EXPECT_EQ(MascheraDaTesto(c.testo), c.maschera) << c.testo;
        EXPECT_EQ(MascheraLeggibile(c.testo), c.maschera.value_or(0)) << c.testo;
    }
    EXPECT_EQ(std::to_string(TuttiIPermessi), "2305843009213693951");
}

TEST(navigatorRights, CheckListItemsSkipTheReservedPositionAndKeepItsBit) {
    zel::ui::TApplication app;
    TCheckListPermessi l(nullptr);
    for (const std::string& v : VociPermessi()) l.Add(v);
    ASSERT_EQ(l.Count(), NumeroPermessi - 1);
    EXPECT_EQ(l.Items(43), "Guida in linea");
    EXPECT_EQ(l.Items(44), "Lezioni");
    EXPECT_EQ(BitDiVoce(44), 45);
    l.SetValue(TuttiIPermessi);
    l.SetChecked(44, false);  // "Lezioni"
    EXPECT_EQ(l.Value(), TuttiIPermessi & ~(std::uint64_t{1} << 45));
    l.SetAll(false);
    EXPECT_EQ(l.Value(), std::uint64_t{1} << PermessoRiservato) << "the reserved bit stays as stored";
}

// The user window's frame is titled by its mode, as its heading is.
TEST(navigatorRights, TheUserWindowIsTitledByItsMode) {
    zel::ui::TApplication app;
    auto* u = new TFUtente(nullptr, {});
    for (const auto& [modo, titolo] : {std::pair{1, "Modifica Utente"}, {2, "Aggiungi Utente"}, {3, "Cancella Utente"}}) {
        u->SetModalita(modo);
        EXPECT_EQ(u->Caption(), titolo);
        EXPECT_EQ(u->Titolo->Caption(), titolo);
    }
    u->Free();
}

// "All rights" is one bit per main-window action the list stands for.
TEST(navigatorRights, EveryRightIsOneBitPerActionOfTheList) {
    zel::ui::TApplication app;
    struct Caso {
        int voci;
        std::uint64_t tutti;
    } casi[] = {{20, 1048575}, {44, (std::uint64_t{1} << 44) - 1}, {45, (std::uint64_t{1} << 46) - 1},
                {NumeroPermessi - 1, TuttiIPermessi}};
    for (const Caso& c : casi) {
        auto* u = new TFUtente(nullptr, {});
        for (int i = 0; i < c.voci; ++i) u->cxPermessi->Add(VociPermessi()[static_cast<std::size_t>(i)]);
        u->SetModalita(2);
        EXPECT_EQ(u->cxPermessi->Value(), c.tutti) << c.voci;
        EXPECT_TRUE(u->cxSeleziona->Checked());
        u->Free();
    }
}

TEST(navigatorRights, TheCertifiedMailSwitchIsWrittenBothWays) {
    const std::string file = ::testing::TempDir() + "navigator_pec_" + std::to_string(::getpid()) + "/Conf/ZelSvc.ini";
    ScriviPecAzienda(file, 3, false);
    EXPECT_FALSE(zel::ini::TIniFile(file).ReadBool("SdiViaPec", "Az3.Enabled", true));
    ScriviPecAzienda(file, 3, true);
    EXPECT_TRUE(zel::ini::TIniFile(file).ReadBool("SdiViaPec", "Az3.Enabled", false));
    std::filesystem::remove_all(std::filesystem::path(file).parent_path().parent_path());
}

// The server's user store, with a record of the calls that reach it.
struct Registro {
    std::vector<std::string> chiamate;
    std::vector<zel::db::UserChange> modifiche;
};

class ServizioRegistrato : public IServizioUtenti {
public:
    ServizioRegistrato(std::shared_ptr<IServizioUtenti> s, Registro& r) : s_(std::move(s)), r_(r) {}
    std::vector<zel::db::UserInfo> Users() override {
        r_.chiamate.push_back("Users");
        return s_->Users();
    }
    void AddUser(const zel::db::UserInfo& u) override {
        r_.chiamate.push_back("Add " + u.name);
        s_->AddUser(u);
    }
    void ModifyUser(const zel::db::UserChange& c) override {
        r_.chiamate.push_back("Modify " + c.name);
        r_.modifiche.push_back(c);
        s_->ModifyUser(c);
    }
    void DeleteUser(const std::string& n) override {
        r_.chiamate.push_back("Delete " + n);
        s_->DeleteUser(n);
    }

private:
    std::shared_ptr<IServizioUtenti> s_;
    Registro& r_;
};

class navigatorUserPwTest : public mainwin::ProgramFolder {
protected:
    void SetUp() override {
        ProgramFolder::SetUp();
        const auto& srv = zel::testing::FirebirdServer();
        if (!srv.reachable) return;
        zel::db::ServiceParams p;
        p.server = srv.server;
        p.user = srv.user;
        p.password = srv.password;
        reale = ServizioUtentiFirebird(p);
        servizio = [this] { return std::make_shared<ServizioRegistrato>(reale(), registro); };
        utente = "NAVTEST" + std::to_string(::getpid());
    }
    void TearDown() override {
        if (reale) {
            try {
                reale()->DeleteUser(utente);
            } catch (...) {
            }
        }
        ProgramFolder::TearDown();
    }
    std::optional<std::string> FirstName(const std::string& nome) {
        for (const auto& u : reale()->Users())
            if (u.name == nome) return u.firstName;
        return std::nullopt;
    }
    bool Seleziona(TFUserPw& f, const std::string& nome) {
        return f.Utenti.Locate("User_name", zel::db::Value(nome));
    }
    CServizioUtenti reale, servizio;
    Registro registro;
    std::string utente;
};

TEST_F(navigatorUserPwTest, ANewUserGetsEveryRightAndPasswordsAreNeverShown) {
    ZEL_REQUIRE_FIREBIRD_SERVER();
    auto* f = zel::ui::CreateForm<TFUserPw>(&app, servizio);
    ScriptedModals().Expect([this](zel::ui::TForm& form) {
        auto& u = dynamic_cast<TFUtente&>(form);
        EXPECT_EQ(u.Titolo->Caption(), "Aggiungi Utente");
        EXPECT_EQ(u.Caption(), "Aggiungi Utente") << "the frame's title too";
        EXPECT_EQ(u.cxPermessi->Value(), TuttiIPermessi);
        u.cxUtente->SetText(utente);
        u.cxPassword->SetText("Segreta1");
        u.Ok->Click();
    });
    AnswerDialogs(1);
    f->cxAggiungi->Click();
    EXPECT_EQ(avvisi, std::vector<std::string>{"Utente aggiunto con successo !"});
    EXPECT_EQ(FirstName(utente), "2305843009213693951");
    ASSERT_TRUE(Seleziona(*f, utente)) << "the list is read again";
    EXPECT_EQ(f->Utenti.FieldByName("passwd").AsString(), "*********");
    f->Utenti.First();
    while (!f->Utenti.Eof()) {
        EXPECT_EQ(f->Utenti.FieldByName("passwd").AsString(), "*********");
        f->Utenti.Next();
    }
    delete f;
}

TEST_F(navigatorUserPwTest, ModifyingWithTheAsterisksKeepsThePasswordAndWritesTheRights) {
    ZEL_REQUIRE_FIREBIRD_SERVER();
    zel::db::UserInfo u;
    u.name = utente;
    u.password = "Segreta1";
    u.firstName = "abc";  // no usable mask
    reale()->AddUser(u);
    auto* f = zel::ui::CreateForm<TFUserPw>(&app, servizio);
    ASSERT_TRUE(Seleziona(*f, utente));
    EXPECT_EQ(f->TestoPermessi("abc"), "") << "a mask that cannot be read shows no right";
    ScriptedModals().Expect([](zel::ui::TForm& form) {
        auto& w = dynamic_cast<TFUtente&>(form);
        EXPECT_EQ(w.Titolo->Caption(), "Modifica Utente");
        EXPECT_EQ(w.cxPassword->Text(), "*********");
        EXPECT_EQ(w.cxPermessi->Value(), 0u) << "and grants none";
        w.cxPermessi->SetChecked(0, true);  // "Backup archivi"
        w.cxPermessi->SetChecked(6, true);  // "Prima Nota"
        w.Ok->Click();
    });
    AnswerDialogs(1);
    f->cxModifica->Click();
    EXPECT_EQ(avvisi, std::vector<std::string>{"Utente modificato con successo !"});
    ASSERT_EQ(registro.modifiche.size(), 1u);
    EXPECT_FALSE(registro.modifiche[0].password.has_value()) << "the password is not sent";
    EXPECT_EQ(registro.modifiche[0].firstName, "65");
    EXPECT_EQ(FirstName(utente), "65");
    ASSERT_TRUE(Seleziona(*f, utente));
    EXPECT_EQ(f->TestoPermessi("65"), "Backup archivi;Prima Nota");
    delete f;
}

// The administrator's own password is never changed on the shared test server:
// that one change is recorded here and not passed on.
class ServizioSenzaSysdba : public ServizioRegistrato {
public:
    using ServizioRegistrato::ServizioRegistrato;
    void ModifyUser(const zel::db::UserChange& c) override {
        if (c.name == "SYSDBA") {
            sysdba.push_back(c);
            return;
        }
        ServizioRegistrato::ModifyUser(c);
    }
    static inline std::vector<zel::db::UserChange> sysdba;
};

// A new password of SYSDBA becomes the stored administrator password; another
// user's new password does not, and both are remembered as the last login.
TEST_F(navigatorUserPwTest, OnlySysdbasNewPasswordUpdatesTheStoredOne) {
    ZEL_REQUIRE_FIREBIRD_SERVER();
    zel::db::UserInfo u;
    u.name = utente;
    u.password = "Segreta1";
    u.firstName = "1";
    reale()->AddUser(u);
    ServizioSenzaSysdba::sysdba.clear();
    auto* f = zel::ui::CreateForm<TFUserPw>(
        &app, CServizioUtenti([this] { return std::make_shared<ServizioSenzaSysdba>(reale(), registro); }));
    std::vector<std::string> memorizzate, accessi;
    f->ImpostaPwSYSDBA = [&](const std::string& pw) { memorizzate.push_back(pw); };
    f->RegistraAccesso = [&](const std::string& n, const std::string& pw) { accessi.push_back(n + "/" + pw); };
    for (const std::string nome : {utente, std::string("SYSDBA")}) {
        ASSERT_TRUE(Seleziona(*f, nome));
        ScriptedModals().Expect([&](zel::ui::TForm& form) {
            auto& w = dynamic_cast<TFUtente&>(form);
            w.cxPassword->SetText(" Nuova-" + nome + " ");
            w.Ok->Click();
        });
        AnswerDialogs(1);
        f->cxModifica->Click();
    }
    EXPECT_EQ(avvisi, (std::vector<std::string>{"Utente modificato con successo !", "Utente modificato con successo !"}));
    EXPECT_EQ(memorizzate, std::vector<std::string>{"Nuova-SYSDBA"});
    EXPECT_EQ(accessi, (std::vector<std::string>{utente + "/Nuova-" + utente, "SYSDBA/Nuova-SYSDBA"}));
    ASSERT_EQ(ServizioSenzaSysdba::sysdba.size(), 1u);
    EXPECT_EQ(ServizioSenzaSysdba::sysdba[0].password, std::optional<std::string>("Nuova-SYSDBA"));
    delete f;
}

TEST_F(navigatorUserPwTest, DeletingSysdbaIsRefusedWithoutAskingTheServer) {
    ZEL_REQUIRE_FIREBIRD_SERVER();
    auto* f = zel::ui::CreateForm<TFUserPw>(&app, servizio);
    ASSERT_TRUE(Seleziona(*f, "SYSDBA"));
    registro.chiamate.clear();
    AnswerDialogs(1);
    f->cxCancella->Click();
    EXPECT_EQ(avvisi, std::vector<std::string>{"Non si può cancellare l'utente SYSDBA"});
    EXPECT_TRUE(registro.chiamate.empty());
    EXPECT_EQ(ScriptedModals().Pending(), 0);
    EXPECT_EQ(f->Utente, nullptr) << "the single-user window was not even opened";
    delete f;
}

TEST_F(navigatorUserPwTest, AnUnreachableServerIsReportedWithItsOwnText) {
    zel::db::ServiceParams p;
    p.server = "127.0.0.1/1";  // nothing listens there
    p.password = "x";
    AnswerDialogs(1);
    auto* f = zel::ui::CreateForm<TFUserPw>(&app, ServizioUtentiFirebird(p));
    ASSERT_EQ(avvisi.size(), 1u);
    EXPECT_FALSE(avvisi[0].empty());
    EXPECT_TRUE(f->Utenti.IsEmpty());
    delete f;
}

}  // namespace
