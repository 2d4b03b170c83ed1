/*
 * Checks the reading of received electronic invoices, largely on the sample files of the standard.
 * A sample is opened into plain XML text with a verdict on its signature, then read into a TFeXML
 * model. The model is checked in two independent ways: field by field against XPath queries on the
 * same text, and by writing it back through the binding and comparing the leaf elements of both
 * texts. Other tests feed damaged or altered input, where a refusal must come as EFatturaRicevuta,
 * or look at derived names and at the display text.
 */
#include <gtest/gtest.h>
#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/xpath.h>

#include <algorithm>
#include <filesystem>
#include <iterator>
#include <map>
#include <set>
#include <fstream>
#include <sstream>

#include "app/einvoice/U_FatturaPAXml.h"
#include "app/einvoice/U_GXML.h"
#include "app/einvoice/tests/ScriviModello.h"
#include "testing/Standard.h"

using namespace zelvora;
namespace fs = std::filesystem;

namespace {

const fs::path Standard = CartellaStandard() / "fatturapa";

std::string Catalogo() { return (Standard / "catalog.xml").string(); }
std::string Schema122() { return (Standard / "xsd/Schema_del_file_xml_FatturaPA_v1.2.2.xsd").string(); }

// Leaf elements of a document as "path=text" lines (local names, positions among
// same-named siblings), attributes of the root included: the document's content
// independent of prefixes, indentation and encoding.
void Foglie(xmlNodePtr n, const std::string& pre, std::vector<std::string>& out) {
    // The counters belong to one call, hence to one parent, and start at 1 as in XPath: the third
    // DettaglioLinee of a body becomes DettaglioLinee[3], and the next body starts again from [1].
    std::map<std::string, int> conta;
    bool haElementi = false;
    for (xmlNodePtr c = n->children; c; c = c->next) {
        if (c->type != XML_ELEMENT_NODE) continue;
        // An enveloped XML signature is no invoice content (and cannot survive a rewrite).
        if (xmlStrEqual(c->name, reinterpret_cast<const xmlChar*>("Signature"))) continue;
        haElementi = true;
        std::string nome = reinterpret_cast<const char*>(c->name);
        Foglie(c, pre + "/" + nome + "[" + std::to_string(++conta[nome]) + "]", out);
    }
    // Text is taken from leaves only, so the white space that indents a parent's children never
    // enters the list.
    if (!haElementi) {
        // An empty element carries no value.
        xmlChar* v = xmlNodeGetContent(n);
        if (v && *v) out.push_back(pre + "=" + reinterpret_cast<const char*>(v));
        xmlFree(v);
    }
}

std::vector<std::string> Contenuto(const std::string& xml) {
    xmlDocPtr d = xmlReadMemory(xml.data(), static_cast<int>(xml.size()), "x.xml", nullptr,
                                XML_PARSE_NONET | XML_PARSE_NOBLANKS);
    // A fatal ASSERT needs a function returning void, so the failure is recorded here and the
    // empty list is returned by hand below.
    EXPECT_NE(d, nullptr);
    std::vector<std::string> out;
    if (!d) return out;
    xmlNodePtr r = xmlDocGetRootElement(d);
    // Foglie visits elements only, so the root's attributes are read by name. An absent one adds
    // no line, and so shows as a difference if the other text has it.
    for (const char* a : {"versione", "SistemaEmittente"}) {
        xmlChar* v = xmlGetNoNsProp(r, reinterpret_cast<const xmlChar*>(a));
        if (v) out.push_back(std::string("@") + a + "=" + reinterpret_cast<const char*>(v));
        xmlFree(v);
    }
    Foglie(r, "", out);
    xmlFreeDoc(d);
    return out;
}

// The text at an XPath of the original document.
struct XPathDoc {
    xmlDocPtr d;
    // The struct owns the parsed tree and frees it in its destructor, so hand it on by reference.
    // Text that does not parse leaves d null.
    explicit XPathDoc(const std::string& xml)
        : d(xmlReadMemory(xml.data(), static_cast<int>(xml.size()), "x.xml", nullptr, XML_PARSE_NONET)) {}
    ~XPathDoc() { xmlFreeDoc(d); }
    std::string operator()(const std::string& path) const {
        xmlXPathContextPtr ctx = xmlXPathNewContext(d);
        // string() takes the first match in document order and gives an empty text when there is
        // none, so an element the file omits equals a model field left empty.
        xmlXPathObjectPtr o = xmlXPathEvalExpression(reinterpret_cast<const xmlChar*>(("string(" + path + ")").c_str()), ctx);
        std::string s = o && o->stringval ? reinterpret_cast<const char*>(o->stringval) : "";
        xmlXPathFreeObject(o);
        xmlXPathFreeContext(ctx);
        return s;
    }
    // Gives -1 when the expression cannot be evaluated, which no container size can equal.
    int Count(const std::string& path) const {
        xmlXPathContextPtr ctx = xmlXPathNewContext(d);
        xmlXPathObjectPtr o = xmlXPathEvalExpression(reinterpret_cast<const xmlChar*>(("count(" + path + ")").c_str()), ctx);
        int n = o ? static_cast<int>(o->floatval) : -1;
        xmlXPathFreeObject(o);
        xmlXPathFreeContext(ctx);
        return n;
    }
};

// Model values against the XPath walk of the file.
void ConfrontaConXPath(const TFeXML& f, const XPathDoc& x) {
    const std::string h = "/*/FatturaElettronicaHeader/";
    EXPECT_EQ(f.Trasmissione_progressivoInvio, x(h + "DatiTrasmissione/ProgressivoInvio"));
    EXPECT_EQ(f.Trasmissione_codiceDestinatario, x(h + "DatiTrasmissione/CodiceDestinatario"));
    EXPECT_EQ(f.Fornitore_idCodice, x(h + "CedentePrestatore/DatiAnagrafici/IdFiscaleIVA/IdCodice"));
    EXPECT_EQ(f.Fornitore_denominazione, x(h + "CedentePrestatore/DatiAnagrafici/Anagrafica/Denominazione"));
    EXPECT_EQ(f.Fornitore_sede_comune, x(h + "CedentePrestatore/Sede/Comune"));
    EXPECT_EQ(f.cliente_codiceFiscale, x(h + "CessionarioCommittente/DatiAnagrafici/CodiceFiscale"));
    // The sizes are asserted before the loop because a body missing from the model would otherwise
    // go unnoticed: the loop runs over the model's bodies, not the file's.
    ASSERT_EQ(static_cast<int>(f.Body.size()), x.Count("/*/FatturaElettronicaBody"));
    for (size_t i = 0; i < f.Body.size(); ++i) {
        const auto& b = *f.Body[i];
        // XPath positions start at 1, so Body[0] is compared with FatturaElettronicaBody[1]. The
        // same shift applies to lines, summaries and payments below.
        std::string bp = "/*/FatturaElettronicaBody[" + std::to_string(i + 1) + "]/";
        EXPECT_EQ(b.documento_numero, x(bp + "DatiGenerali/DatiGeneraliDocumento/Numero"));
        EXPECT_EQ(b.documento_importoTotaleDocumento, x(bp + "DatiGenerali/DatiGeneraliDocumento/ImportoTotaleDocumento"));
        ASSERT_EQ(static_cast<int>(b.dettaglioLinee.size()), x.Count(bp + "DatiBeniServizi/DettaglioLinee"));
        for (size_t j = 0; j < b.dettaglioLinee.size(); ++j) {
            std::string lp = bp + "DatiBeniServizi/DettaglioLinee[" + std::to_string(j + 1) + "]/";
            const auto& l = b.dettaglioLinee[j];
            // The line number is an integer in the model, so white space around it in the file is
            // removed before comparing. The fields below are compared as the text the file holds,
            // so 5.00 and 5.0 would differ.
            EXPECT_EQ(std::to_string(l.numeroLinea), x("normalize-space(" + lp + "NumeroLinea)"));
            EXPECT_EQ(l.descrizione, x(lp + "Descrizione"));
            EXPECT_EQ(l.quantita, x(lp + "Quantita"));
            EXPECT_EQ(l.prezzoUnitario, x(lp + "PrezzoUnitario"));
            EXPECT_EQ(l.prezzoTotale, x(lp + "PrezzoTotale"));
            EXPECT_EQ(l.aliquotaIva, x(lp + "AliquotaIVA"));
            EXPECT_EQ(l.Natura, x(lp + "Natura"));
        }
        ASSERT_EQ(static_cast<int>(b.riepilogo.size()), x.Count(bp + "DatiBeniServizi/DatiRiepilogo"));
        for (size_t j = 0; j < b.riepilogo.size(); ++j) {
            std::string rp = bp + "DatiBeniServizi/DatiRiepilogo[" + std::to_string(j + 1) + "]/";
            EXPECT_EQ(b.riepilogo[j].imponibileImporto, x(rp + "ImponibileImporto"));
            EXPECT_EQ(b.riepilogo[j].imposta, x(rp + "Imposta"));
        }
        ASSERT_EQ(static_cast<int>(b.Pagamento.size()), x.Count(bp + "DatiPagamento"));
        for (size_t j = 0; j < b.Pagamento.size(); ++j)
            for (size_t k = 0; k < b.Pagamento[j].dettaglioPagamento.size(); ++k)
                EXPECT_EQ(b.Pagamento[j].dettaglioPagamento[k].ImportoPagamento,
                          x(bp + "DatiPagamento[" + std::to_string(j + 1) + "]/DettaglioPagamento[" +
                            std::to_string(k + 1) + "]/ImportoPagamento"));
        EXPECT_EQ(static_cast<int>(b.Allegati.size()), x.Count(bp + "Allegati"));
    }
}

// Replaces the first occurrence only. If the text is not found, the string comes back unchanged
// and nothing is reported.
std::string SostituisciPrimo(std::string s, const std::string& da, const std::string& a) {
    auto p = s.find(da);
    if (p != std::string::npos) s.replace(p, da.size(), a);
    return s;
}

// A sample's path below the standard's folder, with the signature verdict that opening it must
// give.
struct Campione {
    const char* file;
    TEsitoFirma firma;
};

}  // namespace

