/*
 * Produces the final text of a FatturaPA document and validates such texts against a schema.
 * TestoFileFatturaPA works on a copy of the tree, rebuilds its namespace declarations and
 * serialises it. ValidaFatturaPA parses schema and document and gathers libxml2's messages through
 * callbacks; it runs one call at a time, because the settings it changes belong to the whole
 * process.
 */
#include "app/einvoice/U_FatturaPAXml.h"

#include <libxml/catalog.h>
#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/xmlIO.h>
#include <libxml/xmlschemas.h>

#include <mutex>

#include "app/core/U_FunzioniFile.h"

namespace zelvora {

using namespace fatturapa;

namespace {

const xmlChar* X(const char* s) { return reinterpret_cast<const xmlChar*>(s); }

// Starts from the children, so the node passed in keeps its own namespace: the root stays "p:"
// while everything below it becomes unqualified.
void TogliNamespace(xmlNodePtr n) {
    for (xmlNodePtr c = n->children; c; c = c->next)
        if (c->type == XML_ELEMENT_NODE) {
            c->ns = nullptr;
            TogliNamespace(c);
        }
}

}  // namespace

std::string TestoFileFatturaPA(const TXMLFatturaElettronicaType& radice, bool conFoglioDiStile) {
    // The rewriting below happens on a deep copy; the caller's document keeps its namespaces.
    xmlDocPtr copia = xmlCopyDoc(radice.Documento()->Doc(), 1);
    xmlNodePtr root = xmlDocGetRootElement(copia);
    // The schema's elements are unqualified: only the root is in the namespace.
    xmlFreeNsList(root->nsDef);
    root->nsDef = nullptr;
    xmlNsPtr ds = xmlNewNs(root, X("http://www.w3.org/2000/09/xmldsig#"), X("ds"));
    (void)ds;
    xmlNsPtr p = xmlNewNs(root, X(NamespaceFatturaPA), X("p"));
    xmlNsPtr xsi = xmlNewNs(root, X("http://www.w3.org/2001/XMLSchema-instance"), X("xsi"));
    xmlSetNs(root, p);
    // Must run before the dump: the serialiser would otherwise follow the descendants' pointers to
    // the declarations freed above.
    TogliNamespace(root);
    xmlSetNsProp(root, xsi, X("schemaLocation"),
                 X("http://ivaservizi.agenziaentrate.gov.it/docs/xsd/fatture/v1.2 "
                   "http://www.fatturapa.gov.it/export/fatturazione/sdi/fatturapa/v1.2/"
                   "Schema_del_file_xml_FatturaPA_versione_1.2.xsd"));
    if (conFoglioDiStile) {
        xmlNodePtr pi = xmlNewDocPI(copia, X("xml-stylesheet"), X("type=\"text/xsl\" href=\"../fatturapa_v1.2.xsl\""));
        xmlAddPrevSibling(root, pi);
    }
    xmlChar* buf = nullptr;
    int len = 0;
    xmlDocDumpFormatMemoryEnc(copia, &buf, &len, "UTF-8", 1);
    std::string s(reinterpret_cast<const char*>(buf), static_cast<size_t>(len));
    xmlFree(buf);
    xmlFreeDoc(copia);
    return s;
}

std::vector<std::string> ValidaFatturaPA(const std::string& xml, const std::string& schema,
                                         const std::string& catalogo) {
    static std::mutex m;
    // Guards the entity loader and the catalogue, which are global in libxml2, as well as the
    // static path below.
    std::lock_guard lock(m);
    // Imports of the schema are local files or catalogue entries, never fetched.
    xmlSetExternalEntityLoader(xmlNoNetExternalEntityLoader);
    if (!catalogo.empty()) {
        static std::string caricato;
        // The catalogue is loaded again only when its path differs from that of the previous load.
        if (caricato != catalogo) {
            xmlInitializeCatalog();
            xmlLoadCatalog(catalogo.c_str());
            caricato = catalogo;
        }
    }
    std::vector<std::string> errori;
    auto raccogli = [](void* ctx, xmlError* e) {
        auto* v = static_cast<std::vector<std::string>*>(ctx);
        std::string msg = e->message ? e->message : "errore";
        while (!msg.empty() && msg.back() == '\n') msg.pop_back();
        v->push_back((e->line > 0 ? "riga " + std::to_string(e->line) + ": " : std::string()) + msg);
    };
    xmlSchemaParserCtxtPtr pc = xmlSchemaNewParserCtxt(schema.c_str());
    xmlSchemaSetParserStructuredErrors(pc, [](void* c, xmlError* e) {
        static_cast<std::vector<std::string>*>(c)->push_back(std::string("schema: ") + (e->message ? e->message : ""));
    }, &errori);
    xmlSchemaPtr s = xmlSchemaParse(pc);
    xmlSchemaFreeParserCtxt(pc);
    if (!s) {
        errori.push_back("Impossibile leggere lo schema " + schema);
        return errori;
    }
    // Kept apart from the schema's own messages: those are returned only when the schema cannot be
    // parsed at all.
    std::vector<std::string> errDoc;
    try {
        TXmlFattura doc = TXmlFattura::Carica(xml);
        auto* d = static_cast<xmlDocPtr>(doc.Documento());
        // A DOCTYPE is refused before validation starts; the catch below turns the exception into
        // an ordinary message.
        if (d->intSubset || d->extSubset) throw std::runtime_error("Il documento contiene una dichiarazione DOCTYPE");
        xmlSchemaValidCtxtPtr vc = xmlSchemaNewValidCtxt(s);
        xmlSchemaSetValidStructuredErrors(vc, raccogli, &errDoc);
        int r = xmlSchemaValidateDoc(vc, static_cast<xmlDocPtr>(doc.Documento()));
        xmlSchemaFreeValidCtxt(vc);
        // A failed validation that produced no message must not come back as an empty list, which
        // callers read as valid.
        if (r != 0 && errDoc.empty()) errDoc.push_back("Il documento non è conforme allo schema");
    } catch (const std::exception& e) {
        errDoc.push_back(e.what());
    }
    // Reached on both paths, since the catch above does not leave the function.
    xmlSchemaFree(s);
    return errDoc;
}

}  // namespace zelvora
