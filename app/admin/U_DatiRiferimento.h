#pragma once
// The reference data of a company (chart of accounts, causals, document names,
// payment terms and kinds, VAT codes, defaults, ...) stated as tables of rows in
// schema/aggdb/*.zeldati, and the guarded statements that give a database the rows
// it lacks. The instruction file's compiler turns the tables into steps
// (`@riferimento <file>` in a .zelagg source); the tests read the same tables to
// hold the template to them.
//
// Format (UTF-8; a line starting with '#' is a comment, blank lines are skipped):
//
//   @tabella PAGAMEN chiave ID_PAG se PAGAME completa ID_CAUS_CLIENTE rif ID_CAUS_CLIENTE=CAUS generatore G_PAG
//   | ID_PAG | PAGAME          | ID_CAUS_CLIENTE |
//   @versione 627
//   ! 1      | Rimessa diretta | 8               |
//   | 2      | Bonifico        | 8               |
//
// The first '|' line after @tabella names the columns; every further line is a row,
// its cells between '|' (the first character marks the row's kind, below). An empty
// cell is NULL, '' the empty text; a cell is given to the database as text and
// converted by the column's type. "@versione N" says from which version of the
// ladder the rows that follow belong to the reference data (default: the version
// that applies the file).
//
// Options of @tabella:
//   chiave C[,C]     the columns that identify a row (required, unless figlia)
//   se C             the column that tells a row of this file (same key and same
//                    value) from the firm's own row under that key
//   unico C[,C]      a row is not inserted while another row has the same values there
//   completa C[,C]   a row of this file already in the database gets these columns
//                    while they are empty (NULL, blank or zero)
//   rif C=TAB        the column names a row of TAB (0 names none): written only while
//                    that row is there and, when this file states it, is this file's
//   figlia TAB C     the rows belong to the row of TAB whose key is in C; a parent
//                    of this file gets them (in order) while it has none
//   generatore G     the generator moves past the largest key
//   numeratore N C   the NUMERATORI row N moves past the largest value of C
//   programma "SQL"  rows the program writes itself (migrations, registries): never
//                    the firm's own
//
// Kinds of row and their guards. No row is ever overwritten: a row of this file
// already in the database only gets its empty `completa` columns.
//   '|'  day-one row: written only while the table holds none of the firm's own rows
//        (rows neither of this file nor of the program), so a firm's own chart,
//        causals or names never get the template's mixed in. A row of an earlier
//        version is written only while the table holds none of this file's rows
//        either: a company that had that set and deleted a row does not get it back.
//   '!'  a row the program names by its key (a causal, an account, a document name
//        a routine or a setting uses): written whenever its key is free.
//   '='  a row the schema or the ladder writes elsewhere, stated again so that the
//        file reads whole: never written here, only completed.
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace zelvora {

class ErroreDatiRiferimento : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

enum class TTipoRiga { Iniziale, Nominata, Altrove };  // '|', '!', '='

struct TRigaRiferimento {
    std::vector<std::optional<std::string>> valori;  // one per column; nullopt = NULL
    TTipoRiga tipo = TTipoRiga::Iniziale;
    int versione = 0;                                // 0: the version applying the file
    int riga = 0;                                    // line in the source
};

struct TRiferimentoColonna {
    std::string colonna, tabella;
};

struct TTabellaRiferimento {
    std::string nome;
    std::vector<std::string> colonne;
    std::vector<std::string> chiave, unico, completa;
    std::string se;
    std::vector<TRiferimentoColonna> rif;
    std::string padre, colonnaPadre;
    std::string generatore;
    std::string numeratore, colonnaNumeratore;
    std::string programma;
    std::vector<TRigaRiferimento> righe;
    int riga = 0;

    // Index of a column, -1 when the table does not list it.
    int Colonna(std::string_view nome) const;
    // The value of a column in a row (nullopt: NULL or not listed).
    std::optional<std::string> Valore(const TRigaRiferimento& r, std::string_view colonna) const;
};

// Parses a reference-data source; `nome` names it in error messages ("file:line: ...").
std::vector<TTabellaRiferimento> LeggiDatiRiferimento(std::string_view testo, std::string_view nome = "source");

// The statements that give a database the rows it lacks, applied by the ladder at
// `versione`: one EXECUTE BLOCK per table, in the order of the source.
std::vector<std::string> IstruzioniRiferimento(const std::vector<TTabellaRiferimento>& tabelle, int versione);

// The table of that name, or null.
const TTabellaRiferimento* TrovaTabella(const std::vector<TTabellaRiferimento>& tabelle, std::string_view nome);

}  // namespace zelvora
