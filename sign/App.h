#pragma once
// ZelSign: signs one file with a certificate of the user's (or the machine's)
// store. The main program passes the file in "sign.input" and "sign.output";
// exit code 0 signed, 1 error, 2 cancelled.
#include <functional>

#include "libs/foundation/hosting/ZelXDK.Hosting.h"

namespace ZelSign::App {

inline constexpr const char* ProgramId = "it.zelvora.sign";
inline constexpr const char* Version = "0.2.2";
inline constexpr const char* BuildStamp = "Tue, 28 Sep 2021 11:12:18 GMT";

// The window: shows it modally and returns whether it closed with OK. The
// program hands in the Qt one; tests a scripted one.
using CRunWindow = std::function<bool(const ZelXDK::Configuration::TRConfiguration&, const ZelXDK::Logging::TRZelLogger&)>;
// Shows an error to the user (the program's error box).
using CShowError = std::function<void(const std::string&)>;

void SetWindow(CRunWindow run, CShowError showError);

class TProgram final : public ZelXDK::Hosting::TProgramBase {
protected:
    void ConfigureProviders(ZelXDK::Hosting::TProviderList& providers) override;
    int Main(const std::vector<std::string>& args) override;
};

}  // namespace ZelSign::App
