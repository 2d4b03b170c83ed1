#pragma once
// SeTC: JSON transactions over a pair of text streams. Every packet is one JSON
// object on one line: {"<header>":<id>[,"<convention>":<payload>]}; the header
// is "$setc.req", "$setc.ok", "$setc.fail" or "$setc.abort". Both ends of a pipe
// send and serve requests; answers find their request by the transaction id the
// sending end handed out (1, 2, 3 ...). Payloads travel under conventions, short
// names that select the peer's handler and the type of the value.
//
// Threads: a request is written on the caller's thread; packet writes are
// whole lines under one lock. One thread at a time holds the reading turn: the
// listen task (or a helper it starts), or, over a descriptor, a caller waiting
// for its answer, which reads it itself. A request read by the listen task is
// handled by that thread once another can read meanwhile; one read by a caller
// is handled on the pool.
//
// Lifetime: releasing the last reference closes the pipe and waits for its
// listen task. So neither a request handler nor a PipeClosing/PipeClosed
// handler may drop the pipe's last reference.
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <type_traits>
#include <unordered_map>
#include <vector>

#include "libs/foundation/core/ZelXDK.Collections.h"
#include "libs/foundation/core/ZelXDK.Exceptions.h"
#include "libs/foundation/core/ZelXDK.Logging.h"
#include "libs/foundation/core/ZelXDK.Patterns.Disposable.h"
#include "libs/foundation/core/ZelXDK.Patterns.Event.h"
#include "libs/foundation/core/ZelXDK.SysUtils.h"
#include "libs/foundation/setc/internal/SetcRecycling.h"
#include "libs/foundation/text/ZelXDK.IO.h"
#include "libs/foundation/text/ZelXDK.Json.h"
#include "libs/foundation/text/ZelXDK.Text.Json.Serialization.h"
#include "libs/foundation/threading/ZelXDK.Threading.h"

namespace ZelXDK::SeTC {

namespace S = Text::Json::Serialization;
using Exceptions::TRException;
using Json::IJsonInterpolatedException;
using Json::IJsonInterpolatedExceptionPtr;
using Logging::TRZelLogger;
using Threading::CancellationToken;
using Threading::CancellationTokenSource;
using Threading::Task;

// Longest packet line a pipe accepts (bytes without the line end): a longer
// one is refused as a protocol violation instead of being read without bound.
inline constexpr std::int64_t kSetcMaxLineLength = 64ll * 1024 * 1024;

class ISetcPipe;
class ISetcPipeWriter;
class ISetcRequest;
class ISetcPayload;
class ISetcRemoteError;
class ISetcPacket;
class ISetcMappingContext;
class ISetcTransactionContext;
class ISetcPipeOptions;
class ISetcSerializer;
using ISetcPipePtr = std::shared_ptr<ISetcPipe>;
using ISetcPipeWriterPtr = std::shared_ptr<ISetcPipeWriter>;
using ISetcRequestPtr = std::shared_ptr<ISetcRequest>;
using ISetcPayloadPtr = std::shared_ptr<ISetcPayload>;
using ISetcRemoteErrorPtr = std::shared_ptr<ISetcRemoteError>;
using ISetcPacketPtr = std::shared_ptr<ISetcPacket>;
using ISetcMappingContextPtr = std::shared_ptr<ISetcMappingContext>;
using ISetcTransactionContextPtr = std::shared_ptr<ISetcTransactionContext>;
using ISetcPipeOptionsPtr = std::shared_ptr<ISetcPipeOptions>;
using ISetcSerializerPtr = std::shared_ptr<ISetcSerializer>;

// ---- Conventions ----------------------------------------------------------------

// Attached to a described type (TJsonDescriber::Attribute) or registered for an
// exception class (RegisterExceptionConvention): the type's convention.
class SetcConventionAttribute {
public:
    SetcConventionAttribute(std::string convention, bool isSystemConvention)
        : _conv(std::move(convention)), _system(isSystemConvention) {}
    const std::string& Convention() const noexcept { return _conv; }
    bool SystemConvention() const noexcept { return _system; }

private:
    std::string _conv;
    bool _system;
};

// Trimmed; [A-Za-z0-9._], not starting with a digit or '.'; with allowSystem
// any number of leading '$'. Invalid text raises EArgumentException.
std::string NormalizeConvention(std::string_view text, bool allowSystem);
// The explicit text normalised; else the type's SetcConventionAttribute; else
// its declared name without its prefix (TR/T records, I interfaces, TI/TT/T
// classes, TE/T enumerations, T others).
std::string ConventionOf(const S::TTypeInfo& type, std::string_view explicitConvention = {});
template <class T>
std::string ConventionOf(std::string_view explicitConvention = {}) {
    return ConventionOf(S::TypeOf<T>(), explicitConvention);
}
// The convention of an exception's class: the registered attribute of its
// exact class, else its class name without "E" and with "Exception" appended
// when missing (ESetcRequestFailed gives SetcRequestFailedException).
std::string ConventionOfException(const std::exception& ex);
std::string ConventionOfExceptionClass(const std::type_info& type, const std::string& className);
void RegisterExceptionConvention(const std::type_info& type, SetcConventionAttribute attribute);

// ---- Payloads ---------------------------------------------------------------------

// A tagged value: one value with the description of its type, or empty.
struct TRSetcValue {
    const S::TTypeInfo* Type = nullptr;
    std::shared_ptr<void> Data;  // storage of Type (class values: a std::shared_ptr<C>)

