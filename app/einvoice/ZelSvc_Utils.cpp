/*
 * Works out, from the name of the invoice file to show, which related files exist beside it.
 * Create strips the name down to a base, requires the transmitted file and then looks for a
 * receipt or notification, whose absence is no error and leaves the path empty.
 */
#include "app/einvoice/ZelSvc_Utils.h"

#include <filesystem>

namespace zelvora {

namespace fs = std::filesystem;

bool TRZelSdiXmlPath::TryFile(std::string& campo, const std::string& candidato) {
    std::error_code ec;
    if (!fs::is_regular_file(candidato, ec)) return false;
    campo = candidato;
    return true;
}

bool TRZelSdiXmlPath::TryMeta(const std::string& baseLotto, const std::string& tipo) {
    for (const char* suffisso : {".zel.xml", ".xml", "_001.zel.xml", "_001.xml"})
        if (TryFile(_origMeta, baseLotto + "_" + tipo + suffisso)) return true;
    return false;
}

TRZelSdiXmlPath TRZelSdiXmlPath::Create(TEZelSdiXmlType docType, const std::string& normXml, const std::string& meta) {
    if (docType != TEZelSdiXmlType::DocIn && docType != TEZelSdiXmlType::DocOut) throw std::out_of_range("docType");
    TRZelSdiXmlPath p;
    p._type = docType;
    p._normXml = normXml;
    fs::path f(normXml);
    std::string nome = f.filename().string();
    std::string cartella = f.has_parent_path() ? f.parent_path().string() + "/" : std::string();
    std::string base = cartella + nome.substr(0, nome.find('.'));
    // A "#" marks one invoice taken from a batch: "in/A#2.xml" gives base "in/A#2" but baseLotto
    // "in/A", the name the transmitted file is searched under.
    std::string baseLotto = nome.find('#') != std::string::npos ? cartella + nome.substr(0, nome.find('#')) : base;
    if (!TryFile(p._origFile, baseLotto + ".xml.p7m") && !TryFile(p._origFile, baseLotto + ".xml"))
        throw EZelSdiException("Impossibile individuare il lotto originale (" + baseLotto + ".xml)");
    // A file named by the caller wins if it exists; otherwise the search by name runs.
    if (!(meta.empty() ? false : TryFile(p._origMeta, meta))) {
        if (docType == TEZelSdiXmlType::DocIn) {
            p.TryMeta(baseLotto, "MT");
        } else {
            // The order is the priority: with both an AT and a DT file present, AT is taken.
            for (const char* k : {"NE", "AT", "DT", "RC", "MC", "NS"})
                if (p.TryMeta(baseLotto, k)) break;
        }
    }
    TryFile(p._attachDir, base + ".d");
    return p;
}

}  // namespace zelvora
