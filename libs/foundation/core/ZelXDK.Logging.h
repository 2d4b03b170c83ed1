#pragma once
// The foundation library's logging: a logger record (source name + one sink)
// that builds a message for every call and hands it to the sink on the
// calling thread, and the sinks that work synchronously.
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "libs/foundation/core/ZelXDK.Exceptions.h"
#include "libs/foundation/core/ZelXDK.Text.h"
#include "platform/core/Format.h"

namespace ZelXDK::Logging {

using TZelLogSeverity = std::uint8_t;

// Severities, compared as unsigned numbers.
struct TTZelLogSeverity {
    static constexpr TZelLogSeverity Trace = 0;
    static constexpr TZelLogSeverity Debug = 1;
    static constexpr TZelLogSeverity Information = 2;
    static constexpr TZelLogSeverity Warning = 3;
    static constexpr TZelLogSeverity Error = 4;
    static constexpr TZelLogSeverity Critical = 5;
};

// The exception attached to a message, captured in a serialisable form when
// the message is made (the structured exception record of the JSON unit
// implements this interface).
class IZelLoggedException {
public:
    virtual ~IZelLoggedException() = default;
    virtual std::string ClassName() const = 0;
    virtual std::string QualifiedClassName() const = 0;
    virtual std::string GetMessage() const = 0;
    // The exception's complete text with its causes.
    virtual std::string ToString() const = 0;
};

// How an exception becomes the message's capture. The default keeps class
// names, message and ExceptionToString; the JSON unit installs its own.
using CZelExceptionCapture = std::function<std::shared_ptr<const IZelLoggedException>(const std::exception_ptr&)>;
void SetExceptionCapture(CZelExceptionCapture capture);  // empty restores the default
std::shared_ptr<const IZelLoggedException> CaptureException(const std::exception_ptr& ex);

struct TRZelLogMessage {
    TZelLogSeverity Severity = 0;
    std::string Source;
    std::string Content;
    Text::TUtcDateTime UtcTimestamp;
    std::shared_ptr<const IZelLoggedException> Exception;  // null when none

    // The timestamp is now; the exception (when given) is captured.
    static TRZelLogMessage Create(TZelLogSeverity severity, std::string source, const std::exception_ptr& exception,
                                  std::string content);
    // "[I] [Source]: text", with the ISO UTC timestamp before the bracket when
    // asked; continuation lines indented by two blanks.
    std::string ToString(bool includeTimestamp) const;
    static std::string SeverityToString(TZelLogSeverity severity);
};

class IZelLogSink {
public:
    virtual ~IZelLogSink() = default;
    // Runs on the logging thread; an exception raised here reaches the caller.
    virtual void OnLog(const TRZelLogMessage& msg) = 0;
};

using TProcLogHandler = std::function<void(const TRZelLogMessage&)>;

// A logger: a source and a sink (copies share the sink). Without a sink every
// call does nothing. The exception forms return the exception given, so a
// caller can log and rethrow in one statement:
//   std::rethrow_exception(log.LogError(std::current_exception(), "..."));
class TRZelLogger {
public:
    TRZelLogger() = default;
    // An empty source becomes the executable's file name without extension.
    static TRZelLogger Create(std::string source, std::shared_ptr<IZelLogSink> sink);
    static TRZelLogger Create(std::shared_ptr<IZelLogSink> sink) { return Create(std::string(), std::move(sink)); }
    // Source "Unit.Type" of T (its dotted namespace and class name).
    template <class T>
    static TRZelLogger CreateFor(std::shared_ptr<IZelLogSink> sink) {
        return Create(SysUtils::TypeQualifiedName(typeid(T)), std::move(sink));
    }
    // Source "parent.subSource"; an empty subSource raises EArgumentException
    // "subSource: Prevista stringa non vuota".
    static TRZelLogger Create(const TRZelLogger& parent, std::string_view subSource);
    // Source "own.subSource", no check.
    TRZelLogger CreateSubLogger(std::string_view subSource) const;

    const std::string& Source() const noexcept { return _source; }
    const std::shared_ptr<IZelLogSink>& Sink() const noexcept { return _sink; }

