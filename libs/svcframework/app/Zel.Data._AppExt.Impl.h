#pragma once
// Firebird driver links. The library is only named here, never loaded.
#include <memory>
#include <mutex>
#include <string>

#include "libs/svcframework/app/Zel.Data._AppExt.h"
#include "libs/svcframework/core/Zel.Core.h"

namespace Zel::Data::AppExt_::Impl {

// The driver's registration: its id and the client library it loads.
class TZelFBDriverLink {
public:
    explicit TZelFBDriverLink(std::string driverId) : _driverId(std::move(driverId)) {}
    const std::string& GetDriverID() const { return _driverId; }
    std::string GetVendorLib() const;
    // EInOutError when the path names something other than a file.
    void SetVendorLib(const std::string& path);

private:
    const std::string _driverId;
    mutable std::mutex _lock;
    std::string _vendorLib;
};

class TIZelDataFDACDriverLinkBase : public Core::TIZelBase, public IZelDataDriverLink {
public:
    void SetLibPath(const std::string& path) override;
    std::string GetDriverID() const override { return _lnk->GetInstance()->GetDriverID(); }
    std::string GetLibPath() const override { return _lnk->GetInstance()->GetVendorLib(); }

protected:
    explicit TIZelDataFDACDriverLinkBase(const std::string& driverId);

private:
    std::shared_ptr<Core::IZelRC<TZelFBDriverLink>> _lnk;
};

class TIZelDataFB25ClientDriverLink final : public TIZelDataFDACDriverLinkBase {
public:
    TIZelDataFB25ClientDriverLink() : TIZelDataFDACDriverLinkBase("FB25") {}
};

class TIZelDataFB25EmbedDriverLink final : public TIZelDataFDACDriverLinkBase {
public:
    TIZelDataFB25EmbedDriverLink() : TIZelDataFDACDriverLinkBase("FB25E") {}
};

class TIZelDataFB3DriverLink final : public TIZelDataFDACDriverLinkBase {
public:
    TIZelDataFB3DriverLink() : TIZelDataFDACDriverLinkBase("FB3") {}
};

// The Firebird client library installed on this system
// ("/usr/lib/x86_64-linux-gnu/libfbclient.so.2" on Debian), or empty.
std::string ZelSystemFirebirdClientLibrary();

}  // namespace Zel::Data::AppExt_::Impl
