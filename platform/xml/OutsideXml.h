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

}  // namespace zel::xml
