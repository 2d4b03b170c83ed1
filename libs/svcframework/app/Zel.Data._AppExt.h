#pragma once
// A database driver link: the id that connection definitions name as their
// driver, and the client library file the driver loads when first used.
#include <string>

namespace Zel::Data::AppExt_ {

class IZelDataDriverLink {
public:
    virtual ~IZelDataDriverLink() = default;
    // EZelDataException "Impossibile trovare la libreria per %s in %s" when no
    // file exists at the path; nothing is changed then.
    virtual void SetLibPath(const std::string& path) = 0;
    virtual std::string GetDriverID() const = 0;
    // Empty until a library is named.
    virtual std::string GetLibPath() const = 0;
};

}  // namespace Zel::Data::AppExt_
