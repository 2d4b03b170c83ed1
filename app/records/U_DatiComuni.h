#pragma once
// TDatiComuni: the one shared module of small lookup tables (VAT rates, payment
// terms, currencies, causals, warehouses, price-list names, units ...) that the
// forms bind to instead of declaring their own: each a cached dataset, opened by
// the first form that needs it and refreshed by the next; the image-combo lists
// filled from the database; the contracts held in memory; the category path; and
// the quick addition of a unit of measure typed in a lookup.
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "app/core/U_ZelFunctionBase.h"
#include "app/records/U_Tipi_Per_Rec.h"
#include "platform/db/Dataset.h"

namespace zelvora {

// One cached lookup: its name, the statement as stored, and its key and shown field.
struct TLookupComune {
    std::string nome, sql, chiave, mostra;
};

// Asks a question with "OK" and "Annulla" (title "Attenzione !"); true for "OK".
using CDomandaComune = std::function<bool(const std::string& testo)>;

class TDatiComuni {
public:
    explicit TDatiComuni(const TAmbienteRecord& amb);

    // After every connection: the payment-class lists.
    void CaricaDati();
    void CaricaPagAAA();
    void CaricaProRata();
    // The contracts into the in-memory CONTRATTI (emptied first).
    void CaricaContratti();
    // The path of a category from the root ("A->B->C"); "" for an unknown key.
    // A cycle of parents stops the walk.
    std::string TestoCategoria(int id, int lingua);

    // The lookups of the module, in the order of the definitions.
    static const std::vector<TLookupComune>& Definizioni();
    // Opens the named lookup, or refreshes it when open (ApriORinfresca); IVA
    // also opens or refreshes IvaArticoli. Unknown names raise std::out_of_range.
    // The lookups edited in place (warehouses, goods appearance, units, colours,
    // sizes, brands, seasons) write each posted row at once, a new row with its key
    // from the table's key procedure; a failed write raises to the poster.
    zel::db::Dataset& Apri(const std::string& nome);
    bool Aperto(const std::string& nome) const;

    // A unit of measure typed in LkUM that is not in the list: asked with
    // "unità di misura <text> non in archivio, aggiungerlo?"; on OK the row is
    // written at once and its key returned. Nothing for an empty text or "Annulla".
    std::optional<int> AggiungiUM(const std::string& testo, const CDomandaComune& chiedi);
    // Told after a unit is written here (a row of the UM list posted or deleted, a
    // typed unit added): the item options read their own unit list again.
    std::function<void()> DopoUM;
    // The questions of the other lookups for a text that is not in their list.
    static std::string DomandaNuovo(const std::string& lookup, const std::string& testo);

    std::vector<TVoce> LkPAG_AAA, LkPag_AAA_G, LkProRata;
    zel::db::Dataset CONTRATTI;
    static const std::vector<TVoce>& TipoUM();

private:
    TAmbienteRecord amb_;
    std::map<std::string, zel::db::Dataset> dati_;
};

}  // namespace zelvora
