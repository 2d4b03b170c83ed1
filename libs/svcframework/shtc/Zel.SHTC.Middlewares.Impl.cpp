/*
 * Turns SHTC requests and responses into encrypted byte streams and back, for both the server and
 * the client side. On the way out, THeaderText builds the JSON header, WriteEncryptedHeader
 * encrypts it to the recipient's key and chunks it, and the body is encrypted straight into the
 * stream after it. On the way in, the preamble and the peer's key are read first, then the header
 * chunks are decrypted and given to ParseHeader, and last the body is decrypted into the content
 * stream. A header with no bytes stands for a null request or response in both directions. The
 * server picks suite and keys by the suite's ID, so RegisterCryptoConf must run before a request
 * with that suite is read.
 */
#include "libs/svcframework/shtc/Zel.SHTC.Middlewares.Impl.h"

#include <charconv>
#include <map>
#include <string_view>
#include <typeinfo>

#include "libs/svcframework/core/Zel.IO.Impl.h"
#include "libs/svcframework/shtc/Zel.SHTC.Impl.h"
#include "platform/core/Encoding.h"

namespace Zel::SHTC::Middlewares {

// Each chunk is a two-byte length, low byte first, then that many bytes: a chunk of 300 bytes
// starts with 2C 01. A zero length ends the sequence, and empty input writes just that.
void WriteChunkedBytes(std::span<const std::uint8_t> bytes, Classes::TStream& target) {
    std::size_t offset = 0;
    for (;;) {
        std::size_t n = std::min<std::size_t>(bytes.size() - offset, IO::ChunkMax);
        std::uint8_t len[2] = {static_cast<std::uint8_t>(n & 0xFF), static_cast<std::uint8_t>(n >> 8)};
        target.WriteBuffer(len, 2);
        // Reached for empty input or when the size is an exact multiple of ChunkMax. The zero
        // length just written is already the end mark, so a second one here would be read as part
        // of what follows.
        if (n == 0) return;
        target.WriteBuffer(bytes.data() + offset, n);
        offset += n;
        // A chunk shorter than ChunkMax is the last one, and the end mark after the loop closes
        // the sequence.
        if (n < IO::ChunkMax) break;
    }
    std::uint8_t end[2] = {0, 0};
    target.WriteBuffer(end, 2);
}

// Takes chunks of any length up to 65535, not just those WriteChunkedBytes would cut, and stops
// right after the zero length, leaving source at the next part.
std::vector<std::uint8_t> ReadChunkedBytes(Classes::TStream& source, std::size_t maxSize, const char* what) {
    std::vector<std::uint8_t> out;
    for (;;) {
        std::uint8_t len[2];
        source.ReadBuffer(len, 2);
        std::size_t n = len[0] | (static_cast<std::size_t>(len[1]) << 8);
        if (n == 0) return out;
        // Tested before the resize, so a declared length cannot grow the buffer past maxSize. With
        // a limit of 65535 and 65000 bytes held, a chunk of 600 throws before any of it is read.
        if (out.size() + n > maxSize)
            throw EZelSHTCException("Sezione \"%s\" dello stream SHTC troppo grande (oltre %d byte).",
                                    {what, static_cast<std::int64_t>(maxSize)});
        std::size_t at = out.size();
        out.resize(at + n);
        source.ReadBuffer(out.data() + at, n);
    }
}

}  // namespace Zel::SHTC::Middlewares

