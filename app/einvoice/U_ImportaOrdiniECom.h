#pragma once
// E-shop orders turned into customer orders of the company. The orders wait in
// two local order tables, "OrdiniM.cds" (one row per order) and "OrdiniD.cds"
// (its lines, linked by Session), in the folder "database" of the company's
// e-commerce folder; they are SQLite files of this program with one table each,
// amounts as exact decimal text. An order the shop pushes is first added to them,
// then every waiting order is imported and the tables are emptied.
#include <functional>
#include <string>

#include "platform/core/Currency.h"
#include "platform/core/DateTime.h"
#include "platform/db/Connection.h"

namespace zelvora {

struct TOrdineECom {
    int Ordine = 0;
    zel::TDateTime DataOrd;
    int Cliente = 0;  // 0: none known
    std::string Session, Note;
    struct Riga {
        int Articolo = 0;  // 0: an item the company does not know
        zel::Currency Quan, PrezzoIvaEsc, PrezzoIvaInc;
    };
    std::vector<Riga> Righe;
};

// Adds an order to the waiting tables (created when missing). Its Session must
// be new; an order already waiting with the same Session is replaced.
void AccodaOrdineECom(const std::string& cartellaEcom, const TOrdineECom& ordine);

// The order a shop pushes (its XML, with the lines under associations/order_rows),
// its items found through the shop sync's map of shop products to items
// (PRESTA_ETITIES, class "AAA") of that shop. Raises when the XML is not an order.
TOrdineECom OrdineDaXmlShop(const std::string& xml, int shopId, zel::db::Connection& db);

class TMImportaOrdiniECom {
public:
    enum TEsito { Importati = 0, ErroreDocumenti = 1, ErroreSalvataggio = 2, NessunOrdine = 3 };
    // `avviso`: the standard warning box ("Non ci sono ordini da importare").
    TMImportaOrdiniECom(zel::db::Connection& db, std::string cartellaEcom, std::function<void(const std::string&)> avviso);
    // Prices include VAT unless VShop.ini says otherwise ([Negozio] IvaInc, exactly "True").
    bool IvaInc() const { return ivaInc_; }
    // Every waiting order becomes a customer order (type 6, name 38, class "OC") with
    // its lines, in one transaction; the tables are emptied only once it is stored.
    TEsito Importa();
    const std::string& Errore() const { return errore_; }

private:
    zel::db::Connection& db_;
    std::string cartella_;
    std::function<void(const std::string&)> avviso_;
    bool ivaInc_ = true;
    std::string errore_;
};

}  // namespace zelvora
