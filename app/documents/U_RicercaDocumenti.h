#pragma once
// Finding sales documents by any combination of head and row criteria, and the
// goods destinations of a customer by the start of one of their columns.
#include <optional>
#include <string>
#include <vector>

#include "app/records/U_Tipi_Per_Rec.h"

namespace zelvora {

// Each criterion left empty (0 or "") imposes nothing.
struct TFiltroDocumenti {
    int NUMDOC = 0;
    std::string ALFADOC;
    TDataNull DATDOC;
    int ID_CLI = 0, ID_AGE = 0, ID_NOMEDOC = 0, ID_TIPODOC = 0;
    std::string COMM;  // text of a free row (upper-cased, 50 characters)
    int ID_DES = 0, ID_LOTTO = 0, ID_AAA = 0, ID_NUM = 0;
    int NUMORD = 0;
    std::string ALFAORD;
    TDataNull DATORD;
    TDataNull DAL, AL;  // a window of document dates (either end may be open)
};

// True when the filter names no document criterion (the date window aside).
bool FiltroVuoto(const TFiltroDocumenti& f);

struct TDocumentoTrovato {
    int ID_DOC = 0, ID_DES = 0, NUMDOC = 0, NUMORD = 0, NUMDOC_DIFF = 0;
    std::string ALFADOC, CLIENTE, AGENTE, NOMEDOC, TIPODOC, ALFAORD, NOMEDOC_DIFF, ALFADOC_DIFF;
    TDataNull DATDOC, DATORD, DATDOC_DIFF;
    zel::Currency TOTALEFATTURA;
    std::string DES_RAG, DES_INDI, DES_CAP, DES_NAZIONE, DES_PROV, DES_LOCALITA;
};

// Newest date first, then highest number; each document once. `quanti` above 0
// reads one page: that many documents after the first `salta` of the same order
// (the order runs along an index, so a page costs the same however many documents
// the company holds).
std::vector<TDocumentoTrovato> CercaDocumenti(const TAmbienteRecord& amb, const TFiltroDocumenti& f, int salta = 0,
                                              int quanti = 0);

// The columns a destination can be searched by, as the chooser names them.
struct TCampoDestinazione {
    const char* Etichetta;
    const char* Colonna;
};
const std::vector<TCampoDestinazione>& CampiDestinazione();

struct TDestinazioneTrovata {
    int ID_DES = 0;
    std::string RAG, LOCALITA, INDI, CAP, NAZIONE, PROV;
};
// The customer's destinations whose `colonna` (one of CampiDestinazione) begins
// with `testo`, "*" standing for any run of characters; case is ignored.
std::vector<TDestinazioneTrovata> CercaDestinazioni(const TAmbienteRecord& amb, int ID_CLI, const std::string& colonna,
                                                    const std::string& testo);
// The three lines a destination filter shows: name, address, then postcode,
// locality, province and country.
std::string TestoDestinazione(const TDestinazioneTrovata& d);

}  // namespace zelvora
