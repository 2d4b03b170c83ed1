/*
 * Reads and writes an invoice's XML tree in place, through handles that point at libxml2 nodes.
 * Member access goes through Figlio, which finds or creates the child, then through TestoElemento
 * or ImpostaTestoElemento, which keep the rule that an element holds at most one text node.
 * Collections scan the parent's children on each call and keep no index, so a change to the tree
 * shows at once. Reading a member or an attribute can change the document, because a missing one
 * is created.
 */
#include "app/einvoice/XmlBinding.h"

#include <libxml/tree.h>

#include <cerrno>
#include <cstdlib>
#include <limits>

#include "platform/core/Encoding.h"

namespace zelvora::fatturapa {

namespace {

const xmlChar* X(const char* s) { return reinterpret_cast<const xmlChar*>(s); }
const char* C(const xmlChar* s) { return reinterpret_cast<const char*>(s); }

bool StessoNamespace(xmlNodePtr padre, xmlNodePtr figlio) {
    if (!padre->ns) return true;  // a parent without namespace accepts any
    if (!figlio->ns) return false;
    // Compares the URIs and not the xmlNs pointers, since a document may declare one URI more than
    // once, under different prefixes.
    return xmlStrEqual(padre->ns->href, figlio->ns->href);
}

bool Corrisponde(xmlNodePtr padre, xmlNodePtr n, const char* nome) {
    // The type is tested first because text and comment nodes stand among the children too, and
    // libxml2 gives them names of its own, such as "text".
    return n->type == XML_ELEMENT_NODE && xmlStrEqual(n->name, X(nome)) && StessoNamespace(padre, n);
}

// The new node shares the parent's xmlNs, so it needs no declaration of its own. Until it is
// linked into the tree, the caller owns it.
xmlNodePtr NuovoElemento(xmlNodePtr padre, const char* nome) {
    return xmlNewDocNode(padre->doc, padre->ns, X(nome), nullptr);
}

}  // namespace

TXmlDocStato::~TXmlDocStato() {
    if (doc_) xmlFreeDoc(doc_);
}

xmlNodePtr TXMLNode::Figlio(const char* nome) const {
    for (xmlNodePtr n = el_->children; n; n = n->next)
        if (Corrisponde(el_, n, nome)) return n;
    return xmlAddChild(el_, NuovoElemento(el_, nome));
}

std::string TXMLNode::TestoElemento(xmlNodePtr el) {
    if (!el->children) {
        xmlAddChild(el, xmlNewDocText(el->doc, X("")));
        return {};
    }
    xmlNodePtr t = el->children;
    if (t->next || (t->type != XML_TEXT_NODE && t->type != XML_CDATA_SECTION_NODE))
        throw EXmlBinding(std::string("L'elemento ") + C(el->name) + " non contiene un solo testo");
    return t->content ? C(t->content) : "";
}

void TXMLNode::ImpostaTestoElemento(xmlNodePtr el, const std::string& testo) {
    // A character XML cannot hold would make a file no reader accepts.
    const std::string valore = zel::XmlCharactersOnly(testo);
    xmlNodePtr t = el->children;
    if (!t) {
        xmlAddChild(el, xmlNewDocTextLen(el->doc, X(valore.c_str()), static_cast<int>(valore.size())));
        return;
    }
    // Checked before the write, so an element with nested elements or several nodes keeps its
    // content when this throws.
    if (t->next || (t->type != XML_TEXT_NODE && t->type != XML_CDATA_SECTION_NODE))
        throw EXmlBinding(std::string("L'elemento ") + C(el->name) + " non contiene un solo testo");
    // The content is set on the text node, not on the element: for an element libxml2 reads entity
    // references in the string, while a text node takes "&" literally.
    xmlNodeSetContentLen(t, X(valore.c_str()), static_cast<int>(valore.size()));
}

std::int32_t TXMLNode::ConvertiIntero(const std::string& testo, const char* nome) {
    if (testo.empty()) throw EXmlBinding(std::string("'") + nome + "' non ha un valore intero");
    errno = 0;
    char* fine = nullptr;
    long long v = std::strtoll(testo.c_str(), &fine, 10);
    // The value is parsed as long long so that the range can be checked: "2147483648" parses but
    // is refused. "12a" stops at the "a" and is refused through *fine. A leading space needs its
    // own test, since strtoll skips it.
    if (errno || *fine || fine == testo.c_str() || v < std::numeric_limits<std::int32_t>::min() ||
        v > std::numeric_limits<std::int32_t>::max() || testo.front() == ' ')
        throw EXmlBinding("'" + testo + "' non è un valore intero valido (" + nome + ")");
    return static_cast<std::int32_t>(v);
}

std::string TXMLNode::LeggiTesto(const char* nome) const { return TestoElemento(Figlio(nome)); }

void TXMLNode::ScriviTesto(const char* nome, const std::string& valore) const {
    ImpostaTestoElemento(Figlio(nome), valore);
}

std::int32_t TXMLNode::LeggiIntero(const char* nome) const { return ConvertiIntero(LeggiTesto(nome), nome); }

void TXMLNode::ScriviIntero(const char* nome, std::int32_t valore) const {
    ScriviTesto(nome, std::to_string(valore));
}

std::string TXMLNode::LeggiAttributo(const char* nome) const {
    // Returns an allocated copy that must go back through xmlFree, or null when the attribute is
    // absent.
    xmlChar* v = xmlGetNoNsProp(el_, X(nome));
    if (!v) {
        xmlSetProp(el_, X(nome), X(""));
        return {};
    }
    std::string s = C(v);
    xmlFree(v);
    return s;
}

void TXMLNode::ScriviAttributo(const char* nome, const std::string& valore) const {
    xmlSetProp(el_, X(nome), X(zel::XmlCharactersOnly(valore).c_str()));
}

int TXMLCollezioneBase::Count() const {
    int n = 0;
    xmlNodePtr p = padre_.Elemento();
    for (xmlNodePtr c = p->children; c; c = c->next)
        if (Corrisponde(p, c, nome_)) ++n;
    return n;
}

xmlNodePtr TXMLCollezioneBase::Elemento(int posizione) const {
    xmlNodePtr p = padre_.Elemento();
    // Advances on matching items alone, because && stops before i++ for other nodes; positions
    // here count the collection's items, unlike those of Nuovo.
    int i = 0;
    if (posizione >= 0)
        for (xmlNodePtr c = p->children; c; c = c->next)
            if (Corrisponde(p, c, nome_) && i++ == posizione) return c;
    throw EXmlBinding("Indice " + std::to_string(posizione) + " fuori dall'intervallo di " + nome_);
}

// Counts children of any name or type. With two children, 0 goes before the first, 2 appends and 3
// throws; with none, 0 appends.
xmlNodePtr TXMLCollezioneBase::Nuovo(int posizione) const {
    xmlNodePtr p = padre_.Elemento();
    xmlNodePtr nuovo = NuovoElemento(p, nome_);
    if (posizione < 0) return xmlAddChild(p, nuovo);
    int i = 0;
    for (xmlNodePtr c = p->children; c; c = c->next, ++i)
        if (i == posizione) return xmlAddPrevSibling(c, nuovo);
    if (i == posizione) return xmlAddChild(p, nuovo);
    // Not linked to the tree yet, so freeing the document would not free it.
    xmlFreeNode(nuovo);
    throw EXmlBinding("Posizione " + std::to_string(posizione) + " fuori dall'intervallo di " + nome_);
}

void TXMLCollezioneBase::Clear() const {
    while (Count() > 0) Delete(0);
}

// Frees the element with everything below it, so handles to any of these nodes must not be used
// afterwards.
void TXMLCollezioneBase::Delete(int posizione) const {
    xmlNodePtr c = Elemento(posizione);
    xmlUnlinkNode(c);
    xmlFreeNode(c);
}

void TXMLCollezioneBase::Remove(const TXMLNode& item) const {
    xmlNodePtr p = padre_.Elemento();
    // Looks for the item by node identity under this parent; one that belongs elsewhere is left
    // alone, without an error.
    for (xmlNodePtr c = p->children; c; c = c->next)
        if (c == item.Elemento() && Corrisponde(p, c, nome_)) {
            xmlUnlinkNode(c);
            xmlFreeNode(c);
            return;
        }
}

TXMLNode TXMLListaTesti::Add(const std::string& valore) const { return Insert(-1, valore); }

TXMLNode TXMLListaTesti::Insert(int posizione, const std::string& valore) const {
    xmlNodePtr n = Nuovo(posizione);
    TXMLNode::ImpostaTestoElemento(n, valore);
    return TXMLNode(padre_.Documento(), n);
}

std::string TXMLListaTesti::Items(int posizione) const {
    xmlNodePtr n = Elemento(posizione);
    // Tested before TestoElemento, which would give a childless element an empty text node and
    // return an empty string instead of failing.
    if (!n->children || (n->children->content && !*n->children->content && !n->children->next))
        throw EXmlBinding(std::string("'") + nome_ + "' non ha un valore");
    return TXMLNode::TestoElemento(n);
}

TXMLNode TXMLListaInteri::Add(std::int32_t valore) const { return Insert(-1, valore); }

TXMLNode TXMLListaInteri::Insert(int posizione, std::int32_t valore) const {
    xmlNodePtr n = Nuovo(posizione);
    TXMLNode::ImpostaTestoElemento(n, std::to_string(valore));
    return TXMLNode(padre_.Documento(), n);
}

std::int32_t TXMLListaInteri::Items(int posizione) const {
    xmlNodePtr n = Elemento(posizione);
    // A childless element is passed on as an empty string, which ConvertiIntero refuses, so the
    // failed read adds no node.
    return TXMLNode::ConvertiIntero(n->children ? TXMLNode::TestoElemento(n) : std::string(), nome_);
}

TXMLNode NuovoDocumentoRadice(const char* nomeRadice) {
    xmlDocPtr doc = xmlNewDoc(X("1.0"));
    // The shared state takes the document over at once; from here on the last handle to go frees
    // it.
    auto stato = std::make_shared<TXmlDocStato>(doc);
    xmlNodePtr radice = xmlNewDocNode(doc, nullptr, X(nomeRadice), nullptr);
    xmlNsPtr ns = xmlNewNs(radice, X(NamespaceFatturaPA), nullptr);
    xmlSetNs(radice, ns);
    xmlDocSetRootElement(doc, radice);
    return TXMLNode(stato, radice);
}

}  // namespace zelvora::fatturapa
