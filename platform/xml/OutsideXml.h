#pragma once
// The one parser for XML that comes from outside the program (e-invoices, SdI
// receipts, imported files).
//
// No network access, no external entities, no DTD loading, no entity
// substitution. A FatturaPA or SdI document never has a DTD, and internal entities
// are how a few kilobytes become gigabytes when a value is read: any document that
// declares one (<!DOCTYPE ...>, with or without an internal subset) is refused
// before its declarations are read.
#include <libxml/tree.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/Errors.h"

namespace zel::xml {

// What was wrong with the document, in Italian, naming it.
class XmlError : public zel::Error {
public:
    enum class Kind { Malformed, Dtd, TooLarge };
    XmlError(Kind kind, const std::string& message) : zel::Error(message), kind_(kind) {}
    Kind What() const noexcept { return kind_; }

private:
    Kind kind_;
};

struct XmlDocFree {
    void operator()(xmlDoc* doc) const noexcept { xmlFreeDoc(doc); }
};
using XmlDocument = std::unique_ptr<xmlDoc, XmlDocFree>;

// Parses `text`; `name` (a file name, "fattura.xml") names it in messages and is
// the document's base. Raises XmlError when it is not well-formed, declares a
// DTD or exceeds 2 GiB.
XmlDocument ParseOutsideXml(std::string_view text, const std::string& name);

// One element as a stream meets it: local name, namespace URI ("" for none) and
// its attributes with their values decoded. The views live for the call only.
struct OutsideXmlElement {
    struct Attribute {
        std::string_view Name, Namespace;
        std::string Value;
        // As written ("" for none).
        std::string_view Prefix;
    };
    std::string_view Name, Namespace;
    std::vector<Attribute> Attributes;
    // The value of an attribute, "" when the element has none.
    std::string_view Attr(std::string_view name, std::string_view ns = {}) const;
};

class OutsideXmlHandler {
public:
    virtual ~OutsideXmlHandler() = default;
    virtual void StartElement(const OutsideXmlElement& e) = 0;
    virtual void EndElement(std::string_view name, std::string_view ns) = 0;
    // Text (character data, CDATA), in as many pieces as the parser likes.
    virtual void Characters(std::string_view text) = 0;
};

// Streams `text` through `handler` without building a tree, so that what it holds
// is what the handler keeps: for documents whose size only the reader can bound
// (spreadsheets). Refuses as ParseOutsideXml does; an exception the handler raises
// ends the stream and goes on to the caller.
void StreamOutsideXml(std::string_view text, const std::string& name, OutsideXmlHandler& handler);

}  // namespace zel::xml
