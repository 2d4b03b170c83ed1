// Company list, paths, connection strings and global indexes of the controllers.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "libs/svcframework/app/Zel.App._Impl.h"
#include "ApiTestSupport.h"
#include "service/api/ZelSvc.API.Impl.h"

using namespace ZelSvc::API;
using namespace ZelSvc::API::Impl;
namespace fs = std::filesystem;

namespace {

// ws is declared first and so destroyed last: the folder outlives the log and the app that uses
// it.
struct Companies {
    ApiTest::TempDir ws;
    ApiTest::LogCapture log;
    std::shared_ptr<Zel::App::Impl_::TIZelApp> app = std::make_shared<Zel::App::Impl_::TIZelApp>("ZelSvcU");

    // The params carry no Module and no OnNotify, and the router is null, so these controllers
    // serve only calls that need none of them.
    std::shared_ptr<TIZelSvcModuleController> Controller(const std::string& serverAddr) {
        app->SetWorkspaceDir(ws.path.string());
        TRZelSvcControllerParams p;
        p.App = Zel::App::TRZelApp(app);
        p.ServerAddr = serverAddr;
        p.DbUser = "SYSDBA";
        p.DbPassword = "segreta";
        p.SharesRoot = (ws.path / "shares").string();
        p.ModuleLogger = log.Logger()->GetSubLogger("mods");
        return std::make_shared<TIZelSvcModuleController>(p, nullptr);
    }
    void DataIni(const fs::path& folder) {
        fs::create_directories(folder);
        // The temporary stream closes at the end of this statement, so the file is complete before
        // a controller reads it. The key x is there to be rejected, as it is not a number.
        std::ofstream(folder / "Data.ini") << "[Aziende]\n1=Prima\n2=Seconda\nx=Strana\n";
    }
    std::vector<std::uint32_t> Ids(const std::shared_ptr<Zel::Core::IZelListRO<IZelSvcAzControllerPtr>>& list) {
        std::vector<std::uint32_t> ids;
        // The empty entry becomes 0, a number no company here has, so its place in the list can be
        // compared too.
        for (const auto& az : *list) ids.push_back(az ? az->GetAzId() : 0);
        return ids;
    }
};

}  // namespace

TEST(ControllersTest, LocalModeListsOnlyCompaniesWhoseFolderExistsAndWarnsForTheOthers) {
    Companies c;
    c.DataIni(c.ws.path / "Res");
    // Data.ini lists 1 and 2 but only Az1 gets a folder, so company 2 must drop out with a
    // warning.
    fs::create_directories(c.ws.path / "Az1");
    auto list = c.Controller("")->GetAzList();
    EXPECT_EQ(c.Ids(list), (std::vector<std::uint32_t>{0, 1}));  // the empty entry first
    EXPECT_EQ(list->Get(0), nullptr);
    EXPECT_EQ(c.log.Count(Zel::Logging::ZelLogWarn, "Impossibile trovare l'azienda: " + (c.ws.path / "Az2").string()), 1);
    EXPECT_EQ(c.log.Count(Zel::Logging::ZelLogWarn, "ID azienda non supportato: x"), 1);
    // In local mode the database name is a file path under the company folder, not an alias such
    // as Az2Dati in client mode.
    EXPECT_EQ(list->Get(1)->GetDbName(), (c.ws.path / "Az1" / "Dati" / "Zelvora.fdb").string());
}

TEST(ControllersTest, ClientModeReadsTheServersShareWithoutFolderChecks) {
    Companies c;
    // With SharesRoot at shares and the server srv, the share Az1Res is the folder
    // shares/srv/Az1Res. No company folders are created, yet both companies must be listed.
    c.DataIni(c.ws.path / "shares" / "srv" / "Az1Res");
    auto ctl = c.Controller("srv");
    auto list = ctl->GetAzList();
    EXPECT_EQ(c.Ids(list), (std::vector<std::uint32_t>{0, 1, 2}));
    EXPECT_EQ(c.log.Count(Zel::Logging::ZelLogWarn, "ID azienda non supportato: x"), 1);
    auto az2 = list->Get(2);
    // The key matches in any case but keeps its spelling in the path, so IMG gives Az2IMG.
    EXPECT_EQ(az2->GetAzSub("IMG"), (c.ws.path / "shares" / "srv" / "Az2IMG").string());
    // The whole key must match: Img/In is not img, so it is joined to the company root in the
    // workspace.
    EXPECT_EQ(az2->GetAzSub("Img/In"), (c.ws.path / "Az2" / "Img/In").string());
    EXPECT_EQ(az2->GetDbName(), "Az2Dati");
    EXPECT_EQ(az2->GetDbString(), "Server=srv;User_Name=SYSDBA;Password=segreta;Database=Az2Dati;DriverID=FB");
}

