#include "app/svcclient/Zel.WkHtmlToX.h"

#include <filesystem>
#include <mutex>

#include "app/core/U_GlobaliZel.h"
#include "libs/foundation/hosting/Zel.WkHtmlToX.Impl.h"
#include "libs/foundation/hosting/ZelXDK.Logging.Sinks.h"
#include "libs/foundation/setc/ZelXDK.SeTC.Resettable.h"

namespace Zel::WkHtmlToX {

using namespace ZelXDK::SeTC;
using namespace ZelXDK::SeTC::IPC;

namespace {
std::mutex g_lock;
std::shared_ptr<TIResettableParentProcessSetcPipe> g_pipe;
}  // namespace

TIZelWkHtmlToX::TIZelWkHtmlToX(const std::string& programFolder) {
    {
        std::lock_guard lock(g_lock);
        if (g_pipe) return;
    }
    const auto log = ZelXDK::Logging::Sinks::CreateDefaultLogger("").CreateSubLogger("wkHtmlTox");
    try {
        const std::string exe = programFolder.empty() ? zelvora::FileInstallato("wkhtmltox.bin")
                                                      : (std::filesystem::path(programFolder) / "wkhtmltox.bin").string();
        auto start = TRProcessStartupOptions::Create(exe, {});
        auto options = TIParentProcessSetcPipeOptions::Create(start, [&log](TIParentProcessSetcPipeOptions& o) {
            o.SetLogger(log);
        });
        auto pipe = TIResettableParentProcessSetcPipe::Create(options);
        std::lock_guard lock(g_lock);
        if (!g_pipe) g_pipe = std::move(pipe);
    } catch (const std::exception&) {
        log.LogError(std::current_exception(), "Errore durante l'inizializzazione di wkhtmltox.bin");
    }
}

void TIZelWkHtmlToX::ToPdf(const std::string& htmlPath, const std::string& pdfTargetPath) {
    std::shared_ptr<TIResettableParentProcessSetcPipe> pipe;
    {
        std::lock_guard lock(g_lock);
        pipe = g_pipe;
    }
    if (!pipe) throw ZelXDK::SysUtils::EInvalidOperation("Convertitore HTML-PDF (wkhtmltox.bin) non disponibile.");
    TRSetcPipeWriter(ISetcPipeWriterPtr(pipe)).SendValueAsync(TRZelWkHtmlToPdfArgs{htmlPath, pdfTargetPath}).Wait();
}

std::uint32_t ConverterProcessId() {
    std::shared_ptr<TIResettableParentProcessSetcPipe> pipe;
    {
        std::lock_guard lock(g_lock);
        pipe = g_pipe;
    }
    auto current = pipe ? std::dynamic_pointer_cast<IParentProcessSetcPipe>(pipe->GetCurrent()) : nullptr;
    return current && !current->IsClosed() ? current->GetProcess()->GetPID() : 0;
}

void ReleaseConverter() {
    std::shared_ptr<TIResettableParentProcessSetcPipe> pipe;
    {
        std::lock_guard lock(g_lock);
        pipe = std::exchange(g_pipe, nullptr);
    }
    if (pipe) pipe->CloseAsync().Wait();
}

}  // namespace Zel::WkHtmlToX
