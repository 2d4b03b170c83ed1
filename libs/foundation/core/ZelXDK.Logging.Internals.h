#pragma once
// The debugger sink: on this platform the debug-string output is standard
// error. It writes only in debugging builds (built without NDEBUG).
#include "libs/foundation/core/ZelXDK.Logging.h"

namespace ZelXDK::Logging::Internals {

struct IsDebugging {
#ifdef NDEBUG
    static constexpr bool Enabled = false;
#else
    static constexpr bool Enabled = true;
#endif
    static constexpr TZelLogSeverity MinSeverity = TTZelLogSeverity::Debug;
};

class TIZelLogToDebuggerSink final : public IZelLogSink {
public:
    // The one process-wide instance.
    static std::shared_ptr<TIZelLogToDebuggerSink> GetInstance();
    static std::shared_ptr<TIZelLogToDebuggerSink> Create() { return GetInstance(); }
    void OnLog(const TRZelLogMessage& msg) override;

private:
    TIZelLogToDebuggerSink() = default;
};

}  // namespace ZelXDK::Logging::Internals
