#pragma once
// The bank-receipts (RiBa) file of the CBI standard: fixed records of 120
// characters in CP1252, lines ended by CR LF: a header "IB", seven records per
// receipt (14, 20, 30, 40, 50, 51, 70) and a trailer "EF". With grouping, the
// consecutive bills of one debtor and due date make one receipt.
//
// Every value is cut to its field, so a line is always 120 characters. A receipt
// the bank would reject (negative total, debtor without tax code, without a
// five-digit postcode or without its bank's ABI and CAB) stops the whole file
// before anything is written: ERiba carries one line per problem.
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/records/U_Tipi_Per_Rec.h"
#include "platform/core/Currency.h"
#include "platform/core/DateTime.h"

namespace zelvora {

class ERiba : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A ticked bill: a customer due date as P_RIBA lists it.
struct TEffettoRiba {
    int ID_SCADFA = 0;
    zel::TDateTime SCAD;
    zel::Currency IMPOR;
    std::string NDOC;
    std::optional<zel::TDateTime> DATDOC;
    int ID_CHI = 0;
    std::string ABI, CAB;  // the customer's bank
    std::string RAG, INDI, CAP, LOCALITA, PROV, CFIS;
};

// The company bank that receives the file.
struct TBancaRiba {
    std::string ABI, CAB, CCORR;
};

// The creditor, from the company record, with the bank and SIA code last used.
struct TAziendaRiba {
    std::string RAG_SOC, INDIRIZZO, CAP, PROV, STATO, PIVA;
    std::string BANCA_RIBA, COD_SIA;
};

struct TOpzioniRiba {
    std::string SIA;
    bool Raggruppamento = true;
    bool RichiestaEsito = false;
    zel::TDateTime Creazione;  // the file's date
};

struct TFileRiba {
    std::vector<std::string> Righe;  // CP1252, 120 characters each
    std::vector<int> Presentati;     // ID_SCADFA of the bills in the file, in order
    int Ricevute = 0;
    std::int64_t TotaleCentesimi = 0;
    // Warnings that do not stop the file (the company bank without ABI or CAB).
    std::vector<std::string> Avvisi;
};

// ---- the bills list (P_RIBA) --------------------------------------------------

// A customer due date collected by bank receipt: to do while ID_BAN is 0,
// presented once it holds the bank, parked out of the list with -1.
struct TRigaEffetto {
    TEffettoRiba E;
    int ID_BAN = 0, TESTBAN = 0;
    std::string PAGAME, BANCA;
};
// The customer's bank has both codes a receipt needs (ABI and CAB, up to 5 digits).
bool BancaClienteCompleta(const std::string& ABI, const std::string& CAB);
// By due date and customer name; `tutte` false: only those to do.
std::vector<TRigaEffetto> EffettiRiba(const TAmbienteRecord& amb, bool tutte);
// A bill back to do (0) or parked (-1: "Elimina", never a bank's key).
void ImpostaBancaEffetto(const TAmbienteRecord& amb, int ID_SCADFA, int ID_BAN);
// The bills put in a file, presented to bank ID_BAN, in one transaction.
void SegnaPresentati(const TAmbienteRecord& amb, int ID_BAN, const std::vector<int>& ID_SCADFA);

// A bank of the company (BAN rows not deleted).
struct TBancaAzienda {
    int ID_BAN = 0;
    std::string AGE;
    TBancaRiba Codici;
};
std::vector<TBancaAzienda> BancheAzienda(const TAmbienteRecord& amb);

// The file for the ticked bills, in list order (due date, customer name).
TFileRiba CreaFileRiba(const std::vector<TEffettoRiba>& effetti, const TBancaRiba& banca, const TAziendaRiba& azienda,
                       const TOpzioniRiba& opzioni);

// The file's bytes: every record followed by CR LF.
std::string TestoFileRiba(const TFileRiba& f);

}  // namespace zelvora
