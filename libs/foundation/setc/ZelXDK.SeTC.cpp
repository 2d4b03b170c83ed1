/*
 * Turns protocol packets into single JSON lines and back, and supplies the names, payloads,
 * errors, endpoints and options around that. A C++ type gets a convention from an explicit text,
 * an attribute or its own name; in a packet that convention is the JSON property name in front of
 * the value, and the reader uses it to find the type again. Writing and reading first try a direct
 * form and otherwise go through the JSON serializer with TISetcJsonConverter, using one reusable
 * line buffer per thread for each direction. Input and output endpoints make their text, stream
 * and binary views on first use, each once. The wrappers at the end turn exceptions thrown by a
 * call into failed tasks.
 */
#include "libs/foundation/setc/ZelXDK.SeTC.h"

#include <array>
#include <memory>
#include <mutex>
#include <typeindex>
#include <vector>

#include "libs/foundation/setc/internal/SetcPacketLines.h"
#include "libs/foundation/setc/internal/SetcPackets.h"
#include "libs/foundation/setc/internal/SetcStreams.h"
#include "platform/core/Errors.h"
#include "platform/core/Format.h"

namespace ZelXDK::SeTC {

namespace {

// ASCII only and independent of the locale, so the derived names come out the same on every
// machine.
bool IsLower(char c) { return c >= 'a' && c <= 'z'; }

// Strips every byte up to 0x20, so spaces, tabs and line ends go from both ends. The unsigned
// casts keep bytes of 0x80 and above from comparing as negative and being cut off. The result is a
// view into the caller's text and lives no longer than that text.
std::string_view TrimControl(std::string_view s) {
    while (!s.empty() && static_cast<unsigned char>(s.front()) <= 0x20) s.remove_prefix(1);
    while (!s.empty() && static_cast<unsigned char>(s.back()) <= 0x20) s.remove_suffix(1);
    return s;
}

// Removes the prefix when something follows it and that something does not start with a lower-case
// letter. With "T", "TList" becomes "List" while "Table" stays whole, because its T belongs to the
// word. A name equal to the prefix is kept, so the result is never emptied. The return value lets
// callers try a shorter prefix next.
bool RemovePrefix(std::string& name, std::string_view prefix) {
    if (name.size() > prefix.size() && name.compare(0, prefix.size(), prefix) == 0 && !IsLower(name[prefix.size()])) {
        name.erase(0, prefix.size());
        return true;
    }
    return false;
}

// Prefers the library exception's own message, then what(); with no exception object the text is
// empty, which ClosedMessage and the pipe-closed constructor replace with a default sentence.
std::string MessageOf(const TRException& ex) {
    if (const auto* e = ex.As<SysUtils::Exception>()) return e->Message();
    if (const auto* e = ex.Object()) return e->what();
    return {};
}

// Keyed by the exact exception type; the lock covers both look-ups and registrations, which may
// come from different threads.
struct TConventionRegistry {
    std::mutex lock;
    std::unordered_map<std::type_index, SetcConventionAttribute> map;
};

TConventionRegistry& ExceptionConventions() {
    // Initialization of a local static runs once even with concurrent callers, so the built-in
    // entry is present before anyone can look up or register.
    static TConventionRegistry* registry = [] {
        auto* r = new TConventionRegistry;  // lives for the whole process
        // The true flag lets the leading "$" through NormalizeConvention, which would otherwise
        // refuse it as a character outside the set.
        r->map.emplace(std::type_index(typeid(ESetcUnsupportedRequest)),
                       SetcConventionAttribute("$UnsupportedRequest", true));
        return r;
    }();
    return *registry;
}

}  // namespace

// ---- Conventions ------------------------------------------------------------------

std::string NormalizeConvention(std::string_view text, bool allowSystem) {
    // The checks run on the trimmed text and that trimmed text is returned, so " Foo " and "Foo"
    // give the same key.
    std::string_view t = TrimControl(text);
    if (t.empty()) throw SysUtils::EArgumentException("La convenzione SeTC dev'essere una stringa non vuota");
    // Takes off one "$" and checks the rest by the same rules, then puts it back: "$ Foo" becomes
    // "$Foo", and "$" alone fails as empty. Without allowSystem the "$" stays in the text and
    // fails the character check below.
    if (allowSystem && t.front() == '$') return "$" + NormalizeConvention(t.substr(1), true);
    // Every packet read names its convention: one look-up a character.
    static constexpr auto kAllowed = [] {
        // Filled at compile time and indexed by the byte's unsigned value, hence 256 entries.
        // Bytes of 0x80 and above stay false, so non-ASCII letters are refused.
        std::array<bool, 256> allowed{};
        for (int c = 0; c < 256; ++c)
            allowed[c] = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '_';
        return allowed;
    }();
    for (char c : t)
        if (!kAllowed[static_cast<unsigned char>(c)])
            throw SysUtils::EArgumentException(
                zel::Format("La convenzione \"%s\" non è conforme al set di caratteri previsto.", {std::string(t)}));
    // Digits and dots are allowed inside but not in front: "v1.Item" passes, "1v" and ".Item" do
    // not. An underscore may come first.
    if (t.front() >= '0' && t.front() <= '9')
        throw SysUtils::EArgumentException(
            zel::Format("La convenzione \"%s\" non può iniziare con un numero.", {std::string(t)}));
    if (t.front() == '.')
        throw SysUtils::EArgumentException(zel::Format("La convenzione \"%s\" non può iniziare con un punto.", {std::string(t)}));
    return std::string(t);
}

// The first source that exists wins: the caller's text, then the type's attribute, then the type's
// name with its kind's prefix removed. Changing a type's name therefore changes its convention on
// the wire unless one of the first two is given.
std::string ConventionOf(const S::TTypeInfo& type, std::string_view explicitConvention) {
    if (!explicitConvention.empty()) return NormalizeConvention(explicitConvention, true);
    if (const auto* attr = type.Attribute<SetcConventionAttribute>())
        return NormalizeConvention(attr->Convention(), attr->SystemConvention());
    std::string name = type.Name;
    switch (type.Kind) {
        case S::TETypeKind::Record:
            // The longer prefix has to be tried first: "TRPoint" gives "Point", where "T" alone
            // would leave "RPoint". "TRoute" fails the "TR" test because of the lower-case o, and
            // the "T" test then gives "Route".
            if (!RemovePrefix(name, "TR")) RemovePrefix(name, "T");
            break;
        case S::TETypeKind::Interface:
            RemovePrefix(name, "I");
            break;
        case S::TETypeKind::Class:
            // Three prefixes, tried until one fits: "TIQueue" gives "Queue", while "TTask" fails
            // "TT" because of the lower-case a and becomes "Task" through "T".
            if (!RemovePrefix(name, "TI") && !RemovePrefix(name, "TT")) RemovePrefix(name, "T");
            break;
        case S::TETypeKind::Enumeration:
            if (!RemovePrefix(name, "TE")) RemovePrefix(name, "T");
            break;
        default:
            // Kinds without a prefix of their own lose just a leading "T".
            RemovePrefix(name, "T");
            break;
    }
    return name;
}

// A later registration for the same type replaces the earlier one, including the built-in entry.
// The attribute's text is put through NormalizeConvention at look-up.
void RegisterExceptionConvention(const std::type_info& type, SetcConventionAttribute attribute) {
    auto& r = ExceptionConventions();
    std::lock_guard guard(r.lock);
    r.map.insert_or_assign(std::type_index(type), std::move(attribute));
}

// A registered type uses its registered convention; others get one built from the class name. The
// look-up is by exact type, so a class derived from a registered exception does not inherit the
// entry.
std::string ConventionOfExceptionClass(const std::type_info& type, const std::string& className) {
    {
        auto& r = ExceptionConventions();
        std::lock_guard guard(r.lock);
        auto it = r.map.find(std::type_index(type));
        if (it != r.map.end())
            return NormalizeConvention(it->second.Convention(), it->second.SystemConvention());
    }
    std::string name = className;
    // The "E" goes and the suffix is added when missing: "EInvalidOperation" becomes
    // "InvalidOperationException", and "EArgumentNilException" becomes "ArgumentNilException"
    // without a second suffix.
    RemovePrefix(name, "E");
    const std::string suffix = "Exception";
    if (name.size() < suffix.size() || name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0)
        name += suffix;
    return name;
}

// typeid on the reference yields the type of the object actually thrown, so a handler that caught
// a base class still reports the derived one.
std::string ConventionOfException(const std::exception& ex) {
    std::string className;
    if (const auto* e = dynamic_cast<const SysUtils::Exception*>(&ex))
        className = e->ClassName();
    else
        className = SysUtils::TypeClassName(typeid(ex));
    return ConventionOfExceptionClass(typeid(ex), className);
}

// ---- Tagged values and payloads -------------------------------------------------------

std::shared_ptr<void> TRSetcValue::ConvertTo(const S::TTypeInfo& type) const {
    // A payload that was received without a known type has no description to convert from and ends
    // here.
    if (!Type) throw SysUtils::EInvalidOperation("Il payload SeTC non ha un valore.");
    // Climbs from the value's own type through its bases until the wanted type is met, then lets
    // ConvertUp produce a holder for that base.
    for (const S::TTypeInfo* t = Type; t; t = t->Base())
        if (t == &type) {
            if (t == Type) {
                // Same description, different C++ spelling: not reachable through TypeOf.
                break;
            }
            return S::Detail::ConvertUp(*Type, Data.get(), type);
        }
    // With no match among the bases, a class may still offer the wanted type as an interface. The
    // search goes from the most derived class upward, so the nearest class listing the interface
    // supplies the conversion.
    if (Type->Kind == S::TETypeKind::Class) {
        for (const S::TTypeInfo* t = Type; t; t = t->Base())
            for (const auto& i : t->Interfaces)
                if (i.Interface() == &type) {
                    std::shared_ptr<void> classHolder = Data;
                    // Assign belongs to the class that lists the interface and expects a holder of
                    // that class, so a value of a derived class is first converted up to it.
                    if (t != Type) classHolder = S::Detail::ConvertUp(*Type, Data.get(), *t);
                    std::shared_ptr<void> holder = type.NewValue();
                    i.Assign(holder.get(), classHolder.get());
                    return holder;
                }
    }
    // Reached when neither a base nor an interface fits; the message names both the held and the
    // wanted type.
    throw SysUtils::EInvalidOperation(
        zel::Format("Il payload SeTC (%s) non contiene un valore di tipo %s.", {Type->Name, type.Name}));
}

namespace {
std::string PayloadConvention(const TRSetcValue& value, std::string_view convention) {
    // Checked before the type is dereferenced for its convention; a type without data is refused
    // as well, so a payload made from here has both.
    if (!value.Type || !value.Data) throw SysUtils::EArgumentNilException("value.TypeInfo");
    return ConventionOf(*value.Type, convention);
}
}  // namespace

ISetcPayloadPtr TISetcPayload::Create(TRSetcValue value, std::string_view convention) {
    // Kept as its own statement because the next one moves the value, and the evaluation order of
    // call arguments is not fixed.
    std::string conv = PayloadConvention(value, convention);
    return Internal::MakeRecycled<TISetcPayload>(std::move(conv), std::move(value));
}

// Keeps the convention of a payload whose value could not be typed. It can be inspected and
// logged, but OnWrite refuses to send it.
ISetcPayloadPtr TISetcPayload::Unresolved(std::string convention) {
    return Internal::MakeRecycled<TISetcPayload>(std::move(convention), TRSetcValue{});
}

// A "?" stands in for the type name when unresolved, as there is no type description to read it
// from.
std::string TISetcPayload::ToString() const {
    if (GetIsUnresolved()) return _convention + ":?";
    return _convention + ":" + _value.Type->Name;
}

// ---- Remote errors --------------------------------------------------------------------

std::shared_ptr<TISetcRemoteError> TISetcRemoteError::Create(std::string convention, IJsonInterpolatedExceptionPtr jex) {
    auto e = std::make_shared<TISetcRemoteError>();
    e->_convention = std::move(convention);
    // The texts are copied out before the interpolated exception is moved in below. With a null
    // one both texts stay empty and just the convention is carried.
    if (jex) {
        e->_message = jex->GetMessage();
        e->_asString = jex->ToString();
    }
    e->_jex = std::move(jex);
    return e;
}

namespace {
std::string ConventionOfPtr(const std::exception_ptr& ex) {
    TRException r(ex);
    // Something thrown that exposes no exception object still gets a usable convention, the plain
    // "Exception".
    return r.Object() ? ConventionOfException(*r.Object()) : std::string("Exception");
}
}  // namespace

ISetcRemoteErrorPtr TISetcRemoteError::Serialize(const std::exception_ptr& ex) {
    // No exception gives no error object, which TISetcRspFailPacket accepts as a failure without
    // payload.
    if (!ex) return nullptr;
    return Create(ConventionOfPtr(ex), Json::TIJsonInterpolatedException::Interpolate(ex));
}

ISetcRemoteErrorPtr TISetcRemoteError::Serialize(const TRZelLogger& logger, Logging::TZelLogSeverity level,
                                                 const std::exception_ptr& ex) {
    // Same null rule as the overload without a logger; the logger and level are passed on to the
    // interpolation.
    if (!ex) return nullptr;
    return Create(ConventionOfPtr(ex), Json::TIJsonInterpolatedException::Interpolate(logger, level, ex));
}

void DescribeJsonType(S::TJsonDescriber<TISetcRemoteError>& d) {
    using T = TISetcRemoteError;
    // The property names given here pass through the naming policy set in CreateOptions, so
    // "AsString" travels in camel case. Renaming one breaks peers that still use the old name.
    d.Name("TISetcRemoteError", "ZelXDK.SeTC")
        .Implements<ISetcRemoteError>()
        .Property("Convention", [](const T& t) { return t._convention; },
                  [](T& t, std::string v) { t._convention = std::move(v); })
        .Property("Message", [](const T& t) { return t._message; }, [](T& t, std::string v) { t._message = std::move(v); })
        .Property("Interpolated", [](const T& t) { return t._jex; },
                  [](T& t, IJsonInterpolatedExceptionPtr v) { t._jex = std::move(v); })
        .Property("AsString", [](const T& t) { return t._asString; },
                  [](T& t, std::string v) { t._asString = std::move(v); })
        // Always written as null; whatever arrives is dropped.
        .Property("Inner", [](const T&) { return ISetcRemoteErrorPtr(); }, [](T&, ISetcRemoteErrorPtr) {});
}

void DescribeJsonType(S::TJsonDescriber<ISetcRemoteError>& d) {
    // An interface cannot be created by a reader, so this names the class to build when the
    // declared type is the interface.
    d.Name("ISetcRemoteError", "ZelXDK.SeTC").Interface().Implementation<TISetcRemoteError>();
}

// ---- Exceptions ------------------------------------------------------------------------

namespace {
// Returns its argument so that it can sit inside a base-class initializer, where the null check
// has to come before the first use of the pipe.
const ISetcPipe* RequirePipe(const ISetcPipe* pipe) {
    if (!pipe) throw SysUtils::EArgumentNilException("originalPipe");
    return pipe;
}
// Uses the pipe's close reason as the message, falling back to the default sentence both when
// there is no reason and when the reason has no text.
std::string ClosedMessage(const ISetcPipe* pipe) {
    TRException reason = RequirePipe(pipe)->GetCloseReason();
    std::string msg = reason.IsAssigned() ? MessageOf(reason) : std::string();
    return msg.empty() ? std::string("Il canale SeTC è stato chiuso.") : msg;
}
// Rebuilds an exception from the interpolated form so it can serve as the inner exception; without
// that form there is none, and the caller still has the message.
std::exception_ptr RebuildRemote(const ISetcRemoteErrorPtr& err) {
    if (!err || !err->GetInterpolated()) return nullptr;
    return std::make_exception_ptr(Json::EJsonInterpolatedException(err->GetInterpolated()));
}
}  // namespace

ESetcPipeClosed::ESetcPipeClosed(const ISetcPipe* pipe, ISetcRequestPtr request)
    : SysUtils::EAbort(ClosedMessage(pipe)), _origRequest(std::move(request)) {
    // Only a TISetcPipe is asked for a weak reference to itself; for other pipes the origin stays
    // empty. lock() gives null rather than throwing when no shared owner is left, for example when
    // this is raised while the pipe is being destroyed. A null pipe has already failed in the base
    // initializer.
    if (const auto* p = dynamic_cast<const TISetcPipe*>(pipe))
        _origPipe = std::const_pointer_cast<TISetcPipe>(p->weak_from_this().lock());
}

// Takes the reason directly and never touches the pipe, so it also works when the pipe can no
// longer be locked.
ESetcPipeClosed::ESetcPipeClosed(std::weak_ptr<ISetcPipe> pipe, const TRException& closeReason,
                                 ISetcRequestPtr request)
    : SysUtils::EAbort(closeReason.IsAssigned() && !MessageOf(closeReason).empty() ? MessageOf(closeReason)
                                                                                   : std::string("Il canale SeTC è stato chiuso.")),
      _origPipe(std::move(pipe)),
      _origRequest(std::move(request)) {}

// The base class is initialized before the members, so the message and the inner exception are
// read from remoteError before it is moved into _err. The sender's name is copied, which lets
// ToString work after the sender is gone.
ESetcRemoteException::ESetcRemoteException(const ISetcPipeWriter* sender, ISetcRemoteErrorPtr remoteError)
    : Exceptions::EZelPublicException(remoteError ? remoteError->GetMessage()
                                                  : std::string("Errore segnalato dalla controparte remota."),
                                      RebuildRemote(remoteError)),
      _senderName(sender ? sender->GetName() : std::string()),
      _err(std::move(remoteError)) {}

// The remote error's own text comes first, then a line naming the sender; without a remote error a
// heading is made from the class name and the default sentence.
std::string ESetcRemoteException::ToString() const {
    std::string text = _err ? _err->ToString()
                            : zel::Format("[%s] %s", {ClassName(), std::string("Errore segnalato dalla controparte remota.")});
    return text + "\r\n" + zel::Format("  Sollevata da: %s", {_senderName});
}

// The default message reads requestConvention in the base initializer, which runs before the
// member initializer moves that text away.
ESetcUnsupportedRequest::ESetcUnsupportedRequest(std::string requestConvention, std::exception_ptr inner,
                                                 std::string message)
    : Exceptions::EZelException(
          message.empty() ? zel::Format("Nessun mapper registrato per richieste di tipo \"%s\".", {requestConvention})
                          : std::move(message),
          std::move(inner)),
      _convention(std::move(requestConvention)) {}

ESetcUnsupportedRequest ESetcUnsupportedRequest::ForRequest(const ISetcRequestPtr& request, std::exception_ptr inner,
                                                            std::string message) {
    if (!request) throw SysUtils::EArgumentNilException("ESetcUnsupportedRequest.Create\\originalRequest");
    auto payload = request->GetPayload();
    // A request without payload gives an empty convention instead of failing, so the original
    // problem is still the one reported.
    ESetcUnsupportedRequest e(payload ? payload->GetConvention() : std::string(), std::move(inner), std::move(message));
    e._origRequest = request;
    return e;
}

namespace {
// Returns the request for use inside the base initializer below, where it is dereferenced for the
// message before the constructor body could check it.
const ISetcRequestPtr& RequireRequest(const ISetcRequestPtr& r) {
    if (!r) throw SysUtils::EArgumentNilException("ESetcUnsupportedResponse.Create\\originalRequest");
    return r;
}
}  // namespace

// Both arguments are read for the message while the base is built and moved into the members
// afterwards. A missing response shows as an empty convention.
ESetcUnsupportedResponse::ESetcUnsupportedResponse(ISetcRequestPtr request, ISetcPayloadPtr received)
    : Exceptions::EZelException(zel::Format("Prevista risposta \"%s\", ottenuta \"%s\".",
                                            {RequireRequest(request)->GetExpectedResponseConvention(),
                                             received ? received->GetConvention() : std::string()})),
      _origRequest(std::move(request)),
      _gotResponse(std::move(received)) {}

std::string ESetcUnsupportedResponse::GetExpectedConvention() const {
    // The constructor refused a null request, hence no check here.
    return _origRequest->GetExpectedResponseConvention();
}

// ---- Packets ---------------------------------------------------------------------------

std::string TISetcPacketBase::ToString() const { return GetHeader() + ":" + std::to_string(_transact); }

std::string TISetcPayloadedPacketBase::ToString() const {
    // For transaction 7 with payload "Item" of type TItem the base text ending in ":7" gains "
    // <Item:TItem>"; without payload the base text stands alone.
    std::string base = TISetcPacketBase::ToString();
    return _payload ? base + " <" + _payload->ToString() + ">" : base;
}

std::shared_ptr<TISetcReqPacket> TISetcReqPacket::Create(std::int64_t transaction, ISetcPayloadPtr payload) {
    // A request needs a payload because its convention tells the peer what is asked; ok and fail
    // answers may come without one.
    if (!payload) throw SysUtils::EArgumentNilException("TISetcReqPacket.Create\\payload");
    return Internal::MakeRecycled<TISetcReqPacket>(transaction, std::move(payload));
}

// The payload is built from a copy of the pointer in the base initializer, before error is moved
// into _err. Packet and payload thus share one error object, and a null error leaves the packet
// without payload.
TISetcRspFailPacket::TISetcRspFailPacket(std::int64_t transaction, ISetcRemoteErrorPtr error)
    : TISetcPayloadedPacketBase(transaction,
                                error ? ISetcPayloadPtr(TISetcPayloadT<ISetcRemoteErrorPtr>::Create(error)) : nullptr),
      _err(std::move(error)) {}

void DescribeJsonType(S::TJsonDescriber<ISetcPacket>& d) { d.Name("ISetcPacket", "ZelXDK.SeTC").Interface(); }

// ---- Serializer and converter --------------------------------------------------------------

S::IJsonSerializationOptionsPtr TISetcJsonSerializer::CreateOptions(ISetcSerializationContext* context) {
    // The context travels into the converter as a plain pointer, so options made for a context
    // must not be used after it is gone. A null context is allowed; payload types then cannot be
    // looked up while reading.
    return S::TIJsonSerializationOptions::Create([context](S::TIJsonSerializationOptions& o) {
        o.SetPropNamingPolicy(S::TJsonDefaults::CamelCase());
        o.SetPropCaseInsensitive(true);
        o.GetConverters().push_back(std::make_shared<TISetcJsonConverter>(context));
    });
}

// Passes on this before any derived class is built, so the options must not be used to read
// packets until construction has finished.
ISetcSerializationContext::ISetcSerializationContext() : _jsonOptions(TISetcJsonSerializer::CreateOptions(this)) {}

namespace {
// The context's own options; without a context, ones made for the call in `made`.
const S::IJsonSerializationOptionsPtr& OptionsFor(ISetcSerializationContext* context,
                                                  S::IJsonSerializationOptionsPtr& made) {
    // Either way the reference stays valid after the return: it names the context's options or the
    // caller's own variable, which must live through the serializer call.
    if (context) return context->JsonOptions();
    made = TISetcJsonSerializer::CreateOptions(nullptr);
    return made;
}
}  // namespace

namespace Internal {

// The serializer path, used when the direct form declines a packet or its text cannot be encoded.
// The result has no line end.
std::string GeneralPacketLine(const ISetcPacketPtr& packet, ISetcSerializationContext* context) {
    S::IJsonSerializationOptionsPtr made;
    // Room for a usual line with its end, which the writer appends.
    constexpr std::size_t kLineRoom = 256;
    return S::JsonSerializer::SerializeToString(S::TValue::From(packet), OptionsFor(context, made), kLineRoom);
}

ISetcPacketPtr GeneralLinePacket(std::string_view trimmed, ISetcSerializationContext* context) {
    ISetcPacketPtr packet;
    S::IJsonSerializationOptionsPtr made;
    // The declared type is the packet interface, not a concrete packet, since the class is known
    // only after OnRead has seen the header.
    S::JsonSerializer::Deserialize(&S::TypeOf<ISetcPacketPtr>(), trimmed, &packet, OptionsFor(context, made));
    return packet;
}

}  // namespace Internal

namespace {
// `line` (empty) becomes the packet's line.
void PutPacketLine(std::string& line, const ISetcPacketPtr& packet, ISetcSerializationContext* context) {
    try {
        // False means the direct form does not cover this packet. In that case, and after an
        // encoding error, the assignment below replaces whatever was already put into the line.
        if (Internal::AppendDirectPacketLine(line, *packet)) return;
    } catch (const zel::EncodingError&) {
        // Text that is not UTF-8: the serializer raises its own error for it below.
    }
    line = Internal::GeneralPacketLine(packet, context);
}

// Each thread writes its lines in one buffer of its own and reads them into
// another, which keep their room: a line costs no allocation. A line written or
// read from inside the write or read of another (nothing here does) gets a
// buffer of its own.
struct TLineBuffer {
    std::string text;
    // Set while a TLineLease holds the buffer. It needs no lock because a buffer is used by its
    // own thread alone.
    bool busy = false;
};
struct TLineBuffers {
    TLineBuffer written, read;
};

// A thread's buffers are held by one list of the process while the thread lives: a
// thread still running at exit (a pool's, a reader blocked in its read) leaves them
// held there, where a leak check that does not read thread-local storage finds them.
class TLineBufferList {
public:
    // The buffers are allocated outside the lock. The returned address stays valid when the vector
    // grows, because growth moves the owning pointers and not the buffers.
    TLineBuffers* Take() {
        auto b = std::make_unique<TLineBuffers>();
        TLineBuffers* p = b.get();
        std::lock_guard lock(_lock);
        _all.push_back(std::move(b));
        return p;
    }
    // Removing the owning pointer frees the buffers, so the thread must not use them afterwards;
    // TThreadLines calls this as its last act.
    void Give(const TLineBuffers* p) {
        std::lock_guard lock(_lock);
        std::erase_if(_all, [p](const std::unique_ptr<TLineBuffers>& b) { return b.get() == p; });
    }

private:
    std::mutex _lock;
    std::vector<std::unique_ptr<TLineBuffers>> _all;
};
// Never destroyed: threads may end after the process's static objects are gone.
TLineBufferList& LineBufferList() {
    static auto* list = new TLineBufferList;
    return *list;
}
// Ties the buffers to a thread: taken when the thread first uses t_lines, given back when the
// thread ends.
struct TThreadLines {
    TLineBuffers* buffers = LineBufferList().Take();
    ~TThreadLines() { LineBufferList().Give(buffers); }
};
thread_local TThreadLines t_lines;

// Holds one of the thread's buffers for a scope and releases it on every way out, exceptions
// included.
class TLineLease {
public:
    // A buffer already busy leaves _buffer null, and Line() then hands out _own, so a nested use
    // cannot overwrite the outer line. Otherwise the old text is cleared; its capacity remains for
    // the new line.
    explicit TLineLease(TLineBuffer& buffer) : _buffer(buffer.busy ? nullptr : &buffer) {
        if (_buffer) _buffer->busy = true, _buffer->text.clear();
    }
    ~TLineLease() {
        if (!_buffer) return;
        // The room a large packet needed is not kept.
        constexpr std::size_t kKeptRoom = 16 * 1024;
        // clear() would keep the capacity, so the text is swapped with an empty string to free it.
        // A buffer of exactly 16384 bytes is kept, a larger one is dropped.
        if (_buffer->text.capacity() > kKeptRoom) std::string().swap(_buffer->text);
        _buffer->busy = false;
    }
    // A copy would mark the buffer free while the other lease still uses it.
    TLineLease(const TLineLease&) = delete;
    TLineLease& operator=(const TLineLease&) = delete;
    std::string& Line() { return _buffer ? _buffer->text : _own; }

private:
    TLineBuffer* _buffer;
    std::string _own;
};
}  // namespace

// Returns the line without a line end, in a string of its own rather than the thread's buffer. The
// context may be null; options are then made for the call if the serializer path is needed.
std::string TISetcJsonSerializer::PacketToLine(const ISetcPacketPtr& packet, ISetcSerializationContext* context) {
    if (!packet) throw SysUtils::EArgumentNilException("packet");
    std::string line;
    PutPacketLine(line, packet, context);
    return line;
}

ISetcPacketPtr TISetcJsonSerializer::LineToPacket(std::string_view line, ISetcSerializationContext* context) {
    std::string_view trimmed = TrimControl(line);
    // A blank line is not an error but gives a null packet, so callers must test the result.
    if (trimmed.empty()) return nullptr;
    try {
        // The direct form needs a context and returns null for a line it does not take, which then
        // goes to the serializer path.
        if (context)
            if (auto packet = Internal::DirectLinePacket(trimmed, *context)) return packet;
        return Internal::GeneralLinePacket(trimmed, context);
    } catch (...) {
        // Every failure of either path leaves as one exception type, with the offending line in
        // the message and the cause kept inside.
        throw ESetcProtocolViolation("Errore durante la deserializzazione della linea JSON:\n" + std::string(trimmed),
                                     std::current_exception());
    }
}

void TISetcJsonSerializer::Serialize(const ISetcPacketPtr& packet, ISetcSerializationContext* context,
                                     const CancellationToken& ct, const TRSetcOutput& output) {
    if (!packet) throw SysUtils::EArgumentNilException("packet");
    if (!context) throw SysUtils::EArgumentNilException("context");
    // Cancellation is looked at before anything is written; once the write has started it is not
    // interrupted, so a canceled call does not leave half a line behind by itself.
    ct.RaiseIfCanceled();
    // Held until the write has returned, since the text handed to the writer lives in this buffer.
    TLineLease lease(t_lines.buffers->written);
    std::string& line = lease.Line();
    PutPacketLine(line, packet, context);
    IO::TZelTextWriter& writer = output.TextWriter();
    // The line end is taken from the writer, so it follows that writer's setting, and it joins the
    // buffer so that text and end go out together.
    line += writer.NewLine();
    writer.WriteText(line);  // the whole line in one write
}

ISetcPacketPtr TISetcJsonSerializer::Deserialize(ISetcSerializationContext* context, const TRSetcInput& input,
                                                 const CancellationToken& ct) {
    if (!context) throw SysUtils::EArgumentNilException("context");
    // Checked before the read; the token is not passed to the reader, so canceling it does not
    // wake a read that is already waiting.
    ct.RaiseIfCanceled();
    TLineLease lease(t_lines.buffers->read);
    std::string& line = lease.Line();
    try {
        // Just the read stands inside the try. LineToPacket wraps its own failures, and including
        // it would bury a parse error under a message about reading.
        input.TextReader().ReadLineInto(line);
    } catch (...) {
        throw ESetcProtocolViolation("Errore durante la lettura della linea SeTC.", std::current_exception());
    }
    // The parser works on a view into the leased buffer, which is why the lease lasts until the
    // packet has been built.
    return LineToPacket(line, context);
}

void TISetcJsonConverter::OnWrite(const ISetcPacketPtr& value, S::TRJsonWriter& writer,
                                  const S::IJsonSerializationOptionsPtr& opts) const {
    if (!value) throw SysUtils::EArgumentNilException("packet");
    writer.WriteBeginObject();
    // The header is the name of the first property and the transaction its value; the convention
    // then names the second. A request looks like {"$setc.req":7,"Item":{...}}. OnRead depends on
    // this order.
    writer.WriteProperty(value->GetHeader());
    writer.WriteNumber(value->GetTransaction());
    // Packets of other kinds, and payloaded ones with a null payload, end after the transaction,
    // as in {"$setc.ok":7}.
    if (const auto* payloaded = Internal::PayloadedPacket(*value)) {
        if (auto payload = payloaded->GetPayload()) {
            // A convention without value would make a line no reader accepts.
            if (payload->GetIsUnresolved())
                throw SysUtils::EArgumentException(
                    zel::Format("Impossibile inviare il payload SeTC non risolto \"%s\".", {payload->GetConvention()}));
            writer.WriteProperty(payload->GetConvention());
            // The value is written by its own type description. That type is not put on the line;
            // the receiver derives it from the convention and the transaction.
            S::JsonSerializer::Serialize(payload->GetValue().AsTValue(), writer, opts);
        }
    }
    writer.WriteEndObject();
}

// Reads the convention and its value, and leaves the reader on the token after them. A fixed type
// overrides the look-up in the context; transaction is empty for requests and set for answers, so
// an answer's type can depend on the request it belongs to.
ISetcPayloadPtr TISetcJsonConverter::ReadPayload(S::TRJsonReader& r, std::optional<std::int64_t> transaction,
                                                 const S::TTypeInfo* fixedType,
                                                 const S::IJsonSerializationOptionsPtr& opts) const {
    if (r.Token() != S::TEJsonToken::PropertyName)
        throw ESetcProtocolViolation("Previsto payload della richiesta SeTC.");
    std::string convention;
    try {
        // Received names go through the same rules as local ones, with "$" allowed, so both sides
        // compare the same form.
        convention = NormalizeConvention(r.Value(), true);
    } catch (...) {
        throw ESetcProtocolViolation("Convenzione SeTC non valida", std::current_exception());
    }
    // Steps from the property name to the first token of its value; a text that ends here is
    // reported as incomplete.
    if (!r.Next()) throw S::EJsonReaderException::CreateIncomplete();
    const S::TTypeInfo* type = fixedType;
    if (!type && _context) type = _context->ResolvePayloadType(transaction, convention);
    if (type) {
        // Storage is created by the type description and filled in place; the payload then owns it
        // together with that description.
        std::shared_ptr<void> storage = type->NewValue();
        S::JsonSerializer::Deserialize(type, r, storage.get(), opts);
        // Moves past the value's last token. The result is not tested here because OnRead next
        // demands the end of the object.
        r.Next();
        return std::make_shared<TISetcPayload>(std::move(convention), TRSetcValue{type, std::move(storage)});
    }
    Text::Json::IJsonElementPtr dropped;
    // A value of unknown type is still read to its end, otherwise the reader would stop inside it
    // and the whole packet would fail. The value is dropped and the convention kept, so the
    // request can be answered as unsupported by name.
    S::TJsonDefaults::ElementConverter().Read(S::TypeOf<Text::Json::IJsonElementPtr>(), r, &dropped, opts);
    r.Next();
    return TISetcPayload::Unresolved(std::move(convention));
}

ISetcPacketPtr TISetcJsonConverter::OnRead(const S::TTypeInfo&, S::TRJsonReader& r,
                                           const S::IJsonSerializationOptionsPtr& opts) const {
    // Wrong structure is thrown as a protocol violation inside and turned into the reader's own
    // exception type at the end, carrying the token reached.
    try {
        if (r.Token() != S::TEJsonToken::BeginObject) throw ESetcProtocolViolation("Previsto inizio pacchetto SeTC.");
        if (!r.Next() || r.Token() != S::TEJsonToken::PropertyName)
            throw ESetcProtocolViolation("Prevista intestazione pacchetto SeTC.");
        std::string header = r.Value();
        if (!r.Next() || r.Token() != S::TEJsonToken::Integer)
            throw ESetcProtocolViolation("Previsto ID transazione SeTC (int64).");
        // The transaction must be a JSON integer; a quoted number has already failed the token
        // check above.
        const std::int64_t id = Text::Json::TIJsonInteger::Decode(r.Value());
        if (!r.Next()) throw ESetcProtocolViolation("Previsto corpo pacchetto SeTC.");
        ISetcPacketPtr packet;
        if (header == "$setc.req") {
            // A request without payload fails inside ReadPayload, which insists on a property name
            // at this point.
            packet = TISetcReqPacket::Create(id, ReadPayload(r, std::nullopt, nullptr, opts));
        } else if (header == "$setc.ok") {
            ISetcPayloadPtr payload;
            // For {"$setc.ok":5} the reader already stands on the closing brace, so the payload
            // stays null and the packet is an answer without value.
            if (r.Token() == S::TEJsonToken::PropertyName) payload = ReadPayload(r, id, nullptr, opts);
            packet = TISetcRspOkPacket::Create(id, std::move(payload));
        } else if (header == "$setc.fail") {
            ISetcRemoteErrorPtr error;
            if (r.Token() == S::TEJsonToken::PropertyName) {
                // The type is fixed, so the error is read in the same form whatever convention the
                // peer wrote in front of it.
                auto payload = ReadPayload(r, id, &S::TypeOf<std::shared_ptr<TISetcRemoteError>>(), opts);
                error = payload->GetValue().As<std::shared_ptr<TISetcRemoteError>>();
            }
            // Just the error is passed on; the packet builds its own payload around it, and the
            // convention read from the line is not reused.
            packet = TISetcRspFailPacket::Create(id, std::move(error));
        } else if (header == "$setc.abort") {
            // No payload is read for an abort, so a property after the transaction fails the end
            // check below.
            packet = TISetcRspAbortPacket::Create(id);
        } else {
            throw ESetcProtocolViolation(zel::Format("Tipo pacchetto SeTC (%s) non supportato.", {header}));
        }
        // Common to all kinds: anything left after the expected parts, such as a second payload,
        // makes the packet invalid.
        if (r.Token() != S::TEJsonToken::EndObject) throw ESetcProtocolViolation("Prevista fine pacchetto SeTC.");
        return packet;
    } catch (const ESetcProtocolViolation&) {
        throw S::EJsonReaderException::CreateInvalidToken(r.Token(), std::current_exception(), "ISetcPacket");
    }
}

// ---- Endpoints -------------------------------------------------------------------------------

namespace {
// The state of an endpoint: its binary stream and its text side, each made on
// first use, once, whichever thread asks first.
template <class TSelf, class TText, class TBinary>
struct TLazyEndpoint {
    // Three flags, not one: the text and binary makers call Stream() while their own flag is being
    // run, and entering the same flag again from inside would deadlock.
    std::once_flag textOnce, streamOnce, binaryOnce;
    // The makers are cleared after they have run, which releases whatever they captured. If one
    // throws, its flag stays open and the maker remains, so the next call tries again.
    std::function<std::shared_ptr<TText>(TSelf&)> makeText;
    std::function<std::shared_ptr<IO::TStream>()> makeStream;
    std::shared_ptr<TText> text;
    // A copy of text's pointer that can be read without entering call_once; text itself remains
    // the owner.
    std::atomic<TText*> textMade{nullptr};
    std::shared_ptr<IO::TStream> stream;
    std::unique_ptr<TBinary> binary;