namespace Zel::SHTC {

namespace {

using Middlewares::MaxHeaderDepth;
using Middlewares::MaxHeaderSize;
using Middlewares::ReadChunkedBytes;
using Middlewares::WriteChunkedBytes;

// Limit in bytes for the peer's public key payload, summed over its chunks.
constexpr std::size_t MaxKeySize = 65535;


// Null counts as a primitive, and PrimitiveText turns it into an empty text.
bool IsPrimitive(const TZelJson& value) { return !value.is_object() && !value.is_array(); }

// A string gives its content without quotes; numbers and booleans give their JSON text, so 42
// becomes "42" and true becomes "true".
std::string PrimitiveText(const TZelJson& value) {
    if (value.is_string()) return value.get<std::string>();
    if (value.is_null()) return {};
    return value.dump();
}

// The members of a header the protocol reads, each as its last occurrence
// gave it (a repeated member replaces the one before, as in a parsed document).
struct THeaderMember {
    // Check kind before using the other two fields. A repeated member may change kind, and the
    // value or items of the earlier occurrence can then still be there.
    enum class TKind { Missing, Primitive, Object, Array } kind = TKind::Missing;
    TZelJson value;                          // a primitive
    std::map<std::string, TZelJson> items;   // an object's members; containers as an empty array
    bool Primitive() const { return kind == TKind::Primitive; }
};

// Members absent from the JSON stay Missing. Parsing does not complain about them; the callers
// test the kinds they need.
struct THeader {
    THeaderMember method, resource, headers, params, status;
};

// Reads a decrypted header straight into its members, with the JSON reader's
// own rules and errors, without building the document. Nesting is bounded
// where a parsed document's callback saw it: a container opened, a key or a
// value, each at the number of containers open around it.
class THeaderReader {
public:
    using number_integer_t = TZelJson::number_integer_t;
    using number_unsigned_t = TZelJson::number_unsigned_t;
    using number_float_t = TZelJson::number_float_t;
    using string_t = TZelJson::string_t;
    using binary_t = TZelJson::binary_t;

    // Keeps a reference to header, which must outlive the reader. One reader serves one parse,
    // since the depth and the current member are never reset.
    explicit THeaderReader(THeader& header) : _header(header) {}

    bool null() { return Scalar(TZelJson()); }
    bool boolean(bool v) { return Scalar(TZelJson(v)); }
    bool number_integer(number_integer_t v) { return Scalar(TZelJson(v)); }
    bool number_unsigned(number_unsigned_t v) { return Scalar(TZelJson(v)); }
    // The number's original spelling is dropped, so a header value written 1.50 later reads as
    // "1.5".
    bool number_float(number_float_t v, const string_t&) { return Scalar(TZelJson(v)); }
    bool string(string_t& v) { return Scalar(TZelJson(std::move(v))); }
    bool binary(binary_t&) { return true; }  // JSON text has none
    bool start_object(std::size_t) { return Open(THeaderMember::TKind::Object); }
    bool start_array(std::size_t) { return Open(THeaderMember::TKind::Array); }
    bool end_object() { return Close(); }
    bool end_array() { return Close(); }
    // At depth 1 the key chooses the member that the next value fills, and at depth 2 it names an
    // item of that member. Deeper keys are checked for depth and otherwise ignored.
    bool key(string_t& k) {
        Bound();
        if (_open == 1 && _topIsObject) {
            _member = Select(k);
        } else if (_open == 2 && _member && _member->kind == THeaderMember::TKind::Object) {
            _item = std::move(k);
        }
        return true;
    }
    // Throwing ends the parse at once and lets ParseHeader put the library's message into its own
    // exception.
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& ex) { throw ex; }

private:
    // Runs before a new container is counted. With a limit of 16, a seventeenth container can
    // still open, but a key, value or container inside it throws.
    void Bound() const {
        if (_open > MaxHeaderDepth) throw EZelSHTCException("Intestazione SHTC troppo annidata.");
    }
    // Names match by exact case. Null makes the value of an unknown member pass through without
    // being stored.
    THeaderMember* Select(const std::string& name) {
        if (name == "method") return &_header.method;
        if (name == "resource") return &_header.resource;
        if (name == "headers") return &_header.headers;
        if (name == "params") return &_header.params;
        if (name == "status") return &_header.status;
        return nullptr;
    }
    // Stores a value at depth 1 as the member itself and at depth 2 as one of its items. A scalar
    // at any other depth is dropped, so a header that is just 5 leaves all members Missing.
    bool Scalar(TZelJson value) {
        Bound();
        if (_open == 1 && _member) {
            _member->kind = THeaderMember::TKind::Primitive;
            _member->value = std::move(value);
        } else if (_open == 2 && _member && _member->kind == THeaderMember::TKind::Object) {
            // Assignment rather than insertion, so the last of several equal keys wins.
            _member->items[_item] = std::move(value);
        }
        return true;
    }
    bool Open(THeaderMember::TKind kind) {
        Bound();
        if (_open == 0) {
            _topIsObject = kind == THeaderMember::TKind::Object;
        } else if (_open == 1 && _member) {
            _member->kind = kind;
            // Without this, a repeated member would merge with the earlier one: for
            // {"headers":{"a":"1"},"headers":{"b":"2"}} just b must remain.
            _member->items.clear();
        } else if (_open == 2 && _member && _member->kind == THeaderMember::TKind::Object) {
            // The nested content is not kept. The empty array marks the item as a container, which
            // makes FillDict refuse it by name.
            _member->items[_item] = TZelJson::array();
        }
        // Counted after the tests above, which need the depth around the container and not inside
        // it.
        ++_open;
        return true;
    }
    // _member can stay set, because inside the top-level object the next token at depth 1 that
    // matters is a key, and that selects anew.
    bool Close() {
        --_open;
        return true;
    }

