#pragma once
// Root of every foundation-library failure (tasks, processes, JSON, SeTC).
// Unrelated to the service framework's Zel::Core::EZelException: neither
// catches the other. The silent abort (SysUtils::EAbort) is not below it.
#include <initializer_list>

#include "libs/foundation/core/ZelXDK.SysUtils.h"
#include "platform/core/Format.h"

namespace ZelXDK::Exceptions::Internals {

class EZelException : public SysUtils::Exception {
public:
    // The message is taken as it is, never read as a format. The cause is
    // usually std::current_exception() inside a handler: the pointer keeps the
    // caught object alive after the handler ends.
    explicit EZelException(std::string message, std::exception_ptr inner = nullptr)
        : SysUtils::Exception(std::move(message), std::move(inner)) {}
    // The message is the format applied to the arguments (zel::Format, regional settings).
    static EZelException CreateFmt(std::string_view format, std::initializer_list<zel::FormatArg> args,
                                   std::exception_ptr inner = nullptr) {
        return EZelException(zel::Format(format, args), std::move(inner));
    }
};

}  // namespace ZelXDK::Exceptions::Internals
