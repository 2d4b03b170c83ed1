#pragma once
// The ladder's steps as data: a readable step table (schema/scala/*.zelscala)
// whose plain statements run as written, and whose objects (tables, columns,
// indexes, generators, domains, views, procedures, triggers) are taken from the
// schema sources, so that the ladder and the schema at 313 cannot drift apart.
//
// Step table format (a line starting with '#' is a comment):
//
//   @passo 5                         opens step 5 (its success flag is armed)
//   @bloccante [testo]               opens a blocking unit; a failure shows `testo`
//   @tollerata [testo]               opens a tolerated unit
//   @bloccante !istruzione           a failure shows the error, then the statement
//   @bloccante !unica                ... both in one box, on two lines
//   @bloccante !prefisso <testo>     ... <testo> before the error, then the statement
//   @se manca|esiste <Tipo> a [b]    guard of the next action, several all hold (Tipo: tabella,
//                                    campo, indice, generatore, procedura,
//                                    trigger, dominio, vista)
//   @sql                             the lines up to the next '@' line: one statement
//   @righe                           the lines up to the next '@': one statement each,
//                                    blank lines skipped, data statements in one
//                                    transaction
//   @crea NOME [NOME...]             objects from the sources: tables, indexes,
//                                    generators, domains, exceptions only when missing;
//                                    views, procedures, triggers created or altered
//   @colonna TAB COL [COL...]        columns from the sources, each when missing
//   @elimina <Tipo> NOME [COL]       drops an object (a column: TAB COL) when present
//   @rinomina TAB VECCHIA NUOVA      renames a column when the old name is there
//   @dati TAB                        the table's rows of the sources, replacing its rows
//   @codice NOME                     a routine of the engine (ConvertiLogico8, ...)
//
// A step without any unit line gets one blocking, silent unit.
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "app/admin/U_FAggDB.h"

namespace zelvora {

class ErroreScala : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The objects of the schema sources by name.
class TSorgentiSchema {
public:
    enum class Tipo { Tabella, Vista, Procedura, Trigger, Generatore, Indice, Dominio, Eccezione, Altro };
    struct Oggetto {
        Tipo tipo = Tipo::Altro;
        std::string nome, tabella, sql;  // tabella: of an index or a trigger
    };

    explicit TSorgentiSchema(std::string_view testo);
    // The object of that name; an index and a trigger may share one, and then
    // Tutti gives both (the table's index first, as the sources list them).
    const Oggetto* Trova(std::string_view nome) const;
    std::vector<const Oggetto*> Tutti(std::string_view nome) const;
    // The definition of a column as written in its table's CREATE TABLE, or empty.
    std::string Colonna(std::string_view tabella, std::string_view colonna) const;
    // The INSERT statements of a table's rows in the sources.
    const std::vector<std::string>& Righe(std::string_view tabella) const;
    // Every statement of the sources in order, for tools that derive other scripts.
    const std::vector<std::string>& Istruzioni() const { return istruzioni_; }
    // The name a CREATE statement defines and its kind.
    static Oggetto Analizza(const std::string& sql);
    // The column definitions of a CREATE TABLE, name -> text; with `vincoli` also
    // its table constraints, each with an empty name.
    static std::vector<std::pair<std::string, std::string>> Colonne(const std::string& createTable, bool vincoli = false);

private:
    std::vector<std::string> istruzioni_;
    std::map<std::string, Oggetto, std::less<>> oggetti_;
    std::multimap<std::string, Oggetto, std::less<>> omonimi_;  // every object, in source order
    std::map<std::string, std::vector<std::string>, std::less<>> dati_;
};

struct TAzioneScala {
    enum class Tipo { Sql, Righe, Crea, Colonna, Elimina, Codice, Rinomina, Dati };
    Tipo tipo = Tipo::Sql;
    std::vector<std::string> argomenti;  // names (Crea, Colonna, Elimina, Codice)
    std::string sql;                     // Sql
    std::vector<std::string> righe;      // Righe
    // guards, all to hold: "manca" or "esiste", then Tipo and names
    std::vector<std::vector<std::string>> guardie;
    int riga = 0;                        // of the source, for messages
};

struct TUnitaScala {
    bool bloccante = true;
    TSegnalazione segnalazione;
    std::vector<TAzioneScala> azioni;
};

struct TPassoScala {
    int numero = 0;
    std::vector<TUnitaScala> unita;
};

// Parses a step table; `nome` names it in error messages.
std::vector<TPassoScala> LeggiScala(std::string_view testo, std::string_view nome = "scala");

// A routine of the engine that a step names with @codice.
using CCodiceScala = std::function<void(TFAggDB& db)>;

// Registers every step of `passi` in `scala`. Objects are looked up in `sorgenti`
// when the step runs; a name that the sources lack raises at registration.
void RegistraScala(TScalaAgg& scala, const std::vector<TPassoScala>& passi, std::shared_ptr<const TSorgentiSchema> sorgenti,
                   std::map<std::string, CCodiceScala, std::less<>> codici);

// The compiled-in texts: the step table and the schema sources at 313.
std::string_view TestoScala();
std::string_view TestoSorgentiSchema();

}  // namespace zelvora
