/*
 * Converts texts, exceptions, dictionaries, streams, requests and responses between C++ objects
 * and the plain records that cross the interop boundary. Marshalled records only point at their
 * UTF-16 texts and arrays; reference-counted contexts carried in the record own them, and the
 * pointers hold until Finalize releases those contexts. Error records differ: their texts live in
 * per-thread storage and last until the next exception is recorded on that thread. In the other
 * direction, a message is rebuilt with its content copied into a new stream.
 */
#include "bridge/ZelSvc.Bridge.Interop.h"

#include <cstring>

#include "libs/svcframework/core/Zel.IO.Interop.h"

namespace ZelSvc::Bridge::Interop {

using Zel::Core::Interop::TIZelInteropValueContext;

bool SameGUID(const TZelGUID& a, const TZelGUID& b) noexcept { return std::memcmp(&a, &b, sizeof a) == 0; }

// Malformed input never fails but yields U+FFFD. For well-formed input, E2 82 AC starts with 2
// from the lead byte, becomes 0x82 after the second and 0x20AC after the third.
std::u16string Utf8ToUtf16(const std::string& text) {
    std::u16string out;
    std::size_t ascii = 0;
    while (ascii < text.size() && static_cast<unsigned char>(text[ascii]) < 0x80) ++ascii;
    if (ascii == text.size()) {
        // Most texts are ASCII: widened in one go.
        out.resize(ascii);
        for (std::size_t i = 0; i < ascii; ++i) out[i] = static_cast<char16_t>(text[i]);
        return out;
    }
    // Enough for any input, because no sequence produces more UTF-16 units than it has bytes: four
    // bytes give at most two units.
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const auto b = static_cast<unsigned char>(text[i]);
        std::uint32_t c = 0xFFFD;
        std::size_t n = 1;
        if (b < 0x80) {
            c = b;
        } else if ((b & 0xE0) == 0xC0) {
            n = 2;
        } else if ((b & 0xF0) == 0xE0) {
            n = 3;
        } else if ((b & 0xF8) == 0xF0) {
            n = 4;
        }
        if (n > 1) {
            if (i + n > text.size()) {
                // The sequence runs past the end of the text: this byte becomes U+FFFD and the
                // ones after it are looked at on their own.
                n = 1;
            } else {
                c = b & (0xFF >> (n + 1));
                for (std::size_t k = 1; k < n; ++k) {
                    const auto cb = static_cast<unsigned char>(text[i + k]);
                    if ((cb & 0xC0) != 0x80) {
                        c = 0xFFFD;
                        // Skips only the bytes accepted so far, so the one that broke the sequence
                        // is decoded afresh: C3 41 gives U+FFFD and then "A".
                        n = k;
                        break;
                    }
                    c = (c << 6) | (cb & 0x3F);
                }
            }
        }
        i += n;
        // Code points above 0xFFFF need a surrogate pair. U+1F600 less 0x10000 is 0xF600, whose
        // top bits 0x3D give D83D and whose low ten bits 0x200 give DE00.
        if (c >= 0x10000 && c <= 0x10FFFF) {
            c -= 0x10000;
            out += char16_t(0xD800 + (c >> 10));
            out += char16_t(0xDC00 + (c & 0x3FF));
        } else {
            // Four-byte sequences can encode values beyond the Unicode limit of 0x10FFFF; these
            // are replaced too.
            out += char16_t(c > 0x10FFFF ? 0xFFFD : c);
        }
    }
    return out;
}

namespace {

// The error texts of the last boundary call on this thread: the exception they
// come from is gone when the call returns, so they may not live in it.
struct TErrorTexts {
    std::u16string message, stringForm, className;
};
// One per thread, so a failure on another thread cannot overwrite texts a caller here is still
// reading.
thread_local TErrorTexts tlsError;
const char16_t EmptyText[] = u"";

std::string ClassNameOf(const std::exception& ex) { return Zel::SHTC::Impl::ExceptionClassName(ex); }

}  // namespace

void FromException(TRZelExceptionInterop& rec, const std::exception* ex) {
    if (!ex) {
        rec = TRZelExceptionInterop{nullptr, nullptr, EmptyText};
        return;
    }
    // Built aside first: if a conversion throws, the stored texts and rec are both still as they
    // were.
    TErrorTexts texts;
    texts.message = Utf8ToUtf16(ex->what());
    texts.stringForm = Utf8ToUtf16(Zel::Core::DescribeException(*ex, true));
    texts.className = Utf8ToUtf16(ClassNameOf(*ex));
    // TryGetException takes an empty class name to mean no error, so an exception without a name
    // must be given one or it would be lost.
    if (texts.className.empty()) texts.className = u"Exception";
    tlsError = std::move(texts);
    // The pointers have to be taken after the move, since a short string keeps its characters
    // inside the object itself and they change address.
    rec = TRZelExceptionInterop{tlsError.message.c_str(), tlsError.stringForm.c_str(), tlsError.className.c_str()};
}

