#pragma once
// Packets told apart by their final class.
#include <memory>
#include <type_traits>
#include <typeinfo>

#include "libs/foundation/setc/ZelXDK.SeTC.h"

namespace ZelXDK::SeTC::Internal {

// The packet as the final packet class T, or null. The type is compared first
// and the object is reached from its whole: a cast through the packets'
// virtual bases walks them all, also when it succeeds.
template <class T>
T* ExactPacket(ISetcPacket* packet) noexcept {
    static_assert(std::is_final_v<T>);
    if (!packet || typeid(*packet) != typeid(T)) return nullptr;
    return static_cast<T*>(dynamic_cast<void*>(packet));
}

template <class T>
std::shared_ptr<T> PacketAs(const ISetcPacketPtr& packet) noexcept {
    T* exact = ExactPacket<T>(packet.get());
    return exact ? std::shared_ptr<T>(packet, exact) : nullptr;
}

// The payloaded side of a packet; null for one without payload.
inline const ISetcPayloadedPacket* PayloadedPacket(const ISetcPacket& packet) {
    auto* p = const_cast<ISetcPacket*>(&packet);
    if (auto* req = ExactPacket<TISetcReqPacket>(p)) return req;
    if (auto* ok = ExactPacket<TISetcRspOkPacket>(p)) return ok;
    if (auto* fail = ExactPacket<TISetcRspFailPacket>(p)) return fail;
    if (ExactPacket<TISetcRspAbortPacket>(p)) return nullptr;
    return dynamic_cast<const ISetcPayloadedPacket*>(&packet);
}

}  // namespace ZelXDK::SeTC::Internal