    void Log(TZelLogSeverity severity, std::string_view msg) const { Emit(severity, nullptr, msg); }
    template <class A0, class... A>
    void Log(TZelLogSeverity severity, std::string_view msgFmt, const A0& a0, const A&... args) const {
        if (_sink) Emit(severity, nullptr, zel::Format(msgFmt, {zel::FormatArg(a0), zel::FormatArg(args)...}));
    }
    std::exception_ptr Log(const std::exception_ptr& ex, TZelLogSeverity severity, std::string_view msg) const {
        Emit(severity, ex, msg);
        return ex;
    }
    template <class A0, class... A>
    std::exception_ptr Log(const std::exception_ptr& ex, TZelLogSeverity severity, std::string_view msgFmt,
                                  const A0& a0, const A&... args) const {
        if (_sink) Emit(severity, ex, zel::Format(msgFmt, {zel::FormatArg(a0), zel::FormatArg(args)...}));
        return ex;
    }
    Exceptions::TRException Log(const Exceptions::TRException& ex, TZelLogSeverity severity,
                                       std::string_view msg) const {
        Emit(severity, ex.Ptr(), msg);
        return ex;
    }

#define ZEL_LOG_LEVEL(Name, Level)                                                                              \
    void Name(std::string_view msg) const { Log(Level, msg); }                                                  \
    template <class A0, class... A>                                                                             \
    void Name(std::string_view msgFmt, const A0& a0, const A&... args) const {                                 \
        Log(Level, msgFmt, a0, args...);                                                                        \
    }                                                                                                           \
    std::exception_ptr Name(const std::exception_ptr& ex, std::string_view msg) const {                \
        return Log(ex, Level, msg);                                                                             \
    }                                                                                                           \
    template <class A0, class... A>                                                                             \
    std::exception_ptr Name(const std::exception_ptr& ex, std::string_view msgFmt, const A0& a0,        \
                                   const A&... args) const {                                                    \
        return Log(ex, Level, msgFmt, a0, args...);                                                             \
    }                                                                                                           \
    Exceptions::TRException Name(const Exceptions::TRException& ex, std::string_view msg) const {       \
        return Log(ex, Level, msg);                                                                             \
    }

    ZEL_LOG_LEVEL(LogTrace, TTZelLogSeverity::Trace)
    ZEL_LOG_LEVEL(LogDebug, TTZelLogSeverity::Debug)
    ZEL_LOG_LEVEL(LogInformation, TTZelLogSeverity::Information)
    ZEL_LOG_LEVEL(LogWarning, TTZelLogSeverity::Warning)
    ZEL_LOG_LEVEL(LogError, TTZelLogSeverity::Error)
    ZEL_LOG_LEVEL(LogFailure, TTZelLogSeverity::Error)
    ZEL_LOG_LEVEL(LogCritical, TTZelLogSeverity::Critical)
#undef ZEL_LOG_LEVEL

private:
    void Emit(TZelLogSeverity severity, const std::exception_ptr& ex, std::string_view msg) const;

    std::shared_ptr<IZelLogSink> _sink;
    std::string _source;
};

// Hands every message to a procedure; with sync the calls are serialised
// (re-entrant for the calling thread), otherwise they may overlap.
class TIZelLogToProcSink : public IZelLogSink {
public:
    TIZelLogToProcSink(TProcLogHandler proc, bool sync)
        : _proc(std::move(proc)), _lock(sync ? std::make_unique<std::recursive_mutex>() : nullptr) {}
    void OnLog(const TRZelLogMessage& msg) override;

private:
    TProcLogHandler _proc;
    std::unique_ptr<std::recursive_mutex> _lock;
};

// Hands every message to each sink of a list copied at creation, in order.
class TIZelLogToMultipleSinks final : public IZelLogSink {
public:
    explicit TIZelLogToMultipleSinks(std::vector<std::shared_ptr<IZelLogSink>> sinks) : _sinks(std::move(sinks)) {}
    void OnLog(const TRZelLogMessage& msg) override {
        for (const auto& sink : _sinks)
            if (sink) sink->OnLog(msg);
    }

private:
    const std::vector<std::shared_ptr<IZelLogSink>> _sinks;
};

}  // namespace ZelXDK::Logging
