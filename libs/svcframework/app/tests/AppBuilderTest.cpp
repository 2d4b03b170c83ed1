/*
 * Runs the application builder with fake extensions and checks the order of the phases, the error
 * that Run raises and the log lines left behind. A TFakeExt appends its phases to a journal shared
 * by the test, so one text shows the whole path through a run. Later tests cover the program's
 * callbacks, the values Build fills in and the registration of extensions.
 */
#include <gtest/gtest.h>

// Rows name only the behaviours they change.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

#include <filesystem>
#include <optional>
#include <stdexcept>

#include "libs/svcframework/app/Zel.App.h"
#include "libs/svcframework/app/Zel.App._Impl.CoreExts.h"
#include "libs/svcframework/app/tests/AppTestSupport.h"

using namespace Zel::App;
using namespace Zel::App::Impl_;
using AppTest::TTestAppBuilder;

namespace {

// A builder extension that writes its phases to a shared journal and fails,
// skips or clears as it is told.
class TFakeExt final : public TIZelAppBuilderExtensionBase {
public:
    // An empty setSkip leaves skipMain as the earlier extensions set it, which differs from
    // setting it to false.
    struct Behaviour {
        bool failPrep = false;
        bool failBefore = false;
        bool failAfter = false;
        bool failFinalizer = false;
        bool clearError = false;
        std::optional<bool> setSkip;
    };
    TFakeExt(std::string name, std::string& journal, Behaviour b) : _name(std::move(name)), _journal(journal), _b(b) {}

    void OnPrep(const std::shared_ptr<IZelAppWriter>&) override {
        Note("prep");
        if (_b.failPrep) throw std::runtime_error(_name + " prep");
    }
    void BeforeRun(const IZelAppPtr&, bool& skipMain) override {
        Note("before");
        if (_b.setSkip) skipMain = *_b.setSkip;
        if (_b.failBefore) {
            // Kept before it is thrown, so a test can compare exception pointers and prove that
            // the same object arrived.
            Raised = std::make_exception_ptr(std::runtime_error(_name + " before"));
            std::rethrow_exception(Raised);
        }
    }
    void AfterRun(const IZelAppPtr&) override {
        Note("after");
        if (_b.failAfter) throw std::runtime_error(_name + " after");
    }
    void OnFinalizer(const IZelAppPtr&, std::exception_ptr& error) override {
        // The mark tells whether an error was still pending on entry: "b.fin!" with one, "b.fin"
        // without.
        Note(error ? "fin!" : "fin");
        // Noted before the error may be cleared below, so it is what this extension was handed.
        SeenError = error;
        if (_b.clearError) error = nullptr;
        if (_b.failFinalizer) throw std::runtime_error(_name + " fin");
    }

    std::exception_ptr Raised;
    std::exception_ptr SeenError;

private:
    void Note(const std::string& phase) { _journal += _name + "." + phase + " "; }
    std::string _name;
    // A reference: the journal must outlive the extension, so the tests declare it first.
    std::string& _journal;
    Behaviour _b;
};

std::string MessageOf(const std::exception_ptr& error) { return error ? ExceptionMessage(error) : ""; }

}  // namespace

