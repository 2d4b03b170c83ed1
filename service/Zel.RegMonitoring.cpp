/*
 * Reports which direct sub-keys and values of a registry key came or went, by comparing lists of
 * names. The cache keeps the names of its last read; a report reads the key again, compares both
 * ways and then makes the current names the next baseline. The monitor watches the folder of the
 * store's file and sends a report to the callback after a relevant change. Data is not compared,
 * so a change to a value's data alone gives an empty report, and the callback still runs.
 */
#include "service/Zel.RegMonitoring.h"

#include <algorithm>
#include <stdexcept>

#include "platform/core/DateTime.h"
#include "platform/core/Format.h"
#include "platform/core/Text.h"

namespace ZelSvc::App {

std::string RegRootName(TZelRegRoot root) {
    switch (root) {
        case TZelRegRoot::ClassesRoot: return "HKEY_CLASSES_ROOT";
        case TZelRegRoot::CurrentUser: return "HKEY_CURRENT_USER";
        case TZelRegRoot::LocalMachine: return "HKEY_LOCAL_MACHINE";
        case TZelRegRoot::Users: return "HKEY_USERS";
        case TZelRegRoot::PerformanceData: return "HKEY_PERFORMANCE_DATA";
        case TZelRegRoot::CurrentConfig: return "HKEY_CURRENT_CONFIG";
        case TZelRegRoot::DynData: return "HKEY_DYN_DATA";
        default: return "UNKNOWN";
    }
}

namespace {

// The parameter is unsigned char because toupper is undefined for the negative values a plain char
// can hold, such as bytes of UTF-8 text.
std::string Upper(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::toupper(c); });
    return s;
}
// The string lists' own look-up: case-insensitive.
bool Contains(const std::vector<std::string>& list, const std::string& name) {
    const std::string u = Upper(name);
    // A linear scan, so the list need not be sorted: NotIn also passes names as the registry gave
    // them.
    return std::any_of(list.begin(), list.end(), [&](const std::string& s) { return Upper(s) == u; });
}
void SortNames(std::vector<std::string>& v) {
    std::sort(v.begin(), v.end(), [](const std::string& a, const std::string& b) { return Upper(a) < Upper(b); });
}
// The names of `from` that `other` lacks, in `from`'s order.
std::vector<std::string> NotIn(const std::vector<std::string>& from, const std::vector<std::string>& other) {
    std::vector<std::string> r;
    for (const auto& n : from)
        if (!Contains(other, n)) r.push_back(n);
    return r;
}

}  // namespace

TRegMonitorCache::TRegMonitorCache(const zel::os::Registry& reg, std::string key, TZelRegRoot root)
    : _reg(reg), FRootKey(root), FKey(std::move(key)) {
    // A missing key is no error here: FSane stays false and the difference lists return false
    // until a refresh finds the key.
    RefreshCache();
}

bool TRegMonitorCache::Read(std::vector<std::string>& keys, std::vector<std::string>& values) const {
    if (!_reg.KeyExists(FKey)) return false;
    keys = _reg.GetKeyNames(FKey);
    values = _reg.GetValueNames(FKey);
    return true;
}

bool TRegMonitorCache::RefreshCache() {
    FSane = false;
    std::vector<std::string> keys, values;
    if (!Read(keys, values)) return false;
    FSane = true;
    // Removed names are taken from these lists and so are reported in alphabetical order; added
    // ones keep the registry's order.
    SortNames(keys);
    SortNames(values);
    FOriginalKeyNames = std::move(keys);
    FOriginalValueNames = std::move(values);
    return true;
}

bool TRegMonitorCache::CreateAdditionalDifferenceList(std::vector<std::string>& keys,
                                                      std::vector<std::string>& values) const {
    // Without a baseline, every name present would look new.
    if (!FSane) return false;
    std::vector<std::string> curKeys, curValues;
    if (!Read(curKeys, curValues)) return false;
    values = NotIn(curValues, FOriginalValueNames);
    keys = NotIn(curKeys, FOriginalKeyNames);
    return true;
}

bool TRegMonitorCache::CreateRemovedDifferenceList(std::vector<std::string>& keys,
                                                   std::vector<std::string>& values) const {
    if (!FSane) return false;
    std::vector<std::string> curKeys, curValues;
    if (!Read(curKeys, curValues)) return false;
    // The comparison the other way round: stored {a, b} against current {b, c} gives a here and c
    // as an addition.
    values = NotIn(FOriginalValueNames, curValues);
    keys = NotIn(FOriginalKeyNames, curKeys);
    return true;
}

void TRegMonitorCache::GenerateDifferenceReport(std::vector<std::string>& report) {
    std::vector<std::string> addKeys, addValues, delKeys, delValues;
    // The results can be ignored, because on false the lists stay empty. If the key itself
    // vanishes, the report is empty and the refresh clears FSane; the first report after its
    // return is empty too and only sets the baseline.
    CreateAdditionalDifferenceList(addKeys, addValues);
    CreateRemovedDifferenceList(delKeys, delValues);
    const std::string where = RegRootName(FRootKey) + "\\" + FKey;
    auto line = [&](const char* verb, const std::string& name) {
        report.push_back(zel::Format("%s    %s \"%s\" to %s", {zel::FormatDateTime("hh:nn:ss", zel::Now()), verb, name, where}));
    };
    for (const auto& k : addKeys) line("added key", k);
    for (const auto& v : addValues) line("added value", v);
    for (const auto& k : delKeys) line("removed key", k);
    for (const auto& v : delValues) line("removed value", v);
    // Without this the next report would repeat the same lines.
    RefreshCache();
}

// The baseline is read here and not in Start, so changes made between the two appear in the first
// report. FCache keeps a reference to *_reg, so reg must not be null and _reg must stay declared
// before FCache.
TRegMonitor::TRegMonitor(std::shared_ptr<zel::os::Registry> reg, TZelRegRoot root, std::string key,
                         TNotificationCallBack callBack)
    : _reg(std::move(reg)), FRootKey(root), FKey(key), FNotificationCallBack(std::move(callBack)),
      FCache(*_reg, key, root) {}

TRegMonitor::~TRegMonitor() {
    try {
        Stop();
    } catch (...) {
    }
}

void TRegMonitor::Start() {
    if (_watch) return;
    if (!_reg->KeyExists(FKey)) throw std::runtime_error("ERROR : Unable to open registry key " + FKey);
    const auto file = _reg->File();
    const std::string name = file.filename().string();
    _watch = std::make_unique<zel::os::FolderWatch>(file.parent_path());
    _watch->Start([this, name](const zel::os::FolderChange& change) {
        // A rename counts under either name, which covers a store replaced by renaming another
        // file over it. After an overflow the changed names are unknown, so the key is compared
        // anyway.
        const bool ours = change.name == name || change.oldName == name ||
                          change.kind == zel::os::FolderChangeKind::Overflow;
        // A deletion leaves the baseline alone, so a store written anew is compared with the names
        // from before.
        if (!ours || change.kind == zel::os::FolderChangeKind::Deleted) return;
        std::vector<std::string> report;
        FCache.GenerateDifferenceReport(report);
        if (FNotificationCallBack) FNotificationCallBack(report);
    });
}

void TRegMonitor::Stop() {
    if (!_watch) return;
    // Emptying _watch first makes a second Stop, such as the destructor's, do nothing and lets
    // Start set a new watch.
    auto watch = std::move(_watch);
    watch->Stop();
}

}  // namespace ZelSvc::App
