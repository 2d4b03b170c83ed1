#pragma once
// The copy between this company database and another installation's one (a
// branch, a shop, a portable): the other database's documents of one document
// name come here, each at most once; customers, items, price lists, counters,
// open customer due dates and the stock of one warehouse go there. Every run
// writes each database in one transaction: it is done whole or not at all.
#include <functional>
#include <string>
#include <vector>

#include "app/records/U_Tipi_Per_Rec.h"
#include "platform/core/Currency.h"
#include "platform/db/Connection.h"

namespace zelvora {

// One row of SYNC_EXT: another database this company exchanges data with.
struct TAltroZelvora {
    int ID_SYNC_EXT = 0;  // 0: not saved yet
    std::string ALIAS, DB = "Az1Dati", COMPUTER;
    int ID_NOMEDOC = 0, ID_M = 0;
    TDataNull DATA_SYNC;
};

struct TRigaEsterna {
    int ID_DOCDET = 0;
    std::string articolo;
    zel::Currency QUANTITA, QLORDA;
    bool IMPORTA = false;
};

struct TTestaEsterna {
    int ID_DOC = 0, ID_NOMEDOC = 0, NUMDOC = 0;
    int ID_CLI = 0;     // the customer in the other database
    int ID_CLI_IN = 0;  // the same customer here; 0: copied here by the import
    std::string ALFADOC, NOMEDOC, CLIENTE, PIVA, CFIS;
    TDataNull DATDOC;
    bool DOPPIO = false;  // already imported
    bool IMPORTA = false;
    std::vector<TRigaEsterna> Righe;
    std::string Numero() const { return std::to_string(NUMDOC) + " " + ALFADOC; }
    bool newCLI() const { return ID_CLI_IN != ID_CLI; }
};

class TdmTrasferimentoDati {
public:
    using CAvanzamento = std::function<void(const std::string&)>;
    explicit TdmTrasferimentoDati(const TAmbienteRecord& amb);

    // SYNC_EXT, edited row by row (each change written at once).
    std::vector<TAltroZelvora> Altri();
    int SalvaAltro(const TAltroZelvora& a);  // returns the row's key
    void EliminaAltro(int id);

    // Opens the other database of a SYNC_EXT row with this connection's user and
    // lists its documents. Failures are shown and leave it disconnected.
    bool CollegaZelvora(int id);
    void DisconnettiEXT();
    bool Connesso() const { return altro_.IsOpen(); }
    const TAltroZelvora& Corrente() const { return corrente_; }

    // Reads the other database's documents again, marking those already here
    // and matching their customers (nothing is written by the listing).
    void DDT();
    const std::vector<TTestaEsterna>& Docmast() const { return teste_; }
    // An imported document cannot be ticked; its lines follow the head.
    void SpuntaTesta(std::size_t i, bool importa);
    void SpuntaTutte(bool importa);

    // The ticked documents with all their lines, and the customers they need,
    // copied here in one transaction. Returns the documents copied; throws on failure.
    int ImportaDocumenti();
    // Due dates, items and price lists, stock, customers and banks, counters
    // written to the other database in one transaction, `passo` told before each
    // step; the key generators follow. Warnings of steps the other database
    // refused without harm are returned. Throws on failure (nothing written).
    std::vector<std::string> Sincronizza(const CAvanzamento& passo = {});
    // DATA_SYNC of the current row = now.
    void SyncData();

private:
    int CopiaClienteEsterno(zel::db::Transaction& qui, zel::db::Transaction& la, int idCli);
    TAmbienteRecord amb_;
    zel::db::Connection altro_;
    TAltroZelvora corrente_;
    std::vector<TTestaEsterna> teste_;
};

}  // namespace zelvora
