/*
 * Checks how a sales document becomes a FatturaPA XML file, from single text rules up to files
 * written from a company database. The first tests fill a TDocumentoFE in memory, build the tree
 * with CostruisciFatturaPA, turn it into text with TestoFatturaPA, validate that against the
 * official schemas and read single values back by XPath. The database tests insert records, let
 * TFatturaPA load, build, validate and write the file, and also watch the counter PROGRESSIVO_PA,
 * from which file names are made. The last group covers self-invoices, whose rows in SDIAUTO may
 * be replaced only while their state allows it.
 */
#include <gtest/gtest.h>
#include <libxml/parser.h>
#include <libxml/xpath.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <thread>

#include "app/einvoice/S_FEView.h"
#include "app/einvoice/S_FatturaPA.h"
#include "app/einvoice/U_FatturaPAXml.h"
#include "testing/Standard.h"
#include "platform/core/Text.h"
#include "platform/db/Statement.h"
#include "platform/db/Transaction.h"
#include "testing/CompanyTemplate.h"
#include "testing/TempDir.h"

using namespace zelvora;
using zel::Currency;
namespace fs = std::filesystem;

namespace {

const fs::path Xsd = CartellaStandard() / "fatturapa/xsd";
// The catalogue lets the validator find the schemas that the main one imports in local copies.
std::string Catalogo() { return (CartellaStandard() / "fatturapa/catalog.xml").string(); }
std::string S121() { return (Xsd / "Schema_del_file_xml_FatturaPA_versione_1.2.1.xsd").string(); }
std::string S122() { return (Xsd / "Schema_del_file_xml_FatturaPA_v1.2.2.xsd").string(); }

// Several fields are deliberately untidy so that the base case proves the clean-up: CAP
// "07100SASSARI" holds postcode and town and yields Comune SASSARI, "ss" becomes SS, and "(079)
// 123-456" becomes 079123456. Tests that change a field work on the copy returned.
TAziendaFE Azienda() {
    TAziendaFE a;
    a.COD_FISC = "01234567890";
    a.PIVA = "01234567890";
    a.RAG_SOC = "ALFA SRL";
    a.RegimeFiscale = "RF01";
    a.INDIRIZZO = "VIA ROMA 1";
    a.CAP = "07100SASSARI";
    a.PROV = "ss";
    a.TEL1 = "(079) 123-456";
    a.EMAIL = "info@alfa.it";
    return a;
}

// A document that adds up: one line of 1 x 10.00 at 22 % gives 2.20 of tax and a total of 12.20.
// Cases change one aspect of it, so a change here shifts golden values in many of them. ID_DOC 41
// shows up as ProgressivoInvio Zel41, and the short postcode "123" is padded to 00123. With no due
// dates set, the file carries one payment of the whole total.
TDocumentoFE Documento() {
    TDocumentoFE d;
    d.ID_DOC = 41;
    d.ID_TIPODOC = 2;
    d.NUMDOC = 7;
    d.NDOC = "7";
    d.COD_TD = "TD01";
    d.DATDOC = "2026-12-01";
    d.TOTALEFATTURA = Currency::Parse("12.20");
    d.CCC_RAG = "BETA SPA";
    d.CCC_INDI = "VIA MILANO 2";
    d.CCC_CAP = "123";
    d.CCC_LOCALITA = "ROMA";
    d.CCC_PROV = "rm";
    d.CCC_PIVA = "09876543210";
    d.CCC_CFIS = "09876543210";
    d.PAG_COD_MP = "MP05";
    TRigaFE l;
    l.ARTICOLO = "Articolo";
    l.QUANTITA = Currency::FromInt(1);
    l.PREZZO = l.P = Currency::FromInt(10);
    l.IMPONIBILE = Currency::FromInt(10);
    l.IVA_AL = Currency::FromInt(22);
    l.IVA_COD = "22";
    d.righe.push_back(l);
    // The order is rate, taxable amount, tax, VAT code, description, nature. Two blanks as nature
    // mean that there is none, the same value NaturaDaTIVA gives for 0.
    d.riepiloghi.push_back({Currency::FromInt(22), Currency::FromInt(10), Currency::Parse("2.20"), "22", "Iva 22%", "  "});
    return d;
}

// Parses an XML text and answers XPath questions about it. The object owns the parsed document and
// frees it at its end, so it must not be copied: a copy would free the same document again.
struct XP {
    xmlDocPtr d;
    explicit XP(const std::string& xml)
        : d(xmlReadMemory(xml.data(), static_cast<int>(xml.size()), "x.xml", nullptr, XML_PARSE_NONET)) {}
    ~XP() { xmlFreeDoc(d); }
    // Wrapping the path in string() lets one function serve node text, counts and names: a node
    // set gives the text of its first node, count() gives a figure such as "2". A missing node and
    // an empty one both give "", which is why absence is tested with count(...) equal to "0".
    std::string operator()(const std::string& p) const {
        xmlXPathContextPtr c = xmlXPathNewContext(d);
        xmlXPathObjectPtr o = xmlXPathEvalExpression(reinterpret_cast<const xmlChar*>(("string(" + p + ")").c_str()), c);
        // The text is copied before the XPath object that owns it is freed. A path that cannot be
        // evaluated gives a null object and so an empty string.
        std::string s = o && o->stringval ? reinterpret_cast<const char*>(o->stringval) : "";
        xmlXPathFreeObject(o);
        xmlXPathFreeContext(c);
        return s;
    }
};

const std::string B = "/*/FatturaElettronicaBody/";
// Built from B, so it must stay below it: constants of one source file are initialised in the
// order they are written.
const std::string L1 = B + "DatiBeniServizi/DettaglioLinee[1]/";

}  // namespace

