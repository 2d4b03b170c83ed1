#include "libs/svcframework/core/Zel.IO.Interop.h"

namespace Zel::IO::Interop {

Core::Interop::TRZelInteropOwned<TRZelStreamInterop> MarshalStream(
    const std::shared_ptr<Core::IZelRC<Classes::TStream>>& stream) {
    if (!stream || !stream->GetInstance()) throw Core::EZelArgumentException::CreateBecauseNull("stream");
    auto raw = std::make_shared<Impl::TTZelRawMemoryStream>(*stream->GetInstance(), false);
    auto* ctx = Core::Interop::TIZelInteropContext::Create();
    ctx->Keep(stream);
    ctx->Keep(raw);
    return Core::Interop::TRZelInteropOwned<TRZelStreamInterop>(
        TRZelStreamInterop{ctx, raw->GetBuffer(), static_cast<std::uint32_t>(raw->GetPosition())});
}

std::unique_ptr<Impl::TTZelRawMemoryStream> UnmarshalStream(const TRZelStreamInterop& rec) {
    auto stream = std::make_unique<Impl::TTZelRawMemoryStream>(rec.BufferPtr);
    stream->SetPosition(rec.Position);
    return stream;
}

}  // namespace Zel::IO::Interop
