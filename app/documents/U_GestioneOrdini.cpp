/*
 * Gives the column lists for showing the two tables of an order file and loads both tables whole,
 * turning a database failure along the way into one exception.
 */
#include "app/documents/U_GestioneOrdini.h"

#include "platform/db/Sqlite.h"

namespace zelvora {

const std::vector<std::string>& ColonneOrdini() {
    static const std::vector<std::string> c{"ID_ORD", "ID_CLI", "CLIENTE", "NOTE", "DATA", "NUM", "TOT"};
    return c;
}

const std::vector<std::string>& ColonneRigheOrdine() {
    static const std::vector<std::string> c{"ID_ORDDET", "ID_ORD", "ID_AAA", "DES", "CODA", "CODN", "QUAN", "PREZZO", "IMP"};
    return c;
}

EFileOrdine::EFileOrdine() : std::runtime_error("Il file selezionato non è un ordine per Zelvora") {}

TFileOrdine ApriFileOrdine(const std::string& percorso) {
    try {
        // Read-only: looking at an order must never change it (nor create an empty file).
        zel::db::SqliteDatabase db(percorso, zel::db::SqliteOpen::ReadOnly);
        return TFileOrdine{db.Query("Select * From ORD"), db.Query("Select * From ORDDET")};
    } catch (const zel::db::DbError&) {
        // The database's own reason is dropped here; an exception that is not a DbError passes
        // through unchanged.
        throw EFileOrdine();
    }
}

}  // namespace zelvora