    // Over the stream view, which the text view of a stream endpoint shares.
    TBinary& Binary(const char* what) {
        std::call_once(binaryOnce, [this] {
            // Without a stream, binary stays null and the flag still counts as done, so each later
            // call raises the exception below as well.
            if (auto* s = Stream()) binary = std::make_unique<TBinary>(*s);
        });
        if (!binary) throw SysUtils::EInvalidOperation(std::string(what) + " senza flusso binario.");
        return *binary;
    }

    // May return null: a text reader or writer without an underlying stream has no binary side.
    // Callers must test for it.
    IO::TStream* Stream() {
        std::call_once(streamOnce, [this] {
            if (makeStream) stream = makeStream();
            makeStream = nullptr;
        });
        return stream.get();
    }
    // Asked for every line read or written: once made, one load answers.
    TText& Text() {
        // The acquire load pairs with the release store below, so a thread that sees the pointer
        // also sees the finished object behind it.
        if (TText* made = textMade.load(std::memory_order_acquire)) return *made;
        std::call_once(textOnce, [this] {
            text = makeText(static_cast<TSelf&>(*this));
            makeText = nullptr;
            // Stored last, after text is set, because another thread may use the object the moment
            // this pointer becomes visible.
            textMade.store(text.get(), std::memory_order_release);
        });
        return *text;
    }
};
}  // namespace

struct TRSetcInput::TState : TLazyEndpoint<TRSetcInput::TState, IO::TZelTextReader, TSetcBinaryReader> {};

namespace {
// The line limit sits in a stream beneath the text reader, so it acts on the bytes before a line
// has been collected. The binary view uses the stream without this limit.
std::shared_ptr<IO::TZelTextReader> BoundedReader(std::shared_ptr<IO::TStream> stream,
                                                 std::int64_t maxLine = kSetcMaxLineLength) {
    return std::make_shared<IO::TZelStreamReader>(
        std::make_shared<Internal::TLineBoundStream>(std::move(stream), maxLine), true);
}

// One stream object for descriptor 0, shared by every standard input endpoint and by
// InterruptStandardInput; separate objects would leave an interrupt without effect on the waiting
// reader.
const std::shared_ptr<Internal::TInterruptibleFdStream>& StandardInputStream() {
    static auto* stream = new std::shared_ptr<Internal::TInterruptibleFdStream>(
        std::make_shared<Internal::TInterruptibleFdStream>(0));  // lives for the whole process
    return *stream;
}
}  // namespace

namespace Internal {
// Works whichever side comes first, since the shared stream is made on demand here too.
void InterruptStandardInput() noexcept { StandardInputStream()->Interrupt(); }
}  // namespace Internal

TRSetcInput TRSetcInput::Create(std::shared_ptr<IO::TStream> stream, std::int64_t maxLineLength) {
    if (!stream) throw SysUtils::EArgumentNilException("source");
    TRSetcInput in;
    in._state = std::make_shared<TState>();
    in._state->makeStream = [stream] { return stream; };
    in._state->makeText = [maxLineLength](TState& s) {
        // Makes sure the stream member is filled before it is read on the next line; the text view
        // may be the first one asked for.
        s.Stream();
        return BoundedReader(s.stream, maxLineLength);
    };
    return in;
}

TRSetcInput TRSetcInput::CreateFromText(std::string text) {
    TRSetcInput in;
    in._state = std::make_shared<TState>();
    // This copy is taken before the next statement moves the text away. Each view reads its own
    // copy, so reading through one does not advance the other.
    in._state->makeStream = [text] { return std::make_shared<IO::TMemoryStream>(text); };
    in._state->makeText = [text = std::move(text)](TState&) { return std::make_shared<IO::TZelStringReader>(text); };
    return in;
}

TRSetcInput TRSetcInput::Create(std::shared_ptr<IO::TZelTextReader> reader) {
    if (!reader) throw SysUtils::EArgumentNilException("source");
    TRSetcInput in;
    in._state = std::make_shared<TState>();
    in._state->makeStream = [reader]() -> std::shared_ptr<IO::TStream> {
        // Only a stream reader has a stream underneath. The returned pointer refers to that stream
        // but shares ownership of the reader, which keeps the reader, and with it the stream,
        // alive.
        if (auto* sr = dynamic_cast<IO::TZelStreamReader*>(reader.get()))
            return std::shared_ptr<IO::TStream>(reader, sr->BaseStream());
        return nullptr;
    };
    // Returns the caller's reader itself, so its position and settings are shared with the caller,
    // and no line limit is added here.
    in._state->makeText = [reader](TState&) { return reader; };
    return in;
}

// Each call makes its own state and text reader over the one shared input stream.
TRSetcInput TRSetcInput::GetStandardInput() {
    TRSetcInput in;
    in._state = std::make_shared<TState>();
    in._state->makeStream = [] { return std::shared_ptr<IO::TStream>(StandardInputStream()); };
    in._state->makeText = [](TState& s) {
        s.Stream();
        return BoundedReader(s.stream);
    };
    return in;
}

IO::TZelTextReader& TRSetcInput::TextReader() const {
    // A default-made TRSetcInput has no state; it can be stored and copied but not read from.
    if (!_state) throw SysUtils::EInvalidOperation("TRSetcInput non assegnato.");
    return _state->Text();
}

// Null when the endpoint was made from a reader that is not a stream reader; BinaryReader raises
// an exception in that case.
IO::TStream* TRSetcInput::BinaryStream() const {
    if (!_state) throw SysUtils::EInvalidOperation("TRSetcInput non assegnato.");
    return _state->Stream();
}

TSetcBinaryReader& TRSetcInput::BinaryReader() const {
    if (!_state) throw SysUtils::EInvalidOperation("TRSetcInput non assegnato.");
    return _state->Binary("TRSetcInput");
}

// Output counterpart of the input state: the same once-only rules with writers in place of
// readers.
struct TRSetcOutput::TState : TLazyEndpoint<TRSetcOutput::TState, IO::TZelTextWriter, TSetcBinaryWriter> {};

namespace {
// Appends every write to a shared string at once.
class TBuilderWriter final : public IO::TZelTextWriter {
public:
    // Shares ownership of the string, so it remains valid for as long as the endpoint may write.
    explicit TBuilderWriter(std::shared_ptr<std::string> builder) : _builder(std::move(builder)) {}
    void WriteText(std::string_view text) override { _builder->append(text); }

private:
    std::shared_ptr<std::string> _builder;
};
}  // namespace

TRSetcOutput TRSetcOutput::Create(std::shared_ptr<IO::TStream> stream) {
    if (!stream) throw SysUtils::EArgumentNilException("destination");
    TRSetcOutput out;
    out._state = std::make_shared<TState>();
    out._state->makeStream = [stream] { return stream; };
    out._state->makeText = [](TState& s) {
        // Needed first, as for input: the writer is built over the member that Stream() fills.
        s.Stream();
        return std::make_shared<IO::TZelStreamWriter>(s.stream);
    };
    return out;
}

TRSetcOutput TRSetcOutput::Create(std::shared_ptr<std::string> builder) {
    if (!builder) throw SysUtils::EArgumentNilException("destination");
    TRSetcOutput out;
    out._state = std::make_shared<TState>();
    // Text and binary views append to the same string, so their output appears in the order of the
    // writes.
    out._state->makeStream = [builder] { return std::make_shared<IO::TStringBuilderStream>(builder); };
    out._state->makeText = [builder](TState&) { return std::make_shared<TBuilderWriter>(builder); };
    return out;
}

TRSetcOutput TRSetcOutput::Create(std::shared_ptr<IO::TZelTextWriter> writer) {
    if (!writer) throw SysUtils::EArgumentNilException("destination");
    TRSetcOutput out;
    out._state = std::make_shared<TState>();
    out._state->makeStream = [writer]() -> std::shared_ptr<IO::TStream> {
        // As with readers, only a stream writer yields a stream, and the pointer shares ownership
        // of the writer.
        if (auto* sw = dynamic_cast<IO::TZelStreamWriter*>(writer.get()))
            return std::shared_ptr<IO::TStream>(writer, sw->BaseStream());
        return nullptr;
    };
    out._state->makeText = [writer](TState&) { return writer; };
    return out;
}

TRSetcOutput TRSetcOutput::GetStandardOutput() {
    TRSetcOutput out;
    out._state = std::make_shared<TState>();
    // An aliasing pointer with an empty owner: it refers to the base stream without owning it, so
    // releasing the endpoint does not delete it. It still tests as non-null, which Binary() relies
    // on.
    out._state->makeStream = [] { return std::shared_ptr<IO::TStream>(std::shared_ptr<void>(), IO::TStdoutWriter::GetBaseStream()); };
    out._state->makeText = [](TState&) { return std::make_shared<IO::TStdoutWriter>(); };
    return out;
}

IO::TZelTextWriter& TRSetcOutput::TextWriter() const {
    if (!_state) throw SysUtils::EInvalidOperation("TRSetcOutput non assegnato.");
    return _state->Text();
}

IO::TStream* TRSetcOutput::BinaryStream() const {
    // As on the input side, null is possible when the endpoint wraps a writer without a stream.
    if (!_state) throw SysUtils::EInvalidOperation("TRSetcOutput non assegnato.");
    return _state->Stream();
}

TSetcBinaryWriter& TRSetcOutput::BinaryWriter() const {
    if (!_state) throw SysUtils::EInvalidOperation("TRSetcOutput non assegnato.");
    return _state->Binary("TRSetcOutput");
}

// ---- Binary views ------------------------------------------------------------------------------

void TSetcBinaryReader::ReadExact(void* buffer, std::size_t count) {
    // A stream may return fewer bytes than asked, so the loop goes on until the count is met: a
    // request for 4 may be filled by reads of 1 and 3. A result of zero or less before that raises
    // the exception, and the bytes already taken are not put back. A count of 0 does not touch the
    // stream.
    auto* p = static_cast<std::uint8_t*>(buffer);
    while (count > 0) {
        auto n = _stream.Read(p, std::int64_t(count));
        if (n <= 0) throw IO::EInOutError("Fine del flusso prima del valore atteso.", 38);
        p += n;
        count -= std::size_t(n);
    }
}

std::uint8_t TSetcBinaryReader::ReadByte() {
    std::uint8_t b;
    ReadExact(&b, 1);
    return b;
}

std::int32_t TSetcBinaryReader::ReadInt32() {
    std::uint8_t b[4];
    ReadExact(b, 4);
    // Lowest byte first, whatever the machine's own order: 01 02 00 00 gives 1 + 2 * 256 = 513.
    // The unsigned casts keep a top byte of 0x80 or more from overflowing a signed shift.
    return std::int32_t(std::uint32_t(b[0]) | std::uint32_t(b[1]) << 8 | std::uint32_t(b[2]) << 16 |
                        std::uint32_t(b[3]) << 24);
}

std::int64_t TSetcBinaryReader::ReadInt64() {
    std::uint8_t b[8];
    ReadExact(b, 8);
    std::uint64_t v = 0;
    // Starts at the last byte, the highest one, and shifts it up as the lower ones follow, which
    // gives the same order as ReadInt32.
    for (int i = 7; i >= 0; --i) v = v << 8 | b[i];
    return std::int64_t(v);
}

std::vector<std::uint8_t> TSetcBinaryReader::ReadBytes(std::size_t count) {
    // Grown as the bytes come, so a wrong count cannot reserve memory up front.
    std::vector<std::uint8_t> out;
    std::uint8_t chunk[4096];
    while (out.size() < count) {
        // For a count of 5000 the steps are 4096 and 904. A stream that ends early fails after at
        // most one chunk more than it really held.
        auto step = std::min(count - out.size(), sizeof chunk);
        ReadExact(chunk, step);
        out.insert(out.end(), chunk, chunk + step);
    }
    return out;
}

std::string TSetcBinaryReader::ReadString() {
    std::uint64_t length = 0;
    for (int shift = 0;; shift += 7) {
        // Allows shifts 0, 7, 14, 21 and 28, thus five length bytes at most; a sixth is refused.
        // Five groups of 7 bits can reach 35 bits, hence the 64-bit length.
        if (shift > 28) throw IO::EInOutError("Lunghezza di testo non valida nel flusso binario.", 13);
        auto b = ReadByte();
        // Each byte gives 7 bits, lowest group first, and its top bit says that another follows:
        // AC 02 gives 44 + 2 * 128 = 300.
        length |= std::uint64_t(b & 0x7F) << shift;
        if (!(b & 0x80)) break;
    }
    // The length counts bytes, not characters.
    auto bytes = ReadBytes(std::size_t(length));
    return std::string(bytes.begin(), bytes.end());
}

void TSetcBinaryWriter::WriteByte(std::uint8_t value) { _stream.Write(&value, 1); }

void TSetcBinaryWriter::WriteInt32(std::int32_t value) {
    std::uint8_t b[4];
    // Writes the lowest byte first to match ReadInt32; the unsigned cast makes the shifts well
    // defined for negative values.
    for (int i = 0; i < 4; ++i) b[i] = std::uint8_t(std::uint32_t(value) >> (8 * i));
    _stream.Write(b, 4);
}

void TSetcBinaryWriter::WriteInt64(std::int64_t value) {
    std::uint8_t b[8];
    // Same byte order as the 32-bit form, read back by ReadInt64.
    for (int i = 0; i < 8; ++i) b[i] = std::uint8_t(std::uint64_t(value) >> (8 * i));
    _stream.Write(b, 8);
}

void TSetcBinaryWriter::WriteBytes(const std::vector<std::uint8_t>& bytes) {
    // No count is written, so the reader must know the size from elsewhere before it calls
    // ReadBytes.
    if (!bytes.empty()) _stream.Write(bytes.data(), std::int64_t(bytes.size()));
}

void TSetcBinaryWriter::WriteString(std::string_view text) {
    std::uint64_t length = text.size();
    // Runs at least once, so an empty text is written as the single byte 0 and ReadString finds a
    // length for it.
    do {
        std::uint8_t b = length & 0x7F;
        length >>= 7;
        // The length has already been shifted here, so what is left of it decides the continuation
        // bit: 300 gives AC with the bit set, then 02 without it.
        WriteByte(length ? std::uint8_t(b | 0x80) : b);
    } while (length);
    if (!text.empty()) _stream.Write(text.data(), std::int64_t(text.size()));
}

// ---- Options ---------------------------------------------------------------------------------

TISetcPipeOptions::TISetcPipeOptions() : _serializer(std::make_shared<TISetcJsonSerializer>()) {}

std::shared_ptr<TISetcPipeOptions> TISetcPipeOptions::Create(const CConfigure& configure) {
    auto o = std::make_shared<TISetcPipeOptions>();
    // Runs on the new object before anyone else can see it; an empty callback leaves the defaults.
    if (configure) configure(*o);
    return o;
}

namespace {
TRZelLogger SubLogger(const TRZelLogger& parent, const char* name) {
    // Without a sink there is nowhere to log to, so an empty logger is returned. Otherwise a
    // parent source "app" gives "app.inbound", and an empty source gives just "inbound".
    if (!parent.Sink()) return {};
    return TRZelLogger::Create(parent.Source().empty() ? std::string(name) : parent.Source() + "." + name,
                               parent.Sink());
}
}  // namespace

// Sets all three loggers together, so the inbound and outbound ones always derive from the current
// logger.
void TISetcPipeOptions::SetLogger(const TRZelLogger& logger) {
    _logger = logger;
    _inLogger = SubLogger(logger, "inbound");
    _outLogger = SubLogger(logger, "outbound");
}

TISetcPipeOptions& TISetcPipeOptions::Map(std::string_view convention, TRSetcMapping mapping) {
    if (!mapping.ReqType || !mapping.Handler) throw SysUtils::EArgumentNilException("TISetcPipeOptions.Map\\mapping");
    // The key has the same normalized form that ReadPayload produces from a line, so a received
    // convention can be compared with it directly. An empty convention is derived from the request
    // type.
    std::string key = convention.empty() ? ConventionOf(*mapping.ReqType) : NormalizeConvention(convention, true);
    // A second mapping for the same convention replaces the first without an error.
    _mappings.insert_or_assign(std::move(key), std::move(mapping));
    return *this;
}

TISetcPipeOptions& TISetcPipeOptions::Map(const std::function<void(TISetcPipeOptions&)>& mapper) {
    // Lets a function add a group of mappings in one chained call; an empty function is skipped.
    if (mapper) mapper(*this);
    return *this;
}

// ---- Requests ----------------------------------------------------------------------------------

TISetcRequest::TISetcRequest(ISetcPayloadPtr payload, std::string_view rspConvention, const S::TTypeInfo* rspType)
    : _payload(std::move(payload)),
      _expectRspType(rspType),
      _expectRspConv(rspType && rspConvention.empty() ? ConventionOf(*rspType) : std::string(rspConvention)) {}

namespace {

// A request and its payload in one block, for requests made from a value.
class TISetcPayloadRequest final : public TISetcRequest, public std::enable_shared_from_this<TISetcPayloadRequest> {
public:
    // The base gets a null payload because the real one lives in this object; GetPayload is
    // overridden to return it.
    TISetcPayloadRequest(std::string convention, TRSetcValue value, std::string_view rspConvention,
                         const S::TTypeInfo* rspType)
        : TISetcRequest(nullptr, rspConvention, rspType), _payload(std::move(convention), std::move(value)) {}
    // Whoever keeps the payload keeps the request's block.
    ISetcPayloadPtr GetPayload() const override {
        // shared_from_this needs an existing shared owner, so this class must be created through a
        // shared pointer, as CreateFor does. The returned pointer refers to the member but counts
        // as an owner of the whole request.
        auto self = std::const_pointer_cast<TISetcPayloadRequest>(shared_from_this());
        return ISetcPayloadPtr(self, &self->_payload);
    }

private:
    TISetcPayload _payload;
};

}  // namespace

ISetcRequestPtr TISetcRequest::CreateFor(TRSetcValue value, std::string_view convention, std::string_view rspConvention,
                                         const S::TTypeInfo* rspType) {
    // Computed in a statement of its own for the same reason as in TISetcPayload::Create: the
    // value is moved in the next one.
    std::string conv = PayloadConvention(value, convention);
    return Internal::MakeRecycled<TISetcPayloadRequest>(std::move(conv), std::move(value), rspConvention, rspType);
}

void DescribeJsonType(S::TJsonDescriber<TRSetcRemoteConventionsReq>& d) {
    // No fields are described: the convention alone tells the peer what is wanted.
    d.Name("TRSetcRemoteConventionsReq", "ZelXDK.SeTC");
}

void DescribeJsonType(S::TJsonDescriber<TRSetcRemoteConventionsRsp>& d) {
    d.Name("TRSetcRemoteConventionsRsp", "ZelXDK.SeTC").Field("Conventions", &TRSetcRemoteConventionsRsp::Conventions);
}

// ---- Value wrappers ------------------------------------------------------------------------------

void ISetcPipeWriter::SendTo(const ISetcRequestPtr& request, const CancellationToken& ct, const ISetcAnswerPtr& answer) {
    if (!answer) throw SysUtils::EArgumentNilException("answer");
    // The interface is used instead of the Task wrapper because the continuation needs the status,
    // the result and the exception separately.
    std::shared_ptr<Threading::ITask<ISetcPayloadPtr>> sent = SendAsync(request, ct).Intf();
    if (!sent) throw SysUtils::EArgumentNilException("SendAsync");
    // Done before the continuation is added, since that may complete the answer at once when the
    // send has already ended.
    answer->AnswerTask().SetWaitHelp(sent->GetWaitHelp());
    // The continuation holds the very task it is attached to, a cycle that would keep both alive.
    // The reset at the end breaks it, which is why the lambda is mutable.
    sent->AddContinuation([sent, answer]() mutable {
        switch (sent->GetStatus()) {
            case Threading::TETaskStatus::RanToCompletion: {
                ISetcPayloadPtr payload;
                // The task has already completed here, so this collects the result instead of
                // waiting for it.
                sent->TryWait(payload);
                answer->TrySetPayload(payload);
                break;
            }
            case Threading::TETaskStatus::Canceled: answer->TrySetCancel(); break;
            // Every status other than completed or canceled is passed on as a failure with the
            // task's exception.
            default: answer->TrySetFailure(sent->GetException()); break;
        }
        sent.reset();
    });
}

Task<> TRSetcPipeWriter::SendAsync(const ISetcRequestPtr& request, const CancellationToken& ct) const {
    try {
        // The check sits inside the try, so an unassigned wrapper yields a failed task like any
        // other error, and callers handle failures in one place.
        if (!_intf) throw SysUtils::EArgumentNilException("TRSetcPipeWriter\\intf");
        // The conversion drops the answer's payload; the caller learns just that the request ended
        // and how.
        return Task<>(_intf->SendAsync(request, ct));
    } catch (...) {
        return Task<>::FromException(TRException::Current());
    }
}

Task<std::shared_ptr<const Collections::IReadOnlyList<std::string>>> TRSetcPipeWriter::GetRemoteConventionsAsync(
    const CancellationToken& ct) const {
    using TList = std::shared_ptr<const Collections::IReadOnlyList<std::string>>;
    // Asks the peer through an ordinary request and answer; a peer that does not support it makes
    // the returned task fail.
    auto answer = RequestAsync<TRSetcRemoteConventionsRsp>(TRSetcRemoteConventionsReq{}, ct);
    return Task<TList>::AwaitFrom(answer, Threading::kSynchronousOptions, [](const TRSetcRemoteConventionsRsp& rsp) -> TList {
        // Builds a list of its own from the answer, so the result does not depend on the response
        // record staying alive.
        return std::make_shared<Collections::TIList<std::string>>(rsp.Conventions);
    });
}

Task<> TRSetcPipe::CloseAsync() const {
    try {
        if (!_intf) throw SysUtils::EArgumentNilException("TRSetcPipe\\intf");
        // The task comes straight from the pipe; just a missing pipe or a throwing call is turned
        // into a failed task here.
        return _intf->CloseAsync();
    } catch (...) {
        return Task<>::FromException(TRException::Current());
    }
}

Task<> TRSetcPipe::WhenClosed(const CancellationToken& ct) const {
    try {
        if (!_intf) throw SysUtils::EArgumentNilException("TRSetcPipe\\intf");
        // The token is handed to the pipe's own wait; nothing is closed from here.
        return _intf->WhenClosed(ct);
    } catch (...) {
        return Task<>::FromException(TRException::Current());
    }
}

void TRSetcPipe::Dispose() const {
    // The cast gives null both for an unassigned wrapper and for a pipe that is not disposable,
    // and then nothing happens. The wrapper keeps its pointer, so it still refers to the disposed
    // pipe afterwards.
    if (auto d = std::dynamic_pointer_cast<Patterns::Disposable::IDisposable>(_intf)) d->Dispose();
}

}  // namespace ZelXDK::SeTC