TEST(FatturaPA, FixtureDocumentsGiveFilesTheSchemasAcceptWithTheGoldenValues) {
    // One case is a change to the standard document and the values expected in the finished file.
    // solo122 limits the validation to the 1.2.2 schema.
    struct Caso {
        const char* nome;
        std::function<void(TDocumentoFE&)> prepara;
        bool solo122;
        std::vector<std::pair<std::string, std::string>> attesi;  // XPath, value
    };
    // The table runs through one shared loop below, so a new rule needs only a new row. Values not
    // listed in a row are still covered in part, because each file must also pass the schema
    // without raising a warning.
    const std::vector<Caso> casi = {
        {"base", [](TDocumentoFE&) {}, false,
         {{"/*/@versione", "FPR12"},
          {"/*/FatturaElettronicaHeader/DatiTrasmissione/FormatoTrasmissione", "FPR12"},
          {"/*/FatturaElettronicaHeader/DatiTrasmissione/CodiceDestinatario", "0000000"},
          {"/*/FatturaElettronicaHeader/DatiTrasmissione/ProgressivoInvio", "Zel41"},
          {"/*/FatturaElettronicaHeader/DatiTrasmissione/ContattiTrasmittente/Telefono", "079123456"},
          {"/*/FatturaElettronicaHeader/CedentePrestatore/Sede/Comune", "SASSARI"},
          {"/*/FatturaElettronicaHeader/CedentePrestatore/Sede/Provincia", "SS"},
          {"/*/FatturaElettronicaHeader/CessionarioCommittente/Sede/CAP", "00123"},
          {"/*/FatturaElettronicaHeader/CessionarioCommittente/DatiAnagrafici/IdFiscaleIVA/IdPaese", "IT"},
          {"/*/FatturaElettronicaHeader/CessionarioCommittente/DatiAnagrafici/IdFiscaleIVA/IdCodice", "09876543210"},
          {B + "DatiGenerali/DatiGeneraliDocumento/ImportoTotaleDocumento", "12.20"},
          {L1 + "Quantita", "1.00"},
          {L1 + "PrezzoUnitario", "10.00"},
          {B + "DatiBeniServizi/DatiRiepilogo/Imposta", "2.20"},
          {B + "DatiPagamento/DettaglioPagamento/ImportoPagamento", "12.20"}}},
        {"quantità negativa",
         [](TDocumentoFE& d) {
             // The minus sign moves from the quantity to the price: -2 x 10.00 is written as
             // quantity 2.00 at -10.00, and the line total stays -20.00.
             d.righe[0].QUANTITA = Currency::FromInt(-2);
             d.righe[0].IMPONIBILE = Currency::FromInt(-20);
         },
         false,
         {{L1 + "Quantita", "2.00"}, {L1 + "PrezzoUnitario", "-10.00"}, {L1 + "PrezzoTotale", "-20.00"}}},
        {"sconti a catena", [](TDocumentoFE& d) { d.righe[0].SCONTO = "10+5"; }, false,
         {{"count(" + L1 + "ScontoMaggiorazione[Tipo='SC'])", "2"},
          {L1 + "ScontoMaggiorazione[1]/Percentuale", "10.00"},
          {L1 + "ScontoMaggiorazione[2]/Percentuale", "5.00"}}},
        {"maggiorazione", [](TDocumentoFE& d) { d.righe[0].SCONTO = "-5"; }, false,
         {{L1 + "ScontoMaggiorazione/Tipo", "MG"}, {L1 + "ScontoMaggiorazione/Percentuale", "5.00"}}},
        {"ufficio di 6 caratteri",
         [](TDocumentoFE& d) {
             // The length of the office code chooses the format. Six characters give FPA12, the
             // code is put in capitals, and the certified mail address is written as well.
             d.DES_CODICE_UNIVOCO_UFFICIO = "ufabcd";
             d.PEC = "beta@pec.beta.it";
         },
         false,
         {{"/*/@versione", "FPA12"},
          {"/*/FatturaElettronicaHeader/DatiTrasmissione/FormatoTrasmissione", "FPA12"},
          {"/*/FatturaElettronicaHeader/DatiTrasmissione/CodiceDestinatario", "UFABCD"},
          {"/*/FatturaElettronicaHeader/DatiTrasmissione/PECDestinatario", "beta@pec.beta.it"}}},
        {"codice di 7 caratteri",
         [](TDocumentoFE& d) {
             // Seven characters give FPR12, and the mail address is left out although the document
             // has one, because the code already says where to deliver.
             d.DES_CODICE_UNIVOCO_UFFICIO = "ABC1234";
             d.PEC = "beta@pec.beta.it";
         },
         false,
         {{"/*/FatturaElettronicaHeader/DatiTrasmissione/FormatoTrasmissione", "FPR12"},
          {"/*/FatturaElettronicaHeader/DatiTrasmissione/CodiceDestinatario", "ABC1234"},
          {"count(/*/FatturaElettronicaHeader/DatiTrasmissione/PECDestinatario)", "0"}}},
        {"cliente estero", [](TDocumentoFE& d) { d.CCC_NazioneISO = "DE"; d.CCC_PIVA = "DE123456789"; }, false,
         {{"/*/FatturaElettronicaHeader/DatiTrasmissione/CodiceDestinatario", "XXXXXXX"},
          {"/*/FatturaElettronicaHeader/CessionarioCommittente/Sede/CAP", "00000"},
          {"/*/FatturaElettronicaHeader/CessionarioCommittente/DatiAnagrafici/IdFiscaleIVA/IdPaese", "DE"},
          {"/*/FatturaElettronicaHeader/CessionarioCommittente/DatiAnagrafici/IdFiscaleIVA/IdCodice", "123456789"}}},
        {"riga senza codice IVA",
         [](TDocumentoFE& d) {
             // The copied line has neither VAT code nor rate. It must come out with nature N1 and
             // rate 0.00, and a second summary has to appear although the document holds only the
             // 22 % one.
             TRigaFE l = d.righe[0];
             l.IVA_COD.clear();
             l.IVA_AL.reset();
             d.righe.push_back(l);
         },
         false,
         {{B + "DatiBeniServizi/DettaglioLinee[2]/Natura", "N1"},
          {B + "DatiBeniServizi/DettaglioLinee[2]/AliquotaIVA", "0.00"},
          {B + "DatiBeniServizi/DatiRiepilogo[2]/Natura", "N1"}}},
        {"due scadenze con bonifico",
         [](TDocumentoFE& d) {
             // Two dates make it TP01, and 6.10 twice equals the total of 12.20. From 2026-12-01
             // to 2026-12-31 there are 30 days, hence GiorniTerminiPagamento 30. In the next row
             // the date is 1127 days away, beyond the 998 of its name, so the date is dropped and
             // the missing amount falls back to the whole total.
             d.scadenze = {{"2026-12-31", Currency::Parse("6.10")}, {"2027-01-31", Currency::Parse("6.10")}};
             d.BAN_AGE = "BANCA DI SASSARI";
             // The IBAN is joined from its parts: IT, 60, X, 05428, 11101 and 000000123456 make
             // the 27 characters IT60X0542811101000000123456. It must pass the validity check, or
             // it would be left out with a warning and fail this case.
             d.BAN_PAESE = "IT";
             d.BAN_CINEURO = "60";
             d.BAN_CIN = "X";
             d.BAN_ABI = "05428";
             d.BAN_CAB = "11101";
             d.BAN_CCORR = "000000123456";
         },
         false,
         {{B + "DatiPagamento/CondizioniPagamento", "TP01"},
          {"count(" + B + "DatiPagamento/DettaglioPagamento)", "2"},
          {B + "DatiPagamento/DettaglioPagamento[1]/GiorniTerminiPagamento", "30"},
          {B + "DatiPagamento/DettaglioPagamento[2]/DataScadenzaPagamento", "2027-01-31"},
          {B + "DatiPagamento/DettaglioPagamento[2]/ImportoPagamento", "6.10"},
          {B + "DatiPagamento/DettaglioPagamento[1]/IBAN", "IT60X0542811101000000123456"},
          {B + "DatiPagamento/DettaglioPagamento[1]/ABI", "05428"},
          {B + "DatiPagamento/DettaglioPagamento[1]/IstitutoFinanziario", "BANCA DI SASSARI"}}},
        {"scadenza oltre 998 giorni", [](TDocumentoFE& d) { d.scadenze = {{"2030-01-01", std::nullopt}}; }, false,
         {{B + "DatiPagamento/CondizioniPagamento", "TP02"},
          {"count(" + B + "DatiPagamento/DettaglioPagamento/DataScadenzaPagamento)", "0"},
          {B + "DatiPagamento/DettaglioPagamento/ImportoPagamento", "12.20"}}},
        {"trasporto",
         [](TDocumentoFE& d) {
             d.VETTORE_RAG = "CORRIERE SRL";
             // The country prefix and the blank are removed, leaving 11122233344 as the code.
             d.VETTORE_PIVA = "IT 11122233344";
             d.TOT_COLLI = 3;
             d.CAUSALE_TRASPORTO = "Vendita";
             d.DATACONSEGNA = "2026-12-02";
             // The hour is written loosely, with a dot and one digit. Joined to the delivery date
             // it has to become 2026-12-02T09:30:00.000, the form that the schema's date and time
             // type needs.
             d.ORACONSEGNA = "9.30";
             d.DES_INDI = "VIA NAPOLI 3";
             d.DES_CAP = "00100";
             d.DES_LOCALITA = "ROMA";
         },
         false,
         {{B + "DatiGenerali/DatiTrasporto/DatiAnagraficiVettore/IdFiscaleIVA/IdCodice", "11122233344"},
          {B + "DatiGenerali/DatiTrasporto/NumeroColli", "3"},
          {B + "DatiGenerali/DatiTrasporto/DataOraRitiro", "2026-12-02T09:30:00.000"},
          {B + "DatiGenerali/DatiTrasporto/IndirizzoResa/Comune", "ROMA"}}},
        {"contributo RAEE, lotto e spese",
         [](TDocumentoFE& d) {
             d.righe[0].QUANTITA = Currency::FromInt(3);
             d.righe[0].RAEE = Currency::Parse("0.35");
             d.righe[0].LOTTO = "L7";
             // The order is description, quantity, price, amount, VAT rate, nature.
             d.spese.push_back({"Spese di incasso", Currency::FromInt(1), Currency::Parse("2.50"), Currency::Parse("2.50"),
                                Currency::FromInt(22), ""});
         },
         false,
         {{L1 + "Descrizione", "Articolo Lotto:L7"},
          {B + "DatiBeniServizi/DettaglioLinee[2]/NumeroLinea", "2"},
          {B + "DatiBeniServizi/DettaglioLinee[2]/Descrizione", "Contributo ambientale RAEE"},
          {B + "DatiBeniServizi/DettaglioLinee[2]/PrezzoTotale", "1.05"},
          {B + "DatiBeniServizi/DettaglioLinee[2]/AltriDatiGestionali[2]/RiferimentoTesto", "RAEEArticolo#1#"},
          {B + "DatiBeniServizi/DettaglioLinee[3]/NumeroLinea", "3"},
          {B + "DatiBeniServizi/DettaglioLinee[3]/Descrizione", "Spese di incasso"},
          {B + "DatiBeniServizi/DettaglioLinee[3]/PrezzoTotale", "2.50"}}},
        {"ritenuta, bonus e causale",
         [](TDocumentoFE& d) {
             // Charges are told apart by their description and data. The withholding is stored as
             // -2.00 and written as 2.00 under DatiRitenuta, the blank row is passed over without
             // ending the scan, and "BONUS mob" becomes a discount of 1.50 on the document head.
             d.addebiti = {{"Ritenuta d'acconto", Currency::Parse("-2.00"), Currency::FromInt(20), "RT01", "A"},
                           {"", {}, {}, "", ""},
                           {"BONUS mob", Currency::Parse("-1.50"), {}, "", ""}};
             // Names in angle brackets inside the note are replaced from this map. The note is
             // then split at its line ends and the empty line is dropped, which gives the two
             // Causale entries "Consegna 7" and "del 01/12/2026".
             d.colonne["NDOC"] = "7";
             d.Note = "Consegna <NDOC>\r\n\r\ndel <DATDOC>";
             d.colonne["DATDOC"] = "01/12/2026";
         },
         false,
         {{B + "DatiGenerali/DatiGeneraliDocumento/DatiRitenuta/TipoRitenuta", "RT01"},
          {B + "DatiGenerali/DatiGeneraliDocumento/DatiRitenuta/ImportoRitenuta", "2.00"},
          {B + "DatiGenerali/DatiGeneraliDocumento/DatiRitenuta/AliquotaRitenuta", "20.00"},
          {B + "DatiGenerali/DatiGeneraliDocumento/DatiRitenuta/CausalePagamento", "A"},
          {B + "DatiGenerali/DatiGeneraliDocumento/ScontoMaggiorazione/Importo", "1.50"},
          {B + "DatiGenerali/DatiGeneraliDocumento/Causale[1]", "Consegna 7"},
          {B + "DatiGenerali/DatiGeneraliDocumento/Causale[2]", "del 01/12/2026"}}},
        {"fattura differita da due DDT",
         [](TDocumentoFE& d) {
             d.ID_TIPODOC = 10;
             d.CAUSALE_TRASPORTO = "Vendita";
             d.righe[0].DDT_NUMDOC = "5";
             d.righe[0].DDT_DATDOC = "2026-11-20";
             TRigaFE l = d.righe[0];
             d.righe.push_back(l);
             l.DDT_NUMDOC = "6";
             l.DDT_DATDOC = "2026-11-25";
             d.righe.push_back(l);
         },
         false,
         {{"count(" + B + "DatiGenerali/DatiDDT)", "2"},
          {B + "DatiGenerali/DatiDDT[1]/NumeroDDT", "5"},
          {"count(" + B + "DatiGenerali/DatiDDT[1]/RiferimentoNumeroLinea)", "2"},
          {B + "DatiGenerali/DatiDDT[2]/RiferimentoNumeroLinea", "3"},
          {B + "DatiGenerali/DatiDDT[2]/DataDDT", "2026-11-25"}}},
        {"ordine del cliente", [](TDocumentoFE& d) { d.NUMORD = "44"; d.ALFAORD = "/X"; d.DATORD = "2026-11-02"; d.CIG = "Z123456789"; },
         false,
         {{B + "DatiGenerali/DatiOrdineAcquisto/IdDocumento", "44/X"},
          {B + "DatiGenerali/DatiOrdineAcquisto/Data", "2026-11-02"},
          {B + "DatiGenerali/DatiOrdineAcquisto/CodiceCIG", "Z123456789"}}},
        {"contratto della destinazione",
         [](TDocumentoFE& d) {
             // DES_TIPO_ORDINE 1 sends the reference to DatiContratto, and no order block may
             // appear beside it. The row after this one has a CUP but no order number: the block
             // still needs an IdDocumento, so "1" and the invoice's own date are written.
             d.DES_NUMDOC = "C-9";
             d.DES_TIPO_ORDINE = 1;
             d.DES_DATADOC = "2025-01-10";
             d.DES_CUP = "J11B2000000000A";
         },
         false,
         {{B + "DatiGenerali/DatiContratto/IdDocumento", "C-9"},
          {B + "DatiGenerali/DatiContratto/CodiceCUP", "J11B2000000000A"},
          {"count(" + B + "DatiGenerali/DatiOrdineAcquisto)", "0"}}},
        {"solo CUP e CIG senza riferimento", [](TDocumentoFE& d) { d.CUP = "J11B2000000000A"; }, false,
         {{B + "DatiGenerali/DatiOrdineAcquisto/IdDocumento", "1"},
          {B + "DatiGenerali/DatiOrdineAcquisto/Data", "2026-12-01"}}},
        {"pagata con buono",
         [](TDocumentoFE& d) {
             // A voucher takes the place of the normal article codes: CODA in capitals is the
             // type, CODICE the value, and the code in CODN is not written, so the count stays 1.
             // The due date is dropped too, while the payment keeps the full 12.20.
             d.righe[0].CODA = "CartaDelDocente";
             d.righe[0].CODICE = "ABC123";
             d.righe[0].CODN = "8001234567890";
             d.scadenze = {{"2026-12-31", std::nullopt}};
             // With these destination fields set, the line's first extra data entry has type DP
             // and the second carries the destination's name.
             d.DES_COD_SOCIO = "S-77";
             d.DES_RAG = "MAGAZZINO NORD";
         },
         false,
         {{L1 + "CodiceArticolo/CodiceTipo", "CARTADELDOCENTE"},
          {L1 + "CodiceArticolo/CodiceValore", "ABC123"},
          {"count(" + L1 + "CodiceArticolo)", "1"},
          {"count(" + B + "DatiPagamento/DettaglioPagamento/DataScadenzaPagamento)", "0"},
          {B + "DatiPagamento/DettaglioPagamento/ImportoPagamento", "12.20"},
          {L1 + "AltriDatiGestionali[1]/TipoDato", "DP"},
          {L1 + "AltriDatiGestionali[2]/RiferimentoTesto", "MAGAZZINO NORD"}}},
        {"bonus",
         [](TDocumentoFE& d) {
             // Unlike "BONUS mob" above, this charge is expected as extra data on the line, with
             // type EcoBonus and a fixed legal text.
             d.addebiti = {{"Eco Bonus", Currency::Parse("-5.00"), {}, "", ""}};
         },
         false,
         {{L1 + "AltriDatiGestionali/TipoDato", "EcoBonus"},
          {L1 + "AltriDatiGestionali/RiferimentoTesto", "Sconto praticato in base all'art. 121 del D.L. 34 del 2020"}}},
        {"bollo virtuale, cassa e rivalsa",
         [](TDocumentoFE& d) {
             d.BOLLO_IMP = Currency::Parse("2.00");
             // The base of the fund contribution: 4 % of 10.00 is the 0.40 given below, and 2 % is
             // the 0.20.
             d.TOTMERCE = Currency::FromInt(10);
             // The order is fund type, rate, contribution, VAT rate, nature. The nature is written
             // only for the entry without VAT: the first has 22 % and no Natura, the second has
             // 0.00 and N2.2.
             d.cassa = {"TC22", Currency::FromInt(4), Currency::Parse("0.40"), Currency::FromInt(22), ""};
             // The rate is stored as -2 and written as 2.00. Of the two entries this one alone is
             // marked as subject to withholding.
             d.rivalsa = {"TC07", Currency::FromInt(-2), Currency::Parse("0.20"), Currency(), "N2.2"};
             d.addebiti = {{"Ritenuta d'acconto", Currency::Parse("-2.00"), Currency::FromInt(20), "RT01", "A"}};
         },
         false,
         {{B + "DatiGenerali/DatiGeneraliDocumento/DatiBollo/BolloVirtuale", "SI"},
          {B + "DatiGenerali/DatiGeneraliDocumento/DatiBollo/ImportoBollo", "2.00"},
          {B + "DatiGenerali/DatiGeneraliDocumento/DatiCassaPrevidenziale[1]/TipoCassa", "TC22"},
          {B + "DatiGenerali/DatiGeneraliDocumento/DatiCassaPrevidenziale[1]/AlCassa", "4.00"},
          {B + "DatiGenerali/DatiGeneraliDocumento/DatiCassaPrevidenziale[1]/ImportoContributoCassa", "0.40"},
          {B + "DatiGenerali/DatiGeneraliDocumento/DatiCassaPrevidenziale[1]/ImponibileCassa", "10.00"},
          {B + "DatiGenerali/DatiGeneraliDocumento/DatiCassaPrevidenziale[1]/AliquotaIVA", "22.00"},
          {"count(" + B + "DatiGenerali/DatiGeneraliDocumento/DatiCassaPrevidenziale[1]/Natura)", "0"},
          {"count(" + B + "DatiGenerali/DatiGeneraliDocumento/DatiCassaPrevidenziale[1]/Ritenuta)", "0"},
          {B + "DatiGenerali/DatiGeneraliDocumento/DatiCassaPrevidenziale[2]/AlCassa", "2.00"},
          {B + "DatiGenerali/DatiGeneraliDocumento/DatiCassaPrevidenziale[2]/AliquotaIVA", "0.00"},
          {B + "DatiGenerali/DatiGeneraliDocumento/DatiCassaPrevidenziale[2]/Natura", "N2.2"},
          {B + "DatiGenerali/DatiGeneraliDocumento/DatiCassaPrevidenziale[2]/Ritenuta", "SI"}}},
        {"lettera d'intento",
         [](TDocumentoFE& d) {
             // The protocol number is expected twice, in the document's first Causale and in the
             // INTENTO data of the line with nature N3.5, where the date goes with it. The summary
             // must carry the same nature as the line, and its legal reference is the VAT code and
             // the description joined by a blank.
             d.CCC_ESENZIONE_PROTOCOLLO = "21091912345678901-000001";
             d.CCC_ESENZIONE_DATA = "2026-01-15";
             d.righe[0].NATURA = "N3.5";
             d.righe[0].IVA_AL = Currency();
             d.riepiloghi = {{Currency(), Currency::FromInt(10), Currency(), "N35", "Non imp. art. 8 c.1 lett. c", "N3.5"}};
         },
         false,
         {{B + "DatiGenerali/DatiGeneraliDocumento/Causale[1]", "Lettera di intento prot. AdE: 21091912345678901-000001"},
          {L1 + "Natura", "N3.5"},
          {L1 + "AltriDatiGestionali/TipoDato", "INTENTO"},
          {L1 + "AltriDatiGestionali/RiferimentoTesto", "21091912345678901-000001"},
          {L1 + "AltriDatiGestionali/RiferimentoData", "2026-01-15"},
          {B + "DatiBeniServizi/DatiRiepilogo/RiferimentoNormativo", "N35 Non imp. art. 8 c.1 lett. c"}}},
        {"lettera d'intento già nel codice IVA 7",
         [](TDocumentoFE& d) {
             // The protocol is the same as in the case above, but with VAT 7 on the document head
             // no Causale is written for it.
             d.ID_IVA = 7;
             d.CCC_ESENZIONE_PROTOCOLLO = "21091912345678901-000001";
         },
         false, {{"count(" + B + "DatiGenerali/DatiGeneraliDocumento/Causale)", "0"}}},
        {"scissione dei pagamenti",
         [](TDocumentoFE& d) { d.REG_IVA_TIPO = 5; }, false,
         {{B + "DatiBeniServizi/DatiRiepilogo/EsigibilitaIVA", "S"},
          {B + "DatiBeniServizi/DatiRiepilogo/RiferimentoNormativo",
           "IVA a Vs. carico ex art. 17-ter, DPR n. 633/72, operazione con scissione dei pagamenti"}}},
        {"IVA ordinaria senza riferimento", [](TDocumentoFE&) {}, false,
         {{B + "DatiBeniServizi/DatiRiepilogo/EsigibilitaIVA", "I"},
          {"count(" + B + "DatiBeniServizi/DatiRiepilogo/RiferimentoNormativo)", "0"}}},
        {"sconti di cassa e di pagamento e scontrino",
         [](TDocumentoFE& d) {
             // The three discounts are written in this order: the cash discount as an amount, the
             // other two as percentages. The receipt data on the line comes not from here but from
             // the options that the loop sets for this case.
             d.SCONTOC = Currency::Parse("1.50");
             d.SCONTO = "3";
             d.PAG_SCO = "2";
         },
         false,
         {{B + "DatiGenerali/DatiGeneraliDocumento/ScontoMaggiorazione[1]/Importo", "1.50"},
          {B + "DatiGenerali/DatiGeneraliDocumento/ScontoMaggiorazione[2]/Percentuale", "3.00"},
          {B + "DatiGenerali/DatiGeneraliDocumento/ScontoMaggiorazione[3]/Percentuale", "2.00"},
          {L1 + "AltriDatiGestionali/TipoDato", "SCONTRINO"},
          {L1 + "AltriDatiGestionali/RiferimentoNumero", "123.00"},
          {L1 + "AltriDatiGestionali/RiferimentoData", "2026-12-01"}}},
        {"riga del bollo non scritta",
         [](TDocumentoFE& d) {
             // The description equals the BOLLO_DES that the loop gives to the company, so the
             // line is recognised as the stamp duty and skipped. One line is left in the file.
             TRigaFE l;
             l.ARTICOLO = "Imposta di bollo";
             d.righe.push_back(l);
         },
         false, {{"count(" + B + "DatiBeniServizi/DettaglioLinee)", "1"}}},
        {"ordini dietro i DDT della differita",
         [](TDocumentoFE& d) {
             d.ID_TIPODOC = 10;
             TRigaFE l = d.righe[0];
             d.righe.clear();
             for (int i = 0; i < 3; ++i) {
                 l.DDT_NUMDOC = i < 2 ? "5" : "6";
                 // The date differs from line to line even inside transport document 5, and its
                 // lines are still expected in one block.
                 l.DDT_DATDOC = "2026-11-2" + std::to_string(i);
                 l.ORDINE_ID_DOC = i == 1 ? 300 : 200;
                 l.ORDINE_NUMORD = i == 1 ? "31" : "30";
                 l.ORDINE_DATORD = "2026-10-0" + std::to_string(i + 1);
                 l.ORDINE_CIG = i == 1 ? "Z000000031" : "Z000000030";
                 d.righe.push_back(l);
             }
         },
         false,
         {{"count(" + B + "DatiGenerali/DatiOrdineAcquisto)", "2"},
          {B + "DatiGenerali/DatiOrdineAcquisto[1]/IdDocumento", "30"},
          {B + "DatiGenerali/DatiOrdineAcquisto[1]/RiferimentoNumeroLinea[1]", "1"},
          {B + "DatiGenerali/DatiOrdineAcquisto[1]/RiferimentoNumeroLinea[2]", "3"},
          {B + "DatiGenerali/DatiOrdineAcquisto[1]/Data", "2026-10-01"},
          {B + "DatiGenerali/DatiOrdineAcquisto[1]/CodiceCIG", "Z000000030"},
          {B + "DatiGenerali/DatiOrdineAcquisto[2]/IdDocumento", "31"},
          {B + "DatiGenerali/DatiOrdineAcquisto[2]/RiferimentoNumeroLinea", "2"},
          {B + "DatiGenerali/DatiDDT[1]/RiferimentoNumeroLinea[2]", "2"},
          {B + "DatiGenerali/DatiDDT[2]/RiferimentoNumeroLinea", "3"}}},
        {"TD21",
         [](TDocumentoFE& d) { d.COD_TD = "TD21"; }, true,
         {{B + "DatiGenerali/DatiFattureCollegate/IdDocumento", "F-99"},
          {L1 + "AltriDatiGestionali/TipoDato", "F24"}}},
    };
    for (const auto& c : casi) {
        SCOPED_TRACE(c.nome);
        // A fresh document for each case, so that no change leaks into the next one.
        TDocumentoFE d = Documento();
        c.prepara(d);
        TOpzioniFE op;
        // Set for all cases, though its answer shows only in the TD21 one. The blanks around F-99
        // must be trimmed before it becomes the linked invoice's number.
        op.DialogoTD21 = [] { return TDatiTD21{"F24", " F-99 "}; };
        // The case is found by a word in its name, so renaming that row would silently take its
        // receipt away. " 123 " has to come out as the number 123.00.
        if (std::string(c.nome).find("scontrino") != std::string::npos) op.scontrino = TScontrinoFE{" 123 ", "2026-12-01"};
        TAziendaFE az = Azienda();
        // The text by which a stamp duty line is recognised; the builder compares line
        // descriptions with it.
        az.BOLLO_DES = "Imposta di bollo";
        TEsitoFE esito;
        auto r = CostruisciFatturaPA(d, az, op, esito);
        // The assertion leaves the whole test, so later rows are not tried after a document that
        // could not be built, whereas a failed EXPECT lets them run.
        ASSERT_TRUE(r) << esito.messaggio;
        std::string xml = TestoFatturaPA(*r, "");
        for (const auto& schema : c.solo122 ? std::vector<std::string>{S122()} : std::vector<std::string>{S121(), S122()}) {
            auto errori = ValidaFatturaPA(xml, schema, Catalogo());
            // front() on an empty list would be undefined, but the streamed part of the macro is
            // evaluated only when the check fails, that is when there is at least one error. The
            // same holds for the warnings below.
            EXPECT_TRUE(errori.empty()) << schema << ": " << errori.front() << "\n" << xml;
        }
        XP x(xml);
        for (const auto& [p, v] : c.attesi) EXPECT_EQ(x(p), v) << p;
        EXPECT_TRUE(esito.avvisi.empty()) << esito.avvisi.front();
    }
}

