// A stand-in for the background worker (not ours), speaking SeTC on its standard
// streams as the real one does. It records its arguments, its environment and
// every line its parent writes into the file named by FAKEZWH_OUT, then serves
// the boot service. FAKEZWH_MODE=refuse fails PreBoot.
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>

#include "app/svcclient/ZWH.Bootstrap.Internals.h"
#include "app/svcclient/ZWH.Zel2Commerce.h"
#include "libs/foundation/setc/ZelXDK.SeTC.IPC.h"

extern char** environ;

using namespace ZelXDK::SeTC;
using namespace ZelXDK::SeTC::IPC;
using namespace ZWH::Bootstrap::Internals;

// The worker's order notice, its member spelt in capitals.
struct TFakeOrdine {
    std::int32_t IDORDINE = 0;
};
void DescribeJsonType(ZelXDK::Text::Json::Serialization::TJsonDescriber<TFakeOrdine>& d) {
    d.Name("TFakeOrdine", "FakeZwh").Field("IDORDINE", &TFakeOrdine::IDORDINE);
}

namespace {
std::mutex outLock;
std::ofstream out;
void Record(const std::string& line) {
    std::lock_guard lock(outLock);
    out << line << '\n' << std::flush;
}
}  // namespace

int main(int argc, char** argv) {
    const char* file = std::getenv("FAKEZWH_OUT");
    // Unset: the file of its working folder (where the main program starts it).
    out.open(file ? file : "fakezwh.txt", std::ios::app);
    std::string args = "args:";
    for (int i = 1; i < argc; ++i) args += std::string(" ") + argv[i];
    Record(args);
    for (char** e = environ; *e; ++e) Record(std::string("env: ") + *e);
    // Every line from the parent is recorded before the pipe reads it.
    int fds[2];
    if (::pipe(fds) != 0) return 1;
    const int realIn = ::dup(0);
    ::dup2(fds[0], 0);
    ::close(fds[0]);
    std::thread([realIn, w = fds[1]] {
        std::string line;
        char c;
        while (::read(realIn, &c, 1) == 1) {
            // A request is on record before its last byte reaches the service, so
            // whoever has its answer finds it in the file.
            if (c == '\n') {
                if (!line.empty() && line.back() == '\r') line.pop_back();
                Record("in: " + line);
                line.clear();
            } else {
                line += c;
            }
            if (::write(w, &c, 1) != 1) break;
        }
        ::close(w);
    }).detach();
    const bool refuse = std::getenv("FAKEZWH_MODE") && std::string(std::getenv("FAKEZWH_MODE")) == "refuse";
    auto opts = TISetcPipeOptions::Create([refuse](TISetcPipeOptions& o) {
        o.Map<TIZwhBootServicePreBootParams>(
            [refuse](const ISetcTransactionContextPtr&, const TIZwhBootServicePreBootParams& p) {
                Record("preboot: " + p.ToString());
                if (refuse) throw ZelXDK::SysUtils::EInvalidOperation("Credenziali rifiutate.");
            },
            PreBootConvention);
        o.Map<TIZwhBootServiceGetBootInfoParams>(
            [](const ISetcTransactionContextPtr&, const TIZwhBootServiceGetBootInfoParams&) {
                Record("bootinfo");
                return TIZwhBootInfo{"dir-guid", "machine-guid", "db-guid", "/meta", "1.0"};
            },
            GetBootInfoConvention, BootInfoConvention);
        using namespace ZWH::Zel2Commerce::Internals;
        o.Map<TIZwhCommerceServiceUpsertArticoloParams>(
            [](const ISetcTransactionContextPtr&, const TIZwhCommerceServiceUpsertArticoloParams& p) {
                // FAKEZWH_DIE_ONCE=<file>: the first worker dies in the middle of this request.
                if (const char* once = std::getenv("FAKEZWH_DIE_ONCE"); once && !std::ifstream(once)) {
                    std::ofstream(once) << "morto\n";
                    Record("died");
                    _exit(9);
                }
                Record("commerce: " + p.ToString());
            },
            std::string(ServicePrefix) + "UpsertArticolo");
        o.Map<TIZwhCommerceServiceDeleteArticoloParams>(
            [](const ISetcTransactionContextPtr&, const TIZwhCommerceServiceDeleteArticoloParams& p) {
                Record("commerce: " + p.ToString());
            },
            std::string(ServicePrefix) + "DeleteArticolo");
        o.Map<TIZwhCommerceServiceUpsertCategoriaParams>(
            [](const ISetcTransactionContextPtr&, const TIZwhCommerceServiceUpsertCategoriaParams& p) {
                Record("commerce: " + p.ToString());
            },
            std::string(ServicePrefix) + "UpsertCategoria");
        o.Map<TIZwhCommerceServiceDeleteCategoriaParams>(
            [](const ISetcTransactionContextPtr&, const TIZwhCommerceServiceDeleteCategoriaParams& p) {
                Record("commerce: " + p.ToString());
            },
            std::string(ServicePrefix) + "DeleteCategoria");
        o.Map<TIZwhCommerceServiceShowUIParams>(
            [](const ISetcTransactionContextPtr&, const TIZwhCommerceServiceShowUIParams& p) {
                Record("commerce: " + p.ToString());
            },
            std::string(ServicePrefix) + "ShowUI");
        // Collecting stores an order and tells the parent, before answering.
        o.Map<TIZwhCommerceServiceCollectOrdiniParams>(
            [](const ISetcTransactionContextPtr& ctx, const TIZwhCommerceServiceCollectOrdiniParams& p) {
                Record("commerce: " + p.ToString());
                TRSetcPipe(ctx->GetPipe()).SendValueAsync(TFakeOrdine{77}, {}, OrdineWasUpsertedConvention).Wait();
            },
            std::string(ServicePrefix) + "CollectOrdini");
    });
    auto pipe = TIChildProcessSetcPipe::Create(opts);
    pipe->WhenClosed().Sync();
    _exit(0);
}
