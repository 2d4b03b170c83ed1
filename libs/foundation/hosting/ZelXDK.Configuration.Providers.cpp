/*
 * Supplies configuration values from the command line, the environment and INI files. The first
 * two are read once into a map under lower-cased, dotted keys, so a lookup only lower-cases the
 * key it is given. The INI providers query their file object on each call and try several splits
 * of the key into section and name. Process arguments and the environment snapshot are
 * process-wide and are filled on first use.
 */
#include "libs/foundation/hosting/ZelXDK.Configuration.Providers.h"

#include <fstream>
#include <mutex>

#include "platform/core/Text.h"
#include "platform/os/Environment.h"

namespace ZelXDK::Configuration::Providers {

namespace {
std::mutex g_argsLock;
std::vector<std::string>& Args() {
    static std::vector<std::string> args = [] {
        // The kernel keeps the arguments the process started with.
        std::vector<std::string> out;
        // Arguments are separated by NUL bytes. The first is the program name and is dropped; if
        // the file cannot be opened, the list stays empty.
        std::ifstream in("/proc/self/cmdline", std::ios::binary);
        std::string arg;
        bool first = true;
        while (std::getline(in, arg, '\0')) {
            if (!first) out.push_back(arg);
            first = false;
        }
        return out;
    }();
    return args;
}
}  // namespace

// With separator '-' and lower-casing, "Sign-Input" becomes "sign.input".
std::string NormalizeKey(std::string_view key, char separator, bool lowerCase) {
    std::string out(key);
    if (separator != '.')
        for (char& c : out)
            if (c == separator) c = '.';
    return lowerCase ? zel::LowerCase(out) : out;
}

const std::vector<std::string>& ProcessArguments() {
    std::lock_guard lock(g_argsLock);
    return Args();
}

void SetProcessArguments(int argc, const char* const* argv) {
    std::lock_guard lock(g_argsLock);
    // Skips argv[0]; an argc of 0 gives an empty list.
    Args().assign(argv + (argc > 0 ? 1 : 0), argv + argc);
}

const std::map<std::string, std::string>& EnvironmentSnapshot() {
    // Taken on the first call and kept, so later changes to the environment do not show.
    static const std::map<std::string, std::string> env = zel::os::EnvironmentVariables();
    return env;
}

TICommandLineConfigurationProvider::TICommandLineConfigurationProvider() : TICommandLineConfigurationProvider(ProcessArguments()) {}

// Options are read as name and value pairs from the front, and the rest becomes the remainder. For
// {"--sign-input", "x", "file"} the map gets "sign.input" = "x" and the remainder is {"file"}.
TICommandLineConfigurationProvider::TICommandLineConfigurationProvider(const std::vector<std::string>& args) {
    std::size_t p = 0;
    const std::size_t n = args.size();
    while (p < n) {
        const std::string& a = args[p];
        // Must come before the prefix test, which a bare "--" would also pass. The marker itself
        // is consumed and does not reach the remainder.
        if (a == "--") {
            ++p;
            break;
        }
        // Stops at the first argument that is not an option. A last option with no value after it
        // also stops the loop and stays in the remainder.
        if (a.rfind("--", 0) != 0 || p + 1 == n) break;
        // The next argument is the value whatever it looks like, even with leading dashes. A
        // repeated option keeps its last value.
        _values[NormalizeKey(std::string_view(a).substr(2), '-', true)] = args[p + 1];
        p += 2;
    }
    _remainder.assign(args.begin() + static_cast<std::ptrdiff_t>(p), args.end());
}

bool TICommandLineConfigurationProvider::TryGetValue(std::string_view key, std::string& value) const {
    auto it = _values.find(zel::LowerCase(key));
    if (it == _values.end()) return false;
    value = it->second;
    return true;
}

TIEnvironmentConfigurationProvider::TIEnvironmentConfigurationProvider(const std::map<std::string, std::string>* env) {
    // Names that normalise to one key overwrite each other in map order. "SIGN_INPUT" sorts before
    // "sign.input", so the latter wins when both are set.
    for (const auto& [name, val] : env ? *env : EnvironmentSnapshot())
        if (!name.empty()) _values[NormalizeKey(name, '_', true)] = val;
}

bool TIEnvironmentConfigurationProvider::TryGetValue(std::string_view key, std::string& value) const {
    auto it = _values.find(zel::LowerCase(key));
    if (it == _values.end()) return false;
    value = it->second;
    return true;
}

TIIniFileReadonlyConfigurationProvider::TIIniFileReadonlyConfigurationProvider(std::unique_ptr<zel::ini::TIniFile> ini)
    : _ini(std::move(ini)) {
    if (!_ini) throw SysUtils::EArgumentNilException("TIniFileConfigurationProvider.Create/ini");
}

TIIniFileReadonlyConfigurationProvider::TIIniFileReadonlyConfigurationProvider(const std::string& iniPath)
    : _ini(std::make_unique<zel::ini::TIniFile>(iniPath)) {}

// Lists each split of the key into section and name. "A.B.C" gives A.B with C, then A with B.C,
// then the unnamed section with A.B.C. Even an empty key yields one entry, which SetValue relies
// on when it takes the front.
std::vector<TIIniFileReadonlyConfigurationProvider::TRIniKey> TIIniFileReadonlyConfigurationProvider::Candidates(
    std::string_view key) {
    std::vector<std::string> names;
    std::size_t start = 0;
    while (true) {
        auto dot = key.find('.', start);
        names.emplace_back(key.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start));
        if (dot == std::string_view::npos) break;
        start = dot + 1;
    }
    auto join = [&](std::size_t from, std::size_t to) {
        std::string s;
        for (std::size_t i = from; i < to; ++i) s += (i > from ? "." : "") + names[i];
        return s;
    };
    std::vector<TRIniKey> out;
    // Inserting at the front reverses the loop, so the longest section comes first.
    for (std::size_t i = 0; i < names.size(); ++i) out.insert(out.begin(), TRIniKey{join(0, i), join(i, names.size())});
    return out;
}

// The deepest section that has the key wins, and value is left alone when none has it.
bool TIIniFileReadonlyConfigurationProvider::TryGetValue(std::string_view key, std::string& value) const {
    for (const auto& c : Candidates(key))
        if (_ini->ValueExists(c.Section, c.Name)) {
            value = _ini->ReadString(c.Section, c.Name, "");
            return true;
        }
    return false;
}

// An existing entry is updated where TryGetValue would find it, so the new value is the one read
// back. A new key goes into its deepest section.
void TIIniFileConfigurationProvider::SetValue(std::string_view key, std::string_view value) {
    const auto candidates = Candidates(key);
    for (const auto& c : candidates)
        if (_ini->ValueExists(c.Section, c.Name)) {
            _ini->WriteString(c.Section, c.Name, value);
            return;
        }
    _ini->WriteString(candidates.front().Section, candidates.front().Name, value);
}

void TIIniFileConfigurationProvider::DelValue(std::string_view key) {
    // Clears each possible place; otherwise an entry in a shallower section would surface once the
    // deeper one was gone.
    for (const auto& c : Candidates(key)) _ini->DeleteKey(c.Section, c.Name);
}

}  // namespace ZelXDK::Configuration::Providers