    bool IsEmpty() const noexcept { return Type == nullptr; }
    template <class T>
    static TRSetcValue From(T value) {
        return TRSetcValue{&S::TypeOf<T>(), Internal::MakeRecycled<T>(std::move(value))};
    }
    // The value as T: the same type, a base class or interface of a class
    // value. Anything else raises EInvalidOperation.
    template <class T>
    T As() const {
        const S::TTypeInfo& want = S::TypeOf<T>();
        if (Type == &want) return *static_cast<const T*>(Data.get());
        std::shared_ptr<void> holder = ConvertTo(want);
        return *static_cast<const T*>(holder.get());
    }
    S::TValue AsTValue() const { return S::TValue(Type, Data.get()); }
    // A new storage of `type` holding this value.
    std::shared_ptr<void> ConvertTo(const S::TTypeInfo& type) const;
};

class ISetcPayload {
public:
    virtual ~ISetcPayload() = default;
    virtual const std::string& GetConvention() const = 0;
    // Empty when unresolved.
    virtual const TRSetcValue& GetValue() const = 0;
    virtual bool GetIsUnresolved() const = 0;
    virtual std::string ToString() const = 0;
};

template <class T>
class ISetcPayloadT : public virtual ISetcPayload {
public:
    virtual T GetTypedValue() const = 0;
};

class TISetcPayload : public virtual ISetcPayload {
public:
    TISetcPayload(std::string convention, TRSetcValue value) : _convention(std::move(convention)), _value(std::move(value)) {}
    // A value without type raises the argument-nil error "value.TypeInfo"; the
    // convention is the value type's with the given text as explicit one.
    static ISetcPayloadPtr Create(TRSetcValue value, std::string_view convention = {});
    template <class T>
    static ISetcPayloadPtr CreateFrom(T value, std::string_view convention = {}) {
        return Create(TRSetcValue::From(std::move(value)), convention);
    }
    // The convention (unchecked) without a value.
    static ISetcPayloadPtr Unresolved(std::string convention);

    const std::string& GetConvention() const override { return _convention; }
    const TRSetcValue& GetValue() const override { return _value; }
    bool GetIsUnresolved() const override { return _value.IsEmpty(); }
    // "<convention>:?" unresolved, else "<convention>:<type name>".
    std::string ToString() const override;

private:
    std::string _convention;
    TRSetcValue _value;
};

template <class T>
class TISetcPayloadT : public TISetcPayload, public ISetcPayloadT<T> {
public:
    TISetcPayloadT(std::string convention, TRSetcValue value) : TISetcPayload(std::move(convention), std::move(value)) {}
    static std::shared_ptr<TISetcPayloadT<T>> Create(T value, std::string_view convention = {}) {
        return std::make_shared<TISetcPayloadT<T>>(ConventionOf<T>(convention), TRSetcValue::From(std::move(value)));
    }
    T GetTypedValue() const override { return *static_cast<const T*>(GetValue().Data.get()); }
};

// ---- Remote errors -------------------------------------------------------------------

class ISetcRemoteError {
public:
    virtual ~ISetcRemoteError() = default;
    virtual std::string GetConvention() const = 0;
    virtual std::string GetMessage() const = 0;
    virtual IJsonInterpolatedExceptionPtr GetInterpolated() const = 0;
    virtual std::string ToString() const = 0;
};

// On the wire: {"convention":..,"message":..,"interpolated":{..}|null,"asString":..,"inner":null}.
class TISetcRemoteError : public ISetcRemoteError {
public:
    TISetcRemoteError() = default;
    // Message and text come from the structured exception.
    static std::shared_ptr<TISetcRemoteError> Create(std::string convention, IJsonInterpolatedExceptionPtr jex);
    // Null for null; the full structured exception under its class's convention.
    static ISetcRemoteErrorPtr Serialize(const std::exception_ptr& ex);
    // The public form: the full exception goes to the logger under a new
    // reference; only the reference and the public message travel.
    static ISetcRemoteErrorPtr Serialize(const TRZelLogger& logger, Logging::TZelLogSeverity level,
                                         const std::exception_ptr& ex);