TEST(LetturaRicevute, EverySampleIsReadWholeAndWrittenBackThroughTheBinding) {
    const Campione campioni[] = {
        {"samples/IT01234567890_FPA01.xml", TEsitoFirma::NonFirmato},
        {"samples/IT01234567890_FPA02.xml", TEsitoFirma::NonFirmato},
        {"samples/IT01234567890_FPA03.xml", TEsitoFirma::NonFirmato},
        {"samples/IT01234567890_FPR01.xml", TEsitoFirma::NonFirmato},
        {"samples/IT01234567890_FPR02.xml", TEsitoFirma::NonFirmato},
        {"samples/IT01234567890_FPR03.xml", TEsitoFirma::NonFirmato},
        {"samples/IT01234567890_FPR03_BOM.xml", TEsitoFirma::NonFirmato},
        {"samples/IT02182030391_32.xml", TEsitoFirma::NonFirmato},
        {"samples/IT02182030391_32.windows-1252.xml", TEsitoFirma::NonFirmato},
        {"samples/IT02182030391_31.xml.p7m", TEsitoFirma::Valida},
        {"samples/IT02182030391_31.Base64.xml.p7m", TEsitoFirma::Valida},
        {"samples/third-party/invoice-b2g.xml", TEsitoFirma::NonFirmato},
        {"samples/third-party/invoice-credit-note.xml", TEsitoFirma::NonFirmato},
        {"samples/third-party/invoice-despatch.xml", TEsitoFirma::NonFirmato},
        {"samples/third-party/invoice-reverse-charge.xml", TEsitoFirma::NonFirmato},
        {"samples/third-party/invoice-simple.xml", TEsitoFirma::NonFirmato},
        {"samples/third-party/invoice-windows1252.xml", TEsitoFirma::NonFirmato},
    };
    for (const auto& c : campioni) {
        SCOPED_TRACE(c.file);
        auto file = ApriFileRicevuto((Standard / c.file).string());
        // The verdict is checked apart from the content: the two p7m samples, one of them in
        // Base64, must verify, and the plain files must report that they are unsigned.
        EXPECT_EQ(file.firma, c.firma) << file.dettaglioFirma;
        auto modello = TGXML::ElaboraPA((Standard / c.file).string());
        ASSERT_TRUE(modello);
        // The temporary XPathDoc lives until the call returns, so its tree stays valid for the
        // whole comparison.
        ConfrontaConXPath(*modello, XPathDoc(file.xml));

        std::string scritto = TestoFileFatturaPA(ScriviModello(*modello), false);
        // The written text has to satisfy the schema only where the original does, since a model
        // read from an invalid file may well give an invalid one back.
        if (ValidaFatturaPA(file.xml, Schema122(), Catalogo()).empty()) {
            auto errori = ValidaFatturaPA(scritto, Schema122(), Catalogo());
            // The streamed message is evaluated only when the check fails, so front() is not
            // called on an empty list.
            EXPECT_TRUE(errori.empty()) << errori.front() << "\n" << scritto;
        }
        auto a = Contenuto(scritto), b = Contenuto(file.xml);
        // set_difference needs sorted ranges, so copies are sorted while a and b keep document
        // order for the stricter comparison below. The two differences serve only the failure
        // message.
        std::vector<std::string> soloScritto, soloOriginale, as = a, bs = b;
        std::sort(as.begin(), as.end());
        std::sort(bs.begin(), bs.end());
        std::set_difference(as.begin(), as.end(), bs.begin(), bs.end(), std::back_inserter(soloScritto));
        std::set_difference(bs.begin(), bs.end(), as.begin(), as.end(), std::back_inserter(soloOriginale));
        // An original the schema rejects is compared as sorted lines. The paths still carry
        // positions, so two different DettaglioLinee exchanged with each other would fail even
        // then.
        bool validoOriginale = ValidaFatturaPA(file.xml, Schema122(), Catalogo()).empty();
        // Order is part of the content where the original follows the schema's sequence.
        EXPECT_TRUE(validoOriginale ? a == b : as == bs) << "only written: " << ::testing::PrintToString(soloScritto)
                            << "\nonly original: " << ::testing::PrintToString(soloOriginale);
    }
}

