#pragma once
// Watches one key of the user's registry stand-in (with everything below it) on
// a thread of its own and calls back after every change of the store with a
// report of the direct sub-keys and values that appeared or disappeared since
// the previous change. The store is one file; its folder is watched through
// inotify, so stopping never waits for a change.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/os/FolderWatch.h"
#include "platform/os/Registry.h"

namespace ZelSvc::App {

using TNotificationCallBack = std::function<void(const std::vector<std::string>& report)>;

enum class TZelRegRoot { ClassesRoot, CurrentUser, LocalMachine, Users, PerformanceData, CurrentConfig, DynData, Other };
// "HKEY_CURRENT_USER" ...; "UNKNOWN" for any other root.
std::string RegRootName(TZelRegRoot root);

// The names seen at the last read.
class TRegMonitorCache {
public:
    TRegMonitorCache(const zel::os::Registry& reg, std::string key, TZelRegRoot root);
    bool CreateAdditionalDifferenceList(std::vector<std::string>& keys, std::vector<std::string>& values) const;
    bool CreateRemovedDifferenceList(std::vector<std::string>& keys, std::vector<std::string>& values) const;
    bool RefreshCache();
    // Appends the report lines (added keys, added values, removed keys, removed
    // values) and refreshes the cache.
    void GenerateDifferenceReport(std::vector<std::string>& report);

private:
    bool Read(std::vector<std::string>& keys, std::vector<std::string>& values) const;

    const zel::os::Registry& _reg;
    bool FSane = false;
    TZelRegRoot FRootKey;
    std::string FKey;
    std::vector<std::string> FOriginalKeyNames;
    std::vector<std::string> FOriginalValueNames;
};

class TRegMonitor {
public:
    // Created stopped; Start begins the monitoring. The callback runs on the
    // monitor's thread.
    TRegMonitor(std::shared_ptr<zel::os::Registry> reg, TZelRegRoot root, std::string key, TNotificationCallBack callBack);
    ~TRegMonitor();
    TRegMonitor(const TRegMonitor&) = delete;
    TRegMonitor& operator=(const TRegMonitor&) = delete;

    // Raises "ERROR : Unable to open registry key <key>" when the key is missing.
    void Start();
    // Returns at once, without waiting for a change.
    void Stop();

private:
    std::shared_ptr<zel::os::Registry> _reg;
    TZelRegRoot FRootKey;
    std::string FKey;
    TNotificationCallBack FNotificationCallBack;
    TRegMonitorCache FCache;
    std::unique_ptr<zel::os::FolderWatch> _watch;
};

}  // namespace ZelSvc::App
