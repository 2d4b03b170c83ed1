#pragma once
// Import model of received invoices: one document per invoice of the file (every
// body of a batch), its lines, discounts, management data, references, VAT
// summaries and payments, with the counterpart, items and VAT codes looked up in
// the company database, ready for the import window and the posting.
#include <string>
#include <vector>

#include "app/core/U_RiferimentiAzienda.h"
#include "app/einvoice/U_ObjFatturaElettronicaXML.h"
#include "app/journal/U_ModelloPN.h"
#include "platform/core/Currency.h"
#include "platform/core/DateTime.h"
#include "platform/db/Connection.h"

namespace zelvora {

enum class TTipoFattura { tfAltri, tfAcquisto, tfVendita, tfAutoFattura };

struct rFORNITORE {
    int ID_FOR = 0;
    std::string CCON = "NUOVO";
    int ID_PAG = 1;
};
struct rCLIENTE {
    int ID_CLI = 0;
    std::string CCON = "NUOVO";
    int ID_PAG = 1;
};

struct TImpSconto {
    std::string scontoTipo, scontoPercentuale, scontoImporto;
};
struct TImpAdg {
    std::string TipoDato, Testo, NUMERO, Data;
};

struct TImpRiga {
    int numeroLINEA = 0;
    std::string tipoCessione, codiceTipo, codiceValore, descrizione, unitaMisura;
    zel::Currency quantita, prezzoUnitario, prezzoTotale, aliquotaIva;
    std::string dataInizioPeriodo, dataFinePeriodo, scontoTipo, ritenuta, natura, riferimentoAmministrazione;
    zel::Currency scontoPercentuale, scontoImporto;
    std::string adgTipoDato, adgTesto, adgNUMERO, adgData;
    int CARICO = 0, RL = 0, NUOVO = 0, ID_AAA = 0, ID_IVA = 0;
    std::string ORDINE, CCO;
    std::vector<TImpSconto> sconti;
    std::vector<TImpAdg> adg;
};

struct TImpIva {
    std::string Natura, EsigibilitaIVA, RiferimentoNormativo;
    zel::Currency AliquotaIVA, ImponibileImporto, Arrotondamento, Imposta, SpeseAccessorie;
    int ID_IVA = 0;
};

// A pension-fund contribution of the invoice (DatiCassaPrevidenziale): part of the
// taxable amount of its VAT summary, not of any line.
struct TImpCassa {
    std::string TipoCassa, Natura, Ritenuta;
    zel::Currency AlCassa, ImportoContributoCassa, ImponibileCassa, AliquotaIVA;
};

struct TImpPagamento {
    std::string Beneficiario, ModalitaPagamento, DataRiferimentoTerminiPagamento, GiorniTerminiPagamento,
        DataScadenzaPagamento, CodUfficioPostale, CognomeQuietanzante, NomeQuietanzante, CFQuietanzante,
        TitoloQuietanzante, Istitutofinanziario, IBAN, ABI, CAB, BIC, ScontoPagamentoAnticipato,
        DataLimitePagamentoAnticipato, PenalitaPagamentiRitardati, DataDecorrenzaPenale, CodicePagamento;
    zel::Currency ImportoPagamento;
};

struct TImpOrdine {
    std::string RiferimentoNumeroLineaORD, IdDocumentoORD, DataORD, NumItemORD, CodiceCommessaConvenzioneORD,
        CodiceCUPORD, CodiceCIGORD;
};
struct TImpDDT {
    std::string NumeroDDT, DataDDT, RiferimentoNumeroLineaDDT;
};

// One received invoice (a DOCMAST row of the import).
struct TImpDocumento {
    std::string NOME_FILE;
    std::string IdTrasmittenteIdPaese, IdTrasmittenteIdCodice, ProgressivoInvio, FormatoTrasmissione,
        CodiceDestinatario;
    std::string idPaeseCP, idCodiceCP, CodiceFiscaleCP, denominazioneCP, NomeCP, CognomeCP, RegimeFiscaleCP,
        IndirizzoSedeCP, CAPSedeCP, ComuneSedeCP, ProvinciaSedeCP, NazioneSedeCP;
    std::string idPaeseCC, idCodiceCC, CodiceFiscaleCC, denominazioneCC, NomeCC, CognomeCC, IndirizzoSedeCC,
        CAPSedeCC, ComuneSedeCC, ProvinciaSedeCC, NazioneSedeCC;
    std::string TipoDocumento, Divisa, Data, numero, TipoRitenuta, CausalePagamento, BolloVirtuale, Causale, Art73;
    zel::Currency ImportoRitenuta, AliquotaRitenuta, ImportoBollo, ImportoTotaleDocumento, Arrotondamento;
    int ACQ_VEN = 0;  // 1 purchase, 2 sale, 3 self-invoice, 0 neither side is the company
    int ID_FOR = 0, ID_CLI = 0, ID_PAG = 0;
    std::string CCON, RAG, LOCALITA, CAP, INDI, PROV, NAZIONE, PIVA, CFIS;
    int ID_CAUS = 0, ID_CAUS_PAG = 0, PAGATO = 0;
    // Post as a goods receipt / in the journal.
    bool CARICO = false, PN = true;
    // Already in the books: the journal entry and the goods receipt of this invoice (0 none).
    int ckPN = 0, ckCARICO = 0;
    std::vector<TImpRiga> righe;
    std::vector<TImpCassa> cassa;
    std::vector<TImpIva> iva;
    std::vector<TImpPagamento> pagamenti;
    std::vector<TImpOrdine> ordini;
    std::vector<TImpDDT> ddt;
    std::vector<TFeAllegati> allegati;  // kept for the viewer and the archive
};

// A VAT number for comparison: upper case, without blanks, dots or dashes, and
// without a two-letter country prefix.
std::string NormalizzaPartitaIva(const std::string& piva);

class TFatturaXML {
public:
    // `partitaIvaAzienda`: the company's VAT number as stored in its record.
    TFatturaXML(zel::db::Connection& db, const std::string& partitaIvaAzienda);

