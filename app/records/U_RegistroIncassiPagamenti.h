#pragma once
// The register of collections (customers) and payments (suppliers) of
// simplified accounting: the instalments of the due-date ledger and their
// "exclude from the register" flag.
#include <string>
#include <vector>

#include "app/records/U_Tipi_Per_Rec.h"

namespace zelvora {

struct TRataRegistro {
    int ID_SCADFA = 0;
    std::string NDOC, SOGGETTO, DERIVATA;
    TDataNull DATDOC, SCAD, PN_DATAREG;
    zel::Currency IMPOR;
    int NPROT = 0, PN_NREG = 0, PAGATO = 0, ESCLUDI_SEMP = 0;
};

// cf 0: customers' collections; 1: suppliers' payments.
std::vector<TRataRegistro> RateRegistro(TSQLConnection& Dati, int cf);
// The ledger's instalments of one kind, paid (1) or not (0): with `anniPrecedenti`
// only those carried over from the documents of earlier years, otherwise only
// those of this year's documents.
std::vector<TRataRegistro> RateScadenziario(TSQLConnection& Dati, int cf, int pagato, bool anniPrecedenti);
// Sets the flag of the instalments `ids`, in one transaction.
void EscludiRate(TSQLConnection& Dati, const std::vector<int>& ids, bool escludi);
// The instalments among `rate` whose document is dated before `inizio`.
std::vector<int> RateAnniPrecedenti(const std::vector<TRataRegistro>& rate, zel::TDateTime inizio);

// The other income components of the register (ALTRI_COMPONENTI_REDDITO).
struct TAltroComponente {
    int ID_ACR = 0;          // 0: not yet posted
    std::string MODALITA;    // "A" active, "P" passive
    TDataNull DATA;
    std::string DESCRIZIONE;
    zel::Currency CIFRA;
};
// The rows of one kind, by date.
std::vector<TAltroComponente> AltriComponenti(TSQLConnection& Dati, const std::string& modalita);
// Posts one row in a transaction of its own: a new row draws its key (ID_ACR)
// first. The key reaches `r` only once committed, so a failed post can be
// corrected and posted again. Database errors reach the caller.
void SalvaAltroComponente(TSQLConnection& Dati, TAltroComponente& r);
void EliminaAltroComponente(TSQLConnection& Dati, int ID_ACR);

}  // namespace zelvora
