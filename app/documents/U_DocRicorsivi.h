#pragma once
// Recurring documents: a named definition ties a document template to a cadence and
// a day, and lists the customers it applies to, each with a period of validity and
// an optional revocation. Only stored: producing the documents is not part of it.
#include <string>
#include <vector>

#include "app/records/U_Tipi_Per_Rec.h"
#include "platform/core/Currency.h"

namespace zelvora {

struct TDocRicorsivo {
    int ID_RICO_DOC = 0;
    std::string RICO_DOC;
    int ID_TMPL_DOC = 0;
    int PERIODO = 0;  // 1 .. 7, see Cadenze()
    int GIORNO = 0;
};

// A customer of a definition, with the customer's columns shown beside it (never written).
struct TClienteRicorsivo {
    int ID_RICO_CCC = 0, ID_RICO_DOC = 0, ID_CLI = 0;
    TDataNull DAL, AL;
    int REVOCA = 0;
    TDataNull DATA_REVOCA;
    std::string RAG, CHAR1, CHAR2, CHAR3;
    TDataNull DATA1, DATA2;
    zel::Currency NUMERIC1;
};

// "Settimanale", "Mensile", ... by PERIODO (index 0 is empty).
const std::vector<std::string>& Cadenze();

std::vector<TDocRicorsivo> DocumentiRicorsivi(TSQLConnection& Dati);
// Inserts (key 0: a new one from ID_RICO_DOC) or updates by key; the key.
int SalvaDocRicorsivo(TSQLConnection& Dati, TDocRicorsivo& d);
// The definition with its customers.
void CancellaDocRicorsivo(TSQLConnection& Dati, int ID_RICO_DOC);
std::vector<TClienteRicorsivo> ClientiRicorsivi(TSQLConnection& Dati, int ID_RICO_DOC);
// Inserts (key 0: a new one from ID_RICO_CCC) or updates by key its own columns; the key.
int SalvaClienteRicorsivo(TSQLConnection& Dati, TClienteRicorsivo& c);
void CancellaClienteRicorsivo(TSQLConnection& Dati, int ID_RICO_CCC);

}  // namespace zelvora