    std::string GetConvention() const override { return _convention; }
    std::string GetMessage() const override { return _message; }
    IJsonInterpolatedExceptionPtr GetInterpolated() const override { return _jex; }
    std::string ToString() const override { return _asString; }

private:
    friend void DescribeJsonType(S::TJsonDescriber<TISetcRemoteError>& d);
    std::string _convention;
    std::string _message;
    std::string _asString;
    IJsonInterpolatedExceptionPtr _jex;
};
void DescribeJsonType(S::TJsonDescriber<TISetcRemoteError>& d);
void DescribeJsonType(S::TJsonDescriber<ISetcRemoteError>& d);

// ---- Exceptions --------------------------------------------------------------------

class ESetcProtocolViolation : public Exceptions::EZelException {
public:
    using Exceptions::EZelException::EZelException;
};

// The pipe closed before the operation could finish: an abort, not a failure.
// Message: the close reason's message, or "Il canale SeTC è stato chiuso.".
class ESetcPipeClosed : public SysUtils::EAbort {
public:
    // A null pipe raises the argument-nil error "originalPipe".
    ESetcPipeClosed(const ISetcPipe* pipe, ISetcRequestPtr request);
    // For a pipe that may already be gone: its close reason as it was.
    ESetcPipeClosed(std::weak_ptr<ISetcPipe> pipe, const TRException& closeReason, ISetcRequestPtr request);
    // The pipe while it is still alive.
    ISetcPipePtr GetOriginalPipe() const { return _origPipe.lock(); }
    const ISetcRequestPtr& GetOriginalRequest() const noexcept { return _origRequest; }

private:
    std::weak_ptr<ISetcPipe> _origPipe;
    ISetcRequestPtr _origRequest;
};

// A failure reported by the peer.
class ESetcRemoteException : public Exceptions::EZelPublicException, public Exceptions::IZelSerializableException {
public:
    ESetcRemoteException(const ISetcPipeWriter* sender, ISetcRemoteErrorPtr remoteError);
    std::string GetConvention() const { return _err ? _err->GetConvention() : std::string(); }
    const std::string& GetPipeName() const noexcept { return _senderName; }
    const ISetcRemoteErrorPtr& GetRemoteError() const noexcept { return _err; }
    // The remote text (or "[Class] Errore segnalato dalla controparte remota."),
    // CR LF, "  Sollevata da: <pipe name>".
    std::string ToString() const override;

private:
    std::string _senderName;
    ISetcRemoteErrorPtr _err;
};

class ESetcRequestFailed : public ESetcRemoteException {
public:
    ESetcRequestFailed(const ISetcPipeWriter* sender, ISetcRemoteErrorPtr remoteError, ISetcRequestPtr request)
        : ESetcRemoteException(sender, std::move(remoteError)), _origRequest(std::move(request)) {}
    const ISetcRequestPtr& GetOriginalRequest() const noexcept { return _origRequest; }

private:
    ISetcRequestPtr _origRequest;
};

// No handler serves the request's convention (convention "$UnsupportedRequest").
class ESetcUnsupportedRequest : public Exceptions::EZelException {
public:
    ESetcUnsupportedRequest(std::string requestConvention, std::exception_ptr inner = nullptr,
                            std::string message = {});
    // A null request raises "ESetcUnsupportedRequest.Create\originalRequest".
    static ESetcUnsupportedRequest ForRequest(const ISetcRequestPtr& request, std::exception_ptr inner = nullptr,
                                              std::string message = {});
    const std::string& GetConvention() const noexcept { return _convention; }
    const ISetcRequestPtr& GetOriginalRequest() const noexcept { return _origRequest; }

private:
    std::string _convention;
    ISetcRequestPtr _origRequest;
};

class ESetcUnsupportedResponse : public Exceptions::EZelException {
public:
    // A null request raises "ESetcUnsupportedResponse.Create\originalRequest".
    ESetcUnsupportedResponse(ISetcRequestPtr request, ISetcPayloadPtr received);
    std::string GetExpectedConvention() const;
    std::string GetReceivedConvention() const { return _gotResponse ? _gotResponse->GetConvention() : std::string(); }

private:
    ISetcRequestPtr _origRequest;
    ISetcPayloadPtr _gotResponse;
};

// ---- Packets ---------------------------------------------------------------------------

class ISetcPacket {
public:
    virtual ~ISetcPacket() = default;
    virtual std::int64_t GetTransaction() const = 0;
    virtual std::string GetHeader() const = 0;
    virtual std::string ToString() const = 0;
};

class ISetcPayloadedPacket : public virtual ISetcPacket {
public:
    virtual ISetcPayloadPtr GetPayload() const = 0;
};

class TISetcPacketBase : public virtual ISetcPacket {
public:
    explicit TISetcPacketBase(std::int64_t transaction) : _transact(transaction) {}
    std::int64_t GetTransaction() const override { return _transact; }
    // "<header>:<id>".
    std::string ToString() const override;

private:
    std::int64_t _transact;
};

class TISetcPayloadedPacketBase : public TISetcPacketBase, public ISetcPayloadedPacket {
public:
    TISetcPayloadedPacketBase(std::int64_t transaction, ISetcPayloadPtr payload)
        : TISetcPacketBase(transaction), _payload(std::move(payload)) {}
    ISetcPayloadPtr GetPayload() const override { return _payload; }
    // "<base> <<payload>>" with a payload.
    std::string ToString() const override;

private:
    ISetcPayloadPtr _payload;
};

class TISetcReqPacket final : public TISetcPayloadedPacketBase {
public:
    using TISetcPayloadedPacketBase::TISetcPayloadedPacketBase;
    // A null payload raises "TISetcReqPacket.Create\payload".
    static std::shared_ptr<TISetcReqPacket> Create(std::int64_t transaction, ISetcPayloadPtr payload);
    std::string GetHeader() const override { return "$setc.req"; }
};

class TISetcRspOkPacket final : public TISetcPayloadedPacketBase {
public:
    using TISetcPayloadedPacketBase::TISetcPayloadedPacketBase;
    static std::shared_ptr<TISetcRspOkPacket> Create(std::int64_t transaction, ISetcPayloadPtr payload = nullptr) {
        return Internal::MakeRecycled<TISetcRspOkPacket>(transaction, std::move(payload));
    }
    std::string GetHeader() const override { return "$setc.ok"; }
};

class TISetcRspFailPacket final : public TISetcPayloadedPacketBase {
public:
    TISetcRspFailPacket(std::int64_t transaction, ISetcRemoteErrorPtr error);
    static std::shared_ptr<TISetcRspFailPacket> Create(std::int64_t transaction, ISetcRemoteErrorPtr error = nullptr) {
        return Internal::MakeRecycled<TISetcRspFailPacket>(transaction, std::move(error));
    }
    std::string GetHeader() const override { return "$setc.fail"; }
    const ISetcRemoteErrorPtr& GetError() const noexcept { return _err; }

private:
    ISetcRemoteErrorPtr _err;
};

class TISetcRspAbortPacket final : public TISetcPacketBase {
public:
    using TISetcPacketBase::TISetcPacketBase;
    static std::shared_ptr<TISetcRspAbortPacket> Create(std::int64_t transaction) {
        return Internal::MakeRecycled<TISetcRspAbortPacket>(transaction);
    }
    std::string GetHeader() const override { return "$setc.abort"; }
};

void DescribeJsonType(S::TJsonDescriber<ISetcPacket>& d);

// ---- Endpoints -----------------------------------------------------------------------

// Where packets are read: a text view and the byte stream under it, each made
// on first use and shared by every copy. The text view of a stream input
// refuses a line longer than kSetcMaxLineLength.
// Little-endian numbers, raw bytes and length-prefixed UTF-8 text over a
// stream that it does not own (the binary views of the endpoints).
class TSetcBinaryReader {
public:
    explicit TSetcBinaryReader(IO::TStream& stream) : _stream(stream) {}
    std::uint8_t ReadByte();
    std::int32_t ReadInt32();
    std::int64_t ReadInt64();
    // Exactly count bytes; the end of the stream first raises IO::EInOutError.
    std::vector<std::uint8_t> ReadBytes(std::size_t count);
    // A 7-bit encoded length, then that many bytes.
    std::string ReadString();

private:
    void ReadExact(void* buffer, std::size_t count);
    IO::TStream& _stream;
};

class TSetcBinaryWriter {
public:
    explicit TSetcBinaryWriter(IO::TStream& stream) : _stream(stream) {}
    void WriteByte(std::uint8_t value);
    void WriteInt32(std::int32_t value);
    void WriteInt64(std::int64_t value);
    void WriteBytes(const std::vector<std::uint8_t>& bytes);
    void WriteString(std::string_view text);

private:
    IO::TStream& _stream;
};

class TRSetcInput {
public:
    TRSetcInput() = default;
    // Null raises the argument-nil error "source".
    static TRSetcInput Create(std::shared_ptr<IO::TStream> stream, std::int64_t maxLineLength = kSetcMaxLineLength);
    static TRSetcInput CreateFromText(std::string text);
    static TRSetcInput Create(std::shared_ptr<IO::TZelTextReader> reader);
    // The process's standard input; the text view's reads return as the end of
    // the input once CancelStandardInput was called.
    static TRSetcInput GetStandardInput();

