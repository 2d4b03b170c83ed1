#pragma once
// GUID value: the braced upper-case text form "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}".
#include <array>
#include <compare>
#include <cstdint>
#include <string>
#include <string_view>

namespace ZelXDK {

struct TGUID {
    std::uint32_t D1 = 0;
    std::uint16_t D2 = 0;
    std::uint16_t D3 = 0;
    std::array<std::uint8_t, 8> D4{};

    friend auto operator<=>(const TGUID&, const TGUID&) = default;

    // Braced, upper case, 38 characters.
    std::string ToString() const;
    // The braced form only; anything else raises zel::ConvertError.
    static TGUID Parse(std::string_view text);
    // A random (version 4) GUID.
    static TGUID NewGuid();
};

}  // namespace ZelXDK