TEST(LetturaRicevute, DamagedEnvelopeIsRefused) {
    // One byte inserted into the signed content breaks the envelope: refused, never
    // read as text with the envelope's bytes inside.
    try {
        ApriFileRicevuto((Standard / "samples/IT02182030391_31_tampered.xml.p7m").string());
        FAIL();
    } catch (const EFatturaRicevuta& e) {
        // The message must name the p7m, so that a refusal for some other reason, such as a
        // missing sample, does not pass for this one.
        EXPECT_NE(std::string(e.what()).find("p7m"), std::string::npos);
    }
}

TEST(LetturaRicevute, BatchYieldsEveryBodyInFileOrder) {
    auto m = TGXML::ElaboraPA((Standard / "samples/IT01234567890_FPA03.xml").string());
    ASSERT_EQ(m->Body.size(), 2u);
    XPathDoc x(ApriFileRicevuto((Standard / "samples/IT01234567890_FPA03.xml").string()).xml);
    EXPECT_EQ(m->Body[1]->documento_numero, x("/*/FatturaElettronicaBody[2]/DatiGenerali/DatiGeneraliDocumento/Numero"));
    // The numbers differ in the sample. Without this check, two bodies with equal numbers would
    // let a reader that returns the same body twice pass.
    EXPECT_NE(m->Body[0]->documento_numero, m->Body[1]->documento_numero);
}