    bool IsAssigned() const noexcept { return static_cast<bool>(_state); }
    IO::TZelTextReader& TextReader() const;
    // Null for an input made over a reader without stream.
    IO::TStream* BinaryStream() const;
    // Made on first use over the stream view; EInvalidOperation without one.
    TSetcBinaryReader& BinaryReader() const;

    struct TState;

private:
    std::shared_ptr<TState> _state;
};

class TRSetcOutput {
public:
    TRSetcOutput() = default;
    // Null raises the argument-nil error "destination".
    static TRSetcOutput Create(std::shared_ptr<IO::TStream> stream);
    // Every write is appended to the builder at once.
    static TRSetcOutput Create(std::shared_ptr<std::string> builder);
    static TRSetcOutput Create(std::shared_ptr<IO::TZelTextWriter> writer);
    static TRSetcOutput GetStandardOutput();

    bool IsAssigned() const noexcept { return static_cast<bool>(_state); }
    IO::TZelTextWriter& TextWriter() const;
    IO::TStream* BinaryStream() const;
    // Made on first use over the stream view; EInvalidOperation without one.
    TSetcBinaryWriter& BinaryWriter() const;

    struct TState;

private:
    std::shared_ptr<TState> _state;
};

// ---- Serializer ----------------------------------------------------------------------

class ISetcSerializationContext {
public:
    ISetcSerializationContext();
    // The options refer to the context they were made for.
    ISetcSerializationContext(const ISetcSerializationContext&) = delete;
    ISetcSerializationContext& operator=(const ISetcSerializationContext&) = delete;
    virtual ~ISetcSerializationContext() = default;
    // The type of a payload under `convention`: a request's (no id) or an
    // answer's (its id); null keeps the payload unresolved.
    virtual const S::TTypeInfo* ResolvePayloadType(std::optional<std::int64_t> transaction,
                                                   const std::string& convention) = 0;
    // The JSON coding options of this context, made with it and released with
    // it. They never change once made and coding only reads them, so every
    // thread coding for this context shares them.
    const S::IJsonSerializationOptionsPtr& JsonOptions() const noexcept { return _jsonOptions; }

private:
    S::IJsonSerializationOptionsPtr _jsonOptions;
};

class ISetcSerializer {
public:
    virtual ~ISetcSerializer() = default;
    virtual void Serialize(const ISetcPacketPtr& packet, ISetcSerializationContext* context,
                           const CancellationToken& ct, const TRSetcOutput& output) = 0;
    // Null for an empty or blank line and at the end of the input.
    virtual ISetcPacketPtr Deserialize(ISetcSerializationContext* context, const TRSetcInput& input,
                                       const CancellationToken& ct) = 0;
};

class TISetcJsonSerializer final : public ISetcSerializer {
public:
    void Serialize(const ISetcPacketPtr& packet, ISetcSerializationContext* context, const CancellationToken& ct,
                   const TRSetcOutput& output) override;
    ISetcPacketPtr Deserialize(ISetcSerializationContext* context, const TRSetcInput& input,
                               const CancellationToken& ct) override;

    // The packet as its line, without line end.
    static std::string PacketToLine(const ISetcPacketPtr& packet, ISetcSerializationContext* context);
    // One trimmed line as a packet (null when blank); a bad line raises
    // ESetcProtocolViolation "Errore durante la deserializzazione della linea JSON:\n<line>".
    static ISetcPacketPtr LineToPacket(std::string_view line, ISetcSerializationContext* context);
    // Options for `context`: camel case, case-insensitive names, the packet converter
    // last (a context keeps its own: JsonOptions).
    static S::IJsonSerializationOptionsPtr CreateOptions(ISetcSerializationContext* context);
};

class TISetcJsonConverter final : public S::TIJsonConverter<ISetcPacketPtr> {
public:
    explicit TISetcJsonConverter(ISetcSerializationContext* context) : _context(context) {}

protected:
    void OnWrite(const ISetcPacketPtr& value, S::TRJsonWriter& writer,
                 const S::IJsonSerializationOptionsPtr& opts) const override;
    ISetcPacketPtr OnRead(const S::TTypeInfo& type, S::TRJsonReader& reader,
                          const S::IJsonSerializationOptionsPtr& opts) const override;

private:
    ISetcPayloadPtr ReadPayload(S::TRJsonReader& reader, std::optional<std::int64_t> transaction,
                                const S::TTypeInfo* fixedType, const S::IJsonSerializationOptionsPtr& opts) const;
    ISetcSerializationContext* _context;
};

// ---- Options, mappings, contexts -----------------------------------------------------

struct TRSetcMapping {
    const S::TTypeInfo* ReqType = nullptr;
    std::function<void(const ISetcMappingContextPtr&)> Handler;
};
using TSetcMappings = std::map<std::string, TRSetcMapping>;

class ISetcTransactionContext {
public:
    virtual ~ISetcTransactionContext() = default;
    virtual ISetcPipePtr GetPipe() const = 0;
    virtual std::int64_t GetCurrentTransaction() const = 0;
    virtual CancellationToken GetCancellationToken() const = 0;
};

class ISetcMappingContext : public virtual ISetcTransactionContext {
public:
    virtual ISetcPayloadPtr GetReqPayload() const = 0;
    virtual ISetcPayloadPtr GetRspPayload() const = 0;
    virtual void SetRspPayload(ISetcPayloadPtr payload) = 0;
};

class ISetcPipeCloseEventArgs : public Patterns::Event::IEventArgs {
public:
    // The close reason, empty when the pipe closed in order.
    virtual TRException GetReason() const = 0;
};

class TISetcPipeCloseEventArgs final : public ISetcPipeCloseEventArgs {
public:
    explicit TISetcPipeCloseEventArgs(TRException reason) : _reason(std::move(reason)) {}
    TRException GetReason() const override { return _reason; }

private:
    TRException _reason;
};

class ISetcPipeOptions {
public:
    virtual ~ISetcPipeOptions() = default;
    virtual ISetcSerializerPtr GetSerializer() const = 0;
    virtual TRZelLogger GetLogger() const = 0;
    virtual TRZelLogger GetInLogger() const = 0;
    virtual TRZelLogger GetOutLogger() const = 0;
    virtual std::optional<std::string> GetName() const = 0;
    virtual bool GetPrivateExceptions() const = 0;
    virtual TSetcMappings CompileMappedDictionary() const = 0;
};

class TISetcPipeOptions : public virtual ISetcPipeOptions {
public:
    using CConfigure = std::function<void(TISetcPipeOptions&)>;
    TISetcPipeOptions();
    static std::shared_ptr<TISetcPipeOptions> Create(const CConfigure& configure = nullptr);

