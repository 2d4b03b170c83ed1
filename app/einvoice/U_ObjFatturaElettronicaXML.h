/*
 * Holds a received invoice as plain nested structs, with almost no behaviour of their own. TFeXML
 * carries the parties and transmission data and owns the bodies; each body carries its lines, VAT
 * summary, payments, references and attachments. Elements that may repeat are vectors, and the
 * rest are flattened into fields whose prefix names the enclosing block. An empty string can mean
 * an absent or an empty element, so convert a value to a number only after checking that it has
 * text.
 */
#pragma once
// In-memory model of one received FatturaPA file: the header and one body per
// FatturaElettronicaBody. Values are the elements' text as found; only line
// numbers, progress phases and payment days are integers. The root owns the tree.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace zelvora {

// A line can carry several of these, one for each coding scheme, with tipo naming the scheme.
struct TFeCodiceArticolo {
    std::string tipo, valore;
};

// Used both for the whole document and for a single line. The change may be given as a percentage
// or as an amount, so either field can be empty.
struct TFeScontoMaggiorazione {
    std::string tipo, percentuale, importo;
};

// tipoDato says what the entry is about; the content may be in testo, numero or data.
struct TFeAltriDatiGestionali {
    std::string tipoDato, testo, numero, data;
};

// One reference to another document (purchase order, contract, agreement,
// receipt, linked invoice).
struct TFeOrdineAcquisto {
    // Values of numeroLinea, not positions in the vector. An empty list means that the reference
    // concerns the whole document.
    std::vector<std::int32_t> riferimentoNumeroLinea;
    std::string idDocumento, data, numItem, codiceCommessaConvenzione, codiceCup, codiceCig;
};

// A delivery note, tied to invoice lines by number in the same way as the references above.
struct TFeDDT {
    std::string numeroDDT, dataDDT;
    std::vector<std::int32_t> riferimentoNumeroLinea;
};

// The rates and amounts stay text, so they must be parsed before any sum.
struct TFeCassaPrevidenziale {
    std::string TipoCassa, alCassa, importoContributoCassa, imponibileCassa, aliquotaIva, ritenuta, Natura,
        riferimentoAmministrazione;
};

struct TFeRitenuta {
    std::string tipoRitenuta, importoRitenuta, aliquotaRitenuta, causalePagamento;
};

// One invoice line. Other blocks point to it through numeroLinea, so look a line up by that
// number: the line numbered 3 need not be at index 2.
struct TFeDettaglioLinee {
    std::int32_t numeroLinea = 0;
    std::string tipoCessionePrestazione;
    std::vector<TFeCodiceArticolo> codiceArticolo;
    // Quantity, unit and period are optional in the format; an empty quantita is not a quantity of
    // zero.
    std::string descrizione, quantita, unitaMisura, dataInizioPeriodo, dataFinePeriodo, prezzoUnitario;
    std::vector<TFeScontoMaggiorazione> scontoMaggiorazione;
    std::string prezzoTotale, aliquotaIva, ritenuta, Natura, riferimentoAmministrazione;
    std::vector<TFeAltriDatiGestionali> altriDatiGestionali;
};

// One VAT summary row. Natura gives the reason when no VAT is charged, so rows with the same rate
// can still differ by it.
struct TFeRiepilogo {
    std::string aliquotaIva, Natura, speseAccessorie, arrotondamento, imponibileImporto, imposta, esigibilitaIva,
        riferimentoNormativo;
};

struct TFeDettaglioPagamento {
    std::string Beneficiario, ModalitaPagamento, DataRiferimentoTerminiPagamento;
    // Read this together with the flag below, because 0 is also the default when the element is
    // absent.
    std::int32_t GiorniTerminiPagamento = 0;
    bool HaGiorniTerminiPagamento = false;  // the element was present (0 is a valid number of days)
    std::string DataScadenzaPagamento, ImportoPagamento, CodUfficioPostale, CognomeQuietanzante, NomeQuietanzante,
        CFQuietanzante, TitoloQuietanzante, IstitutoFinanziario, IBAN, ABI, CAB, BIC, ScontoPagamentoAnticipato,
        DataLimitePagamentoAnticipato, PenalitaPagamentiRitardati, DataDecorrenzaPenale, CodicePagamento;
};