// Three extensions are used in the order a, b, c. Their other phases run forwards, the finalizers
// backwards, and an extension is finalized even when its BeforeRun was never reached.
TEST(AppBuilder, PhaseTable) {
    using B = TFakeExt::Behaviour;
    struct Row {
        const char* name;
        B a, b, c;
        const char* journal;
        const char* error;  // message of the error Run raises; "" for none
        bool crashLogged;
    };
    // In the "replaced" row b fails in BeforeRun, so c.before, main and the after phases are
    // missing. Then c and b are finalized with the error, b clears it, a is finalized without one,
    // and Run returns normally.
    const Row rows[] = {
        {"all phases in order", {}, {}, {}, "a.prep b.prep c.prep a.before b.before c.before main a.after b.after c.after c.fin b.fin a.fin ", "", false},
        {"skip main", {.setSkip = true}, {}, {}, "a.prep b.prep c.prep a.before b.before c.before a.after b.after c.after c.fin b.fin a.fin ", "", false},
        {"last skip value counts", {.setSkip = true}, {.setSkip = false}, {}, "a.prep b.prep c.prep a.before b.before c.before main a.after b.after c.after c.fin b.fin a.fin ", "", false},
        {"second BeforeRun fails", {}, {.failBefore = true}, {}, "a.prep b.prep c.prep a.before b.before c.fin! b.fin! a.fin! ",
         "Errore durante l'inizializzazione dell'applicazione causato del modulo TFakeExt: b before", true},
        {"finalizer clears the error", {.clearError = true}, {.failBefore = true}, {}, "a.prep b.prep c.prep a.before b.before c.fin! b.fin! a.fin! ", "", false},
        {"finalizer replaced error seen by the next", {}, {.failBefore = true, .clearError = true}, {}, "a.prep b.prep c.prep a.before b.before c.fin! b.fin! a.fin ", "", false},
        {"OnPrep failure runs no finalizer", {}, {.failPrep = true}, {}, "a.prep b.prep ", "b prep", false},
        {"AfterRun failure skips the rest", {}, {.failAfter = true}, {}, "a.prep b.prep c.prep a.before b.before c.before main a.after b.after c.fin! b.fin! a.fin! ",
         "Errore dell'applicazione sollevato dal modulo TFakeExt: b after", true},
        {"failing finalizer is logged, next runs", {}, {.failFinalizer = true}, {}, "a.prep b.prep c.prep a.before b.before c.before main a.after b.after c.after c.fin b.fin a.fin ", "", false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        std::string journal;
        auto builder = std::make_shared<TTestAppBuilder>();
        builder->Use(std::make_shared<TFakeExt>("a", journal, row.a));
        builder->Use(std::make_shared<TFakeExt>("b", journal, row.b));
        builder->Use(std::make_shared<TFakeExt>("c", journal, row.c));
        Core_::TRZelAppRunOptions options;
        options.Main = [&](const IZelAppPtr&) { journal += "main "; };
        std::exception_ptr error;
        try {
            builder->Run(options);
        } catch (...) {
            error = std::current_exception();
        }
        EXPECT_EQ(journal, row.journal);
        EXPECT_EQ(MessageOf(error), row.error);
        // No crash line is expected for an error that a finalizer cleared, nor for a failed
        // OnPrep, although the latter is raised.
        EXPECT_EQ(builder->Logged("app.APPCRASH|4|"), row.crashLogged);
        EXPECT_EQ(builder->Logged("app.~finalizer.TFakeExt|4|"), row.b.failFinalizer);
    }
}

TEST(AppBuilder, WrappedErrorKeepsTheRaisedObjectAndFinalizersSeeIt) {
    std::string journal;
    TTestAppBuilder builder;
    auto a = std::make_shared<TFakeExt>("a", journal, TFakeExt::Behaviour{});
    auto b = std::make_shared<TFakeExt>("b", journal, TFakeExt::Behaviour{.failBefore = true});
    builder.Use(a);
    builder.Use(b);
    try {
        builder.Run({});
        FAIL() << "no error";
    } catch (const Core_::EZelAppException& e) {
        EXPECT_EQ(e.InnerException(), b->Raised);  // the very object
        // Extension a, finalized after b, was handed the wrapper itself, the same object that Run
        // then raised.
        EXPECT_EQ(std::current_exception(), a->SeenError);
    }
    // The banner, then the crash with its cause.
    auto lines = builder.Lines();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.front(), "app|0|ZelTest/" + builder.LastApp->GetVersion() + " @ " + builder.LastApp->GetVersionBuild());
    EXPECT_NE(lines.back().find("b before"), std::string::npos);
}

// Unlike an extension's failure, one from Main gets no module name and keeps its type, yet it is
// logged as a crash too.
TEST(AppBuilder, MainErrorIsRaisedUnwrapped) {
    TTestAppBuilder builder;
    Core_::TRZelAppRunOptions options;
    options.Main = [](const IZelAppPtr&) { throw std::logic_error("main"); };
    EXPECT_THROW(builder.Run(options), std::logic_error);
    EXPECT_TRUE(builder.Logged("app.APPCRASH|4|"));
}

// The program's callbacks act as an extension, named TIZelAppEntryPoint in messages. OnFinalize
// fails here as well, but that error is just logged: the one from BeforeRun is what Run raises.
TEST(AppBuilder, ProgramCallbacksRunAsTheEntryPoint) {
    auto builder = std::make_shared<TTestAppBuilder>();
    TRZelAppBuilder record(builder);
    Zel::App::TRZelAppRunOptions options;
    options.BeforeRun = [](const TRZelApp&, bool&) { throw std::runtime_error("cb"); };
    options.OnFinalize = [](const TRZelApp& app, std::exception_ptr& error) {
        EXPECT_EQ(app.GetID(), "ZelTest");
        EXPECT_TRUE(error);
        throw std::runtime_error("fin");
    };
    try {
        record.Run(options);
        FAIL();
    } catch (const Core_::EZelAppException& e) {
        EXPECT_STREQ(e.what(),
                     "Errore durante l'inizializzazione dell'applicazione causato del modulo TIZelAppEntryPoint: cb");
    }
    EXPECT_TRUE(builder->Logged("app.~finalizer.TIZelAppEntryPoint|4|"));

    // Run (main) and the weak application view.
    TRZelApp kept;
    // The view stays usable while LastApp owns the application; once that is reset, IsEmpty turns
    // true and GetID raises.
    record.Run([&](const TRZelApp& app) { kept = app; });
    EXPECT_FALSE(kept.IsEmpty());
    builder->LastApp.reset();
    EXPECT_TRUE(kept.IsEmpty());
    EXPECT_THROW(kept.GetID(), Zel::SysUtils::EInvalidOperation);
}

