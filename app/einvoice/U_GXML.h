#pragma once
// Reading received FatturaPA files: the plain XML or the signed CMS envelope
// (.xml.p7m, DER or Base64), leading bytes before the document tolerated, every
// body of a batch read into the model.
#include <memory>
#include <string>
#include <string_view>

#include "app/einvoice/U_ObjFatturaElettronicaXML.h"

namespace zelvora {

enum class TEsitoFirma { NonFirmato, Valida, NonValida };

struct TFileRicevuto {
    std::string xml;            // the invoice document, from its first '<'
    TEsitoFirma firma = TEsitoFirma::NonFirmato;
    std::string dettaglioFirma;  // why the signature did not verify
};

// Raised when a received file cannot be read; the message says why, in Italian.
class EFatturaRicevuta : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The document of a received file. A signed envelope is opened and its signature
// checked (integrity of the content and signature; the signer's certificate chain
// is not judged): the outcome is reported, reading does not depend on it.
TFileRicevuto ApriFileRicevuto(const std::string& percorso);
TFileRicevuto ApriContenutoRicevuto(std::string_view byte);

class TXML121 {
public:
    // The model of the document; every FatturaElettronicaBody of a batch is read.
    static std::unique_ptr<TFeXML> ElaboraPA(const std::string& file);
    static std::unique_ptr<TFeXML> ElaboraTesto(std::string_view xml);
};

// A received file made ready for display.
struct rXMLpulito {
    std::string Xml;       // root FatturaElettronica in the version's namespace, then header and bodies
    std::string XmlVista;  // XML declaration, then the document from its stylesheet instruction on
    int Versione = 0;      // 10, 11, 12 for FatturaPA 1.0, 1.1, 1.2; 0 when not recognised
};

class TGXML {
public:
    static std::unique_ptr<TFeXML> ElaboraPA(const std::string& XmlFile) { return TXML121::ElaboraPA(XmlFile); }
    // The signed envelope is opened as such (never read as text with its bytes
    // inside), so element names and values come out whole.
    static rXMLpulito PulisciXML(const std::string& file);
};

}  // namespace zelvora