// One set of payment terms with its instalments or alternative means of payment; condizioni
// applies to the whole group.
struct TFePagamento {
    std::string condizioni;
    std::vector<TFeDettaglioPagamento> dettaglioPagamento;
};

// Attachment holds the element's text, which is Base64 in this format, so it has to be decoded
// before it is saved as a file.
struct TFeAllegati {
    std::string nomeAttachment, algoritmoCompressione, formatoAttachment, descrizioneAttachment, Attachment;
};

// One invoice of the file. A batch has several, each with its own number, lines and totals, while
// the parties are shared through TFeXML.
struct TFeBodyXML {
    std::string documento_tipoDocumento, documento_divisa, documento_data, documento_numero;
    // The first DatiRitenuta; every one of them is in `ritenute`.
    std::string documento_ritenuta_tipoRitenuta, documento_ritenuta_importoRitenuta,
        documento_ritenuta_aliquotaRitenuta, documento_ritenuta_causalePagamento;
    // Add up withholdings from this list alone; including the four single fields above would count
    // the first one twice.
    std::vector<TFeRitenuta> ritenute;
    std::string documento_bollo_bolloVirtuale, documento_bollo_importoBollo;
    std::vector<TFeCassaPrevidenziale> CassaPrevidenziale;
    std::vector<TFeScontoMaggiorazione> scontoMaggiorazione;
    std::string documento_importoTotaleDocumento, documento_arrotondamento;
    // The element may repeat, as a long text is split over several; keep the order when joining
    // them.
    std::vector<std::string> documento_causale;
    std::string documento_art73;
    // Five kinds of reference share one struct, so the list an entry is in is the sole sign of its
    // kind.
    std::vector<TFeOrdineAcquisto> ordiniAcquisto, contratto, convenzione, ricezione, fattureCollegate;
    std::vector<std::int32_t> sal_riferimentoFase;
    std::vector<TFeDDT> ddt;
    std::string trasporto_idPaese, trasporto_idCodice, trasporto_codiceFiscale, trasporto_denominazione,
        trasporto_nome, trasporto_cognome, trasporto_titolo, trasporto_codEORI, trasporto_numeroLicenzaGuida,
        trasporto_mezzoTresporto, trasporto_causaleTrasporto;
    std::int32_t trasporto_numeroColli = 0;
    // Tells a stated number of packages from the default 0 of an absent element.
    bool trasporto_haNumeroColli = false;
    std::string trasporto_Descrizione, trasporto_unitaMisuraPeso, trasporto_pesoLordo, trasporto_pesoNetto,
        trasporto_dataOraRitiro, trasporto_dataInizioTrasporto, trasporto_tipoResa, trasporto_indirizzo_resa_indirizzo,
        trasporto_indirizzo_resa_numeroCivico, trasporto_indirizzo_resa_cap, trasporto_indirizzo_resa_comune,
        trasporto_indirizzo_resa_provincia, trasporto_indirizzo_resa_nazione, trasporto_dataOraConsegna;
    std::string fatturaPrincipale_numero, fatturaPrincipale_data;
    std::vector<TFeDettaglioLinee> dettaglioLinee;
    std::vector<TFeRiepilogo> riepilogo;
    std::string veicoli_data, veicoli_totalePercorso;
    std::vector<TFePagamento> Pagamento;
    std::vector<TFeAllegati> Allegati;
};

