#pragma once
// Objects over the rendering library's C interface: one factory per process
// (loads and initialises the library on the calling thread), settings and
// converters with their event handlers, failures as exceptions.
#include <cstdint>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "libs/foundation/core/ZelXDK.SysUtils.h"

struct wkhtmltopdf_global_settings;
struct wkhtmltopdf_object_settings;
struct wkhtmltopdf_converter;

namespace Zel::WkHtmlToX {

class EWkHtmlToXError : public ZelXDK::SysUtils::Exception {
public:
    using Exception::Exception;
};
class EWkHtmlConvertError : public EWkHtmlToXError {
public:
    using EWkHtmlToXError::EWkHtmlToXError;
};
// The run time's conversion error.
class EConvertError : public ZelXDK::SysUtils::Exception {
public:
    using Exception::Exception;
};

class IWkGlobalSettings {
public:
    virtual ~IWkGlobalSettings() = default;
    virtual void SetValue(const std::string& name, const std::string& value) = 0;
    virtual std::string GetValue(const std::string& name) = 0;
};
class IWkObjectSettings {
public:
    virtual ~IWkObjectSettings() = default;
    virtual void SetValue(const std::string& name, const std::string& value) = 0;
    virtual std::string GetValue(const std::string& name) = 0;
};
using IWkGlobalSettingsPtr = std::shared_ptr<IWkGlobalSettings>;
using IWkObjectSettingsPtr = std::shared_ptr<IWkObjectSettings>;

class IWkConverter;
using IWkConverterPtr = std::shared_ptr<IWkConverter>;
using TProgressChangedEvent = std::function<void(const IWkConverterPtr&, int progress)>;
using TFinishedEvent = std::function<void(const IWkConverterPtr&, bool success)>;
using TWarningEvent = std::function<void(const IWkConverterPtr&, const std::string& message)>;
using TErrorEvent = std::function<void(const IWkConverterPtr&, const std::string& message)>;
using TPhaseChangedEvent = std::function<void(const IWkConverterPtr&, int phase)>;

class IWkConverter {
public:
    virtual ~IWkConverter() = default;
    // Raises EConvertError "Conversion failed" when the library reports failure.
    virtual void Convert() = 0;
    virtual void AddObject(const IWkObjectSettingsPtr& settings) = 0;
    virtual void AddObject(const IWkObjectSettingsPtr& settings, const std::string& html) = 0;
    virtual std::vector<std::uint8_t> GetOutput() = 0;
    virtual void GetOutput(std::ostream& stream) = 0;
    virtual int CurrentPhase() = 0;
    virtual std::string GetPhaseDescription(int phase) = 0;
    TProgressChangedEvent OnProgressChanged;
    TErrorEvent OnError;
    TWarningEvent OnWarning;
    TFinishedEvent OnFinished;
    TPhaseChangedEvent OnPhaseChanged;
};

class IWkHtmlToPdf {
public:
    virtual ~IWkHtmlToPdf() = default;
    virtual void Init() = 0;
    // Raises when called on another thread than Init's.
    virtual void DeInit() = 0;
    virtual IWkGlobalSettingsPtr CreateGlobalSettings() = 0;
    virtual IWkConverterPtr CreateConverter(const IWkGlobalSettingsPtr& globalSettings) = 0;
    virtual IWkObjectSettingsPtr CreateObjectSettings() = 0;
    virtual std::string GetVersion() = 0;
};
using IWkHtmlToPdfPtr = std::shared_ptr<IWkHtmlToPdf>;

// The process-wide factory; the first call loads the library ("Load library
// error (WkHtmlToX)" when it cannot) and initialises it on the calling thread.
IWkHtmlToPdfPtr WkHtmlToPdf();
// Drops the process-wide factory (its last release deinitialises the library).
void ReleaseWkHtmlToPdf();

}  // namespace Zel::WkHtmlToX
