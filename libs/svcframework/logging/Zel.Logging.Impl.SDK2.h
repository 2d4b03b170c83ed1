#pragma once
// The bridge from the foundation library's logging into the framework's: a
// foundation log sink that turns every message into a framework entry of the
// same source and passes it to a framework logger.
#include <memory>

#include "libs/foundation/core/ZelXDK.Logging.h"
#include "libs/svcframework/logging/Zel.Logging.h"

namespace Zel::Logging::Impl {

class TIZelLogSDK2Adapter final : public ZelXDK::Logging::TIZelLogToProcSink {
public:
    // The handler runs on the logging thread, without a lock of the sink's own.
    explicit TIZelLogSDK2Adapter(std::shared_ptr<IZelLogger> legacy);
    static std::shared_ptr<ZelXDK::Logging::IZelLogSink> Create(std::shared_ptr<IZelLogger> legacy) {
        return std::make_shared<TIZelLogSDK2Adapter>(std::move(legacy));
    }

    // Information gives INFO, warning WARN, error and critical FAIL, debug and
    // trace DIAG.
    static TZelLogSeverity ConvertSeverity(ZelXDK::Logging::TZelLogSeverity severity);
    // The framework entry of a foundation message (local time, its source, its
    // content followed by the text of its exception when it has one).
    static IZelLogEntryPtr Convert(const ZelXDK::Logging::TRZelLogMessage& msg);

private:
    std::shared_ptr<IZelLogger> _legacy;
};

}  // namespace Zel::Logging::Impl
