// A pipe server that answers PROBE and accepts STOP but never ends: what a hung
// user service looks like to the bridge's stop. Serves <dir>/Scambio/ZelSvcU.sock
// with dir from ZELVORA_DIR, as the real service does.
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "libs/svcframework/shtc/Zel.SHTC.Server.OverIPC.Impl.h"

int main() {
    const char* dir = std::getenv("ZELVORA_DIR");
    if (!dir) return 1;
    const auto sock = std::filesystem::path(dir) / "Scambio" / "ZelSvcU.sock";
    std::filesystem::create_directories(sock.parent_path());
    auto server = Zel::SHTC::Server::OverIPC::Impl::TIZelSHTCServerOverIPC::Create(nullptr, sock.string());
    using namespace Zel::SHTC;
    auto ok = [](Routing::IZelSHTCUserPtr, IZelSHTCRequestPtr, IZelSHTCOutgoingResponsePtr& r) { r->SetStatusCode(202); };
    server->GetRouter()->AddRoute("PROBE", "/", ok);
    server->GetRouter()->AddRoute("STOP", "/", ok);
    server->Start();
    for (;;) ::pause();
}