TEST(LetturaRicevute, LeadingBytesCommentsBetweenBodiesAndBadContent) {
    std::ifstream in(Standard / "samples/IT01234567890_FPA03.xml", std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    std::string xml = ss.str();
    // A comment between header and body, garbage before the document.
    std::string alterato = "\r\n\x01garbage" + xml;
    // If the tag were missing, find would give npos and insert would throw, so the test cannot go
    // on silently without its comment.
    auto pos = alterato.find("<FatturaElettronicaBody>");
    alterato.insert(pos, "<!-- nota -->");
    // The leading bytes are dealt with by the opening step, and the parser receives only the text
    // it returns.
    auto m = TXML121::ElaboraTesto(ApriContenutoRicevuto(alterato).xml);
    EXPECT_EQ(m->Body.size(), 2u);

    // A bad integer in the second body refuses the whole file, not half of it.
    std::string rotto = xml;
    // The last NumeroLinea lies in the second body, so the first body is good and a reader that
    // kept what it had so far would be caught.
    auto ultimo = rotto.rfind("<NumeroLinea>");
    ASSERT_NE(ultimo, std::string::npos);
    // 13 is the length of the tag being replaced. The x lands before the digits, so a line number
    // 1 becomes x1.
    rotto.replace(ultimo, 13, "<NumeroLinea>x");
    EXPECT_THROW(TXML121::ElaboraTesto(rotto), EFatturaRicevuta);
    EXPECT_THROW(ApriContenutoRicevuto("not xml at all"), EFatturaRicevuta);
    // Well-formed XML is not enough: a bare root with neither header nor body is refused as well.
    EXPECT_THROW(TXML121::ElaboraTesto("<FatturaElettronica/>"), EFatturaRicevuta);
}

TEST(LetturaRicevute, DocumentTypeDeclarationsAreRefused) {
    // This declaration has an entity that stands for a local file, referred to from
    // ProgressivoInvio.
    const std::string esterna =
        "<?xml version=\"1.0\"?><!DOCTYPE x [<!ENTITY e SYSTEM \"file:///etc/passwd\">]>"
        "<FatturaElettronica><FatturaElettronicaHeader><DatiTrasmissione><ProgressivoInvio>&e;"
        "</ProgressivoInvio></DatiTrasmissione></FatturaElettronicaHeader><FatturaElettronicaBody/>"
        "</FatturaElettronica>";
    // Here the entities nest: a is ten characters, and each letter from b to k is ten references
    // to the one before. So b stands for 100 characters, c for 1000 and k for 10 to the 11th,
    // which is why the refusal must come before any expansion.
    std::string risate = "<?xml version=\"1.0\"?><!DOCTYPE x [<!ENTITY a \"aaaaaaaaaa\">";
    // The first loop declares b to k with ten ampersands as a placeholder. The second puts the
    // references in their place, so b ends up as &a; written ten times.
    for (char c = 'b'; c <= 'k'; ++c)
        risate += std::string("<!ENTITY ") + c + " \"" + std::string(10, '&') + "\">";
    for (char c = 'b'; c <= 'k'; ++c) {
        std::string rif;
        for (int i = 0; i < 10; ++i) rif += std::string("&") + static_cast<char>(c - 1) + ";";
        // The entity's name is part of the search text, so the replacement meets its own
        // declaration and not another letter's identical placeholder.
        risate = SostituisciPrimo(risate, std::string("<!ENTITY ") + c + " \"" + std::string(10, '&') + "\">",
                                       std::string("<!ENTITY ") + c + " \"" + rif + "\">");
    }
    risate += "]><FatturaElettronica><FatturaElettronicaHeader><DatiTrasmissione><ProgressivoInvio>&k;"
              "</ProgressivoInvio></DatiTrasmissione></FatturaElettronicaHeader><FatturaElettronicaBody/>"
              "</FatturaElettronica>";
    for (const auto& xml : {esterna, risate}) {
        try {
            TXML121::ElaboraTesto(xml);
            FAIL() << "accepted";
        } catch (const EFatturaRicevuta& e) {
            // Both documents are nearly empty and could be refused for other reasons, so the
            // message must show that the declaration itself was the cause.
            EXPECT_NE(std::string(e.what()).find("DOCTYPE"), std::string::npos) << e.what();
        }
    }
}

// Surname and name are trimmed and joined by a space, which stays when the name is empty: "Rossi
// ". A company name, once set, takes the place of both. The VAT number joins country and code,
// each trimmed, with two spaces, so with both empty the result is just those two spaces.
TEST(ModelloRicevuta, DerivedNamesAndVatNumbers) {
    TFeXML f;
    f.Fornitore_cognome = " Rossi ";
    f.Fornitore_nome = "Mario";
    EXPECT_EQ(f.Fornitore_fornitore(), "Rossi Mario");
    f.Fornitore_nome.clear();
    EXPECT_EQ(f.Fornitore_fornitore(), "Rossi ");
    f.Fornitore_denominazione = "  ALFA SRL ";
    EXPECT_EQ(f.Fornitore_fornitore(), "ALFA SRL");
    EXPECT_EQ(f.Cliente_piva(), "  ");
    f.cliente_idPaese = " IT";
    f.cliente_idCodice = "0123 ";
    EXPECT_EQ(f.Cliente_piva(), "IT  0123");
}

TEST(LetturaRicevute, DisplayTextOfASignedFileKeepsNamesAndValuesWhole) {
    auto r = TGXML::PulisciXML((Standard / "samples/IT02182030391_31.xml.p7m").string());
    EXPECT_EQ(r.Versione, 12);
    // rfind with position 0 can match only at the very start, so this is a test of the opening
    // text: no declaration or envelope bytes may come before the root.
    EXPECT_EQ(r.Xml.rfind("<FatturaElettronica xmlns=\"http://ivaservizi.agenziaentrate.gov.it/docs/xsd/fatture/v1.2\">", 0), 0u);
    XPathDoc vista(r.XmlVista);
    ASSERT_NE(vista.d, nullptr);
    // The display text may differ from the file in prefixes and indentation, which Contenuto
    // ignores, but each leaf and its value must be there in the same order.
    EXPECT_EQ(Contenuto(r.XmlVista), Contenuto(ApriFileRicevuto((Standard / "samples/IT02182030391_31.xml.p7m").string()).xml));
    auto semplice = TGXML::PulisciXML((Standard / "samples/IT01234567890_FPR03_BOM.xml").string());
    EXPECT_EQ(semplice.Versione, 12);
    EXPECT_NE(semplice.XmlVista.find("<FatturaElettronicaHeader>"), std::string::npos);
}
