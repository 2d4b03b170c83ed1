#pragma once
// Zel2Prestashop: keeps one shop in step with one company database, in cycles,
// until its standard input ends or yields an empty line. The user service
// passes everything in PS_* variables and reads the report lines the program
// writes on standard output (eshop/model); diagnostics go to standard error.
#include <iosfwd>
#include <string>
#include <vector>

#include "eshop/Engine.h"
#include "libs/foundation/hosting/ZelXDK.Hosting.h"

namespace Zel2Prestashop {

inline constexpr int BuildNumber = 8;

// "Zel2Prestashop, v1.4.8 (x32)".
std::string Banner();
// The diagnostic log's default: eCommerce/Zel2Prestashop_shop<id>.log under the company root.
std::string DefaultLogPath(const std::string& azRoot, int shopId);

class TZel2PrestashopApp final : public ZelXDK::Hosting::TProgramBase, public IZel2PrestashopHost {
public:
    void Report(const M::IPrestashopReport& report) override;

protected:
    int Main(const std::vector<std::string>& args) override;

private:
    void RunSync(const ZelXDK::Threading::CancellationToken& token);
    static void DebugLn(const std::string&) {}
};

}  // namespace Zel2Prestashop
