#pragma once
// Exceptions as data: a failure handled in one process travels to the process
// that asked as a JSON record (class names, message, text, cause chain) and is
// raised there again. The public form replaces internal details by a public
// message and a reference under which the real exception was logged locally.
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "libs/foundation/core/ZelXDK.Exceptions.h"
#include "libs/foundation/core/ZelXDK.Logging.h"
#include "libs/foundation/text/ZelXDK.Text.Json.Serialization.h"

namespace ZelXDK::Json {

using Text::Json::IJsonObjectPtr;

class IJsonInterpolatedException;
using IJsonInterpolatedExceptionPtr = std::shared_ptr<IJsonInterpolatedException>;

class IJsonInterpolatedException : public Logging::IZelLoggedException {
public:
    virtual IJsonObjectPtr GetData() const = 0;
    // Unit-qualified names, most derived first, ending with the root class.
    virtual std::vector<std::string> GetClassHierarchy() const = 0;
    virtual std::string GetHelpLink() const = 0;
    virtual std::string GetSource() const = 0;
    virtual std::string GetStackTrace() const = 0;
    virtual IJsonInterpolatedExceptionPtr GetInnerException() const = 0;
};

class TIJsonInterpolatedException final : public IJsonInterpolatedException {
public:
    // A blank record (what the serializer fills).
    TIJsonInterpolatedException() = default;
    // A null exception raises EArgumentNilException "ex".
    static std::shared_ptr<TIJsonInterpolatedException> Create(const std::exception_ptr& ex);
    // Null for a null exception.
    static IJsonInterpolatedExceptionPtr Interpolate(const std::exception_ptr& ex);
    // The public form: logs the exception under a new reference "E-" + 32
    // lower-case hex digits and returns the record of an EJsonRemoteException
    // carrying only that reference and the public message.
    static IJsonInterpolatedExceptionPtr Interpolate(const Logging::TRZelLogger& logger,
                                                     Logging::TZelLogSeverity level, const std::exception_ptr& ex);
    // Makes the log messages' exception capture this record (done when the
    // program starts, for every program that links this unit).
    static void InstallAsLogCapture();

    IJsonObjectPtr GetData() const override { return _data; }
    std::vector<std::string> GetClassHierarchy() const override { return _classHierarchy; }
    std::string GetHelpLink() const override { return _helpLink; }
    std::string GetMessage() const override { return _message; }
    std::string GetSource() const override { return _source; }
    std::string GetStackTrace() const override { return _stackTrace; }
    IJsonInterpolatedExceptionPtr GetInnerException() const override { return _innerException; }
    std::string QualifiedClassName() const override;
    std::string ClassName() const override;
    std::string ToString() const override { return _asString; }
    const std::string& AsString() const noexcept { return _asString; }

private:
    friend void DescribeJsonType(Text::Json::Serialization::TJsonDescriber<TIJsonInterpolatedException>& d);

    std::vector<std::string> _classHierarchy;
    std::string _asString;
    std::string _message;
    std::string _stackTrace;
    std::string _helpLink;
    std::string _source;
    IJsonObjectPtr _data;
    IJsonInterpolatedExceptionPtr _innerException;
};

void DescribeJsonType(Text::Json::Serialization::TJsonDescriber<TIJsonInterpolatedException>& d);
void DescribeJsonType(Text::Json::Serialization::TJsonDescriber<IJsonInterpolatedException>& d);

// An interpolated record raised again: class names, message and text are the remote ones.
class EJsonInterpolatedException : public Exceptions::EZelException, public Exceptions::IZelSerializableException {
public:
    // A null record raises EArgumentNilException "interpolated". The record's
    // cause chain becomes this exception's inner exceptions.
    explicit EJsonInterpolatedException(IJsonInterpolatedExceptionPtr interpolated);

    static std::optional<EJsonInterpolatedException> TryCreate(const IJsonInterpolatedExceptionPtr& jex);
    // Raises the record; does nothing for null.
    static void TryRaise(const IJsonInterpolatedExceptionPtr& jex);

    const IJsonInterpolatedExceptionPtr& AsSerializable() const noexcept { return _jex; }
    std::vector<std::string> GetClassHierarchy() const { return _jex->GetClassHierarchy(); }
    IJsonObjectPtr GetData() const { return _jex->GetData(); }
    std::string GetHelpLink() const { return _jex->GetHelpLink(); }
    std::string GetSource() const { return _jex->GetSource(); }
    std::string GetStackTrace() const { return _jex->GetStackTrace(); }
    std::string QualifiedClassName() const { return _jex->QualifiedClassName(); }
    std::string ClassName() const override { return _jex->ClassName(); }
    std::string UnitName() const override;
    std::string StackTrace() const override { return _jex->GetStackTrace(); }
    // The inner exception, or null.
    const EJsonInterpolatedException* GetInnerException() const;
    std::string ToString() const override { return _jex->ToString(); }

private:
    IJsonInterpolatedExceptionPtr _jex;
};

// What the sending side interpolates in place of an exception whose details
// stay in the local log.
class EJsonRemoteException : public Exceptions::EZelException,
                             public Exceptions::IPublicException,
                             public Exceptions::IZelSerializableException {
public:
    // The public message of pubEx when it has one, else
    // "Errore riportato dalla controparte remota.".
    EJsonRemoteException(std::string reference, const Exceptions::IPublicException* pubEx);
    const std::string& Reference() const noexcept { return _ref; }
    std::optional<std::string> GetPublicMessage() const override { return Message(); }
    // The message, CR LF, "  Riferimento: " and the reference.
    std::string ToString() const override;

private:
    std::string _ref;
};

}  // namespace ZelXDK::Json
