#pragma once
// The account cards' print: which template of the cards' folder, with which
// variables, for one account or for every account of a kind. The movements and the
// running balance come from the templates' own queries.
#include <optional>
#include <string>
#include <vector>

namespace zelvora {

enum class TTipoScheda { Clienti, Fornitori, Sottoconti };

// A code of 6 characters is a general-ledger sub-account; one of 10 starting with
// "3" a customer's account, with "7" a supplier's; any other code is none of them.
std::optional<TTipoScheda> TipoConto(const std::string& conto);

struct TRichiestaSchede {
    bool Tutti = false;                          // "Tutti i conti"; else "Solo un conto"
    TTipoScheda Soggetto = TTipoScheda::Clienti;  // the kind printed with Tutti
    std::string Conto;                           // the one account; empty: none chosen
    bool Ordina = false;                         // "Ordina per n° documento"
    bool Verticale = false;                      // portrait; else landscape
    std::string Inizio, Fine;                    // the dates as typed (dd/mm/yyyy)
    int Lingua = 0;                              // the program's language number
};

struct TStampaSchede {
    std::string Errore;                  // a refusal, as the user reads it
    std::string Modello;                 // the template's file name; empty: nothing to print
    std::vector<std::string> Variabili;  // "NAME=value"
};

// The print asked for: a refusal, or the template and its variables "DAL", "AL"
// (ISO dates), "PCCO" (the one account's code, empty for all) and, for
// sub-accounts, "LINGUA". A single code of none of the three kinds prints nothing.
TStampaSchede PreparaSchede(const TRichiestaSchede& r);

// The cards' folder: the last sub-folder (by name) of the report folder whose name
// begins with "30-", with a trailing '/'; empty when there is none.
std::string CartellaSchede(const std::string& reportDir);

}  // namespace zelvora