    ISetcSerializerPtr GetSerializer() const override { return _serializer; }
    void SetSerializer(ISetcSerializerPtr serializer) { _serializer = std::move(serializer); }
    TRZelLogger GetLogger() const override { return _logger; }
    TRZelLogger GetInLogger() const override { return _inLogger; }
    TRZelLogger GetOutLogger() const override { return _outLogger; }
    // Also sets the "inbound" and "outbound" sub-loggers.
    void SetLogger(const TRZelLogger& logger);
    std::optional<std::string> GetName() const override { return _name; }
    void SetName(std::optional<std::string> name) { _name = std::move(name); }
    bool GetPrivateExceptions() const override { return _privateExceptions; }
    void SetPrivateExceptions(bool value) { _privateExceptions = value; }
    TSetcMappings CompileMappedDictionary() const override { return _mappings; }

    // Both parts of the mapping are required (argument-nil
    // "TISetcPipeOptions.Map\mapping"); an empty convention is ReqType's.
    TISetcPipeOptions& Map(std::string_view convention, TRSetcMapping mapping);
    TISetcPipeOptions& Map(const std::function<void(TISetcPipeOptions&)>& mapper);

    // A handler for requests whose payload is a T. It takes
    //  - the mapping context: it answers through SetRspPayload;
    //  - the transaction context and the T: it answers nothing;
    //  - the transaction context and the T, returning a value: that value is
    //    the answer, under rspConvention (empty: the result type's).
    template <class T, class F>
    TISetcPipeOptions& Map(F handler, std::string_view convention = {}, std::string_view rspConvention = {}) {
        if constexpr (std::is_invocable_v<F&, const ISetcMappingContextPtr&>) {
            if (Threading::Detail::IsEmptyRoutine(handler)) throw SysUtils::EArgumentNilException("handler");
            return Map(convention, TRSetcMapping{&S::TypeOf<T>(), std::function<void(const ISetcMappingContextPtr&)>(
                                                                      std::move(handler))});
        } else {
            static_assert(std::is_invocable_v<F&, const ISetcTransactionContextPtr&, const T&>,
                          "the handler takes a mapping context, or a transaction context and the request value");
            if (Threading::Detail::IsEmptyRoutine(handler)) throw SysUtils::EArgumentNilException("handler");
            using R = std::invoke_result_t<F&, const ISetcTransactionContextPtr&, const T&>;
            if constexpr (std::is_void_v<R>) {
                return Map<T>([h = std::move(handler)](const ISetcMappingContextPtr& ctx) {
                    WithRequestValue<T>(ctx, [&](const T& value) { h(ctx, value); });
                }, convention);
            } else {
                std::string rspConv(rspConvention);
                // Every answer has the same convention: worked out once here. One
                // that cannot be worked out fails each answer as it always did.
                std::optional<std::string> answerConv;
                try {
                    answerConv = ConventionOf<R>(rspConv);
                } catch (...) {
                }
                return Map<T>([h = std::move(handler), rspConv, answerConv](const ISetcMappingContextPtr& ctx) {
                    WithRequestValue<T>(ctx, [&](const T& value) {
                        R result = h(ctx, value);
                        if (answerConv)
                            ctx->SetRspPayload(Internal::MakeRecycled<TISetcPayload>(
                                *answerConv, TRSetcValue::From<R>(std::move(result))));
                        else
                            ctx->SetRspPayload(TISetcPayload::Create(TRSetcValue::From<R>(std::move(result)), rspConv));
                    });
                }, convention);
            }
        }
    }

private:
    // The request's value as a T: the payload's own when it is one (no copy),
    // else converted (a value that is no T raises the conversion's error).
    template <class T, class F>
    static void WithRequestValue(const ISetcMappingContextPtr& ctx, F&& use) {
        const ISetcPayloadPtr payload = ctx->GetReqPayload();
        const TRSetcValue& value = payload->GetValue();
        if (value.Type == &S::TypeOf<T>())
            use(*static_cast<const T*>(value.Data.get()));
        else
            use(value.template As<T>());
    }

