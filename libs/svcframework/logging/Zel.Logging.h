#pragma once
// The service framework's logging: severities and their markers, log entries,
// loggers that form a tree of dotted sources under one root logger, the
// emitter interface and the options of the standard emitters.
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>

#include "libs/svcframework/core/Zel.Core.h"
#include "platform/core/DateTime.h"
#include "platform/core/Format.h"

namespace Zel::Logging {

using TZelLogSeverity = std::uint8_t;

// Severities; any other value shows as NORM. Filtering reads the byte as a
// signed 8-bit number, so DIAG (255) counts as -1 and ranks below NORM.
constexpr TZelLogSeverity ZelLogNorm = 0;
constexpr TZelLogSeverity ZelLogInfo = 1;
constexpr TZelLogSeverity ZelLogOkay = 2;
constexpr TZelLogSeverity ZelLogWarn = 3;
constexpr TZelLogSeverity ZelLogFail = 4;
constexpr TZelLogSeverity ZelLogDiag = 255;

// " :", "I:", "K:", "W:", "E:", "--"; with longName "NORM", "INFO", "OKAY",
// "WARN", "FAIL", "DIAG".
std::string SeverityToMarker(TZelLogSeverity severity, bool longName);

class EZelLogException : public Core::EZelException {
public:
    using Core::EZelException::EZelException;
};

class EZelLogInaccessibleException : public EZelLogException {
public:
    using EZelLogException::EZelLogException;
};

// Never changed after creation.
class IZelLogEntry {
public:
    virtual ~IZelLogEntry() = default;
    virtual zel::TDateTime GetTimestamp() const = 0;  // local time, milliseconds
    virtual TZelLogSeverity GetSeverity() const = 0;
    virtual const std::string& GetSource() const = 0;
    virtual const std::string& GetMessage() const = 0;
};
using IZelLogEntryPtr = std::shared_ptr<const IZelLogEntry>;

class IZelLogEmitter {
public:
    virtual ~IZelLogEmitter() = default;
    // Called one entry at a time; must be short (asynchronous emitters queue).
    virtual void Write(const IZelLogEntryPtr& entry) = 0;
};

// What the root logger's filter reads of the configuration (the section "log"
// of the application's configuration pool implements it). Keys are relative
// to the section. The root logger never calls it while holding its own lock,
// so an implementation may take its locks and run change handlers that log.
class IZelLogConfigSource {
public:
    virtual ~IZelLogConfigSource() = default;
    // Missing key: the default; "", "0" and "false" (any case): false; else true.
    virtual bool GetBoolValue(const std::string& key, bool def) = 0;
    // Missing or malformed: the default.
    virtual std::int64_t GetInt64Value(const std::string& key, std::int64_t def) = 0;
};

class IZelLogger {
public:
    virtual ~IZelLogger() = default;
    // Made at the first request and kept; later requests give the same object.
    virtual std::shared_ptr<IZelLogger> GetSubLogger(const std::string& suffix) = 0;
    virtual const std::string& GetSourceSuffix() const = 0;
    // Empty for the root's logger (and once the parent is gone).
    virtual std::shared_ptr<IZelLogger> GetParent() const = 0;
    // Dotted path: "app.srv".
    virtual const std::string& GetSource() const = 0;
    virtual void Log(const IZelLogEntryPtr& entry) = 0;
    virtual void Log(TZelLogSeverity severity, std::string_view message) = 0;

    void Log(TZelLogSeverity severity, std::string_view format, std::initializer_list<zel::FormatArg> args) {
        Log(severity, std::string_view(zel::Format(format, args)));
    }
#define ZEL_LOGGER_LEVEL(Name, Severity)                                                        \
    void Name(std::string_view message) { Log(Severity, message); }                             \
    void Name(std::string_view format, std::initializer_list<zel::FormatArg> args) {            \
        Log(Severity, std::string_view(zel::Format(format, args)));                             \
    }
    ZEL_LOGGER_LEVEL(LogDebug, ZelLogDiag)
    ZEL_LOGGER_LEVEL(LogInformation, ZelLogInfo)
    ZEL_LOGGER_LEVEL(LogPassing, ZelLogOkay)
    ZEL_LOGGER_LEVEL(LogWarning, ZelLogWarn)
    ZEL_LOGGER_LEVEL(LogCritical, ZelLogFail)
#undef ZEL_LOGGER_LEVEL
};

class IZelRootLogger {
public:
    virtual ~IZelRootLogger() = default;
    virtual std::shared_ptr<IZelLogger> GetLogger() = 0;
    // An empty emitter removes the id; any other replaces what the id held.
    virtual void RegisterEmitter(const std::string& id, std::shared_ptr<IZelLogEmitter> emitter) = 0;
    // Replaces the configuration the filter reads (empty: none).
    virtual void AttachConfig(std::shared_ptr<IZelLogConfigSource> section) = 0;
};

class IZelLogMemoryEmitter : public IZelLogEmitter {
public:
    // The oldest queued entry; false (entry emptied) when there is none.
    virtual bool TryRead(IZelLogEntryPtr& entry) = 0;
};

struct TRZelLogConsoleEmitterOptions {
    bool ColoredOutput = true;
    bool UseStandardError = true;
    bool AsyncWriting = true;
};
static_assert(sizeof(TRZelLogConsoleEmitterOptions) == 3);

struct TRZelLogFilesystemEmitterOptions {
    std::string FilePath;
    std::uint64_t CompressedThreshold = 104857600;
    std::uint64_t UncompressedThreshold = 1048576;
    static TRZelLogFilesystemEmitterOptions Default(std::string filePath) {
        return TRZelLogFilesystemEmitterOptions{std::move(filePath)};
    }
};

// The JSON log line: {"t":<UTC ms>,"g":<signed severity>,"s":"source","m":"message"}.
std::string LogEntryToJson(const IZelLogEntry& entry);
// A local date-time as UTC milliseconds since 1970-01-01.
std::int64_t LocalDateTimeToUnixMs(zel::TDateTime local);

// A configuration key that holds a secret (a part naming a password, pass
// phrase, key, token or secret).
bool IsSecretConfKey(std::string_view key);
// The value to show in a log line for a configuration change: "********" for a
// non-empty secret, the value itself otherwise.
std::string MaskConfValue(std::string_view key, std::string_view value);

}  // namespace Zel::Logging
