#pragma once
// The rules of the invoice viewer, apart from its window: the stylesheet of each
// choice and of each kind of notification, the rendering to "fe_preview.html"
// through libxslt (no network, no files written by the stylesheet), the received
// attachments made into files the page links to, and what a click on a link does.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/einvoice/ZelSvc_Utils.h"
#include "app/svcclient/Zel.WkHtmlToX.h"
#include "platform/os/ShellOpen.h"

namespace zelvora {

// The HTML of `xml` through the stylesheet `xsl`; the document element receives
// the attribute zel-basePath. Raises std::runtime_error with the reason.
std::string ApplicaFoglioDiStile(const std::string& xml, const std::string& xsl, const std::string& basePath);

// The stylesheet file of a notification, by its file name ("" for none).
std::string FoglioNotifica(const std::string& nomeFileNotifica);

// The Base64 attachments of an invoice written as files into `cartella` (names
// reduced to their last component); returns the paths written.
std::vector<std::string> EstraiAllegati(const std::string& xml, const std::string& cartella);

class TFEView {
public:
    enum class Navigazione { Procedi, Annulla };
    // What the window must do after a step: show a warning, offer a save dialog.
    struct Salvataggio {
        std::string titolo, nomeFile, filtro, estensione;
        int indiceFiltro = 1;
    };

    // `pdf`: the HTML-to-PDF converter (none: the program's shared one).
    explicit TFEView(std::string resPath, zel::os::ShellLauncher launcher = {},
                     Zel::WkHtmlToX::IZelWkHtmlToX* pdf = nullptr)
        : _resPath(std::move(resPath)), launcher_(std::move(launcher)), pdf_(pdf) {}

    // The stored stylesheet choice (ZelXSLT): 0 built-in, 1 "esteso.xsl", 2 "sdi.xsl".
    int FoglioDiStile = 0;
    bool DocComplete = false;

    void Apri(const TRZelSdiXmlPath& p);
    void FoglioDiStilePropertiesChange();
    void BitBtnScartoClick();
    // Renders `file` with the stylesheet (none: the raw file is shown).
    void MostraDocumento(const std::string& file, const std::optional<std::string>& xsl);
    // A navigation the page starts; a local attachment is opened with the system and
    // the navigation cancelled. When the system cannot open it, `salva` is filled.
    Navigazione WebBrowser1BeforeNavigate2(const std::string& target, std::optional<Salvataggio>& salva);
    void BitBtnGrigliaClick() { BrowserVisibile = !BrowserVisibile; }

    // "Pdf": the rendered page converted into `destinazione` by the HTML-to-PDF
    // converter; its error reaches the caller.
    void BitBtnPdfClick(const std::string& destinazione);

    Salvataggio SalvaFattura() const;  // "Salva": the transmitted file as it was
    Salvataggio SalvaPdf() const;      // "Pdf": the same name with ".pdf"

    // State the window shows.
    const TRZelSdiXmlPath& SdiXml() const { return _sdiXml; }
    std::string Pagina;               // the page to navigate to (HTML or the raw file)
    std::string memoXML;              // the XML text last rendered
    std::string Avviso;               // a warning to show ("" none)
    bool EsitoVisibile = false;       // "Esito" and "Griglia"
    bool BrowserVisibile = true;

private:
    std::string PercorsoAnteprima() const;
    std::string CartellaAllegati() const;

    std::string _resPath;
    TRZelSdiXmlPath _sdiXml;
    zel::os::ShellLauncher launcher_;
    Zel::WkHtmlToX::IZelWkHtmlToX* pdf_;
    std::unique_ptr<Zel::WkHtmlToX::TIZelWkHtmlToX> pdfProprio_;
};

}  // namespace zelvora
