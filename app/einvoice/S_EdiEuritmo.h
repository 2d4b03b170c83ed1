#pragma once
// The EDI despatch advice (EURITMO "DESADV") of a transport document whose
// delivery destination carries EDI codes: fixed-width records BGM, DTM, RFF, NAD
// and LIN, one per line, for the customer's EDI provider.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/DateTime.h"
#include "platform/db/Transaction.h"

namespace zelvora {

struct TTestataEdi {
    std::string Unb, Gln, CodNeg;  // the destination's sender, company and delivery-point codes
    std::string NumDoc, OraConsegna;
    zel::TDateTime DatDoc;
    std::optional<zel::TDateTime> DatOrd;
    std::string CccPiva, CccRag, CccIndi, CccLocalita, CccProv, CccCap, CccNazione;
    std::string DesRag, DesIndi, DesLocalita, DesProv, DesCap, DesNazione;
};

struct TRigaEdi {
    std::string Codn, Coda, Codice, Articolo, Quantita, Um;
};

struct TAziendaEdi {
    std::string Rag, Indirizzo, CapLocalita, Prov, Nazione, Piva;  // CapLocalita: postal code, then the town
    int DecimaliQta = 2;
};

// A country name to its ISO code ("" when unknown).
using CStatoIso2 = std::function<std::string(const std::string& stato)>;

// The records of the file, in order. A value longer than its field is cut and
// told in `problemi` (one line each); a quantity that is not a number is written
// as zero and told there too: the file is never the reason a posting fails.
std::vector<std::string> RecordEuritmo(const TTestataEdi& t, const std::vector<TRigaEdi>& righe, const TAziendaEdi& az,
                                       const CStatoIso2& iso2, std::vector<std::string>& problemi);

// The records of a document: none (nullopt) unless it is a transport document
// whose destination has a sender EDI code. Reads the document on `tr`.
std::optional<std::vector<std::string>> EsportaEdi(zel::db::Transaction& tr, int ID_DOC, const TAziendaEdi& az,
                                                   std::vector<std::string>& problemi);

// The file's text: each record followed by CR LF, in Windows-1252.
std::string TestoEuritmo(const std::vector<std::string>& record);

}  // namespace zelvora
