#include "app/svcclient/Zel.XML.Transform.h"

#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxslt/security.h>
#include <libxslt/transform.h>
#include <libxslt/xsltInternals.h>
#include <libxslt/xsltutils.h>

#include <cstdarg>
#include <cstdio>
#include <memory>
#include <stdexcept>

#include "platform/core/SysUtils.h"
#include "platform/xml/OutsideXml.h"

namespace Zel::XML::Transform {

namespace {

// The transformer's messages, gathered for the error instead of going to stderr.
void Collect(void* ctx, const char* fmt, ...) {
    char buf[1024];
    va_list ap;
    va_start(ap, fmt);
    std::vsnprintf(buf, sizeof buf, fmt, ap);
    va_end(ap);
    *static_cast<std::string*>(ctx) += buf;
}

struct TDocOwner {
    void operator()(xmlDoc* d) const { xmlFreeDoc(d); }
};

}  // namespace

xmlDoc* ParseDocument(const std::string& text, const char* name) {
    return zel::xml::ParseOutsideXml(text, name).release();
}

std::string TIZelXMLTransformer::ApplyXSL(const std::string& in, const std::string& xsl) {
    std::unique_ptr<xmlDoc, TDocOwner> xml(ParseDocument(in, "documento.xml"));
    std::unique_ptr<xmlDoc, TDocOwner> sheet(ParseDocument(xsl, "foglio.xsl"));
    return ApplyXSL(xml.get(), sheet.get(), false);
}

std::string TIZelXMLTransformer::ApplyXSL(xmlDoc* xml, xmlDoc* xslt, bool clone) {
    if (clone) throw zel::SysUtils::ENotImplemented("TIZelXMLTransformer with clone=true");
    if (!xml || !xmlDocGetRootElement(xml)) throw std::runtime_error("Documento XML vuoto");
    if (!xslt) throw std::runtime_error("Il foglio di stile non è valido");
    std::string messages;
    xsltSetGenericErrorFunc(&messages, Collect);
    struct TRestore {
        ~TRestore() { xsltSetGenericErrorFunc(nullptr, nullptr); }
    } restore;
    // The style sheet takes its document: it gets a copy, the caller keeps its own.
    xmlDocPtr sheetDoc = xmlCopyDoc(xslt, 1);
    xsltStylesheetPtr sheet = sheetDoc ? xsltParseStylesheetDoc(sheetDoc) : nullptr;
    if (!sheet) {
        xmlFreeDoc(sheetDoc);
        throw std::runtime_error("Il foglio di stile non è valido\n" + messages);
    }
    xsltSecurityPrefsPtr sec = xsltNewSecurityPrefs();
    xsltSetSecurityPrefs(sec, XSLT_SECPREF_WRITE_FILE, xsltSecurityForbid);
    xsltSetSecurityPrefs(sec, XSLT_SECPREF_CREATE_DIRECTORY, xsltSecurityForbid);
    xsltSetSecurityPrefs(sec, XSLT_SECPREF_READ_NETWORK, xsltSecurityForbid);
    xsltSetSecurityPrefs(sec, XSLT_SECPREF_WRITE_NETWORK, xsltSecurityForbid);
    xsltTransformContextPtr ctx = xsltNewTransformContext(sheet, xml);
    xsltSetCtxtSecurityPrefs(sec, ctx);
    xsltSetTransformErrorFunc(ctx, &messages, Collect);
    xmlDocPtr result = xsltApplyStylesheetUser(sheet, xml, nullptr, nullptr, nullptr, ctx);
    const bool failed = ctx->state != XSLT_STATE_OK;
    xsltFreeTransformContext(ctx);
    xsltFreeSecurityPrefs(sec);
    std::string out;
    if (result && !failed) {
        xmlChar* buf = nullptr;
        int len = 0;
        xsltSaveResultToString(&buf, &len, result, sheet);
        out.assign(buf ? reinterpret_cast<const char*>(buf) : "", static_cast<std::size_t>(len));
        xmlFree(buf);
    }
    xmlFreeDoc(result);
    xsltFreeStylesheet(sheet);
    if (failed || out.empty()) throw std::runtime_error("La trasformazione non ha prodotto alcun risultato\n" + messages);
    return out;
}

}  // namespace Zel::XML::Transform
