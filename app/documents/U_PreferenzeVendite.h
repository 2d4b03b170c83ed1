#pragma once
// What the sales preferences window does without the window: the small registries
// the document editor uses (transport reasons, invoice expenses, credits and debits,
// professionals' contributions, carriage terms), each posted row written at once,
// and the maintenance of the document tables.
#include <functional>
#include <string>
#include <vector>

#include "app/records/U_Tipi_Per_Rec.h"
#include "platform/core/Currency.h"
#include "platform/db/Dataset.h"

namespace zelvora {

// ---- registries

enum class TRegistroVendite { CausaliTrasporto, SpeseFattura, AccreditiAddebiti, RivalsaCassa, Porto };

// One registry as a cached list: a posted row is written before the post
// completes (a new one gets its key from the table's procedure), a deleted one is
// deleted at once. A changed account code (CCO) brings its description; an empty
// one clears it. Registries that only edit refuse new rows and deletions.
class TRegistro {
public:
    TRegistro(const TAmbienteRecord& amb, TRegistroVendite tipo);
    TRegistro(const TRegistro&) = delete;
    TRegistro& operator=(const TRegistro&) = delete;

    void Apri();
    zel::db::Dataset& Dati() { return ds_; }
    bool Aggiunge() const;  // new rows allowed
    bool Cancella() const;  // deletions allowed
    // Called after each write (the editor's lists read again).
    std::function<void()> DopoScrittura;

private:
    void Scrivi(zel::db::Dataset& d);
    TAmbienteRecord amb_;
    TRegistroVendite tipo_;
    zel::db::Dataset ds_;
};

// The code lists of the credits and debits grid (FatturaPA 1.2): payment reasons,
// withholding kinds and pension funds, as "code - description" lines (an empty
// first line where a blank is allowed).
const std::vector<std::string>& CausaliPagamentoFE();
const std::vector<std::string>& TipiRitenutaFE();
const std::vector<std::string>& TipiCassaFE();

// The VAT codes a company may take as its default: those past the built-in ones
// (ID_IVA greater than 6), not withdrawn.
zel::db::Dataset CodiciIvaDefault(const TAmbienteRecord& amb);

// ---- maintenance

struct TDocumentoSenzaRighe {
    int ID_DOC = 0;
    std::string NOMEDOC;
    TDataNull DATDOC;
    int NUMDOC = 0;
    std::string ALFADOC;
    zel::Currency TOTALEDAPAGARE;
};
// Heads with no row, deferred invoices (type 10) excepted.
std::vector<TDocumentoSenzaRighe> DocumentiSenzaRighe(const TAmbienteRecord& amb);

struct TEsitoSenzaRighe {
    int Cancellati = 0;
    std::vector<int> Saltati;  // posted to the journal or sent to the SdI: kept
};
// Deletes, in one transaction, the heads still without rows that are neither
// posted nor sent as e-invoices.
TEsitoSenzaRighe CancellaDocumentiSenzaRighe(const TAmbienteRecord& amb);

// Deletes the rows whose head is missing, except rows a deferred invoice holds
// through ID_FATT. Returns the rows deleted.
int CancellaRigheOrfane(const TAmbienteRecord& amb);

// The head of every row whose amount differs from price x quantity less its
// discount (one entry per wrong row). Prices round to `decimali` (the company's
// amount decimals), to 2 on cash-register documents (type 11).
std::vector<int> ControlloTotaliRighe(const TAmbienteRecord& amb, int decimali);
// "Totali righe OK!" or the keys joined by commas.
std::string TestoControlloTotali(const std::vector<int>& errati);

// Numbers the rows of every document again 1, 2, 3 ... (ORDINA_DOCMAST).
void OrdinamentoDefaultVendita(const TAmbienteRecord& amb);

}  // namespace zelvora
