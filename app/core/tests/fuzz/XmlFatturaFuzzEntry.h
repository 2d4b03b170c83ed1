#pragma once
// One fuzz input as an e-invoice file: it loads or is refused with
// EArgumentException, and a loaded one answers every value and count the program
// asks for, at every body and repetition, without fault.
#include <cstdint>
#include <string_view>

#include "app/core/U_FunzioniFile.h"
#include "platform/core/SysUtils.h"

namespace zel_fattura_fuzz {

inline int FuzzOne(const std::uint8_t* data, std::size_t size) {
    using namespace zelvora;
    static const char* const percorsi[] = {
        "//FatturaElettronica/FatturaElettronicaHeader/CedentePrestatore/DatiAnagrafici/IdFiscaleIVA/IdCodice",
        "//FatturaElettronica/FatturaElettronicaHeader/DatiTrasmissione/CodiceDestinatario",
        "//FatturaElettronica/FatturaElettronicaBody",
        "//FatturaElettronica/FatturaElettronicaBody/DatiGenerali/DatiGeneraliDocumento/Numero",
        "//FatturaElettronica/FatturaElettronicaBody/DatiBeniServizi/DettaglioLinee",
        "//FatturaElettronica/FatturaElettronicaBody/DatiBeniServizi/DettaglioLinee/Descrizione",
        "//FatturaElettronica/FatturaElettronicaBody/DatiBeniServizi/DettaglioLinee/AltriDatiGestionali/TipoDato",
        "//FatturaElettronica/FatturaElettronicaBody/DatiBeniServizi/DatiRiepilogo/AliquotaIVA",
        "//FatturaElettronica",
        "",
        "//",
        "//FatturaElettronica/FatturaElettronicaBody/a/b/c/d/e/f",
    };
    try {
        const auto xml = TXmlFattura::Carica(std::string_view(reinterpret_cast<const char*>(data), size));
        for (const char* p : percorsi)
            for (int corpo = -1; corpo <= 2; ++corpo)
                for (int i4 = -1; i4 <= 2; ++i4)
                    for (int i5 = 0; i5 <= 1; ++i5) {
                        LeggiValoreXmlFattura(xml, p, corpo, i4, i5);
                        ContaNodiXmlFattura(xml, p, corpo, i4, i5);
                    }
    } catch (const zel::SysUtils::EArgumentException&) {
    }
    return 0;
}

}  // namespace zel_fattura_fuzz
