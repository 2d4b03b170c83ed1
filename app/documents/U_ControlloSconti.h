#pragma once
// The deferred invoices whose customer discount may have been applied twice
// (the view CONTROLLO_SCONTI: rows already discounted by the customer's rate and
// a head discount on top), and their release once the user has checked one.
#include <optional>
#include <string>
#include <vector>

#include "app/records/U_Tipi_Per_Rec.h"
#include "platform/core/Currency.h"
#include "platform/core/DateTime.h"

namespace zelvora {

// One row of CONTROLLO_SCONTI.
struct TFatturaSconti {
    int ID_DOC = 0;
    int NUMDOC = 0;
    std::optional<zel::TDateTime> DATDOC;
    int SCONTO_CLI_TIPO = 0;
    std::string SCONTO_CLI;
    zel::Currency SCONTO_CLI_C;  // 3 decimals
    zel::Currency SCONTOC;
    std::string SCONTO;
    zel::Currency TOTSCONTO;
    int PROBLEMA = 0;
    zel::Currency SCONTOCAL;  // 3 decimals
};

// Every row of the view, by date and number.
std::vector<TFatturaSconti> FattureDaControllare(const TAmbienteRecord& amb);

// The question asked before an invoice is taken as correct.
std::string DomandaFatturaCorretta(const TFatturaSconti& f);

// Marks the invoice correct (CP 99), which takes it out of the view for good.
// A database failure raises and leaves the invoice as it was.
void ConsideraCorretta(const TAmbienteRecord& amb, int ID_DOC);

}  // namespace zelvora
