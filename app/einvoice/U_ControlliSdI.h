#pragma once
// The SdI's arithmetic checks that need nothing but the invoice file: the same
// sums the exchange system recomputes before it accepts a file, so that a file
// it would reject never leaves the program.
//   00423 each line's PrezzoTotale is PrezzoUnitario × Quantita (1 when absent)
//         after its discounts and surcharges, within a cent;
//   00419 every VAT rate or nature of the lines and funds has its summary;
//   00422 each summary's ImponibileImporto is the sum of the lines and funds of its
//         rate and nature (plus its Arrotondamento), within a euro;
//   00421 each summary's Imposta is ImponibileImporto × AliquotaIVA / 100, within a cent;
//   and ImportoTotaleDocumento is the summaries' taxable amounts and taxes.
#include <compare>
#include <map>
#include <string>
#include <vector>

#include "platform/core/Currency.h"

struct _xmlNode;

namespace zelvora {

// How the SdI groups lines and summaries: the VAT rate and the nature.
struct TChiaveIvaSdI {
    zel::Currency aliquota;
    std::string natura;
    auto operator<=>(const TChiaveIvaSdI&) const = default;
    // "aliquota 22.00%", "natura N1": how the messages name it.
    std::string Testo() const;
};

// One invoice body's amounts by VAT treatment.
struct TSommeIvaSdI {
    std::map<TChiaveIvaSdI, zel::Currency> righe;       // PrezzoTotale of the lines and funds' contributions
    std::map<TChiaveIvaSdI, zel::Currency> imponibile;  // ImponibileImporto (less Arrotondamento) of the summaries
};

// The sums of a FatturaElettronicaBody element.
TSommeIvaSdI SommeIvaSdI(_xmlNode* body);

// Every failed check of the file, one line each naming the line or summary and the
// SdI's code; empty when the file passes. A text that is not XML is one failure.
std::vector<std::string> ControlliAritmeticiSdI(const std::string& xml);

}  // namespace zelvora
