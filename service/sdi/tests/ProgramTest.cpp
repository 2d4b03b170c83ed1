// The service program as installed runs the SdI module: its routes answer over
// the program's own pipe.
#include <gtest/gtest.h>

#include "SdiService.h"

using namespace SdiTest;

TEST(SdiProgramTest, TheServiceProgramServesTheSdiRoutes) {
    ShtcTest::RuntimeDir();
    SvcTest::Program prog;
    WriteFile(prog.ws.path / "Res" / "Data.ini", "[Aziende]\n1=Prima\n");
    std::filesystem::create_directories(prog.ws.path / "Az1");
    prog.Start({"--local"});
    ShtcTest::LogCapture log;
    auto c = SvcTest::Connect(prog.ws.path, log);
    auto r = c->Send(Req("HEAD", "/sdi/ricevi", {{"az", "0"}})->AsReadOnly());
    EXPECT_EQ(r->GetStatusCode(), 400);
    EXPECT_NE(ErrorOf(r).find("Azienda 0 inesistente."), std::string::npos);
    EXPECT_EQ(c->Send(Req("HEAD", "/sdi/ricevi", {{"az", "1"}})->AsReadOnly())->GetStatusCode(), 200);
    // Company 1 has no SdI settings yet: the send is refused with the settings error.
    r = c->Send(Req("POST", "/sdi/invia", {{"az", "1"}, {"fattura-id", "F1"}})->AsReadOnly());
    EXPECT_EQ(r->GetStatusCode(), 500);
    EXPECT_NE(ErrorOf(r).find("Configurazione PEC non valida per questa azienda."), std::string::npos);
    EXPECT_LT(c->Send(SvcTest::Request("STOP", "/")->AsReadOnly())->GetStatusCode(), 300);
    EXPECT_EQ(prog.proc.Wait(std::chrono::seconds(30)), 0);
}
