#pragma once
// The open documents of the previous fiscal year's database (transport documents
// not invoiced, open customer and supplier orders, quotes, receipts not summarised,
// consignment documents) copied into the current year with new keys, their numbers
// and dates kept, and the key they had in the previous year. Nothing is written to
// the previous year. Each copied document is one transaction: a failure stops the
// import there, the documents copied before it stay.
#include <string>
#include <string_view>
#include <vector>

#include "app/records/U_Tipi_Per_Rec.h"
#include "platform/core/Currency.h"
#include "platform/db/Connection.h"

namespace zelvora {

// The kinds offered: caption and document type (8: supplier orders).
struct TTipoRecupero {
    const char* Caption;
    int Tipo;
};
const std::vector<TTipoRecupero>& TipiRecupero();

// The stock sign as the current year keeps it: trimmed, "S" and "SD" become "S1".
std::string NormalizzaCS(std::string_view CS);

struct TRigaRecuperoDocumento {
    int ID = 0;  // ID_DOCDET or ID_ORDFDET in the previous year
    std::string Articolo;
    zel::Currency Quantita;  // QUANTITA, QUAN
    zel::Currency Ricevuta;  // QLORDA, RICEVUTA
    bool Importa = false;
};

struct TTestaRecupero {
    int ID = 0;  // ID_DOC or ID_ORD in the previous year
    bool Doppio = false;   // "Già importato?": its twin is already in the current year
    bool Importa = false;
    std::string NomeDocumento, Numero, Soggetto;  // customer or supplier
    TDataNull Data;
    std::vector<TRigaRecuperoDocumento> Righe;
    // what the twin is recognised by
    int ID_TIPODOC = 0, ID_NOMEDOC = 0, ID_CLI = 0, ID_FOR = 0, NUMDOC = 0;
};

class TRecuperoDocumenti {
public:
    // `corrente`: the current year (writes and twins); `annoPrima`: the previous year, read only.
    TRecuperoDocumenti(const TAmbienteRecord& corrente, zel::db::Connection& annoPrima);

    // The open documents of a kind, twins marked; the ticks start cleared.
    void Carica(int tipo);
    int Tipo() const { return tipo_; }
    const std::vector<TTestaRecupero>& Teste() const { return teste_; }
    // A twin cannot be ticked; a head's tick goes to all its rows.
    void SpuntaTesta(std::size_t i, bool importa);
    void SpuntaRiga(std::size_t i, std::size_t riga, bool importa);
    // Every head listed (twins stay unticked).
    void SpuntaTutte(bool importa);

    struct TEsito {
        int Documenti = 0, Righe = 0;
        std::string Errore;  // the failure that stopped the import ("" none)
    };
    // Copies each ticked head with at least one ticked row, then its ticked rows;
    // after customer or supplier orders the quantities on order are recomputed.
    // The list is read again (the copies now twins).
    TEsito Importa();

private:
    void CopiaDocumento(zel::db::Transaction& tr, const TTestaRecupero& t);
    void CopiaOrdine(zel::db::Transaction& tr, const TTestaRecupero& t);
    void SegnaDoppi();
    TAmbienteRecord amb_;
    zel::db::Connection& prima_;
    int tipo_ = 0;
    std::vector<TTestaRecupero> teste_;
};

}  // namespace zelvora
