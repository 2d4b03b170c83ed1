#include "libs/foundation/setc/internal/SetcPacketLines.h"

#include <algorithm>
#include <charconv>
#include <cstring>

#include "libs/foundation/setc/internal/SetcPackets.h"
#include "libs/foundation/setc/internal/SetcRecycling.h"
#include "libs/foundation/text/ZelXDK.Text.Json.h"

namespace ZelXDK::SeTC::Internal {

namespace {

constexpr std::string_view kReq = "$setc.req";
constexpr std::string_view kOk = "$setc.ok";
constexpr std::string_view kFail = "$setc.fail";
constexpr std::string_view kAbort = "$setc.abort";

// A context's options are fixed when it is made and add only the packet
// converter to the defaults, so they code text as WriteString and a string
// token do.
bool CodesAsText(const S::TTypeInfo* type) { return type == &S::TypeOf<std::string>(); }

// A string literal without escapes, read as the JSON reader reads it.
bool PlainString(std::string_view line, std::size_t& at, std::string_view& out) {
    const auto text = Text::Json::TIJsonString::PlainLiteral(line.substr(std::min(at, line.size())));
    if (!text) return false;
    out = *text;
    at += text->size() + 2;
    return true;
}

// An integer token in its shortest form that fits 64 bits.
bool PlainInteger(std::string_view line, std::size_t& at, std::int64_t& out) {
    std::size_t digits = at < line.size() && line[at] == '-' ? at + 1 : at;
    std::size_t end = digits;
    while (end < line.size() && line[end] >= '0' && line[end] <= '9') ++end;
    const std::size_t n = end - digits;
    if (n == 0 || (line[digits] == '0' && (n > 1 || digits > at))) return false;
    if (std::from_chars(line.data() + at, line.data() + end, out).ec != std::errc()) return false;
    at = end;
    return true;
}

// The opening `{"<header>":` of one of the four headers, as the serializer
// writes it (any other text there is not a direct line).
std::string_view TakeHeader(std::string_view line, std::size_t& at) {
    constexpr std::string_view kOpen = "{\"$setc.";
    if (!line.starts_with(kOpen)) return {};
    const std::string_view tail = line.substr(kOpen.size());
    for (std::string_view header : {kReq, kOk, kFail, kAbort}) {
        const std::string_view rest = header.substr(kOpen.size() - 2);
        if (tail.size() > rest.size() + 1 && tail.starts_with(rest) && tail[rest.size()] == '"' &&
            tail[rest.size() + 1] == ':') {
            at = kOpen.size() + rest.size() + 2;
            return header;
        }
    }
    return {};
}

bool Take(std::string_view line, std::size_t& at, char c) {
    if (at >= line.size() || line[at] != c) return false;
    ++at;
    return true;
}

}  // namespace

bool AppendDirectPacketLine(std::string& line, const ISetcPacket& packet) {
    auto* p = const_cast<ISetcPacket*>(&packet);
    std::string_view header;
    const ISetcPayloadedPacket* payloaded = nullptr;
    if (auto* req = ExactPacket<TISetcReqPacket>(p))
        header = kReq, payloaded = req;
    else if (auto* ok = ExactPacket<TISetcRspOkPacket>(p))
        header = kOk, payloaded = ok;
    else if (auto* fail = ExactPacket<TISetcRspFailPacket>(p))
        header = kFail, payloaded = fail;
    else if (ExactPacket<TISetcRspAbortPacket>(p))
        header = kAbort;
    else
        return false;
    const ISetcPayloadPtr payload = payloaded ? payloaded->GetPayload() : nullptr;
    const std::string* text = nullptr;
    std::string_view convention;
    if (payload) {
        const TRSetcValue& value = payload->GetValue();
        if (!value.Data || !CodesAsText(value.Type)) return false;
        text = static_cast<const std::string*>(value.Data.get());
        convention = payload->GetConvention();
    }
    char digits[24];
    const auto written = std::to_chars(digits, digits + sizeof digits, packet.GetTransaction());
    const std::string_view id(digits, static_cast<std::size_t>(written.ptr - digits));
    using Text::Json::TIJsonString;
    const bool plain = !text || (TIJsonString::PlainPrefix(convention) == convention.size() &&
                                 TIJsonString::PlainPrefix(*text) == text->size());
    if (!plain) {
        // Escapes: the JSON escaper writes them (and refuses text that is not UTF-8).
        line.reserve(line.size() + text->size() + 128);
        line += "{\"";
        line += header;  // the headers need no escapes
        line += "\":";
        line += id;
        line += ',';
        TIJsonString::AppendEncoded(line, convention);
        line += ':';
        TIJsonString::AppendEncoded(line, *text);
        line += '}';
        return true;
    }
    // Every byte as it is: the line's length is known, and its pieces are
    // copied into place at once.
    const std::size_t size = header.size() + id.size() + 5 + (text ? convention.size() + text->size() + 6 : 0);
    const std::size_t at = line.size();
    line.reserve(at + size + 2);  // and the line end the writer appends
    line.resize(at + size);
    char* out = line.data() + at;
    const auto put = [&out](std::string_view piece) {
        std::memcpy(out, piece.data(), piece.size());
        out += piece.size();
    };
    put("{\"");
    put(header);
    put("\":");
    put(id);
    if (text) {
        put(",\"");
        put(convention);
        put("\":\"");
        put(*text);
        put("\"");
    }
    put("}");
    return true;
}

ISetcPacketPtr DirectLinePacket(std::string_view line, ISetcSerializationContext& context) {
    std::size_t at = 0;
    std::int64_t id = 0;
    const std::string_view header = TakeHeader(line, at);
    if (header.empty() || !PlainInteger(line, at, id)) return nullptr;
    if (at + 1 == line.size() && line[at] == '}') {
        if (header == kOk) return TISetcRspOkPacket::Create(id);
        if (header == kFail) return TISetcRspFailPacket::Create(id);
        if (header == kAbort) return TISetcRspAbortPacket::Create(id);
        return nullptr;
    }
    const bool request = header == kReq;
    std::string_view name, text;
    if ((!request && header != kOk) || !Take(line, at, ',') || !PlainString(line, at, name) ||
        !Take(line, at, ':') || !PlainString(line, at, text) || !Take(line, at, '}') || at != line.size())
        return nullptr;
    std::string convention;
    try {
        convention = NormalizeConvention(name, true);
    } catch (const SysUtils::EArgumentException&) {
        return nullptr;
    }
    const S::TTypeInfo* type =
        context.ResolvePayloadType(request ? std::nullopt : std::optional<std::int64_t>(id), convention);
    if (!CodesAsText(type)) return nullptr;
    ISetcPayloadPtr payload =
        MakeRecycled<TISetcPayload>(std::move(convention), TRSetcValue{type, MakeRecycled<std::string>(text)});
    if (request) return TISetcReqPacket::Create(id, std::move(payload));
    return TISetcRspOkPacket::Create(id, std::move(payload));
}

}  // namespace ZelXDK::SeTC::Internal
