#pragma once
// The collection or payment entry of a list of due dates settled now
// (TGenPagamenti, the rules of the "Pagamenti" window): the header by the kind
// of settlement, the default causal, the rows built from the causal's template,
// the VAT lines that fall due with the collection of a cash-basis or
// deferred-VAT invoice, the checks, and the writing.
//
// Writing is one unit of due-date work: the entry with its rows and VAT lines,
// the settled due dates, the open rest of a partial settlement and the copies in
// the following year, all or nothing. A due date that is no longer open when the
// entry is written refuses the whole settlement, so nothing is settled twice.
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/core/U_ObjComuni.h"
#include "app/journal/U_ScadenzeAnni.h"
#include "app/journal/U_ScadenzeOggetto.h"
#include "app/records/recPN.h"
#include "platform/core/Currency.h"
#include "platform/core/DateTime.h"

namespace zel::db {
class Transaction;
}

namespace zelvora {

// The kind of settlement.
enum class TTipoPag { tpNone = 0, tpSingolo = 1, tpAcconto = 2, tpRiba = 3, tpSaldAcconto = 4 };

// The company's settings the generator reads, and "today".
struct TImpostazioniPagamenti {
    std::string DataScad;  // "S": the proposed registration date starts from the due date
    int Incasso_NC = 0;    // causal for a supplier's credit note
    int Pagamento_NC = 0;  // causal for a customer's credit note
    int CausaleRiba = 0;
    bool LimitaDate = false;
    zel::TDateTime InizioEsercizio{}, FineEsercizio{};
    zel::TDateTime Oggi{};
};

// `d` when it lies in the fiscal year (both ends included), else today, or the
// year's end when today is after it.
zel::TDateTime DataNelEsercizio(zel::TDateTime d, const TImpostazioniPagamenti& imp);

// One account row of the entry being prepared.
struct TRigaPagamento {
    std::string DARAV;  // "D", "A" or empty
    std::string CCO, DES;
    zel::Currency DARE, AVERE, CIFRA;
    int ID_SCADFA = 0;  // the due date this row settles
    int ID_PN_O = 0;    // that due date's origin entry
};

// One VAT-register line of the collection.
struct TIvaPagamento {
    int ID_IVA = 0;
    zel::Currency IMPONIBILE, IMPOSTA, IMPORTO;
};

// One line of an origin entry's VAT register, with its rate.
struct TIvaOrigine {
    int ID_IVA = 0;
    zel::Currency IMPONIBILE, IMPOSTA, IMPORTO, ALIVA;
};

// The proportional share of the origin entry's VAT lines (ordered by rate) for
// the amount `c` collected now: TS the total of the origin entry's due dates,
// TR the total of its VAT lines. Every line but the last takes its share of
// `c`, the last the remainder; a line whose VAT rounds to zero is left out.
// True when the causal collects from customers (CF 0) or pays suppliers (CF 1):
// a collection and payment causal of that subject whose first row, the subject's,
// credits the customer or debits the supplier.
bool CausaleIncassoPagamento(zel::db::Transaction& tr, int ID_CAUS, int CF);

std::vector<TIvaPagamento> RipartisciIvaProporzionale(const std::vector<TIvaOrigine>& righe, zel::Currency c,
                                                      zel::Currency TS);

class TGenPagamenti {
public:
    // `dati`: the open year's database (folder `cartella`); `anno` reads the
    // database of another fiscal-year folder (the origin entry of a carried due date).
    TGenPagamenti(TSQLConnection& dati, TCartellaDati cartella, CLetturaAnno anno, TImpostazioniPagamenti imp);

    // Loads the due dates `voci` (key, amount settled now) into the list.
    void Carica(const std::vector<std::pair<int, zel::Currency>>& voci);
    TmyScadList& Lista() { return lista_; }

    // Header, default causal and rows. EScadenze when the list is empty. The
    // default causal is the payment term's for its subject (or the company's one
    // for credit notes); a term naming none takes causal 3 (customers) or 4
    // (suppliers) only when that one collects from customers (pays suppliers).
    // Without a default, Avviso() says which setting is missing and where it is set.
    void inizializza(TTipoPag tipo);
    const std::string& Avviso() const { return avviso_; }
    TTipoPag Tipo() const { return tipo_; }
    // The RiBa causal chosen in the RiBa options before the first tpRiba header.
    void SetCausaleRiba(int id) { imp_.CausaleRiba = id; }