// The unique_ptr members in Body make this type movable but not copyable; pass it by reference or
// move it.
struct TFeXML {
    std::string versione, sistemaEmittente;  // attributes of the root
    std::string Trasmissione_trasmittente_idPaese, Trasmissione_trasmittente_idCodice, Trasmissione_progressivoInvio,
        Trasmissione_formatoTrasmissione, Trasmissione_codiceDestinatario, Trasmissione_contattiTrasmittente_telefono,
        Trasmissione_contattiTrasmittente_email, Trasmissione_pecDestinatario;
    // A party is named either by denominazione or by nome and cognome; Fornitore_fornitore() makes
    // the choice for display.
    std::string Fornitore_idPaese, Fornitore_idCodice, Fornitore_codiceFiscale, Fornitore_denominazione, Fornitore_nome,
        Fornitore_cognome, Fornitore_titolo, Fornitore_codEORI, Fornitore_alboProfessionale, Fornitore_provinciaAlbo,
        Fornitore_numeroIscrizioneAlbo, Fornitore_dataIscrizioneAlbo, Fornitore_regimefiscale;
    std::string Fornitore_sede_indirizzo, Fornitore_sede_numeroCivico, Fornitore_sede_cap, Fornitore_sede_comune,
        Fornitore_sede_provincia, Fornitore_sede_nazione;
    std::string Fornitore_sede_stabileOrganizzazione_indirizzo, Fornitore_sede_stabileOrganizzazione_numeroCivico,
        Fornitore_sede_stabileOrganizzazione_cap, Fornitore_sede_stabileOrganizzazione_comune,
        Fornitore_sede_stabileOrganizzazione_provincia, Fornitore_sede_stabileOrganizzazione_nazione;
    std::string Fornitore_iscrizioneRea_ufficio, Fornitore_iscrizioneRea_numeroRea,
        Fornitore_iscrizioneRea_capitaleSociale, Fornitore_iscrizioneRea_socioUnico,
        Fornitore_iscrizioneRea_statoLiquidazione;
    std::string Fornitore_telefono, Fornitore_fax, Fornitore_email, Fornitore_riferimentoAministrativo;
    std::string RappresentanteFiscale_idPaese, RappresentanteFiscale_idCodice, RappresentanteFiscale_codiceFiscale,
        RappresentanteFiscale_denominazione, RappresentanteFiscale_nome, RappresentanteFiscale_cognome,
        RappresentanteFiscale_titolo, RappresentanteFiscale_codEORI;
    std::string cliente_idPaese, cliente_idCodice, cliente_codiceFiscale, cliente_denominazione, cliente_nome,
        cliente_cognome, cliente_titolo, cliente_codEORI;
    std::string cliente_sede_indirizzo, cliente_sede_numeroCivico, cliente_sede_cap, cliente_sede_comune,
        cliente_sede_provincia, cliente_sede_nazione;
    std::string cliente_stabileOrganizzazione_indirizzo, cliente_stabileOrganizzazione_numeroCivico,
        cliente_stabileOrganizzazione_cap, cliente_stabileOrganizzazione_comune,
        cliente_stabileOrganizzazione_provincia, cliente_stabileOrganizzazione_nazione;
    // This block has no fiscal code, title or EORI field, unlike the supplier's representative.
    std::string cliente_rappresententeFiscale_idPaese, cliente_rappresententeFiscale_idCodice,
        cliente_rappresententeFiscale_denominazione, cliente_rappresententeFiscale_nome,
        cliente_rappresententeFiscale_cognome;
    std::string terzoIntermediario_idPaese, terzoIntermediario_idCodice, terzoIntermediario_codiceFiscale,
        terzoIntermediario_denominazione, terzoIntermediario_nome, terzoIntermediario_cognome,
        terzoIntermediario_titolo, terzoIntermediario_codEORI;
    std::string soggettoEmittente;
    // Bodies are held by pointer, so a reference to one stays valid when the vector grows.
    std::vector<std::unique_ptr<TFeBodyXML>> Body;

    // Derived: the denomination, or surname, a blank and name; the country code, two
    // blanks and the code.
    std::string Fornitore_fornitore() const;
    std::string Fornitore_piva() const;
    std::string Cliente_cliente() const;
    std::string Cliente_piva() const;
};

}  // namespace zelvora
