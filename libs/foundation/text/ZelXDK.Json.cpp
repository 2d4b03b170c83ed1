/*
 * Turns caught exceptions into data records that can be sent as JSON, and raises such records
 * again as exceptions. Create reads class names, message and stack trace from the live exception
 * and follows its cause chain through Interpolate; the EJsonInterpolatedException constructor goes
 * the other way and rebuilds that chain as nested exceptions. The logging form of Interpolate
 * writes the full text to the local log under a new reference and returns the record of an
 * EJsonRemoteException in its place. During static initialization the plain form is also
 * registered as the log's exception capture.
 */
#include "libs/foundation/text/ZelXDK.Json.h"

#include <cctype>

#include "libs/foundation/text/ZelXDK.Guid.h"

namespace ZelXDK::Json {

namespace S = Text::Json::Serialization;

namespace {

// An exception_ptr gives no direct view of its object, so it is rethrown and caught here.
// Something thrown that does not derive from std::exception, such as an int, gives null and
// isException false.
const std::exception* ObjectOf(const std::exception_ptr& ex, bool& isException) {
    try {
        std::rethrow_exception(ex);
    } catch (const std::exception& e) {
        isException = true;
        return &e;  // lives as long as the exception_ptr
    } catch (...) {
        isException = false;
        return nullptr;
    }
}

// Keeps only the hex digits of the GUID text, in lower case, so any braces and dashes are dropped:
// text starting "{0A1B" gives a reference starting "E-0a1b".
std::string NewReference() {
    std::string hex = TGUID::NewGuid().ToString();
    std::string ref = "E-";
    for (char c : hex)
        if (std::isxdigit(static_cast<unsigned char>(c))) ref += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return ref;
}

}  // namespace

std::shared_ptr<TIJsonInterpolatedException> TIJsonInterpolatedException::Create(const std::exception_ptr& ex) {
    if (!ex) throw SysUtils::EArgumentNilException("ex");
    auto r = std::make_shared<TIJsonInterpolatedException>();
    bool isException = false;
    const std::exception* e = ObjectOf(ex, isException);
    // Taken before the null test, because a thrown value that is no std::exception has nothing
    // else to offer: this text then serves as its message too, and the class hierarchy stays
    // empty.
    r->_asString = Exceptions::ExceptionToString(ex, true);
    if (!e) {
        r->_message = r->_asString;
        return r;
    }
    if (const auto* jex = dynamic_cast<const EJsonInterpolatedException*>(e)) {
        // Passing a remote failure on keeps the remote description.
        r->_classHierarchy = jex->GetClassHierarchy();
    } else {
        // e points to a polymorphic base, so typeid yields the class actually thrown and not
        // std::exception.
        r->_classHierarchy = SysUtils::TypeHierarchy(typeid(*e));
    }
    if (const auto* se = dynamic_cast<const SysUtils::Exception*>(e)) {
        r->_message = se->Message();
        r->_stackTrace = se->StackTrace();
        // Recurses once per cause, so the records nest as deep as the cause chain; a plain
        // std::exception takes the other branch and gets neither a stack trace nor a cause.
        if (se->InnerException()) r->_innerException = Interpolate(se->InnerException());
    } else {
        r->_message = e->what();
    }
    return r;
}

IJsonInterpolatedExceptionPtr TIJsonInterpolatedException::Interpolate(const std::exception_ptr& ex) {
    if (!ex) return nullptr;
    return Create(ex);
}

IJsonInterpolatedExceptionPtr TIJsonInterpolatedException::Interpolate(const Logging::TRZelLogger& logger,
                                                                       Logging::TZelLogSeverity level,
                                                                       const std::exception_ptr& ex) {
    if (!ex) return nullptr;
    std::string ref = NewReference();
    bool isException = false;
    const std::exception* e = ObjectOf(ex, isException);
    // For a thrown value that is no std::exception, e is null; the cast then gives null as well
    // and the fixed public message is used.
    const auto* pub = dynamic_cast<const Exceptions::IPublicException*>(e);
    // Logged before the record is made, so a reference handed to the peer has already been passed
    // to the log. The full text goes only here.
    logger.Log(level, "Riferimento eccezione: " + ref + "\n" + Exceptions::ExceptionToString(ex, true));
    // The replacement is never thrown; it is wrapped in an exception_ptr only so that the plain
    // Interpolate can read it. The original is not attached as its cause, which keeps the inner
    // details out of the record.
    return Interpolate(std::make_exception_ptr(EJsonRemoteException(ref, pub)));
}

void TIJsonInterpolatedException::InstallAsLogCapture() {
    Logging::SetExceptionCapture([](const std::exception_ptr& ex) -> std::shared_ptr<const Logging::IZelLoggedException> {
        return Interpolate(ex);
    });
}

namespace {
// A program that has this unit logs exceptions in the form it sends to peers.
const bool installedAsLogCapture = (TIJsonInterpolatedException::InstallAsLogCapture(), true);
}  // namespace

// The front of the hierarchy is the most derived class. It is empty for a blank record or a thrown
// value that is no std::exception, and the record's own class name stands in.
std::string TIJsonInterpolatedException::QualifiedClassName() const {
    return _classHierarchy.empty() ? "ZelXDK.Json.TIJsonInterpolatedException" : _classHierarchy.front();
}

// The part after the last dot: "ZelXDK.Json.EJsonRemoteException" gives "EJsonRemoteException". A
// name without a dot is returned whole.
std::string TIJsonInterpolatedException::ClassName() const {
    if (_classHierarchy.empty()) return "TIJsonInterpolatedException";
    const std::string& q = _classHierarchy.front();
    std::size_t dot = q.rfind('.');
    return dot == std::string::npos ? q : q.substr(dot + 1);
}

// Registers each value twice, as a private field and as a property whose getter and setter use the
// same member. The quoted names are separate from the C++ names, so renaming a member must leave
// them alone if peers are to keep understanding the record.
void DescribeJsonType(S::TJsonDescriber<TIJsonInterpolatedException>& d) {
    using T = TIJsonInterpolatedException;
    using V = S::TEVisibility;
    d.Name("TIJsonInterpolatedException", "ZelXDK.Json")
        .Implements<IJsonInterpolatedException>()
        .Field("_classHierarchy", &T::_classHierarchy, V::Private)
        .Field("_asString", &T::_asString, V::Private)
        .Field("_message", &T::_message, V::Private)
        .Field("_stackTrace", &T::_stackTrace, V::Private)
        .Field("_helpLink", &T::_helpLink, V::Private)
        .Field("_source", &T::_source, V::Private)
        .Field("_data", &T::_data, V::Private)
        .Field("_innerException", &T::_innerException, V::Private)
        .Property("ClassHierarchy", [](const T& t) { return t._classHierarchy; },
                  [](T& t, std::vector<std::string> v) { t._classHierarchy = std::move(v); })
        .Property("AsString", [](const T& t) { return t._asString; }, [](T& t, std::string v) { t._asString = std::move(v); })
        .Property("Message", [](const T& t) { return t._message; }, [](T& t, std::string v) { t._message = std::move(v); })
        .Property("StackTrace", [](const T& t) { return t._stackTrace; },
                  [](T& t, std::string v) { t._stackTrace = std::move(v); })
        .Property("HelpLink", [](const T& t) { return t._helpLink; }, [](T& t, std::string v) { t._helpLink = std::move(v); })
        .Property("Source", [](const T& t) { return t._source; }, [](T& t, std::string v) { t._source = std::move(v); })
        .Property("Data", [](const T& t) { return t._data; }, [](T& t, IJsonObjectPtr v) { t._data = std::move(v); })
        .Property("InnerException", [](const T& t) { return t._innerException; },
                  [](T& t, IJsonInterpolatedExceptionPtr v) { t._innerException = std::move(v); });
}

// Ties the interface to its concrete class, which is needed for members declared by interface,
// such as _innerException: an interface cannot be instantiated itself.
void DescribeJsonType(S::TJsonDescriber<IJsonInterpolatedException>& d) {
    d.Name("IJsonInterpolatedException", "ZelXDK.Json").Interface().Implementation<TIJsonInterpolatedException>();
}

// ---- EJsonInterpolatedException ---------------------------------------------

namespace {
IJsonInterpolatedExceptionPtr Checked(IJsonInterpolatedExceptionPtr p) {
    if (!p) throw SysUtils::EArgumentNilException("interpolated");
    return p;
}

// Building the inner exception runs this function again for that record's own cause, until a
// record has none: A caused by B caused by C becomes C inside B inside A. It checks for null
// itself because the base constructor's arguments are evaluated in no fixed order, so it may run
// before the check on the message.
std::exception_ptr InnerOf(const IJsonInterpolatedExceptionPtr& jex) {
    auto inner = Checked(jex)->GetInnerException();
    return inner ? std::make_exception_ptr(EJsonInterpolatedException(inner)) : nullptr;
}
}  // namespace

// The base is initialized before _jex, so the record is read for message and cause before it is
// moved away. Construction succeeds only with a record, and the forwarding getters rely on that
// when they use _jex untested.
EJsonInterpolatedException::EJsonInterpolatedException(IJsonInterpolatedExceptionPtr interpolated)
    : Exceptions::EZelException(Checked(interpolated)->GetMessage(), InnerOf(interpolated)),
      _jex(std::move(interpolated)) {}

std::optional<EJsonInterpolatedException> EJsonInterpolatedException::TryCreate(const IJsonInterpolatedExceptionPtr& jex) {
    if (!jex) return std::nullopt;
    return EJsonInterpolatedException(jex);
}

void EJsonInterpolatedException::TryRaise(const IJsonInterpolatedExceptionPtr& jex) {
    if (jex) throw EJsonInterpolatedException(jex);
}

// The counterpart of ClassName, the part before the last dot: "ZelXDK.Json.EJsonRemoteException"
// gives "ZelXDK.Json", and a name without a dot gives "".
std::string EJsonInterpolatedException::UnitName() const {
    std::string q = _jex->QualifiedClassName();
    std::size_t dot = q.rfind('.');
    return dot == std::string::npos ? std::string() : q.substr(0, dot);
}

// The cause is held as an exception_ptr, so its type shows only by rethrowing it. A cause of
// another type is reported as null, the same as no cause.
const EJsonInterpolatedException* EJsonInterpolatedException::GetInnerException() const {
    if (!InnerException()) return nullptr;
    try {
        std::rethrow_exception(InnerException());
    } catch (const EJsonInterpolatedException& e) {
        return &e;
    } catch (...) {
        return nullptr;
    }
}

// ---- EJsonRemoteException ---------------------------------------------------

namespace {
// The fixed text covers three cases: no public exception, one without a public message, and one
// whose public message is empty.
std::string PublicMessageOf(const Exceptions::IPublicException* pubEx) {
    if (pubEx) {
        if (auto m = pubEx->GetPublicMessage(); m && !m->empty()) return *m;
    }
    return "Errore riportato dalla controparte remota.";
}
}  // namespace

// pubEx is read for its message here and not kept, so it need not outlive the call.
EJsonRemoteException::EJsonRemoteException(std::string reference, const Exceptions::IPublicException* pubEx)
    : Exceptions::EZelException(PublicMessageOf(pubEx)), _ref(std::move(reference)) {}

std::string EJsonRemoteException::ToString() const { return Message() + "\r\n  Riferimento: " + _ref; }

}  // namespace ZelXDK::Json