    rPN& Pn() { return pn_; }
    const rPN& Pn() const { return pn_; }
    // The subject's name and its label ("Cliente", "Fornitore", "Conto").
    const std::string& Soggetto() const { return soggetto_; }
    const std::string& EtichettaSoggetto() const { return etichetta_; }

    // The causals offered: collection and payment causals of the subject kind,
    // or all of its causals (the "*" button). Key and description.
    std::vector<std::pair<int, std::string>> Causali() const;
    bool TutteLeCausali() const { return tutte_; }
    // Switches the list; the first causal of the new list is taken.
    void CambiaElencoCausali();
    // A new causal rebuilds the rows.
    void SetCausale(int ID_CAUS);

    std::vector<TRigaPagamento>& Righe() { return righe_; }
    const std::vector<TRigaPagamento>& Righe() const { return righe_; }
    const std::vector<TIvaPagamento>& Iva() const { return iva_; }
    bool IvaPerCassa() const { return ivaPerCassa_; }
    bool EsigibilitaDifferita() const { return esigibilitaDifferita_; }
    // The VAT panel and the "Registro Iva" page are shown.
    bool Visualizza() const;

    // Editing a row: the amount typed on one side clears the other.
    void SetDare(std::size_t i, zel::Currency v);
    void SetAvere(std::size_t i, zel::Currency v);
    // A new account fills the description and balances the row when empty.
    void SetConto(std::size_t i, const std::string& cco);
    // An empty row takes the difference that balances the entry.
    void PareggiaRiga(std::size_t i);
    std::size_t AggiungiRiga();
    zel::Currency Sdare() const;
    zel::Currency Savere() const;

    // The checks before writing: the first failure's message, or empty.
    // `domanda` asks whether to save a document dated after the registration.
    std::string ControllaScrittura(const std::function<bool(const std::string&)>& domanda) const;

    // Writes the entry and settles the due dates in one unit of work (`lavoro`
    // runs it over the open year and, working on the previous one, the
    // following year). The new entry's key. Raises with the user's message.
    int ScriviScrittura(const std::function<void(const std::function<void(TAnnoSeguente&)>&)>& lavoro);
    // The due dates considered paid without an entry (ID_PN_SCADFA -1).
    void SaldaSenzaScrittura(const std::function<void(const std::function<void(TAnnoSeguente&)>&)>& lavoro);

    // The cash-basis VAT lines of a collection of the first loaded due date for the
    // amount loaded with it; Pn().RIVA() then holds the register of its entry.
    const std::vector<TIvaPagamento>& CalcolaIvaPerCassa();

    // The closing question when the window is left without an entry.
    std::string DomandaChiusura() const;

private:
    void CompilaRigheDaCausale();
    void ImpostaImportoRiga(TRigaPagamento& r, std::string s, zel::Currency x) const;
    void RipartisciIvaIncasso(const TmyScad& s, char tipo);
    std::string Descrizione(const std::string& D, const std::vector<std::string>& L1,
                            const std::vector<std::string>& L2) const;
    std::string DesConto(const std::string& cco) const;

    TSQLConnection& dati_;
    TCartellaDati cartella_;
    CLetturaAnno anno_;
    TImpostazioniPagamenti imp_;
    TmyScadList lista_;
    TTipoPag tipo_ = TTipoPag::tpNone;
    int tsogg_ = 0;
    bool tutte_ = false, automatismo_ = false;
    rPN pn_;
    std::string soggetto_, etichetta_, avviso_;
    std::vector<TRigaPagamento> righe_;
    std::vector<TIvaPagamento> iva_;
    bool ivaPerCassa_ = false, esigibilitaDifferita_ = false;
};

// Settles the listed due dates with the entry `K` (-1: without an entry): in
// full (PAGATO 1, ID_PN_SCADFA K) or, for a part, the settled part keeps the key
// ("Scadenza saldata con un acconto") and a new open row carries the rest
// ("Scadenza creata con un acconto"); the following year's copies follow.
// EScadenze when a due date is gone or already settled, or the amount is 0,
// of the other sign or above the due date's.
void SaldaScadenze(TAnnoSeguente& anni, const TmyScadList& lista, int K);

}  // namespace zelvora
