#pragma once
// Finishing and checking FatturaPA documents: the file text with the prefixed
// root and unqualified children the schema requires, validation against the
// official schema (read from the installation, never from the network), and the
// model of a received invoice written back through the binding.
#include <string>
#include <vector>

#include "app/einvoice/Schema_VFPR12.h"
#include "app/einvoice/U_ObjFatturaElettronicaXML.h"

namespace zelvora {

// The file text of a document built through the binding: XML declaration with
// UTF-8, optionally the stylesheet instruction, root "p:FatturaElettronica" with the
// ds, p and xsi declarations and the schema location, every descendant without
// namespace, one element per line.
std::string TestoFileFatturaPA(const fatturapa::TXMLFatturaElettronicaType& radice, bool conFoglioDiStile);

// Errors of the document against the XSD at `schema` (empty when valid). Imports
// are resolved through the XML catalogue `catalogo` when given; no network access.
std::vector<std::string> ValidaFatturaPA(const std::string& xml, const std::string& schema,
                                         const std::string& catalogo = {});

// The received invoice written through the binding, elements in the schema's order.
fatturapa::TXMLFatturaElettronicaType ScriviModello(const TFeXML& f);

}  // namespace zelvora
