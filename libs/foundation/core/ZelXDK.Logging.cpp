/*
 * Builds log messages and delivers them to sinks. A logger without a sink stops in Emit; otherwise
 * Emit creates the message, which stamps the time and turns the exception into a text capture, and
 * passes it to OnLog before returning. The capture function is process-wide state behind
 * captureLock, so replacing it affects later messages only. Text is put together when a sink calls
 * ToString, as the debugger sink does.
 */
#include "libs/foundation/core/ZelXDK.Logging.h"

#include <unistd.h>

#include <cstdio>
#include <filesystem>

#include "libs/foundation/core/ZelXDK.Logging.Internals.h"

namespace ZelXDK::Logging {

namespace {

// Default capture: copies all texts in the constructor, so the message doesn't need the exception
// object afterwards.
class TIZelLoggedException final : public IZelLoggedException {
public:
    explicit TIZelLoggedException(const std::exception_ptr& ex) : _text(Exceptions::ExceptionToString(ex, true)) {
        Exceptions::TRException record(ex);
        _className = record.ClassName();
        if (auto* obj = record.Object()) {
            _qualifiedClassName = SysUtils::TypeQualifiedName(typeid(*obj));
            _message = obj->what();
        } else {
            // Something thrown that isn't a std::exception has no object to inspect: the plain
            // class name serves twice and _message stays empty.
            _qualifiedClassName = _className;
        }
    }
    std::string ClassName() const override { return _className; }
    std::string QualifiedClassName() const override { return _qualifiedClassName; }
    std::string GetMessage() const override { return _message; }
    std::string ToString() const override { return _text; }

private:
    std::string _className, _qualifiedClassName, _message, _text;
};

std::mutex captureLock;
std::shared_ptr<const CZelExceptionCapture> capture;

std::string ExecutableName() {
    std::error_code ec;
    // The error_code overload reports failure through ec instead of throwing; the name is then
    // empty. stem() drops the last extension, so /opt/app.bin gives "app".
    auto path = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::string() : path.stem().string();
}

}  // namespace

void SetExceptionCapture(CZelExceptionCapture fn) {
    // An empty function is stored as null, which CaptureException takes as the default.
    auto next = fn ? std::make_shared<const CZelExceptionCapture>(std::move(fn)) : nullptr;
    std::lock_guard guard(captureLock);
    capture = std::move(next);
}

std::shared_ptr<const IZelLoggedException> CaptureException(const std::exception_ptr& ex) {
    if (!ex) return nullptr;
    std::shared_ptr<const CZelExceptionCapture> fn;
    {
        // Only the pointer is copied under the lock. The call runs outside it, so a capture
        // function may itself use these two functions without deadlocking on the non-recursive
        // mutex, and a concurrent replacement can't destroy it mid-call.
        std::lock_guard guard(captureLock);
        fn = capture;
    }
    if (fn) return (*fn)(ex);
    return std::make_shared<TIZelLoggedException>(ex);
}

// --- TRZelLogMessage ---

TRZelLogMessage TRZelLogMessage::Create(TZelLogSeverity severity, std::string source, const std::exception_ptr& exception,
                                        std::string content) {
    TRZelLogMessage msg;
    msg.Severity = severity;
    msg.Source = std::move(source);
    msg.Content = std::move(content);
    msg.UtcTimestamp = Text::TUtcDateTime::Now();
    msg.Exception = CaptureException(exception);
    return msg;
}

std::string TRZelLogMessage::SeverityToString(TZelLogSeverity severity) {
    switch (severity) {
        case TTZelLogSeverity::Debug: return "[d]";
        case TTZelLogSeverity::Information: return "[I]";
        case TTZelLogSeverity::Warning: return "[W]";
        case TTZelLogSeverity::Error: return "[E]";
        case TTZelLogSeverity::Critical: return "[F]";
        // Trace ends up here too, along with values outside the named range.
        default: return "[-]";
    }
}

std::string TRZelLogMessage::ToString(bool includeTimestamp) const {
    std::string raw = Content;
    if (Exception) raw += "\n" + Exception->ToString();
    std::string body;
    body.reserve(raw.size());
    // Drops carriage returns and indents after each newline: "a\r\nb" becomes "a\n  b". The
    // exception text passes through as well, so its lines are indented alike.
    for (char c : raw) {
        if (c == '\r') continue;
        body += c;
        if (c == '\n') body += "  ";
    }
    // The timestamp touches the bracket, with no blank between. The body is an argument, so
    // percent signs in it aren't read as format.
    return Text::FormatInvariant("%s %s[%s]: %s", {SeverityToString(Severity),
                                                   includeTimestamp ? UtcTimestamp.ToIso8601() : std::string(),
                                                   Source, body});
}

// --- TRZelLogger ---

TRZelLogger TRZelLogger::Create(std::string source, std::shared_ptr<IZelLogSink> sink) {
    TRZelLogger logger;
    logger._source = source.empty() ? ExecutableName() : std::move(source);
    logger._sink = std::move(sink);
    return logger;
}

TRZelLogger TRZelLogger::Create(const TRZelLogger& parent, std::string_view subSource) {
    if (subSource.empty()) throw SysUtils::EArgumentException("subSource: Prevista stringa non vuota");
    return parent.CreateSubLogger(subSource);
}

TRZelLogger TRZelLogger::CreateSubLogger(std::string_view subSource) const {
    TRZelLogger logger;
    // A parent "App" with "Db" gives "App.Db".
    logger._source = _source + "." + std::string(subSource);
    logger._sink = _sink;
    return logger;
}

void TRZelLogger::Emit(TZelLogSeverity severity, const std::exception_ptr& ex, std::string_view msg) const {
    // Checked before the message is built, so a logger without a sink never captures the
    // exception.
    if (!_sink) return;
    _sink->OnLog(TRZelLogMessage::Create(severity, _source, ex, std::string(msg)));
}

// --- sinks ---

void TIZelLogToProcSink::OnLog(const TRZelLogMessage& msg) {
    // The mutex exists only when sync was requested. Being recursive, it lets _proc log to this
    // same sink again without blocking itself.
    if (_lock) {
        std::lock_guard guard(*_lock);
        _proc(msg);
    } else {
        _proc(msg);
    }
}

namespace Internals {

std::shared_ptr<TIZelLogToDebuggerSink> TIZelLogToDebuggerSink::GetInstance() {
    // The private constructor rules out make_shared; static initialisation runs once even with
    // racing threads.
    static const std::shared_ptr<TIZelLogToDebuggerSink> instance(new TIZelLogToDebuggerSink());
    return instance;
}

void TIZelLogToDebuggerSink::OnLog(const TRZelLogMessage& msg) {
    if constexpr (IsDebugging::Enabled) {
        // Trace (0) is below the minimum Debug (1) and is dropped.
        if (msg.Severity >= IsDebugging::MinSeverity) {
            auto line = msg.ToString(false) + "\n";
            // One write per line keeps lines of concurrent threads whole.
            [[maybe_unused]] auto n = ::write(STDERR_FILENO, line.data(), line.size());
        }
    }
}

}  // namespace Internals
}  // namespace ZelXDK::Logging