void FromCurrentException(TRZelExceptionInterop& rec) {
    try {
        // Rethrows the exception being handled in order to learn its type, so this may only be
        // called from within a catch block; with none active the program terminates.
        throw;
    } catch (const std::exception& ex) {
        FromException(rec, &ex);
    } catch (...) {
        // Anything not derived from std::exception is reported through this local object. It may
        // go out of scope because FromException copies its texts.
        const std::runtime_error unknown("Eccezione sconosciuta");
        FromException(rec, &unknown);
    }
}

// The class name alone decides whether there was an error. When it is empty, ex is left untouched.
bool TryGetException(const TRZelExceptionInterop& rec, std::exception_ptr& ex) {
    const std::string cls = Utf16ToUtf8(rec.ExClass);
    if (cls.empty()) return false;
    ex = std::make_exception_ptr(
        EZelInteropException(cls, Utf16ToUtf8(rec.ExMessage), Utf16ToUtf8(rec.ExStringForm)));
    return true;
}

void RaiseIfAny(const TRZelExceptionInterop& rec) {
    std::exception_ptr ex;
    if (TryGetException(rec, ex)) std::rethrow_exception(ex);
}

// Keys and values are paired by index, so the counts must match. The record borrows both arrays,
// which must outlive it, and has no context until the caller sets one. Empty arrays leave both
// pointers null.
TRZelTextDictInterop DictCreate(const std::vector<const char16_t*>& keys, const std::vector<const char16_t*>& vals) {
    TRZelTextDictInterop rec{};
    rec.ArrayCount = static_cast<std::uint32_t>(keys.size());
    if (vals.size() != keys.size())
        throw Zel::Core::EZelArgumentException(
            "fromValsArray", "L'array dei valori deve contenere tanti elementi quanti l'array delle chiavi.");
    if (rec.ArrayCount > 0) {
        rec.KeysArrayPtr = keys.data();
        rec.ValsArrayPtr = vals.data();
    }
    return rec;
}

namespace {

// Texts and arrays of a flattened dictionary, kept by its context.
struct TDictStore {
    std::vector<std::u16string> texts;
    std::vector<const char16_t*> keys, vals;
};

TRZelTextDictInterop MarshalDict(const std::shared_ptr<Zel::SHTC::TZelStrDictRO>& dict) {
    // The reference obtained here passes to the returned record, or is released in the handler if
    // anything throws. A null dictionary still gets a context, with a count of 0.
    auto* ctx = TIZelInteropValueContext<TDictStore>::Create();
    try {
        TDictStore& store = ctx->Value;
        if (dict) {
            const std::size_t n = dict->Count();
            store.texts.reserve(2 * n);
            store.keys.reserve(n);
            store.vals.reserve(n);
            for (std::size_t i = 0; i < n; ++i) {
                const auto& [k, v] = dict->PairAt(i);
                store.texts.push_back(Utf8ToUtf16(k));
                store.texts.push_back(Utf8ToUtf16(v));
            }
            // Pointers are collected only once texts has stopped growing, as a reallocation would
            // move short strings and leave them dangling. Keys sit at even places, each followed
            // by its value: i = 2 is the second pair.
            for (std::size_t i = 0; i < store.texts.size(); i += 2) {
                store.keys.push_back(store.texts[i].c_str());
                store.vals.push_back(store.texts[i + 1].c_str());
            }
        }
        TRZelTextDictInterop rec = DictCreate(store.keys, store.vals);
        rec._ctx = ctx;
        return rec;
    } catch (...) {
        ctx->Release();
        throw;
    }
}

Zel::IO::Interop::TRZelStreamInterop MarshalContent(const Zel::SHTC::TZelStreamRC& content) {
    auto stream = content ? content : Zel::SHTC::Impl::NewMemoryStreamRC();
    auto owned = Zel::IO::Interop::MarshalStream(stream);
    Zel::IO::Interop::TRZelStreamInterop rec = owned.Get();
    rec._ctx->AddRef();  // the owned wrapper drops its own reference
    return rec;
}

// Clearing the pointer makes a second call on it do nothing.
void Drop(Zel::Core::Interop::IZelInteropContext*& ctx) noexcept {
    if (ctx) ctx->Release();
    ctx = nullptr;
}

// A rebuilt message's content as bytes of its own, at the record's position.
Zel::SHTC::TZelStreamRC CopyContent(const Zel::IO::Interop::TRZelStreamInterop& rec) {
    auto copy = Zel::SHTC::Impl::NewMemoryStreamRC();
    if (rec.BufferPtr.BufferLen > 0)
        copy->GetInstance()->WriteBuffer(rec.BufferPtr.FirstBytePtr, std::size_t(rec.BufferPtr.BufferLen));
    // Set after the write, which itself moves the position.
    copy->GetInstance()->SetPosition(rec.Position);
    return copy;
}

}  // namespace

