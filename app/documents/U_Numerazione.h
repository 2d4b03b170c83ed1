#pragma once
// The numbering series of the sales documents as the checking windows see them:
// one series with the names sharing it, its gaps and duplicates in the fiscal
// year, and across every series the numbers given twice and the missing ones.
#include <string>
#include <string_view>
#include <vector>

#include "app/records/U_Tipi_Per_Rec.h"
#include "platform/db/Statement.h"

namespace zelvora {

// The fiscal year's first and last day as the company stores them (unset: unknown).
struct TEsercizio {
    TDataNull Inizio, Fine;
};
TEsercizio EsercizioAzienda(const TAmbienteRecord& amb);

struct TNumeratore {
    int ID_NOMEDOC = 0, ID_TIPODOC = 0, ID_NUM = 0;
    std::string TIPODOC, NOMEDOC, NOME, CAR;
    int NUM = 0;
    std::string Suggerito;  // "(8)"; "()" without documents in the year
    std::vector<std::string> Condivisi, Buchi, Doppi;
};

// The series of a document name checked over the fiscal year; ID_NUM 0 when the
// name has no series.
TNumeratore CaricaNumeratore(const TAmbienteRecord& amb, int ID_NOMEDOC, const TEsercizio& es);
// The series' next number, written at once.
void SalvaNumeratore(const TAmbienteRecord& amb, int ID_NUM, int NUM);

struct TSerieNumerazione {
    int ID_NUM = 0;
    std::string NOME;
    int NUM = 0;
};
std::vector<TSerieNumerazione> SerieNumerazione(const TAmbienteRecord& amb);

// Numbers of a series given to more than one document, of any date.
struct TDoppio {
    int NUMDOC = 0;
    int Conteggio = 0;
};
std::vector<TDoppio> DoppiSerie(const TAmbienteRecord& amb, int ID_NUM);
struct TDocumentoDoppio {
    std::string NOMEDOC;
    int NUMDOC = 0;
    TDataNull DATDOC;
    int ID_DOC = 0;
};
std::vector<TDocumentoDoppio> DocumentiDoppio(const TAmbienteRecord& amb, int ID_NUM, int NUMDOC);

// The numbers missing from every series in the fiscal year.
struct TBuco {
    int ID_NUM = 0;
    int NUM = 0;
};
std::vector<TBuco> CercaBuchi(const TAmbienteRecord& amb, const TEsercizio& es);

// A new document's definitive number, inside the transaction that writes the
// document (the series row stays locked to its commit): the series' next number,
// past the numbers of that series and year already given (DOCMAST_NUMERI).
int PrendiNumeroSerie(zel::db::Transaction& tr, int ID_NOMEDOC, int ID_NUM, int anno);
// Whether the number of the series is already given in that year to a document
// other than ID_DOC (a definitive one of the series, or one the register holds).
bool NumeroSerieUsato(zel::db::Transaction& tr, int ID_NUM, int anno, int NUMDOC, int ID_DOC = 0);
// The condition NumeroSerieUsato reads, on the number `numero` (a parameter or a
// column of the statement that holds it), with the parameters it sets.
std::string CondizioneNumeroUsato(std::string_view numero);
void ParametriNumeroUsato(zel::db::Statement& s, int ID_NUM, int anno, int ID_DOC);
// Invoices are numbered in the order of their dates: the kinds that must be
// (accompanying, immediate and deferred invoices, credit notes, fee invoices,
// fiscal receipts).
bool NumeroSegueData(int ID_TIPODOC);
// Why number NUMDOC of the series, dated DATDOC, is out of its dates' order (empty
// when it is not): the series' document with the next lower number of that year
// is dated later, or the one with the next higher number earlier. Test documents
// and ID_DOC itself are left out.
std::string MotivoNumeroFuoriData(zel::db::Transaction& tr, int ID_NUM, int NUMDOC, zel::TDateTime DATDOC, int ID_DOC = 0);
// The dates of the neighbours MotivoNumeroFuoriData reads (the next lower number,
// the next higher) as two columns of a statement that holds `numero`, on the
// parameters ParametriNumeroUsato sets: a save reads them with its number.
std::string DateViciniNumero(std::string_view numero);
// Records the number given to the document: a second document with the same
// number of the series and year is refused by the database.
void RegistraNumeroSerie(zel::db::Transaction& tr, int ID_NUM, int anno, int NUMDOC, int ID_DOC);

}  // namespace zelvora
