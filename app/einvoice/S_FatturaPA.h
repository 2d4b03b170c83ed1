#pragma once
// The FatturaPA file of a sales document: the document's data read from the
// company database, the invoice filled through the typed binding, checked against
// the official schema, and written into the company's outgoing folder under a file
// number taken atomically from the company settings.
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "app/einvoice/Schema_VFPR12.h"
#include "platform/core/Currency.h"
#include "platform/db/Connection.h"
#include "platform/db/Transaction.h"

namespace zelvora {

// The company's identity as the invoice needs it (filled from the company record).
struct TAziendaFE {
    std::string COD_FISC, PIVA, StatoISO = "IT", RAG_SOC, Nome, Cognome, Titolo, CodEORI, RegimeFiscale;
    std::string AlboProf, AlboProv, AlboNumIscrizione, AlboDataIscrizione;  // date as yyyy-mm-dd
    std::string INDIRIZZO, CAP;  // CAP: five-character postal code followed by the town
    std::string PROV, TEL1, FAX, EMAIL;
    std::string REAUfficio, REANumero, REACapitaleSociale, REASocioUnico, REAStatoLiquidazione, Persona = "0";
    int Decimali = 2, DecimaliQuantita = 2;
    bool Fe_Coda = false, Fe_Codn = false;
    std::string Fe_Causale;
    std::string BOLLO_DES;  // description of the stamp-duty line
    bool FatturaConScontrino = false;  // the invoice is issued with a till receipt
    int TipoConnessioneB2B = 0;        // not 0: the user also keeps a copy of each file
    std::string CodAzienda, PecRicezione;  // the company's own recipient code and receiving mailbox
};

struct TRigaFE {
    std::string ARTICOLO, UM, SCONTO, CODA, CODN;
    std::optional<zel::Currency> QUANTITA, PREZZO, IMPONIBILE, IVA_AL;
    zel::Currency P;
    std::string IVA_COD;  // the line's VAT code (empty: no VAT code)
    std::string NATURA;      // nature of the line's VAT code ("" or "  ": none)
    std::string IVA_ESTESA;  // long description of the line's VAT code
    std::optional<zel::Currency> RAEE;  // environmental contribution per unit
    std::string LOTTO, LOTTO_DATA, LOTTO_NSERIE, LOTTO_ALTRO;
    std::string CODICE;  // the voucher's code on a line paid by voucher
    // The customer order behind the line.
    std::string ORDINE_NUMORD, ORDINE_ALFAORD, ORDINE_DATORD, ORDINE_CIG, ORDINE_CUP, ORD_DESTINAS_CUP;
    int ORDINE_ID_DOC = 0, ORD_DESTINAS_TIPO_ORDINE = 0;
    // Deferred invoice: the transport document the line comes from ("number" +
    // series, or the series alone) and the order that document refers to.
    std::string DDT_NUMDOC, DDT_DATDOC;
    std::string DDT_NUMORD, DDT_ALFAORD, DDT_DATORD, DDT_CIG, DDT_CUP, DDT_DESTINAS_CUP, DDT_CODICECOMMESSACONVENZIONE;
};

// A line for a charge of the document (collection charges, charges 1 to 3, the
// stamp duty charged to the customer, a discount), its VAT already resolved.
struct TSpesaFE {
    std::string descrizione;
    zel::Currency quantita, prezzo, totale, aliquota;
    std::string natura;  // "" when none
};

// A professional fund or recharge of the document (DatiCassaPrevidenziale).
struct TCassaFE {
    std::string COD_TC;  // fund kind ("" none)
    std::optional<zel::Currency> P, T, IVA_PERC;
    std::string Natura;  // nature of its VAT code
};

struct TRiepilogoFE {
    zel::Currency ALIVA, IMPONIBILE, IMPOSTA;
    std::string IV_A, ESTESA, Natura;
};

// One due date of the document's journal entry (none: the whole total at its date).
struct TScadenzaFE {
    std::string SCAD;  // yyyy-mm-dd, "" when the document has no due dates
    std::optional<zel::Currency> IMPOR;
};

// One sales document as the invoice file needs it.
struct TDocumentoFE {
    int ID_DOC = 0, ID_TIPODOC = 0, NUMDOC = 0, REG_IVA_TIPO = 0;
    int ID_IVA = 0;  // the document's own VAT code (7: the payment discount takes the charge's VAT)
    std::optional<zel::Currency> BOLLO_IMP, TOTMERCE, SCONTOC;
    std::string PAG_SCO;
    TCassaFE cassa, rivalsa;
    std::string CCC_ESENZIONE_PROTOCOLLO, CCC_ESENZIONE_DATA;  // declaration of intent
    std::string ALFADOC, NDOC, COD_TD, VALUTA, DATDOC, SCONTO, Note, AMMINISTRAZIONE, CUP, CIG;
    std::string NUMORD, ALFAORD, DATORD, CODICECOMMESSACONVENZIONE;
    int DES_TIPO_ORDINE = 0;  // 0 order, 1 contract, 2 agreement
    std::string DES_NUMDOC, DES_DATADOC, DES_CUP, DES_CIG;
    zel::Currency TOTALEFATTURA;
    std::string CCC_RAG, CCC_INDI, CCC_CAP, CCC_LOCALITA, CCC_PROV, CCC_NazioneISO = "IT", CCC_PIVA, CCC_CFIS, PEC;
    std::string DES_CODICE_UNIVOCO_UFFICIO;
    std::string PAG_COD_MP;
    std::string BAN_AGE, BAN_ABI, BAN_CAB, BAN_CIN, BAN_PAESE, BAN_CINEURO, BAN_CCORR;
    std::string CAUSALE_TRASPORTO, ASPETTO_MERCI, DATACONSEGNA, ORACONSEGNA, VETTORE_RAG, VETTORE_PIVA;
    int TOT_COLLI = 0;
    std::optional<zel::Currency> PESO_SPED;
    std::string DES_COD_SOCIO, DES_RAG;
    std::string DES_INDI, DES_CAP, DES_LOCALITA, DES_PROV, DES_NazioneISO;
    std::vector<TScadenzaFE> scadenze;
    std::vector<TRigaFE> righe;
    std::vector<TSpesaFE> spese;
    // The stamp duty charged to the customer: a line of its own, at the stamp's VAT.
    std::optional<TSpesaFE> bollo;
    // The discounts the document's totals took off its VAT rows (TOTSCONTO): written as
    // one line per rate, so that each VAT row is the sum of its lines. Their
    // description: the payment term's expense text when the term gives the discount.
    zel::Currency TOTSCONTO;
    std::string SPESE_DES;
    std::string NOMEDOC, PAGAME;  // the document name and the payment term, for messages
    // The document's credit/debit slots 1 to 4: label, total, rate, withholding kind
    // and payment causal of the slot's kind.
    struct Addebito {
        std::string etichetta;
        zel::Currency totale, percentuale;
        std::string tipoRitenuta, causalePagamento;
    };
    std::vector<Addebito> addebiti;
    // Every column of the document head by name, for the causal text's <COLUMN> fields.
    std::map<std::string, std::string> colonne;
    std::vector<TRiepilogoFE> riepiloghi;
};

// What the TD21 dialog gathers; none when the user chose "Annulla".
struct TDatiTD21 {
    std::string TipoDato = "F24";
    std::string NumeroFatturaCollegata;
};

// The till receipt an invoice is issued with.
struct TScontrinoFE {
    std::string numero, data;  // data yyyy-mm-dd
};

struct TOpzioniFE {
    std::vector<std::string> allegati;
    std::optional<TScontrinoFE> scontrino;
    std::function<std::optional<TDatiTD21>()> DialogoTD21;
    std::string intermediario;  // path of Intermediario.xml (may not exist)
    // Shown the schema's errors, the user decides whether the file is written all the same.
    std::function<bool(const std::vector<std::string>& errori)> ScriviSeNonValido;
};

// Outcome of one build.
struct TEsitoFE {
    bool costruito = false;             // false: stopped, `messaggio` says why; no file
    std::string messaggio;
    std::vector<std::string> avvisi;    // values outside their length range
    std::vector<std::string> erroriSchema;  // the schema's errors, for the user to decide
    std::vector<std::string> erroriSdI;     // the SdI's arithmetic checks failed: no file, no choice
    std::string xml;                    // the file text
    std::string percorso;               // the file written ("" when none)
};

// The outcome told to the user: why nothing was built, with the first schema errors.
std::string MessaggioEsitoFE(const TEsitoFE& e);

// ---- Rules shared by the invoice builders --------------------------------------
// Fixed notation with "." : kind "Q" quantities, "P" prices, "S" percentages, "ABS"
// the absolute value; decimals from the settings when 3 or more, else 2.
std::string FormattaNumero(zel::Currency v, const std::string& tipo, const TAziendaFE& az);
// Trims, drops "°", "€" and U+001F, turns "’" into "'", cuts to `massimo` characters;
// a length outside the range adds a line to `avvisi`.
std::string ControllaTesto(const std::string& valore, int minimo, int massimo, std::vector<std::string>& avvisi);
// Takes the first term off a discount chain ("10+5"): false when none is left.
bool PrimoSconto(std::string& catena, std::string& termine);
// An Italian IBAN of the right form ("IT", 2 digits, a letter, 10 digits, 12 letters or digits).
bool IbanValido(const std::string& iban);
// The FatturaPA nature of a VAT kind (column TIVA of IVA); "  " for none.
std::string NaturaDaTIVA(int tiva);
// "<IdPaese><IdCodice>_<number in hex, 5 digits at least>.xml"
std::string NomeFileFatturaPA(const std::string& idPaese, const std::string& idCodice, int progressivo);
// The recipient code a document goes to (trimmed): the one it carries, copied from
// its destination and typed over in the editor; a document that carries none
// (saved before destinations were copied onto documents) goes to its destination's.
std::string CodiceDestinatarioDocumento(const std::string& delDocumento, const std::string& dellaDestinazione);

// Builds the document through the binding; `esito.costruito` false when a check
// stopped it (nothing was built).
std::optional<fatturapa::TXMLFatturaElettronicaType> CostruisciFatturaPA(const TDocumentoFE& d,
                                                                         const TAziendaFE& az,
                                                                         const TOpzioniFE& op, TEsitoFE& esito);

// The file text, with the intermediary's block spliced into the header when the
// file `intermediario` exists.
std::string TestoFatturaPA(const fatturapa::TXMLFatturaElettronicaType& radice, const std::string& intermediario);

// The document as stored in the company database (procedures STP_DOCMAST,
// STP_DOCDET and the VAT summary CAST_IVA).
TDocumentoFE CaricaDocumentoFE(zel::db::Connection& db, int idDoc);

// The company record as the invoice needs it (country name as ISO code).
// With the company database's settings, when given: decimals, item codes, causal.
TAziendaFE AziendaFE(const class TDatiAzienda& az, zel::db::Connection& db, const class TVariabiliDB* vdb = nullptr);

// Takes the next invoice file number (ZELVORA.PROGRESSIVO_PA) in a transaction of
// its own: concurrent writers never receive the same number. `minimo`: the number
// is at least this (the one the other fiscal year has reached).
int PrendiProgressivoPA(zel::db::Connection& db, int minimo = 0);

// ---- Self-invoices awaiting the exchange (SDIAUTO) ------------------------------
// One self-invoice as recorded for sending.
struct TAutofatturaSDI {
    int ID_DOC = 0;            // its document, when it has one: the row is that document's
    int TSOGG = 1, NSOGG = 0;  // kind and key of the supplier it was issued for
    zel::TDateTime DATDOC;
    std::string NDOC, FORNITORE, NAZIONE, NOMEFILESDI, COD_TD;
    zel::Currency TOTALE;
};

// Whether the self-invoice numbered `ndoc` may be built (again) for supplier
// `nsogg`: "" when it may, otherwise why not. A sent one is never rebuilt, and a
// row of the same number issued for another supplier is never taken over.
std::string ControllaAutofattura(zel::db::Transaction& tr, const std::string& ndoc, int tsogg, int nsogg);
// The same for the self-invoice of document `idDoc`: "" unless it was sent.
std::string ControllaAutofatturaDocumento(zel::db::Transaction& tr, int idDoc);
// Records the built self-invoice, not yet sent (STATOSDI 0), replacing an unsent
// row of the same number and supplier. Throws with the reason when
// `ControllaAutofattura` refuses.
void RegistraAutofattura(zel::db::Transaction& tr, const TAutofatturaSDI& a);

class TFatturaPA;

// The saved supplier order a farmer's self-invoice is issued for.
struct TOrdineAutofattura {
    int ID_ORD = 0, NUMORD = 0, ID_FOR = 0;
};

// The saved order's self-invoice: refused when already sent (or another supplier's
// under the same number), else the attachments asked (none: "Annulla", nothing
// done), the file built and recorded for sending. Returns what to tell the user ("":
// nothing); the builder's own stops come back as its message.
std::string CreaAutofatturaAgr(zel::db::Connection& db, TFatturaPA& fpa, const TOrdineAutofattura& o,
                               const std::function<std::optional<std::vector<std::string>>()>& allegati);

// The self-invoice document an automatism's run saved (TAutofatturaSalvata of the
// journal): refused when already sent, else the attachments asked (none:
// "Annulla", nothing done), the file built through AutofatturaEstero and recorded
// for sending under its document. Returns what to tell the user ("": nothing).
struct TAutofatturaSalvata;
std::string CreaAutofatturaAutomatismo(zel::db::Connection& db, TFatturaPA& fpa, const TAutofatturaSalvata& a,
                                       const std::function<std::optional<std::vector<std::string>>()>& allegati);

class TFatturaPA {
public:
    struct Cartelle {
        std::string out;       // the company's outgoing folder
        std::string schema;    // the FatturaPA XSD of the installation
        std::string catalogo;  // XML catalogue for the schema's imports ("" none)
    };
    TFatturaPA(zel::db::Connection& db, TAziendaFE azienda, Cartelle cartelle)
        : db_(db), az_(std::move(azienda)), cartelle_(std::move(cartelle)) {}

