#pragma once
// Records by which SHTC messages cross the bridge library's C boundary. Field
// order is binding; widths and offsets are those of the 64-bit platform
// (checked below). Texts are zero-terminated UTF-16.
#include <cstddef>
#include <string>

#include "libs/svcframework/core/Zel.Core.Interop.h"
#include "libs/svcframework/core/Zel.IO.Interop.h"

namespace Zel::SHTC::Interop {

using TRZelTextDictInterop = Core::Interop::TRZelDictInterop<const char16_t*, const char16_t*>;

struct TRZelSHTCRequestInterop {
    Core::Interop::IZelInteropContext* _Context;
    const char16_t* Resource;
    const char16_t* Method;
    TRZelTextDictInterop Headers;
    TRZelTextDictInterop Params;
    IO::Interop::TRZelStreamInterop ContentStream;
};
static_assert(offsetof(TRZelSHTCRequestInterop, Resource) == 8);
static_assert(offsetof(TRZelSHTCRequestInterop, Method) == 16);
static_assert(offsetof(TRZelSHTCRequestInterop, Headers) == 24);
static_assert(offsetof(TRZelSHTCRequestInterop, Params) == 56);
static_assert(offsetof(TRZelSHTCRequestInterop, ContentStream) == 88);
static_assert(sizeof(TRZelSHTCRequestInterop) == 120);

#pragma pack(push, 1)
struct TRZelSHTCResponseInterop {
    std::uint16_t StatusCode;
    TRZelTextDictInterop Headers;
    IO::Interop::TRZelStreamInterop ContentStream;
};
#pragma pack(pop)
static_assert(offsetof(TRZelSHTCResponseInterop, Headers) == 2);
static_assert(offsetof(TRZelSHTCResponseInterop, ContentStream) == 34);
static_assert(sizeof(TRZelSHTCResponseInterop) == 66);

// A zero-terminated UTF-16 text as UTF-8 (null: empty; a lone surrogate
// becomes U+FFFD).
std::string Utf16ZToUtf8(const char16_t* text);

}  // namespace Zel::SHTC::Interop
