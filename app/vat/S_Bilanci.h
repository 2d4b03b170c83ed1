#pragma once
// The balance sheets' print: which templates of the balance sheets' folder, with
// which variables, for each kind; and the European balance sheet, which the
// program computes into the layout table BIL before its template reads it.
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/journal/U_ScadenzeOggetto.h"
#include "platform/core/Currency.h"
#include "platform/core/DateTime.h"

namespace zel::db {
class Transaction;
}

namespace zelvora {

// The kinds of the "Tipo" group, in its order.
enum class TTipoBil {
    Progressivo, SezioniContrapposte, UE, ScopertoClienti, ScopertoFornitori, LibroInventari, Fiscale, StudiSettore
};

// The level of detail: its description and the number of leading characters of
// the account code it keeps (10 = the full code).
struct TLivelloBilancio {
    const char* Descrizione;
    int Valore;
};
// "Categoria" 1, "Gruppo" 2, "Capoconto" 3, "Conto" 4, "Sottoconto" 6, "Sottoconto con dettaglio" 10.
const std::vector<TLivelloBilancio>& LivelliBilancio();
inline constexpr int LivelloIniziale = 4;  // "Sottoconto"

// The templates of a kind, printed as one document in this order.
std::vector<std::string> ModelliBilancio(TTipoBil tipo);

// Whether the level applies to a kind: kinds 0 and 1 enable it, 2 to 4 disable it,
// the others leave it as it is (nullopt).
std::optional<bool> LivelloAttivo(TTipoBil tipo);

struct TRichiestaBilancio {
    TTipoBil Tipo = TTipoBil::Progressivo;
    int Livello = LivelloIniziale;  // index into LivelliBilancio()
    std::string Dal, Al;            // the dates as typed (dd/mm/yyyy)
};

struct TStampaBilancio {
    std::string Errore;                  // a refusal, as the user reads it
    std::vector<std::string> Modelli;    // the templates' file names
    std::vector<std::string> Variabili;  // "TipoBil", "Livello", "Dal", "Al" (ISO dates)
    zel::TDateTime DataDal{}, DataAl{};
};

// The print asked for: a refusal or the templates and their variables.
TStampaBilancio PreparaBilancio(const TRichiestaBilancio& r);

// The balance sheets' folder: the last sub-folder (by name) of the report folder
// whose name begins with "43-", with a trailing '/'; empty when there is none.
std::string CartellaBilanci(const std::string& reportDir);

// The same period of the year before: from BilDal less twelve months to the day before BilDal.
std::pair<zel::TDateTime, zel::TDateTime> PeriodoPrecedente(zel::TDateTime BilDal);

// Whole units, an exact half to the even unit.
zel::Currency ArrotondaUnitaPari(zel::Currency v);

// ---- the European balance sheet

// "Classificazione normale", "Riclassificazione 1" ... 3: the chart's field it reads.
const char* CampoClassificazione(int classificazione);

struct TContoDaClassificare {
    int ID_PDC = 0;
    std::string CCOPROG, DES, TIPOCONTO;
};

struct TEsitoBilancioUE {
    // Non-empty: the accounts used in the period (of the open year, or of the year
    // before when AnnoPrecedente) that the chosen classification leaves out; nothing
    // was printed.
    std::vector<TContoDaClassificare> DaClassificare;
    bool AnnoPrecedente = false;
    std::vector<std::string> Avvisi;  // warnings shown without stopping
};

inline constexpr const char* PromemoriaClassificazione =
    "Eseguire una stampa della classificazione dei conti utilizzati (report Piano dei conti con classificazione.fr3) "
    "dalla funzione Piano dei conti e verificare, oltre alla corretta classificazione, che tutti i sottoconti "
    "utilizzati siano classificati !";
inline constexpr const char* MsgRipetereStampa = "Ripetere la stampa dopo aver correttamente classificato i sottoconti ! ";
inline constexpr const char* MsgContiOrdine = "Attenzione il saldo sei conti d'ordine non è zero";
inline constexpr const char* MsgUtileDiverso =
    "Attenzione l'utile del Conto Economico è diverso da quello dello Stato Patrimoniale";

// The layout rows accounts are classified into (those with a code), by ORDINAMENTO:
// ID_BIL and the text CODICE + two blanks + the Italian description.
std::vector<std::pair<int, std::string>> VociBilancioUE(zel::db::Transaction& tr);

// Computes SALDO (Dal..Al) and SALDOP (the period before, on the database of folder 1
// through `anno`, a transaction that may write) of every layout row of BIL on `tr`:
// the accounts' balances by their RICLD, the section totals, the profit on rows 85
// and 415 and the balancing rows 83, 392 and 403. In both years' charts the children
// of a classified account inherit its RICLD when they have none. Stops, with the
// list, at the first year whose used accounts the chosen classification leaves out.
TEsitoBilancioUE CalcolaBilancioUE(zel::db::Transaction& tr, const CLetturaAnno& anno, zel::TDateTime Dal,
                                   zel::TDateTime Al, int classificazione);

}  // namespace zelvora
