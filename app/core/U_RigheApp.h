#pragma once
// The APP table's settings rows: one row per setting, by ID, the value in VARIE
// (row 0 holds the ciphered company data in DATIAZIENDA). Every reader and writer
// of these rows goes through here, by the names below.
//
// Failure contract: a row that is missing, or a NULL value, reads as ""; a
// database error is raised (zel::db::DbError), never read as an empty value.
// Callers that must go on without the value catch it and say so to the user.
#include <string>
#include <string_view>

namespace zel::db {
class Transaction;
}

namespace zelvora {

class TSQLQuery;

inline constexpr int AppDatiAzienda = 0;              // DATIAZIENDA: company name and data, ciphered
inline constexpr int AppInizioEsercizio = 8;          // the fiscal year's first day (dd/mm/yyyy)
inline constexpr int AppVersioneDb = 41;              // the database version
inline constexpr int AppDocFor = 42;                  // supplier document numbering
inline constexpr int AppCccNProt = 52;                // protocol counter of the cash journal
inline constexpr int AppStampaLogo = 63;              // print the logo on documents (0/1)
inline constexpr int AppCausaleRiba = 64;             // causal of bank receipts
inline constexpr int AppDocumentiAnnoPrecedente = 65;  // documents of the previous year allowed
inline constexpr int AppNProduzione = 76;             // numbering series of production
inline constexpr int AppFineEsercizio = 82;           // the fiscal year's last day (dd/mm/yyyy)
inline constexpr int AppIvaPerCassa = 96;             // VAT on a cash basis (0/1)
inline constexpr int AppStampaSfondo = 99;            // print the background picture (0/1)
inline constexpr int AppFatturaConScontrino = 105;    // an invoice may carry a till receipt (0/1)

// The column of row `id` (VARIE unless named; a column name is checked).
std::string LeggiRigaApp(TSQLQuery& q, int id, std::string_view colonna = "VARIE");
// Writes VARIE (or the named column) of row `id`.
void ScriviRigaApp(TSQLQuery& q, int id, const std::string& valore, std::string_view colonna = "VARIE");
// The same inside a transaction of its own (the migrations): reading, and writing
// a row with its label, made when missing.
std::string LeggiRigaApp(zel::db::Transaction& tr, int id);
void RegistraRigaApp(zel::db::Transaction& tr, int id, const std::string& valore, const std::string& etichetta);

// The fiscal year's last day as stored; when none is stored yet, the one that
// follows from the first day (twelve months after it, minus one day) is stored
// and returned. "" when neither is known (no first day, or one that is no date).
std::string FineEsercizioApp(TSQLQuery& q);

}  // namespace zelvora
