// The main program's link to the user service (what its post-connect step calls)
// against the real program.
#include "service/testing/SvcTestSupport.h"
#include "app/core/U_ServizioUtente.h"

using namespace SvcTest;

TEST(MainProgramLinkTest, TheMainProgramJoinsAsksAndStopsTheRunningService) {
    ShtcTest::RuntimeDir();
    Program p;
    p.Start({"--local"});
    ShtcTest::LogCapture log;
    Connect(p.ws.path, log);  // published
    auto servizio = zelvora::ServizioUtenteLocale(p.ws.path.string() + "/");
    servizio->Inizializza();
    servizio->MostraUI();
    try {
        servizio->Richiesta("POST", "/sdi/nessuna", {{"az", "1"}});
        ADD_FAILURE();
    } catch (const std::runtime_error& e) {
        EXPECT_FALSE(std::string(e.what()).empty());
    }
    servizio->Ferma();
    EXPECT_EQ(p.proc.Wait(std::chrono::seconds(30)), std::optional<int>(0));
    servizio->Ferma();  // no longer running: no error
    EXPECT_THROW(servizio->Inizializza(), std::exception);
}
