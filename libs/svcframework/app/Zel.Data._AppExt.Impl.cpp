/*
 * Keeps the client library path of a Firebird driver. SetLibPath checks the path and hands it to
 * the driver's shared registration, which checks it again and stores it under its lock; a failed
 * check leaves the old path in place. A separate lookup finds the system's own library.
 */
#include "libs/svcframework/app/Zel.Data._AppExt.Impl.h"

#include <filesystem>

#include "libs/svcframework/app/Zel.App._Impl.h"
#include "libs/svcframework/app/Zel.Data.h"
#include "libs/svcframework/core/Zel.Core.Impl.h"

namespace fs = std::filesystem;

namespace Zel::Data::AppExt_::Impl {

std::string TZelFBDriverLink::GetVendorLib() const {
    std::lock_guard lock(_lock);
    return _vendorLib;
}

void TZelFBDriverLink::SetVendorLib(const std::string& path) {
    std::error_code ec;
    // Symbolic links are followed, so a link to a library file is accepted.
    if (!fs::is_regular_file(path, ec))
        throw SysUtils::EInOutError("Non è un file: " + path);
    std::lock_guard lock(_lock);
    _vendorLib = path;
}

TIZelDataFDACDriverLinkBase::TIZelDataFDACDriverLinkBase(const std::string& driverId)
    : _lnk(Core::Impl::TIZelRC<TZelFBDriverLink>::Create(std::make_unique<TZelFBDriverLink>(driverId))) {}

void TIZelDataFDACDriverLinkBase::SetLibPath(const std::string& path) {
    const std::string driverId = GetDriverID();
    std::error_code ec;
    // A folder is no library file either.
    if (path.empty() || !fs::exists(path, ec) || fs::is_directory(path, ec))
        throw EZelDataException("Impossibile trovare la libreria per %s in %s", {driverId, path});
    try {
        _lnk->GetInstance()->SetVendorLib(path);
    } catch (...) {
        // A device such as /dev/null passes the test above, is refused by SetVendorLib and arrives
        // here; the error is kept as the inner one.
        auto caught = std::current_exception();
        throw EZelDataException("Impossibile caricare la libreria per %s in %s: %s",
                                {driverId, path, App::Impl_::ExceptionMessage(caught)}, caught);
    }
}

std::string ZelSystemFirebirdClientLibrary() {
    // The first match in this order wins.
    for (const char* dir : {"/usr/lib/x86_64-linux-gnu", "/usr/lib64", "/usr/lib", "/opt/firebird/lib"}) {
        fs::path candidate = fs::path(dir) / "libfbclient.so.2";
        std::error_code ec;
        if (fs::is_regular_file(candidate, ec)) return candidate.string();
    }
    return {};
}

}  // namespace Zel::Data::AppExt_::Impl
