#pragma once
// The retail network's customer photos: every file of a folder is named by a
// customer's loyalty code; it is moved into the company's picture folder and
// becomes that customer's FOTO. A code no customer has yet becomes a new customer
// filled from the loyalty service's data (CardGet, then ClienteGet); a code the
// service does not know is marked and its file left where it is.
//
// Files are taken in name order, sub-folders skipped. A database or service
// error ends the import: the rows done so far stay, and so do their moved files.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/pos/U_SPServiceSoap.h"
#include "app/records/U_Tipi_Per_Rec.h"

namespace zelvora {

struct TRigaFotoVerdalia {
    int ID_CLI = 0;
    std::string Img, COD_CLI, RAG, Risultato;
};

// The service's customer of a loyalty code: card number = characters 5 to 13 of
// the code; nothing when the card or the customer is not accepted.
using TCercaClienteServizio = std::function<std::optional<ClienteInfoType>(const std::string& tessera)>;
TCercaClienteServizio ClienteServizioSoap(TIndirizziShoppingPlus indirizzi, rShoppingPlus recSP);

// `cartella`: the source folder; `cartellaImmagini`: the company's picture folder.
// `righe` grows one row per file as the import goes (kept when an error is raised).
void ImportaFotoVerdalia(const TAmbienteRecord& amb, const std::string& cartella, const std::string& cartellaImmagini,
                         const TCercaClienteServizio& servizio, std::vector<TRigaFotoVerdalia>& righe);

// "Verdalia.ini" in the program folder: [GENERAL] pathFoto (default "C:\").
std::string LeggiCartellaFotoVerdalia(const std::string& cartellaProgramma);
void ScriviCartellaFotoVerdalia(const std::string& cartellaProgramma, const std::string& cartella);

}  // namespace zelvora
