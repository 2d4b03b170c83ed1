#pragma once
// The chart of accounts (PDC_IT) as its editor keeps it: the level and parent of
// a code, the checks before saving and deleting, the ancestors of a code that are
// missing, the removal of duplicated codes, and the copy of a new account (or
// currency, or causal) into the adjacent fiscal year.
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/core/U_Tipi.h"
#include "app/core/U_ZelFunctionBase.h"
#include "platform/core/Currency.h"
#include "platform/db/Connection.h"

namespace zel::db {
class Transaction;
}

namespace zelvora {

class TCopiatore;

// Level = characters of the right-trimmed code; parent: "P" for 1, the code less
// its last character for 2 to 4, for 6 the first 4 (the first 2 when characters
// 5-6 are "xx"), for 10 the first 4; other lengths have no parent ("").
struct TLivelloConto {
    int L = 0;
    std::string PADRE;
};
TLivelloConto LivelloConto(std::string_view codice);
// The noun of the code's level in messages ("il Sottoconto", "La riga selezionata").
std::string NomeLivello(std::string_view codice);
// The caption of the code field ("Codice Conto"); "" when it stays as it is.
std::string DidascaliaCodice(std::string_view codice);
// "D'ordine", "Patrimoniale", "Economico" by the first character; "" otherwise.
std::string TipoConto(std::string_view codice);
// What the code field accepts: up to four digits, then at most two characters
// among digits, "x" and ",".
bool CodiceAmmesso(std::string_view codice);
// "Usa negli articoli" only on sub-accounts (6 or more characters).
bool ArticoliApplicabile(std::string_view codice);

inline constexpr const char* MsgContoDoppio = "Un sottoconto con lo stesso codice è già stato inserito !";
inline constexpr const char* MsgSoloSottoconti = "Applicabile solo ai sottoconti !";

// One account row as the editor shows it.
struct TConto {
    int ID_PDC = 0;
    std::string CCO, DES, PADRE;
    int L = 0;
    std::optional<int> RICLD, RICL1, RICL2, RICL3;
    int ARTICOLI = 0;
    int INDEDUCIBILITA = 0;
    zel::Currency INDEDUCIBILITA_FISSA;
    std::optional<int> STUD_SETT_AZ, STUD_SETT_AZ2, STUD_SETT_PRO, STUD_SETT_PRO2;
};

// Every account of the editor (levels below 10), ordered by code.
std::vector<TConto> LeggiConti(zel::db::Transaction& tr);
// Another row (a different ID_PDC) with the same trimmed code.
bool CodiceDoppio(zel::db::Transaction& tr, std::string_view codice, int ID_PDC);

// The outcome of the checks before a save.
enum class TEsitoConto { Annulla, Salva, Continua };
// Empty code and description: cancel without a word. Otherwise every failed check
// (no description, no code, a duplicate code) asks whether to keep editing
// ("Sì": Continua, "No": Annulla); the last answer decides.
TEsitoConto ControllaSalvataggio(const TConto& c, bool doppio, const CAvviso& avviso,
                                 const std::function<bool(const std::string&)>& chiediSiNo);
// Writes the row: a new one (ID_PDC 0) takes its key from "ID_PDC_IT"; level and
// parent follow the code. Returns the key.
int SalvaConto(zel::db::Transaction& tr, TConto& c);

// Why the account cannot be deleted ("" when it can): a sub-account used by a
// causal template or by a journal line.
std::string MotivoNonCancellabile(zel::db::Transaction& tr, std::string_view codice);
// Why a sub-account's code may not change from `vecchio` to `nuovo` ("" when it
// may): causal templates and journal lines point to it by its code.
std::string MotivoCodiceBloccato(zel::db::Transaction& tr, std::string_view vecchio, std::string_view nuovo);
// "Cancellare " + level noun + ": " + code + "?"
std::string DomandaCancellaConto(std::string_view codice);
void CancellaConto(zel::db::Transaction& tr, int ID_PDC);

// ---- missing ancestors ("Conti mancanti")
struct TContoMancante {
    std::string CCO, DES;
    bool Esiste = false;
};
// One row per prefix of the code (1, 2, 3, 4 characters, and 6 when longer than
// 5), with the description of the account when it exists.
std::vector<TContoMancante> GeneraContiMancanti(zel::db::Transaction& tr, std::string_view codice);
// Inserts the rows that do not exist and have a description (the database gives
// level and parent); the keys inserted, in order.
std::vector<int> AggiungiContiMancanti(zel::db::Transaction& tr, const std::vector<TContoMancante>& righe);

// ---- duplicated codes
std::vector<std::string> CodiciDoppi(zel::db::Transaction& tr);
std::vector<TConto> ContiDelCodice(zel::db::Transaction& tr, std::string_view codice);
// Deletes the row only while its code still has another row; false otherwise.
bool CancellaDoppio(zel::db::Transaction& tr, int ID_PDC);

// ---- copy of a new row into the adjacent fiscal year
struct TAnnoAdiacente {
    // The folder open now; Dati copies to Anno1, Anno1 to Dati, any other nowhere.
    std::function<TCartellaDati()> Cartella;
    std::function<std::string(TCartellaDati)> Percorso;  // the database of a folder
    zel::db::ConnectionParams Principale;
    bool NoSync = false;
    CAvviso Avviso;  // a failed copy
};
// Runs `copia` on a copier from the open folder to the adjacent one; false when
// nothing was copied (other folder, copying off, a database out of reach, an error).
bool CopiaAnnoAdiacente(const TAnnoAdiacente& anni, const std::function<bool(TCopiatore&)>& copia);

}  // namespace zelvora
