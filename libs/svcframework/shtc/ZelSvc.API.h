#pragma once
// The least of the user service that the SHTC client needs: its exception and
// its notification interface. The user service completes them.
#include <memory>

#include "libs/svcframework/core/Zel.Core.h"

namespace ZelSvc::API {

class EZelSvcException : public Zel::Core::EZelException {
public:
    explicit EZelSvcException(std::string message) : Zel::Core::EZelException(std::move(message)) {}
};

class IZelSvcNotification {
public:
    virtual ~IZelSvcNotification() = default;
};
using IZelSvcNotificationPtr = std::shared_ptr<IZelSvcNotification>;

}  // namespace ZelSvc::API
