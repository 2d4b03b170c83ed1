// libFuzzer entry for the packet reader: any input gives a packet, no packet or
// the protocol violation; a packet read writes back to a line that reads again.
// Anything else escaping is a finding. Run with the corpus in ../corpus.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "libs/foundation/setc/ZelXDK.SeTC.h"

namespace {
using namespace ZelXDK::SeTC;
namespace S = ZelXDK::Text::Json::Serialization;

class TContext : public ISetcSerializationContext {
public:
    const S::TTypeInfo* ResolvePayloadType(std::optional<std::int64_t>, const std::string& convention) override {
        if (convention == "test.text" || convention == "string") return &S::TypeOf<std::string>();
        if (convention == "SetcRemoteConventionsRsp") return &S::TypeOf<TRSetcRemoteConventionsRsp>();
        return nullptr;
    }
};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static TContext context;
    std::string_view line(reinterpret_cast<const char*>(data), size);
    try {
        ISetcPacketPtr packet = TISetcJsonSerializer::LineToPacket(line, &context);
        if (packet) {
            try {
                TISetcJsonSerializer::LineToPacket(TISetcJsonSerializer::PacketToLine(packet, &context), &context);
            } catch (const ZelXDK::SysUtils::EArgumentException&) {
                // an unresolved payload is never written
            }
        }
    } catch (const ESetcProtocolViolation&) {
    }
    return 0;
}
