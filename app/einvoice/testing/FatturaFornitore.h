/*
 * Builds the XML text of one invoice by joining strings, with no XML library involved. Each line
 * is priced and rounded to whole cents first; the contribution, tax, withholding and total are
 * then worked out from those integers, so the printed amounts agree with each other. The Currency
 * type is used for parsing and multiplying, and Importo turns cents back into text. Values from
 * the structs enter the markup as given, so callers pass text that is already fit for XML.
 */
#pragma once
// A supplier's invoice as a FatturaPA 1.2 file (FPR12, valid against the official
// schema) for the tests of the import: its lines with their codes, optionally a
// pension-fund contribution and a withholding, and the document kind (TD04 for a
// credit note). The amounts follow the SdI's arithmetic: the summary is the lines
// and the contribution, the tax is rounded to cents, the payment is the total
// less the withholding.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/core/Currency.h"

namespace zelvora::test {

// Quantity and price are decimal text, used twice: parsed for the line total and printed unchanged
// in the file. An empty codiceTipo leaves out the whole CodiceArticolo block, whatever
// codiceValore holds.
struct TRigaFornitore {
    std::string descrizione, quantita, prezzo, aliquota = "22.00", codiceTipo, codiceValore;
};

// The defaults alone give a complete invoice, so a test sets just the fields it is about. Changing
// tipo changes the TipoDocumento element and nothing else; the amounts keep their sign.
struct TFatturaFornitore {
    std::string PivaFornitore = "05555555555", RagFornitore = "GAMMA SRL", PivaCliente = "09876543210",
                RagCliente = "BETA SPA";
    // The number is also printed as ProgressivoInvio, so it has to suit both fields.
    std::string tipo = "TD01", numero = "1", data = "2026-03-02", scadenza = "2026-04-30";
    std::vector<TRigaFornitore> righe = {{"Consulenza", "1.00", "100.00", "22.00", "", ""}};
    std::string cassa;           // AlCassa of a contribution on the lines ("4.00"); empty: none
    std::string ritenuta;        // AliquotaRitenuta on the lines ("20.00"); empty: none
};

namespace fattura_fornitore {

// Cents of an amount, halves away from zero.
inline std::int64_t Centesimi(zel::Currency c) {
    // The raw value has four decimals, so 100 units make a cent: 10050 (1.005) gives 101 and 10049
    // gives 100. Negatives are rounded on their absolute value, because -10050 + 50 would truncate
    // to -100 instead of -101.
    const std::int64_t r = c.Raw();
    return r >= 0 ? (r + 50) / 100 : -((-r + 50) / 100);
}
inline std::string Importo(std::int64_t cent) {
    // The sign is written separately, since -5 / 100 is 0 and would lose it: -5 becomes "-0.05".
    // The padding keeps two decimals, so 1205 becomes "12.05".
    const std::int64_t a = std::llabs(cent);
    const std::string d = std::to_string(a % 100);
    return (cent < 0 ? "-" : "") + std::to_string(a / 100) + "." + (d.size() < 2 ? "0" : "") + d;
}
inline zel::Currency DaCentesimi(std::int64_t cent) { return zel::Currency::FromRaw(cent * 100); }
// Takes and returns cents, with the rate as percent text: 10400 at "22.00" gives 2288.
inline std::int64_t Percentuale(std::int64_t base, const std::string& aliquota) {
    return Centesimi(DaCentesimi(base) * zel::Currency::Parse(aliquota) / 100);
}

}  // namespace fattura_fornitore

// The file's text.
inline std::string FatturaFornitore(const TFatturaFornitore& f) {
    using namespace fattura_fornitore;
    std::int64_t righe = 0;
    std::string linee;
    int n = 0;
    for (const TRigaFornitore& r : f.righe) {
        // Rounded line by line before adding up, so the sum equals the printed PrezzoTotale
        // values: 3.00 at 0.335 is 1.005, printed and added as 1.01.
        const std::int64_t tot = Centesimi(zel::Currency::Parse(r.quantita) * zel::Currency::Parse(r.prezzo));
        righe += tot;
        linee += "<DettaglioLinee><NumeroLinea>" + std::to_string(++n) + "</NumeroLinea>";
        if (!r.codiceTipo.empty())
            linee += "<CodiceArticolo><CodiceTipo>" + r.codiceTipo + "</CodiceTipo><CodiceValore>" + r.codiceValore +
                     "</CodiceValore></CodiceArticolo>";
        // The schema fixes the order of the elements inside a line, with Ritenuta after
        // AliquotaIVA. A withholding on the invoice marks each of its lines.
        linee += "<Descrizione>" + r.descrizione + "</Descrizione><Quantita>" + r.quantita + "</Quantita>" +
                 "<PrezzoUnitario>" + r.prezzo + "</PrezzoUnitario><PrezzoTotale>" + Importo(tot) +
                 "</PrezzoTotale><AliquotaIVA>" + r.aliquota + "</AliquotaIVA>" +
                 (f.ritenuta.empty() ? "" : "<Ritenuta>SI</Ritenuta>") + "</DettaglioLinee>";
    }
    // One summary block covers the whole invoice at the first line's rate, so the lines of one
    // invoice must share a rate. The fallback avoids calling front() on an empty list.
    const std::string aliquota = f.righe.empty() ? std::string("22.00") : f.righe.front().aliquota;
    const std::int64_t contributo = f.cassa.empty() ? 0 : Percentuale(righe, f.cassa);
    const std::int64_t imponibile = righe + contributo, imposta = Percentuale(imponibile, aliquota);
    // The withholding is figured on the lines without the contribution, and lowers the payment but
    // not the document total. For lines of 100.00 at 22.00, with cassa "4.00" and ritenuta
    // "20.00": contribution 4.00, taxable 104.00, tax 22.88, total 126.88, withholding 20.00,
    // payment 106.88.
    const std::int64_t ritenuta = f.ritenuta.empty() ? 0 : Percentuale(righe, f.ritenuta);
    const std::int64_t totale = imponibile + imposta;
    std::string generali = "<TipoDocumento>" + f.tipo + "</TipoDocumento><Divisa>EUR</Divisa><Data>" + f.data +
                           "</Data><Numero>" + f.numero + "</Numero>";
    // The schema wants the withholding, the contribution and the document total in this order, so
    // these blocks can't be swapped.
    if (!f.ritenuta.empty())
        generali += "<DatiRitenuta><TipoRitenuta>RT01</TipoRitenuta><ImportoRitenuta>" + Importo(ritenuta) +
                    "</ImportoRitenuta><AliquotaRitenuta>" + f.ritenuta + "</AliquotaRitenuta>"
                    "<CausalePagamento>A</CausalePagamento></DatiRitenuta>";
    if (!f.cassa.empty())
        generali += "<DatiCassaPrevidenziale><TipoCassa>TC22</TipoCassa><AlCassa>" + f.cassa + "</AlCassa>"
                    "<ImportoContributoCassa>" + Importo(contributo) + "</ImportoContributoCassa><ImponibileCassa>" +
                    Importo(righe) + "</ImponibileCassa><AliquotaIVA>" + aliquota + "</AliquotaIVA>"
                    "</DatiCassaPrevidenziale>";
    generali += "<ImportoTotaleDocumento>" + Importo(totale) + "</ImportoTotaleDocumento>";
    // The root alone carries the p: prefix; the elements inside are unqualified, as the schema has
    // them.
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<p:FatturaElettronica versione=\"FPR12\" xmlns:ds=\"http://www.w3.org/2000/09/xmldsig#\" "
           "xmlns:p=\"http://ivaservizi.agenziaentrate.gov.it/docs/xsd/fatture/v1.2\" "
           "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\">"
           "<FatturaElettronicaHeader><DatiTrasmissione><IdTrasmittente><IdPaese>IT</IdPaese><IdCodice>" +
           f.PivaFornitore + "</IdCodice></IdTrasmittente><ProgressivoInvio>" + f.numero +
           "</ProgressivoInvio><FormatoTrasmissione>FPR12</FormatoTrasmissione>"
           "<CodiceDestinatario>0000000</CodiceDestinatario></DatiTrasmissione>"
           "<CedentePrestatore><DatiAnagrafici><IdFiscaleIVA><IdPaese>IT</IdPaese><IdCodice>" +
           f.PivaFornitore + "</IdCodice></IdFiscaleIVA><Anagrafica><Denominazione>" + f.RagFornitore +
           "</Denominazione></Anagrafica><RegimeFiscale>RF01</RegimeFiscale></DatiAnagrafici><Sede>"
           "<Indirizzo>VIA ROMA 1</Indirizzo><CAP>07100</CAP><Comune>SASSARI</Comune><Provincia>SS</Provincia>"
           "<Nazione>IT</Nazione></Sede></CedentePrestatore>"
           "<CessionarioCommittente><DatiAnagrafici><IdFiscaleIVA><IdPaese>IT</IdPaese><IdCodice>" +
           f.PivaCliente + "</IdCodice></IdFiscaleIVA><Anagrafica><Denominazione>" + f.RagCliente +
           "</Denominazione></Anagrafica></DatiAnagrafici><Sede><Indirizzo>VIA TORINO 38</Indirizzo>"
           "<CAP>00145</CAP><Comune>ROMA</Comune><Provincia>RM</Provincia><Nazione>IT</Nazione></Sede>"
           "</CessionarioCommittente></FatturaElettronicaHeader>"
           "<FatturaElettronicaBody><DatiGenerali><DatiGeneraliDocumento>" +
           generali + "</DatiGeneraliDocumento></DatiGenerali><DatiBeniServizi>" + linee +
           "<DatiRiepilogo><AliquotaIVA>" + aliquota + "</AliquotaIVA><ImponibileImporto>" + Importo(imponibile) +
           "</ImponibileImporto><Imposta>" + Importo(imposta) +
           "</Imposta><EsigibilitaIVA>I</EsigibilitaIVA></DatiRiepilogo></DatiBeniServizi>"
           "<DatiPagamento><CondizioniPagamento>TP02</CondizioniPagamento><DettaglioPagamento>"
           "<ModalitaPagamento>MP05</ModalitaPagamento><DataScadenzaPagamento>" +
           f.scadenza + "</DataScadenzaPagamento><ImportoPagamento>" + Importo(totale - ritenuta) +
           "</ImportoPagamento></DettaglioPagamento></DatiPagamento></FatturaElettronicaBody></p:FatturaElettronica>\n";
}

}  // namespace zelvora::test