    std::optional<std::string> _name;
    TSetcMappings _mappings;
    ISetcSerializerPtr _serializer;
    TRZelLogger _logger, _inLogger, _outLogger;
    bool _privateExceptions = false;
};

// ---- Requests --------------------------------------------------------------------------

class ISetcRequest {
public:
    virtual ~ISetcRequest() = default;
    virtual ISetcPayloadPtr GetPayload() const = 0;
    virtual const std::string& GetExpectedResponseConvention() const = 0;
    // Null: the answer's payload is not wanted.
    virtual const S::TTypeInfo* GetExpectedResponseType() const = 0;
};

class TISetcRequest : public ISetcRequest {
public:
    // With a type and no convention the expected convention is the type's.
    TISetcRequest(ISetcPayloadPtr payload, std::string_view rspConvention, const S::TTypeInfo* rspType);
    static ISetcRequestPtr Create(ISetcPayloadPtr payload, std::string_view rspConvention = {},
                                  const S::TTypeInfo* rspType = nullptr) {
        return std::make_shared<TISetcRequest>(std::move(payload), rspConvention, rspType);
    }
    // Create(TISetcPayload::Create(value, convention), rspConvention, rspType),
    // the request and its payload in one block.
    static ISetcRequestPtr CreateFor(TRSetcValue value, std::string_view convention, std::string_view rspConvention = {},
                                     const S::TTypeInfo* rspType = nullptr);
    ISetcPayloadPtr GetPayload() const override { return _payload; }
    const std::string& GetExpectedResponseConvention() const override { return _expectRspConv; }
    const S::TTypeInfo* GetExpectedResponseType() const override { return _expectRspType; }

private:
    ISetcPayloadPtr _payload;
    const S::TTypeInfo* _expectRspType;
    std::string _expectRspConv;
};

template <class T>
class TISetcRequestT : public TISetcRequest {
public:
    explicit TISetcRequestT(std::shared_ptr<TISetcPayloadT<T>> payload) : TISetcRequest(std::move(payload), {}, nullptr) {}
    static std::shared_ptr<TISetcRequestT<T>> Create(T value, std::string_view convention = {}) {
        return std::make_shared<TISetcRequestT<T>>(TISetcPayloadT<T>::Create(std::move(value), convention));
    }
};

// The built-in exchange of the conventions a peer serves.
struct TRSetcRemoteConventionsReq {};
struct TRSetcRemoteConventionsRsp {
    std::vector<std::string> Conventions;
};
void DescribeJsonType(S::TJsonDescriber<TRSetcRemoteConventionsReq>& d);
void DescribeJsonType(S::TJsonDescriber<TRSetcRemoteConventionsRsp>& d);

// ---- Pipe --------------------------------------------------------------------------------

// Where a request's outcome lands: the task its caller waits on, given the
// answer's payload, the failure or the cancel.
class ISetcAnswer {
public:
    virtual ~ISetcAnswer() = default;
    virtual bool TrySetPayload(const ISetcPayloadPtr& payload) = 0;
    virtual bool TrySetFailure(TRException ex) = 0;
    virtual bool TrySetCancel() = 0;
    // The task, for the pipe to help a waiting caller along.
    virtual Threading::Internals::TITaskCompletionSource<>& AnswerTask() = 0;
};
using ISetcAnswerPtr = std::shared_ptr<ISetcAnswer>;

// The answer as a T: the payload's value, converted where the answer lands
// (a value that is no T fails the task with the conversion's error).
template <class T>
class TSetcAnswer final : public Threading::Internals::TITaskCompletionSource<T>, public ISetcAnswer {
public:
    bool TrySetPayload(const ISetcPayloadPtr& payload) override {
        if constexpr (std::is_same_v<T, ISetcPayloadPtr>) {
            return this->TrySetResult(payload);
        } else {
            try {
                if (!payload) throw SysUtils::EArgumentNilException("payload");
                return this->TrySetResult(payload->GetValue().template As<T>());
            } catch (...) {
                return this->TrySetException(TRException::Current());
            }
        }
    }
    bool TrySetFailure(TRException ex) override { return this->TrySetException(std::move(ex)); }
    bool TrySetCancel() override { return this->TrySetCanceled(); }
    Threading::Internals::TITaskCompletionSource<>& AnswerTask() override { return *this; }
};

class ISetcPipeWriter {
public:
    virtual ~ISetcPipeWriter() = default;
    virtual std::string GetName() const = 0;
    // The answer's payload (null when the request expects no response type).
    // A null request raises "request"; a closed pipe raises ESetcPipeClosed.
    virtual Task<ISetcPayloadPtr> SendAsync(const ISetcRequestPtr& request, const CancellationToken& ct = {}) = 0;
    // The same, the outcome landing in `answer` (which nobody holds a task of
    // yet). By default SendAsync's task completes it.
    virtual void SendTo(const ISetcRequestPtr& request, const CancellationToken& ct, const ISetcAnswerPtr& answer);
};

using ISetcPipeCloseEvent = Patterns::Event::IEvent<ISetcPipeCloseEventArgs>;

class ISetcPipe : public virtual ISetcPipeWriter {
public:
    virtual bool IsClosed() const = 0;
    virtual TRException GetCloseReason() const = 0;
    virtual ISetcPipeCloseEvent& GetPipeClosingEvent() = 0;
    virtual ISetcPipeCloseEvent& GetPipeClosedEvent() = 0;
    virtual std::vector<std::string> GetLocalConventions() const = 0;
    virtual ISetcPipeOptionsPtr GetOptions() const = 0;
    virtual Task<> CloseAsync() = 0;
    // Ends with the listen task; canceled when ct is canceled first.
    virtual Task<> WhenClosed(const CancellationToken& ct = {}) = 0;
};

class TISetcPipe : public Patterns::Disposable::TIDisposableObject,
                   public virtual ISetcPipe,
                   public ISetcSerializationContext,
                   public std::enable_shared_from_this<TISetcPipe> {
public:
    // Listens at once.
    static std::shared_ptr<TISetcPipe> Create(ISetcPipeOptionsPtr opts, TRSetcInput input, TRSetcOutput output);
    static std::shared_ptr<TISetcPipe> Create(TRSetcInput input, TRSetcOutput output,
                                              const TISetcPipeOptions::CConfigure& configure);
    ~TISetcPipe() override;

    std::string GetName() const override;
    Task<ISetcPayloadPtr> SendAsync(const ISetcRequestPtr& request, const CancellationToken& ct = {}) override;
    void SendTo(const ISetcRequestPtr& request, const CancellationToken& ct, const ISetcAnswerPtr& answer) override;
    bool IsClosed() const override { return _stoppingCts.GetCancellationToken().IsCanceled(); }
    TRException GetCloseReason() const override;
    ISetcPipeCloseEvent& GetPipeClosingEvent() override { return *_evtClosing; }
    ISetcPipeCloseEvent& GetPipeClosedEvent() override { return *_evtClosed; }
    std::vector<std::string> GetLocalConventions() const override;
    ISetcPipeOptionsPtr GetOptions() const override { return _opts; }
    Task<> CloseAsync() override;
    Task<> WhenClosed(const CancellationToken& ct = {}) override;
    const S::TTypeInfo* ResolvePayloadType(std::optional<std::int64_t> transaction,
                                           const std::string& convention) override;

    const CancellationToken& GetStopToken() const noexcept { return _stoppingCts.GetCancellationToken(); }
    // Handles one incoming packet; a null packet raises "packet".
    Task<> NotifyAsync(const ISetcPacketPtr& packet, const CancellationToken& ct);
    // Records the first close reason; empty does nothing.
    void SetCloseReason(const TRException& reason);
    // Closes: records the reason, cancels the stop token and runs OnClosing once.
    void RequestClose(const TRException& reason = {});
    // Open outgoing transactions (for tests and diagnostics).
    std::size_t OpenTransactionCount() const;

    // One outgoing request waiting for its answer: what was sent and the task its
    // caller holds, completed by the answer, the cancel or the close.
    struct TRSetcTransaction {
        ISetcRequestPtr Request;
        ISetcAnswerPtr Result;
    };
    class TISetcMappingContext;

protected:
    explicit TISetcPipe(ISetcPipeOptionsPtr opts);
    TISetcPipe(ISetcPipeOptionsPtr opts, TRSetcInput input, TRSetcOutput output);
    // Creates and starts the listen task (once); derived factories call it once
    // the object is complete.
    void StartListening();
    // Closes and waits for the listen task; every concrete destructor calls it
    // first, while its overrides still work.
    void CloseAndWait() noexcept;
    // Owns a new pipe. Its last owner may go on one of the pipe's own reading threads (a
    // close handler the listener runs): that thread can neither wait for the listener nor
    // leave it inside a freed pipe, so the pipe is closed there and freed by the listener.
    template <class T>
    static std::shared_ptr<T> Own(T* pipe) {
        return std::shared_ptr<T>(pipe, [](T* p) { Release(p); });
    }

    void DisposeCore(bool disposing) override;
    virtual std::string GetDefaultName() const;
    virtual void OnClosing();
    virtual void OnClosed();
    virtual void OnWritePacketAsync(const ISetcPacketPtr& packet, const CancellationToken& ct);
    virtual ISetcPacketPtr OnReadPacketAsync(const CancellationToken& ct);
    virtual void OnListen(const CancellationToken& stopToken);
    virtual const S::TTypeInfo* GetTransactionPayloadType(const std::string& convention, std::int64_t transaction);
    virtual const S::TTypeInfo* GetMappedPayloadType(const std::string& convention);
    // The descriptor the input's bytes arrive on, when the input is a stream
    // reader over it and nothing else reads it: a caller waiting for an answer
    // then reads it there itself. -1: only the listen task reads.
    virtual int GetReadableHandle() const { return -1; }
    // Whoever waits on the readable handle looks at the pipe's state again
    // (a close that interrupts the input underneath calls it).
    void WakeReaders() noexcept;

    // Every packet write goes through this lock.
    std::mutex& OutLock() noexcept { return _outLock; }
    const TRZelLogger& Log() const noexcept { return _log; }
    const TRSetcOutput& Output() const noexcept { return _output; }

private:
    void RunListener();
    void CancelOpenWork();
    // Takes an open transaction out of the table (a cancel, a failed write): false
    // when it was not there any more.
    bool ForgetTransaction(std::int64_t id) noexcept;
    // Ends a transaction canceled (its caller's token, the peer's abort): ETaskCanceled,
    // or ESetcPipeClosed with the close reason once the pipe is closed.
    void CancelTransaction(const TRSetcTransaction& t);
    void HandleRequest(const std::shared_ptr<TISetcReqPacket>& packet,
                       const std::shared_ptr<TISetcMappingContext>& context);
    // Completes the open transaction a packet that is no request answers.
    void TakeAnswer(const ISetcPacketPtr& packet);
    // Runs a request on the calling thread, with a token canceled with the pipe.
    void HandleHere(const std::shared_ptr<TISetcReqPacket>& packet);
    struct TReadRelay;
    void ReadInTurns(const std::shared_ptr<TReadRelay>& relay, const CancellationToken& stopToken, bool helper);
    void EndReading(const std::shared_ptr<TReadRelay>& relay, std::exception_ptr fault);
    class TCallerReadHelp;
    // A caller about to wait for `task`: takes the reading turn and reads until
    // the task or its transaction's `outcome` is finished.
    void ReadForCaller(Threading::ITask<>& task, Threading::ITask<>& outcome);
    // A caller holding the turn stops waiting for bytes and checks its task again.
    void WakeCallerReader() noexcept;
    // Runs a request a caller read on the pool; the listen task waits for it.
    void HandleOnPool(const std::shared_ptr<TReadRelay>& relay, const std::shared_ptr<TISetcReqPacket>& request);
    std::shared_ptr<TReadRelay> _relay;
    std::atomic<std::thread::id> _listenThread{};
    static void Release(TISetcPipe* pipe) noexcept;
    std::mutex _releaseLock;
    bool _listenerDone = false, _freeWhenDone = false;
    void AddTransaction(std::int64_t id, TRSetcTransaction transaction);
    std::optional<TRSetcTransaction> ExtractTransaction(std::int64_t id);
    void FireClose(Patterns::Event::TIEventController<ISetcPipeCloseEventArgs>& controller);

    ISetcPipeOptionsPtr _opts;
    std::once_flag _listenOnce;
    Task<> _executingTask;
    std::atomic<bool> _listenStarted{false};
    // The handlers in convention order, and found by the name as it was read
    // (every request looks twice: its type while read, then its handler).
    std::vector<std::pair<std::string, TRSetcMapping>> _mappers;
    std::unordered_map<std::string_view, const TRSetcMapping*> _mapperIndex;  // keys in _mappers
    const TRSetcMapping* FindMapping(std::string_view convention) const noexcept;
    std::mutex _outLock;
    mutable std::mutex _transactionsLock;
    // In id order. Few are open at once, so a vector that keeps its room costs
    // no allocation a request where a hash table costs a node.
    std::vector<std::pair<std::int64_t, TRSetcTransaction>> _transactions;
    // The one wait help of the pipe's callers (they read their answers themselves).
    std::shared_ptr<TCallerReadHelp> _readHelp;
    CancellationTokenSource _stoppingCts;
    struct TCloseState;
    std::shared_ptr<TCloseState> _closeState;
    std::atomic<std::int64_t> _lastOutTransactId{0};
    TRSetcInput _input;
    TRSetcOutput _output;
    ISetcSerializerPtr _serializer;
    TRZelLogger _log, _inLog, _outLog;
    std::optional<std::string> _name;
    std::shared_ptr<Patterns::Event::TIEventController<ISetcPipeCloseEventArgs>> _evtClosing, _evtClosed;
    // The requests being handled, canceled with the pipe: unordered, and kept in
    // a vector for the same reason as the transactions.
    std::mutex _handlingLock;
    std::vector<std::pair<std::uint64_t, std::shared_ptr<TISetcMappingContext>>> _handling;
    std::uint64_t _handlingSeq = 0;
    std::uint64_t RegisterHandling(const std::shared_ptr<TISetcMappingContext>& context);
    void UnregisterHandling(std::uint64_t key) noexcept;
};

// ---- Value wrappers -------------------------------------------------------------------------

class TRSetcPipeWriter {
public:
    TRSetcPipeWriter() = default;
    TRSetcPipeWriter(ISetcPipeWriterPtr intf) : _intf(std::move(intf)) {}  // NOLINT
    static TRSetcPipeWriter Create(ISetcPipeWriterPtr intf) { return TRSetcPipeWriter(std::move(intf)); }
    operator ISetcPipeWriterPtr() const { return _intf; }  // NOLINT
    const ISetcPipeWriterPtr& Intf() const noexcept { return _intf; }

