#pragma once
// The journal export files for OSRA (IPSOA), through bridge 1: "MOVIM" (a line
// per journal line, 215 characters), "IVAMOV" (a line per VAT line, 169), and
// "CLISISP" / "FORSISP" (the customers and suppliers of the exported entries,
// 302). Windows-1252 text, every line ended by CR LF.
#include <string>
#include <vector>

#include "app/journal/U_Bridge_Comuni.h"
#include "platform/core/Currency.h"

namespace zelvora {

// The exporting firm as every line names it.
struct TIdentitaOSRA {
    std::string zelCFISC, zelPIVA, zelRAG;
};
// From the company record: the fiscal code without "IT" and blanks, the VAT number's digits, the name.
TIdentitaOSRA IdentitaOSRA(const std::string& COD_FISC, const std::string& PIVA, const std::string& RAG_SOC);

namespace osra {
// Text: cut or padded with blanks, measured after encoding.
std::string A(std::string_view utf8, std::size_t larghezza);
// Zero-filled: a longer value keeps its first characters, a shorter one gets "0" on the left.
std::string Z(std::string_view testo, std::size_t larghezza);
// "yymmdd"; "000000" for no date.
std::string Data(const std::optional<zel::TDateTime>& d);
// The absolute value in cents, zero-filled to 13.
std::string Importo(zel::Currency c);
// "P" for 0 or more, "N" below.
std::string Segno(zel::Currency c);
}  // namespace osra

struct TEsitoOSRA {
    std::vector<std::string> MOVIM, IVAMOV, CLISISP, FORSISP;  // Windows-1252 lines without CR LF
    std::vector<int> ID_PN;
    std::vector<std::string> Avvisi;
};

// `inizioEsercizio` and `fineEsercizio` give the COGE field (last two digits of both years).
TEsitoOSRA CostruisciOSRA(zel::db::Transaction& tr, const TIdentitaOSRA& az, zel::TDateTime inizioEsercizio,
                          zel::TDateTime fineEsercizio, zel::TDateTime dal, zel::TDateTime al, int modalita);

// Writes "MOVIM", "IVAMOV", "FORSISP" and "CLISISP" into the folder, each whole; the
// four are prepared before any replaces its old copy. Nothing is written when MOVIM
// has no line (false).
bool SalvaOSRA(const std::string& cartella, const TEsitoOSRA& e);

}  // namespace zelvora