// ABI, CAB and account number are there, but the check digits and the CIN are missing, so no valid
// IBAN can be formed. The builder leaves that element out and warns once; the other bank data,
// such as the CAB, stays and the file remains valid.
TEST(FatturaPA, AWrongIbanIsLeftOutWithAWarning) {
    TDocumentoFE d = Documento();
    d.BAN_PAESE = "IT";
    d.BAN_ABI = "05428";
    d.BAN_CAB = "11101";
    d.BAN_CCORR = "123";
    TEsitoFE esito;
    auto r = CostruisciFatturaPA(d, Azienda(), {}, esito);
    ASSERT_TRUE(r);
    std::string xml = TestoFatturaPA(*r, "");
    EXPECT_TRUE(ValidaFatturaPA(xml, S122(), Catalogo()).empty());
    XP x(xml);
    EXPECT_EQ(x("count(" + B + "DatiPagamento/DettaglioPagamento/IBAN)"), "0");
    EXPECT_EQ(x(B + "DatiPagamento/DettaglioPagamento/CAB"), "11101");
    ASSERT_EQ(esito.avvisi.size(), 1u);
    EXPECT_EQ(esito.avvisi[0].rfind("Attenzione l'IBAN della vostra banca non risulta corretto", 0), 0u);
    // This one has 26 characters, one digit short of the 27 of an Italian IBAN; the next has them
    // all and correct check digits.
    EXPECT_FALSE(IbanValido("IT60X054281110100000012345"));
    EXPECT_TRUE(IbanValido("IT60X0542811101000000123456"));
}

