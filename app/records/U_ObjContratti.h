#pragma once
// Contracts with a customer or a supplier (CONTRATTI): the lookup of one contract
// with its text, a subject's contracts, the save, the delete (refused while a
// journal entry names the contract), and the assignment of a contract to many
// journal entries at once.
#include <string>
#include <vector>

#include "app/records/U_Tipi_Per_Rec.h"

namespace zelvora {

struct TContratto {
    int ID_CONTRATTI = 0;
    std::string CONTRATTO, NUMERO, NOTE;
    TDataNull DATA;
    int ID_CLI = 0, ID_FOR = 0, TERMINATO = 0;
};

class TDbContratti {
public:
    TDbContratti(TSQLConnection& Dati, int id);
    const TContratto& Dati() const { return c_; }
    // "N° - " + number + " Del: " + date + " - " + description.
    const std::string& CONTRATTOTXT() const { return txt_; }

private:
    TContratto c_;
    std::string txt_;
};

// The contracts of a customer (idCli > 0) or of a supplier.
std::vector<TContratto> ContrattiDi(TSQLConnection& Dati, int idCli, int idFor);
// Inserts (key 0) or updates; the key.
int SalvaContratto(TSQLConnection& Dati, TContratto c);
// False (and nothing deleted) when a journal entry names the contract.
bool CancellaContratto(TSQLConnection& Dati, int id);
// The journal entries of a VAT register for the contract assignment: subject kind
// (-1 all, 0 customers, 1 suppliers), contract filter (0 all, 1 with, 2 without),
// and a customer or supplier when above 0.
struct TRegistrazioneContratto {
    int ID_PN = 0, ID_CONTRATTI = 0;
    std::string CAUSALE, NDOC, SOGGETTO;
    TDataNull DATDOC;
    zel::Currency TOTOP;
};
std::vector<TRegistrazioneContratto> RegistrazioniPerContratti(TSQLConnection& Dati, int tsogg, int contratti, int idCli,
                                                                 int idFor);

// Sets the contract (0: none) of the journal entries `idPn`, in one transaction.
void AssegnaContratto(TSQLConnection& Dati, const std::vector<int>& idPn, int idContratto);

}  // namespace zelvora