    // The request sent, its answer dropped; a failure of the call itself comes
    // back as a faulted task.
    Task<> SendAsync(const ISetcRequestPtr& request, const CancellationToken& ct = {}) const;
    // A request of one value under its convention (empty: the type's). An
    // invalid convention raises before anything is sent.
    template <class T>
    Task<> SendValueAsync(T value, const CancellationToken& ct = {}, std::string_view convention = {}) const {
        return SendAsync(TISetcRequest::CreateFor(TRSetcValue::From(std::move(value)), convention), ct);
    }
    // A request of one value whose answer is a TRsp.
    template <class TRsp, class T>
    Task<TRsp> RequestAsync(T value, const CancellationToken& ct = {}, std::string_view rspConvention = {},
                            std::string_view convention = {}) const {
        auto request = TISetcRequest::CreateFor(TRSetcValue::From(std::move(value)), convention,
                                                rspConvention.empty() ? TypeConvention<TRsp>() : rspConvention,
                                                &S::TypeOf<TRsp>());
        // The value is taken from the payload where the answer lands: no task
        // in between, and no thread switch for the caller.
        auto answer = Internal::MakeRecycled<TSetcAnswer<TRsp>>();
        try {
            if (!_intf) throw SysUtils::EArgumentNilException("TRSetcPipeWriter\\intf");
            _intf->SendTo(request, ct, answer);
        } catch (...) {
            return Task<TRsp>::FromException(TRException::Current());
        }
        return Task<TRsp>(std::shared_ptr<Threading::ITask<TRsp>>(answer));
    }
    Task<std::shared_ptr<const Collections::IReadOnlyList<std::string>>> GetRemoteConventionsAsync(
        const CancellationToken& ct = {}) const;

private:
    // A type's own convention, the same every time: worked out once, and only
    // for an answer that names none (one whose type has none may name it).
    template <class T>
    static std::string_view TypeConvention() {
        static const std::string convention = ConventionOf(S::TypeOf<T>());
        return convention;
    }

