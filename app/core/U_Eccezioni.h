#pragma once
// The main program's own exceptions: one base in the platform's tree
// (zel::SysUtils::Exception, so a handler that reports failures reads message,
// cause and class name the same way for every layer, and tells the silent abort
// apart with IsAbort). Failures the program raises about itself derive from it.
#include <exception>
#include <string>

#include "platform/core/SysUtils.h"

namespace zelvora {

class EZelvora : public zel::SysUtils::Exception {
public:
    explicit EZelvora(std::string message, std::exception_ptr inner = nullptr)
        : Exception(std::move(message), std::move(inner)) {}
};

// A service or resource of the program that cannot be reached now.
class EServizioNonDisponibile : public EZelvora {
public:
    using EZelvora::EZelvora;
};

}  // namespace zelvora
