/*
 * Turns a log call into an entry and hands it to the emitters the configuration lets through. A
 * logger stamps the message with the current time and its dotted source; the root then picks the
 * targets with IsEmitterEnabled and writes to them one after another on the calling thread.
 * Loggers hold the root weakly, so entries logged after the root is gone are dropped without an
 * error. The free functions shape entries and configuration values for output.
 */
#include "libs/svcframework/logging/Zel.Logging.h"

#include <cctype>
#include <ctime>

#include <nlohmann/json.hpp>

#include "libs/svcframework/logging/Zel.Logging.Impl.h"

namespace Zel::Logging {

std::string SeverityToMarker(TZelLogSeverity severity, bool longName) {
    switch (severity) {
        case ZelLogInfo: return longName ? "INFO" : "I:";
        case ZelLogOkay: return longName ? "OKAY" : "K:";
        case ZelLogWarn: return longName ? "WARN" : "W:";
        case ZelLogFail: return longName ? "FAIL" : "E:";
        case ZelLogDiag: return longName ? "DIAG" : "--";
        default: return longName ? "NORM" : " :";
    }
}

std::int64_t LocalDateTimeToUnixMs(zel::TDateTime local) {
    int y, mo, d, h, mi, s, ms;
    zel::DecodeDateTime(local, y, mo, d, h, mi, s, ms);
    std::tm tm{};
    // std::tm counts years from 1900 and months from 0, so March 2024 becomes 124 and 2.
    tm.tm_year = y - 1900;
    tm.tm_mon = mo - 1;
    tm.tm_mday = d;
    tm.tm_hour = h;
    tm.tm_min = mi;
    tm.tm_sec = s;
    // A negative value lets mktime find out from the time zone rules whether daylight saving
    // applies on that date; with 0, summer times would come out shifted.
    tm.tm_isdst = -1;
    std::time_t secs = std::mktime(&tm);
    return static_cast<std::int64_t>(secs) * 1000 + ms;
}

std::string LogEntryToJson(const IZelLogEntry& entry) {
    // Keeps the insertion order t, g, s, m, where nlohmann's plain json type would sort the keys.
    nlohmann::ordered_json line;
    line["t"] = LocalDateTimeToUnixMs(entry.GetTimestamp());
    // Going through the signed byte writes DIAG as -1, not 255, the same number the filter
    // compares.
    line["g"] = static_cast<int>(static_cast<std::int8_t>(entry.GetSeverity()));
    line["s"] = entry.GetSource();
    line["m"] = entry.GetMessage();
    // Invalid UTF-8 in a message must not lose the line.
    return line.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

bool IsSecretConfKey(std::string_view key) {
    static constexpr std::string_view marks[] = {"password", "passwd", "pwd", "passphrase", "secret", "token", "key"};
    std::string lower;
    for (char c : key) lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // A mark counts anywhere in the lowercased key, so "Db.AccessKey" matches and so does
    // "keyboard".
    for (auto mark : marks)
        if (lower.find(mark) != std::string::npos) return true;
    return false;
}

std::string MaskConfValue(std::string_view key, std::string_view value) {
    if (value.empty() || !IsSecretConfKey(key)) return std::string(value);
    // The mask has a fixed length, so it does not tell how long the secret is.
    return "********";
}

namespace Impl {

IZelLogEntryPtr TIZelLogEntry::Create(TZelLogSeverity severity, std::string source, std::string message) {
    return std::make_shared<TIZelLogEntry>(zel::Now(), severity, std::move(source), std::move(message));
}

// ---- Root logger ------------------------------------------------------------

std::shared_ptr<TIZelRootLogger> TIZelRootLogger::Create(const std::string& suffix) {
    std::shared_ptr<TIZelRootLogger> root(new TIZelRootLogger());
    // The root must already be owned by a shared_ptr here, since the logger keeps a weak reference
    // to it.
    root->_logger = std::make_shared<TIZelLogger>(suffix, nullptr, root);
    return root;
}

// A dispatch that has already copied the registry may still write its entry to an emitter removed
// or replaced here.
void TIZelRootLogger::RegisterEmitter(const std::string& id, std::shared_ptr<IZelLogEmitter> emitter) {
    Core::TRZelLock lock(_lock);
    if (emitter)
        _emitters->AddOrSetValue(id, std::move(emitter));
    else
        _emitters->Remove(id);
}

void TIZelRootLogger::AttachConfig(std::shared_ptr<IZelLogConfigSource> section) {
    Core::TRZelLock lock(_lock);
    _config = std::move(section);
}

void TIZelRootLogger::Dispatch(const IZelLogEntryPtr& entry) {
    std::vector<std::pair<std::string, std::shared_ptr<IZelLogEmitter>>> emitters;
    std::shared_ptr<IZelLogConfigSource> config;
    {
        Core::TRZelLock lock(_lock);
        // These copies keep the emitters alive until the method returns, so the raw pointers in
        // targets stay valid even when another thread unregisters one.
        emitters = _emitters->ToArray();
        config = _config;
    }
    std::vector<IZelLogEmitter*> targets;
    for (const auto& [id, emitter] : emitters)
        if (IsEmitterEnabled(config.get(), id, entry->GetSource(), entry->GetSeverity())) targets.push_back(emitter.get());
    if (targets.empty()) return;
    Core::TRZelLock lock(_dispatchLock);
    for (auto* emitter : targets) emitter->Write(entry);
}

// Walks the source from its first segment down: "app.srv" reads source.app.* and then
// source.app.srv.*. A disabled level ends the search, while a deeper minLevel replaces the
// inherited one. With 3 for app, 1 for app.srv and 2 for the emitter, the threshold is 2, so INFO
// is held back and OKAY passes. Without a configuration it is 0, which holds back DIAG.
bool TIZelRootLogger::IsEmitterEnabled(IZelLogConfigSource* config, const std::string& id, const std::string& source,
                                       TZelLogSeverity severity) {
    std::int64_t minimum = 0;
    if (config) {
        if (!config->GetBoolValue("emitter." + id + ".enabled", true)) return false;
        std::string prefix;
        std::size_t start = 0;
        while (start <= source.size()) {
            std::size_t dot = source.find('.', start);
            if (dot == std::string::npos) dot = source.size();
            if (dot > start) {
                prefix += source.substr(start, dot - start) + ".";
                if (!config->GetBoolValue("source." + prefix + "enabled", true)) return false;
                minimum = config->GetInt64Value("source." + prefix + "minLevel", minimum);
            }
            start = dot + 1;
        }
        // The emitter can raise the threshold but not lower it: -1 here lets no DIAG through while
        // the source's minimum is still 0.
        minimum = std::max(minimum, config->GetInt64Value("emitter." + id + ".minLevel", minimum));
    }
    return static_cast<std::int8_t>(severity) >= minimum;
}

// ---- Loggers ----------------------------------------------------------------

TIZelLogger::TIZelLogger(std::string suffix, const std::shared_ptr<IZelLogger>& parent,
                         std::weak_ptr<TIZelRootLogger> root)
    : _suffix(std::move(suffix)),
      _source(parent ? parent->GetSource() + "." + _suffix : _suffix),
      _parent(parent),
      _root(std::move(root)) {}

std::shared_ptr<IZelLogger> TIZelLogger::GetSubLogger(const std::string& suffix) {
    std::lock_guard lock(_subLock);
    std::shared_ptr<IZelLogger> sub;
    if (!_subLoggers->TryGetValue(suffix, sub)) {
        sub = std::make_shared<TIZelLogger>(suffix, shared_from_this(), _root);
        _subLoggers->Add(suffix, sub);
    }
    return sub;
}

void TIZelLogger::Log(const IZelLogEntryPtr& entry) {
    if (auto root = _root.lock()) root->Dispatch(entry);
}

void TIZelLogger::Log(TZelLogSeverity severity, std::string_view message) {
    Log(TIZelLogEntry::Create(severity, _source, std::string(message)));
}

}  // namespace Impl

}  // namespace Zel::Logging
