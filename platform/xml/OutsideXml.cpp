#include "platform/xml/OutsideXml.h"

#include <libxml/parser.h>
#include <libxml/xmlerror.h>

#include <climits>

namespace zel::xml {

namespace {

struct CtxtFree {
    void operator()(xmlParserCtxt* c) const noexcept { xmlFreeParserCtxt(c); }
};

// Called at "<!DOCTYPE name ...", before the internal subset is read: the parse
// ends there, so no declaration of the document is ever looked at.
void RefuseDoctype(void* ctx, const xmlChar*, const xmlChar*, const xmlChar*) {
    auto* ctxt = static_cast<xmlParserCtxt*>(ctx);
    if (ctxt->_private) *static_cast<bool*>(ctxt->_private) = true;
    xmlStopParser(ctxt);  // also leaves XML_ERR_USER_STOP, checked as well
}

std::string Trimmed(const char* s) {
    std::string t = s ? s : "";
    while (!t.empty() && (t.back() == '\n' || t.back() == ' ')) t.pop_back();
    return t;
}

}  // namespace

XmlDocument ParseOutsideXml(std::string_view text, const std::string& name) {
    const std::string doc = "Il documento XML \"" + name + "\"";
    if (text.size() > static_cast<std::size_t>(INT_MAX))
        throw XmlError(XmlError::Kind::TooLarge, doc + " è troppo grande");
    std::unique_ptr<xmlParserCtxt, CtxtFree> ctxt(xmlNewParserCtxt());
    if (!ctxt || !ctxt->sax) throw std::bad_alloc();
    bool doctype = false;
    ctxt->_private = &doctype;
    ctxt->sax->internalSubset = RefuseDoctype;
    const int options = XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING;
    XmlDocument parsed(
        xmlCtxtReadMemory(ctxt.get(), text.data(), static_cast<int>(text.size()), name.c_str(), nullptr, options));
    if (doctype || ctxt->errNo == XML_ERR_USER_STOP || (parsed && (parsed->intSubset || parsed->extSubset)))
        throw XmlError(XmlError::Kind::Dtd,
                       doc + " dichiara una DTD (<!DOCTYPE>): un documento ricevuto dall'esterno non può "
                             "contenerne, e non viene letto");
    if (!parsed) {
        std::string why = "non è XML ben formato";
        if (const xmlError* e = xmlCtxtGetLastError(ctxt.get()); e && e->message)
            why += " (riga " + std::to_string(e->line) + ": " + Trimmed(e->message) + ")";
        throw XmlError(XmlError::Kind::Malformed, doc + " " + why);
    }
    return parsed;
}

}  // namespace zel::xml
