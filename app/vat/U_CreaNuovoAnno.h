#pragma once
// The creation of the new fiscal year: when it may run, the opening stock of the
// new year, the emptying of Dati once every year's database has moved one
// folder back, the check after it and the shift of the per-year folders.
//
// The emptying is one transaction on Dati: the stock effect of its movement rows
// is suspended while loads and documents go and comes back for the opening load,
// so no trigger is switched; due dates age before the journal goes, so the
// journal's delete trigger leaves them alone. Key generators are reset only
// after the commit (a reset is not undone by a rollback).
#include <functional>
#include <string>
#include <vector>

#include "platform/core/Currency.h"
#include "platform/core/DateTime.h"
#include "app/stock/U_Rimanenze.h"

namespace zel::db {
class Transaction;
class Connection;
}  // namespace zel::db

namespace zelvora {

class TVarGlob;

using CLogAnno = std::function<void(const std::string&)>;

// Whole days from `oggi` to the year's end `fine` (negative once it is over).
int GiorniAllaFine(zel::TDateTime oggi, zel::TDateTime fine);
// The refusal shown when more than 15 days remain; empty when the year may be created.
std::string AvvisoAnticipo(zel::TDateTime oggi, zel::TDateTime fine);
// Fewer than 50 journal entries: the year was perhaps created already, ask first.
bool ChiediConfermaCreazione(int scritture);
inline constexpr const char* kDomandaPocheScritture =
    "In prima nota sono presenti poche scritture  ed è probabile che abbiate già creato il nuovo anno !\n"
    "Creare lo stesso il nuovo anno?";

// Empties Dati for the new year in `tr` (nothing committed here): the year's
// movements go, open due dates age with snapshots of their subjects, the year's
// dates move on twelve months, and `inventario` becomes the one "RM" load.
// Raises the database's error; `log` gets each step.
void SvuotaArchivi(zel::db::Transaction& tr, const std::vector<TRigaInventario>& inventario, const CLogAnno& log);

// After the emptying's commit: the key generators of the emptied tables back to
// 0, those of the opening load to its highest keys.
void RiallineaGeneratori(zel::db::Connection& dati);

// The check after a creation, in `tr`: loads and sales before `inizio`, orphan
// rows; what it found, one line each (empty: nothing, no repair run).
std::vector<std::string> ControlloCreazione(zel::db::Transaction& tr, zel::TDateTime inizio);

// The journal images and the VAT and journal document folders move one year
// back. Returns the moves that failed, one line each.
std::vector<std::string> SpostaCartelleAnno(const TVarGlob& g);

}  // namespace zelvora
