/*
 * Builds SHTC requests and responses, fresh or from the bridge's C records, and reads their
 * content back as a length or as JSON. The Unmarshal functions convert the UTF-16 texts to UTF-8,
 * fill the dictionaries and use either a given stream or one made over the record's block.
 * Requests and responses share one base holding headers and content, where the content-length and
 * content-type headers decide how the stream is interpreted. A failure travels as a status code
 * plus the "x-shtc-error" header: SetException writes both, ExpectSuccessful raises them again and
 * LogInto prints them.
 */
#include "libs/svcframework/shtc/Zel.SHTC.Impl.h"

#include <charconv>
#include <cstring>

#include "libs/svcframework/core/Zel.IO.Impl.h"

namespace Zel::SHTC {

// A stored response wins over a stored exception. The exception is rethrown with its original
// type, and having neither is an error of its own.
IZelSHTCResponsePtr TRZelSHTCResponse::GetResponse() const {
    if (_rsp) return _rsp;
    if (_ex) std::rethrow_exception(_ex);
    throw EZelSHTCException("Risposta SHTC non pervenuta");
}

}  // namespace Zel::SHTC

namespace Zel::SHTC::Interop {

std::string Utf16ZToUtf8(const char16_t* text) {
    std::string out;
    if (!text) return out;
    // Headers, methods and routes are ASCII: those are narrowed in one go.
    std::size_t n = 0;
    while (text[n] && text[n] < 0x80) ++n;
    // The scan stopped at the terminator, so the whole text is ASCII and n is its length; an empty
    // text ends here with n = 0.
    if (!text[n]) {
        out.resize(n);
        for (std::size_t i = 0; i < n; ++i) out[i] = static_cast<char>(text[i]);
        return out;
    }
    // The reserve is only a first guess. The scan wrote nothing, so conversion starts again from
    // the first unit.
    out.reserve(n + 16);
    for (const char16_t* p = text; *p; ++p) {
        std::uint32_t c = *p;
        // p[1] is at worst the terminator, which is no low surrogate, so the pair test stays
        // within the text. Example: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
        if (c >= 0xD800 && c <= 0xDBFF && p[1] >= 0xDC00 && p[1] <= 0xDFFF) {
            c = 0x10000 + ((c - 0xD800) << 10) + (std::uint32_t(p[1]) - 0xDC00);
            ++p;
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            // Only this one unit is replaced; the next is examined on its own and may still start
            // a valid pair.
            c = 0xFFFD;
        }
        if (c < 0x80) {
            out += char(c);
        } else if (c < 0x800) {
            // Example: U+00E9 gives 0xC0 | 3 and 0x80 | 0x29, the bytes C3 A9.
            out += char(0xC0 | (c >> 6));
            out += char(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += char(0xE0 | (c >> 12));
            out += char(0x80 | ((c >> 6) & 0x3F));
            out += char(0x80 | (c & 0x3F));
        } else {
            // Example: U+1F600 becomes F0 9F 98 80.
            out += char(0xF0 | (c >> 18));
            out += char(0x80 | ((c >> 12) & 0x3F));
            out += char(0x80 | ((c >> 6) & 0x3F));
            out += char(0x80 | (c & 0x3F));
        }
    }
    return out;
}

}  // namespace Zel::SHTC::Interop

namespace Zel::SHTC::Impl {

namespace {
// A key that the dictionary already holds takes the later value instead of failing.
void FillFromInterop(TZelStrDict& dict, const Interop::TRZelTextDictInterop& rec) {
    rec.EnumeratePairs([&](const char16_t* k, const char16_t* v) {
        dict.AddOrSetValue(Interop::Utf16ZToUtf8(k), Interop::Utf16ZToUtf8(v));
    });
}
TZelStreamRC StreamFromInterop(const IO::Interop::TRZelStreamInterop& rec) {
    std::unique_ptr<Classes::TStream> stream = IO::Interop::UnmarshalStream(rec);
    return Core::Impl::TIZelRC<Classes::TStream>::Create(std::move(stream));
}
}  // namespace

std::shared_ptr<TIZelSHTCRequest> TIZelSHTCRequest::Unmarshal(const Interop::TRZelSHTCRequestInterop& rec,
                                                              TZelStreamRC content) {
    auto req = std::make_shared<TIZelSHTCRequest>(content ? std::move(content) : StreamFromInterop(rec.ContentStream));
    req->_res = Interop::Utf16ZToUtf8(rec.Resource);
    // A null method arrives as an empty text and replaces the default "POST".
    req->_method = Interop::Utf16ZToUtf8(rec.Method);
    FillFromInterop(*req->_headers, rec.Headers);
    FillFromInterop(*req->_params, rec.Params);
    return req;
}

std::shared_ptr<TIZelSHTCResponse> TIZelSHTCResponse::Unmarshal(const Interop::TRZelSHTCResponseInterop& rec,
                                                                TZelStreamRC content) {
    if (!content) {
        // The response record is packed, so its stream part sits at offset 34, misaligned for the
        // pointers in it. It is copied to an aligned local because a reference into the record
        // could not be used properly by StreamFromInterop.
        IO::Interop::TRZelStreamInterop view;
        std::memcpy(&view,
                    reinterpret_cast<const char*>(&rec) + offsetof(Interop::TRZelSHTCResponseInterop, ContentStream),
                    sizeof view);
        content = StreamFromInterop(view);
    }
    auto rsp = std::make_shared<TIZelSHTCResponse>(std::move(content));
    rsp->_stCode = rec.StatusCode;
    // The record carries no reason, so the constructor's default "SHTC" must not remain.
    rsp->_stReason.clear();
    Interop::TRZelTextDictInterop headers;
    // Copied for the same alignment reason: the headers start at offset 2.
    std::memcpy(&headers, reinterpret_cast<const char*>(&rec) + offsetof(Interop::TRZelSHTCResponseInterop, Headers),
                sizeof headers);
    FillFromInterop(*rsp->_headers, headers);
    return rsp;
}

TZelStreamRC NewMemoryStreamRC() {
    return Core::Impl::TIZelRC<Classes::TStream>::Create(std::make_unique<Classes::TMemoryStream>());
}

std::string ExceptionClassName(const std::exception& ex) {
    if (auto* sys = dynamic_cast<const SysUtils::Exception*>(&ex)) return sys->ClassName();
    // typeid on the reference yields the dynamic type, so a derived exception is named rather than
    // std::exception.
    return SysUtils::TypeClassName(typeid(ex));
}

TIZelSHTCAgnosticBase::TIZelSHTCAgnosticBase() : TIZelSHTCAgnosticBase(NewMemoryStreamRC()) {}

TIZelSHTCAgnosticBase::TIZelSHTCAgnosticBase(TZelStreamRC content)
    : _headers(Core::Impl::TIZelDict<std::string, std::string>::Create()), _content(std::move(content)) {}

// The header counts only if it is a decimal number from end to end: "12" gives 12, while "12x",
// "-1" or an overflowing value falls through to the stream. There the length is what remains after
// the current position: size 10 at position 4 gives 6, and a position at or past the end gives 0.
std::uint64_t TIZelSHTCAgnosticBase::ContentLength() const {
    std::string text;
    if (_headers->TryGetValue("content-length", text) && !text.empty()) {
        std::uint64_t value = 0;
        auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
        if (ec == std::errc() && end == text.data() + text.size()) return value;
    }
    auto* stream = _content ? _content->GetInstance() : nullptr;
    if (!stream) return 0;
    auto size = stream->GetSize();
    auto pos = stream->GetPosition();
    return size > pos ? static_cast<std::uint64_t>(size - pos) : 0;
}

TZelJsonRC TIZelSHTCAgnosticBase::JsonContent() const {
    std::string type = _headers->GetValueOrDefault("content-type", "application/json");
    // Parameters are cut off, so "application/json; charset=utf-8" passes; without a semicolon
    // find returns npos and the whole text stays. The comparison below is exact, case included.
    type = type.substr(0, type.find(';'));
    if (type != "application/json" && type != "text/json")
        throw EZelSHTCException(
            "Impossibile leggere il contenuto come JSON, dal momento che il relativo content-type è impostato su "
            "\"%s\"",
            {type});
    // Missing content reaches the parser as an empty range; it is not turned into a null JSON
    // value.
    std::vector<std::uint8_t> bytes;
    if (_content && _content->GetInstance()) bytes = _content->GetInstance()->ReadToEnd();
    auto json = std::make_unique<TZelJson>(TZelJson::parse(bytes.begin(), bytes.end()));
    return Core::Impl::TIZelRC<TZelJson>::Create(std::move(json));
}

void TIZelSHTCAgnosticBase::StoreContent(const std::string& text, const std::string& contentType) {
    auto stream = std::make_unique<Classes::TMemoryStream>();
    stream->WriteBuffer(text.data(), text.size());
    // Rewound after writing, since reading and the length fallback both start at the current
    // position.
    stream->SetPosition(0);
    _content = Core::Impl::TIZelRC<Classes::TStream>::Create(std::move(stream));
    _headers->AddOrSetValue("content-type", contentType);
    // The length is in bytes, not characters: "é" in UTF-8 counts as 2.
    _headers->AddOrSetValue("content-length", std::to_string(text.size()));
}

void TIZelSHTCAgnosticBase::StoreContent(const TZelJson& json) {
    auto text = json.dump();
    auto stream = std::make_unique<Classes::TMemoryStream>();
    stream->WriteBuffer(text.data(), text.size());
    stream->SetPosition(0);
    _content = Core::Impl::TIZelRC<Classes::TStream>::Create(std::move(stream));
    _headers->AddOrSetValue("content-type", "application/json");
}

TIZelSHTCRequest::TIZelSHTCRequest() : _params(Core::Impl::TIZelDict<std::string, std::string>::Create()) {
    _res = "/";
}

TIZelSHTCRequest::TIZelSHTCRequest(TZelStreamRC content)
    : TIZelSHTCAgnosticRequestBase(std::move(content)),
      _params(Core::Impl::TIZelDict<std::string, std::string>::Create()) {
    _res = "/";
}

void TIZelSHTCRequest::LogInto(Logging::IZelLogger& logger) const {
    logger.LogInformation("%s %s", {_method, _res});
}

std::shared_ptr<TIZelSHTCResponse> TIZelSHTCResponse::Create(const std::exception& ex) {
    auto rsp = Create();
    rsp->SetException(ex);
    return rsp;
}

// Outside 200 to 299 this throws with the response's own status code, preferring the
// "x-shtc-error" text over the generic message.
void TIZelSHTCResponse::ExpectSuccessful() const {
    if (IsSuccessful()) return;
    std::string error;
    if (_headers->TryGetValue("x-shtc-error", error)) throw EZelSHTCReqException(_stCode, error);
    throw EZelSHTCReqException(_stCode, "Errore %d durante l'esecuzione della richiesta.", {int(_stCode)});
}

void TIZelSHTCResponse::LogInto(Logging::IZelLogger& logger, const IZelSHTCAgnosticRequest& origin) const {
    // Examples: 199 logs as normal, 204 as okay, 404 as a warning.
    Logging::TZelLogSeverity severity =
        _stCode < 200 ? Logging::ZelLogNorm : (_stCode <= 299 ? Logging::ZelLogOkay : Logging::ZelLogWarn);
    logger.Log(severity, "%d - %s %s %s",
               {int(_stCode), origin.GetMethod(), origin.GetResource(), _headers->GetValueOrDefault("x-shtc-error", "")});
}

// A request exception keeps its status code, so a code raised by ExpectSuccessful survives being
// put into another response; other exceptions become 500. The content is left as it was.
void TIZelSHTCResponse::SetException(const std::exception& ex) {
    if (auto* req = dynamic_cast<const EZelSHTCReqException*>(&ex))
        _stCode = req->StatusCode();
    else
        _stCode = 500;
    std::string message = ex.what();
    _headers->AddOrSetValue("x-shtc-error", zel::Format("[%s] %s", {ExceptionClassName(ex), message}));
}

}  // namespace Zel::SHTC::Impl
