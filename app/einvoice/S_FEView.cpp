/*
 * Shows an electronic invoice or its notification as an HTML page made with an XSLT stylesheet.
 * Apri, the stylesheet choice and the notification button all end in MostraDocumento, which
 * extracts the attachments, transforms the XML, writes the preview file and points Pagina at it.
 * If a step fails, Avviso holds the reason and Pagina shows the file itself. The preview and the
 * attachments folder on disk are shared state: the navigation handler and the PDF conversion work
 * on what is there.
 */
#include "app/einvoice/S_FEView.h"

#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxslt/security.h>
#include <libxslt/transform.h>
#include <libxslt/xsltInternals.h>
#include <libxslt/xsltutils.h>
#include <openssl/evp.h>

#include <cstdarg>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "app/einvoice/U_GXML.h"
#include "app/einvoice/ZelSvc_Resources.h"
#include "platform/core/Text.h"

namespace zelvora {

namespace fs = std::filesystem;

namespace {

std::string Leggi(const std::string& p) {
    std::ifstream in(p, std::ios::binary);
    if (!in) throw std::runtime_error("Impossibile leggere il file " + p);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

struct Doc {
    xmlDocPtr p = nullptr;
    ~Doc() { xmlFreeDoc(p); }
};

// The caller owns the returned document and must free it; on a throw nothing is left to free.
xmlDocPtr Analizza(const std::string& testo, const char* nome) {
    // No network, no entity substitution, no DTD loading.
    xmlDocPtr d = xmlReadMemory(testo.data(), static_cast<int>(testo.size()), nome, nullptr,
                                XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
    if (!d) throw std::runtime_error(std::string("Documento XML non valido: ") + nome);
    if (d->intSubset || d->extSubset) {
        // No document type declarations: their entities could expand without bound.
        xmlFreeDoc(d);
        throw std::runtime_error(std::string("Il documento contiene una dichiarazione DOCTYPE: ") + nome);
    }
    return d;
}

// The transformer's messages, gathered for the warning instead of going to stderr.
void Raccogli(void* ctx, const char* fmt, ...) {
    // A message may arrive in several pieces, so each one is appended; a piece over 1023
    // characters is cut.
    char buf[1024];
    va_list ap;
    va_start(ap, fmt);
    std::vsnprintf(buf, sizeof buf, fmt, ap);
    va_end(ap);
    *static_cast<std::string*>(ctx) += buf;
}

// The length test comes first because the subtraction would otherwise wrap around and make compare
// throw.
bool FiniscePer(const std::string& s, const std::string& fine) {
    return s.size() >= fine.size() && s.compare(s.size() - fine.size(), fine.size(), fine) == 0;
}

}  // namespace

std::string ApplicaFoglioDiStile(const std::string& xml, const std::string& xsl, const std::string& basePath) {
    xmlSetExternalEntityLoader(xmlNoNetExternalEntityLoader);
    Doc fattura{Analizza(xml, "fattura.xml")};
    xmlNodePtr radice = xmlDocGetRootElement(fattura.p);
    if (!radice) throw std::runtime_error("Documento XML vuoto");
    // Gives the stylesheet the attachments folder. Only the parsed tree changes; the caller's xml
    // text stays as it was.
    xmlSetProp(radice, reinterpret_cast<const xmlChar*>("zel-basePath"), reinterpret_cast<const xmlChar*>(basePath.c_str()));
    xmlDocPtr foglioDoc = Analizza(xsl, "foglio.xsl");
    std::string messaggi;
    xsltSetGenericErrorFunc(&messaggi, Raccogli);
    // The handler is global to libxslt and points at messaggi. Being declared after that string,
    // ripristina is destroyed before it and resets the handler in time, on a throw as well.
    struct Ripristina {
        ~Ripristina() { xsltSetGenericErrorFunc(nullptr, nullptr); }
    } ripristina;
    xsltStylesheetPtr foglio = xsltParseStylesheetDoc(foglioDoc);  // owns foglioDoc
    if (!foglio) {
        // After a failed parse foglioDoc still belongs to this function; after a good one
        // xsltFreeStylesheet frees it.
        xmlFreeDoc(foglioDoc);
        throw std::runtime_error("Il foglio di stile non è valido\n" + messaggi);
    }
    // The stylesheet may read, never write files or reach the network.
    xsltSecurityPrefsPtr sec = xsltNewSecurityPrefs();
    xsltSetSecurityPrefs(sec, XSLT_SECPREF_WRITE_FILE, xsltSecurityForbid);
    xsltSetSecurityPrefs(sec, XSLT_SECPREF_CREATE_DIRECTORY, xsltSecurityForbid);
    xsltSetSecurityPrefs(sec, XSLT_SECPREF_READ_NETWORK, xsltSecurityForbid);
    xsltSetSecurityPrefs(sec, XSLT_SECPREF_WRITE_NETWORK, xsltSecurityForbid);
    xsltTransformContextPtr ctx = xsltNewTransformContext(foglio, fattura.p);
    xsltSetCtxtSecurityPrefs(sec, ctx);
    xsltSetTransformErrorFunc(ctx, &messaggi, Raccogli);
    xmlDocPtr risultato = xsltApplyStylesheetUser(foglio, fattura.p, nullptr, nullptr, nullptr, ctx);
    // A stopped or failed transformation can still leave a partial result, so the state is checked
    // too, and read before the context is freed.
    bool errore = ctx->state != XSLT_STATE_OK;
    xsltFreeTransformContext(ctx);
    xsltFreeSecurityPrefs(sec);
    std::string html;
    if (risultato && !errore) {
        xmlChar* buf = nullptr;
        int len = 0;
        // Serialises by the stylesheet's output settings, so foglio must still be alive. An empty
        // result can leave buf null.
        xsltSaveResultToString(&buf, &len, risultato, foglio);
        html.assign(buf ? reinterpret_cast<const char*>(buf) : "", static_cast<size_t>(len));
        xmlFree(buf);
    }
    xmlFreeDoc(risultato);
    xsltFreeStylesheet(foglio);
    if (errore || html.empty()) throw std::runtime_error("La trasformazione non ha prodotto alcun risultato\n" + messaggi);
    return html;
}

// The first key found in the name wins, so the table order counts. A name containing _RC_ gives
// RC_v1.1.xsl; no match gives an empty string, and the notification is then shown without a
// stylesheet.
std::string FoglioNotifica(const std::string& nome) {
    static const std::pair<const char*, const char*> tab[] = {
        {"_NS", "NS_v1.1.xsl"}, {"_RC_", "RC_v1.1.xsl"}, {"_MT_", "MT_v1.1.xsl"},
        {"_MC_", "MC_v1.1.xsl"}, {"_AT_", "AT_v1.1.xsl"}, {"_DT_", "DT_v1.0.xsl"},
        {"_NE_", "NE_v1.0.xsl"}, {"_SE_", "SE_v1.0.xsl"}, {"_EC_", "EC_v1.0.xsl"}};
    for (const auto& [chiave, foglio] : tab)
        if (nome.find(chiave) != std::string::npos) return foglio;
    return {};
}

// Returns the paths written. An attachment with an unusable name or invalid base64 is passed over
// and the others are still written; a repeated name replaces the earlier file.
std::vector<std::string> EstraiAllegati(const std::string& xml, const std::string& cartella) {
    std::vector<std::string> scritti;
    auto f = TXML121::ElaboraTesto(xml);
    fs::create_directories(cartella);
    for (const auto& b : f->Body)
        for (const auto& a : b->Allegati) {
            // Only the last component of the name: a name from outside never leaves the folder.
            std::string nome = fs::path(zel::StringReplace(a.nomeAttachment, "\\", "/", zel::rfReplaceAll)).filename().string();
            if (nome.empty() || nome == "." || nome == "..") continue;
            std::string b64;
            // EVP_DecodeBlock rejects white space inside the data, and base64 in XML is often
            // broken into lines.
            for (char c : a.Attachment)
                if (!std::isspace(static_cast<unsigned char>(c))) b64 += c;
            std::string dati(b64.size() / 4 * 3 + 3, '\0');
            int n = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(dati.data()),
                                    reinterpret_cast<const unsigned char*>(b64.data()), static_cast<int>(b64.size()));
            if (n < 0) continue;
            // EVP_DecodeBlock counts padding as decoded zero bytes, which must be cut off. QUI=
            // gives n = 3 and pad = 1, leaving the two bytes AB. Empty data gives n = 0 and an
            // empty file.
            size_t pad = b64.size() >= 2 ? (b64[b64.size() - 1] == '=') + (b64[b64.size() - 2] == '=') : 0;
            dati.resize(static_cast<size_t>(n) - pad);
            std::string p = (fs::path(cartella) / nome).string();
            std::ofstream(p, std::ios::binary | std::ios::trunc).write(dati.data(), static_cast<std::streamsize>(dati.size()));
            scritti.push_back(p);
        }
    return scritti;
}

// WebBrowser1BeforeNavigate2 recognises the preview by this file name, so the two must change
// together.
std::string TFEView::PercorsoAnteprima() const { return (fs::path(_resPath) / "fe_preview.html").string(); }
std::string TFEView::CartellaAllegati() const { return (fs::path(_resPath) / "allegati").string(); }

void TFEView::Apri(const TRZelSdiXmlPath& p) {
    _sdiXml = p;
    FoglioDiStilePropertiesChange();
}

// Choice 0 uses the stylesheet held as a resource, 1 and 2 read theirs from _resPath, and another
// value leaves the page as it is. If loading fails, xsl stays empty and the XML is shown unstyled.
void TFEView::FoglioDiStilePropertiesChange() {
    BrowserVisibile = true;
    std::optional<std::string> xsl;
    try {
        if (FoglioDiStile == 0) {
            TTZelSvcResource r("fe.xsl");
            xsl = std::string(r.AsBytes().begin(), r.AsBytes().end());
        } else if (FoglioDiStile == 1) {
            xsl = Leggi((fs::path(_resPath) / "esteso.xsl").string());
        } else if (FoglioDiStile == 2) {
            xsl = Leggi((fs::path(_resPath) / "sdi.xsl").string());
        } else {
            return;
        }
    } catch (const std::exception& e) {
        Avviso = std::string("Errore durante l'applicazione del foglio di stile:\n\n") + e.what();
        xsl.reset();
    }
    MostraDocumento(_sdiXml._normXml, xsl);
}

void TFEView::BitBtnScartoClick() {
    BrowserVisibile = true;
    // Only the file name is searched, so a folder name cannot select a stylesheet.
    std::string foglio = FoglioNotifica(fs::path(_sdiXml._origMeta).filename().string());
    std::optional<std::string> xsl;
    if (!foglio.empty()) {
        try {
            xsl = Leggi((fs::path(_resPath) / foglio).string());
        } catch (const std::exception& e) {
            Avviso = std::string("Errore durante l'applicazione del foglio di stile:\n\n") + e.what();
        }
    }
    MostraDocumento(_sdiXml._origMeta, xsl);
}

void TFEView::MostraDocumento(const std::string& file, const std::optional<std::string>& xsl) {
    EsitoVisibile = !_sdiXml._origMeta.empty();
    if (file.empty()) return;
    bool html = false;
    if (xsl) {
        try {
            std::string xml = ApriFileRicevuto(file).xml;
            std::string cartella = CartellaAllegati();
            // Removes the previous document's attachments so they cannot be mixed with this one's.
            // The whole folder goes, so nothing else may be kept in it.
            fs::remove_all(cartella);
            try {
                EstraiAllegati(xml, cartella);
            } catch (const std::exception&) {
                // a notification has no attachments; the page is still shown
            }
            std::string testo = ApplicaFoglioDiStile(xml, *xsl, cartella + "/");
            memoXML = xml;
            fs::create_directories(_resPath);
            std::ofstream(PercorsoAnteprima(), std::ios::binary | std::ios::trunc) << testo;
            html = true;
        } catch (const std::exception& e) {
            Avviso = std::string("Errore durante l'applicazione del foglio di stile:\n\n") + e.what();
        }
    }
    DocComplete = false;
    Pagina = html ? PercorsoAnteprima() : file;
}

// Decides what a click in the page does. salva is filled only when the system could not open an
// attachment, so that the caller can offer to save it.
TFEView::Navigazione TFEView::WebBrowser1BeforeNavigate2(const std::string& target, std::optional<Salvataggio>& salva) {
    std::string t = target;
    if (t.rfind("file://", 0) == 0) t = t.substr(7);
    if (!FiniscePer(t, "fe_preview.html") && fs::is_regular_file(t)) {
        // Only what the page's own attachments became; every other local file stays shut.
        fs::path reale = fs::weakly_canonical(t);
        // Both paths are made canonical before the comparison, so that .. or a symbolic link
        // cannot disguise the real folder.
        fs::path cartella = fs::weakly_canonical(CartellaAllegati());
        if (reale.parent_path() != cartella) return Navigazione::Annulla;
        try {
            zel::os::OpenWithSystem(reale.string(), launcher_);
        } catch (const std::exception&) {
            std::string ext = reale.extension().string();
            if (!ext.empty()) ext.erase(0, 1);
            // For a .pdf file the filter reads File PDF|*.pdf|Tutti i files|*.*.
            salva = Salvataggio{"Salvataggio allegato", reale.filename().string(),
                                "File " + zel::UpperCase(ext) + "|*." + ext + "|Tutti i files|*.*", ext, 1};
        }
        return Navigazione::Annulla;
    }
    // A bare # link in the preview rebuilds the invoice page with the current stylesheet, even
    // when the notification was showing.
    if (FiniscePer(t, "fe_preview.html#")) {
        FoglioDiStilePropertiesChange();
        return Navigazione::Annulla;
    }
    return Navigazione::Procedi;
}

void TFEView::BitBtnPdfClick(const std::string& destinazione) {
    if (!fs::is_regular_file(PercorsoAnteprima()))
        throw std::runtime_error("Nessuna fattura visualizzata da convertire in PDF");
    // A converter already set in pdf_ is used as it is. Otherwise one is made on first use and
    // owned by pdfProprio_, which keeps pdf_ valid for later calls.
    if (!pdf_) {
        pdfProprio_ = std::make_unique<Zel::WkHtmlToX::TIZelWkHtmlToX>();
        pdf_ = pdfProprio_.get();
    }
    pdf_->ToPdf(PercorsoAnteprima(), destinazione);
}

TFEView::Salvataggio TFEView::SalvaFattura() const {
    return {"Salva la fattura Elettronica", fs::path(_sdiXml._origFile).filename().string(), "XML|*.xml", "xml", 1};
}

TFEView::Salvataggio TFEView::SalvaPdf() const {
    fs::path nome = fs::path(_sdiXml._origFile).filename();
    // Only the last extension is replaced: a.xml gives a.pdf, while a.xml.p7m gives a.xml.pdf.
    nome.replace_extension(".pdf");
    return {"Salva la fattura Elettronica in formato PDF", nome.string(), "PDF|*.pdf", "pdf", 1};
}

}  // namespace zelvora
