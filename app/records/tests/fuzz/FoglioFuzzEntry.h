#pragma once
// One fuzz input to a sheet reader: a whole .xlsx/.ods ("PK..."), else the XML
// part itself (xlsx: the sheet, a NUL byte, the shared strings; ods: content.xml),
// or a delimited text. It is read or refused with EFoglio; a sheet read keeps
// the bounds. Anything else escaping, or a bound broken, is a finding.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "app/records/U_FoglioDati.h"
#include "app/records/internal/FoglioXml.h"
#include "platform/xml/OutsideXml.h"

namespace zel_foglio_fuzz {

// False when a sheet read breaks a bound.
inline bool EntroILimiti(const zelvora::TFoglio& f) {
    std::size_t celle = 0;
    for (const auto& riga : f) {
        if (riga.size() > zelvora::kMaxColonneFoglio) return false;
        celle += riga.empty() ? 1 : riga.size();
    }
    return f.size() <= zelvora::kMaxRigheFoglio && celle <= zelvora::kMaxCelleFoglio;
}

// Reads one input; false when the sheet read breaks a bound.
inline bool FuzzOne(zelvora::TFormatoFoglio formato, const std::uint8_t* data, std::size_t size) {
    using namespace zelvora;
    const std::string_view in(reinterpret_cast<const char*>(data), size);
    try {
        TFoglio f;
        if (formato == TFormatoFoglio::Testo || in.starts_with("PK")) {
            f = LeggiFoglio(in, formato, "fuzz");
        } else if (formato == TFormatoFoglio::Xlsx) {
            const std::size_t nul = in.find('\0');
            f = internal::FoglioXlsx(in.substr(0, nul), nul == std::string_view::npos ? "" : in.substr(nul + 1), "fuzz");
        } else {
            f = internal::FoglioOds(in, "fuzz");
        }
        return EntroILimiti(f);
    } catch (const EFoglio&) {
    } catch (const zel::xml::XmlError&) {
        // The XML parts fed directly are refused as the parser refuses them.
    }
    return true;
}

inline int Fuzz(zelvora::TFormatoFoglio formato, const std::uint8_t* data, std::size_t size) {
    if (!FuzzOne(formato, data, size)) std::abort();
    return 0;
}

}  // namespace zel_foglio_fuzz
