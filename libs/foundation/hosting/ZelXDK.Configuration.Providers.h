#pragma once
// The sources behind a configuration root: the command line ("--sign-input x"
// reaches "Sign.Input"), the environment ("SIGN_INPUT" and "sign.input" both
// reach it) and INI files, where "UI.SelectedCertificate" lives as name
// "SelectedCertificate" of section "UI" (or as the whole key in the unnamed section).
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "libs/foundation/hosting/ZelXDK.Configuration.h"
#include "platform/ini/IniFile.h"

namespace ZelXDK::Configuration::Providers {

// The key with `separator` replaced by "." (when it is not "."), lower-cased on request.
std::string NormalizeKey(std::string_view key, char separator, bool lowerCase);

class TICommandLineConfigurationProvider final : public IConfigurationProvider {
public:
    explicit TICommandLineConfigurationProvider(const std::vector<std::string>& args);
    TICommandLineConfigurationProvider();  // the process arguments 1..n
    bool TryGetValue(std::string_view key, std::string& value) const override;
    // The arguments after the options.
    const std::vector<std::string>& Remainder() const noexcept { return _remainder; }

private:
    std::map<std::string, std::string> _values;
    std::vector<std::string> _remainder;
};

class TIEnvironmentConfigurationProvider final : public IConfigurationProvider {
public:
    // Null: the snapshot of the process environment taken at start.
    explicit TIEnvironmentConfigurationProvider(const std::map<std::string, std::string>* env = nullptr);
    bool TryGetValue(std::string_view key, std::string& value) const override;

private:
    std::map<std::string, std::string> _values;
};

class TIIniFileReadonlyConfigurationProvider : public virtual IConfigurationProvider {
public:
    struct TRIniKey {
        std::string Section, Name;
    };
    explicit TIIniFileReadonlyConfigurationProvider(std::unique_ptr<zel::ini::TIniFile> ini);
    explicit TIIniFileReadonlyConfigurationProvider(const std::string& iniPath);
    bool TryGetValue(std::string_view key, std::string& value) const override;
    zel::ini::TIniFile& IniFile() const { return *_ini; }
    // Where a key may live, deepest section first.
    static std::vector<TRIniKey> Candidates(std::string_view key);

protected:
    std::unique_ptr<zel::ini::TIniFile> _ini;
};

class TIIniFileConfigurationProvider final : public TIIniFileReadonlyConfigurationProvider,
                                             public IConfigurationWritableProvider {
public:
    using TIIniFileReadonlyConfigurationProvider::TIIniFileReadonlyConfigurationProvider;
    bool TryGetValue(std::string_view key, std::string& value) const override {
        return TIIniFileReadonlyConfigurationProvider::TryGetValue(key, value);
    }
    void SetValue(std::string_view key, std::string_view value) override;
    void DelValue(std::string_view key) override;
};

// Process arguments 1..n and the environment as the program saw them at start.
const std::vector<std::string>& ProcessArguments();
void SetProcessArguments(int argc, const char* const* argv);
const std::map<std::string, std::string>& EnvironmentSnapshot();

}  // namespace ZelXDK::Configuration::Providers
