#pragma once
// The standard exception kinds of the platform library that the foundation
// library and the service framework raise and catch by name: the common base `Exception` (message, inner exception,
// Delphi-style class name), the silent abort `EAbort` and the ordinary argument
// and operation errors.
//
// Catch order: `EAbort` means "cancelled, not failed". No failure class derives
// from it, so `catch (const EAbort&)` (or IsAbort) never takes a failure for an
// abort; a handler that catches `Exception` sees aborts too and must test
// IsAbort first when it reports failures.
#include <exception>
#include <memory>
#include <string>
#include <string_view>
#include <typeinfo>
#include <vector>

namespace zel::SysUtils {

class Exception : public std::exception {
public:
    explicit Exception(std::string message, std::exception_ptr inner = nullptr);

    const char* what() const noexcept override { return _message.c_str(); }
    const std::string& Message() const noexcept { return _message; }
    // The cause; empty when there is none. Shared with every copy.
    const std::exception_ptr& InnerException() const noexcept { return _inner; }

    // Class name as the rest of the system shows it ("EZelException",
    // "EAggregate"): the dynamic type's name without its namespace. A class
    // overrides it only when its shown name differs from its C++ name.
    virtual std::string ClassName() const;
    // The class's namespace in dotted form ("ZelXDK.SysUtils").
    virtual std::string UnitName() const;
    // Dotted qualified names of the class and of each base along the first-base
    // line, most derived first, ending with "std.exception".
    virtual std::vector<std::string> ClassHierarchy() const;
    // No stack-trace provider: empty unless a subclass supplies one.
    virtual std::string StackTrace() const { return {}; }
    // The text the platform shows for the exception: its message.
    virtual std::string ToString() const { return _message; }

protected:
    void SetInner(std::exception_ptr inner) noexcept { _inner = std::move(inner); }

    std::string _message;
    std::exception_ptr _inner;
};

// The silent abort: the operation was cancelled, not failed.
class EAbort : public Exception {
public:
    explicit EAbort(std::string message = "Operazione annullata.", std::exception_ptr inner = nullptr)
        : Exception(std::move(message), std::move(inner)) {}
};

class EArgumentException : public Exception {
public:
    using Exception::Exception;
};

// Missing argument (nil, empty or untyped); the message is "Routine\argument"
// or the argument's name alone.
class EArgumentNilException : public EArgumentException {
public:
    using EArgumentException::EArgumentException;
};

class EArgumentOutOfRangeException : public EArgumentException {
public:
    using EArgumentException::EArgumentException;
};

class EInvalidOperation : public Exception {
public:
    using Exception::Exception;
};

class ENotImplemented : public Exception {
public:
    using Exception::Exception;
};

class ENotSupportedException : public Exception {
public:
    using Exception::Exception;
};

// Access to the value of an empty container (Nullable, Lazy).
class EInvalidContainer : public Exception {
public:
    using Exception::Exception;
};

// Failed list or dictionary access (missing key, duplicate key).
class EListError : public Exception {
public:
    using Exception::Exception;
};

// Failed console or file input/output.
class EInOutError : public Exception {
public:
    using Exception::Exception;
};

// True for an EAbort or any descendant; false for an empty pointer, every other
// exception and values that are not exceptions at all.
bool IsAbort(const std::exception_ptr& ex) noexcept;
bool IsAbort(const std::exception& ex) noexcept;

// Demangled name of a type split into class name ("runtime_error") and dotted
// namespace ("std"); the namespace is empty for global types.
std::string TypeClassName(const std::type_info& type);
std::string TypeUnitName(const std::type_info& type);
// "Unit.Class" ("std.runtime_error"; the class alone for global types).
std::string TypeQualifiedName(const std::type_info& type);
// The type and its bases along the first-base line, most derived first.
std::vector<std::string> TypeHierarchy(const std::type_info& type);

}  // namespace zel::SysUtils