    THeader& _header;
    int _open = 0;  // containers open around the current token
    bool _topIsObject = false;
    THeaderMember* _member = nullptr;  // the top-level member being read, when the protocol reads it
    std::string _item;                 // the key of that member's item being read
};

// Nearly every header is an object of plain texts, small numbers and objects
// of those: such a header is read here, handing the reader the very events the
// JSON library would. Anything else (an escape, a byte outside printable
// ASCII, another kind of number or value, deeper nesting, a syntax error)
// gives false, and the library reads the whole header with its own rules and
// messages.
class TPlainHeaderScanner {
public:
    // Keeps pointers into bytes and a reference to reader, so both must outlive the scanner.
    TPlainHeaderScanner(const std::vector<std::uint8_t>& bytes, THeaderReader& reader)
        : _p(bytes.data()), _end(bytes.data() + bytes.size()), _reader(reader) {}

    // Blanks may follow the closing brace, but any other byte gives false. After false the reader
    // may already have stored part of the header, so its result must be thrown away.
    bool Read() {
        if (!Object(true)) return false;
        Blanks();
        return _p == _end;
    }

private:
    // outer is true for the top-level object alone. Its values may be objects, theirs may not, so
    // scanning stays within two levels and never reaches the reader's depth limit.
    bool Object(bool outer) {
        Blanks();
        if (!Take('{')) return false;
        // This is the value the JSON library passes when the number of elements is not known in
        // advance.
        _reader.start_object(std::size_t(-1));
        Blanks();
        if (Take('}')) return _reader.end_object();
        for (;;) {
            Blanks();
            if (!String(_text)) return false;
            _reader.key(_text);
            Blanks();
            if (!Take(':')) return false;
            Blanks();
            if (!Value(outer)) return false;
            Blanks();
            if (Take('}')) return _reader.end_object();
            // After a comma the loop insists on another key, so {"a":1,} ends in false at the
            // closing brace.
            if (!Take(',')) return false;
        }
    }
    // Signs, true, false, null and arrays match none of these cases and go to the library.
    bool Value(bool objectAllowed) {
        if (_p == _end) return false;
        if (*_p == '"') {
            if (!String(_text)) return false;
            return _reader.string(_text);
        }
        if (*_p >= '0' && *_p <= '9') return Number();
        if (*_p == '{' && objectAllowed) return Object(false);
        return false;
    }
    // Digits with no sign, fraction or exponent that fit in 19 places: the
    // library's unsigned integer.
    bool Number() {
        const std::uint8_t* from = _p;
        // May wrap around on a very long run of digits, which does no harm because the digit count
        // below rejects such a run.
        std::uint64_t value = 0;
        while (_p != _end && *_p >= '0' && *_p <= '9') value = value * 10 + (*_p++ - '0');
        const std::size_t digits = std::size_t(_p - from);
        // The largest 19-digit number, 9999999999999999999, fits in 64 unsigned bits, while 20
        // digits may not. A leading zero as in 007 is not valid JSON and is left to the library to
        // report.
        if (digits > 19 || (digits > 1 && *from == '0')) return false;
        if (_p != _end && (*_p == '.' || *_p == 'e' || *_p == 'E')) return false;
        return _reader.number_unsigned(value);
    }
    // Copies the bytes between the quotes unchanged, which is correct because the scan stops at a
    // backslash, a control character or a byte from 0x80 up, and then returns false.
    bool String(std::string& out) {
        if (!Take('"')) return false;
        const std::uint8_t* from = _p;
        while (_p != _end && *_p >= 0x20 && *_p < 0x80 && *_p != '"' && *_p != '\\') ++_p;
        if (_p == _end || *_p != '"') return false;
        out.assign(reinterpret_cast<const char*>(from), std::size_t(_p - from));
        ++_p;
        return true;
    }
    void Blanks() {
        while (_p != _end && (*_p == ' ' || *_p == '\t' || *_p == '\n' || *_p == '\r')) ++_p;
    }
    // Does not advance on a mismatch, so a caller can try '}' first and ',' next at the same
    // position.
    bool Take(char c) {
        if (_p == _end || *_p != std::uint8_t(c)) return false;
        ++_p;
        return true;
    }

