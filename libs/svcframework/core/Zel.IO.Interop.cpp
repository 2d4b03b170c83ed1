/*
 * Turns a stream into a plain record for the C boundary and back. MarshalStream puts the stream's
 * holder and a raw view of its bytes in a context that travels with the record, and
 * UnmarshalStream builds a borrowing stream from the record's block and position.
 */
#include "libs/svcframework/core/Zel.IO.Interop.h"

namespace Zel::IO::Interop {

namespace {

// The holder, and a second stream over its memory that the record points into.
struct TStreamKept {
    explicit TStreamKept(const std::shared_ptr<Core::IZelRC<Classes::TStream>>& holder)
        : stream(holder), raw(*holder->GetInstance(), false) {}
    std::shared_ptr<Core::IZelRC<Classes::TStream>> stream;
    // Declared after the holder and so destroyed before it, since it may point into the holder's
    // memory.
    Impl::TTZelRawMemoryStream raw;
};

}  // namespace

Core::Interop::TRZelInteropOwned<TRZelStreamInterop> MarshalStream(
    const std::shared_ptr<Core::IZelRC<Classes::TStream>>& stream) {
    if (!stream || !stream->GetInstance()) throw Core::EZelArgumentException::CreateBecauseNull("stream");
    auto* ctx = Core::Interop::TIZelInteropValueContext<TStreamKept>::Create(stream);
    auto& raw = ctx->Value.raw;
    return Core::Interop::TRZelInteropOwned<TRZelStreamInterop>(
        TRZelStreamInterop{ctx, raw.GetBuffer(), static_cast<std::uint32_t>(raw.GetPosition())});
}

// The result takes no hold of _ctx, so the record's owner must keep the context while the stream
// is in use.
std::unique_ptr<Impl::TTZelRawMemoryStream> UnmarshalStream(const TRZelStreamInterop& rec) {
    auto stream = std::make_unique<Impl::TTZelRawMemoryStream>(rec.BufferPtr);
    stream->SetPosition(rec.Position);
    return stream;
}

}  // namespace Zel::IO::Interop
