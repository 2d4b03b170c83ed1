/*
 * Turns messages of the foundation library's log into framework entries and passes them to a
 * framework logger. The base sink calls the handler given in the constructor, which converts the
 * message and logs the result.
 */
#include "libs/svcframework/logging/Zel.Logging.Impl.SDK2.h"

#include "libs/svcframework/logging/Zel.Logging.Impl.h"

namespace Zel::Logging::Impl {

using ZelXDK::Logging::TTZelLogSeverity;

TIZelLogSDK2Adapter::TIZelLogSDK2Adapter(std::shared_ptr<IZelLogger> legacy)
    : TIZelLogToProcSink([this](const ZelXDK::Logging::TRZelLogMessage& msg) { _legacy->Log(Convert(msg)); }, false),
      _legacy(std::move(legacy)) {
    if (!_legacy) throw Core::EZelArgumentException::CreateBecauseNull("legacy");
}

TZelLogSeverity TIZelLogSDK2Adapter::ConvertSeverity(ZelXDK::Logging::TZelLogSeverity severity) {
    switch (severity) {
        case TTZelLogSeverity::Trace:
        case TTZelLogSeverity::Debug: return ZelLogDiag;
        case TTZelLogSeverity::Information: return ZelLogInfo;
        case TTZelLogSeverity::Warning: return ZelLogWarn;
        // Error and critical end up here, as would a severity not listed above.
        default: return ZelLogFail;
    }
}

IZelLogEntryPtr TIZelLogSDK2Adapter::Convert(const ZelXDK::Logging::TRZelLogMessage& msg) {
    std::string content = msg.Content;
    // Content "a" with an exception gives "a", a line break and the exception text; with empty
    // content the line break is left out.
    if (msg.Exception) content += (content.empty() ? "" : "\n") + msg.Exception->ToString();
    return std::make_shared<TIZelLogEntry>(msg.UtcTimestamp.AsLocal(), ConvertSeverity(msg.Severity), msg.Source,
                                           std::move(content));
}

}  // namespace Zel::Logging::Impl