    const std::uint8_t* _p;
    const std::uint8_t* const _end;
    THeaderReader& _reader;
    // Reused for keys and values alike. The reader takes or compares the text during the call, and
    // the next String assigns it afresh even if it was moved from.
    std::string _text;
};

// Tries the scanner first and the JSON library second. Bytes that are no valid JSON, none at all
// included, end in EZelSHTCException; whether the needed members are there is left to the caller.
THeader ParseHeader(const std::vector<std::uint8_t>& bytes) {
    {
        // Separate from the header below, so whatever the scanner stored before giving up is
        // discarded and not mixed into the library's result.
        THeader header;
        THeaderReader reader(header);
        if (TPlainHeaderScanner(bytes, reader).Read()) return header;
    }
    THeader header;
    THeaderReader reader(header);
    try {
        TZelJson::sax_parse(bytes.begin(), bytes.end(), &reader);
    } catch (const nlohmann::json::exception& ex) {
        throw EZelSHTCException("Intestazione SHTC non leggibile: %s", {ex.what()});
    }
    return header;
}

// The header's JSON text, written as the JSON library writes it (no blanks,
// members in order, control characters, quotes and backslashes escaped, other
// characters as they are). A header or parameter that is not UTF-8 is the
// caller's fault, told in the protocol's own terms.
class THeaderText {
public:
    THeaderText() { _text.reserve(256); }
    // _first says whether the next key opens its object and thus needs no comma before it.
    THeaderText& Begin() {
        _text += '{';
        _first = true;
        return *this;
    }
    THeaderText& End() {
        _text += '}';
        // The closed object was itself a value, so a key that follows in the outer object needs a
        // comma. That is why one flag is enough for nested objects.
        _first = false;
        return *this;
    }
    // Must be followed by exactly one of Text, Number or Dict. Begin, Key("status"), Number(200),
    // Key("headers"), Dict of an empty dictionary and End give {"status":200,"headers":{}}.
    THeaderText& Key(std::string_view key) {
        if (!_first) _text += ',';
        _first = false;
        Quoted(key);
        _text += ':';
        return *this;
    }
    THeaderText& Text(std::string_view value) {
        Quoted(value);
        return *this;
    }
    THeaderText& Number(std::uint64_t value) {
        // The largest 64-bit unsigned number has 20 digits, so to_chars cannot run out of room.
        char digits[24];
        auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
        _text.append(digits, end);
        return *this;
    }
    THeaderText& Dict(const TZelStrDictRO& dict) {
        Begin();
        for (std::size_t i = 0, n = dict.Count(); i < n; ++i) {
            const auto& pair = dict.PairAt(i);
            Key(pair.first).Text(pair.second);
        }
        return End();
    }
    const std::string& Result() const { return _text; }

private:
    // Copies runs of plain characters in one go: from marks the start of the run not yet written,
    // and each character to escape flushes the run before it.
    void Quoted(std::string_view s) {
        if (!zel::IsValidUtf8(s)) throw EZelSHTCException("Intestazione o parametro SHTC non in UTF-8 valido.");
        _text += '"';
        std::size_t from = 0;
        for (std::size_t i = 0; i < s.size(); ++i) {
            const auto c = static_cast<unsigned char>(s[i]);
            if (c >= 0x20 && c != '"' && c != '\\') continue;
            _text.append(s.data() + from, i - from);
            from = i + 1;
            switch (c) {
                case '"': _text += "\\\""; break;
                case '\\': _text += "\\\\"; break;
                case '\b': _text += "\\b"; break;
                case '\t': _text += "\\t"; break;
                case '\n': _text += "\\n"; break;
                case '\f': _text += "\\f"; break;
                case '\r': _text += "\\r"; break;
                default: {
                    static const char hex[] = "0123456789abcdef";
                    const char escaped[6] = {'\\', 'u', '0', '0', hex[c >> 4], hex[c & 0xF]};
                    _text.append(escaped, sizeof escaped);
                }
            }
        }
        // Writes the run after the last escape, which is the whole text when nothing needed
        // escaping.
        _text.append(s.data() + from, s.size() - from);
        _text += '"';
    }

