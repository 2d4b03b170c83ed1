// The invoice file built from a document's data: the typed FatturaPA tree, block by block,
// and its file text.
#include "app/einvoice/S_FatturaPA.h"

#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <libxml/parser.h>
#include <libxml/tree.h>
#include <openssl/evp.h>
#include <regex>
#include <set>
#include <sstream>
#include <unistd.h>

#include "app/core/U_GlobaliAziendaRoutine.h"
#include "app/einvoice/U_ControlliSdI.h"
#include "app/einvoice/U_FatturaPAXml.h"
#include "app/einvoice/internal/FatturaPA.h"

namespace zelvora {

using namespace fatturapa;
using zel::Currency;
using zel::Trim;
using zel::UpperCase;

using namespace scrittura_fe;

// Fills the tree through its setters, from the header to the attachments, and returns it; a
// missing basic datum or a cancelled TD21 gives nullopt with the reason in esito.messaggio.
// Several values pass from block to block (codiceSette, ritenuta, bonus, numeri, k,
// senzaCodiceIva, pagatoConBuono), so blocks cannot be moved freely: the summaries read what the
// lines set, and the discount lines at the end compare both.
std::optional<TXMLFatturaElettronicaType> CostruisciFatturaPA(const TDocumentoFE& d, const TAziendaFE& az,
                                                              const TOpzioniFE& op, TEsitoFE& esito) {
    auto& av = esito.avvisi;
    // Takes a text with its minimum and maximum length and hands the notice list of esito along,
    // so that whatever ControllaTesto has to report reaches the caller together with the result.
    auto CT = [&](const std::string& v, int mi, int ma) { return ControllaTesto(v, mi, ma, av); };
    // Returns std::nullopt itself, so that a check can record its message and leave the function
    // in one statement: return stop(...).
    auto stop = [&](const std::string& m) {
        esito.costruito = false;
        esito.messaggio = m;
        return std::nullopt;
    };
    // Checks that stop the build before anything is made.
    if (!Dato(az.COD_FISC))
        return stop("Inserire il Codice Fiscale della vostra azienda in ? - Informazioni su Zelvora - Intestatario");
    {
        std::string cf = UpperCase(az.COD_FISC);
        // Refuses IT followed by a blank or a digit, such as "IT01234567890", which is a VAT
        // number with its country prefix. IT followed by a letter passes, because a personal
        // fiscal code may well begin with those two letters.
        if (cf.size() > 2 && cf.compare(0, 2, "IT") == 0 && (cf[2] == ' ' || CarattereNumerico(static_cast<unsigned char>(cf[2]))))
            return stop("Il Codice Fiscale della vostra azienda in ? - Informazioni su Zelvora - Intestatario non "
                        "deve avere IT davanti");
    }
    if (!Dato(az.CAP)) return stop("Inserire il CAP in ? - Informazioni su Zelvora - Intestatario");
    // The field holds the postcode followed by the town, and the first five characters are later
    // written as the postcode. A letter in front means that the town was typed without it.
    if (CarattereAlfabetico(static_cast<unsigned char>(Trim(az.CAP)[0])))
        return stop("Inserire il CAP su ? - Informazioni su Zelvora - Intestatario");
    // Every document type is told why (the name without a FatturaPA type stopped
    // other types without a word).
    if (!Dato(d.COD_TD))
        return stop("Inserire il tipo documento in Preferenze - Apri finestra numerazioni" +
                    (Dato(d.NOMEDOC) ? " (nome documento \"" + Trim(d.NOMEDOC) + "\")" : std::string()));
    if (!Dato(d.PAG_COD_MP))
        return stop("Inserire il codice di pagamento FE nella forma di pagamento da Archivi -> Pagamenti" +
                    (Dato(d.PAGAME) ? " (\"" + Trim(d.PAGAME) + "\")" : std::string()));
    // A TD21 needs the dialog's data; "Annulla" builds nothing, and the linked
    // supplier invoice cannot be left without its number (the schema and the SdI
    // refuse an empty IdDocumento).
    std::optional<TDatiTD21> td21;
    if (Trim(d.COD_TD) == "TD21") {
        // An unset dialog function counts as a cancelled one: both leave td21 empty and stop the
        // build. The values are asked for before the tree exists, so nothing half built is left
        // behind.
        td21 = op.DialogoTD21 ? op.DialogoTD21() : std::nullopt;
        if (!td21) return stop("Documento TD21 annullato: il file non è stato creato");
        td21->TipoDato = Trim(td21->TipoDato);
        td21->NumeroFatturaCollegata = Trim(td21->NumeroFatturaCollegata);
        if (td21->NumeroFatturaCollegata.empty())
            return stop("Inserire il numero della fattura del fornitore collegata (documento TD21)");
    }

    // Country of the issuing firm, with an empty code or "00" read as Italy. It is also the
    // starting country of the customer further down, when the customer has no VAT number.
    const std::string C = Trim(az.StatoISO).empty() || Trim(az.StatoISO) == "00" ? "IT" : UpperCase(Trim(az.StatoISO));
    auto r = CreateFatturaElettronicaDocument();
    auto h = r.FatturaElettronicaHeader();

    // DatiTrasmissione
    auto dt = h.DatiTrasmissione();
    dt.IdTrasmittente().SetIdPaese(CT(C, 2, 2));
    dt.IdTrasmittente().SetIdCodice(CT(SenzaBlank(az.COD_FISC), 1, 28));
    if (Dato(std::to_string(d.NUMDOC) + Trim(d.ALFADOC)))
        dt.SetProgressivoInvio(CT("Zel" + Trim(std::to_string(d.ID_DOC)), 1, 10));
    const std::string ufficio = Trim(d.DES_CODICE_UNIVOCO_UFFICIO);
    // The length of the office code decides the format. Six characters mean a public office and
    // FPA12; anything else is FPR12, where seven characters are used as the recipient code and
    // other lengths fall back to "0000000".
    const std::string formato = Caratteri(ufficio) == 6 ? "FPA12" : "FPR12";
    dt.SetFormatoTrasmissione(formato);
    bool codiceSette = false;
    if (formato == "FPA12" && !ufficio.empty()) {
        dt.SetCodiceDestinatario(CT(UpperCase(ufficio), 6, 7));
    } else if (formato == "FPR12" && Caratteri(ufficio) == 7) {
        dt.SetCodiceDestinatario(CT(UpperCase(ufficio), 6, 7));
        // Remembered for the PEC below: a seven-character code already says where the invoice
        // goes, so no PEC address is written beside it.
        codiceSette = true;
    } else {
        dt.SetCodiceDestinatario("0000000");
    }
    if (Dato(az.TEL1) || Dato(az.EMAIL)) {
        auto ct = dt.ContattiTrasmittente();
        if (Dato(az.TEL1)) ct.SetTelefono(CT(PulisciTelefono(az.TEL1), 5, 12));
        if (Dato(az.EMAIL)) ct.SetEmail(CT(az.EMAIL, 7, 256));
    }
    if (!codiceSette && Caratteri(Trim(d.PEC)) > 7) dt.SetPECDestinatario(CT(d.PEC, 7, 256));

    // CedentePrestatore
    auto cp = h.CedentePrestatore();
    auto da = cp.DatiAnagrafici();
    da.IdFiscaleIVA().SetIdPaese(CT(C, 2, 2));
    std::string piva = Trim(az.PIVA);
    // Takes off the firm's own country prefix by keeping the last 11 characters: "IT 01234567890"
    // has 14 characters and becomes "01234567890". A number that doesn't start with the firm's
    // country is left as typed.
    if (piva.size() >= 2 && UpperCase(piva.substr(0, 2)) == C) piva = Trim(piva.size() > 11 ? piva.substr(piva.size() - 11) : piva);
    da.IdFiscaleIVA().SetIdCodice(CT(piva, 1, 28));
    da.SetCodiceFiscale(CT(UpperCase(SenzaBlank(az.COD_FISC)), 11, 16));
    // The schema accepts either a company name or a first name with a surname, not both. The
    // company name wins, and the personal names are used when it is missing and both of them are
    // there.
    if (Dato(az.RAG_SOC)) {
        da.Anagrafica().SetDenominazione(CT(az.RAG_SOC, 1, 80));
    } else if (Dato(az.Nome) && Dato(az.Cognome)) {
        da.Anagrafica().SetNome(CT(az.Nome, 1, 60));
        da.Anagrafica().SetCognome(CT(az.Cognome, 1, 60));
        if (Dato(az.Titolo)) da.Anagrafica().SetTitolo(CT(az.Titolo, 2, 10));
    }
    if (Dato(az.CodEORI)) da.Anagrafica().SetCodEORI(CT(az.CodEORI, 13, 17));
    if (Dato(az.AlboProf)) da.SetAlboProfessionale(CT(az.AlboProf, 1, 60));
    if (Dato(az.AlboProv)) da.SetProvinciaAlbo(CT(UpperCase(az.AlboProv), 2, 2));
    if (Dato(az.AlboNumIscrizione)) da.SetNumeroIscrizioneAlbo(CT(az.AlboNumIscrizione, 1, 60));
    if (Dato(az.AlboDataIscrizione)) da.SetDataIscrizioneAlbo(CT(az.AlboDataIscrizione, 10, 10));
    if (Dato(az.RegimeFiscale)) da.SetRegimeFiscale(CT(az.RegimeFiscale, 4, 4));
    auto sede = cp.Sede();
    if (Dato(az.INDIRIZZO)) sede.SetIndirizzo(CT(az.INDIRIZZO, 1, 60));
    std::string cap = Trim(az.CAP);
    // Splits the single field: from "00100 Roma" the first five characters, "00100", become the
    // postcode, and the text from the sixth on becomes the town. With five characters or fewer no
    // town is written.
    sede.SetCAP(CT(cap.substr(0, 5), 5, 5));
    if (cap.size() > 5 && Dato(cap.substr(5, 60))) sede.SetComune(CT(cap.substr(5, 60), 1, 60));
    if (Dato(az.PROV)) sede.SetProvincia(CT(UpperCase(az.PROV), 2, 2));
    sede.SetNazione(CT(C, 2, 2));
    // The whole company register block hangs on the office: without it the number, the capital and
    // the liquidation state are left out too, even when they are filled in.
    if (Dato(az.REAUfficio)) {
        auto rea = cp.IscrizioneREA();
        rea.SetUfficio(CT(az.REAUfficio, 2, 2));
        if (Dato(az.REANumero)) rea.SetNumeroREA(CT(az.REANumero, 1, 20));
        // The capital is typed text, so it may not parse as an amount. In that case neither the
        // capital nor the sole shareholder mark is written, since the latter also needs a capital
        // above zero.
        auto capitale = zel::ParseTypedAmount(az.REACapitaleSociale);
        if (Dato(az.REACapitaleSociale) && capitale) rea.SetCapitaleSociale(CT(FormattaNumero(*capitale, "", az), 4, 15));
        if (Trim(az.Persona) == "0" && capitale && capitale->Sign() > 0)
            rea.SetSocioUnico(Trim(az.REASocioUnico) == "1" ? "SU" : "SM");
        rea.SetStatoLiquidazione(Trim(az.REAStatoLiquidazione) == "In liquidazione" ? "LS" : "LN");
    }
    if (Dato(az.TEL1) || Dato(az.FAX) || Dato(az.EMAIL)) {
        auto c = cp.Contatti();
        if (Dato(az.TEL1)) c.SetTelefono(CT(PulisciTelefono(az.TEL1), 5, 12));
        if (Dato(az.FAX)) c.SetFax(CT(PulisciTelefono(az.FAX), 5, 12));
        if (Dato(az.EMAIL)) c.SetEmail(CT(az.EMAIL, 7, 256));
    }
    if (Dato(d.AMMINISTRAZIONE)) cp.SetRiferimentoAmministrazione(CT(UpperCase(d.AMMINISTRAZIONE), 1, 20));

    // CessionarioCommittente
    auto cc = h.CessionarioCommittente();
    auto cd = cc.DatiAnagrafici();
    // V is the customer's VAT number and K its country. When V is empty, K stays the firm's own
    // country, so a customer known by fiscal code alone still gets that code written if the firm
    // is Italian.
    std::string V = Trim(d.CCC_PIVA), K = C;
    if (!V.empty()) {
        K = V.substr(0, 2);
        // A number without a prefix is taken as Italian and given one, so that the code below can
        // cut two characters in both cases: "01234567890" becomes "IT 01234567890" and gives back
        // "01234567890", while "DE123456789" gives country DE and code "123456789".
        if (CarattereNumerico(static_cast<unsigned char>(V[0]))) {
            K = "IT";
            V = "IT " + V;
        }
        auto id = cd.IdFiscaleIVA();
        id.SetIdPaese(CT(UpperCase(K), 2, 2));
        // Fewer than three characters means that nothing follows the country, so the fiscal code
        // takes the place of the VAT number.
        if (V.size() < 3) id.SetIdCodice(CT(UpperCase(SenzaBlank(Trim(d.CCC_CFIS))), 11, 16));
        else id.SetIdCodice(CT(Trim(V.substr(2, 28)), 1, 28));
    }
    // Depends on K as settled above: a customer whose VAT number has a foreign prefix gets no
    // fiscal code, even when one is on file.
    if (Dato(d.CCC_CFIS) && UpperCase(K) == "IT") cd.SetCodiceFiscale(CT(UpperCase(SenzaBlank(Trim(d.CCC_CFIS))), 11, 16));
    if (Dato(d.CCC_RAG)) cd.Anagrafica().SetDenominazione(CT(d.CCC_RAG, 1, 80));
    const std::string N = Trim(d.CCC_NazioneISO).empty() || Trim(d.CCC_NazioneISO) == "00" ? "IT" : Trim(d.CCC_NazioneISO);
    auto cs = cc.Sede();
    if (Dato(d.CCC_INDI)) cs.SetIndirizzo(CT(d.CCC_INDI, 1, 60));
    std::string ccap = Trim(d.CCC_CAP);
    // Italian postcodes shorter than five characters get their leading zeros back, so "184"
    // becomes "00184". Foreign or missing postcodes become "00000", because the field takes five
    // digits.
    if (N != "IT" || ccap.empty()) ccap = "00000";
    while (ccap.size() < 5) ccap = "0" + ccap;
    cs.SetCAP(ccap);
    if (Dato(d.CCC_LOCALITA)) cs.SetComune(CT(d.CCC_LOCALITA, 1, 60));
    if (Dato(d.CCC_PROV)) cs.SetProvincia(CT(UpperCase(d.CCC_PROV), 2, 2));
    cs.SetNazione(CT(N, 2, 2));
    // Must come after the recipient code chosen from the office code, which it replaces: customers
    // abroad are addressed as XXXXXXX. San Marino is left out and keeps the code chosen above.
    if (N != "IT" && N != "SM") dt.SetCodiceDestinatario("XXXXXXX");

    // Body: general document data
    auto b = r.FatturaElettronicaBody().Add();
    auto dg = b.DatiGenerali();
    auto dgd = dg.DatiGeneraliDocumento();
    dgd.SetTipoDocumento(CT(d.COD_TD, 4, 4));
    dgd.SetDivisa(CT(Dato(d.VALUTA) ? d.VALUTA : "EUR", 3, 3));
    dgd.SetData(d.DATDOC);
    if (Dato(d.NDOC)) dgd.SetNumero(CT(Trim(d.NDOC), 1, 20));
    // Withholdings of slots 1 and 2.
    bool ritenuta = false;
    for (size_t i = 0; i < 2 && i < d.addebiti.size(); ++i) {
        const auto& a = d.addebiti[i];
        if (a.totale.Raw() / Currency::Scale == 0 || !Dato(a.tipoRitenuta)) continue;
        ritenuta = true;
        // This r is the new withholding and hides the document root of the same name until the end
        // of the loop body.
        auto r = dgd.DatiRitenuta().Add();
        r.SetTipoRitenuta(CT(a.tipoRitenuta, 4, 4));
        r.SetImportoRitenuta(CT(FormattaNumero(a.totale.Abs(), "", az), 4, 15));
        r.SetAliquotaRitenuta(CT(FormattaNumero(a.percentuale.Abs(), "", az), 4, 6));
        if (Dato(a.causalePagamento)) r.SetCausalePagamento(CT(a.causalePagamento, 1, 2));
    }
    // Stamp duty paid in virtual form, as the document's totals charged it.
    if (d.BOLLO_IMP && d.BOLLO_IMP->Raw() / Currency::Scale > 0) {
        auto bo = dgd.DatiBollo();
        bo.SetBolloVirtuale("SI");
        bo.SetImportoBollo(CT(FormattaNumero(*d.BOLLO_IMP, "", az), 4, 15));
    }
    // The professional fund, then the recharge (which says whether a withholding applies).
    for (const TCassaFE* c : {&d.cassa, &d.rivalsa}) {
        // The loop goes over the addresses of the two structures so that the recharge can be told
        // from the fund by comparing pointers further down; copies would break that test. An entry
        // without a type code is left out.
        if (Trim(c->COD_TC).empty()) continue;
        auto x = dgd.DatiCassaPrevidenziale().Add();
        x.SetTipoCassa(CT(Trim(c->COD_TC), 4, 4));
        if (c->P) x.SetAlCassa(CT(FormattaNumero(c->P->Abs(), "", az), 4, 6));
        if (c->T) x.SetImportoContributoCassa(CT(FormattaNumero(*c->T, "", az), 4, 15));
        if (d.TOTMERCE) x.SetImponibileCassa(CT(FormattaNumero(*d.TOTMERCE, "", az), 4, 15));
        // A missing VAT rate counts as zero, which is also what allows the nature code below to be
        // written: it goes with an untaxed fund and needs to begin with N.
        const Currency aliquota = c->IVA_PERC.value_or(Currency());
        x.SetAliquotaIVA(CT(FormattaNumero(aliquota, "", az), 4, 6));
        if (c == &d.rivalsa && ritenuta) x.SetRitenuta("SI");
        if (aliquota.Raw() / Currency::Scale == 0 && !c->Natura.empty() && c->Natura[0] == 'N')
            x.SetNatura(CT(c->Natura, 2, 4));
    }
    // Bonus discounts of the slots, the cash discount, the discount chain and the
    // payment term's discount.
    std::string bonus;  // the bonus label, once set it stays for the following lines
    for (const auto& a : d.addebiti)
        if (UpperCase(Trim(a.etichetta)).find("BONUS") != std::string::npos) {
            // With several bonus slots each one writes its own discount, but the label kept for
            // the lines is that of the last one found.
            bonus = SenzaBlank(Trim(a.etichetta));
            auto s = dgd.ScontoMaggiorazione().Add();
            s.SetTipo("SC");
            s.SetImporto(CT(FormattaNumero(a.totale.Abs(), "", az), 4, 21));
        }
    if (d.SCONTOC && !d.SCONTOC->IsZero()) {
        auto s = dgd.ScontoMaggiorazione().Add();
        // The element carries the direction in its type and the amount without a sign: 5 gives SC
        // with 5, -5 gives MG with 5.
        s.SetTipo(d.SCONTOC->Sign() > 0 ? "SC" : "MG");
        s.SetImporto(CT(FormattaNumero(d.SCONTOC->Abs(), "", az), 4, 21));
    }
    {
        // Works on a copy of the chain, since PrimoSconto hands out one term per call and the next
        // call goes on from what is left. At most three terms are tried, and one that is empty or
        // not a number uses up its turn without writing anything.
        std::string catena = d.SCONTO, termine;
        for (int i = 0; i < 3 && PrimoSconto(catena, termine); ++i) {
            auto v = Currency::TryParse(termine);
            if (Trim(termine).empty() || !v) continue;
            auto s = dgd.ScontoMaggiorazione().Add();
            s.SetTipo("SC");
            s.SetPercentuale(CT(FormattaNumero(*v, "S", az), 4, 6));
        }
    }
    // The percentage is typed with a comma, so "2,5" is turned into "2.5" before it is parsed.
    if (auto v = Currency::TryParse(zel::StringReplace(Trim(d.PAG_SCO), ",", ".")); v && !Trim(d.PAG_SCO).empty()) {
        auto s = dgd.ScontoMaggiorazione().Add();
        s.SetTipo("SC");
        s.SetPercentuale(CT(FormattaNumero(*v, "S", az), 4, 6));
    }
    dgd.SetImportoTotaleDocumento(CT(FormattaNumero(d.TOTALEFATTURA, "", az), 4, 15));
    // The customer's declaration of intent, unless the document's VAT code already says so.
    const std::string intento = Trim(d.CCC_ESENZIONE_PROTOCOLLO);
    if (d.ID_IVA != 7 && !intento.empty()) dgd.Causale().Add(CT("Lettera di intento prot. AdE: " + intento, 1, 200));
    {
        // The causal text: the template, then the notes; <COLUMN> takes the column of
        // the document head (an unknown name keeps the previous value).
        std::string testo = Trim(Trim(az.Fe_Causale) + "\r\n" + d.Note);
        std::istringstream righe(testo);
        // Declared outside the loop on purpose, so that the last column value found carries over
        // to later lines.
        std::string valore;
        for (std::string riga; std::getline(righe, riga);) {
            size_t a = riga.find('<'), b = riga.find('>');
            // Looks at the first < and the first > of the line and needs at least one character
            // between them. With a column NUMORD holding 15, "Rif. <numord>" becomes "Rif. 15":
            // the name is looked up in capitals but replaced as typed. A second, different name on
            // the same line stays as it is.
            if (a != std::string::npos && b != std::string::npos && b > a + 1) {
                std::string nome = riga.substr(a + 1, b - a - 1);
                auto it = d.colonne.find(UpperCase(nome));
                if (it != d.colonne.end()) valore = Trim(it->second);
                riga = zel::StringReplace(riga, "<" + nome + ">", valore, zel::rfReplaceAll);
            }
            riga = Trim(riga);
            // Each line becomes a Causale of its own with a limit of 200 characters, and lines
            // left empty after the substitution are dropped.
            if (!riga.empty()) dgd.Causale().Add(CT(riga, 1, 200));
        }
    }
    // Related documents: the customer's order, contract or agreement, from the
    // document or from its destination; then a TD21's linked invoice.
    if (d.ID_TIPODOC != 10) {
        std::string O = Trim(d.NUMORD + Trim(d.ALFAORD)), data, cup = Trim(d.CUP), cig = Trim(d.CIG);
        // 0 is a purchase order, 1 a contract and 2 an agreement. Any other value writes none of
        // the three, and -1 is the state before a source has been found.
        int tipo = -1;
        if (!O.empty()) {
            tipo = d.DES_TIPO_ORDINE;
            data = d.DATORD;
        }
        // A CUP or CIG needs a document to hang on, so without an order number a purchase order
        // "1" with the invoice's own date stands in for it.
        if ((!cup.empty() || !cig.empty()) && O.empty()) {
            O = "1";
            data = d.DATDOC;
            tipo = 0;
        }
        // If O is still empty here, cup and cig are empty as well, because the step above would
        // have filled O otherwise. Taking all the values from the first line therefore overwrites
        // nothing that was found before.
        if (O.empty() && cig.empty() && !d.righe.empty()) {
            // The order behind the first line.
            const auto& l = d.righe.front();
            tipo = l.ORD_DESTINAS_TIPO_ORDINE;
            O = Trim(Trim(l.ORDINE_NUMORD) + Trim(l.ORDINE_ALFAORD));
            data = l.ORDINE_DATORD;
            cup = Trim(l.ORD_DESTINAS_CUP);
            cig = Trim(l.ORDINE_CIG);
        }
        // Last source, the destination. The CUP is replaced when the destination has a document
        // number, while the CIG is taken from it even without one.
        if (O.empty() && cig.empty()) {
            O = Trim(d.DES_NUMDOC);
            if (!O.empty()) {
                tipo = d.DES_TIPO_ORDINE;
                data = d.DES_DATADOC;
                cup = Trim(d.DES_CUP);
            }
            if (cig.empty()) cig = Trim(d.DES_CIG);
        }
        // Wants ten characters starting with the year. Comparing the four digits as text works as
        // a comparison of numbers, and leaves out dates up to the year 2000.
        const bool dataValida = data.size() == 10 && data.substr(0, 4) > "2000";
        // With neither a number nor a usable date there is nothing to refer to, so the type moves
        // out of the range 0 to 2 and just the CUP and CIG case below can still write a block.
        if (O.empty() && !dataValida) tipo = 3;
        const std::string commessa = Trim(d.CODICECOMMESSACONVENZIONE);
        // Reads data, cup, cig and dataValida from the enclosing block, so it may be called only
        // after the sources above have been tried.
        auto scrivi = [&](TXMLDatiDocumentiCorrelatiType r, const std::string& id, bool conData) {
            if (!id.empty()) r.SetIdDocumento(CT(id, 1, 20));
            if (conData && dataValida) r.SetData(data);
            if (!commessa.empty()) r.SetCodiceCommessaConvenzione(CT(commessa, 1, 100));
            if (!cup.empty()) r.SetCodiceCUP(CT(cup, 1, 15));
            if (!cig.empty()) r.SetCodiceCIG(CT(cig, 1, 15));
        };
        if (tipo == 0 || tipo == 1 || tipo == 2) {
            auto lista = tipo == 0 ? dg.DatiOrdineAcquisto() : tipo == 1 ? dg.DatiContratto() : dg.DatiConvenzione();
            scrivi(lista.Add(), O, true);
        } else if (!cup.empty() && !cig.empty()) {
            // The codes are worth sending even without a document behind them, but here both must
            // be present; they go under a purchase order "0" without a date.
            scrivi(dg.DatiOrdineAcquisto().Add(), "0", false);
        }
    }
    // A deferred invoice: the line numbers its lines are written under (a skipped
    // line has none, an environmental contribution takes the next number too).
    std::vector<int> numeri;
    if (d.ID_TIPODOC == 10) {
        int n = 1;
        for (const auto& l : d.righe) {
            numeri.push_back(RigaSaltata(l, az) ? 0 : n);
            // Has to advance exactly as k does in the loop that writes the lines, or the
            // references point to the wrong ones. Three lines of which the second carries a
            // contribution are numbered 1, 2 and 4, with 3 going to the contribution.
            if (!RigaSaltata(l, az)) n += (l.RAEE && l.RAEE->Sign() > 0) ? 2 : 1;
        }
        // The customer orders behind the transport documents, grouped in order of the
        // order document, each with the numbers of its lines.
        std::vector<size_t> perOrdine(d.righe.size());
        for (size_t i = 0; i < perOrdine.size(); ++i) perOrdine[i] = i;
        std::stable_sort(perOrdine.begin(), perOrdine.end(),
                         [&](size_t a, size_t b) { return d.righe[a].ORDINE_ID_DOC < d.righe[b].ORDINE_ID_DOC; });
        std::string precedente;
        std::optional<TXMLDatiDocumentiCorrelatiType> gruppo;
        std::string gCig, gCup, gData, gCommessa;
        // Completes the open block with the values gathered from its first line. The line numbers
        // have been added along the way, so this runs when the order changes and once more after
        // the loop for the last block.
        auto chiudi = [&] {
            if (!gruppo) return;
            gruppo->SetIdDocumento(CT(precedente, 1, 20));
            if (!gData.empty()) gruppo->SetData(gData);
            if (!gCommessa.empty()) gruppo->SetCodiceCommessaConvenzione(CT(gCommessa, 1, 100));
            if (!gCup.empty()) gruppo->SetCodiceCUP(CT(gCup, 1, 15));
            if (!gCig.empty()) gruppo->SetCodiceCIG(CT(gCig, 1, 15));
        };
        for (size_t i : perOrdine) {
            const auto& l = d.righe[i];
            if (!numeri[i]) continue;
            std::string O = Trim(Trim(l.ORDINE_NUMORD) + Trim(l.ORDINE_ALFAORD));
            const bool dalDDT = O.empty();
            // Lines without an order of their own fall back to the order number held by their
            // transport document; dalDDT remembers this so that the date comes from the same
            // place.
            if (dalDDT) O = Trim(Trim(l.DDT_NUMORD) + Trim(l.DDT_ALFAORD));
            if (O.empty()) continue;
            // Consecutive lines with the same number share one block: orders 12, 12 and 15 give
            // two blocks, the first with two line numbers. chiudi must run before precedente
            // changes, since it writes the old number from there.
            if (!gruppo || O != precedente) {
                chiudi();
                gruppo = dg.DatiOrdineAcquisto().Add();
                precedente = O;
                // The transport document's codes come before those of the order. They are read
                // from the first line of the group alone, and later lines of the group don't
                // change them.
                gCig = Trim(!Trim(l.DDT_CIG).empty() ? l.DDT_CIG : l.ORDINE_CIG);
                gCup = Trim(!Trim(l.DDT_DESTINAS_CUP).empty() ? l.DDT_DESTINAS_CUP
                            : !Trim(l.DDT_CUP).empty()        ? l.DDT_CUP
                                                              : l.ORDINE_CUP);
                gData = dalDDT ? l.DDT_DATORD : l.ORDINE_DATORD;
                if (gData.size() != 10) gData.clear();
                gCommessa = Trim(l.DDT_CODICECOMMESSACONVENZIONE);
            }
            gruppo->RiferimentoNumeroLinea().Add(numeri[i]);
        }
        chiudi();
    }
    if (td21) dg.DatiFattureCollegate().Add().SetIdDocumento(CT(td21->NumeroFatturaCollegata, 1, 20));

    // A deferred invoice lists its transport documents with the numbers of their lines.
    if (d.ID_TIPODOC == 10) {
        std::string corrente;
        std::optional<TXMLDatiDDTType> ddt;
        for (size_t i = 0; i < d.righe.size(); ++i) {
            const auto& l = d.righe[i];
            if (!numeri[i]) continue;
            std::string t = Trim(l.DDT_NUMDOC);
            if (!t.empty()) {
                // Follows document order and opens a block whenever the number changes. Transport
                // documents 7, 7, none and 8 give block 7 with the first two lines and block 8
                // with the last; a line without a number is listed nowhere and leaves the current
                // block open.
                if (t != corrente || !ddt) {
                    ddt = dg.DatiDDT().Add();
                    ddt->SetNumeroDDT(CT(t, 1, 20));
                    ddt->SetDataDDT(l.DDT_DATDOC);
                    corrente = t;
                }
                ddt->RiferimentoNumeroLinea().Add(numeri[i]);
            }
        }
    }

    // Transport: the element is always there, its children when known.
    {
        auto tr = dg.DatiTrasporto();
        std::string w = Trim(d.VETTORE_PIVA);
        if (d.ID_TIPODOC != 10 && Dato(d.VETTORE_RAG) && !w.empty()) {
            std::string k = w.substr(0, 2);
            // A carrier number starting with a letter has its country in the first two characters
            // and its code in the last 11: "IT01234567890" gives IT and "01234567890". One that
            // starts with a digit is taken as Italian.
            if (k.size() == 2 && CarattereAlfabetico(static_cast<unsigned char>(k[0]))) w = Trim(w.size() > 11 ? w.substr(w.size() - 11) : w);
            else k = "IT";
            auto v = tr.DatiAnagraficiVettore();
            v.IdFiscaleIVA().SetIdPaese(CT(UpperCase(k), 2, 2));
            v.IdFiscaleIVA().SetIdCodice(CT(w, 1, 28));
            v.Anagrafica().SetDenominazione(CT(d.VETTORE_RAG, 1, 80));
        }
        if (Dato(d.CAUSALE_TRASPORTO)) tr.SetCausaleTrasporto(CT(d.CAUSALE_TRASPORTO, 1, 100));
        if (d.TOT_COLLI > 0) tr.SetNumeroColli(d.TOT_COLLI);
        if (Dato(d.ASPETTO_MERCI)) tr.SetDescrizione(CT(d.ASPETTO_MERCI, 1, 100));
        if (d.PESO_SPED && d.PESO_SPED->Sign() > 0) tr.SetPesoLordo(CT(FormattaNumero(*d.PESO_SPED, "", az), 4, 7));
        if (Dato(d.DATACONSEGNA)) {
            std::string ora = Trim(d.ORACONSEGNA);
            // The time is typed freely, so commas and points are read as colons: "9.30" becomes
            // "9:30" and ends as T09:30:00.000 after the date.
            std::replace(ora.begin(), ora.end(), ',', ':');
            std::replace(ora.begin(), ora.end(), '.', ':');
            int hh = -1, nn = 0, ss = 0;
            // One number is enough, since minutes and seconds start at 0. Text without a leading
            // number, or a value outside the clock, leaves the pickup time out instead of failing
            // the build.
            if (std::sscanf(ora.c_str(), "%d:%d:%d", &hh, &nn, &ss) >= 1 && hh >= 0 && hh < 24 && nn >= 0 && nn < 60 &&
                ss >= 0 && ss < 60) {
                char buf[32];
                std::snprintf(buf, sizeof buf, "%sT%02d:%02d:%02d.000", Trim(d.DATACONSEGNA).c_str(), hh, nn, ss);
                tr.SetDataOraRitiro(buf);
            }
        }
        std::string nazDes = Trim(d.DES_NazioneISO).empty() || Trim(d.DES_NazioneISO) == "00" ? "IT" : Trim(d.DES_NazioneISO);
        if (Trim(d.COD_TD) == "TD01" && Dato(d.DES_INDI) && Dato(d.DES_CAP) && Dato(d.DES_LOCALITA)) {
            auto ir = tr.IndirizzoResa();
            ir.SetIndirizzo(CT(d.DES_INDI, 1, 60));
            // As for the customer's address, a destination abroad gets "00000" because its
            // postcode may not fit the five digits.
            ir.SetCAP(nazDes == "IT" ? CT(d.DES_CAP, 5, 5) : "00000");
            ir.SetComune(CT(d.DES_LOCALITA, 1, 60));
            if (Dato(d.DES_PROV)) ir.SetProvincia(CT(UpperCase(d.DES_PROV), 2, 2));
            ir.SetNazione(CT(nazDes, 2, 2));
        }
    }

    // Lines
    auto bs = b.DatiBeniServizi();
    // Number of the next line to write. It runs on through the contributions, charges, stamp and
    // discount lines, so that no number is used twice.
    int k = 1;
    bool senzaCodiceIva = false;
    // Set by the first voucher line and never reset: from there on no EAN codes are written, and
    // the payment block takes its short form.
    bool pagatoConBuono = false;
    for (const auto& l : d.righe) {
        if (RigaSaltata(l, az)) continue;
        auto x = bs.DettaglioLinee().Add();
        x.SetNumeroLinea(k);
        {
            const std::string coda = Trim(l.CODA);
            // The closing text of a line doubles as a marker. These two values name a voucher and
            // become the code type, with the article's code as value, or the marker itself when
            // the article has none. Other texts are sent as a CUSTOM code if the firm has enabled
            // it.
            const bool voucher = UpperCase(coda) == "CARTADELDOCENTE" || UpperCase(coda) == "18APP";
            if (!coda.empty() && !voucher) {
                if (az.Fe_Coda) {
                    auto ca = x.CodiceArticolo().Add();
                    ca.SetCodiceTipo("CUSTOM");
                    ca.SetCodiceValore(CT(coda, 1, 35));
                }
                // Replaces a label taken from the slots, for this line and for those after it.
                if (UpperCase(coda) == "ECOBONUS") bonus = "ECOBONUS";
            } else if (voucher) {
                auto ca = x.CodiceArticolo().Add();
                ca.SetCodiceTipo(CT(UpperCase(coda), 1, 35));
                ca.SetCodiceValore(CT(Dato(l.CODICE) ? l.CODICE : coda, 1, 35));
                pagatoConBuono = true;
            }
        }
        if (!pagatoConBuono && Dato(l.CODN) && az.Fe_Codn) {
            auto ca = x.CodiceArticolo().Add();
            ca.SetCodiceTipo("EAN");
            ca.SetCodiceValore(CT(l.CODN, 1, 35));
        }
        {
            // The description may not be empty, so a line without text gets a point. Lot data are
            // appended to the same text: "Vite" with lot A12 and serial 77 reads "Vite Lotto:A12
            // Seriale:77".
            std::string descr = Dato(l.ARTICOLO) ? l.ARTICOLO : ".";
            if (Dato(l.LOTTO)) descr += " Lotto:" + l.LOTTO;
            if (Dato(l.LOTTO_DATA)) descr += " " + l.LOTTO_DATA;
            if (Dato(l.LOTTO_NSERIE)) descr += " Seriale:" + l.LOTTO_NSERIE;
            if (Dato(l.LOTTO_ALTRO)) descr += " " + l.LOTTO_ALTRO;
            x.SetDescrizione(CT(descr, 1, 1000));
        }
        bool negativa = false;
        if (l.QUANTITA) {
            std::string q = FormattaNumero(*l.QUANTITA, "Q", az);
            // The schema takes no negative quantity, so the sign moves to the unit price: -2 at
            // 10.00 is written as 2 at -10.00, and the product stays -20.00.
            if (!q.empty() && q[0] == '-') {
                negativa = true;
                q.erase(0, 1);
            }
            x.SetQuantita(CT(q, 4, 21));
        }
        if (Dato(l.UM)) x.SetUnitaMisura(CT(l.UM, 1, 10));
        {
            Currency p = negativa ? -l.P : l.P;
            x.SetPrezzoUnitario(CT(FormattaNumero(p, "P", az), 4, 21));
        }
        {
            std::string catena = l.SCONTO, termine;
            for (int i = 0; i < 4 && PrimoSconto(catena, termine); ++i) {
                auto v = Currency::TryParse(termine);
                if (Trim(termine).empty() || !v) continue;
                auto s = x.ScontoMaggiorazione().Add();
                // Unlike the chain of the document's head, a term here may be a surcharge: -5 is
                // written as MG with 5.
                s.SetTipo(v->Sign() > 0 ? "SC" : "MG");
                s.SetPercentuale(CT(FormattaNumero(v->Abs(), "S", az), 4, 6));
            }
        }
        // Taken from the line's stored taxable amount and not recomputed from quantity, price and
        // discounts. A line without one counts as zero.
        x.SetPrezzoTotale(CT(FormattaNumero(l.IMPONIBILE.value_or(Currency()), "", az), 4, 21));
        x.SetAliquotaIVA(l.IVA_AL ? CT(FormattaNumero(*l.IVA_AL, "", az), 4, 6) : "0.00");
        std::string natura;
        if (Trim(l.IVA_COD).empty()) {
            natura = "N1";
            // Asks for an N1 summary row at zero, unless the loop over the summaries finds one
            // already there.
            senzaCodiceIva = true;
        } else if (!l.NATURA.empty() && l.NATURA[0] == 'N') {
            natura = l.NATURA;
        }
        if (!natura.empty()) {
            x.SetNatura(CT(natura, 2, 4));
            // With N7 the rate is forced to zero here, and the same is done in the charge lines
            // and in the summary, so that lines and summary agree on rate and nature.
            if (natura == "N7") x.SetAliquotaIVA("0.00");
        }
        if (td21 && !td21->TipoDato.empty()) x.AltriDatiGestionali().Add().SetTipoDato(CT(td21->TipoDato, 1, 10));
        if (natura == "N3.5" && !intento.empty()) {
            // Sold without VAT under the customer's declaration of intent.
            auto a = x.AltriDatiGestionali().Add();
            a.SetTipoDato("INTENTO");
            a.SetRiferimentoTesto(CT(intento, 1, 60));
            if (d.CCC_ESENZIONE_DATA.size() == 10) a.SetRiferimentoData(d.CCC_ESENZIONE_DATA);
        }
        if (natura == "N2.1") {
            auto a = x.AltriDatiGestionali().Add();
            a.SetTipoDato("INVCONT");
            a.SetRiferimentoTesto("Inversione contabile");
        }
        if (natura == "N3.4" && UpperCase(l.IVA_ESTESA).find("ALTO MARE") != std::string::npos && !intento.empty()) {
            auto a = x.AltriDatiGestionali().Add();
            a.SetTipoDato("NAUTICA");
            a.SetRiferimentoTesto(CT(intento, 1, 60));
        }
        if (op.scontrino && !Trim(op.scontrino->numero).empty()) {
            auto a = x.AltriDatiGestionali().Add();
            a.SetTipoDato("SCONTRINO");
            // RiferimentoNumero is a decimal field, so receipt 123 has to be written as "123.00".
            a.SetRiferimentoNumero(CT(Trim(op.scontrino->numero) + ".00", 4, 21));
            if (op.scontrino->data.size() == 10) a.SetRiferimentoData(op.scontrino->data);
        }
        if (l.RAEE && l.RAEE->Sign() > 0) {
            auto a = x.AltriDatiGestionali().Add();
            a.SetTipoDato("AswRifRiga");
            // Ties the article to its contribution line. An article numbered 2 writes
            // RAEEArticolo#2#, and its contribution, numbered 3, writes the same text from k - 1.
            a.SetRiferimentoTesto("RAEEArticolo#" + std::to_string(k) + "#");
        }
        // The label comes from a slot or from an ECOBONUS line met so far, so lines before that
        // one don't carry it. A label that also contains BARRIERE cites the 2022 law, the others
        // the 2020 decree.
        if (UpperCase(bonus).find("BONUS") != std::string::npos) {
            auto a = x.AltriDatiGestionali().Add();
            a.SetTipoDato(CT(bonus, 1, 10));
            a.SetRiferimentoTesto(UpperCase(bonus).find("BARRIERE") != std::string::npos
                                      ? "Sconto praticato in base all'art. 197 della Legge 29/12/2022"
                                      : "Sconto praticato in base all'art. 121 del D.L. 34 del 2020");
        }
        if (Dato(d.DES_COD_SOCIO)) {
            auto a = x.AltriDatiGestionali().Add();
            a.SetTipoDato("DP");
            a.SetRiferimentoTesto(CT(Trim(d.DES_COD_SOCIO), 1, 60));
            auto b2 = x.AltriDatiGestionali().Add();
            b2.SetTipoDato("DEST.MERCI");
            b2.SetRiferimentoTesto(CT(Trim(d.DES_RAG), 1, 60));
        }
        ++k;
        if (l.RAEE && l.RAEE->Sign() > 0) {
            // The environmental contribution is a line of its own, after its article.
            auto c = bs.DettaglioLinee().Add();
            c.SetNumeroLinea(k);
            c.SetTipoCessionePrestazione("AC");
            c.SetDescrizione("Contributo ambientale RAEE");
            Currency q = l.QUANTITA.value_or(Currency());
            if (l.QUANTITA) c.SetQuantita(CT(FormattaNumero(q.Abs(), "Q", az), 4, 21));
            if (Dato(l.UM)) c.SetUnitaMisura(CT(l.UM, 1, 10));
            c.SetPrezzoUnitario(CT(FormattaNumero(*l.RAEE, "P", az), 4, 21));
            // Worked out here, since the contribution is stored per piece: 3 pieces at 0.22 give
            // 0.66.
            c.SetPrezzoTotale(CT((q * *l.RAEE).ToFixed(2), 4, 21));
            // Read back from the article just written and not from the data, so that a rate forced
            // to zero by N7 is carried over as well.
            c.SetAliquotaIVA(x.AliquotaIVA());
            if (!natura.empty()) c.SetNatura(natura);
            auto a1 = c.AltriDatiGestionali().Add();
            a1.SetTipoDato("AswSpAcces");
            a1.SetRiferimentoTesto("Contributo CONAI/RAEE #SP09#");
            auto a2 = c.AltriDatiGestionali().Add();
            a2.SetTipoDato("AswRifRiga");
            a2.SetRiferimentoTesto("RAEEArticolo#" + std::to_string(k - 1) + "#");
            ++k;
        }
    }
    // Lines for the document's charges and the stamp charged to the customer,
    // numbered on from the articles.
    auto rigaSpesa = [&](const TSpesaFE& sp, const char* tipo) {
        auto x = bs.DettaglioLinee().Add();
        x.SetNumeroLinea(k++);
        if (tipo) x.SetTipoCessionePrestazione(tipo);
        x.SetDescrizione(CT(Dato(sp.descrizione) ? sp.descrizione : ".", 1, 100));
        x.SetQuantita(CT(FormattaNumero(sp.quantita, "Q", az), 4, 21));
        x.SetPrezzoUnitario(CT(FormattaNumero(sp.prezzo, "", az), 4, 21));
        x.SetPrezzoTotale(CT(FormattaNumero(sp.totale, "", az), 4, 21));
        x.SetAliquotaIVA(CT(FormattaNumero(sp.aliquota, "", az), 4, 6));
        if (!sp.natura.empty() && sp.natura[0] == 'N') {
            x.SetNatura(CT(sp.natura, 2, 4));
            if (sp.natura == "N7") x.SetAliquotaIVA("0.00");
        }
    };
    for (const auto& sp : d.spese) rigaSpesa(sp, nullptr);
    if (d.bollo) {
        // A copy, because the document is const and the description may have to be filled in:
        // first the document's own text, then the firm's, then a fixed one.
        TSpesaFE bollo = *d.bollo;
        if (!Dato(bollo.descrizione)) bollo.descrizione = Dato(az.BOLLO_DES) ? az.BOLLO_DES : "Imposta di bollo";
        rigaSpesa(bollo, nullptr);
    }

    // VAT summary
    for (const auto& rv : d.riepiloghi) {
        auto x = bs.DatiRiepilogo().Add();
        x.SetAliquotaIVA(CT(FormattaNumero(rv.ALIVA, "", az), 4, 6));
        std::string natura = rv.Natura;
        bool haNatura = !natura.empty() && natura[0] == 'N';
        if (haNatura) {
            x.SetNatura(CT(natura, 2, 4));
            // The summary already covers the lines without a VAT code, so the extra row after this
            // loop is no longer needed.
            if (natura == "N1") senzaCodiceIva = false;
            if (natura == "N7") x.SetAliquotaIVA("0.00");
        }
        x.SetImponibileImporto(CT(FormattaNumero(rv.IMPONIBILE, "", az), 4, 15));
        x.SetImposta(natura == "N7" ? "0.00" : CT(FormattaNumero(rv.IMPOSTA, "", az), 4, 15));
        x.SetEsigibilitaIVA(d.REG_IVA_TIPO == 5 ? "S"
                            : (d.REG_IVA_TIPO == 4 || az.RegimeFiscale == "RF16" || az.RegimeFiscale == "RF17") ? "D"
                                                                                                          : "I");
        // A taxed rate names the split payment when the register is of that kind; a
        // rate without tax names its legal reference.
        if (rv.ALIVA.Raw() / Currency::Scale != 0 && natura != "N7") {
            if (d.REG_IVA_TIPO == 5)
                x.SetRiferimentoNormativo(CT("IVA a Vs. carico ex art. 17-ter, DPR n. 633/72, operazione con "
                                             "scissione dei pagamenti ",
                                             1, 100));
        } else if (Dato(rv.IV_A + rv.ESTESA)) {
            x.SetRiferimentoNormativo(CT(rv.IV_A + " " + rv.ESTESA, 1, 100));
        }
    }
    if (senzaCodiceIva) {
        auto x = bs.DatiRiepilogo().Add();
        x.SetAliquotaIVA("0.00");
        x.SetNatura("N1");
        x.SetImponibileImporto("0.00");
        x.SetImposta("0.00");
        x.SetEsigibilitaIVA(d.REG_IVA_TIPO == 4 ? "D" : d.REG_IVA_TIPO == 5 ? "S" : "I");
        // The test for an empty list has to come first, because back() on an empty vector is
        // undefined.
        if (d.riepiloghi.empty() || d.riepiloghi.back().ALIVA.IsZero()) x.SetRiferimentoNormativo("Escluse ex art. 15");
    }

    // The discounts of the document's head (customer, chain, amount, payment term) are
    // what its totals took off each VAT row: one line per row for that difference, so
    // that every row is the sum of its lines, as the SdI checks (00422). Written only
    // when the differences add up to the document's discount: anything else is a
    // mismatch the checks must report, not hide.
    if (!d.TOTSCONTO.IsZero()) {
        // Reads the sums back from the tree, so the lines, the charges and the summaries must all
        // have been written by now.
        const TSommeIvaSdI somme = SommeIvaSdI(b.Elemento());
        std::vector<std::pair<TChiaveIvaSdI, Currency>> differenze;
        Currency totale;
        for (const auto& [chiave, imponibile] : somme.imponibile) {
            const auto it = somme.righe.find(chiave);
            // The amount missing from the lines of this rate and nature: a row of 90 over lines
            // for 100 gives -10. A row without lines counts them as zero and differs by its whole
            // amount.
            const Currency diff = imponibile - (it == somme.righe.end() ? Currency() : it->second);
            if (diff.IsZero()) continue;
            differenze.emplace_back(chiave, diff);
            totale += diff;
        }
        // With -10 in all and a discount of 10 the first sum is 0 and the lines are written. The
        // second form accepts differences of the opposite sign, and both allow one unit of
        // currency for rounding.
        if ((totale + d.TOTSCONTO.Abs()).Abs() <= Currency::FromInt(1) ||
            (totale - d.TOTSCONTO.Abs()).Abs() <= Currency::FromInt(1)) {
            // Fetched before new lines are added, to have a fixed point to insert them at. It is
            // null when there are no summaries, and then the lines may stay where they were
            // appended.
            xmlNodePtr primoRiepilogo = bs.DatiRiepilogo().Count() ? bs.DatiRiepilogo().Items(0).Elemento() : nullptr;
            const std::string des = Dato(d.PAG_SCO) && Dato(d.SPESE_DES) ? d.SPESE_DES : "Sconto";
            for (const auto& [chiave, diff] : differenze) {
                // Quantity 1, with the difference as both price and total. A negative one is
                // marked SC as a discount; a positive one has no type.
                rigaSpesa({des, Currency::FromInt(1), diff, diff, chiave.aliquota, chiave.natura}, diff.Sign() < 0 ? "SC" : nullptr);
                // The lines come before the summaries.
                xmlNodePtr riga = bs.DettaglioLinee().Items(bs.DettaglioLinee().Count() - 1).Elemento();
                if (primoRiepilogo) {
                    // Moves the line just added in front of the first summary, as the schema's
                    // sequence demands. Inserting each one directly before the same node keeps
                    // them in ascending number order.
                    xmlUnlinkNode(riga);
                    xmlAddPrevSibling(primoRiepilogo, riga);
                }
            }
        }
    }

    // Payment: one detail per due date of the document's journal entry.
    auto pag = b.DatiPagamento().Add();
    // TP01 is payment by instalments and TP02 payment in full, so one due date or none gives TP02.
    pag.SetCondizioniPagamento(d.scadenze.size() < 2 ? "TP02" : "TP01");
    std::vector<TScadenzaFE> scadenze = d.scadenze;
    // The block needs at least one detail. An empty due date stands in for the missing ones, and
    // having no amount it takes the invoice total below.
    if (scadenze.empty()) scadenze.push_back({});
    static const std::set<std::string> bancari = {"MP05", "MP09", "MP10", "MP11", "MP16", "MP19", "MP20", "MP21"};
    const std::string mp = Trim(d.PAG_COD_MP);
    // Every due date uses the same bank account, so the notice about a wrong IBAN is given once
    // and not for each of them.
    bool ibanSegnalato = false;
    for (const auto& sc : scadenze) {
        auto dp = pag.DettaglioPagamento().Add();
        dp.SetModalitaPagamento(CT(mp, 4, 4));
        if (pagatoConBuono) {
            // Paid by voucher: the whole total, no terms.
            dp.SetImportoPagamento(CT(FormattaNumero(d.TOTALEFATTURA, "", az), 4, 15));
            // Skips terms and bank details, which have no meaning for a voucher.
            continue;
        }
        dp.SetDataRiferimentoTerminiPagamento(d.DATDOC);
        // The due date is written when it can be counted from the document's date and lies less
        // than 999 days away. The number of days is added only when positive, so a payment due on
        // the day of the invoice shows the date alone.
        if (auto giorni = GiorniTra(d.DATDOC, sc.SCAD); giorni && *giorni < 999) {
            if (*giorni > 0) dp.SetGiorniTerminiPagamento(static_cast<std::int32_t>(*giorni));
            dp.SetDataScadenzaPagamento(sc.SCAD);
        }
        dp.SetImportoPagamento(CT(FormattaNumero(sc.IMPOR.value_or(d.TOTALEFATTURA), "ABS", az), 4, 15));
        if (bancari.count(mp)) {
            if (Dato(d.BAN_AGE)) dp.SetIstitutoFinanziario(CT(d.BAN_AGE, 1, 80));
            // The IBAN is joined from its six stored parts. If the check fails, the invoice is
            // still built without it and the user is told.
            std::string iban = Trim(d.BAN_PAESE) + Trim(d.BAN_CINEURO) + Trim(d.BAN_CIN) + Trim(d.BAN_ABI) +
                               Trim(d.BAN_CAB) + Trim(d.BAN_CCORR);
            if (!iban.empty()) {
                if (IbanValido(iban)) {
                    dp.SetIBAN(CT(iban, 15, 34));
                } else if (!ibanSegnalato) {
                    esito.avvisi.push_back("Attenzione l'IBAN della vostra banca non risulta corretto, la fattura è "
                                           "stata inviata senza\r\nIBAN a SDI, ricorda di comunicare l'IBAN esatto al "
                                           "cliente per il pagamento della fattura.");
                    ibanSegnalato = true;
                }
            }
        }
        if (bancari.count(mp) || mp == "MP12") {
            // Written at exactly five characters, the length the schema wants; otherwise the code
            // is left out without a notice. MP12, the bank receipt, needs these two codes but not
            // the IBAN.
            if (Trim(d.BAN_ABI).size() == 5) dp.SetABI(Trim(d.BAN_ABI));
            if (Trim(d.BAN_CAB).size() == 5) dp.SetCAB(Trim(d.BAN_CAB));
        }
    }

    // Attachments
    for (const auto& f : op.allegati) {
        // A path that is no longer a file is passed over without a notice, and the invoice is
        // built without that attachment.
        if (!std::filesystem::is_regular_file(f)) continue;
        auto a = b.Allegati().Add();
        std::filesystem::path p(f);
        a.SetNomeAttachment(CT(p.filename().string(), 1, 60));
        std::string ext = UpperCase(p.extension().string());
        if (!ext.empty()) ext.erase(0, 1);
        ext = ext.substr(0, 10);
        // "dati.zip" gives ZIP and is declared as a compression, "foglio.pdf" gives PDF and is
        // declared as a format. A name without an extension gets neither.
        if (ext == "ZIP" || ext == "RAR" || ext == "7Z") a.SetAlgoritmoCompressione(CT(ext, 1, 10));
        else if (!ext.empty()) a.SetFormatoAttachment(CT(ext, 1, 10));
        a.SetAttachment(FileInBase64(f));
    }
    // The version on the root has to be the same as FormatoTrasmissione in the header, hence the
    // shared variable.
    r.Setversione(formato);
    esito.costruito = true;
    return r;
}

// Returns the file text, after merging the intermediary's block when its file exists. An empty
// path or a missing file leaves the tree as built. Although radice is const, the merge works on
// the nodes behind it, so the added block stays in the tree after the call. Throws when the
// fragment is not well-formed.
std::string TestoFatturaPA(const TXMLFatturaElettronicaType& radice, const std::string& intermediario) {
    if (!intermediario.empty() && std::filesystem::is_regular_file(intermediario)) {
        // The intermediary's block goes at the end of the header; its IdCodice, when
        // it has one, becomes the transmitter's.
        std::ifstream in(intermediario, std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        // The file may hold several elements side by side, which is not a document by itself; the
        // wrapper gives them a single root. It must therefore be a bare fragment: an XML
        // declaration inside the wrapper would make the parse fail.
        std::string frammento = "<x>" + ss.str() + "</x>";
        xmlDocPtr fd = xmlReadMemory(frammento.data(), static_cast<int>(frammento.size()), "intermediario.xml", nullptr,
                                     XML_PARSE_NONET | XML_PARSE_NOBLANKS);
        if (!fd) throw std::runtime_error("Il file Intermediario.xml non è un frammento XML valido");
        auto header = radice.FatturaElettronicaHeader();
        xmlNodePtr h = header.Elemento();
        std::string idCodice;
        // Goes through the fragment in depth and stops at the first IdCodice that has content; an
        // empty one is passed over. It is a std::function because it has to call itself.
        std::function<void(xmlNodePtr)> cerca = [&](xmlNodePtr n) {
            for (xmlNodePtr c = n->children; c && idCodice.empty(); c = c->next) {
                if (c->type != XML_ELEMENT_NODE) continue;
                if (xmlStrEqual(c->name, reinterpret_cast<const xmlChar*>("IdCodice"))) {
                    xmlChar* v = xmlNodeGetContent(c);
                    idCodice = v ? reinterpret_cast<const char*>(v) : "";
                    // xmlNodeGetContent returns a newly allocated string, so it is freed here once
                    // its text has been copied.
                    xmlFree(v);
                } else {
                    cerca(c);
                }
            }
        };
        xmlNodePtr radiceFr = xmlDocGetRootElement(fd);
        cerca(radiceFr);
        for (xmlNodePtr c = radiceFr->children; c; c = c->next) {
            if (c->type != XML_ELEMENT_NODE) continue;
            // A deep copy made for the invoice's document, because the fragment's own nodes are
            // destroyed with it below. The wrapper itself and any text or comments between the
            // elements are not taken over.
            xmlNodePtr copia = xmlDocCopyNode(c, h->doc, 1);
            xmlAddChild(h, copia);
        }
        xmlFreeDoc(fd);
        // Replaces the firm's fiscal code that CostruisciFatturaPA put there. idCodice is a copy
        // of its own, so it is still valid after the fragment has been freed.
        if (!idCodice.empty()) header.DatiTrasmissione().IdTrasmittente().SetIdCodice(idCodice);
    }
    return TestoFileFatturaPA(radice, true);
}

}  // namespace zelvora
