#pragma once
// The relational log: messages, with the full chain of any exception, in a
// SQLite file (".logx") that a whole tree of processes can share. The first
// relational sink of a process is its root and publishes its path in LOGX,
// which child processes inherit; their default loggers then write there too.
#include <atomic>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "libs/foundation/hosting/ZelXDK.Logging.Sinks.h"
#include "libs/foundation/text/ZelXDK.Text.Json.h"

namespace ZelXDK::Logging::Sinks::Relational {

struct TRBinaryData {
    std::vector<std::uint8_t> Data;
    std::uint8_t DataKind = 0;  // 1: UTF-8 of a JSON string value, 100: JSON text of another value
};

class IRelationalLoggerSerializer {
public:
    virtual ~IRelationalLoggerSerializer() = default;
    virtual void Serialize(std::map<std::string, std::optional<TRBinaryData>>& data, const std::string& name,
                           const Text::Json::IJsonElementPtr& value) const = 0;
};

class TIRelationalLoggerSerializer final : public IRelationalLoggerSerializer {
public:
    static std::shared_ptr<TIRelationalLoggerSerializer> Default();
    void Serialize(std::map<std::string, std::optional<TRBinaryData>>& data, const std::string& name,
                   const Text::Json::IJsonElementPtr& value) const override;
};

class TIRelationalLoggerOptions {
public:
    TIRelationalLoggerOptions();  // the default path
    explicit TIRelationalLoggerOptions(const std::string& path);
    TIRelationalLoggerOptions(const TIRelationalLoggerOptions& copyFrom);

    const std::string& GetPath() const { return _path; }
    const std::string& GetSessionName() const { return _sessionName; }
    bool GetInheritable() const { return _inheritable; }
    std::shared_ptr<IRelationalLoggerSerializer> GetSerializer() const { return _serializer; }
    // Empty and ":memory:" stay as they are; any other path is made absolute.
    void SetPath(const std::string& value);
    void SetSessionName(const std::string& value);
    void SetInheritable(bool value);
    void SetSerializer(std::shared_ptr<IRelationalLoggerSerializer> value);
    void MakeReadOnly() { _readOnly = true; }

    // LOGX as it is now.
    static std::string GetInheritedPath();
    // The inherited path, else Logs/<executable>.logx under the current folder.
    static std::string GetDefaultPath();

private:
    void CheckWritable(const char* property) const;
    std::string _path, _sessionName;
    bool _inheritable = true;
    bool _readOnly = false;
    std::shared_ptr<IRelationalLoggerSerializer> _serializer;
};

class TIRelationalLogger final : public TIZelLogSink {
public:
    // Null options: new default options. The options become read-only.
    explicit TIRelationalLogger(std::shared_ptr<TIRelationalLoggerOptions> options);
    ~TIRelationalLogger() override;
    const std::shared_ptr<TIRelationalLoggerOptions>& GetOptions() const { return _options; }

    static std::shared_ptr<TIRelationalLogger> GetRoot();
    static void SetRoot(const std::shared_ptr<TIRelationalLogger>& value);
    // The schema every connection runs (also read by tests as a golden).
    static const char* SchemaScript();

protected:
    void OnParallelThread(TIZelLogSinkQueue& queue) override;
    void OnParallelLog(const TRZelLogMessage& msg, void* context) override;
    std::string GetDestination() const override { return _options->GetPath(); }

private:
    std::shared_ptr<TIRelationalLoggerOptions> _options;
};

}  // namespace ZelXDK::Logging::Sinks::Relational