// The program's Res folder as an installation has it: the official schemas put
// there by hand, the catalogue shipped with the program.
TEST(FatturaPA, TheInstalledSchemaChecksWithoutTheNetwork) {
    zel::testing::TempDir res;
    // The main schema imports the signature schema, so both have to lie in the folder, together
    // with the catalogue that connects them.
    for (const char* f : {"Schema_del_file_xml_FatturaPA_v1.2.2.xsd", "xmldsig-core-schema.xsd"})
        fs::copy_file(Xsd / f, res.Path() / f);
    fs::copy_file(fs::path(ZEL_TEST_DATA_DIR) / "../../../data/Res/FatturaPA.catalog.xml",
                  res.Path() / "FatturaPA.catalog.xml");
    TEsitoFE esito;
    auto r = CostruisciFatturaPA(Documento(), Azienda(), {}, esito);
    ASSERT_TRUE(r);
    const std::string xml = TestoFatturaPA(*r, "");
    const std::string schema = res.File("Schema_del_file_xml_FatturaPA_v1.2.2.xsd");
    auto errori = ValidaFatturaPA(xml, schema, res.File("FatturaPA.catalog.xml"));
    EXPECT_TRUE(errori.empty()) << errori.front();
    // A file the schema rejects is still told apart.
    std::string rotto = xml;
    // The searched text is exactly 20 characters long, 8 for the opening tag, 3 for EUR and 9 for
    // the closing tag. Were it missing, find would return npos and replace would throw, so the
    // check below cannot pass on an unchanged file.
    rotto.replace(rotto.find("<Divisa>EUR</Divisa>"), 20, "<Divisa>EURO</Divisa>");
    EXPECT_FALSE(ValidaFatturaPA(rotto, schema, res.File("FatturaPA.catalog.xml")).empty());
}

TEST(FatturaPA, StopsWithoutBuildingWhenDataOrTheUserSaySo) {
    // Here a case may also change the company or the options. messaggio is a fragment that the
    // refusal has to contain, so the rest of the wording is free to change.
    struct Caso {
        const char* nome;
        std::function<void(TDocumentoFE&, TAziendaFE&, TOpzioniFE&)> prepara;
        const char* messaggio;
    };
    const std::vector<Caso> casi = {
        {"TD21 annullato", [](TDocumentoFE& d, TAziendaFE&, TOpzioniFE& o) {
             d.COD_TD = "TD21";
             // An empty optional means that the user closed the dialog.
             o.DialogoTD21 = [] { return std::nullopt; };
         }, "annullato"},
        {"TD21 senza fattura collegata", [](TDocumentoFE& d, TAziendaFE&, TOpzioniFE& o) {
             d.COD_TD = "TD21";
             // The answer was given, but a linked number made of blanks counts as missing.
             o.DialogoTD21 = [] { return TDatiTD21{"F24", "  "}; };
         }, "fattura del fornitore collegata"},
        {"senza codice fiscale", [](TDocumentoFE&, TAziendaFE& a, TOpzioniFE&) { a.COD_FISC = " "; },
         "Inserire il Codice Fiscale"},
        {"codice fiscale con IT", [](TDocumentoFE&, TAziendaFE& a, TOpzioniFE&) { a.COD_FISC = "IT01234567890"; },
         "non deve avere IT davanti"},
        {"CAP con lettera", [](TDocumentoFE&, TAziendaFE& a, TOpzioniFE&) { a.CAP = "A7100"; }, "Inserire il CAP su"},
        {"senza modalità di pagamento", [](TDocumentoFE& d, TAziendaFE&, TOpzioniFE&) { d.PAG_COD_MP = ""; },
         "codice di pagamento FE"},
        {"preventivo senza tipo", [](TDocumentoFE& d, TAziendaFE&, TOpzioniFE&) { d.COD_TD = ""; d.ID_TIPODOC = 7; },
         "Inserire il tipo documento"},
    };
    for (const auto& c : casi) {
        SCOPED_TRACE(c.nome);
        TDocumentoFE d = Documento();
        TAziendaFE a = Azienda();
        TOpzioniFE o;
        c.prepara(d, a, o);
        TEsitoFE esito;
        // A refusal has three signs that must agree: no tree is returned, costruito stays false
        // and the message says why.
        EXPECT_FALSE(CostruisciFatturaPA(d, a, o, esito));
        EXPECT_FALSE(esito.costruito);
        EXPECT_NE(esito.messaggio.find(c.messaggio), std::string::npos) << esito.messaggio;
    }
}

TEST(FatturaPA, TextRulesFileNameAndIntermediary) {
    // The number is written in hexadecimal with at least five digits: 26 is 1A and gives 0001A.
    // The next check shows that a longer number is kept whole, 0x123456 giving six digits, and
    // that slashes are removed from the code because it becomes part of a file name.
    EXPECT_EQ(NomeFileFatturaPA("IT", "01234567890", 26), "IT01234567890_0001A.xml");
    EXPECT_EQ(NomeFileFatturaPA("IT", "0/1\\2", 0x123456), "IT012_123456.xml");
    std::vector<std::string> avvisi;
    // The typographic apostrophe becomes a plain one, the degree and euro signs go, and the ends
    // are trimmed. None of this counts as a fault, so no warning is added.
    EXPECT_EQ(ControllaTesto("  l’articolo 5° €  ", 1, 60, avvisi), "l'articolo 5");
    EXPECT_TRUE(avvisi.empty());
    // The limit counts characters, not bytes: five accented letters take ten bytes in UTF-8 and
    // are kept, and only the "12" is cut. The warning quotes the value after the cut.
    EXPECT_EQ(ControllaTesto("àèìòù12", 1, 5, avvisi), "àèìòù");
    ASSERT_EQ(avvisi.size(), 1u);
    EXPECT_EQ(avvisi[0], "Il valore <àèìòù> non è compreso nel range 1-5");
    // PrimoSconto takes the first term off the chain it is given and puts it in t with a decimal
    // point. It returns false when no term is left, which lets callers use it as a loop condition;
    // the chain passed in is changed, so keep a copy if it is needed later.
    std::string catena = "10,5+5", t;
    ASSERT_TRUE(PrimoSconto(catena, t));
    EXPECT_EQ(t, "10.5");
    EXPECT_EQ(NaturaDaTIVA(8), "N2.1");
    EXPECT_EQ(NaturaDaTIVA(0), "  ");

    // The intermediary's block ends the header and its IdCodice becomes the transmitter's.
    zel::testing::TempDir dir;
    std::string inter = (dir.Path() / "Intermediario.xml").string();
    // The temporary stream is closed at the end of this statement, so the text is on disk before
    // TestoFatturaPA reads it. The file holds two elements side by side without a common root, so
    // it is a fragment to insert, not a document of its own.
    std::ofstream(inter) << "<TerzoIntermediarioOSoggettoEmittente><DatiAnagrafici><IdFiscaleIVA><IdPaese>IT</IdPaese>"
                            "<IdCodice>11122233344</IdCodice></IdFiscaleIVA><Anagrafica><Denominazione>STUDIO"
                            "</Denominazione></Anagrafica></DatiAnagrafici></TerzoIntermediarioOSoggettoEmittente>\n"
                            "<SoggettoEmittente>TZ</SoggettoEmittente>\n";
    TEsitoFE esito;
    auto r = CostruisciFatturaPA(Documento(), Azienda(), {}, esito);
    ASSERT_TRUE(r);
    std::string xml = TestoFatturaPA(*r, inter);
    EXPECT_TRUE(ValidaFatturaPA(xml, S122(), Catalogo()).empty());
    XP x(xml);
    EXPECT_EQ(x("/*/FatturaElettronicaHeader/DatiTrasmissione/IdTrasmittente/IdCodice"), "11122233344");
    EXPECT_EQ(x("/*/FatturaElettronicaHeader/SoggettoEmittente"), "TZ");
    // The schema fixes the order at the end of the header: the intermediary comes next to last and
    // SoggettoEmittente last.
    EXPECT_EQ(x("name(/*/FatturaElettronicaHeader/*[last()-1])"), "TerzoIntermediarioOSoggettoEmittente");
    EXPECT_NE(xml.find("<?xml-stylesheet type=\"text/xsl\" href=\"../fatturapa_v1.2.xsl\"?>"), std::string::npos);
}

// ---- From the company database ---------------------------------------------------

