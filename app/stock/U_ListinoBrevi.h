#pragma once
// The distributor's XML price list ("brvlist…xml"): the products read from the
// file, then one item each created or updated by its code, with brand, two-level
// category and net purchase price; new items get a row in every default price list.
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "app/core/U_ZelFunctionChiavi.h"
#include "platform/core/Currency.h"
#include "platform/core/DateTime.h"

namespace zel::db {
class Transaction;
}

namespace zelvora {

// Files past this size are refused before they are read.
inline constexpr std::uintmax_t kMaxListinoBrevi = 256u * 1024u * 1024u;

// A file that cannot be imported: the message names the file (and the product).
class EListinoBrevi : public std::runtime_error {
    using std::runtime_error::runtime_error;
};

struct TProdottoBrevi {
    bool ConCodice = false;  // without `codice` a product is neither inserted nor updated
    std::string Codice, Ean, Produttore, Primaria, Secondaria, Descrizione, Char1, Sconto, CodiceProduttore;
    zel::Currency PrezzoNetto;
};

// Whether a dropped file is one of these lists: ".xml" in any case, the name
// starting with "brvlist" exactly so.
bool FileListinoBrevi(const std::filesystem::path& file);
// The list's date from the file name: characters 9-10 day, 11-12 month, 13-16
// year; `oggi` when they are no date.
zel::TDateTime DataListinoBrevi(const std::filesystem::path& file, zel::TDateTime oggi);

// The products of the document's `articoli` element; `nome` names it in messages.
std::vector<TProdottoBrevi> LeggiListinoBrevi(std::string_view xml, const std::string& nome);
// The same from a file (bounded by kMaxListinoBrevi).
std::vector<TProdottoBrevi> LeggiListinoBrevi(const std::filesystem::path& file);

struct TImpostazioniBrevi {
    int ID_FOR = 1, ID_IVA = 0, ID_M = 0, ID_VAL = 0, ID_UM = 0;
};

struct TEsitoBrevi {
    int Importati = 0, Aggiornati = 0;
};

// Writes the products in `tr` (the caller's one transaction): an item by its
// code, deleted ones included, is updated, else created with its key from the
// item generators and the next item number. A failing write raises
// EListinoBrevi naming the product, so the caller's rollback leaves nothing.
// `avanzamento(e, n, esito)` after each product.
TEsitoBrevi ImportaListinoBrevi(zel::db::Transaction& tr, const TGeneratori& gen,
                                const std::vector<TProdottoBrevi>& prodotti, const TImpostazioniBrevi& imp,
                                zel::TDateTime dataListino,
                                const std::function<void(int, int, const TEsitoBrevi&)>& avanzamento = {});

}  // namespace zelvora
