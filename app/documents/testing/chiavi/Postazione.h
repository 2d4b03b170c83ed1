#pragma once
// The template company's invoice a workstation saves, for the programs that drive
// zel_documents_postazione and for its bare-SQL mode, which writes what the save would.
// A folder of its own: the tests and the benchmark read it without linking the program.
#include "app/core/U_RiferimentiAzienda.h"

namespace zelvora::postazione {

inline constexpr int NomeFattura = 10;     // "Fattura": type 2, series "Fatture", causal 1
inline constexpr int TipoFattura = 2;
inline constexpr int SerieFatture = 2;
inline constexpr int RegistroVendite = 1;  // the register causal 1 posts to
inline constexpr int Iva22 = 7;            // "Iva 22%"
inline constexpr int Pagamento30gg = 2;    // "Bonifico 30 gg d.f.": one instalment at 30 days
inline constexpr const char* ContoRicavi = "900101";  // the causal's rows: revenue and VAT
inline constexpr const char* ContoIva = "250101";

}  // namespace zelvora::postazione
