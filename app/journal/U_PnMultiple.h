#pragma once
// An automatism booked in one go: the values of its markers typed once, one
// journal entry per step built from them, and the whole run written together.
//
// A marker value is text: amounts with a decimal point or comma, dates as the
// user types them, subjects as the key of the customer or supplier. The run is
// written in one transaction through ScriviScrittura, so either every entry of
// the run is in the journal (one ID_GRUPPO, ID_PN_PADRE = the first entry) or
// none is.
#include <string>
#include <vector>

#include "app/records/recPN.h"
#include "platform/core/Currency.h"
#include "platform/core/DateTime.h"

class TSQLConnection;
namespace zel::db { class Transaction; }

namespace zelvora {

struct TMarcatoreMultiplo {
    std::string MARCATORE, ALIAS, VALORE;
    int TIPO = 0;  // 1 customer, 2 supplier, 3 protocol, 4 document date, 5 document number, 6 amount
};

// One row of the data the user is asked for (a subject, document number or date).
struct TDatoRichiesto {
    std::string MARCATORE, DESCRIZIONE, VALORE;
    int TIPO = 0;   // the marker's kind; 7 the self-invoice description, no marker
    int TSOGG = 2;  // 0 customer, 1 supplier, 2 other
};

// One VAT line: its amounts feed the markers named in M_*.
struct TRigaValori {
    std::string DESCRIZIONE;
    int ID_IVA = 0;
    zel::Currency ALIVA, IVAINDETR;  // percent
    zel::Currency IMPONIBILE, IMPOSTA, IMPOSTAind, IMPORTO;
    std::string M_Imponibile, M_Imposta, M_ImpostaInd, M_Importo;
};

// The self-invoice document of a self-invoice step, as the save writes it
// (DOCMAST, DOCDET, CAST_IVA): no item lines, one line per VAT line of the entry.
struct TRigaAutofattura {
    int ID_IVA = 0;
    std::string MEMO;
    zel::Currency IMPONIBILE, IMPOSTA, IMPORTO;
};
struct TDocumentoAutofattura {
    bool Presente = false;
    int ID_DOC = 0, ID_CLI = 0, ID_NOMEDOC = 0, ID_TIPODOC = 0;
    int ID_IVA = 0, ID_AGE = 0, ID_BAN = 0, ID_DES = 0, ID_SPE = 0, ID_PAG = 0, ID_VAL = 0, ID_LISTINO = 0;
    int NUMDOC = 0;
    std::string ALFADOC;
    TDataNull DATDOC;
    zel::Currency TOTIMPONIBILE, TOTIVA, TOTALEFATTURA;
    std::vector<TRigaAutofattura> Righe;
};

// What the e-invoice of a saved self-invoice is made of.
struct TAutofatturaSalvata {
    int ID_DOC = 0, ID_FOR = 0;
    std::string TD;                     // TD17, TD18, TD19
    std::string NDocOrig, DDocOrig;     // the supplier's invoice: number, date "yyyy-mm-dd"
    std::string NDOC;                   // the self-invoice's own number, as SDIAUTO keeps it
    zel::TDateTime DATDOC;
    zel::Currency TOTALE;
};

// One generated entry with what the review shows besides the entry itself.
struct TScritturaMultipla {
    rPN Pn;
    std::string DESCON, SOGGETTO;
    TDocumentoAutofattura Documento;  // of a self-invoice step
    int AUTOFATTURA = 0;
    int TPAG = 0;                         // the causal asks for a payment term: the entry has due dates
    std::string FORMA_PAGAMENTO;          // the payment term's description
    std::string SCADENZE_SU;              // the amounts the due dates were computed on
    int ID_NOMEDOC = 0;    // the document type whose numbering the entry's number moves
    bool Incasso = false;  // the collection or payment of a due date born paid
    int Origine = -1;      // of the entry (its index) whose due date it pays
};

class TPnMultiple {
public:
    explicit TPnMultiple(TSQLConnection& dati) : dati_(dati) {}

    // Markers, requested data and VAT lines of automatism `idCausW`; the
    // generated entries are cleared.
    void Carica(int idCausW);
    int ID_CAUS_W() const { return id_; }
    std::string Descrizione() const { return descrizione_; }

    const std::vector<TMarcatoreMultiplo>& Marcatori() const { return marcatori_; }
    // Empty when no marker has that name.
    std::string ValoreMarcatore(const std::string& nome) const;
    // A name no marker bears is ignored; the registration-date marker also sets
    // the proposed date (emptied by a value that is no date).
    void SetValoreMarcatore(const std::string& nome, const std::string& valore);

