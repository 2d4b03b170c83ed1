/*
 * Exercises the application extensions one at a time, usually by building a test application,
 * calling OnPrep on the extension and looking at what changed in the configuration, the folders or
 * the log. Where a failure during preparation matters, the extension is registered with Use and
 * the builder is run instead. Expected log lines have the form that the test builder's Lines
 * produces, so their wording and order are part of what is checked. One test runs configuration
 * changes and logging on several threads at once.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <thread>

#include "libs/svcframework/app/Zel.App._Impl.CoreExts.h"
#include "libs/svcframework/app/Zel.Data.h"
#include "libs/svcframework/app/Zel.Data._AppExt.Impl.h"
#include "libs/svcframework/app/Zel.Security.Impl.h"
#include "libs/svcframework/app/tests/AppTestSupport.h"
#include "libs/svcframework/core/Zel.Classes.h"

using namespace Zel::App::Impl_;
using namespace Zel::App::Impl_::CoreExts;
using AppTest::TTempDir;
using AppTest::TTestAppBuilder;

namespace {

void WriteFile(const std::filesystem::path& path, const std::string& text) {
    std::filesystem::create_directories(path.parent_path());
    // The temporary stream is closed at the end of this statement, so the whole text is on disk
    // before the caller goes on.
    std::ofstream(path) << text;
}

// The fixed start of the warning; the expected lines append the rejected text in quotes.
const std::string Warning = "Prevista una coppia \"chiave=valore\" dopo --conf, ma è stato specificato ";

}  // namespace

TEST(PersistConfExtension, CommandLineOptionsFillThePoolAndAreLogged) {
    // Repeated options are joined by a line break, so the two --c-log-x give "1\n2". A --conf text
    // is split at its first equals sign: "a=b=c" sets a to "b=c", while "=b" lacks a key and "a="
    // lacks a value, and both are refused. In the --c- form a single dash stands for a dot and a
    // double dash for a real one, so c-a--b names a-b. A bare --conf counts as the value "1".
    TTestAppBuilder builder({"--c-log-x=1", "--conf=a=b=c", "--c-log-x=2", "--conf==b", "--conf=a=", "--c-a--b=v",
                             "--conf=db.password=hunter2", "--conf=api.token:s3cr3t", "--other=x", "--conf"});
    auto app = builder.Build();
    auto ext = std::make_shared<TIZelAppBuilderPersistConfExtension>();
    ext->OnPrep(app);

    auto pool = app->GetConfig();
    EXPECT_EQ(pool->GetValue("log.x"), "1\n2");
    EXPECT_EQ(pool->GetValue("a"), "b=c");
    EXPECT_EQ(pool->GetValue("a-b"), "v");
    EXPECT_EQ(pool->GetValue("db.password"), "hunter2");
    EXPECT_FALSE(pool->GetValue("other", false));
    EXPECT_EQ(TIZelAppBuilderPersistConfExtension::KeyOfOption("c-log-emitter-file-minLevel"),
              "log.emitter.file.minLevel");

    // Options are handled grouped by name in order of first appearance, which is why a-b comes
    // after every --conf entry although it was given before some of them. Secrets are masked in
    // the warnings too, not just in accepted pairs.
    EXPECT_EQ(builder.Lines(), (std::vector<std::string>{
                                   "app.conf|1|log.x = 1\n2",
                                   "app.conf|1|a = b=c",
                                   "app.conf|3|" + Warning + "\"b\"",
                                   "app.conf|3|" + Warning + "\"a\"",
                                   "app.conf|1|db.password = ********",
                                   "app.conf|3|" + Warning + "\"********\"",
                                   "app.conf|3|" + Warning + "\"1\"",
                                   "app.conf|1|a-b = v",
                               }));

    // Later changes are logged at level 1, secrets masked.
    pool->SetValue("mail.smtpPassword", "pw");
    pool->SetValue("mail.host", "smtp.example");
    auto lines = builder.Lines();
    EXPECT_EQ(lines[lines.size() - 2], "app.conf|1|mail.smtpPassword = ********");
    EXPECT_EQ(lines.back(), "app.conf|1|mail.host = smtp.example");
}

TEST(PersistConfExtension, LoadsAFolderTreeRelativeToTheWorkspace) {
    TTempDir ws;
    WriteFile(ws.Path() / "conf" / "a.json", R"({"k": {"a": "1"}, "secret": "x"})");
    // The upper-case extension and the subfolder must both be accepted, while the .txt file beside
    // them is skipped.
    WriteFile(ws.Path() / "conf" / "sub" / "b.JSON", R"({"k": {"b": 2}})");
    WriteFile(ws.Path() / "conf" / "c.txt", R"({"k": {"c": 3}})");
    TTestAppBuilder builder;
    auto app = builder.Build();
    app->SetWorkspaceDir(ws.Path().string());
    app->GetConfig()->SetValue("log.source.app.minLevel", "-1");  // let the DIAG lines of the loads through
    auto ext = std::make_shared<TIZelAppBuilderPersistConfExtension>();
    // A relative path is resolved against the workspace during OnPrep, so the workspace has to be
    // set before; afterwards GetPath returns the full path.
    ext->SetPath("conf");
    ext->OnPrep(app);

    EXPECT_EQ(ext->GetPath(), ws.File("conf"));
    EXPECT_EQ(app->GetConfig()->GetValue("k.a"), "1");
    EXPECT_EQ(app->GetConfig()->GetValue("k.b"), "2");
    EXPECT_FALSE(app->GetConfig()->GetValue("k.c", false));
    auto lines = builder.Lines();
    EXPECT_EQ(lines.front(), "app.conf|1|Caricamento configurazione da " + ws.File("conf"));
    EXPECT_NE(std::find(lines.begin(), lines.end(), "app.conf|255|k.a = 1"), lines.end());
    EXPECT_NE(std::find(lines.begin(), lines.end(), "app.conf|255|secret = ********"), lines.end());

    // A path that is neither file nor folder is ignored.
    auto quiet = std::make_shared<TIZelAppBuilderPersistConfExtension>();
    quiet->SetPath("missing");
    EXPECT_NO_THROW(quiet->OnPrep(builder.Build()));
}

TEST(PersistConfExtension, BadConfFromFilesFailThePreparation) {
    TTempDir dir;
    WriteFile(dir.Path() / "null.json", R"({"before": "1", "n": null})");
    struct Row {
        std::string file;
        bool missing;
    };
    // Both files make the preparation fail, but at different points: the first cannot be opened,
    // the second opens and fails on its null member.
    for (const Row& row : {Row{dir.File("none.json"), true}, Row{dir.File("null.json"), false}}) {
        SCOPED_TRACE(row.file);
        std::string journal;
        auto builder = std::make_shared<TTestAppBuilder>(std::vector<std::string>{"--conf-from=" + row.file});
        builder->Use(std::make_shared<TIZelAppBuilderPersistConfExtension>());
        Zel::App::Core_::TRZelAppRunOptions options;
        // Stays unused in both cases: when preparation throws, OnFinalize must not run, so the
        // journal is expected to be empty.
        options.OnFinalize = [&](const IZelAppPtr&, std::exception_ptr&) { journal += "fin"; };
        if (row.missing)
            EXPECT_THROW(builder->Run(options), Zel::Classes::EFOpenError);
        else
            EXPECT_THROW(builder->Run(options), nlohmann::json::exception);
        EXPECT_EQ(journal, "");
        EXPECT_EQ(builder->Logged("app.conf|3|File di configurazione inesistente o inaccessibile: " + row.file),
                  row.missing);
        if (!row.missing) {
            // What was read ahead of the null has already reached the pool and is not rolled back.
            EXPECT_EQ(builder->LastApp->GetConfig()->GetValue("before"), "1");
        }
    }
}

// The change logger logs through the root logger while other threads log
// through it and its filter reads the pool: no lock-order inversion.
TEST(PersistConfExtension, ChangeLoggerAndLoggingThreadsDoNotDeadlock) {
    TTestAppBuilder builder;
    auto app = builder.Build();
    // The test keeps no reference to the extension, so the logging of changes has to go on without
    // one, as the last check confirms.
    std::make_shared<TIZelAppBuilderPersistConfExtension>()->OnPrep(app);
    auto pool = app->GetConfig();
    // A handler that reads the pool and logs from inside the change.
    pool->GetOnUpdate()->Subscribe([&](const std::string& key, const std::string&, const std::string&) {
        // Handlers run before the new value is stored, so the read here gives the value being
        // replaced.
        app->GetLogger()->GetSubLogger("probe")->LogDebug("%s was %s", {key, pool->GetValue(key, "")});
    });
    std::atomic<bool> stop = false;
    std::thread logger([&] {
        auto log = app->GetLogger()->GetSubLogger("worker");
        while (!stop) log->LogInformation("tick");
    });
    std::thread writer([&] {
        auto section = pool->Select("log");
        // These keys set the minimum levels that log filtering reads, so each write meets a filter
        // that may be reading the pool on the logger thread.
        for (int i = 0; i < 200; ++i) section->SetValue("source.app.worker.minLevel", std::to_string(i % 3));
    });
    for (int i = 0; i < 200; ++i) pool->SetValue("log.emitter.memory.minLevel", std::to_string(i % 2));
    writer.join();
    // The logger thread must keep running until both sources of changes are finished, or the locks
    // would no longer be contended.
    stop = true;
    logger.join();
    EXPECT_TRUE(builder.Logged("app.conf|1|log.emitter.memory.minLevel = "));
}

TEST(FolderExtensions, DebugDaemonAndPersistedLogs) {
    TTestAppBuilder builder;
    auto app = builder.Build();
    const std::filesystem::path bin(app->GetRunningBinDir());
    // Each extension overwrites the workspace folder, so the order of the OnPrep calls decides:
    // the daemon one names it after the application id, then the debug one replaces it and sets
    // the temporary folder as well.
    std::make_shared<TIZelAppBuilderDaemonModeExtension>()->OnPrep(app);
    EXPECT_EQ(app->GetWorkspaceDir(), (bin / "ZelTest").string());
    std::make_shared<TIZelAppBuilderDebugExtension>()->OnPrep(app);
    EXPECT_EQ(app->GetWorkspaceDir(), (bin / "_debug-ws").string());
    EXPECT_EQ(app->GetTempDir(), (bin / "_debug-temp").string());

    TTempDir ws;
    app->SetWorkspaceDir(ws.Path().string());
    auto logs = std::make_shared<TIZelAppBuilderPersistLogsExtension>();
    // The defaults are 100 * 1024 * 1024 and 1024 * 1024.
    EXPECT_EQ(logs->EmitterOptions().CompressedThreshold, 104857600u);
    EXPECT_EQ(logs->EmitterOptions().UncompressedThreshold, 1048576u);
    // The archive path is built from the workspace folder, so that folder has to be set before
    // this call.
    logs->OnPrep(app);
    EXPECT_EQ(logs->EmitterOptions().FilePath, ws.File("zel_svc_app_tests.logz"));
    app->GetLogger()->LogInformation("kept");
    app->GetRootLogger()->RegisterEmitter("file", nullptr);  // closes the archive before the folder goes
    // Both the builder and the test hold the application. Since ws was declared after app it would
    // be destroyed first, so the references are dropped by hand while the folder still exists.
    builder.LastApp.reset();
    app.reset();
    EXPECT_TRUE(std::filesystem::exists(ws.File("zel_svc_app_tests.logz~")) ||
                std::filesystem::exists(ws.File("zel_svc_app_tests.logz")));
    std::filesystem::remove_all(bin / "_debug-temp");
}

TEST(DataExtension, DriverLinksNameTheClientLibrary) {
    TIZelAppDataExtension data;
    try {
        data.LinkFB3("/nonexistent/libfbclient.so");
        FAIL();
    } catch (const Zel::Data::EZelDataException& e) {
        EXPECT_STREQ(e.what(), "Impossibile trovare la libreria per FB3 in /nonexistent/libfbclient.so");
    }
    EXPECT_THROW(data.LinkFB25Client("/tmp"), Zel::Data::EZelDataException);  // a folder
    // A failed link leaves the driver's path empty.
    EXPECT_EQ(data.GetFB3()->GetLibPath(), "");

    const std::string lib = Zel::Data::AppExt_::Impl::ZelSystemFirebirdClientLibrary();
    // The remaining checks need a client library installed on the machine, so the test stops here
    // without one.
    ASSERT_FALSE(lib.empty());
    data.LinkFB3(lib);
    data.LinkFB25Embedded(lib);
    EXPECT_EQ(data.GetFB3()->GetLibPath(), lib);
    EXPECT_EQ(data.GetFB25Embedded()->GetDriverID(), "FB25E");
    // The driver can be asked for its id although linking its library failed above.
    EXPECT_EQ(data.GetFB25Client()->GetDriverID(), "FB25");
    try {
        data.LinkIBToGo(lib);
        FAIL();
    } catch (const Zel::SysUtils::ENotImplemented& e) {
        EXPECT_STREQ(e.what(), "TIZelAppDataExtension.LinkIBToGo");
    }
}

TEST(SecureBlackboxExtension, ValidatorHoldsTheSystemTrustStore) {
    TTestAppBuilder builder;
    std::make_shared<TIZelAppBuilderSecureBlackboxExtension>()->OnPrep(builder.Build());
    // The validator is reached through a free function and not through the application, which is
    // already gone by now unless something else holds it.
    EXPECT_NE(Zel::Security::Impl::GetCertificateValidator().GetStore(), nullptr);
}
