/*
 * Turns the bytes of a received electronic invoice, plain or wrapped in a signed CMS envelope,
 * into a TFeXML tree of strings, integers and lists. ApriFileRicevuto loads the bytes and
 * ApriContenutoRicevuto unwraps and trims them; ElaboraTesto then parses the text and
 * LeggiDocumento copies the header and, through LeggiCorpo, each body. The small DOM helpers
 * accept a null parent, so optional blocks that are absent simply leave empty fields. PulisciXML
 * starts from the same opening step but gives back text: a rebuilt document and a copy for
 * viewing. Refusals made here are raised as EFatturaRicevuta with a message in Italian for the
 * user.
 */
#include "app/einvoice/U_GXML.h"

#include <libxml/tree.h>
#include <openssl/bio.h>
#include <openssl/cms.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/x509.h>

#include <fstream>
#include <sstream>

#include "app/core/U_FunzioniFile.h"
#include "platform/core/Errors.h"
#include "platform/core/Text.h"

namespace zelvora {

namespace {

// ---- File and envelope ----------------------------------------------------------

std::string ErroreOpenSsl() {
    // Takes the oldest entry of the thread's OpenSSL error queue, normally the root cause, and
    // empties the rest so that a later failure does not report leftovers of this one. The text is
    // empty when nothing was queued.
    char buf[256] = {0};
    unsigned long e = ERR_get_error();
    if (e) ERR_error_string_n(e, buf, sizeof buf);
    ERR_clear_error();
    return buf;
}

// Gives an empty string when the text is not valid Base64, which ApriBusta reads as "not an
// encoded envelope". Blanks and line breaks are dropped first, so wrapped text decodes too.
std::string DecodificaBase64(std::string_view testo) {
    std::string pulito;
    for (char c : testo)
        if (!std::isspace(static_cast<unsigned char>(c))) pulito += c;
    // Four characters decode to at most three bytes, and one spare group covers the rounding: 8
    // characters reserve (8/4+1)*3 = 9 bytes for at most 6. The real length is set at the end from
    // n1 and n2.
    std::string out((pulito.size() / 4 + 1) * 3, '\0');
    EVP_ENCODE_CTX* ctx = EVP_ENCODE_CTX_new();
    EVP_DecodeInit(ctx);
    int n1 = 0, n2 = 0;
    int ok = EVP_DecodeUpdate(ctx, reinterpret_cast<unsigned char*>(out.data()), &n1,
                              reinterpret_cast<const unsigned char*>(pulito.data()), static_cast<int>(pulito.size()));
    // EVP_DecodeUpdate keeps a last partial block in the context; this call writes it after the
    // first n1 bytes and fails when the characters do not form whole groups of four. A result of 0
    // from the update only means that the end of the data was reached, so only negative values
    // count as errors.
    if (ok >= 0) ok = EVP_DecodeFinal(ctx, reinterpret_cast<unsigned char*>(out.data()) + n1, &n2);
    EVP_ENCODE_CTX_free(ctx);
    if (ok < 0) return {};
    out.resize(static_cast<size_t>(n1 + n2));
    return out;
}

// Frees the envelope on every way out of ApriBusta, including its throws; freeing null does
// nothing. Do not copy it: two holders of one pointer would free it twice.
struct CmsPtr {
    CMS_ContentInfo* p = nullptr;
    ~CmsPtr() { CMS_ContentInfo_free(p); }
};
// Same ownership rule as CmsPtr, for an OpenSSL stream.
struct BioPtr {
    BIO* p = nullptr;
    ~BioPtr() { BIO_free(p); }
};

// Null when the bytes are not a DER envelope; otherwise the caller owns the result. The memory
// stream reads `der` in place without copying it, and is gone before the function returns.
CMS_ContentInfo* LeggiCms(std::string_view der) {
    BioPtr in{BIO_new_mem_buf(der.data(), static_cast<int>(der.size()))};
    CMS_ContentInfo* cms = d2i_CMS_bio(in.p, nullptr);
    // A failed attempt is normal here, since ApriBusta tries raw bytes before Base64. Its error
    // must not stay queued, or ErroreOpenSsl would later show it as the reason for a bad
    // signature.
    ERR_clear_error();
    return cms;
}

// Tries the bytes as DER and then as Base64 of DER. An unreadable envelope or one without content
// throws, while a signature that does not verify does not: the document is still returned, marked
// NonValida with the OpenSSL reason, and the caller has to look at `firma`.
TFileRicevuto ApriBusta(std::string_view byte) {
    CmsPtr cms{LeggiCms(byte)};
    if (!cms.p) {
        std::string der = DecodificaBase64(byte);
        if (!der.empty()) cms.p = LeggiCms(der);
    }
    if (!cms.p) throw EFatturaRicevuta("La busta firmata (p7m) è danneggiata o non è leggibile: il file è stato rifiutato");
    // Points into the CMS structure, so it is valid only while `cms` lives and must not be freed.
    // A null content means a detached signature, where the document travels in another file.
    ASN1_OCTET_STRING** contenuto = CMS_get0_content(cms.p);
    if (!contenuto || !*contenuto)
        throw EFatturaRicevuta("La busta firmata (p7m) non contiene il documento (firma staccata)");

    TFileRicevuto r;
    BioPtr out{BIO_new(BIO_s_mem())};
    // CMS_verify is given an empty store, which suffices because the chain check is switched off
    // by the flag. CMS_BINARY keeps line endings as they are; text conversion would alter the
    // bytes being checked.
    X509_STORE* store = X509_STORE_new();
    // The signer's chain is not judged here (no trust store on this machine); the
    // signature over the content is.
    int ok = CMS_verify(cms.p, nullptr, store, nullptr, out.p, CMS_NO_SIGNER_CERT_VERIFY | CMS_BINARY);
    X509_STORE_free(store);
    if (ok == 1) {
        r.firma = TEsitoFirma::Valida;
    } else {
        r.firma = TEsitoFirma::NonValida;
        r.dettaglioFirma = ErroreOpenSsl();
    }
    // The text comes from the envelope itself and not from `out`, so it is available whatever the
    // verification said. The copy is needed because `cms` is freed on return.
    r.xml.assign(reinterpret_cast<const char*>(ASN1_STRING_get0_data(*contenuto)),
                 static_cast<size_t>(ASN1_STRING_length(*contenuto)));
    return r;
}

// From the first '<' to the last '>': a byte-order mark or bytes a mail client or
// a signing tool left around the document do not stop the reading.
std::string RitagliaDocumento(std::string_view s) {
    // For "xx<a/>yy" the first '<' is at 2 and the last '>' at 5, so 5-2+1 = 4 characters are
    // kept: "<a/>". Text with no such pair, or with its last '>' before its first '<', is refused.
    size_t a = s.find('<');
    size_t b = s.rfind('>');
    if (a == std::string_view::npos || b == std::string_view::npos || b < a)
        throw EFatturaRicevuta("Il file non contiene un documento XML");
    // A UTF-8 byte-order mark right before the document is kept: it is no garbage
    // and libxml2 reads it.
    if (a >= 3 && s.substr(a - 3, 3) == "\xEF\xBB\xBF") a -= 3;
    return std::string(s.substr(a, b - a + 1));
}

// True when the first character after an optional byte-order mark and blanks is '<'.
// ApriContenutoRicevuto asks this first, so that a plain document is never tried as an envelope.
bool SembraXml(std::string_view s) {
    size_t i = 0;
    if (s.substr(0, 3) == "\xEF\xBB\xBF") i = 3;
    while (i < s.size() && std::isspace(static_cast<unsigned char>(s[i]))) ++i;
    return i < s.size() && s[i] == '<';
}

// ---- DOM lookup -----------------------------------------------------------------

using N = xmlNodePtr;

// Compares the local name only, so an element matches whichever namespace prefix the sender
// declared for it. A null node or one that is not an element gives false.
bool Nome(N n, const char* nome) {
    return n && n->type == XML_ELEMENT_NODE && xmlStrEqual(n->name, reinterpret_cast<const xmlChar*>(nome));
}

// Looks at direct children only and returns the first match. Null in gives null out, which lets
// calls be nested along a path without testing each step.
N F(N padre, const char* nome) {
    if (!padre) return nullptr;
    for (N c = padre->children; c; c = c->next)
        if (Nome(c, nome)) return c;
    return nullptr;
}

// Calls fn for each direct child of that name, in document order; with a null parent or no match
// it does nothing. Used for elements that may repeat, where F and T would see just the first.
template <class Fn>
void Ogni(N padre, const char* nome, Fn fn) {
    if (!padre) return;
    for (N c = padre->children; c; c = c->next)
        if (Nome(c, nome)) fn(c);
}

// Text of the first child of that name, descendants included, with its blanks left in place. An
// absent element and an empty one both give "", so a caller that must tell them apart has to test
// F as well. libxml2 allocates the content, hence the copy and the xmlFree.
std::string T(N padre, const char* nome) {
    N n = F(padre, nome);
    if (!n) return {};
    xmlChar* v = xmlNodeGetContent(n);
    std::string s = v ? reinterpret_cast<const char*>(v) : "";
    xmlFree(v);
    return s;
}

// Replaces the conversion error with one that quotes the value and names the element, so the user
// can find it in the file. One bad integer therefore stops the reading of the entire file.
std::int32_t Intero(const std::string& testo, const char* nome) {
    try {
        return zel::StrToInt(testo);
    } catch (const std::exception&) {
        throw EFatturaRicevuta("'" + testo + "' non è un numero intero valido in " + nome);
    }
}

// With a null node all six outputs become empty strings rather than keeping earlier values.
void Indirizzo(N n, std::string& ind, std::string& civ, std::string& cap, std::string& com, std::string& prov,
               std::string& naz) {
    ind = T(n, "Indirizzo");
    civ = T(n, "NumeroCivico");
    cap = T(n, "CAP");
    com = T(n, "Comune");
    prov = T(n, "Provincia");
    naz = T(n, "Nazione");
}

// `da` is the block that holds IdFiscaleIVA and CodiceFiscale, with the names one level deeper in
// its Anagrafica child. The eight outputs are all strings, so swapped arguments would compile and
// silently mix up the fields: keep the order of the signature.
void Anagrafica(N da, std::string& idPaese, std::string& idCodice, std::string& cf, std::string& den,
                std::string& nome, std::string& cognome, std::string& titolo, std::string& eori) {
    idPaese = T(F(da, "IdFiscaleIVA"), "IdPaese");
    idCodice = T(F(da, "IdFiscaleIVA"), "IdCodice");
    cf = T(da, "CodiceFiscale");
    N a = F(da, "Anagrafica");
    den = T(a, "Denominazione");
    nome = T(a, "Nome");
    cognome = T(a, "Cognome");
    titolo = T(a, "Titolo");
    eori = T(a, "CodEORI");
}

// The braces fill TFeScontoMaggiorazione by position, so its fields must stay declared as type,
// percentage, amount. Entries are appended in file order.
void Sconti(N padre, std::vector<TFeScontoMaggiorazione>& v) {
    Ogni(padre, "ScontoMaggiorazione",
         [&](N s) { v.push_back({T(s, "Tipo"), T(s, "Percentuale"), T(s, "Importo")}); });
}

// One reader for the blocks that share this layout (orders, contracts, conventions, receipts,
// linked invoices); only the element name and the target list change.
void Riferimenti(N padre, const char* nome, std::vector<TFeOrdineAcquisto>& v) {
    Ogni(padre, nome, [&](N o) {
        TFeOrdineAcquisto r;
        // A reference may name several lines, so each number is collected instead of using T,
        // which stops at the first. Blanks around the number are trimmed before the conversion.
        Ogni(o, "RiferimentoNumeroLinea", [&](N x) {
            xmlChar* c = xmlNodeGetContent(x);
            std::string s = c ? reinterpret_cast<const char*>(c) : "";
            xmlFree(c);
            r.riferimentoNumeroLinea.push_back(Intero(zel::Trim(s), "RiferimentoNumeroLinea"));
        });
        r.idDocumento = T(o, "IdDocumento");
        r.data = T(o, "Data");
        r.numItem = T(o, "NumItem");
        r.codiceCommessaConvenzione = T(o, "CodiceCommessaConvenzione");
        r.codiceCup = T(o, "CodiceCUP");
        r.codiceCig = T(o, "CodiceCIG");
        v.push_back(std::move(r));
    });
}

// Builds one invoice from a FatturaElettronicaBody. Amounts, rates and dates stay text exactly as
// written, leaving their conversion to the user of the model; only counters and line numbers
// become integers, and those are the values that can make the reading fail.
std::unique_ptr<TFeBodyXML> LeggiCorpo(N b) {
    auto c = std::make_unique<TFeBodyXML>();
    N dg = F(b, "DatiGenerali");
    N dgd = F(dg, "DatiGeneraliDocumento");
    c->documento_tipoDocumento = T(dgd, "TipoDocumento");
    c->documento_divisa = T(dgd, "Divisa");
    c->documento_data = T(dgd, "Data");
    c->documento_numero = T(dgd, "Numero");
    Ogni(dgd, "DatiRitenuta", [&](N r) {
        c->ritenute.push_back(
            {T(r, "TipoRitenuta"), T(r, "ImportoRitenuta"), T(r, "AliquotaRitenuta"), T(r, "CausalePagamento")});
    });
    // The single ritenuta fields repeat the first entry of the list. With two DatiRitenuta blocks,
    // `ritenute` holds both and these fields show only the first, so code that needs the total
    // withheld must go through the list.
    if (!c->ritenute.empty()) {
        c->documento_ritenuta_tipoRitenuta = c->ritenute[0].tipoRitenuta;
        c->documento_ritenuta_importoRitenuta = c->ritenute[0].importoRitenuta;
        c->documento_ritenuta_aliquotaRitenuta = c->ritenute[0].aliquotaRitenuta;
        c->documento_ritenuta_causalePagamento = c->ritenute[0].causalePagamento;
    }
    c->documento_bollo_bolloVirtuale = T(F(dgd, "DatiBollo"), "BolloVirtuale");
    c->documento_bollo_importoBollo = T(F(dgd, "DatiBollo"), "ImportoBollo");
    Ogni(dgd, "DatiCassaPrevidenziale", [&](N x) {
        // Filled by position: a change in the field order of the target struct must be matched
        // here, because all the values are strings and the compiler would not notice.
        c->CassaPrevidenziale.push_back({T(x, "TipoCassa"), T(x, "AlCassa"), T(x, "ImportoContributoCassa"),
                                         T(x, "ImponibileCassa"), T(x, "AliquotaIVA"), T(x, "Ritenuta"),
                                         T(x, "Natura"), T(x, "RiferimentoAmministrazione")});
    });
    Sconti(dgd, c->scontoMaggiorazione);
    c->documento_importoTotaleDocumento = T(dgd, "ImportoTotaleDocumento");
    c->documento_arrotondamento = T(dgd, "Arrotondamento");
    // Causale may be repeated, so each occurrence becomes its own entry and the pieces are not
    // joined here.
    Ogni(dgd, "Causale", [&](N x) {
        xmlChar* v = xmlNodeGetContent(x);
        c->documento_causale.push_back(v ? reinterpret_cast<const char*>(v) : "");
        xmlFree(v);
    });
    c->documento_art73 = T(dgd, "Art73");
    // Each kind of reference goes to its own list, so the origin of an entry is known from the
    // list that holds it.
    Riferimenti(dg, "DatiOrdineAcquisto", c->ordiniAcquisto);
    Riferimenti(dg, "DatiContratto", c->contratto);
    Riferimenti(dg, "DatiConvenzione", c->convenzione);
    Riferimenti(dg, "DatiRicezione", c->ricezione);
    Riferimenti(dg, "DatiFattureCollegate", c->fattureCollegate);
    Ogni(dg, "DatiSAL", [&](N x) { c->sal_riferimentoFase.push_back(Intero(T(x, "RiferimentoFase"), "RiferimentoFase")); });
    Ogni(dg, "DatiDDT", [&](N x) {
        TFeDDT d;
        d.numeroDDT = T(x, "NumeroDDT");
        d.dataDDT = T(x, "DataDDT");
        // The lines of the invoice that this delivery note covers. The list stays empty when the
        // note names none.
        Ogni(x, "RiferimentoNumeroLinea", [&](N r) {
            xmlChar* v = xmlNodeGetContent(r);
            std::string s = v ? reinterpret_cast<const char*>(v) : "";
            xmlFree(v);
            d.riferimentoNumeroLinea.push_back(Intero(zel::Trim(s), "RiferimentoNumeroLinea"));
        });
        c->ddt.push_back(std::move(d));
    });
    if (N tr = F(dg, "DatiTrasporto")) {
        // The carrier block may be missing inside DatiTrasporto; `v` is then null and the carrier
        // fields come out empty.
        N v = F(tr, "DatiAnagraficiVettore");
        Anagrafica(v, c->trasporto_idPaese, c->trasporto_idCodice, c->trasporto_codiceFiscale,
                   c->trasporto_denominazione, c->trasporto_nome, c->trasporto_cognome, c->trasporto_titolo,
                   c->trasporto_codEORI);
        c->trasporto_numeroLicenzaGuida = T(v, "NumeroLicenzaGuida");
        c->trasporto_mezzoTresporto = T(tr, "MezzoTrasporto");
        c->trasporto_causaleTrasporto = T(tr, "CausaleTrasporto");
        // The flag separates a missing NumeroColli from a written 0, which the integer alone could
        // not show.
        if (F(tr, "NumeroColli")) {
            c->trasporto_numeroColli = Intero(T(tr, "NumeroColli"), "NumeroColli");
            c->trasporto_haNumeroColli = true;
        }
        c->trasporto_Descrizione = T(tr, "Descrizione");
        c->trasporto_unitaMisuraPeso = T(tr, "UnitaMisuraPeso");
        c->trasporto_pesoLordo = T(tr, "PesoLordo");
        c->trasporto_pesoNetto = T(tr, "PesoNetto");
        c->trasporto_dataOraRitiro = T(tr, "DataOraRitiro");
        c->trasporto_dataInizioTrasporto = T(tr, "DataInizioTrasporto");
        c->trasporto_tipoResa = T(tr, "TipoResa");
        Indirizzo(F(tr, "IndirizzoResa"), c->trasporto_indirizzo_resa_indirizzo, c->trasporto_indirizzo_resa_numeroCivico,
                  c->trasporto_indirizzo_resa_cap, c->trasporto_indirizzo_resa_comune,
                  c->trasporto_indirizzo_resa_provincia, c->trasporto_indirizzo_resa_nazione);
        c->trasporto_dataOraConsegna = T(tr, "DataOraConsegna");
    }
    c->fatturaPrincipale_numero = T(F(dg, "FatturaPrincipale"), "NumeroFatturaPrincipale");
    c->fatturaPrincipale_data = T(F(dg, "FatturaPrincipale"), "DataFatturaPrincipale");

    N dbs = F(b, "DatiBeniServizi");
    Ogni(dbs, "DettaglioLinee", [&](N x) {
        TFeDettaglioLinee l;
        l.numeroLinea = Intero(zel::Trim(T(x, "NumeroLinea")), "NumeroLinea");
        l.tipoCessionePrestazione = T(x, "TipoCessionePrestazione");
        // A line can carry several codes of different types; all are kept, in file order, so that
        // an item lookup can choose among them.
        Ogni(x, "CodiceArticolo", [&](N a) { l.codiceArticolo.push_back({T(a, "CodiceTipo"), T(a, "CodiceValore")}); });
        l.descrizione = T(x, "Descrizione");
        l.quantita = T(x, "Quantita");
        l.unitaMisura = T(x, "UnitaMisura");
        l.dataInizioPeriodo = T(x, "DataInizioPeriodo");
        l.dataFinePeriodo = T(x, "DataFinePeriodo");
        l.prezzoUnitario = T(x, "PrezzoUnitario");
        Sconti(x, l.scontoMaggiorazione);
        l.prezzoTotale = T(x, "PrezzoTotale");
        l.aliquotaIva = T(x, "AliquotaIVA");
        l.ritenuta = T(x, "Ritenuta");
        l.Natura = T(x, "Natura");
        l.riferimentoAmministrazione = T(x, "RiferimentoAmministrazione");
        Ogni(x, "AltriDatiGestionali", [&](N a) {
            l.altriDatiGestionali.push_back(
                {T(a, "TipoDato"), T(a, "RiferimentoTesto"), T(a, "RiferimentoNumero"), T(a, "RiferimentoData")});
        });
        c->dettaglioLinee.push_back(std::move(l));
    });
    Ogni(dbs, "DatiRiepilogo", [&](N x) {
        // Filled by position in the order rate, Natura, accessory charges, rounding, taxable
        // amount, tax, EsigibilitaIVA, legal reference; the target struct has to keep the same
        // order.
        c->riepilogo.push_back({T(x, "AliquotaIVA"), T(x, "Natura"), T(x, "SpeseAccessorie"), T(x, "Arrotondamento"),
                                T(x, "ImponibileImporto"), T(x, "Imposta"), T(x, "EsigibilitaIVA"),
                                T(x, "RiferimentoNormativo")});
    });
    c->veicoli_data = T(F(b, "DatiVeicoli"), "Data");
    c->veicoli_totalePercorso = T(F(b, "DatiVeicoli"), "TotalePercorso");
    // Each DatiPagamento keeps its conditions together with its own instalments. Two blocks with
    // one and two DettaglioPagamento give two entries holding one and two details, not a flat list
    // of three.
    Ogni(b, "DatiPagamento", [&](N x) {
        TFePagamento p;
        p.condizioni = T(x, "CondizioniPagamento");
        Ogni(x, "DettaglioPagamento", [&](N d) {
            TFeDettaglioPagamento q;
            q.Beneficiario = T(d, "Beneficiario");
            q.ModalitaPagamento = T(d, "ModalitaPagamento");
            q.DataRiferimentoTerminiPagamento = T(d, "DataRiferimentoTerminiPagamento");
            std::string g = T(d, "GiorniTerminiPagamento");
            // The number of days is optional: empty text skips the conversion, which would
            // otherwise be asked to read "", and leaves the flag unset so that no term is not
            // confused with 0 days.
            if (!g.empty()) {
                q.GiorniTerminiPagamento = Intero(g, "GiorniTerminiPagamento");
                q.HaGiorniTerminiPagamento = true;
            }
            q.DataScadenzaPagamento = T(d, "DataScadenzaPagamento");
            q.ImportoPagamento = T(d, "ImportoPagamento");
            q.CodUfficioPostale = T(d, "CodUfficioPostale");
            q.CognomeQuietanzante = T(d, "CognomeQuietanzante");
            q.NomeQuietanzante = T(d, "NomeQuietanzante");
            q.CFQuietanzante = T(d, "CFQuietanzante");
            q.TitoloQuietanzante = T(d, "TitoloQuietanzante");
            q.IstitutoFinanziario = T(d, "IstitutoFinanziario");
            q.IBAN = T(d, "IBAN");
            q.ABI = T(d, "ABI");
            q.CAB = T(d, "CAB");
            q.BIC = T(d, "BIC");
            q.ScontoPagamentoAnticipato = T(d, "ScontoPagamentoAnticipato");
            q.DataLimitePagamentoAnticipato = T(d, "DataLimitePagamentoAnticipato");
            q.PenalitaPagamentiRitardati = T(d, "PenalitaPagamentiRitardati");
            q.DataDecorrenzaPenale = T(d, "DataDecorrenzaPenale");
            q.CodicePagamento = T(d, "CodicePagamento");
            p.dettaglioPagamento.push_back(std::move(q));
        });
        c->Pagamento.push_back(std::move(p));
    });
    Ogni(b, "Allegati", [&](N x) {
        // The attachment content is stored as the text found in the file; nothing is decoded or
        // decompressed at this point.
        c->Allegati.push_back({T(x, "NomeAttachment"), T(x, "AlgoritmoCompressione"), T(x, "FormatoAttachment"),
                               T(x, "DescrizioneAttachment"), T(x, "Attachment")});
    });
    return c;
}

// A FatturaPA file has no document type declaration; one that brings its own
// could make entities expand without bound when values are read.
void RifiutaDtd(xmlDocPtr doc) {
    if (doc->intSubset || doc->extSubset)
        throw EFatturaRicevuta("Il documento contiene una dichiarazione DOCTYPE: file rifiutato");
}

// Checks the root, copies the header fields and then reads the bodies. The result holds copies of
// the texts and no pointer into the DOM, so `doc` can be freed afterwards.
std::unique_ptr<TFeXML> LeggiDocumento(xmlDocPtr doc) {
    // Has to run before any T, because reading a value is what expands the entities a DOCTYPE may
    // define.
    RifiutaDtd(doc);
    N root = xmlDocGetRootElement(doc);
    // Tested apart from the general check below so that the user is told to register the invoice
    // by hand, rather than that the file is no invoice. A null root passes this test and is
    // refused by the next one.
    if (Nome(root, "FatturaElettronicaSemplificata"))
        throw EFatturaRicevuta("Il file è una fattura elettronica semplificata (FSM10): l'importazione legge le "
                               "fatture ordinarie (FPR12, FPA12), una fattura semplificata va registrata a mano "
                               "in prima nota");
    if (!Nome(root, "FatturaElettronica"))
        throw EFatturaRicevuta("Il documento non è una fattura elettronica (manca FatturaElettronica)");
    auto f = std::make_unique<TFeXML>();
    // Reads an attribute that has no namespace prefix; a missing one gives an empty string.
    auto attr = [&](const char* nome) {
        xmlChar* v = xmlGetNoNsProp(root, reinterpret_cast<const xmlChar*>(nome));
        std::string s = v ? reinterpret_cast<const char*>(v) : "";
        xmlFree(v);
        return s;
    };
    f->versione = attr("versione");
    f->sistemaEmittente = attr("SistemaEmittente");
    N h = F(root, "FatturaElettronicaHeader");
    // Needed because the helpers accept null: without this stop, a file lacking its header would
    // load as an invoice with empty parties.
    if (!h) throw EFatturaRicevuta("La fattura elettronica non ha l'intestazione (FatturaElettronicaHeader)");
    N dt = F(h, "DatiTrasmissione");
    f->Trasmissione_trasmittente_idPaese = T(F(dt, "IdTrasmittente"), "IdPaese");
    f->Trasmissione_trasmittente_idCodice = T(F(dt, "IdTrasmittente"), "IdCodice");
    f->Trasmissione_progressivoInvio = T(dt, "ProgressivoInvio");
    f->Trasmissione_formatoTrasmissione = T(dt, "FormatoTrasmissione");
    f->Trasmissione_codiceDestinatario = T(dt, "CodiceDestinatario");
    f->Trasmissione_contattiTrasmittente_telefono = T(F(dt, "ContattiTrasmittente"), "Telefono");
    f->Trasmissione_contattiTrasmittente_email = T(F(dt, "ContattiTrasmittente"), "Email");
    f->Trasmissione_pecDestinatario = T(dt, "PECDestinatario");

    N cp = F(h, "CedentePrestatore");
    N da = F(cp, "DatiAnagrafici");
    Anagrafica(da, f->Fornitore_idPaese, f->Fornitore_idCodice, f->Fornitore_codiceFiscale, f->Fornitore_denominazione,
               f->Fornitore_nome, f->Fornitore_cognome, f->Fornitore_titolo, f->Fornitore_codEORI);
    f->Fornitore_alboProfessionale = T(da, "AlboProfessionale");
    f->Fornitore_provinciaAlbo = T(da, "ProvinciaAlbo");
    f->Fornitore_numeroIscrizioneAlbo = T(da, "NumeroIscrizioneAlbo");
    f->Fornitore_dataIscrizioneAlbo = T(da, "DataIscrizioneAlbo");
    f->Fornitore_regimefiscale = T(da, "RegimeFiscale");
    Indirizzo(F(cp, "Sede"), f->Fornitore_sede_indirizzo, f->Fornitore_sede_numeroCivico, f->Fornitore_sede_cap,
              f->Fornitore_sede_comune, f->Fornitore_sede_provincia, f->Fornitore_sede_nazione);
    Indirizzo(F(cp, "StabileOrganizzazione"), f->Fornitore_sede_stabileOrganizzazione_indirizzo,
              f->Fornitore_sede_stabileOrganizzazione_numeroCivico, f->Fornitore_sede_stabileOrganizzazione_cap,
              f->Fornitore_sede_stabileOrganizzazione_comune, f->Fornitore_sede_stabileOrganizzazione_provincia,
              f->Fornitore_sede_stabileOrganizzazione_nazione);
    N rea = F(cp, "IscrizioneREA");
    f->Fornitore_iscrizioneRea_ufficio = T(rea, "Ufficio");
    f->Fornitore_iscrizioneRea_numeroRea = T(rea, "NumeroREA");
    f->Fornitore_iscrizioneRea_capitaleSociale = T(rea, "CapitaleSociale");
    f->Fornitore_iscrizioneRea_socioUnico = T(rea, "SocioUnico");
    f->Fornitore_iscrizioneRea_statoLiquidazione = T(rea, "StatoLiquidazione");
    f->Fornitore_telefono = T(F(cp, "Contatti"), "Telefono");
    f->Fornitore_fax = T(F(cp, "Contatti"), "Fax");
    f->Fornitore_email = T(F(cp, "Contatti"), "Email");
    f->Fornitore_riferimentoAministrativo = T(cp, "RiferimentoAmministrazione");

    // F sees direct children only, so this is the representative placed in the header itself; the
    // one nested inside the customer is read separately below.
    Anagrafica(F(F(h, "RappresentanteFiscale"), "DatiAnagrafici"), f->RappresentanteFiscale_idPaese,
               f->RappresentanteFiscale_idCodice, f->RappresentanteFiscale_codiceFiscale,
               f->RappresentanteFiscale_denominazione, f->RappresentanteFiscale_nome, f->RappresentanteFiscale_cognome,
               f->RappresentanteFiscale_titolo, f->RappresentanteFiscale_codEORI);

    N cc = F(h, "CessionarioCommittente");
    Anagrafica(F(cc, "DatiAnagrafici"), f->cliente_idPaese, f->cliente_idCodice, f->cliente_codiceFiscale,
               f->cliente_denominazione, f->cliente_nome, f->cliente_cognome, f->cliente_titolo, f->cliente_codEORI);
    // The customer's VAT code loses the blanks around it here, while the supplier's is kept as
    // read.
    f->cliente_idCodice = zel::Trim(f->cliente_idCodice);
    Indirizzo(F(cc, "Sede"), f->cliente_sede_indirizzo, f->cliente_sede_numeroCivico, f->cliente_sede_cap,
              f->cliente_sede_comune, f->cliente_sede_provincia, f->cliente_sede_nazione);
    Indirizzo(F(cc, "StabileOrganizzazione"), f->cliente_stabileOrganizzazione_indirizzo,
              f->cliente_stabileOrganizzazione_numeroCivico, f->cliente_stabileOrganizzazione_cap,
              f->cliente_stabileOrganizzazione_comune, f->cliente_stabileOrganizzazione_provincia,
              f->cliente_stabileOrganizzazione_nazione);
    // Here the names sit directly under RappresentanteFiscale, without DatiAnagrafici or a nested
    // Anagrafica, so the Anagrafica helper would not find them.
    N crf = F(cc, "RappresentanteFiscale");
    f->cliente_rappresententeFiscale_idPaese = T(F(crf, "IdFiscaleIVA"), "IdPaese");
    f->cliente_rappresententeFiscale_idCodice = T(F(crf, "IdFiscaleIVA"), "IdCodice");
    f->cliente_rappresententeFiscale_denominazione = T(crf, "Denominazione");
    f->cliente_rappresententeFiscale_nome = T(crf, "Nome");
    f->cliente_rappresententeFiscale_cognome = T(crf, "Cognome");

    Anagrafica(F(F(h, "TerzoIntermediarioOSoggettoEmittente"), "DatiAnagrafici"), f->terzoIntermediario_idPaese,
               f->terzoIntermediario_idCodice, f->terzoIntermediario_codiceFiscale, f->terzoIntermediario_denominazione,
               f->terzoIntermediario_nome, f->terzoIntermediario_cognome, f->terzoIntermediario_titolo,
               f->terzoIntermediario_codEORI);
    f->soggettoEmittente = T(h, "SoggettoEmittente");

    // Every body of a batch, in file order, wherever comments or other nodes sit
    // between them: a batch yields all its invoices or the reading fails.
    Ogni(root, "FatturaElettronicaBody", [&](N b) { f->Body.push_back(LeggiCorpo(b)); });
    if (f->Body.empty()) throw EFatturaRicevuta("La fattura elettronica non contiene alcun documento (FatturaElettronicaBody)");
    return f;
}

}  // namespace

TFileRicevuto ApriContenutoRicevuto(std::string_view byte) {
    // Checked before anything else, since compressed bytes would otherwise end in a misleading
    // message about a damaged envelope or invalid XML. The two signatures are those of an archive
    // with entries and of an empty one.
    if (byte.substr(0, 4) == std::string_view("PK\x03\x04", 4) || byte.substr(0, 4) == std::string_view("PK\x05\x06", 4))
        throw EFatturaRicevuta("Il file è un archivio compresso (ZIP), non una fattura elettronica: estrarre le "
                               "fatture dall'archivio e importarle una per una");
    TFileRicevuto r;
    // A signed envelope is DER (a SEQUENCE) or its Base64 text; anything else that
    // holds a document is taken as the document with bytes around it.
    bool busta = !SembraXml(byte) && (byte.empty() || byte[0] == 0x30 || byte.substr(0, 4) == "MIAG" ||
                                      byte.substr(0, 3) == "MII" || byte.find('<') == std::string_view::npos);
    // Text starting with "MII" goes to ApriBusta, while "xx<a/>" has a '<' and no envelope start,
    // so it is taken as a document and trimmed below to "<a/>". An empty file also takes the
    // envelope path and is refused there.
    if (busta) r = ApriBusta(byte);
    else r.xml = std::string(byte);
    // Applies to both cases, because the content of an envelope may have stray bytes around it as
    // well.
    r.xml = RitagliaDocumento(r.xml);
    return r;
}

// Binary mode matters: a signed envelope is raw DER, and translated line endings would damage it.
// The result owns its text, so the temporary buffer may go when the call ends.
TFileRicevuto ApriFileRicevuto(const std::string& percorso) {
    std::ifstream in(percorso, std::ios::binary);
    if (!in) throw EFatturaRicevuta("Impossibile leggere il file " + percorso);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ApriContenutoRicevuto(ss.str());
}

// The lambda limits the catch to the parsing. Errors of LeggiDocumento stay outside it and reach
// the caller with their own message instead of being reported as malformed XML.
std::unique_ptr<TFeXML> TXML121::ElaboraTesto(std::string_view xml) {
    TXmlFattura doc = [&] {
        try {
            return TXmlFattura::Carica(xml);
        } catch (const std::exception& e) {
            throw EFatturaRicevuta(std::string("Il documento XML della fattura non è valido: ") + e.what());
        }
    }();
    // `doc` must stay alive during this call, which walks its nodes through the raw pointer.
    return LeggiDocumento(static_cast<xmlDocPtr>(doc.Documento()));
}

// Produces two texts from one parsed file: Xml, with the root rebuilt without its prefix and
// attributes around the original child elements, and XmlVista, which keeps the root as it was
// together with its stylesheet instruction. Versione is the format as a number, such as 11 for
// "1.1".
rXMLpulito TGXML::PulisciXML(const std::string& file) {
    TFileRicevuto f = ApriFileRicevuto(file);
    TXmlFattura doc = TXmlFattura::Carica(f.xml);
    xmlDocPtr d = static_cast<xmlDocPtr>(doc.Documento());
    RifiutaDtd(d);
    N root = xmlDocGetRootElement(d);
    rXMLpulito r;
    std::string versione;
    if (xmlChar* v = xmlGetNoNsProp(root, reinterpret_cast<const xmlChar*>("versione"))) {
        versione = reinterpret_cast<const char*>(v);
        xmlFree(v);
    }
    const char* ns = nullptr;
    if (versione == "1.0") {
        r.Versione = 10;
        ns = "http://www.fatturapa.gov.it/sdi/fatturapa/v1.0";
    } else if (versione == "1.1") {
        r.Versione = 11;
        ns = "http://www.fatturapa.gov.it/sdi/fatturapa/v1.1";
    } else if (versione == "FPA12" || versione == "FPR12") {
        r.Versione = 12;
        ns = "http://ivaservizi.agenziaentrate.gov.it/docs/xsd/fatture/v1.2";
    }
    // Serialises one node with its subtree, without reindenting. The string is copied out before
    // the buffer that holds it is freed.
    auto testo = [&](N n) {
        xmlBufferPtr b = xmlBufferCreate();
        xmlNodeDump(b, d, n, 0, 0);
        std::string s(reinterpret_cast<const char*>(xmlBufferContent(b)), static_cast<size_t>(xmlBufferLength(b)));
        xmlBufferFree(b);
        return s;
    };
    if (ns) r.Xml = std::string("<FatturaElettronica xmlns=\"") + ns + "\">\r\n";
    // Only elements are carried over; comments and blanks directly under the root are left out,
    // and a line break is put after each element.
    for (N c = root->children; c; c = c->next)
        if (c->type == XML_ELEMENT_NODE) r.Xml += testo(c) + "\r\n";
    r.Xml += "</FatturaElettronica>";
    // The declaration can name UTF-8 whatever encoding the file used, because libxml2 keeps the
    // parsed tree in UTF-8 and dumps it that way.
    r.XmlVista = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n";
    bool inizio = false;
    // Copying starts at the first xml-stylesheet instruction, or at the root when none precedes
    // it, and then goes on to the end. With a comment, the instruction and the root in that order,
    // the comment is dropped and the other two are kept.
    for (N c = d->children; c; c = c->next) {
        if (c->type == XML_PI_NODE && xmlStrEqual(c->name, reinterpret_cast<const xmlChar*>("xml-stylesheet"))) inizio = true;
        if (c == root) inizio = true;
        if (inizio) r.XmlVista += testo(c) + "\r\n";
    }
    return r;
}

// Only the document text goes on to the parser: the signature outcome is not part of the result. A
// caller that needs it can call ApriFileRicevuto and pass the text to ElaboraTesto itself.
std::unique_ptr<TFeXML> TXML121::ElaboraPA(const std::string& file) {
    return ElaboraTesto(ApriFileRicevuto(file).xml);
}

}  // namespace zelvora
