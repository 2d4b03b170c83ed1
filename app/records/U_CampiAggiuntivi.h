#pragma once
// The user's own fields of nine kinds of records: columns of the records'
// extension tables ("_AGG"), listed from the schema, added (with an index, the
// long notes excepted), relabelled and dropped at once with DDL. A column's label
// is its description in the schema.
#include <string>
#include <vector>

#include "app/records/U_Tipi_Per_Rec.h"

namespace zelvora {

struct TTabellaAggiuntiva {
    std::string Entita;   // "AAA", "CCC", ...
    std::string Tabella;  // its extension table, "AAA_AGG"
    std::string Chiave;   // the main row's key, "ID_AAA"
    std::string Pk;       // the extension's own key, "ID_AAA_AGG"
    std::string Caption;  // of the window
};
// The entity's extension table; nullptr for an unknown name.
const TTabellaAggiuntiva* TabellaAggiuntiva(const std::string& entita);

// 1 existing and unchanged, 2 existing with a changed label, 3 new.
struct TCampoAggiuntivo {
    std::string Nome, Etichetta;
    std::string Tipo = "VARCHAR";  // VARCHAR or a domain: CONTATORE, EURO2, EURO5, QUAN, DATA, LOGIC, NOTE
    int L = 10;                    // VARCHAR only
    int Stato = 3;
};
// The types offered, value and caption.
const std::vector<std::pair<std::string, std::string>>& TipiCampoAggiuntivo();

// The extension table's columns but its two keys, in their order.
std::vector<TCampoAggiuntivo> LeggiCampiAggiuntivi(TSQLConnection& dati, const TTabellaAggiuntiva& t);

// Why a new column cannot be named so ("" when it can): a plain identifier
// (a letter, then letters, digits, underscores) short enough for the column and
// its index name to fit the database's 31 characters.
std::string NomeCampoNonValido(const TTabellaAggiuntiva& t, const std::string& nome);

// The column definition of a type: " VARCHAR(15)", " EURO2" ...; "" for an unknown type.
std::string DefinizioneCampo(const std::string& tipo, int l);

// Adds the new columns (with their index) and writes the labels of the new and
// relabelled ones, in order, each statement committed as it runs; a failure stops
// with ERecord naming the statement, what ran stays. The rows applied become state 1.
void ApplicaCampiAggiuntivi(TSQLConnection& dati, const TTabellaAggiuntiva& t, std::vector<TCampoAggiuntivo>& campi);

// Drops the column's index (when it has one), then the column; ERecord with the
// window's message ("Impossibile cancellare l'indice: ..." / "Impossibile cancellare il campo: ...").
void CancellaCampoAggiuntivo(TSQLConnection& dati, const TTabellaAggiuntiva& t, const std::string& nome);

// The warning after applying for the four registries ("" for the others).
std::string AvvisoCampiAggiuntivi(const std::string& entita);

}  // namespace zelvora