    std::string _text;
    bool _first = false;
};

// The chunk sequence has already marked off the header, so the whole buffer is decrypted. The
// result is copied out because target ends with this call.
std::vector<std::uint8_t> Decrypt(Crypto::IZelSHTCCryptoSuite& suite, const Crypto::IZelSHTCCryptoKey& key,
                                  const std::vector<std::uint8_t>& bytes) {
    IO::Impl::TTZelRawMemoryStream source(IO::TRZelBufferPtr::Create(bytes.data(), std::intptr_t(bytes.size())));
    Classes::TMemoryStream target;
    suite.Decrypt(key, source, target, Crypto::ToTheEnd);
    return std::vector<std::uint8_t>(target.Memory(), target.Memory() + target.GetSize());
}

// Encrypts into memory first, because the chunk lengths count encrypted bytes and must come before
// them in the stream.
void WriteEncryptedHeader(const std::string& json, Crypto::IZelSHTCCryptoSuite& suite,
                          const Crypto::IZelSHTCCryptoKey& key, Classes::TStream& target) {
    IO::Impl::TTZelRawMemoryStream source(IO::TRZelBufferPtr::Create(json.data(), std::intptr_t(json.size())));
    Classes::TMemoryStream encrypted;
    suite.Encrypt(key, source, encrypted, json.size());
    WriteChunkedBytes(std::span<const std::uint8_t>(encrypted.Memory(), std::size_t(encrypted.GetSize())), target);
}

// kind is 0x7C for a request and 0x7D for a response, and the third byte is the protocol version
// the readers compare with 1. The sender's public key follows, so the other side can encrypt its
// answer.
void WritePreamble(Classes::TStream& target, std::uint8_t kind, std::uint8_t suite,
                   const Crypto::IZelSHTCCryptoKey& ownPublic) {
    std::uint8_t head[4] = {0x54, kind, 1, suite};
    target.WriteBuffer(head, 4);
    const auto& payload = ownPublic.GetPayload();
    // GetLength, not the payload's own size, decides how many bytes are sent, so the payload must
    // hold at least that many.
    WriteChunkedBytes(std::span<const std::uint8_t>(payload.data(), ownPublic.GetLength()), target);
}


// Throws memberError when the member is missing or not an object, and itemError with the key when
// an item is a container. Items before the bad one have been added by then, so dict is of use just
// when the call returns.
void FillDict(const THeaderMember& member, TZelStrDict& dict, const char* memberError, const char* itemError) {
    if (member.kind != THeaderMember::TKind::Object) throw EZelSHTCException(memberError);
    for (const auto& [key, value] : member.items) {
        if (!IsPrimitive(value)) throw EZelSHTCException(itemError, {key});
        dict.AddOrSetValue(key, PrimitiveText(value));
    }
}

}  // namespace

