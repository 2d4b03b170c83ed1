#pragma once
// The supplier order ("Ordine fornitore"): one ORDF header with its ORDFDET lines.
// The lines are kept here until the save, which writes header and lines in one
// transaction and takes the order's number there; an order abandoned before its
// first save leaves nothing in the database. The quantities on order follow the
// lines through the database triggers.
#include <string>
#include <utility>
#include <vector>

#include "app/records/U_Tipi_Per_Rec.h"
#include "platform/core/Currency.h"
#include "platform/core/DateTime.h"

namespace zelvora {

struct TTestataOrdineFornitore {
    int ID_ORD = 0;
    int ID_FOR = 0;
    std::string FOR_RAG;  // the supplier's name as shown; empty: no supplier
    int ID_CLI = 0;  // the customer a direct shipment goes to (0: none)
    // The customer's name and address as shown (not written).
    std::string CCC_RAG, CCC_INDI, CCC_CAP, CCC_LOCALITA, CCC_PROV, CCC_NAZIONE;
    int NUMORD = 0;  // a new order's number is only a preview until the save
    zel::TDateTime DAT;
    int DIRET = 0;
    int AUTOFATTURA = 0;
    int ID_BAN = 0, ID_PAG = 0, ID_SPE = 0, PORTO = 0;
    std::string BAN_AGE, VETTORE;  // the bank's and the carrier's names as shown (not written)
    int ID_NOMEDOC = 0;
    std::string NOTE;
    zel::Currency TOTORD;
};

struct TRigaOrdineFornitore {
    int ID_ORDFDET = 0;
    int ID_AAA = 0;  // > 0 item, < 0 free text (RL), 0 none
    // A free-text line: DES is its text (RL), kept in RL by the save (a new one
    // takes its RL key there).
    bool LIBERA = false;
    int ID_LOTTO = 0;
    std::string DES;  // item description (not written)
    zel::Currency QUAN, PREZZO, RICEVUTA, LISTINO, SCONTOCAL, IMPONIBILE;
    std::string SCONTO;
    zel::TDateTime DATACON;
    int CP = 0;
    int ID_AAA_FOR = 0;
    std::string CODF;  // the supplier's code (not written)
    int ID_CAT = 0;          // the item's category (not written)
    zel::Currency GIACENZA;  // the item's stock (not written)
    int ID_UM = 0, ID_CLI = 0, ID_IVA = 0;
    int STOP_ORDINE = 0;
    std::string NOTA;
};

// The price of a line from its list price and discount chain: list less the
// chain's single percentage (to 2 decimals), rounded to the amount decimals;
// with no list price the current price stays.
zel::Currency PrezzoRigaOrdine(zel::Currency listino, zel::Currency prezzo, zel::Currency scontoCal, int decimali);
// Quantity x price to the cent, halves away from zero.
zel::Currency ImponibileRigaOrdine(zel::Currency quan, zel::Currency prezzo);

// The order before (avanti false) or after ID_ORD by key; 0 when none.
int OrdineVicino(zel::db::Transaction& tr, int ID_ORD, bool avanti);
// The first order by key; 0 when none.
int PrimoOrdine(zel::db::Transaction& tr);
// The document names a supplier order may take (type 8): key and name.
std::vector<std::pair<int, std::string>> NomiDocumentoOrdine(zel::db::Transaction& tr);

enum class TEsitoSalvaOrdine { Salvato, Annullato, Scartato };

class TOrdineFornitore {
public:
    TOrdineFornitore(const TAmbienteRecord& amb, int decimali = 2);

    // A new order on document name ID_NOMEDOC (the company's default for supplier
    // orders); its number is previewed, not taken.
    void Nuovo(zel::TDateTime oggi, int ID_NOMEDOC);
    void Apri(int ID_ORD);
    // The last order (by key); false when there is none.
    bool ApriUltimo();
    bool IsNuovo() const { return nuovo_; }
    TTestataOrdineFornitore& Testata() { return testa_; }
    const TTestataOrdineFornitore& Testata() const { return testa_; }
    std::vector<TRigaOrdineFornitore>& Righe() { return righe_; }

    // The supplier: name, bank and payment terms from it, and every line's
    // supplier code refreshed (0 and empty where the supplier does not sell the item).
    void CambiaFornitore(int ID_FOR);
    // The document-name check: a name not for supplier orders or without a
    // numbering is replaced by the first that is; returns the warnings shown in
    // turn. Then the number is previewed from the name's numbering.
    std::vector<std::string> CambiaNomeDocumento(int ID_NOMEDOC);

    // The customer of a direct shipment (0: none), the bank, the carrier: their names.
    void CambiaCliente(int ID_CLI);
    void CambiaBanca(int ID_BAN);
    void CambiaVettore(int ID_SPE);

    TRigaOrdineFornitore& NuovaRiga();
    void CancellaRiga(std::size_t i);
    // A free-text line's text; emptying the description of any line leaves it without item.
    void CambiaDescrizione(std::size_t i, const std::string& testo);
    // Switching a line between free text and item (F5): the question to ask first
    // ("" when none is asked: an empty line becomes a free one at once; a line with
    // neither, nothing happens). Scambia does the switch once it is confirmed.
    std::string DomandaRigaLibera(std::size_t i) const;
    void ScambiaRigaLibera(std::size_t i);
    // The rows of a supplier order, sales document or goods receipt on the clipboard
    // appended as lines; returns how many.
    int IncollaRighe(const std::string& testo);
    // The line's item with its unit and VAT code; price from the supplier price
    // list `listinoFornitore` (0: none) or the item's purchase price, overridden
    // by the last purchase price from this supplier when above 0.
    void ScegliArticolo(std::size_t i, int ID_AAA, int listinoFornitore = 0);
    void CambiaQuantita(std::size_t i, zel::Currency q);
    void CambiaPrezzo(std::size_t i, zel::Currency p);
    void CambiaListino(std::size_t i, zel::Currency listino);
    void CambiaSconto(std::size_t i, const std::string& sconto);
    zel::Currency Totale() const;

    // The save check, then header and lines in one transaction; a new order
    // takes its number from its document name's numbering there. A new order
    // without supplier or lines is abandoned silently (Scartato); a saved one
    // is refused with its warning (Annullato).
    TEsitoSalvaOrdine Salva();
    // Deletes the saved order with its lines.
    void Cancella();

private:
    void Avvisa(const std::string& t) const;
    void Ricalcola(TRigaOrdineFornitore& r);
    void CodiceFornitore(zel::db::Transaction& tr, TRigaOrdineFornitore& r);
    int AnteprimaNumero(zel::db::Transaction& tr, int ID_NOMEDOC);
    const TAmbienteRecord& amb_;
    int decimali_;
    TTestataOrdineFornitore testa_;
    std::vector<TRigaOrdineFornitore> righe_;
    std::vector<int> cancellate_;
    bool nuovo_ = false;
};

}  // namespace zelvora