    // Reads the file (plain or signed) and appends one document per invoice of it.
    void ApriXML(const std::string& FileXML);
    // The documents, their lines and VAT summaries as the dataset packets
    // "docmast2.xml", "docdet2.xml" and "iva2.xml" in `cartella` (created when
    // missing; the files are replaced). Lines and summaries name their document
    // by its position in the model (ID_DOC, from 1). A write error reaches the caller.
    void SalvaXML(const std::string& cartella) const;

    rFORNITORE CercaFornitore(const std::string& PIVA, const std::string& CF);
    rCLIENTE CercaCliente(const std::string& PIVA, const std::string& CF);
    void GetCausali(TImpDocumento& doc, TTipoFattura tipo, const std::string& TipoDocumento);
    int importaIva(const std::string& XML_IVA_DESC, const std::string& XML_ESIGIBILITA, const std::string& XML_NATURA,
                   zel::Currency XML_IVA_ALIQ);
    // False, with the reasons in `messaggi`, when a document lacks its causal or a
    // VAT summary its VAT code, when its causal registers the other kind (a
    // credit note on an invoice's causal, or the reverse: the entry would get the
    // wrong sides), or when its withholding finds no account to go to.
    bool controlliPrePrimaNota(std::vector<std::string>& messaggi) const;
    // The causals and VAT codes looked up again, for documents and summaries still
    // without them (after the user edited the import settings).
    void RiapplicaImpostazioni();
    // Every line takes the VAT code mapped for the summary of its rate (the last
    // mapped one that matches), in place of the one found by rate alone.
    void CodiciIvaRighe();

    // One entry in `pn` per document marked for the journal and not posted yet,
    // registered on DataRicezione in fiscal-year folder `anno`; the first entry
    // is current. Its costs are the lines and the pension-fund contributions; a
    // withholding is taken from the supplier onto kContoRitenuteDaVersare and its
    // due dates are what is paid. False, with the entries built so far, when one
    // cannot be built (its causal refused it).
    bool ImportaPrimaNotaNew(TModelloPN& pn, int anno);
    // Goods receipts ("Import XML") of every purchase marked CARICO and not received
    // yet, each in one transaction with the suppliers and items it needs created
    // (found first by VAT number or tax code, by item code, when they exist by now);
    // the first failure stops the work and reaches the caller. Returns how many.
    int importaCarico(const TAmbienteRecord& amb);
    // A supplier (or an item) created from the document (line) of the file; its key
    // is stored there. A code of the line that is neither its EAN nor its CUSTOM
    // code becomes the code of supplier `ID_FOR` (when given) for the new item.
    void addFornitore(zel::db::Transaction& tr, const TAmbienteRecord& amb, TImpDocumento& d);
    void AggiungiArticolo(zel::db::Transaction& tr, const TAmbienteRecord& amb, TImpRiga& r, int ID_FOR = 0);
    // A sale received back (the company's own invoice) as the sales document of the
    // kind its settings name, posted to the journal with the file's due dates, all
    // in one transaction. The journal entry's key (0: the kind does not post); an
    // error reaches the caller with nothing written. `decimali`: the company's
    // amount decimals (prices with VAT).
    int Importazione(const TAmbienteRecord& amb, TImpDocumento& d, int decimali = 2);

    std::vector<TImpDocumento> documenti;
    // The received-invoice row and its receipt time (the entries' registration date).
    int IDsdi = 0;
    zel::TDateTime DataRicezione{};

private:
    int ArticoloPerCodici(const std::vector<TFeCodiceArticolo>& codici);
    int IvaPerAliquota(zel::Currency aliquota);
    void Carica(const TFeXML& f, const TFeBodyXML& b, const std::string& file);

    zel::db::Connection& db_;
    std::string myPIVA_;
};

// What the file (plain or signed) breaks of the official schema at `schema`, its
// imports resolved through the catalogue `catalogo`, one line each; empty when the
// file is valid. A file that cannot be read raises EFatturaRicevuta.
std::vector<std::string> ErroriSchemaRicevuta(const std::string& file, const std::string& schema,
                                              const std::string& catalogo);

// Marks the received-invoice row as posted.
void SegnaFatturaRegistrata(zel::db::Connection& db, int idSdi);

}  // namespace zelvora