TEST(AppBuilder, BuildFillsTheApplication) {
    AppTest::TTempDir home;
    // Build derives both folders from the environment, so the variables are set before it and
    // removed straight after: they belong to the whole process and would reach later tests.
    setenv("XDG_CONFIG_HOME", home.File("config").c_str(), 1);
    setenv("TMPDIR", home.File("tmp").c_str(), 1);
    TTestAppBuilder builder({}, "");
    auto app = builder.Build();
    unsetenv("XDG_CONFIG_HOME");
    unsetenv("TMPDIR");

    const std::string exe = std::filesystem::read_symlink("/proc/self/exe").string();
    EXPECT_EQ(app->GetID(), "zel_svc_app_tests");
    EXPECT_EQ(app->GetTitle(), app->GetID());
    EXPECT_EQ(app->GetRunningBinFile(), exe);
    EXPECT_EQ(app->GetRunningBinDir(), std::filesystem::path(exe).parent_path().string());
    EXPECT_EQ(app->GetRunningProcessID(), static_cast<std::int64_t>(getpid()));
    // The workspace folder is just named, not created, while the temporary folder must exist once
    // Build returns. Both end in the application's ID.
    EXPECT_EQ(app->GetWorkspaceDir(), home.File("config/zel_svc_app_tests"));
    EXPECT_FALSE(std::filesystem::exists(app->GetWorkspaceDir()));
    EXPECT_EQ(app->GetTempDir(), home.File("tmp/zel_svc_app_tests"));
    EXPECT_TRUE(std::filesystem::is_directory(app->GetTempDir()));
    EXPECT_EQ(app->GetVersion(), "0.1");
    // Ten characters of date, a blank and eight of time make 19, which puts the blank at index 10.
    EXPECT_EQ(app->GetVersionBuild().size(), 19u);  // yyyy-mm-dd hh:nn:ss
    EXPECT_EQ(app->GetVersionBuild()[4], '-');
    EXPECT_EQ(app->GetVersionBuild()[10], ' ');
    EXPECT_EQ(app->GetLogger()->GetSource(), "app");

    // The root logger reads the section "log" of the pool.
    app->GetLogger()->LogInformation("seen");
    // The text "0" counts as false, and the change must reach the logger already built: its next
    // message is expected to be missing.
    app->GetConfig()->SetValue("log.emitter.memory.enabled", "0");
    app->GetLogger()->LogInformation("unseen");
    EXPECT_TRUE(builder.Logged("app|1|seen"));
    EXPECT_FALSE(builder.Logged("app|1|unseen"));
}

TEST(AppBuilder, ExtensionsAreRegisteredUnderTheirQualifiedName) {
    using CoreExts::TIZelAppDataExtension;
    TTestAppBuilder builder;
    auto app = builder.Build();
    EXPECT_EQ(Core_::ZelQualifiedClassName<TIZelAppDataExtension>(), "Zel.App._Impl.CoreExts.TIZelAppDataExtension");
    // Build alone registers no data extension, so the lookup by type must raise rather than return
    // null.
    try {
        app->GetExtension<TIZelAppDataExtension>();
        FAIL();
    } catch (const Core_::EZelAppException& e) {
        EXPECT_STREQ(e.what(), "Richiesta un'estensione non caricata nell'app.");
    }
    auto first = std::make_shared<TIZelAppDataExtension>();
    auto second = std::make_shared<TIZelAppDataExtension>();
    // Both objects share one qualified name, so the later registration takes the place of the
    // first.
    app->RegisterExtension(first);
    app->RegisterExtension(second);
    EXPECT_EQ(app->GetExtension("Zel.App._Impl.CoreExts.TIZelAppDataExtension"), second);
}

TEST(AppBuilder, CreateAppBuilderPutsTheReadyMadeExtensionsFirst) {
    auto record = TRZelAppBuilder::CreateAppBuilder("ZelTest");
    auto conf = record.AddPersistConfExtension("");
    auto data = record.AddDataExtension();
    EXPECT_EQ(conf->GetPath(), "");
    // Prepared after the data extension: it finds it registered.
    class TProbe final : public TIZelAppBuilderExtensionBase {
    public:
        // GetExtension raises for an absent extension and a failed OnPrep leaves Run as an error,
        // so a wrong order would already stop the test at Run.
        void OnPrep(const std::shared_ptr<IZelAppWriter>& app) override {
            Found = app->GetExtension<CoreExts::TIZelAppDataExtension>() != nullptr;
        }
        bool Found = false;
    };
    auto probe = std::make_shared<TProbe>();
    record.Use(probe);
    std::shared_ptr<CoreExts::TIZelAppDataExtension> fetched;
    // Lock turns the weak view into an owning pointer for the call, and fetched shares the
    // extension, so it can still be read after Run.
    record.Run([&](const TRZelApp& app) { fetched = app.Lock()->GetExtension<CoreExts::TIZelAppDataExtension>(); });
    EXPECT_TRUE(probe->Found);
    ASSERT_TRUE(fetched);
    EXPECT_EQ(fetched->GetFB3()->GetDriverID(), "FB3");
}
