/*
 * Turns an invoice file into what the viewer shows. PulisciXML gives the cleaned text, a trial
 * parse decides which of its two variants is kept, and that text goes through the stylesheet
 * picked by version. A step that fails adds a line to Avvisi and leaves the earlier results in
 * place, so the outcome can hold text without a page.
 */
#include "app/einvoice/S_ViewXML.h"

#include <libxml/tree.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "app/einvoice/U_GXML.h"
#include "app/einvoice/ZelSvc_Resources.h"
#include "app/svcclient/Zel.XML.Transform.h"

namespace zelvora {

namespace fs = std::filesystem;

std::string FoglioVersione(int versione, const std::string& resDir) {
    const char* nome = versione == 10 ? "fatturapa_v1.0.xsl" : versione == 11 ? "fatturapa_v1.1.xsl" : nullptr;
    return nome ? (fs::path(resDir) / nome).string() : std::string();
}

TVistaXml PreparaVistaXml(const std::string& file, const std::string& resDir) {
    TVistaXml v;
    v.NomeFile = fs::path(file).filename().string();
    rXMLpulito r;
    try {
        r = TGXML::PulisciXML(file);
    } catch (const std::exception& e) {
        v.Avvisi.push_back(std::string("Impossibile leggere il file ") + v.NomeFile + ": " + e.what());
        return v;
    }
    std::string documento = r.XmlVista;
    try {
        // The tree is freed at once because the parse is only a test: when XmlVista does not
        // parse, r.Xml becomes both the text shown and the input of the stylesheet.
        xmlFreeDoc(Zel::XML::Transform::ParseDocument(documento, "vista.xml"));
    } catch (const std::exception&) {
        v.Avvisi.emplace_back("non riesco a visualizzare il file");
        documento = r.Xml;
    }
    v.Testo = documento;

    std::string xsl;
    const std::string foglio = FoglioVersione(r.Versione, resDir);
    if (!foglio.empty() && fs::is_regular_file(foglio)) {
        std::ifstream in(foglio, std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        xsl = ss.str();
        v.Foglio = foglio;
    } else {
        // An empty name means the version has no stylesheet of its own, which deserves no warning;
        // a named file that is absent does.
        if (!foglio.empty())
            v.Avvisi.push_back("Foglio di stile " + foglio +
                               " non installato: la fattura è mostrata con il foglio di stile del programma");
        TTZelSvcResource res("fe.xsl");
        xsl.assign(res.AsBytes().begin(), res.AsBytes().end());
        v.Foglio = "fe.xsl";
    }
    try {
        v.Html = Zel::XML::Transform::TIZelXMLTransformer().ApplyXSL(documento, xsl);
    } catch (const std::exception& e) {
        v.Avvisi.push_back(std::string("Errore durante l'applicazione del foglio di stile:\n\n") + e.what());
    }
    return v;
}

}  // namespace zelvora