class FatturaPADb : public zel::testing::CompanyTest {
protected:
    // A sales invoice stored with plain inserts: customer, destination, the template's
    // invoice name 10 (TD01), its term 2 (MP05) and VAT 7 at 22 %, one line of 10.00
    // each (less the discount chain), a charge of 12.20 VAT included, and the VAT
    // summary of both.
    int Inserisci(const std::string& ufficio, const std::string& quantita, const std::string& sconto) {
        // Prepares the amounts before storing them, so that the document, its line and its VAT
        // summary agree. For quantity -2 and chain "10+5": -20.00 less 10 % is -18.00, less 5 % is
        // -17.10; with the 10.00 charge the taxable amount is -7.10, the tax -1.56 and the total
        // -8.66. Callers use the returned ID, and since the IDs are fixed it can run once per
        // database.
        Currency riga = Currency::Parse(quantita) * 10;
        // PrimoSconto uses up the chain, so it works on a copy; the original text is stored with
        // the line further down. An empty chain leaves the amount as it is.
        std::string catena = sconto, termine;
        while (PrimoSconto(catena, termine)) riga -= riga * Currency::Parse(termine) / 100;
        riga = Currency::Parse(riga.ToFixed(2));
        // The charge is stored as 12.20 with 22 % VAT included, and 12.20 / 1.22 = 10.00 is its
        // net share.
        const Currency imponibile = riga + Currency::FromInt(10);
        // The tax is rounded to cents once, on the sum of line and charge, as a VAT summary row
        // needs it.
        const Currency imposta = Currency::Parse((imponibile * 22 / 100).ToFixed(2));
        zel::db::Transaction tr(Db());
        tr.Execute("insert into CCC (ID_CLI, RAG, INDI, CAP, LOCALITA, PROV, NAZIONE, PIVA, CFIS) values "
                   "(9001, 'BETA SPA', 'VIA MILANO 2', '00100', 'ROMA', 'RM', 'ITALIA', '09876543210', '09876543210')");
        tr.Execute("insert into DESTINAS (ID_DES, ID_CLI, RAG, CODICE_UNIVOCO_UFFICIO) values (9001, 9001, 'BETA', :U)",
                   {{"U", ufficio}});
        tr.Execute("insert into DOCMAST (ID_DOC, ID_TIPODOC, ID_NOMEDOC, ID_CLI, ID_DES, ID_PAG, NUMDOC, ALFADOC, DATDOC, "
                   "TOTALEFATTURA, IVAINC, SP1, SP1_IVA) values (9001, 2, 10, 9001, 9001, 2, 12, '', '2026-12-01', "
                   ":T, 1, 12.20, 7)",
                   {{"T", zel::db::Value(imponibile + imposta)}});
        // The line refers to no article, ID_AAA being -1, so its description in the file comes
        // from MEMO.
        tr.Execute("insert into DOCDET (ID_DOCDET, ID_DOC, ID_AAA, ID_IVA, MEMO, QUANTITA, PREZZO, SCONTO, IMPONIBILE, ORD) "
                   "values (9001, 9001, -1, 7, 'Reso merce', :Q, 10, :S, :I, 1)",
                   {{"Q", quantita}, {"S", sconto}, {"I", zel::db::Value(riga)}});
        tr.Execute("insert into CAST_IVA (ID_CAST_IVA, ID_DOC, ID_IVA, IMPONIBILE, IMPOSTA, IMPORTO) values "
                   "(9001, 9001, 7, :I, :T, :L)",
                   {{"I", zel::db::Value(imponibile)}, {"T", zel::db::Value(imposta)},
                    {"L", zel::db::Value(imponibile + imposta)}});
        // Due dates hang on this record, not on the document, so without it the two rows below
        // would not be reached from the invoice.
        tr.Execute("insert into PN (ID_PN, ID_DOC) values (9001, 9001)");
        // The amount is stored as negative and appears in the file as 12.20. Both due dates are
        // fixed and do not follow the quantity or discount passed in, so they need not add up to
        // the document's total.
        tr.Execute("insert into SCADFA (ID_SCADFA, ID_PN, ANNO, SCAD, IMPOR) values (9001, 9001, 0, '2026-12-31', -12.20)");
        tr.Execute("insert into SCADFA (ID_SCADFA, ID_PN, ANNO, SCAD, IMPOR) values (9002, 9001, 0, '2027-01-31', -12.20)");
        tr.Commit();
        return 9001;
    }
    // Sets the counter to a known value so that a test can predict the next file name. Tests that
    // skip this rely on the template's starting value of 0.
    void Progressivo(int v) {
        zel::db::Transaction tr(Db());
        tr.Execute("update ZELVORA set PROGRESSIVO_PA = :V where ID = 1", {{"V", v}});
        tr.Commit();
    }
    int LeggiProgressivo() {
        zel::db::Transaction tr(Db());
        zel::db::Statement s(tr, "select PROGRESSIVO_PA from ZELVORA where ID = 1");
        s.Next();
        return s.GetInt(0);
    }
    // The three settings are the output folder, the schema and its catalogue. The output folder
    // need not exist beforehand; the tests pass a subfolder that they do not create.
    TFatturaPA Builder(const fs::path& out) { return TFatturaPA(Db(), Azienda(), {out.string(), S122(), Catalogo()}); }
};

