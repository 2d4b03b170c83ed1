// The model of a received invoice written back through the binding, elements in the
// schema's order: the tests' proof that reading loses no value.
#include "app/einvoice/tests/ScriviModello.h"

namespace zelvora {

using namespace fatturapa;

// ---- Model written back ------------------------------------------------------------

namespace {

// True as soon as one of the strings pointed to holds text. Callers ask it before they take an
// optional group from the binding, so that a group with no values is left alone. It takes pointers
// to avoid copying the strings, which must therefore outlive the call.
bool Qualcuno(std::initializer_list<const std::string*> v) {
    for (auto* s : v)
        if (!s->empty()) return true;
    return false;
}

// Writes a value through the setter whose name is pasted together from Set and the member, and
// skips an empty one: in the model an empty string means that the element was not there. The
// do/while wrapper makes it a single statement, so it can follow an if without braces. The value
// is evaluated twice when it isn't empty, so pass a plain field and not a call with effects.
#define SET(nodo, membro, valore) \
    do {                          \
        if (!(valore).empty()) (nodo).Set##membro(valore); \
    } while (0)

// Writes the country and code of a tax identifier. The node comes by value, and the code relies on
// a copy writing into the same document. There is no test for emptiness here: by the time this
// runs the caller has already taken the node, so where the group is optional the caller must ask
// Qualcuno first.
template <class IdF>
void IdFiscale(IdF id, const std::string& paese, const std::string& codice) {
    SET(id, IdPaese, paese);
    SET(id, IdCodice, codice);
}

// Writes the name part shared by the supplier, the customer, the carrier and the other parties. It
// doesn't choose between a firm's name and a person's first and last name: whatever the model
// holds is written, so a document carrying both would show both.
template <class A>
void Anagr(A a, const std::string& den, const std::string& nome, const std::string& cognome, const std::string& titolo,
           const std::string& eori) {
    SET(a, Denominazione, den);
    SET(a, Nome, nome);
    SET(a, Cognome, cognome);
    SET(a, Titolo, titolo);
    SET(a, CodEORI, eori);
}

// Writes an address, or nothing at all when its six parts are empty. The node comes through a
// callable and not as a value, because taking it must wait until the test has passed. Padre stands
// in no parameter, so callers have to spell it, as in Ind<void>, while the type of the lambda is
// deduced.
template <class Padre, class Getter>
void Ind(Getter get, const std::string& ind, const std::string& civ, const std::string& cap, const std::string& com,
         const std::string& prov, const std::string& naz) {
    if (!Qualcuno({&ind, &civ, &cap, &com, &prov, &naz})) return;
    auto n = get();
    SET(n, Indirizzo, ind);
    SET(n, NumeroCivico, civ);
    SET(n, CAP, cap);
    SET(n, Comune, com);
    SET(n, Provincia, prov);
    SET(n, Nazione, naz);
}

// Adds one element for each entry, in the order of the vector. An entry whose fields are all empty
// still adds its element, so the number of entries is kept. Corpo uses it both for the whole
// document and for a single line.
template <class L>
void Sconti(L lista, const std::vector<TFeScontoMaggiorazione>& v) {
    for (auto& s : v) {
        auto n = lista.Add();
        SET(n, Tipo, s.tipo);
        SET(n, Percentuale, s.percentuale);
        SET(n, Importo, s.importo);
    }
}

// Orders, contracts, agreements, receipts and linked invoices share one model type, so this one
// template writes the five groups. The line numbers are integers in a list of their own and go
// first, one element for each; an entry that refers to no line adds none.
template <class L>
void Riferimenti(L lista, const std::vector<TFeOrdineAcquisto>& v) {
    for (auto& o : v) {
        auto n = lista.Add();
        for (int r : o.riferimentoNumeroLinea) n.RiferimentoNumeroLinea().Add(r);
        SET(n, IdDocumento, o.idDocumento);
        SET(n, Data, o.data);
        SET(n, NumItem, o.numItem);
        SET(n, CodiceCommessaConvenzione, o.codiceCommessaConvenzione);
        SET(n, CodiceCUP, o.codiceCup);
        SET(n, CodiceCIG, o.codiceCig);
    }
}

// Writes one invoice body. The calls run in the order of the elements, from the general data to
// the attachments, so a new field belongs at its place in that sequence and not at the end.
// Strings go through SET and vanish when empty, repeated groups follow their vectors, and optional
// single groups are guarded by Qualcuno.
void Corpo(TXMLFatturaElettronicaBodyType b, const TFeBodyXML& c) {
    auto dg = b.DatiGenerali();
    auto d = dg.DatiGeneraliDocumento();
    SET(d, TipoDocumento, c.documento_tipoDocumento);
    SET(d, Divisa, c.documento_divisa);
    SET(d, Data, c.documento_data);
    SET(d, Numero, c.documento_numero);
    // A repeated group needs no guard: the list is taken inside the loop, so an empty vector
    // touches nothing.
    for (auto& r : c.ritenute) {
        auto n = d.DatiRitenuta().Add();
        SET(n, TipoRitenuta, r.tipoRitenuta);
        SET(n, ImportoRitenuta, r.importoRitenuta);
        SET(n, AliquotaRitenuta, r.aliquotaRitenuta);
        SET(n, CausalePagamento, r.causalePagamento);
    }
    if (Qualcuno({&c.documento_bollo_bolloVirtuale, &c.documento_bollo_importoBollo})) {
        auto n = d.DatiBollo();
        SET(n, BolloVirtuale, c.documento_bollo_bolloVirtuale);
        SET(n, ImportoBollo, c.documento_bollo_importoBollo);
    }
    for (auto& x : c.CassaPrevidenziale) {
        auto n = d.DatiCassaPrevidenziale().Add();
        SET(n, TipoCassa, x.TipoCassa);
        SET(n, AlCassa, x.alCassa);
        SET(n, ImportoContributoCassa, x.importoContributoCassa);
        SET(n, ImponibileCassa, x.imponibileCassa);
        SET(n, AliquotaIVA, x.aliquotaIva);
        SET(n, Ritenuta, x.ritenuta);
        SET(n, Natura, x.Natura);
        SET(n, RiferimentoAmministrazione, x.riferimentoAmministrazione);
    }
    Sconti(d.ScontoMaggiorazione(), c.scontoMaggiorazione);
    SET(d, ImportoTotaleDocumento, c.documento_importoTotaleDocumento);
    SET(d, Arrotondamento, c.documento_arrotondamento);
    // Added directly and not through SET, so an empty reason among the others would still keep its
    // place.
    for (auto& s : c.documento_causale) d.Causale().Add(s);
    SET(d, Art73, c.documento_art73);
    Riferimenti(dg.DatiOrdineAcquisto(), c.ordiniAcquisto);
    Riferimenti(dg.DatiContratto(), c.contratto);
    Riferimenti(dg.DatiConvenzione(), c.convenzione);
    Riferimenti(dg.DatiRicezione(), c.ricezione);
    Riferimenti(dg.DatiFattureCollegate(), c.fattureCollegate);
    // Each phase gets a DatiSAL of its own: phases 1 and 2 give two elements with one number each,
    // not one element with two.
    for (int f : c.sal_riferimentoFase) dg.DatiSAL().Add().SetRiferimentoFase(f);
    // Here the line numbers come after the number and date, whereas Riferimenti puts them first;
    // that is why this group doesn't go through it.
    for (auto& x : c.ddt) {
        auto n = dg.DatiDDT().Add();
        SET(n, NumeroDDT, x.numeroDDT);
        SET(n, DataDDT, x.dataDDT);
        for (int r : x.riferimentoNumeroLinea) n.RiferimentoNumeroLinea().Add(r);
    }
    // The number of packages is an integer with a flag of its own, while Qualcuno looks at
    // strings. The flag becomes a text that is empty or not, just to take part in the test below;
    // the "1" is not written, and the real number is set further down.
    const std::string colli = c.trasporto_haNumeroColli ? "1" : "";
    if (Qualcuno({&c.trasporto_idPaese, &c.trasporto_idCodice, &c.trasporto_codiceFiscale, &c.trasporto_denominazione,
                  &c.trasporto_nome, &c.trasporto_cognome, &c.trasporto_numeroLicenzaGuida,
                  &c.trasporto_mezzoTresporto, &c.trasporto_causaleTrasporto, &colli, &c.trasporto_Descrizione,
                  &c.trasporto_unitaMisuraPeso, &c.trasporto_pesoLordo, &c.trasporto_pesoNetto,
                  &c.trasporto_dataOraRitiro, &c.trasporto_dataInizioTrasporto, &c.trasporto_tipoResa,
                  &c.trasporto_indirizzo_resa_indirizzo, &c.trasporto_dataOraConsegna})) {
        auto t = dg.DatiTrasporto();
        // The carrier has its own test inside the transport group: a transport that carries just
        // weights or dates must not gain an empty carrier.
        if (Qualcuno({&c.trasporto_idPaese, &c.trasporto_idCodice, &c.trasporto_codiceFiscale,
                      &c.trasporto_denominazione, &c.trasporto_nome, &c.trasporto_cognome,
                      &c.trasporto_numeroLicenzaGuida})) {
            auto v = t.DatiAnagraficiVettore();
            // The node is taken while the arguments are evaluated, before IdFiscale can look at
            // the values, so the test has to stand here.
            if (Qualcuno({&c.trasporto_idPaese, &c.trasporto_idCodice}))
                IdFiscale(v.IdFiscaleIVA(), c.trasporto_idPaese, c.trasporto_idCodice);
            SET(v, CodiceFiscale, c.trasporto_codiceFiscale);
            Anagr(v.Anagrafica(), c.trasporto_denominazione, c.trasporto_nome, c.trasporto_cognome,
                  c.trasporto_titolo, c.trasporto_codEORI);
            SET(v, NumeroLicenzaGuida, c.trasporto_numeroLicenzaGuida);
        }
        SET(t, MezzoTrasporto, c.trasporto_mezzoTresporto);
        SET(t, CausaleTrasporto, c.trasporto_causaleTrasporto);
        // The flag decides and not the value, so a count of 0 that was read is written back as 0,
        // and a missing one stays missing.
        if (c.trasporto_haNumeroColli) t.SetNumeroColli(c.trasporto_numeroColli);
        SET(t, Descrizione, c.trasporto_Descrizione);
        SET(t, UnitaMisuraPeso, c.trasporto_unitaMisuraPeso);
        SET(t, PesoLordo, c.trasporto_pesoLordo);
        SET(t, PesoNetto, c.trasporto_pesoNetto);
        SET(t, DataOraRitiro, c.trasporto_dataOraRitiro);
        SET(t, DataInizioTrasporto, c.trasporto_dataInizioTrasporto);
        SET(t, TipoResa, c.trasporto_tipoResa);
        // Passes the way to reach the node, not the node itself: Ind calls it when at least one
        // part of the address has text.
        Ind<void>([&] { return t.IndirizzoResa(); }, c.trasporto_indirizzo_resa_indirizzo,
                  c.trasporto_indirizzo_resa_numeroCivico, c.trasporto_indirizzo_resa_cap,
                  c.trasporto_indirizzo_resa_comune, c.trasporto_indirizzo_resa_provincia,
                  c.trasporto_indirizzo_resa_nazione);
        // Comes after the delivery address, which is why it stands apart from the other dates of
        // the transport.
        SET(t, DataOraConsegna, c.trasporto_dataOraConsegna);
    }
    if (Qualcuno({&c.fatturaPrincipale_numero, &c.fatturaPrincipale_data})) {
        auto fp = dg.FatturaPrincipale();
        SET(fp, NumeroFatturaPrincipale, c.fatturaPrincipale_numero);
        SET(fp, DataFatturaPrincipale, c.fatturaPrincipale_data);
    }
    auto bs = b.DatiBeniServizi();
    for (auto& l : c.dettaglioLinee) {
        auto n = bs.DettaglioLinee().Add();
        // An integer has no empty form and no flag here, so the line number is written for every
        // line.
        n.SetNumeroLinea(l.numeroLinea);
        SET(n, TipoCessionePrestazione, l.tipoCessionePrestazione);
        for (auto& a : l.codiceArticolo) {
            auto ca = n.CodiceArticolo().Add();
            // Type and value are set without the test for emptiness: they are a pair, and an
            // article code read with one half empty comes back with both elements.
            ca.SetCodiceTipo(a.tipo);
            ca.SetCodiceValore(a.valore);
        }
        // Written even when empty, unlike its neighbours, so each line has its description
        // element.
        n.SetDescrizione(l.descrizione);
        SET(n, Quantita, l.quantita);
        SET(n, UnitaMisura, l.unitaMisura);
        SET(n, DataInizioPeriodo, l.dataInizioPeriodo);
        SET(n, DataFinePeriodo, l.dataFinePeriodo);
        SET(n, PrezzoUnitario, l.prezzoUnitario);
        // The discounts of the line stand between its unit price and its total.
        Sconti(n.ScontoMaggiorazione(), l.scontoMaggiorazione);
        SET(n, PrezzoTotale, l.prezzoTotale);
        SET(n, AliquotaIVA, l.aliquotaIva);
        SET(n, Ritenuta, l.ritenuta);
        SET(n, Natura, l.Natura);
        SET(n, RiferimentoAmministrazione, l.riferimentoAmministrazione);
        // A line may carry several of these entries; each becomes an element of its own with just
        // the fields that have text.
        for (auto& a : l.altriDatiGestionali) {
            auto x = n.AltriDatiGestionali().Add();
            SET(x, TipoDato, a.tipoDato);
            SET(x, RiferimentoTesto, a.testo);
            SET(x, RiferimentoNumero, a.numero);
            SET(x, RiferimentoData, a.data);
        }
    }
    // One summary for each entry of the model, written as it was read: nothing is added up again
    // from the lines, so a total that disagreed with them would come back unchanged.
    for (auto& r : c.riepilogo) {
        auto n = bs.DatiRiepilogo().Add();
        SET(n, AliquotaIVA, r.aliquotaIva);
        SET(n, Natura, r.Natura);
        SET(n, SpeseAccessorie, r.speseAccessorie);
        SET(n, Arrotondamento, r.arrotondamento);
        SET(n, ImponibileImporto, r.imponibileImporto);
        SET(n, Imposta, r.imposta);
        SET(n, EsigibilitaIVA, r.esigibilitaIva);
        SET(n, RiferimentoNormativo, r.riferimentoNormativo);
    }
    if (Qualcuno({&c.veicoli_data, &c.veicoli_totalePercorso})) {
        auto v = b.DatiVeicoli();
        SET(v, Data, c.veicoli_data);
        SET(v, TotalePercorso, c.veicoli_totalePercorso);
    }
    // Two levels: the terms of payment outside, and inside them one detail for each instalment. An
    // entry without details still writes its terms.
    for (auto& p : c.Pagamento) {
        auto n = b.DatiPagamento().Add();
        SET(n, CondizioniPagamento, p.condizioni);
        for (auto& q : p.dettaglioPagamento) {
            auto x = n.DettaglioPagamento().Add();
            SET(x, Beneficiario, q.Beneficiario);
            SET(x, ModalitaPagamento, q.ModalitaPagamento);
            SET(x, DataRiferimentoTerminiPagamento, q.DataRiferimentoTerminiPagamento);
            // Same rule as for the packages: 0 days is a real value, and the flag tells it from an
            // absent one.
            if (q.HaGiorniTerminiPagamento) x.SetGiorniTerminiPagamento(q.GiorniTerminiPagamento);
            SET(x, DataScadenzaPagamento, q.DataScadenzaPagamento);
            SET(x, ImportoPagamento, q.ImportoPagamento);
            SET(x, CodUfficioPostale, q.CodUfficioPostale);
            SET(x, CognomeQuietanzante, q.CognomeQuietanzante);
            SET(x, NomeQuietanzante, q.NomeQuietanzante);
            SET(x, CFQuietanzante, q.CFQuietanzante);
            SET(x, TitoloQuietanzante, q.TitoloQuietanzante);
            SET(x, IstitutoFinanziario, q.IstitutoFinanziario);
            SET(x, IBAN, q.IBAN);
            SET(x, ABI, q.ABI);
            SET(x, CAB, q.CAB);
            SET(x, BIC, q.BIC);
            SET(x, ScontoPagamentoAnticipato, q.ScontoPagamentoAnticipato);
            SET(x, DataLimitePagamentoAnticipato, q.DataLimitePagamentoAnticipato);
            SET(x, PenalitaPagamentiRitardati, q.PenalitaPagamentiRitardati);
            SET(x, DataDecorrenzaPenale, q.DataDecorrenzaPenale);
            SET(x, CodicePagamento, q.CodicePagamento);
        }
    }
    for (auto& a : c.Allegati) {
        auto n = b.Allegati().Add();
        SET(n, NomeAttachment, a.nomeAttachment);
        SET(n, AlgoritmoCompressione, a.algoritmoCompressione);
        SET(n, FormatoAttachment, a.formatoAttachment);
        SET(n, DescrizioneAttachment, a.descrizioneAttachment);
        // The content goes across as the model holds it; no step here encodes or decodes it.
        SET(n, Attachment, a.Attachment);
    }
}

}  // namespace

// Builds a new document from the model and returns its root. The version goes first, then the
// header section by section, then one body for each in the model. Transmission data, supplier and
// customer are taken in any case; the tax representative and the intermediary are taken when one
// of the values tested has text.
TXMLFatturaElettronicaType ScriviModello(const TFeXML& f) {
    auto r = CreateFatturaElettronicaDocument();
    r.Setversione(f.versione);
    SET(r, SistemaEmittente, f.sistemaEmittente);
    auto h = r.FatturaElettronicaHeader();
    auto dt = h.DatiTrasmissione();
    // Taken without a guard, as is the supplier's tax identifier further down; the customer's is
    // guarded.
    IdFiscale(dt.IdTrasmittente(), f.Trasmissione_trasmittente_idPaese, f.Trasmissione_trasmittente_idCodice);
    SET(dt, ProgressivoInvio, f.Trasmissione_progressivoInvio);
    SET(dt, FormatoTrasmissione, f.Trasmissione_formatoTrasmissione);
    SET(dt, CodiceDestinatario, f.Trasmissione_codiceDestinatario);
    if (Qualcuno({&f.Trasmissione_contattiTrasmittente_telefono, &f.Trasmissione_contattiTrasmittente_email})) {
        auto ct = dt.ContattiTrasmittente();
        SET(ct, Telefono, f.Trasmissione_contattiTrasmittente_telefono);
        SET(ct, Email, f.Trasmissione_contattiTrasmittente_email);
    }
    // Stands after the contacts and not beside the recipient's code, to keep the sequence of
    // elements.
    SET(dt, PECDestinatario, f.Trasmissione_pecDestinatario);

    auto cp = h.CedentePrestatore();
    auto da = cp.DatiAnagrafici();
    IdFiscale(da.IdFiscaleIVA(), f.Fornitore_idPaese, f.Fornitore_idCodice);
    SET(da, CodiceFiscale, f.Fornitore_codiceFiscale);
    Anagr(da.Anagrafica(), f.Fornitore_denominazione, f.Fornitore_nome, f.Fornitore_cognome, f.Fornitore_titolo,
          f.Fornitore_codEORI);
    SET(da, AlboProfessionale, f.Fornitore_alboProfessionale);
    SET(da, ProvinciaAlbo, f.Fornitore_provinciaAlbo);
    SET(da, NumeroIscrizioneAlbo, f.Fornitore_numeroIscrizioneAlbo);
    SET(da, DataIscrizioneAlbo, f.Fornitore_dataIscrizioneAlbo);
    SET(da, RegimeFiscale, f.Fornitore_regimefiscale);
    // The seat and the permanent establishment have the same shape, so Ind writes both; a supplier
    // without an establishment gets no element for it.
    Ind<void>([&] { return cp.Sede(); }, f.Fornitore_sede_indirizzo, f.Fornitore_sede_numeroCivico,
              f.Fornitore_sede_cap, f.Fornitore_sede_comune, f.Fornitore_sede_provincia, f.Fornitore_sede_nazione);
    Ind<void>([&] { return cp.StabileOrganizzazione(); }, f.Fornitore_sede_stabileOrganizzazione_indirizzo,
              f.Fornitore_sede_stabileOrganizzazione_numeroCivico, f.Fornitore_sede_stabileOrganizzazione_cap,
              f.Fornitore_sede_stabileOrganizzazione_comune, f.Fornitore_sede_stabileOrganizzazione_provincia,
              f.Fornitore_sede_stabileOrganizzazione_nazione);
    // A single field with text is enough to open the group, and SET then leaves out the others.
    if (Qualcuno({&f.Fornitore_iscrizioneRea_ufficio, &f.Fornitore_iscrizioneRea_numeroRea,
                  &f.Fornitore_iscrizioneRea_capitaleSociale, &f.Fornitore_iscrizioneRea_socioUnico,
                  &f.Fornitore_iscrizioneRea_statoLiquidazione})) {
        auto rea = cp.IscrizioneREA();
        SET(rea, Ufficio, f.Fornitore_iscrizioneRea_ufficio);
        SET(rea, NumeroREA, f.Fornitore_iscrizioneRea_numeroRea);
        SET(rea, CapitaleSociale, f.Fornitore_iscrizioneRea_capitaleSociale);
        SET(rea, SocioUnico, f.Fornitore_iscrizioneRea_socioUnico);
        SET(rea, StatoLiquidazione, f.Fornitore_iscrizioneRea_statoLiquidazione);
    }
    if (Qualcuno({&f.Fornitore_telefono, &f.Fornitore_fax, &f.Fornitore_email})) {
        auto c = cp.Contatti();
        SET(c, Telefono, f.Fornitore_telefono);
        SET(c, Fax, f.Fornitore_fax);
        SET(c, Email, f.Fornitore_email);
    }
    SET(cp, RiferimentoAmministrazione, f.Fornitore_riferimentoAministrativo);

    // The test comes before the chained call, because that call takes two nodes at once, the
    // representative and its personal data.
    if (Qualcuno({&f.RappresentanteFiscale_idPaese, &f.RappresentanteFiscale_idCodice,
                  &f.RappresentanteFiscale_codiceFiscale, &f.RappresentanteFiscale_denominazione,
                  &f.RappresentanteFiscale_nome, &f.RappresentanteFiscale_cognome})) {
        auto rd = h.RappresentanteFiscale().DatiAnagrafici();
        IdFiscale(rd.IdFiscaleIVA(), f.RappresentanteFiscale_idPaese, f.RappresentanteFiscale_idCodice);
        SET(rd, CodiceFiscale, f.RappresentanteFiscale_codiceFiscale);
        Anagr(rd.Anagrafica(), f.RappresentanteFiscale_denominazione, f.RappresentanteFiscale_nome,
              f.RappresentanteFiscale_cognome, f.RappresentanteFiscale_titolo, f.RappresentanteFiscale_codEORI);
    }

    auto cc = h.CessionarioCommittente();
    auto cd = cc.DatiAnagrafici();
    // A customer known just by the codice fiscale must not get an empty IdFiscaleIVA, so the node
    // is taken when the country or the code has text.
    if (Qualcuno({&f.cliente_idPaese, &f.cliente_idCodice}))
        IdFiscale(cd.IdFiscaleIVA(), f.cliente_idPaese, f.cliente_idCodice);
    SET(cd, CodiceFiscale, f.cliente_codiceFiscale);
    Anagr(cd.Anagrafica(), f.cliente_denominazione, f.cliente_nome, f.cliente_cognome, f.cliente_titolo,
          f.cliente_codEORI);
    Ind<void>([&] { return cc.Sede(); }, f.cliente_sede_indirizzo, f.cliente_sede_numeroCivico, f.cliente_sede_cap,
              f.cliente_sede_comune, f.cliente_sede_provincia, f.cliente_sede_nazione);
    Ind<void>([&] { return cc.StabileOrganizzazione(); }, f.cliente_stabileOrganizzazione_indirizzo,
              f.cliente_stabileOrganizzazione_numeroCivico, f.cliente_stabileOrganizzazione_cap,
              f.cliente_stabileOrganizzazione_comune, f.cliente_stabileOrganizzazione_provincia,
              f.cliente_stabileOrganizzazione_nazione);
    // This representative has its names directly in the group, with no Anagrafica node, title or
    // EORI code, so the three names are set here and not through Anagr.
    if (Qualcuno({&f.cliente_rappresententeFiscale_idPaese, &f.cliente_rappresententeFiscale_idCodice,
                  &f.cliente_rappresententeFiscale_denominazione, &f.cliente_rappresententeFiscale_nome,
                  &f.cliente_rappresententeFiscale_cognome})) {
        auto rf = cc.RappresentanteFiscale();
        IdFiscale(rf.IdFiscaleIVA(), f.cliente_rappresententeFiscale_idPaese, f.cliente_rappresententeFiscale_idCodice);
        SET(rf, Denominazione, f.cliente_rappresententeFiscale_denominazione);
        SET(rf, Nome, f.cliente_rappresententeFiscale_nome);
        SET(rf, Cognome, f.cliente_rappresententeFiscale_cognome);
    }
    if (Qualcuno({&f.terzoIntermediario_idPaese, &f.terzoIntermediario_idCodice, &f.terzoIntermediario_codiceFiscale,
                  &f.terzoIntermediario_denominazione, &f.terzoIntermediario_nome, &f.terzoIntermediario_cognome})) {
        auto td = h.TerzoIntermediarioOSoggettoEmittente().DatiAnagrafici();
        // A second test inside the first: the intermediary may be there for its name or codice
        // fiscale alone.
        if (Qualcuno({&f.terzoIntermediario_idPaese, &f.terzoIntermediario_idCodice}))
            IdFiscale(td.IdFiscaleIVA(), f.terzoIntermediario_idPaese, f.terzoIntermediario_idCodice);
        SET(td, CodiceFiscale, f.terzoIntermediario_codiceFiscale);
        Anagr(td.Anagrafica(), f.terzoIntermediario_denominazione, f.terzoIntermediario_nome,
              f.terzoIntermediario_cognome, f.terzoIntermediario_titolo, f.terzoIntermediario_codEORI);
    }
    // Last element of the header, after all the parties.
    SET(h, SoggettoEmittente, f.soggettoEmittente);
    // The bodies are held through pointers and dereferenced here, so each must be set. A file with
    // several invoices gives one body for each, in the same order.
    for (auto& b : f.Body) Corpo(r.FatturaElettronicaBody().Add(), *b);
    return r;
}

}  // namespace zelvora