    // Builds and writes the file of document `idDoc`. A file the SdI's arithmetic
    // checks refuse is never written (`erroriSdI` name the rows). A document the
    // schema rejects is written only with `scriviSeNonValido` (after the user has seen
    // the errors); otherwise its errors come back and no file number is used.
    TEsitoFE FatturaPA(int idDoc, const TOpzioniFE& opzioni, bool scriviSeNonValido = false);
    TEsitoFE FatturaPA(const TDocumentoFE& doc, const TOpzioniFE& opzioni, bool scriviSeNonValido = false);
    // The self-invoice of supplier order `idOrd` bought from a farmer: the supplier is
    // the seller, the company the buyer and the issuer. `totale`: the order's total
    // (taxable plus VAT) to 2 decimals, set when the file was written.
    TEsitoFE AutofatturaAgr(int idOrd, const std::string& tipo, const TOpzioniFE& opzioni, zel::Currency& totale);
    // The self-invoice of purchase document `idDoc` bought abroad from supplier `idFor`,
    // linked to the supplier's invoice (its number and date, "yyyy-mm-dd").
    TEsitoFE AutofatturaEstero(int idDoc, const std::string& tipo, const TOpzioniFE& opzioni,
                               const std::string& dataFattura, const std::string& numeroFattura, int idFor);
    const TAziendaFE& Azienda() const { return az_; }
    zel::db::Connection& Connessione() const { return db_; }
    const Cartelle& Percorsi() const { return cartelle_; }

    // The file number is shared by the company's current year and the year before:
    // read across both before a number is taken, and the other year's moved
    // forward past it afterwards (the program sets them; unset: this database alone).
    std::function<int()> ProgressivoAnni;
    std::function<void(int successivo)> AllineaAnni;

private:
    // Checks the built file and writes it under the next file number, named after
    // `idFiscale` (an IdFiscaleIVA element).
    TEsitoFE Scrivi(TEsitoFE esito, const fatturapa::TXMLFatturaElettronicaType& radice, const TOpzioniFE& opzioni,
                    bool scriviSeNonValido, const fatturapa::TXMLIdFiscaleType& idFiscale);
    zel::db::Connection& db_;
    TAziendaFE az_;
    Cartelle cartelle_;
};

}  // namespace zelvora