namespace Server::Impl {

TIZelSHTCServerMiddleware::TIZelSHTCServerMiddleware(std::shared_ptr<Logging::IZelLogger> log)
    : _log(std::move(log)), _cryptoConf(Core::Impl::TIZelDict<std::uint8_t, TRZelSHTCServerCryptoConf>::Create()) {}

// Registering an ID again with the same suite class replaces the earlier configuration, for
// example to change keys. A different class under a taken ID throws and leaves the table as it
// was.
void TIZelSHTCServerMiddleware::RegisterCryptoConf(const TRZelSHTCServerCryptoConf& conf) {
    // Held over both the lookup and the store, so two registrations of one ID cannot both find it
    // free.
    Core::TRZelLock lock(_lock);
    const std::uint8_t id = conf._suite->GetSuiteID();
    TRZelSHTCServerCryptoConf existing;
    if (_cryptoConf->TryGetValue(id, existing)) {
        // typeid needs the object itself, not the pointer, to give the class behind the interface.
        auto& a = *existing._suite;
        auto& b = *conf._suite;
        std::string oldName = SysUtils::TypeClassName(typeid(a));
        std::string newName = SysUtils::TypeClassName(typeid(b));
        if (oldName != newName)
            throw EZelSHTCException(
                "Impossibile registrate la suite %s dal momento che l'ID %d è già stato assegnato alla suite %s.",
                {newName, int(id), oldName});
    }
    _cryptoConf->AddOrSetValue(id, conf);
}

// Fills the caller's own conf under the lock, so the caller goes on without holding it.
bool TIZelSHTCServerMiddleware::FindConf(std::uint8_t id, TRZelSHTCServerCryptoConf& conf) {
    Core::TRZelLock lock(_lock);
    return _cryptoConf->TryGetValue(id, conf);
}

// For a request that begins with a preamble. Magic bytes, version and suite are checked in stream
// order, because the key can be imported only once its suite is known.
IZelSHTCRequestPtr TIZelSHTCServerMiddleware::ReadRequest(Classes::TStream& source,
                                                          Routing::TRZelSHTCUserCryptoConf& clientCrypto,
                                                          TZelStreamRC outBodyStream) {
    std::uint8_t head[4];
    source.ReadBuffer(head, 4);
    if (head[0] != 0x54 || head[1] != 0x7C)
        throw EZelSHTCException("Prevista sequenza di inizio richiesta SHTC sullo stream.");
    if (head[2] != 1)
        throw EZelSHTCException("Versione del protocollo SHTC non supportata (%d, prevista: %d)", {int(head[2]), 1});
    TRZelSHTCServerCryptoConf conf;
    if (!FindConf(head[3], conf))
        throw EZelSHTCCryptoException("Suite crittografica non registrata (ID: 0x%x).", {int(head[3])});
    auto payload = ReadChunkedBytes(source, MaxKeySize, "chiave");
    // Set before the header is read, so clientCrypto is filled in even when ReadNextRequest throws
    // or returns null.
    clientCrypto = Routing::TRZelSHTCUserCryptoConf::Create(conf._suite, conf._suite->ImportPubKey(payload));
    return ReadNextRequest(source, clientCrypto, std::move(outBodyStream));
}

// Reads a request without a preamble, as WriteRequest sends it with writeHeader false, using the
// client crypto from an earlier ReadRequest. Header and body are decrypted with the server's own
// keys.
IZelSHTCRequestPtr TIZelSHTCServerMiddleware::ReadNextRequest(Classes::TStream& source,
                                                              const Routing::TRZelSHTCUserCryptoConf& clientCrypto,
                                                              TZelStreamRC outBodyStream) {
    TRZelSHTCServerCryptoConf conf;
    if (!clientCrypto._suite || !FindConf(clientCrypto._suite->GetSuiteID(), conf))
        throw EZelSHTCCryptoException("Suite crittografica non registrata");
    auto request = SHTC::Impl::TIZelSHTCRequest::Create();
    // Must come before the body is read, so that it is decrypted directly into the caller's
    // stream.
    if (outBodyStream) request->SetContentStream(outBodyStream);
    // The limit counts encrypted bytes, as nothing has been decrypted yet.
    auto encrypted = ReadChunkedBytes(source, MaxHeaderSize, "intestazione");
    // An empty header is what WriteRequest sends for a null request; no body is read after it.
    if (encrypted.empty()) return nullptr;
    const THeader header = ParseHeader(Decrypt(*conf._suite, *conf._keys, encrypted));
    if (!header.method.Primitive()) throw EZelSHTCException("Violazione del protocollo nella richiesta (metodo).");
    if (!header.resource.Primitive())
        throw EZelSHTCException("Violazione del protocollo nella richiesta (percorso risorsa)");
    request->SetMethod(PrimitiveText(header.method.value));
    request->SetResource(PrimitiveText(header.resource.value));
    FillDict(header.headers, *request->GetHeadersW(), "Violazione del protocollo nella richiesta (intestazioni)",
             "Violazione del protocollo nella richiesta (intestazione: %s)");
    FillDict(header.params, *request->GetParamsW(), "Violazione del protocollo nella richiesta (parametri)",
             "Violazione del protocollo nella richiesta (parametro: %s)");
    auto* content = request->GetContentStream()->GetInstance();
    auto written = conf._suite->Decrypt(*conf._keys, source, *content, Crypto::ToTheEnd);
    // Steps back by what was written and not to the start, because the caller's stream may already
    // hold data: from position 100, a body of 50 bytes ends at 150 and goes back to 100.
    content->Seek(-static_cast<std::int64_t>(written), Classes::TSeekOrigin::soCurrent);
    if (_log) request->LogInto(*_log);
    return request->AsReadOnly();
}

// The preamble carries the server's public key, while header and body are encrypted with the
// client's key, so the client opens them with its own private keys.
void TIZelSHTCServerMiddleware::WriteResponse(const IZelSHTCRequestPtr& originRequest,
                                              const IZelSHTCResponsePtr& response, Classes::TStream& target,
                                              const Routing::TRZelSHTCUserCryptoConf& clientCrypto) {
    TRZelSHTCServerCryptoConf conf;
    if (!clientCrypto._suite || !FindConf(clientCrypto._suite->GetSuiteID(), conf))
        throw EZelSHTCCryptoException("Suite crittografica non registrata");
    WritePreamble(target, 0x7D, clientCrypto._suite->GetSuiteID(), *conf._keys->GetPublicCounterpart());
    if (!response) {
        // ReadResponse returns null on this empty header, after it has taken the server's key from
        // the preamble.
        WriteChunkedBytes({}, target);
        return;
    }
    THeaderText header;
    header.Begin().Key("status").Number(response->GetStatusCode()).Key("headers").Dict(*response->GetHeaders()).End();
    WriteEncryptedHeader(header.Result(), *clientCrypto._suite, *clientCrypto._key, target);
    auto* content = response->GetContentStream() ? response->GetContentStream()->GetInstance() : nullptr;
    if (content) clientCrypto._suite->Encrypt(*clientCrypto._key, *content, target, response->GetContentLength());
    if (_log && originRequest) response->LogInto(*_log, *originRequest);
}

}  // namespace Server::Impl