    const std::vector<TDatoRichiesto>& DatiRichiesti() const { return richiesti_; }
    // True when another row took a value too: a supplier chosen on a
    // self-invoice automatism fills the "Cliente" row with its transitional
    // customer (created the first time, found by VAT number and name after).
    bool SetDatoRichiesto(std::size_t i, const std::string& valore);
    // The customer mirroring supplier `idFor` for its self-invoices (0: no such supplier).
    int ClienteTransitorio(int idFor);
    // The text of the k-th self-invoice step's description row (kind 7).
    std::string DescrizioneAutofattura(std::size_t k) const;
    // Whether `testo` is the key of a customer (tsogg 0) or supplier (1).
    bool SoggettoEsiste(int tsogg, const std::string& testo) const;
    // The name of the customer or supplier a subject row holds (empty otherwise).
    std::string NomeDatoRichiesto(std::size_t i) const;

    const std::vector<TRigaValori>& Valori() const { return valori_; }
    // Gross typed: VAT taken out of it; taxable typed or VAT code changed: VAT on it.
    void SetImporto(std::size_t i, zel::Currency lordo);
    void SetImponibile(std::size_t i, zel::Currency imponibile);
    void SetIva(std::size_t i, int idIva);

    zel::TDateTime DataRegistrazione;
    std::string AliasDataRegistrazione() const { return aliasDataReg_; }

    // What is missing before generating, one text a line; empty when nothing is.
    // A zero taxable total is listed but does not stop the generation.
    std::vector<std::string> DatiMancanti(bool& soloImponibileZero) const;
    // Rebuilds the entries of every step (nothing is written). False, with the
    // message in `avviso`, when a value is missing.
    bool Genera(std::string& avviso);
    const std::vector<TScritturaMultipla>& Scritture() const { return scritture_; }
    std::vector<TScritturaMultipla>& Scritture() { return scritture_; }

    // Edits of the review, kept until the next generation and written by the
    // save: an entry's description (120 characters), the account of a line
    // (false, nothing changed, when the chart has no such account), a line's
    // accrual period (false when it ends before it starts) and the text of a
    // self-invoice line (1000 characters). Amounts are not edited here.
    void SetDescrizione(std::size_t scrittura, const std::string& testo);
    bool SetConto(std::size_t scrittura, std::size_t riga, const std::string& cco);
    bool SetCompetenza(std::size_t scrittura, std::size_t riga, TDataNull dal, TDataNull al);
    void SetMemoAutofattura(std::size_t scrittura, std::size_t riga, const std::string& testo);
    // The chart's description of an account ("" when it has none).
    std::string DescrizioneConto(const std::string& cco) const;

    // Writes the run in one transaction and returns the first entry's key.
    // Raises EScritturaPN (with the entry named) or the database's error; then
    // nothing of the run is in the database.
    int Salva();
    // The self-invoice the last save wrote (ID_DOC 0 when none): its e-invoice is
    // made after the save, from the committed document.
    const TAutofatturaSalvata& Autofattura() const { return autofattura_; }
    // A run whose self-invoice step could not make its document (no supplier
    // entry before it): the plain word (empty otherwise).
    std::string AvvisoAutofattura() const;

private:
    int ScriviAutofattura(zel::db::Transaction& tr, TDocumentoAutofattura& d, int idCaus) const;
    TDocumentoAutofattura DocumentoAutofattura(zel::db::Transaction& tr, const rPN& pn, int idNomeDoc,
                                               const std::string& descrizione) const;
    void Ricalcola(TRigaValori& r, bool daLordo);
    void Totali();
    static zel::Currency Importo(const std::string& testo);

    TSQLConnection& dati_;
    int id_ = 0;
    std::string descrizione_, marcatoreDataReg_, aliasDataReg_;
    std::string tipoAutofattura_;  // TD17, TD18, TD19 or empty
    std::vector<TMarcatoreMultiplo> marcatori_;
    std::vector<TDatoRichiesto> richiesti_;
    std::vector<TRigaValori> valori_;
    std::vector<TScritturaMultipla> scritture_;
    TAutofatturaSalvata autofattura_;
    bool autofatturaMancata_ = false;
};

// The amount as a marker holds it.
std::string TestoImporto(zel::Currency v);

}  // namespace zelvora
