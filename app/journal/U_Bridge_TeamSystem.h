#pragma once
// The journal export file "TRAF2000" for TeamSystem: one fixed-width record of
// 6999 Windows-1252 characters and CR LF per journal entry, through bridge 2.
#include <string>
#include <string_view>
#include <vector>

#include "app/journal/U_Bridge_Comuni.h"
#include "platform/core/Currency.h"

namespace zelvora {

inline constexpr std::size_t kLunghezzaTRAF2000 = 6999;

// The record's pieces; each returns exactly `larghezza` Windows-1252 bytes.
namespace traf2000 {
// Text: cut or padded with blanks on the right, measured after encoding.
std::string A(std::string_view utf8, std::size_t larghezza);
// A number without sign, zero-padded on the left, cut to its first digits; a
// negative one gets "-" in place of its first character.
std::string N(long long valore, std::size_t larghezza);
// "DDMMYYYY", eight zeros for no date.
std::string D(const std::optional<zel::TDateTime>& data);
// An amount in cents (halves to the even neighbour).
long long Centesimi(zel::Currency importo);
}  // namespace traf2000

// The VAT number trimmed, without an "IT" prefix and blanks; eleven zeros when empty.
std::string PartitaIvaTS(std::string_view piva);
// At least 4 characters, a letter first and not "IT".
bool PartitaIvaEstera(std::string_view piva);
// TeamSystem's country number of the first two characters of the VAT number; 799 when unknown.
int Paese(std::string_view codice);
// The document number of fields 037, 038 and 071.
std::string NumeroDocumentoTS(std::string_view ndocalfa, bool fornitore, long long docmastNdoc);

// What one run produced.
struct TEsitoTeamSystem {
    std::vector<std::string> Record;     // Windows-1252, without CR LF
    std::vector<int> ID_PN;              // the entries written, in order
    std::vector<std::string> Avvisi;     // missing mappings, wrong VAT numbers
    std::vector<std::string> Rifiutate;  // entries that do not fit the record
};

// The first failing check of the mappings, as the message shown ("" when they pass):
// the rows in use are added first, then causals, VAT rates and accounts are checked
// for missing codes and then for codes that are not numbers, which are named.
std::string PreControlloTeamSystem(const TAmbienteRecord& amb, const CAvviso& avviso);

// Builds the records of the selection. An export code that is not a number raises.
TEsitoTeamSystem CostruisciTeamSystem(zel::db::Transaction& tr, long long ditta, zel::TDateTime dal,
                                      zel::TDateTime al, int modalita);

// Writes "TRAF2000" whole (or leaves the old file) into cartella / "YYYY-MM-DD - YYYY-MM-DD",
// creating that subfolder; nothing is written for no records. Returns the file's path ("" when none).
std::string SalvaTRAF2000(const std::string& cartella, zel::TDateTime dal, zel::TDateTime al,
                          const std::vector<std::string>& record);

}  // namespace zelvora
