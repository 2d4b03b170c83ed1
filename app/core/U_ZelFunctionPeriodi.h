#pragma once
// Fiscal-year periods, small date routines and country names of the utility
// object. The period table offers each month, each quarter, the whole fiscal year
// and a free choice; December may be split at a configured day (the December
// advance of the VAT settlement).
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/core/DateTime.h"
#include "platform/db/Dataset.h"

namespace zel::db {
class Transaction;
}

namespace zelvora {

// One row of the period table: TIPO "M" month, "T" quarter, "I" whole fiscal
// year, "S" free choice.
struct TPeriodo {
    int ID = 0;
    zel::TDateTime DAL, AL;
    std::string ETICHETTA;
    char TIPO = 'M';
};

// The period table EsercizioMesi and the caption of the period radio group.
struct TEsercizioMesi {
    std::vector<TPeriodo> Righe;
    std::string Didascalia;  // "Intervallo Esercizio: " + start + " - " + end

    // The table as the shared in-memory dataset (ID, DAL, AL, ETICHETTA, TIPO),
    // on its first row.
    zel::db::Dataset Dataset() const;
};

// The table of the open company's fiscal year, as the last connection computed it
// (empty before any): what the period pickers offer.
const TEsercizioMesi& EsercizioMesiCorrente();
void ImpostaEsercizioMesiCorrente(TEsercizioMesi mesi);

// Builds the table for the fiscal year [inizio, fine]. With dicembreDiviso,
// December (and the quarter ending in it) is split after day giornoDicembre; a
// day outside 1..30 raises zel::ConvertError.
TEsercizioMesi CalcolaEsercizioMesi(zel::TDateTime inizio, zel::TDateTime fine, bool dicembreDiviso,
                                    int giornoDicembre);

// The same with the December option of the VAT settings (DICEMBRE_DIVISO and
// GIORNO_DICEMBRE of the single row of REGISTRI_IVA_OPZIONI; without the row:
// December whole).
TEsercizioMesi CalcolaEsercizioMesi(zel::db::Transaction& dati, zel::TDateTime inizio, zel::TDateTime fine);

// The first and last day of the row whose ID is `valore`; the first row's when
// none has it. An empty table raises zel::SysUtils::EArgumentException.
std::pair<zel::TDateTime, zel::TDateTime> intervalloDate(const TEsercizioMesi& periodi, int valore);

// "yymmdd".
std::string AAMMGG(zel::TDateTime D);
// 1 January of the calendar year of D.
zel::TDateTime InizioAnnoSolare(zel::TDateTime D);

// Country look-ups over NAZIONI ("" when no row matches; database errors reach
// the caller). Names and codes are compared trimmed and without regard to case.
std::string StatoISO_3(zel::db::Transaction& dati, std::string_view Stato);
std::string StatoISO_2(zel::db::Transaction& dati, std::string_view Stato);
// A text that is not exactly two characters long comes back unchanged.
std::string ISO_2Stato(zel::db::Transaction& dati, std::string_view Iso2);
// Fills `nazioni` with every NAZIONE ordered by name. With forza other than 1 a
// list that already has items is left alone, without a query. Returns whether it
// was reloaded.
bool PopolaNazioni(zel::db::Transaction& dati, std::vector<std::string>& nazioni, int forza);

}  // namespace zelvora