TRZelSHTCRequestInterop MarshalRequest(Zel::SHTC::IZelSHTCRequest& req) {
    TRZelSHTCRequestInterop rec{};
    auto* ctx = TIZelInteropValueContext<std::pair<std::u16string, std::u16string>>::Create(
        Utf8ToUtf16(req.GetResource()), Utf8ToUtf16(req.GetMethod()));
    // Stored before the try, so that Finalize can release it along with whatever parts were
    // finished. Parts not reached are still null and Drop skips them.
    rec._Context = ctx;
    rec.Resource = ctx->Value.first.c_str();
    rec.Method = ctx->Value.second.c_str();
    try {
        rec.Headers = MarshalDict(req.GetHeaders());
        rec.Params = MarshalDict(req.GetParams());
        rec.ContentStream = MarshalContent(req.GetContentStream());
    } catch (...) {
        Finalize(rec);
        throw;
    }
    return rec;
}

TRZelSHTCResponseInterop MarshalResponse(Zel::SHTC::IZelSHTCResponse& rsp) {
    TRZelSHTCResponseInterop rec{};
    rec.StatusCode = rsp.GetStatusCode();
    // Outside the try because the record owns nothing yet. The bytes are copied in since the
    // record is packed and its members may be misaligned.
    const TRZelTextDictInterop headers = MarshalDict(rsp.GetHeaders());
    std::memcpy(reinterpret_cast<char*>(&rec) + offsetof(TRZelSHTCResponseInterop, Headers), &headers,
                sizeof headers);
    try {
        const auto content = MarshalContent(rsp.GetContentStream());
        std::memcpy(reinterpret_cast<char*>(&rec) + offsetof(TRZelSHTCResponseInterop, ContentStream), &content,
                    sizeof content);
    } catch (...) {
        Finalize(rec);
        throw;
    }
    return rec;
}

void Finalize(TRZelSHTCRequestInterop& rec) noexcept {
    Drop(rec._Context);
    Drop(rec.Headers._ctx);
    Drop(rec.Params._ctx);
    Drop(rec.ContentStream._ctx);
    rec = TRZelSHTCRequestInterop{};
}

void Finalize(TRZelSHTCResponseInterop& rec) noexcept {
    // Packed record: its members are reached through aligned copies.
    TRZelTextDictInterop headers;
    Zel::IO::Interop::TRZelStreamInterop content;
    std::memcpy(&headers, reinterpret_cast<char*>(&rec) + offsetof(TRZelSHTCResponseInterop, Headers), sizeof headers);
    std::memcpy(&content, reinterpret_cast<char*>(&rec) + offsetof(TRZelSHTCResponseInterop, ContentStream),
                sizeof content);
    Drop(headers._ctx);
    Drop(content._ctx);
    // Wipes the contexts as well, so finalizing the same record again finds nulls and releases
    // nothing twice.
    std::memset(static_cast<void*>(&rec), 0, sizeof rec);
}

std::shared_ptr<Zel::SHTC::Impl::TIZelSHTCRequest> UnmarshalRequest(const TRZelSHTCRequestInterop& rec) {
    return Zel::SHTC::Impl::TIZelSHTCRequest::Unmarshal(rec, CopyContent(rec.ContentStream));
}

std::shared_ptr<Zel::SHTC::Impl::TIZelSHTCResponse> UnmarshalResponse(const TRZelSHTCResponseInterop& rec) {
    // Copies just the pointers and takes no reference, so there is nothing to drop here; rec keeps
    // its contexts until it is finalized.
    Zel::IO::Interop::TRZelStreamInterop content;
    std::memcpy(&content, reinterpret_cast<const char*>(&rec) + offsetof(TRZelSHTCResponseInterop, ContentStream),
                sizeof content);
    return Zel::SHTC::Impl::TIZelSHTCResponse::Unmarshal(rec, CopyContent(content));
}

}  // namespace ZelSvc::Bridge::Interop
