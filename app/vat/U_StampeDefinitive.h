#pragma once
// The final prints of the VAT registers and settlements: one REGISTRI_IVA_PAGINE
// row per printing register and period, plus one per settlement period (ID_REG
// 999), with its pages, whether it was printed in final form and whether it may
// be printed now. Every operation works in the caller's transaction, so a final
// print's row, page chain, enabling and journal flags are written together or
// not at all; database errors reach the caller.
#include <string>
#include <vector>

#include "app/core/U_ZelFunctionPeriodi.h"
#include "platform/core/DateTime.h"

namespace zel::db {
class Transaction;
}

namespace zelvora {

class TOpzIva;

inline constexpr int IdRegLiquidazione = 999;

// The page options of the VAT settings.
struct TOpzioniPagine {
    std::string StampaRegistri = "M";  // periodicity of the register rows: "M" or "T"
    std::string RegimeIva = "M";       // periodicity of the settlement rows
    int StampaLiquidazione = 0;        // 1: the settlement continues register 1's numbering
};
TOpzioniPagine OpzioniPagine(const TOpzIva& o);

struct TRigaPagine {
    int ID = 0, ID_REG = 0, P = 0, ANNO = 0, INIZIO_PAG = 0, FINE_PAG = 0, DEFINITIVO = 0, ABILITA = 0, GRUPPO = 0;
    std::string PERIODO, REGISTRO;  // REGISTRO: the printing register's name ("LIQUIDAZIONE" for the settlement)
    zel::TDateTime DAL, AL;
};

// Every row, ordered by AL then ID_REG (the order of the page chain).
std::vector<TRigaPagine> LeggiPagine(zel::db::Transaction& tr);

// Adds the rows the fiscal year's periods miss, then numbers the print groups.
void GeneraPagine(zel::db::Transaction& tr, const TEsercizioMesi& periodi, const TOpzioniPagine& o);
void CancellaPagine(zel::db::Transaction& tr);
// Clears the journal's print flags from Dal on.
void RistampaRegistriIva(zel::db::Transaction& tr, zel::TDateTime Dal);

enum class TPulsantiStampa { Ristampa, Stampa, Disabilitata };
TPulsantiStampa PulsantiStampa(const TRigaPagine& r);

// The last page of a print of `pagine` pages starting at `inizio`.
inline int UltimaPagina(int inizio, int pagine) { return inizio + (pagine > 0 ? pagine : 1) - 1; }

// Records the final print of row `id` ending on `ultimaPagina`: the row becomes
// final, the next row of its numbering sequence starts after it (at 1 in a new
// year), the rows that may now be printed are enabled and the period's entries
// are marked printed in the register (STAMIVA 1) or in the settlement (2).
void ConfermaStampaDefinitiva(zel::db::Transaction& tr, int id, int ultimaPagina, const TOpzioniPagine& o);

// Repairs the start pages after the last final print (a chain broken by hand or
// by an old version): the next period's or group's rows start after their
// register's last final page and are enabled.
void SistemaPagine(zel::db::Transaction& tr, const TOpzioniPagine& o);

// The manual page change of one row.
void ModificaPagina(zel::db::Transaction& tr, int id, int inizio, int fine, int abilita);

// Whether a final print exists (changing the VAT options then asks first).
bool EsisteStampaDefinitiva(zel::db::Transaction& tr);

}  // namespace zelvora
