#pragma once
// Finishing and checking FatturaPA documents: the file text with the prefixed
// root and unqualified children the schema requires, validation against the
// official schema (read from the installation, never from the network).
#include <string>
#include <vector>

#include "app/einvoice/Schema_VFPR12.h"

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

}  // namespace zelvora
