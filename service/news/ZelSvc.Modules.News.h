#pragma once
// The news module's interface: it has no operations of its own; clients reach the
// module through its routes.
namespace ZelSvc::Modules::News {

class IZelSvcNews {
public:
    virtual ~IZelSvcNews() = default;
};

}  // namespace ZelSvc::Modules::News