    ISetcPipeWriterPtr _intf;
};

class TRSetcPipe {
public:
    TRSetcPipe() = default;
    TRSetcPipe(ISetcPipePtr intf) : _intf(std::move(intf)) {}  // NOLINT
    static TRSetcPipe Create(ISetcPipePtr intf) { return TRSetcPipe(std::move(intf)); }
    operator ISetcPipePtr() const { return _intf; }  // NOLINT
    operator ISetcPipeWriterPtr() const { return _intf; }  // NOLINT
    operator TRSetcPipeWriter() const { return AsWriter(); }  // NOLINT
    const ISetcPipePtr& Intf() const noexcept { return _intf; }

    TRSetcPipeWriter AsWriter() const { return TRSetcPipeWriter(ISetcPipeWriterPtr(_intf)); }
    Task<> SendAsync(const ISetcRequestPtr& request, const CancellationToken& ct = {}) const {
        return AsWriter().SendAsync(request, ct);
    }
    template <class T>
    Task<> SendValueAsync(T value, const CancellationToken& ct = {}, std::string_view convention = {}) const {
        return AsWriter().SendValueAsync(std::move(value), ct, convention);
    }
    template <class TRsp, class T>
    Task<TRsp> RequestAsync(T value, const CancellationToken& ct = {}, std::string_view rspConvention = {},
                            std::string_view convention = {}) const {
        return AsWriter().RequestAsync<TRsp>(std::move(value), ct, rspConvention, convention);
    }
    Task<std::shared_ptr<const Collections::IReadOnlyList<std::string>>> GetRemoteConventionsAsync(
        const CancellationToken& ct = {}) const {
        return AsWriter().GetRemoteConventionsAsync(ct);
    }
    bool IsClosed() const { return _intf->IsClosed(); }
    Task<> CloseAsync() const;
    Task<> WhenClosed(const CancellationToken& ct = {}) const;
    std::vector<std::string> GetLocalConventions() const { return _intf->GetLocalConventions(); }
    // The pipe's Dispose when it has one.
    void Dispose() const;

private:
    ISetcPipePtr _intf;
};

}  // namespace ZelXDK::SeTC