TEST(ControllersTest, NoCompanyIsAnErrorNamingTheDataFile) {
    Companies c;
    EXPECT_THROW(
        {
            try {
                // No Data.ini was written, so the list has no company. The handler checks the
                // message, then rethrows, because EXPECT_THROW must still see the exception leave
                // the block.
                c.Controller("")->GetAzList();
            } catch (const EZelSvcException& e) {
                EXPECT_EQ(e.Message(), "Nessuna azienda definita in " + (c.ws.path / "Res" / "Data.ini").string());
                throw;
            }
        },
        EZelSvcException);
    EXPECT_THROW(c.Controller("localhost")->GetAzList(), EZelSvcException);
}

TEST(ControllersTest, GlobalIndexesJoinLocalNumberAndCompany) {
    Companies c;
    c.DataIni(c.ws.path / "Res");
    fs::create_directories(c.ws.path / "Az1");
    auto ctl = c.Controller("localhost");
    // Built directly, since companies 7 and 8 are not in Data.ini and the index checks depend only
    // on the company number.
    auto az7 = std::make_shared<TIZelSvcAzController>(*ctl, std::make_shared<std::recursive_mutex>(), "/x/Az7", 7);
    auto az8 = std::make_shared<TIZelSvcAzController>(*ctl, std::make_shared<std::recursive_mutex>(), "/x/Az8", 8);
    // 42 × 1000 + 7 = 42007.
    EXPECT_EQ(az7->GlobalizeIndex(std::int32_t{42}), 42007);
    EXPECT_EQ(az7->GlobalizeIndex(std::int64_t{42}), 42007);
    std::int32_t local = 0;
    EXPECT_TRUE(az7->TryLocalizeIndex(std::int32_t{42007}, local));
    EXPECT_EQ(local, 42);
    EXPECT_FALSE(az8->TryLocalizeIndex(std::int32_t{42007}, local));
    // The last three digits of 42007 are 7, not 8, so the call above fails and must leave the
    // earlier 42 in place.
    EXPECT_EQ(local, 42);
    // In C++ -42007 % 1000 is -7, which matches no company number.
    for (auto* az : {az7.get(), az8.get()}) EXPECT_FALSE(az->TryLocalizeIndex(std::int32_t{-42007}, local));
    // Without the throw flag another company's id still yields its local part, 42; with it, the
    // same id raises.
    EXPECT_EQ(az8->LocalizeIndex(std::int64_t{42007}, false), 42);
    EXPECT_THROW(az8->LocalizeIndex(std::int64_t{42007}, true), zel::SysUtils::EArgumentException);
    EXPECT_EQ(az7->GetDbString(), "Server=localhost;User_Name=SYSDBA;Password=segreta;Database=Az7Dati;DriverID=FB");
}

TEST(ControllersTest, AutoTaggedNotifyCarriesTheCompanyTagOnlyDuringTheCall) {
    Companies c;
    auto ctl = c.Controller("");
    std::vector<std::vector<std::string>> seen;
    // A copy, because Params() is read-only; the callback needs a second controller built from the
    // changed copy.
    TRZelSvcControllerParams p = ctl->Params();
    p.OnNotify = [&](const ZelSvc::API::IZelSvcNotificationPtr& n) {
        // The event carries the libs' base type, so the cast is needed to reach the tags.
        seen.push_back(std::dynamic_pointer_cast<Notifications::IZelSvcNotification>(n)->GetTags()->ToArray());
    };
    auto parent = std::make_shared<TIZelSvcModuleController>(p, nullptr);
    TIZelSvcAzController az3(*parent, std::make_shared<std::recursive_mutex>(), "/x/Az3", 3);
    auto tpl = TRZelSvcNotifTemplate::Create(1, "t", "s", "b");
    // The template already has the tag that autoTag adds. The notification must therefore show it
    // twice, and afterwards exactly one must remain: removing every az3 would lose the caller's
    // own.
    tpl.Tags->Add("az3");
    az3.Notify(tpl, true);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0], (std::vector<std::string>{"az3", "az3"}));
    EXPECT_EQ(tpl.Tags->ToArray(), (std::vector<std::string>{"az3"}));
}

TEST(ControllersTest, LoopSettingsOfAPlainModuleAreABadCast) {
    Companies c;
    auto ctl = c.Controller("");
    // Controller() sets no Module, so this covers a controller without any module, not one holding
    // a module that does not loop.
    EXPECT_THROW(ctl->GetLoopInterval(), std::bad_cast);
}
