#pragma once
// The lines of the usual packets, coded and read without the reflective
// serializer: a packet without payload or with a text payload, in the compact
// form the serializer writes. Everything else, and every line in another form,
// goes the serializer's way, so the bytes and the errors stay the serializer's.
#include <string>
#include <string_view>

#include "libs/foundation/setc/ZelXDK.SeTC.h"

namespace ZelXDK::SeTC::Internal {

// Appends the line the serializer writes for `packet` to `line`; false, with
// `line` as it was, when the packet is not one of the four kinds or its payload
// is not text. Text that is not UTF-8 raises zel::EncodingError, part of the
// line appended.
bool AppendDirectPacketLine(std::string& line, const ISetcPacket& packet);

// The packet of a trimmed line in that form, or null: the serializer reads
// the line instead (and refuses it with its own errors).
ISetcPacketPtr DirectLinePacket(std::string_view line, ISetcSerializationContext& context);

// The serializer's own ways, which the two above match.
std::string GeneralPacketLine(const ISetcPacketPtr& packet, ISetcSerializationContext* context);
ISetcPacketPtr GeneralLinePacket(std::string_view trimmed, ISetcSerializationContext* context);

}  // namespace ZelXDK::SeTC::Internal
