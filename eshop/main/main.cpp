// Zel2Prestashop: the shop sync program the user service starts once per shop.
#include "eshop/App.h"

int main(int argc, char** argv) {
    auto host = ZelXDK::Hosting::TProgramBase::Run<Zel2Prestashop::TZel2PrestashopApp>(argc, argv);
    host.reset();
    return ZelXDK::Hosting::TProgramBase::ExitCode();
}