namespace Client::Impl {

// With writeHeader false the preamble is left out, and the server must read the request with
// ReadNextRequest.
void TIZelSHTCClientMiddleware::WriteRequest(const IZelSHTCRequestPtr& request, Classes::TStream& target,
                                             const Crypto::IZelSHTCCryptoPublicKeyPtr& serverKey, bool writeHeader) {
    if (writeHeader) WritePreamble(target, 0x7C, _crypto->GetSuiteID(), *_clientKeys->GetPublicCounterpart());
    if (!request) {
        // Needs no server key, since nothing is encrypted. Together with the preamble it lets a
        // client that has no server key yet obtain one from the response.
        WriteChunkedBytes({}, target);
        return;
    }
    if (!serverKey) throw EZelSHTCCryptoException("Chiave pubblica del server non disponibile.");
    if (_log) request->LogInto(*_log);
    THeaderText header;
    header.Begin()
        .Key("method").Text(request->GetMethod())
        .Key("resource").Text(request->GetResource())
        .Key("headers").Dict(*request->GetHeaders())
        .Key("params").Dict(*request->GetParams())
        .End();
    WriteEncryptedHeader(header.Result(), *_crypto, *serverKey, target);
    auto* content = request->GetContentStream() ? request->GetContentStream()->GetInstance() : nullptr;
    if (content) _crypto->Encrypt(*serverKey, *content, target, request->GetContentLength());
}

// Checks the preamble, takes the server's key, then decrypts header and body with the client's own
// keys. The server must answer in the client's suite.
IZelSHTCResponsePtr TIZelSHTCClientMiddleware::ReadResponse(const IZelSHTCRequestPtr& originRequest,
                                                            Classes::TStream& source,
                                                            Crypto::IZelSHTCCryptoPublicKeyPtr& serverKey,
                                                            TZelStreamRC outBodyStream) {
    auto response = SHTC::Impl::TIZelSHTCResponse::Create();
    if (outBodyStream) response->SetContentStream(outBodyStream);
    std::uint8_t head[4];
    source.ReadBuffer(head, 4);
    if (head[0] != 0x54 || head[1] != 0x7D)
        throw EZelSHTCException("Prevista sequenza di inizio risposta SHTC sullo stream.");
    // Tested before the general version check, so that a refusal gets its own message and is not
    // told as version 0.
    if (head[2] == 0) throw EZelSHTCException("Richiesta SHTC rifiutata dal server di destinazione.");
    if (head[2] != 1)
        throw EZelSHTCException("Versione del protocollo SHTC non supportata (%d, prevista: %d)", {int(head[2]), 1});
    if (head[3] != _crypto->GetSuiteID()) {
        auto& suite = *_crypto;
        throw EZelSHTCCryptoException("Suite crittografica non supportata dal server di destinazione: %s",
                                      {SysUtils::TypeClassName(typeid(suite))});
    }
    // Replaced on each response that gets this far, also when the header is empty and the result
    // is null.
    serverKey = _crypto->ImportPubKey(ReadChunkedBytes(source, MaxKeySize, "chiave"));
    auto encrypted = ReadChunkedBytes(source, MaxHeaderSize, "intestazione");
    if (encrypted.empty()) return nullptr;
    const THeader header = ParseHeader(Decrypt(*_crypto, *_clientKeys, encrypted));
    const TZelJson* status = header.status.Primitive() ? &header.status.value : nullptr;
    // The status must be a JSON integer: the text "200" and the number 200.0 are both refused.
    if (!status || !status->is_number_integer())
        throw EZelSHTCException("Violazione del protocollo nella risposta (codice di stato).");
    // An unsigned value may exceed what int64 holds. Cutting it to 70000 keeps the cast exact and
    // the value above 65535, so the range check still refuses it, while 200 passes unchanged.
    std::int64_t code = status->is_number_unsigned() ? std::int64_t(std::min<std::uint64_t>(status->get<std::uint64_t>(), 70000))
                                                     : status->get<std::int64_t>();
    if (code < 0 || code > 65535) throw EZelSHTCException("Violazione del protocollo nella risposta (codice di stato).");
    response->SetStatusCode(static_cast<std::uint16_t>(code));
    FillDict(header.headers, *response->GetHeadersW(), "Violazione del protocollo nella risposta (intestazioni).",
             "Violazione del protocollo nella risposta (intestazione: %s)");
    // Without a content-length header the body runs to the end of the source; with one, its value
    // is passed to Decrypt as the limit.
    std::uint64_t limit = Crypto::ToTheEnd;
    if (response->GetHeaders()->ContainsKey("content-length")) limit = response->GetContentLength();
    auto* content = response->GetContentStream()->GetInstance();
    auto written = _crypto->Decrypt(*_clientKeys, source, *content, limit);
    content->Seek(-static_cast<std::int64_t>(written), Classes::TSeekOrigin::soCurrent);
    auto result = response->AsReadOnly();
    if (_log && originRequest) result->LogInto(*_log, *originRequest);
    return result;
}

}  // namespace Client::Impl

}  // namespace Zel::SHTC
