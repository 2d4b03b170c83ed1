#pragma once
// What the customer price-list view shows for one item while a sales document is
// edited: the item's purchase data, its price in every list with the customer's
// primary and secondary list marked and the markup or discount of each, the
// suppliers' codes and prices, and the last prices the customer was charged.
#include <string>
#include <vector>

#include "platform/core/Currency.h"
#include "platform/core/DateTime.h"

namespace zel::db {
class Transaction;
}

namespace zelvora {

struct TVistaListinoCliente {
    struct Articolo {
        bool Trovato = false;  // false also when its VAT code has no IVA row
        std::string CODA, CODN, DES;
        zel::Currency ACQ, ACQ_IVA, ALIVA;
        int RICARICO = 0;
    };
    struct Listino {
        int ID_LISTINO = 0, CLIENTE = 0, PRE = 0;
        std::string NOME_LISTINO, Tipo;  // Tipo: "Pr.", "Sec.", "Pr. & Sec." or ""
        zel::Currency LISTINO, QTA, PROVV, Prezzo, PzzoIvato, Perc;
    };
    struct Fornitore {
        std::string CODF, DATACQ, RAG;
        zel::Currency ACQ;
    };
    struct UltimoPrezzo {
        zel::TDateTime DATDOC;
        std::string Numero, SCONTO, TIPODOC;
        zel::Currency PREZZO, PREZZOIVATO;
    };
    Articolo Testa;
    std::vector<Listino> Listini;
    bool MostraPre = false;  // discount mode: the official list is marked
    std::vector<Fornitore> Fornitori;
    std::vector<UltimoPrezzo> UltimiPrezzi;  // newest first
};

// Everything for customer `ID_CLI` and item `ID_AAA` (a negative item counts as
// none); the last prices leave out document `ID_DOC`, the one being edited.
// `decimali`: the company's amount decimals.
TVistaListinoCliente LeggiVistaListinoCliente(zel::db::Transaction& tr, int ID_CLI, int ID_AAA, int ID_DOC,
                                              int decimali);

// The prices charged to the customer for the item, newest first, leaving out
// document ID_DOC; also run on the previous fiscal year's database.
std::vector<TVistaListinoCliente::UltimoPrezzo> UltimiPrezziCliente(zel::db::Transaction& tr, int ID_CLI, int ID_AAA,
                                                                     int ID_DOC);

}  // namespace zelvora
