#pragma once
// XSL transformation of an XML document into text (libxslt): the one place the
// program applies a style sheet (the e-invoice viewer goes through it too).
// Documents are parsed without network, entity expansion or DOCTYPE, and a
// style sheet may read but never write files or reach the network.
#include <string>

typedef struct _xmlDoc xmlDoc;

namespace Zel::XML::Transform {

class IZelXmlTransformer {
public:
    virtual ~IZelXmlTransformer() = default;
    // The texts of an XML document and of a style sheet.
    virtual std::string ApplyXSL(const std::string& in, const std::string& xsl) = 0;
    // Parsed documents, left to the caller; clone true is not supported.
    virtual std::string ApplyXSL(xmlDoc* xml, xmlDoc* xslt, bool clone) = 0;
};

class TIZelXMLTransformer final : public IZelXmlTransformer {
public:
    std::string ApplyXSL(const std::string& in, const std::string& xsl) override;
    std::string ApplyXSL(xmlDoc* xml, xmlDoc* xslt, bool clone) override;
};

// A document from outside, through the one reader for outside XML; raises
// zel::xml::XmlError naming `name` on malformed text or a DOCTYPE.
xmlDoc* ParseDocument(const std::string& text, const char* name);

}  // namespace Zel::XML::Transform
