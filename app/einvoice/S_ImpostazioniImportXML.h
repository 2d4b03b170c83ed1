#pragma once
// The settings of the import of received invoices: per FatturaPA document type
// and side, the causal (and for sales the collection causal and document kind),
// and the mapping of the VAT summaries' kinds to the company's VAT codes.
#include <string>
#include <vector>

#include "platform/db/Dataset.h"
#include "platform/db/Transaction.h"

namespace zelvora {

// XML_IMPORT.SOGG: the company is the customer (purchases) or the supplier (sales).
inline constexpr int ImportAcquisti = 0, ImportVendite = 1;

// One row per FatturaPA document type, with its setting for that side when there
// is one (a type without a setting shows no causal and gets one when saved):
// COD_TD, DESCRIZIONE, ID_CAUS, PAGATO, ID_CAUS_PAG, ID_NOMEDOC.
zel::db::Dataset ImpostazioniTipiDocumento(zel::db::Transaction& tr, int sogg);
void SalvaImpostazioneTipoDocumento(zel::db::Transaction& tr, int sogg, const std::string& codTd, int idCaus,
                                    int pagato, int idCausPag, int idNomedoc);

// Every recorded summary kind: ID_XML_IMPORT_IVA, XML_IVA_DESC, XML_IVA_ALIQ,
// XML_ESIGIBILITA, XML_NATURA, DES_NATURA, ID_IVA, ALIVA (of the mapped code).
zel::db::Dataset MappatureIva(zel::db::Transaction& tr);
void SalvaMappaturaIva(zel::db::Transaction& tr, int idMappatura, int idIva);

struct TVoceImport {
    int id = 0;
    std::string testo;
    std::string codTd;  // document kinds: their FatturaPA type
};
enum class TListaCausali { Acquisti, Vendite, Incassi };
// Causals ordered by their upper-cased description; with `simile`, only those
// whose upper-cased description is LIKE it.
std::vector<TVoceImport> CausaliImport(zel::db::Transaction& tr, TListaCausali l, const std::string& simile = {});
std::vector<TVoceImport> CodiciIvaImport(zel::db::Transaction& tr);
// Document kinds whose numbering is in use (NUM > 0), by name.
std::vector<TVoceImport> DocumentiImport(zel::db::Transaction& tr);

}  // namespace zelvora
