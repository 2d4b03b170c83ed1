#pragma once
// The record by which a stream crosses the bridge library's C boundary: a
// context, the block and the position (64-bit layout, checked below).
#include <memory>

#include "libs/svcframework/core/Zel.Core.Interop.h"
#include "libs/svcframework/core/Zel.IO.Impl.h"

namespace Zel::IO::Interop {

struct TRZelStreamInterop {
    Core::Interop::IZelInteropContext* _ctx;
    TRZelBufferPtr BufferPtr;
    std::uint32_t Position;
};
static_assert(offsetof(TRZelStreamInterop, _ctx) == 0);
static_assert(offsetof(TRZelStreamInterop, BufferPtr) == 8);
static_assert(offsetof(TRZelStreamInterop, Position) == 24);
static_assert(sizeof(TRZelStreamInterop) == 32);

// The context keeps the stream's wrapper and a raw memory stream over it (a
// memory stream's block is shared, any other stream copied from its position).
Core::Interop::TRZelInteropOwned<TRZelStreamInterop> MarshalStream(
    const std::shared_ptr<Core::IZelRC<Classes::TStream>>& stream);
// A raw memory stream borrowing the record's block, at the record's position.
std::unique_ptr<Impl::TTZelRawMemoryStream> UnmarshalStream(const TRZelStreamInterop& rec);

}  // namespace Zel::IO::Interop
