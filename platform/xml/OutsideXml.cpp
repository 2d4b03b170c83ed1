/*
 * Parses XML received from outside with libxml2, either into a document tree or as a stream of
 * calls to a handler. Both ways replace the parser's hook for a document type declaration, so the
 * parse stops as soon as one begins and the document is refused. The parser's private pointer
 * links the C callbacks to the state of the running call and must be set before the parse starts.
 * Failures become XmlError with an Italian message, while exceptions of the handler reach the
 * caller unchanged.
 */
#include "platform/xml/OutsideXml.h"

#include <libxml/parser.h>
#include <libxml/xmlerror.h>

#include <climits>
#include <exception>

namespace zel::xml {

namespace {

struct CtxtFree {
    void operator()(xmlParserCtxt* c) const noexcept { xmlFreeParserCtxt(c); }
};

// Called at "<!DOCTYPE name ...", before the internal subset is read: the parse
// ends there, so no declaration of the document is ever looked at.
void RefuseDoctype(void* ctx, const xmlChar*, const xmlChar*, const xmlChar*) {
    // The private pointer must lead to a bool here; the streaming callbacks below store another
    // type in the same place, so the two sets cannot be mixed.
    auto* ctxt = static_cast<xmlParserCtxt*>(ctx);
    if (ctxt->_private) *static_cast<bool*>(ctxt->_private) = true;
    xmlStopParser(ctxt);  // also leaves XML_ERR_USER_STOP, checked as well
}

// Turns null into an empty string and drops trailing newlines and spaces, since libxml2 ends its
// messages with a newline.
std::string Trimmed(const char* s) {
    std::string t = s ? s : "";
    while (!t.empty() && (t.back() == '\n' || t.back() == ' ')) t.pop_back();
    return t;
}

std::string Documento(const std::string& name) { return "Il documento XML \"" + name + "\""; }

XmlError DtdRifiutata(const std::string& name) {
    return XmlError(XmlError::Kind::Dtd, Documento(name) +
                                             " dichiara una DTD (<!DOCTYPE>): un documento ricevuto dall'esterno non può "
                                             "contenerne, e non viene letto");
}

// Must run while the context is alive, because the last error belongs to it. The line and reason
// are added only if the parser left a message.
XmlError NonBenFormato(xmlParserCtxt* ctxt, const std::string& name) {
    std::string why = "non è XML ben formato";
    if (const xmlError* e = xmlCtxtGetLastError(ctxt); e && e->message)
        why += " (riga " + std::to_string(e->line) + ": " + Trimmed(e->message) + ")";
    return XmlError(XmlError::Kind::Malformed, Documento(name) + " " + why);
}

}  // namespace

XmlDocument ParseOutsideXml(std::string_view text, const std::string& name) {
    // The parser takes the length as an int, so a larger size would be cut by the cast below.
    if (text.size() > static_cast<std::size_t>(INT_MAX))
        throw XmlError(XmlError::Kind::TooLarge, Documento(name) + " è troppo grande");
    std::unique_ptr<xmlParserCtxt, CtxtFree> ctxt(xmlNewParserCtxt());
    if (!ctxt || !ctxt->sax) throw std::bad_alloc();
    bool doctype = false;
    ctxt->_private = &doctype;
    ctxt->sax->internalSubset = RefuseDoctype;
    // NONET forbids network access. The other two stop libxml2 from printing its messages; the
    // error can still be read from the context.
    const int options = XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING;
    XmlDocument parsed(
        xmlCtxtReadMemory(ctxt.get(), text.data(), static_cast<int>(text.size()), name.c_str(), nullptr, options));
    // Tested before the null result, because a stopped parse gives no document either and would be
    // reported as malformed.
    if (doctype || ctxt->errNo == XML_ERR_USER_STOP || (parsed && (parsed->intSubset || parsed->extSubset)))
        throw DtdRifiutata(name);
    if (!parsed) throw NonBenFormato(ctxt.get(), name);
    return parsed;
}

// Both name and namespace must match. An absent attribute and one with an empty value look the
// same to the caller.
std::string_view OutsideXmlElement::Attr(std::string_view name, std::string_view ns) const {
    for (const Attribute& a : Attributes)
        if (a.Name == name && a.Namespace == ns) return a.Value;
    return {};
}

namespace {

// What the stream's callbacks share; the parser's private pointer holds it.
struct Flusso {
    OutsideXmlHandler* handler = nullptr;
    bool doctype = false;
    std::exception_ptr errore;
    OutsideXmlElement elemento;
};

Flusso& Stato(void* ctx) { return *static_cast<Flusso*>(static_cast<xmlParserCtxt*>(ctx)->_private); }

std::string_view Vista(const xmlChar* s) { return s ? std::string_view(reinterpret_cast<const char*>(s)) : std::string_view(); }

// The handler's exceptions never cross the parser's C frames: kept, and the parse stopped.
template <class F>
void Protetto(void* ctx, F f) {
    Flusso& st = Stato(ctx);
    // The parser may still deliver calls after it was told to stop; they are dropped, so the first
    // exception is the one kept.
    if (st.errore) return;
    try {
        f(st);
    } catch (...) {
        st.errore = std::current_exception();
        xmlStopParser(static_cast<xmlParserCtxt*>(ctx));
    }
}

void Doctype(void* ctx, const xmlChar*, const xmlChar*, const xmlChar*) {
    Stato(ctx).doctype = true;
    xmlStopParser(static_cast<xmlParserCtxt*>(ctx));
}

void Inizio(void* ctx, const xmlChar* nome, const xmlChar*, const xmlChar* uri, int, const xmlChar**, int nAttr, int,
            const xmlChar** attr) {
    Protetto(ctx, [&](Flusso& st) {
        // One element object is reused for the whole parse, and its names are views of the
        // parser's strings. A handler that needs them after StartElement must copy them.
        OutsideXmlElement& e = st.elemento;
        e.Name = Vista(nome);
        e.Namespace = Vista(uri);
        e.Attributes.clear();
        for (int i = 0; i < nAttr; ++i) {
            // libxml2 passes five pointers per attribute: local name, prefix, namespace, start and
            // end of the value. The value has no terminating zero, so its length is the difference
            // of the last two.
            const xmlChar* const* a = attr + 5 * i;
            // The search below resumes one past each replaced '&', so the new character is not
            // read again: "&#38;#38;" becomes "&#38;" and stays so.
            std::string v(reinterpret_cast<const char*>(a[3]), static_cast<std::size_t>(a[4] - a[3]));
            // Without entity substitution the parser hands a '&' of the value on as "&#38;";
            // no other reference can remain, the document having no DTD.
            for (std::size_t p = v.find("&#38;"); p != std::string::npos; p = v.find("&#38;", p + 1)) v.replace(p, 5, "&");
            e.Attributes.push_back({Vista(a[0]), Vista(a[2]), std::move(v), Vista(a[1])});
        }
        st.handler->StartElement(e);
    });
}

void Fine(void* ctx, const xmlChar* nome, const xmlChar*, const xmlChar* uri) {
    Protetto(ctx, [&](Flusso& st) { st.handler->EndElement(Vista(nome), Vista(uri)); });
}

// One run of text may arrive in several calls, so a handler has to join the pieces itself.
void Testo(void* ctx, const xmlChar* t, int n) {
    Protetto(ctx, [&](Flusso& st) {
        st.handler->Characters(std::string_view(reinterpret_cast<const char*>(t), static_cast<std::size_t>(n)));
    });
}

}  // namespace

// The handler is called while the parse is still running. If the document turns out malformed
// further on, it has already received the elements before that point, and its results must be
// discarded when this throws.
void StreamOutsideXml(std::string_view text, const std::string& name, OutsideXmlHandler& handler) {
    if (text.size() > static_cast<std::size_t>(INT_MAX))
        throw XmlError(XmlError::Kind::TooLarge, Documento(name) + " è troppo grande");
    std::unique_ptr<xmlParserCtxt, CtxtFree> ctxt(xmlNewParserCtxt());
    if (!ctxt || !ctxt->sax) throw std::bad_alloc();
    Flusso st;
    st.handler = &handler;
    ctxt->_private = &st;
    xmlSAXHandler* sax = ctxt->sax;
    sax->internalSubset = Doctype;
    sax->startElementNs = Inizio;
    sax->endElementNs = Fine;
    sax->characters = Testo;
    // Blanks and CDATA go the same way as ordinary text, so the handler cannot tell them apart.
    sax->ignorableWhitespace = Testo;
    sax->cdataBlock = Testo;
    const int options = XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING;
    // The replaced callbacks build no nodes, so this holds an empty document whose use is to be
    // freed and to show whether the parse succeeded.
    XmlDocument vuoto(
        xmlCtxtReadMemory(ctxt.get(), text.data(), static_cast<int>(text.size()), name.c_str(), nullptr, options));
    // The handler's exception comes first: it also stopped the parse, which would otherwise be
    // reported as malformed XML.
    if (st.errore) std::rethrow_exception(st.errore);
    if (st.doctype) throw DtdRifiutata(name);
    if (!vuoto || !ctxt->wellFormed) throw NonBenFormato(ctxt.get(), name);
}

}  // namespace zel::xml
