#pragma once
// The cashier's moments at the register: the daily fiscal zeroing and the
// opening and closing of an operator with the count of the drawer. Each count
// goes, as a line, to the operator's log "<ID_UT>.csv" in the program's Res
// folder; the coins left at a closing go to "<ID_UT>.ini" and are proposed at
// the operator's next opening.
#include <array>
#include <string>

#include "platform/core/Currency.h"
#include "platform/core/DateTime.h"

namespace zelvora {

// What the zeroing and operator windows ask of the till they were opened from.
class ICassaRegistratore {
public:
    virtual ~ICassaRegistratore() = default;
    // False when the till works with no fiscal register ("Nessun registratore di
    // cassa collegato"): nothing prints the day's figures for the cashier to copy.
    virtual bool ConRegistratore() const = 0;
    virtual void AzzeramentoFiscale() = 0;
    virtual void NuovoOperatore(int n) = 0;
    virtual void ChiudiOperatore(int n) = 0;
};

// The fifteen euro denominations, largest first: value in cents, key, picture.
struct TTaglioEuro {
    int Centesimi;
    const char* Chiave;
    const char* Immagine;
};
extern const std::array<TTaglioEuro, 15> TagliEuro;

struct TConteggioCassa {
    std::array<int, 15> N{};  // pieces of each denomination, 0 to 1000
    zel::Currency Totale() const;
};

// An amount as the till's labels show it: Italian decimal comma, no thousands
// separator, no trailing zeros ("500,02", "12,5", "3").
std::string NumeroSemplice(zel::Currency v);

// The count's line appended to `file` (created with its header line "Data;500;
// ...;1c;Totale" when missing). Raises with the system's message when it cannot write.
void AccodaConteggio(const std::string& file, zel::TDateTime quando, const TConteggioCassa& c);
// The eight coin counts (2 euro to 1 cent) read into a count whose banknotes are 0;
// a missing file or key gives 0.
TConteggioCassa LeggiMonete(const std::string& file);
void ScriviMonete(const std::string& file, const TConteggioCassa& c);

// Operators' passwords (UTENTI.PSSWD) are kept as a salted PBKDF2-SHA256 hash,
// "$p5$<salt>$<hash>" in base64 (49 characters, within the column). A password
// still stored in clear is compared as it is and then replaced by its hash.
std::string HashPasswordOperatore(const std::string& password);
bool VerificaPasswordOperatore(const std::string& memorizzata, const std::string& digitata);
bool PasswordOperatoreInChiaro(const std::string& memorizzata);

}  // namespace zelvora
