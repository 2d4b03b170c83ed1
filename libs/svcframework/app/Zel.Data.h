/*
 * Declares the data layer's exception, which takes over its base's constructors.
 */
#pragma once
#include "libs/svcframework/core/Zel.Core.h"

namespace Zel::Data {

class EZelDataException : public Core::EZelException {
public:
    using Core::EZelException::EZelException;
};

}  // namespace Zel::Data
