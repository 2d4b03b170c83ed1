/*
 * Hands named callbacks to RegistraModulo, each touching one module's shared state so that it is
 * set up at start-up instead of at first use.
 */
#include "app/main/windows/ModuliAvvio.h"

#include <pthread.h>

#include "app/core/U_Inizializzazione.h"
#include "app/svcclient/ZelXDK.Runtime.Diagnostics.h"
#include "libs/foundation/core/ZelXDK.Logging.Internals.h"
#include "libs/foundation/threading/ZelXDK.Threading.Internals.h"
#include "libs/foundation/threading/ZelXDK.Threading.Processes.h"

namespace zelvora {

void RegistraModuliProgramma() {
    // The name "Main" goes to whichever thread runs this callback, because pthread_self is
    // evaluated then and not at registration.
    RegistraModulo("ZelXDK.Threading.Internals", [] {
        ZelXDK::Threading::Internals::CompletedTaskIntf();
        ZelXDK::Threading::Internals::CanceledTaskIntf();
        ::pthread_setname_np(::pthread_self(), "Main");
    });
    // The result is dropped, as the call matters only for its effect; the lambda captures nothing,
    // so it stays valid after this function returns.
    RegistraModulo("ZelXDK.Logging", [] { ZelXDK::Logging::Internals::TIZelLogToDebuggerSink::GetInstance(); });
    // The environment as the program received it, before anything sets a variable.
    RegistraModulo("ZelXDK.Threading.Processes", [] { ZelXDK::Threading::Processes::InheritedEnvironment(); });
    RegistraModulo("ZelXDK.Runtime.Diagnostics",
                   [] { ZelXDK::Runtime::Diagnostics::TIDiagnosticProvider::CollectAll(); });
}

}  // namespace zelvora
