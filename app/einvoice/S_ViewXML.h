#pragma once
// The rules of the plain XML viewer of an invoice file (xml or signed p7m): the
// file cleaned, then rendered through the stylesheet of its FatturaPA version
// found in the resources folder, or the program's own when that one is missing or
// the version has none.
#include <string>
#include <vector>

namespace zelvora {

struct TVistaXml {
    std::string NomeFile;             // the file name without folder
    std::string Html;                 // the page; empty when the document could not be rendered
    std::string Testo;                // the document as text, shown when there is no page
    std::string Foglio;               // the stylesheet used: its path, or "fe.xsl" for the program's own
    std::vector<std::string> Avvisi;  // what the user must be told
};

// The stylesheet file of a FatturaPA version in `resDir` ("" for a version without one).
std::string FoglioVersione(int versione, const std::string& resDir);

// Never raises: a file that cannot be read or rendered comes back with its reason in Avvisi.
TVistaXml PreparaVistaXml(const std::string& file, const std::string& resDir);

}  // namespace zelvora