TEST_F(FatturaPADb, StoredDocumentBecomesAValidFileInTheOutFolder) {
    int id = Inserisci("UFABCD", "-2", "10+5");
    Progressivo(26);
    zel::testing::TempDir out;
    std::string contenuto;
    // As 7 and 256 have no common factor, the first 256 steps produce each byte value once, among
    // them zero, CR and LF. An attachment handled as text anywhere on its way would come back
    // changed.
    for (int i = 0; i < 300; ++i) contenuto += static_cast<char>(i * 7);
    std::ofstream(out.Path() / "ordine.pdf", std::ios::binary) << contenuto;
    TOpzioniFE op;
    // The second file does not exist. It is passed over without stopping the invoice, and that is
    // why a single attachment is expected back.
    op.allegati = {(out.Path() / "ordine.pdf").string(), (out.Path() / "manca.pdf").string()};
    auto esito = Builder(out.Path() / "Out").FatturaPA(id, op);
    ASSERT_TRUE(esito.costruito) << esito.messaggio;
    ASSERT_TRUE(esito.erroriSchema.empty()) << esito.erroriSchema.front();
    EXPECT_EQ(fs::path(esito.percorso).filename(), "IT01234567890_0001A.xml");
    // The file used number 26, hexadecimal 1A, and the counter moved on to the next one.
    EXPECT_EQ(LeggiProgressivo(), 27);
    std::ifstream in(esito.percorso, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    EXPECT_TRUE(ValidaFatturaPA(ss.str(), S121(), Catalogo()).empty());
    // CR LF line ends throughout, and the attachment comes back byte for byte.
    EXPECT_EQ(ss.str().find("&#13;"), std::string::npos);
    // A doubled CR would mean that line ends had been converted twice, once in the text and again
    // on writing.
    EXPECT_EQ(ss.str().find("\r\r"), std::string::npos);
    auto allegati = EstraiAllegati(ss.str(), (out.Path() / "estratti").string());
    ASSERT_EQ(allegati.size(), 1u);
    std::ifstream a(allegati[0], std::ios::binary);
    std::stringstream as;
    as << a.rdbuf();
    EXPECT_EQ(as.str(), contenuto);
    XP x(ss.str());
    EXPECT_EQ(x("/*/FatturaElettronicaHeader/DatiTrasmissione/FormatoTrasmissione"), "FPA12");
    EXPECT_EQ(x(L1 + "Quantita"), "2.00");
    EXPECT_EQ(x(L1 + "PrezzoUnitario"), "-10.00");
    EXPECT_EQ(x(L1 + "Descrizione"), "Reso merce");
    EXPECT_EQ(x("count(" + L1 + "ScontoMaggiorazione[Tipo='SC'])"), "2");
    EXPECT_EQ(x(B + "DatiGenerali/DatiGeneraliDocumento/Numero"), "12");
    // The line total after the discount chain, -17.10, and the summary with the charge added,
    // -7.10, are the figures Inserisci worked out; both keep their minus sign, while the quantity
    // loses it.
    EXPECT_EQ(x(L1 + "PrezzoTotale"), "-17.10");
    EXPECT_EQ(x(B + "DatiBeniServizi/DatiRiepilogo/ImponibileImporto"), "-7.10");
    EXPECT_EQ(x(B + "DatiPagamento/CondizioniPagamento"), "TP01");
    // A charge of a VAT-inclusive document is written net of its VAT.
    EXPECT_EQ(x(B + "DatiBeniServizi/DettaglioLinee[2]/PrezzoTotale"), "10.00");
    EXPECT_EQ(x(B + "DatiBeniServizi/DettaglioLinee[2]/AliquotaIVA"), "22.00");
    EXPECT_EQ(x(B + "DatiPagamento/DettaglioPagamento[2]/DataScadenzaPagamento"), "2027-01-31");
    EXPECT_EQ(x(B + "DatiPagamento/DettaglioPagamento[2]/ImportoPagamento"), "12.20");
}

TEST_F(FatturaPADb, StampFundDeclarationAndSplitPaymentComeFromTheStoredRecords) {
    int id = Inserisci("ABC1234", "2", "");
    {
        zel::db::Transaction tr(Db());
        // The customer's declaration of intent, a line sold under it, the professional
        // fund record of the document and a split-payment register behind its causal.
        tr.Execute("update CCC set ESENZIONE_PROTOCOLLO = '21091912345678901-000001', ESENZIONE_DATA = '2026-01-15' "
                   "where ID_CLI = 9001");
        // The firm's own rate for sales under a declaration of intent (N3.5).
        tr.Execute("insert into IVA (ID_IVA, IV_A, ALIVA, DBI, ESTESA, TIVA, D) values "
                   "(9002, 'N35', 0, 'N35', 'Non imp. art. 8 c.1 lett. c', 14, 0)");
        // A second line under the new rate, 5.00 without tax. It is the line that must carry the
        // INTENTO data, and the first, taxed at 22 %, must not.
        tr.Execute("insert into DOCDET (ID_DOCDET, ID_DOC, ID_AAA, ID_IVA, MEMO, QUANTITA, PREZZO, IMPONIBILE, ORD) "
                   "values (9002, 9001, -1, 9002, 'Esportazione', 1, 5, 5, 2)");
        tr.Execute("insert into CAST_IVA (ID_CAST_IVA, ID_DOC, ID_IVA, IMPONIBILE, IMPOSTA, IMPORTO) values "
                   "(9002, 9001, 9002, 5, 0, 5)");
        tr.Execute("insert into RIVALSA_CASSA (ID_RIVALSA_CASSA, DES, PER, ID_IVA, COD_TC) values "
                   "(9001, 'Cassa ingegneri', 4, 7, 'TC04')");
        // The split payment is found in three steps: the document names a causal, the causal names
        // a VAT register, and the register's type 5 turns EsigibilitaIVA into S.
        tr.Execute("insert into REGISTRI_IVA (ID_REG, REGISTRO, TIPO) values (9001, 'Scissione', 5)");
        tr.Execute("insert into CAUS (ID_CAUS, DESCON, REIVA) values (9001, 'Fattura PA', 9001)");
        // TOTMERCE is the two lines, 20.00 and 5.00. The total is 37.58 + 5.00 = 42.58, the sum of
        // the two VAT rows once the first is corrected below; the stamp duty of 2 is not part of
        // it. The figures are linked, so change them together.
        tr.Execute("update DOCMAST set BOLLO_IMP = 2, ID_CASSA = 9001, CASSA_P = 4, CASSA_T = 0.80, "
                   "CASSA_ID_IVA = 7, TOTMERCE = 25, ID_CAUS = 9001, TOTALEFATTURA = 42.58 where ID_DOC = 9001");
        // The fund's contribution is taxed at its VAT row, with the lines of that rate.
        tr.Execute("update CAST_IVA set IMPONIBILE = 30.80, IMPOSTA = 6.78, IMPORTO = 37.58 where ID_CAST_IVA = 9001");
        // The arithmetic of the corrected row: 20.00 of goods, 10.00 of charge and 0.80 of fund
        // contribution make 30.80, whose 22 % is 6.776, rounded to 6.78.
        tr.Commit();
    }
    zel::testing::TempDir out;
    auto esito = Builder(out.Path() / "Out").FatturaPA(id, {});
    ASSERT_TRUE(esito.costruito) << esito.messaggio;
    // costruito alone does not prove that a file exists: a document the schema rejects is built
    // but not written. The path tells the two apart, and the message gives the reason when this
    // fails.
    ASSERT_FALSE(esito.percorso.empty()) << MessaggioEsitoFE(esito);
    EXPECT_TRUE(ValidaFatturaPA(esito.xml, S121(), Catalogo()).empty());
    XP x(esito.xml);
    const std::string G = B + "DatiGenerali/DatiGeneraliDocumento/";
    EXPECT_EQ(x(G + "DatiBollo/BolloVirtuale"), "SI");
    EXPECT_EQ(x(G + "DatiBollo/ImportoBollo"), "2.00");
    EXPECT_EQ(x(G + "DatiCassaPrevidenziale/TipoCassa"), "TC04");
    EXPECT_EQ(x(G + "DatiCassaPrevidenziale/AlCassa"), "4.00");
    EXPECT_EQ(x(G + "DatiCassaPrevidenziale/ImportoContributoCassa"), "0.80");
    EXPECT_EQ(x(G + "DatiCassaPrevidenziale/ImponibileCassa"), "25.00");
    EXPECT_EQ(x(G + "DatiCassaPrevidenziale/AliquotaIVA"), "22.00");
    EXPECT_EQ(x(G + "Causale"), "Lettera di intento prot. AdE: 21091912345678901-000001");
    const std::string L2 = B + "DatiBeniServizi/DettaglioLinee[2]/";
    EXPECT_EQ(x(L2 + "Natura"), "N3.5");
    EXPECT_EQ(x(L2 + "AltriDatiGestionali/TipoDato"), "INTENTO");
    EXPECT_EQ(x(L2 + "AltriDatiGestionali/RiferimentoData"), "2026-01-15");
    // The declaration belongs to the customer, yet only lines sold under it may mention it.
    EXPECT_EQ(x("count(" + L1 + "AltriDatiGestionali)"), "0");
    EXPECT_EQ(x(B + "DatiBeniServizi/DatiRiepilogo[1]/EsigibilitaIVA"), "S");
    EXPECT_EQ(x(B + "DatiBeniServizi/DatiRiepilogo[2]/Natura"), "N3.5");
    EXPECT_EQ(x(B + "DatiBeniServizi/DatiRiepilogo[2]/RiferimentoNormativo"), "N35 Non imp. art. 8 c.1 lett. c");
}

TEST_F(FatturaPADb, TheHeadsDiscountIsALineForEachVatRowSoEachRowIsItsLinesSum) {
    // Two rates under a 2 % payment-term discount: the totals took 0.40 off the 22 % row
    // (20.00 of goods and charge) and 0.10 off the not-taxable one (5.00).
    int id = Inserisci("ABC1234", "1", "");
    {
        zel::db::Transaction tr(Db());
        // The template's VAT 12 "Non soggetto" (N2.2); the discount's expense is the firm's own.
        tr.Execute("insert into SPESE (ID_SPESE, SPESE) values (9001, 'Sconto pagamento anticipato')");
        // The payment term points to an expense record, and that record's text becomes the
        // description of the discount lines.
        tr.Execute("update PAGAMEN set SPESE = 9001 where ID_PAG = 2");
        tr.Execute("insert into DOCDET (ID_DOCDET, ID_DOC, ID_AAA, ID_IVA, MEMO, QUANTITA, PREZZO, IMPONIBILE, ORD) "
                   "values (9002, 9001, -1, 12, 'Servizio', 1, 5, 5, 2)");
        // 20.00 less 0.40 is 19.60, whose 22 % is 4.31, together 23.91. With the 4.90 of the other
        // rate this gives the document total of 28.81 set below.
        tr.Execute("update CAST_IVA set IMPONIBILE = 19.60, IMPOSTA = 4.31, IMPORTO = 23.91 where ID_CAST_IVA = 9001");
        tr.Execute("insert into CAST_IVA (ID_CAST_IVA, ID_DOC, ID_IVA, IMPONIBILE, IMPOSTA, IMPORTO) values "
                   "(9002, 9001, 12, 4.90, 0, 4.90)");
        tr.Execute("update DOCMAST set PAG_SCO = '2', TOTSCONTO = 0.50, TOTALEFATTURA = 28.81 where ID_DOC = 9001");
        tr.Commit();
    }
    zel::testing::TempDir out;
    auto esito = Builder(out.Path() / "Out").FatturaPA(id, {});
    ASSERT_FALSE(esito.percorso.empty()) << MessaggioEsitoFE(esito);
    XP x(esito.xml);
    // The condition filters the lines first, so an index added after it counts among the discount
    // lines only: S[2] is the second of them, wherever it stands in the document.
    const std::string S = B + "DatiBeniServizi/DettaglioLinee[TipoCessionePrestazione='SC']";
    EXPECT_EQ(x("count(" + S + ")"), "2");
    EXPECT_EQ(x(S + "[AliquotaIVA='22.00']/PrezzoTotale"), "-0.40");
    EXPECT_EQ(x(S + "[Natura='N2.2']/PrezzoTotale"), "-0.10");
    EXPECT_EQ(x(S + "[1]/Descrizione"), "Sconto pagamento anticipato");
    // Two goods lines and the charge take numbers 1 to 3, so the discounts are 4 and 5.
    EXPECT_EQ(x(S + "[2]/NumeroLinea"), "5");
    // The lines stand before the summaries, as the schema orders them.
    EXPECT_EQ(x("name(" + B + "DatiBeniServizi/*[last()])"), "DatiRiepilogo");
    EXPECT_EQ(x(B + "DatiGenerali/DatiGeneraliDocumento/ScontoMaggiorazione/Percentuale"), "2.00");
}

// The document stored by Inserisci plays no part here; the call supplies the customer, the
// destination and the related records that the deferred invoice refers to.
TEST_F(FatturaPADb, DeferredInvoiceTakesItsLinesFromItsTransportDocuments) {
    Inserisci("ABC1234", "1", "");
    {
        zel::db::Transaction tr(Db());
        tr.Execute("insert into DOCMAST (ID_DOC, ID_TIPODOC, ID_NOMEDOC, ID_CLI, ID_DES, ID_PAG, NUMDOC, ALFADOC, DATDOC, "
                   "TOTALEFATTURA) values (9010, 10, 43, 9001, 9001, 2, 13, '', '2026-12-01', 24.40)");
        // Makes transport documents 5/B and 6/B, each with its own customer order, 70 and 71, and
        // one line of 10.00. Together they give the 20.00, the tax of 4.40 and the total of 24.40
        // of the invoice.
        for (int i = 0; i < 2; ++i) {
            tr.Execute("insert into DOCMAST (ID_DOC, ID_TIPODOC, ID_CLI, NUMDOC, ALFADOC, DATDOC, NUMORD, DATORD, CIG) "
                       "values (:ID, 0, 9001, :N, '/B', :D, :O, '2026-10-01', :CIG)",
                       {{"ID", 9020 + i}, {"N", 5 + i}, {"D", i ? "2026-11-25" : "2026-11-20"}, {"O", 70 + i},
                        {"CIG", "Z00000007" + std::to_string(i)}});
            // ID_DOC ties the line to its transport document and ID_FATT to the invoice. The
            // invoice has no line of its own, so a loader that looked only at ID_DOC would find
            // nothing to bill.
            tr.Execute("insert into DOCDET (ID_DOCDET, ID_DOC, ID_FATT, ID_AAA, ID_IVA, MEMO, QUANTITA, PREZZO, "
                       "IMPONIBILE, ORD) values (:ID, :DOC, 9010, -1, 7, 'Merce', 1, 10, 10, 1)",
                       {{"ID", 9020 + i}, {"DOC", 9020 + i}});
        }
        tr.Execute("insert into CAST_IVA (ID_CAST_IVA, ID_DOC, ID_IVA, IMPONIBILE, IMPOSTA, IMPORTO) values "
                   "(9010, 9010, 7, 20, 4.40, 24.40)");
        tr.Commit();
    }
    zel::testing::TempDir out;
    auto esito = Builder(out.Path() / "Out").FatturaPA(9010, {});
    ASSERT_TRUE(esito.costruito) << esito.messaggio;
    ASSERT_FALSE(esito.percorso.empty()) << MessaggioEsitoFE(esito);
    XP x(esito.xml);
    EXPECT_EQ(x("count(" + B + "DatiBeniServizi/DettaglioLinee)"), "2");
    EXPECT_EQ(x(B + "DatiGenerali/DatiDDT[1]/NumeroDDT"), "5/B");
    EXPECT_EQ(x(B + "DatiGenerali/DatiDDT[2]/NumeroDDT"), "6/B");
    EXPECT_EQ(x(B + "DatiGenerali/DatiDDT[2]/RiferimentoNumeroLinea"), "2");
    // Each transport document's customer order, with the lines it covers.
    EXPECT_EQ(x(B + "DatiGenerali/DatiOrdineAcquisto[1]/IdDocumento"), "70");
    EXPECT_EQ(x(B + "DatiGenerali/DatiOrdineAcquisto[1]/RiferimentoNumeroLinea"), "1");
    EXPECT_EQ(x(B + "DatiGenerali/DatiOrdineAcquisto[2]/IdDocumento"), "71");
    EXPECT_EQ(x(B + "DatiGenerali/DatiOrdineAcquisto[2]/CodiceCIG"), "Z000000071");
    EXPECT_EQ(x(B + "DatiGenerali/DatiOrdineAcquisto[2]/Data"), "2026-10-01");
}

TEST_F(FatturaPADb, AFileTheSchemaRejectsIsNotWrittenUnlessTheUserChoosesTo) {
    int id = Inserisci("ABC1234", "1", "");
    zel::testing::TempDir out;
    TAziendaFE az = Azienda();
    az.RegimeFiscale.clear();  // required by the schema
    TFatturaPA f(Db(), az, {(out.Path() / "Out").string(), S122(), Catalogo()});
    // The first attempt leaves out the third argument. The result must keep the built document and
    // the schema errors, but have no path, no file in the folder and an untouched counter, so a
    // refused file does not use up a number.
    auto esito = f.FatturaPA(id, {});
    EXPECT_TRUE(esito.costruito);
    ASSERT_FALSE(esito.erroriSchema.empty());
    EXPECT_NE(esito.erroriSchema.front().find("RegimeFiscale"), std::string::npos) << esito.erroriSchema.front();
    EXPECT_TRUE(esito.percorso.empty());
    // The folder may be missing altogether or be there but empty. The existence test must come
    // first, because is_empty throws on a path that does not exist.
    EXPECT_FALSE(fs::exists(out.Path() / "Out") && !fs::is_empty(out.Path() / "Out"));
    EXPECT_EQ(LeggiProgressivo(), 0);
    // With true as third argument the same faulty document is written anyway, and only now does
    // the counter move to 1.
    auto forzato = f.FatturaPA(id, {}, true);
    EXPECT_TRUE(fs::exists(forzato.percorso));
    EXPECT_EQ(LeggiProgressivo(), 1);
}

// The number shared with the other fiscal year: the larger of the two is used,
// and the other year is told the next one.
TEST_F(FatturaPADb, TheFileNumberGoesPastTheOtherYearsAndMovesItOn) {
    const int id = Inserisci("ABC1234", "1", "");
    struct Caso {
        int qui, altroAnno;
        const char* file;
        int dopo;
    };
    // With 26 here and 40 in the other year, 40 is used: hexadecimal 28, so the name ends in 00028
    // and both counters go to 41. With 26 and 10 the local number wins, giving 0001A and then 27.
    for (const Caso c : {Caso{26, 40, "IT01234567890_00028.xml", 41}, Caso{26, 10, "IT01234567890_0001A.xml", 27}}) {
        SCOPED_TRACE(c.altroAnno);
        Progressivo(c.qui);
        // A new folder for each case, so that files from the previous one cannot influence the
        // name.
        zel::testing::TempDir out;
        TFatturaPA f = Builder(out.Path() / "Out");
        int allineato = 0;
        // The two hooks are the builder's only link to the other year: the first is asked for its
        // number, the second is told the next one. They hold local variables by reference, so they
        // must not outlive this round of the loop.
        f.ProgressivoAnni = [&] { return c.altroAnno; };
        f.AllineaAnni = [&](int v) { allineato = v; };
        const auto esito = f.FatturaPA(id, {});
        ASSERT_TRUE(esito.costruito) << esito.messaggio;
        EXPECT_EQ(fs::path(esito.percorso).filename(), c.file);
        EXPECT_EQ(LeggiProgressivo(), c.dopo);
        EXPECT_EQ(allineato, c.dopo);
    }
}

TEST_F(FatturaPADb, TwoConcurrentWritersNeverProduceTheSameFileName) {
    int id = Inserisci("ABC1234", "1", "");
    zel::testing::TempDir out;
    // Loaded once before the threads start and only read by them, so it needs no lock.
    auto doc = CaricaDocumentoFE(Db(), id);
    // Each thread appends to its own list, and the lists are read only after both threads have
    // been joined.
    std::vector<std::string> nomi[2];
    auto scrittore = [&](int i) {
        // A connection for each thread, so that the two writers meet only in the database and in
        // the output folder, as two separate programs would.
        zel::db::Connection c(Company().Params());
        TFatturaPA f(c, Azienda(), {(out.Path() / "Out").string(), S122(), Catalogo()});
        for (int n = 0; n < 15; ++n) nomi[i].push_back(f.FatturaPA(doc, {}).percorso);
    };
    std::thread a(scrittore, 0), b(scrittore, 1);
    a.join();
    b.join();
    // The set merges equal names, so 30 entries mean that all 2 x 15 files have different names.
    // Failed writes would show as well, since their empty paths would fall together.
    std::set<std::string> tutti(nomi[0].begin(), nomi[0].end());
    tutti.insert(nomi[1].begin(), nomi[1].end());
    EXPECT_EQ(tutti.size(), 30u);
    // Starting from 0, exactly 30 numbers were used: none was handed out twice and none was
    // skipped.
    EXPECT_EQ(LeggiProgressivo(), 30);
}

// A foreign purchase registered with its self-invoice document: one line of 100.00 at
// 22%, one due date; the supplier from San Marino, whose invoice came through the
// exchange (its SdI identifier links the self-invoice) or not (its number does).
TEST_F(FatturaPADb, AForeignPurchasesSelfInvoiceLinksTheSuppliersInvoiceInTheCompanysName) {
    {
        zel::db::Transaction tr(Db());
        // The foreign party is stored twice, as the customer that the self-invoice document is
        // made out to and as the supplier. The file must take the name and address data from the
        // supplier record's side, since the seller's country is checked below.
        tr.Execute("insert into CCC (ID_CLI, RAG, NAZIONE, PIVA) values (9201, 'SAMMARINESE SRL (transitorio)', "
                   "'SAN MARINO', 'SM12345')");
        tr.Execute("insert into FORN (ID_FOR, RAG, INDI, CAP, LOCALITA, NAZIONE, PIVA) values (9201, 'SAMMARINESE SRL', "
                   "'VIA TITANO 1', '47890', 'SAN MARINO', 'SM', 'SM12345')");
        // The self-invoice name the program writes at its first start, not in the template.
        tr.Execute("insert into NOMEDOC (ID_NOMEDOC, NOMEDOC, ID_TIPODOC, COD_TD) values (9201, "
                   "'AUTOFAT.TD17-TD18', 16, '0')");
        tr.Execute("insert into DOCMAST (ID_DOC, ID_TIPODOC, ID_NOMEDOC, ID_CLI, ID_PAG, NUMDOC, ALFADOC, DATDOC, "
                   "TOTALEFATTURA) values (9201, 16, 9201, 9201, 2, 3, '/EST', '2026-12-05', 122)");
        // The memo mentions the linked invoice too, but the call below passes its number and date
        // explicitly.
        tr.Execute("insert into DOCDET (ID_DOCDET, ID_DOC, ID_AAA, ID_IVA, MEMO, QUANTITA, PREZZO, IMPONIBILE, ORD) "
                   "values (9201, 9201, -1, 7, 'Consulenza Fattura collegata n° F-77 del 01-12-2026', 1, 100, 100, 1)");
        tr.Execute("insert into CAST_IVA (ID_CAST_IVA, ID_DOC, ID_IVA, IMPONIBILE, IMPOSTA, IMPORTO) values "
                   "(9201, 9201, 7, 100, 22, 122)");
        tr.Execute("insert into PN (ID_PN, ID_DOC) values (9201, 9201)");
        tr.Execute("insert into SCADFA (ID_SCADFA, ID_PN, ANNO, SCAD, IMPOR) values (9201, 9201, 0, '2026-12-31', 122)");
        tr.Commit();
    }
    zel::testing::TempDir out;
    TAziendaFE az = Azienda();
    az.CodAzienda = "abc1234";
    TFatturaPA fpa(Db(), az, {(out.Path() / "Out").string(), S122(), Catalogo()});
    const std::string H = "/*/FatturaElettronicaHeader/", G = B + "DatiGenerali/";
    // The order matters: the record added for the second round stays in the database, so the round
    // without it has to come first.
    for (const bool perSdI : {false, true}) {
        if (perSdI) {
            zel::db::Transaction tr(Db());
            // The record matches the supplier's invoice by its number F-77 and country SM. Once it
            // exists, its exchange identifier replaces the number in DatiFattureCollegate.
            tr.Execute("insert into SDI (ID_SDI, IDENTIFICATIVOSDI, NDOC, NAZIONE, COD_TD) values "
                       "(9201, '123456789', 'F-77', 'SM', 'TD01')");
            tr.Commit();
        }
        // The type is passed in, because the document name stored above has '0' as its code; TD17
        // must reach TipoDocumento.
        TEsitoFE e = fpa.AutofatturaEstero(9201, "TD17", {}, "2026-12-01", "F-77", 9201);
        ASSERT_FALSE(e.percorso.empty()) << MessaggioEsitoFE(e);
        EXPECT_EQ(fs::path(e.percorso).filename().string().rfind("IT01234567890_", 0), 0u) << e.percorso;
        EXPECT_TRUE(ValidaFatturaPA(e.xml, S121(), Catalogo()).empty());
        XP x(e.xml);
        EXPECT_EQ(x(G + "DatiFattureCollegate/IdDocumento"), perSdI ? "123456789" : "F-77");
        EXPECT_EQ(x(G + "DatiFattureCollegate/Data"), "2026-12-01");
        EXPECT_EQ(x(G + "DatiGeneraliDocumento/TipoDocumento"), "TD17");
        EXPECT_EQ(x(G + "DatiGeneraliDocumento/Causale"), "Autofattura acquisto estero");
        EXPECT_EQ(x(G + "DatiGeneraliDocumento/ImportoTotaleDocumento"), "122.00");
        // The self-invoice comes back to the company itself, so the recipient code is the
        // company's own, put in capitals.
        EXPECT_EQ(x(H + "DatiTrasmissione/CodiceDestinatario"), "ABC1234");
        EXPECT_EQ(x(H + "DatiTrasmissione/FormatoTrasmissione"), "FPR12");
        // Seller and buyer swap places compared with a sales invoice: the foreign supplier is the
        // seller and the company is the buyer. A foreign address gets the postcode 00000 whatever
        // was stored, here 47890.
        EXPECT_EQ(x(H + "CedentePrestatore/DatiAnagrafici/IdFiscaleIVA/IdPaese"), "SM");
        EXPECT_EQ(x(H + "CedentePrestatore/Sede/CAP"), "00000");
        EXPECT_EQ(x(H + "CessionarioCommittente/DatiAnagrafici/IdFiscaleIVA/IdCodice"), "01234567890");
        EXPECT_EQ(x("count(" + H + "SoggettoEmittente)"), "0");
        // The bar joins the three node sets, so a single count of 0 rules out all three blocks.
        EXPECT_EQ(x("count(" + G + "DatiTrasporto|" + G + "DatiDDT|" + G + "DatiOrdineAcquisto)"), "0");
        EXPECT_EQ(x(B + "DatiPagamento/DettaglioPagamento/ImportoPagamento"), "122.00");
    }
}

// ---- Self-invoices awaiting the exchange ------------------------------------------

class AutofatturaDb : public zel::testing::CompanyTest {
protected:
    // Stores an earlier self-invoice in a given state. It has no total, which reads back as 0.00,
    // and an old file name, so the final comparison can tell a row that was kept from one that was
    // replaced.
    void Riga(const std::string& ndoc, int nsogg, int stato) {
        zel::db::Transaction tr(Db());
        tr.Execute("insert into SDIAUTO (TSOGG, NSOGG, NDOC, FORNITORE, STATOSDI, NOMEFILESDI, COD_TD) "
                   "values (1, :NS, :ND, 'AGRI', :S, 'vecchio.xml', 'TD01')",
                   {{"NS", nsogg}, {"ND", ndoc}, {"S", stato}});
        tr.Commit();
    }
    // The row to be recorded. Its file name and its total of 104.00 differ from those of Riga, so
    // a replacement shows in both.
    TAutofatturaSDI Nuova(const std::string& ndoc, int nsogg) {
        TAutofatturaSDI a;
        a.NSOGG = nsogg;
        a.DATDOC = zel::Date();
        a.NDOC = ndoc;
        a.FORNITORE = "AGRI";
        a.NAZIONE = "ITALIA";
        a.NOMEFILESDI = "IT01234567890_00001.xml";
        a.COD_TD = "TD01";
        a.TOTALE = Currency::Parse("104.00");
        return a;
    }
    // Stores a farmer's order that totals 100.00: 90.91 plus 10 %, or 9.09. The supplier's
    // postcode is kept as '7100', without its leading zero, and the file must show 07100. The
    // second order line has quantity 0.5 and price 0, so it adds nothing to the amounts and is
    // expected to be left out.
    void InserisciOrdine() {
        zel::db::Transaction tr(Db());
        tr.Execute("insert into FORN (ID_FOR, RAG, INDI, CAP, LOCALITA, PROV, NAZIONE, PIVA, CFIS) values (9101, "
                   "'AZIENDA AGRICOLA VERDI', 'LOC. CAMPI 3', '7100', 'SASSARI', 'SS', 'ITALIA', '02345678901', "
                   "'02345678901')");
        // The firm's own term in three instalments; VAT 8 (10 %) and unit 2 "KG" are the template's.
        tr.Execute("insert into PAGAMEN (ID_PAG, PAGAME, RATE, COD_MP, INT_GG, INIZ_GG) values "
                   "(9101, 'Bonifico 30-60-90', 3, 'MP05', 30, 30)");
        tr.Execute("insert into ORDF (ID_ORD, ID_FOR, NUMORD, DAT, TOTORD, ID_PAG, AUTOFATTURA) values "
                   "(9101, 9101, 5, '2026-12-01', 100, 9101, 1)");
        // Descriptions of lines typed by hand: the order lines point here through their negative
        // ID_AAA.
        tr.Execute("insert into RL (ID_RL, RL) values (-9101, 'Olive da olio')");
        tr.Execute("insert into RL (ID_RL, RL) values (-9102, 'Mezza cassa')");
        tr.Execute("insert into ORDFDET (ID_ORDFDET, ID_ORD, ID_AAA, QUAN, PREZZO, IMPONIBILE, ID_IVA, ID_UM) values "
                   "(9101, 9101, -9101, 1, 90.91, 90.91, 8, 2)");
        tr.Execute("insert into ORDFDET (ID_ORDFDET, ID_ORD, ID_AAA, QUAN, PREZZO, IMPONIBILE, ID_IVA, ID_UM) values "
                   "(9102, 9101, -9102, 0.5, 0, 0, 8, 2)");
        tr.Commit();
    }
    std::vector<std::string> Righe() {
        zel::db::Transaction tr(Db());
        // The rows are sorted by document number as text. This follows the order of the cases as
        // long as their numbers have one digit; a tenth case would place "/10" before "/2".
        zel::db::Statement s(tr, "select NSOGG, STATOSDI, NOMEFILESDI, TOTALE from SDIAUTO order by NDOC, NSOGG");
        s.Execute();
        std::vector<std::string> r;
        while (s.Next())
            r.push_back(std::to_string(s.GetInt(0)) + " " + std::to_string(s.GetInt(1)) + " " + zel::Trim(s.GetString(2)) +
                        " " + s.GetCurrency(3).ToFixed(2));
        return r;
    }
};

TEST_F(AutofatturaDb, AnUnsentRowIsReplacedASentOneOrAnotherSuppliersIsRefusedAndKept) {
    struct Caso {
        std::optional<int> fornitoreRiga, stato;  // the row already there (none: no row)
        bool registrata;
    };
    // Supplier 7 is the one being recorded. A row of its own may be replaced in states 0 and 10
    // but not in 2 and 12, and a row of supplier 8 is refused whatever its state.
    const std::vector<Caso> casi = {{std::nullopt, std::nullopt, true}, {7, 0, true},  {7, 10, true}, {7, 2, false},
                                    {7, 12, false},                     {8, 0, false}, {8, 2, false}};
    for (std::size_t i = 0; i < casi.size(); ++i) {
        const Caso& c = casi[i];
        // A separate document number for each case, so the rows cannot affect one another and can
        // all be compared at the end.
        const std::string ndoc = "01234567890/" + std::to_string(i + 1);
        if (c.fornitoreRiga) Riga(ndoc, *c.fornitoreRiga, *c.stato);
        zel::db::Transaction tr(Db());
        // Returns the reason for a refusal, or an empty text when the row may be written. It only
        // looks and changes nothing.
        const std::string no = ControllaAutofattura(tr, ndoc, 1, 7);
        EXPECT_EQ(no.empty(), c.registrata) << i << " " << no;
        if (c.registrata) {
            RegistraAutofattura(tr, Nuova(ndoc, 7));
        } else {
            // Recording makes the same check itself, so a caller that ignores the answer above
            // still cannot overwrite a protected row.
            EXPECT_THROW(RegistraAutofattura(tr, Nuova(ndoc, 7)), std::runtime_error) << i;
            // Comparing an empty optional with a number gives false, so the case without a row
            // needs no test of its own.
            if (c.stato == 2 && c.fornitoreRiga == 7) {
                EXPECT_EQ(no, "Il documento è già stato inviato a SDI, non verrà generato nuovamente!");
            }
            if (c.fornitoreRiga == 8 && c.stato == 0) {
                EXPECT_NE(no.find("altro fornitore (AGRI)"), std::string::npos);
            }
        }
        tr.Commit();
    }
    // Replaced rows hold the new file; refused rows are left as they were.
    EXPECT_EQ(Righe(), (std::vector<std::string>{"7 0 IT01234567890_00001.xml 104.00", "7 0 IT01234567890_00001.xml 104.00",
                                                 "7 0 IT01234567890_00001.xml 104.00", "7 2 vecchio.xml 0.00",
                                                 "7 12 vecchio.xml 0.00", "8 0 vecchio.xml 0.00",
                                                 "8 2 vecchio.xml 0.00"}));
}

// A farmer's order: one line of 90.91 at 10% (total 100.00) in three instalments,
// a line of half a unit (no whole quantity: no line), the company with no recipient
// code of its own.
// An order line with no unit of measure (as the order window saves one for an item
// that has none) is still a line of the file, so the lines match the VAT summary.
TEST_F(AutofatturaDb, AnOrderLineWithoutUnitOfMeasureIsStillALineOfTheSelfInvoice) {
    InserisciOrdine();
    {
        zel::db::Transaction tr(Db());
        // Only the first order line loses its unit; the half-unit line stays as it was, and the
        // count of 1 below shows that it is still left out.
        tr.Execute("update ORDFDET set ID_UM = null where ID_ORDFDET = 9101");
        tr.Commit();
    }
    zel::testing::TempDir out;
    TFatturaPA fpa(Db(), Azienda(), {(out.Path() / "Out").string(), S122(), Catalogo()});
    Currency totale;
    // The order's total comes back through the last argument, next to the usual result.
    TEsitoFE e = fpa.AutofatturaAgr(9101, "TD01", {}, totale);
    ASSERT_FALSE(e.percorso.empty()) << MessaggioEsitoFE(e);
    XP x(e.xml);
    EXPECT_EQ(x("count(" + B + "DatiBeniServizi/DettaglioLinee)"), "1");
    EXPECT_EQ(x(L1 + "Descrizione"), "Olive da olio");
    EXPECT_EQ(x(L1 + "PrezzoTotale"), "90.91");
    // The element must be absent, not empty. Reading its text would give "" in both cases, so it
    // is counted.
    EXPECT_EQ(x("count(" + L1 + "UnitaMisura)"), "0");
}

TEST_F(AutofatturaDb, AFarmersOrderBecomesASelfInvoiceTheSchemasAcceptInTheCompanysName) {
    InserisciOrdine();
    zel::testing::TempDir out;
    TAziendaFE az = Azienda();
    // The company has no recipient code here, so the file carries 0000000 and this address becomes
    // the way of delivery.
    az.PecRicezione = "fatture@pec.alfa.it";
    TFatturaPA fpa(Db(), az, {(out.Path() / "Out").string(), S122(), Catalogo()});
    Currency totale;
    TEsitoFE e = fpa.AutofatturaAgr(9101, "TD01", {}, totale);
    ASSERT_FALSE(e.percorso.empty()) << MessaggioEsitoFE(e);
    EXPECT_EQ(fs::path(e.percorso).filename().string().rfind("IT01234567890_", 0), 0u) << e.percorso;
    // The total is worked out with the tax, 90.91 + 9.09, and must agree with
    // ImportoTotaleDocumento below.
    EXPECT_EQ(totale.ToFixed(2), "100.00");
    EXPECT_TRUE(ValidaFatturaPA(e.xml, S121(), Catalogo()).empty());
    EXPECT_TRUE(ValidaFatturaPA(e.xml, S122(), Catalogo()).empty());
    XP x(e.xml);
    const std::string H = "/*/FatturaElettronicaHeader/";
    EXPECT_EQ(x(H + "DatiTrasmissione/ProgressivoInvio"), "Zel9101");
    EXPECT_EQ(x(H + "DatiTrasmissione/FormatoTrasmissione"), "FPR12");
    EXPECT_EQ(x(H + "DatiTrasmissione/CodiceDestinatario"), "0000000");
    EXPECT_EQ(x(H + "DatiTrasmissione/PECDestinatario"), "fatture@pec.alfa.it");
    EXPECT_EQ(x(H + "CedentePrestatore/DatiAnagrafici/IdFiscaleIVA/IdCodice"), "02345678901");
    EXPECT_EQ(x(H + "CedentePrestatore/DatiAnagrafici/Anagrafica/Denominazione"), "AZIENDA AGRICOLA VERDI");
    EXPECT_EQ(x(H + "CedentePrestatore/DatiAnagrafici/RegimeFiscale"), "RF01");
    EXPECT_EQ(x(H + "CedentePrestatore/Sede/CAP"), "07100");
    EXPECT_EQ(x("count(" + H + "CedentePrestatore/Contatti)"), "0");
    EXPECT_EQ(x(H + "CessionarioCommittente/DatiAnagrafici/IdFiscaleIVA/IdCodice"), "01234567890");
    EXPECT_EQ(x(H + "CessionarioCommittente/DatiAnagrafici/Anagrafica/Denominazione"), "ALFA SRL");
    EXPECT_EQ(x(H + "CessionarioCommittente/Sede/Comune"), "SASSARI");
    // The buyer issues the document in the seller's place, so the company appears a second time as
    // issuer, and CC marks the buyer as the one who did it.
    EXPECT_EQ(x(H + "TerzoIntermediarioOSoggettoEmittente/DatiAnagrafici/IdFiscaleIVA/IdCodice"), "01234567890");
    EXPECT_EQ(x(H + "SoggettoEmittente"), "CC");
    const std::string G = B + "DatiGenerali/DatiGeneraliDocumento/";
    EXPECT_EQ(x(G + "TipoDocumento"), "TD01");
    // The number is made of the company's VAT number, a slash and the order number, here 5. The
    // same form appears in the rows of the SDIAUTO tests.
    EXPECT_EQ(x(G + "Numero"), "01234567890/5");
    EXPECT_EQ(x(G + "ImportoTotaleDocumento"), "100.00");
    EXPECT_EQ(x(G + "Causale"), "Autofattura regime agricolo");
    EXPECT_EQ(x("count(" + B + "DatiGenerali/DatiTrasporto)"), "0");
    EXPECT_EQ(x("count(" + B + "DatiBeniServizi/DettaglioLinee)"), "1");
    EXPECT_EQ(x(L1 + "NumeroLinea"), "1");
    EXPECT_EQ(x(L1 + "Descrizione"), "Olive da olio");
    EXPECT_EQ(x(L1 + "UnitaMisura"), "KG");
    EXPECT_EQ(x(B + "DatiBeniServizi/DatiRiepilogo/Imposta"), "9.09");
    EXPECT_EQ(x(B + "DatiBeniServizi/DatiRiepilogo/EsigibilitaIVA"), "I");
    const std::string P = B + "DatiPagamento/";
    EXPECT_EQ(x(P + "CondizioniPagamento"), "TP01");
    EXPECT_EQ(x("count(" + P + "DettaglioPagamento)"), "3");
    EXPECT_EQ(x(P + "DettaglioPagamento[1]/ImportoPagamento"), "33.33");
    EXPECT_EQ(x(P + "DettaglioPagamento[2]/ImportoPagamento"), "33.33");
    // 100.00 cannot be divided evenly by three, so the first two instalments are 33.33 and the
    // last takes the remaining cent; the three must add up to the total.
    EXPECT_EQ(x(P + "DettaglioPagamento[3]/ImportoPagamento"), "33.34");
}

TEST_F(AutofatturaDb, ASavedOrdersSelfInvoiceIsRecordedOnceAndNeverRebuiltOnceSent) {
    InserisciOrdine();
    zel::testing::TempDir out;
    TFatturaPA fpa(Db(), Azienda(), {(out.Path() / "Out").string(), S122(), Catalogo()});
    const TOrdineAutofattura o{9101, 5, 9101};
    // Counts how often the user is asked for attachments, to show later that a refused order does
    // not get that far.
    int chiesto = 0;
    // The return type is spelled out because an empty list and an empty optional mean different
    // things: go on without attachments, or give up.
    auto allegati = [&]() -> std::optional<std::vector<std::string>> {
        ++chiesto;
        return std::vector<std::string>{};
    };
    // "Annulla" on the attachments: nothing built, nothing recorded.
    EXPECT_EQ(CreaAutofatturaAgr(Db(), fpa, o, [] { return std::optional<std::vector<std::string>>(); }), "");
    EXPECT_TRUE(Righe().empty());
    const std::string creata = "E' stata creata l'autofattura, è necessario spedirla da Vendite->Invio/ricezione "
                               "documenti nella sezione Autofatture";
    EXPECT_EQ(CreaAutofatturaAgr(Db(), fpa, o, allegati), creata);
    EXPECT_EQ(CreaAutofatturaAgr(Db(), fpa, o, allegati), creata);  // unsent: replaced
    auto righe = Righe();
    ASSERT_EQ(righe.size(), 1u);
    EXPECT_EQ(righe[0].substr(0, 7), "9101 0 ");
    // The row reads supplier, state, file name and total. The first part "9101 0 " and the last
    // part " 100.00" have 7 characters each, so what lies between, the length less 14, is the file
    // name.
    EXPECT_EQ(righe[0].substr(righe[0].size() - 7), " 100.00");
    const std::string file = righe[0].substr(7, righe[0].size() - 14);
    EXPECT_TRUE(fs::exists(out.Path() / "Out" / file)) << file;
    {
        zel::db::Transaction tr(Db());
        // Marks the row as sent, the state from which it may no longer be rebuilt.
        tr.Execute("update SDIAUTO set STATOSDI = 2");
        tr.Commit();
    }
    EXPECT_EQ(CreaAutofatturaAgr(Db(), fpa, o, allegati),
              "Il documento è già stato inviato a SDI, non verrà generato nuovamente!");
    // Two questions for the two successful runs. The cancelled run used another function, and the
    // refused one stopped before asking.
    EXPECT_EQ(chiesto, 2);
    EXPECT_EQ(Righe(), (std::vector<std::string>{"9101 2 " + file + " 100.00"}));
    std::size_t files = 0;
    for (const auto& f : fs::directory_iterator(out.Path() / "Out")) files += f.is_regular_file();
    // Each successful run wrote a file under a new number, and replacing the row did not delete
    // the first file. The cancelled and refused runs added none.
    EXPECT_EQ(files, 2u);
}
