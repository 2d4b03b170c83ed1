#pragma once
// The wholesalers' fixed-column price list (header "LISTINO METEL", one product
// per further line) read into the staging rows of the item import: columns are
// cut on the file's bytes, then the text converted from Windows-1252; prices are
// fixed-point whatever the workstation's decimal separator. Lines that cannot be
// read are collected with their number, and the others staged.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/Currency.h"

namespace zel::db {
class Transaction;
}

namespace zelvora {

inline constexpr std::uintmax_t kMaxListinoMetel = 256u * 1024u * 1024u;

// Not a price list of this kind, or a file that cannot be read.
class EListinoMetel : public std::runtime_error {
    using std::runtime_error::runtime_error;
};

// A staging row of the item import, as this reader fills it.
struct TRigaMetel {
    int Linea = 0;  // line of the file, the header being line 0
    std::string MARCA, CodFor, CodNum, Articolo, Um, CHAR1, CHAR2, CHAR3;
    zel::Currency Imballo, Lis1;
    std::optional<zel::Currency> PzzoAcq;  // none with "senza p.zzo acquisto"
    int ID = 0;                            // the item found, 0 for none
    bool D = false, Del = false;
};

struct TListinoMetel {
    std::vector<TRigaMetel> Righe;
    // "n -> the line" for each line that could not be read.
    std::vector<std::string> Errori;
};

// An 11-character price: characters 1-9 the whole part, 10-11 the cents, divided
// by the multiplier (not 1) and rounded to `decimali`. None when not numeric or
// the multiplier is 0 or not a number.
std::optional<zel::Currency> PrezzoMetel(std::string_view prezzo, std::string_view moltiplicatore, int decimali);

// The file's bytes; `avanzamento(n, totale)` after each product line.
TListinoMetel LeggiListinoMetel(std::string_view dati, bool noAcquisto, int decimali,
                                const std::function<void(int, int)>& avanzamento = {});
// The same from a file (bounded by kMaxListinoMetel).
TListinoMetel LeggiFileMetel(const std::filesystem::path& file, bool noAcquisto, int decimali,
                                const std::function<void(int, int)>& avanzamento = {});

// The live item whose CODN is `codice`, 0 when none (an empty code matches nothing).
int TrovaAAA(zel::db::Transaction& tr, std::string_view codice);
// Each row's item: by its numeric code, else by a supplier code of any supplier.
void CercaArticoliMetel(zel::db::Transaction& tr, std::vector<TRigaMetel>& righe);

}  // namespace zelvora
