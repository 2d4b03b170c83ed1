/*
 * Checks the way from an invoice file on disk to the page a viewer shows. TRZelSdiXmlPath::Create
 * works out which transmitted file, notification and attachment folder go with an XML name; Apri
 * takes that record, renders the invoice and leaves its results in public fields such as Pagina
 * and Avviso, which the tests read afterwards. Program launches go through a callback handed to
 * the view, so a test can record a launch or make it fail. Each test that needs files works in its
 * own temporary folder.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "app/einvoice/S_FEView.h"
#include "app/einvoice/S_FatturaPA.h"
#include "app/einvoice/ZelSvc_Resources.h"
#include "app/einvoice/ZelSvc_Utils.h"
#include "testing/Standard.h"
#include "platform/os/Process.h"
#include "testing/TempDir.h"

using namespace zelvora;
namespace fs = std::filesystem;

namespace {
// The parent folder must already exist: an ofstream that cannot open its path writes nothing and
// raises no error, so the mistake would show up only in a later check.
void Tocca(const fs::path& p, const std::string& testo = "x") { std::ofstream(p, std::ios::binary) << testo; }
// A missing file gives the same empty string as an empty one, so callers compare with known
// content.
std::string Leggi(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}
}  // namespace

TEST(FileSetTrasmissione, FindsTheTransmittedFileTheNotificationAndTheAttachments) {
    zel::testing::TempDir d;
    const fs::path c = d.Path();
    // A sent invoice with both the signed and the plain file: the signed one wins;
    // its only notification is the last kind tried.
    Tocca(c / "IT01_0001A.xml");
    Tocca(c / "IT01_0001A.xml.p7m");
    Tocca(c / "IT01_0001A_NS_001.xml");
    auto p = TRZelSdiXmlPath::Create(TEZelSdiXmlType::DocOut, (c / "IT01_0001A.xml").string(), "");
    EXPECT_EQ(p._origFile, (c / "IT01_0001A.xml.p7m").string());
    EXPECT_EQ(p._origMeta, (c / "IT01_0001A_NS_001.xml").string());
    EXPECT_EQ(p._attachDir, "");
    // A received batch, its second invoice normalised into L#2.xml.
    Tocca(c / "L.xml.p7m");
    Tocca(c / "L_MT_001.xml");
    Tocca(c / "L#2.d");
    // L#2.xml itself is not on disk. Create drops the #2 to reach the originals shared by the
    // batch, L.xml.p7m and L_MT_001.xml, but keeps it for the attachment folder L#2.d.
    auto r = TRZelSdiXmlPath::Create(TEZelSdiXmlType::DocIn, (c / "L#2.xml").string(), "");
    EXPECT_EQ(r._origFile, (c / "L.xml.p7m").string());
    EXPECT_EQ(r._origMeta, (c / "L_MT_001.xml").string());
    EXPECT_EQ(r._attachDir, (c / "L#2.d").string());
    // A given notification that exists is kept, whatever its name.
    Tocca(c / "qualunque.xml");
    EXPECT_EQ(TRZelSdiXmlPath::Create(TEZelSdiXmlType::DocIn, (c / "L#2.xml").string(), (c / "qualunque.xml").string())._origMeta,
              (c / "qualunque.xml").string());
    // Nothing named X exists, so Create must throw; FAIL covers the case where it returns instead.
    // The .p7m ending is removed before the message is put together, which is why it names X.xml.
    try {
        TRZelSdiXmlPath::Create(TEZelSdiXmlType::DocIn, (c / "X.xml.p7m").string(), "");
        FAIL();
    } catch (const EZelSdiException& e) {
        EXPECT_EQ(std::string(e.what()), "Impossibile individuare il lotto originale (" + (c / "X").string() + ".xml)");
    }
    // A type value that Create does not know is refused, not treated as one of the known ones.
    EXPECT_THROW(TRZelSdiXmlPath::Create(static_cast<TEZelSdiXmlType>(7), (c / "L.xml").string(), ""), std::out_of_range);
}

TEST(FileSetTrasmissione, BuiltInStylesheetAndItsWipe) {
    std::vector<unsigned char> copia;
    {
        // The bytes are copied out so that they outlive the resource object, which ends with this
        // block.
        TTZelSvcResource r("fe.xsl");
        copia = r.AsBytes();
        std::string s(copia.begin(), copia.end());
        EXPECT_NE(s.find("xsl:stylesheet"), std::string::npos);
    }
    auto prima = copia;
    // The wipe overwrites the content but keeps the length, hence the copy taken just before to
    // compare with.
    TTZelSvcResource::Cancella(copia);
    EXPECT_EQ(copia.size(), prima.size());
    EXPECT_NE(copia, prima);
    EXPECT_THROW(TTZelSvcResource("altro.xsl"), std::invalid_argument);
}

TEST(VisualizzatoreFattura, RendersWithTheBuiltInStylesheetAndOpensOnlyItsAttachments) {
    zel::testing::TempDir d;
    // Only the path is formed here. The view has to make the folder itself, since fe_preview.html
    // is expected in it after Apri.
    const fs::path res = d.Path() / "Res";
    // An invoice with a PDF attachment, as the program writes it.
    Tocca(d.Path() / "offerta.pdf", "%PDF-1.4 allegato");
    TAziendaFE a;
    a.COD_FISC = a.PIVA = "01234567890";
    a.RAG_SOC = "ALFA SRL";
    a.RegimeFiscale = "RF01";
    a.CAP = "07100SASSARI";
    TDocumentoFE doc;
    doc.COD_TD = "TD01";
    doc.DATDOC = "2026-12-01";
    doc.NDOC = "9";
    doc.CCC_RAG = "BETA";
    doc.CCC_PIVA = "09876543210";
    doc.PAG_COD_MP = "MP01";
    TRigaFE l;
    l.ARTICOLO = "Consulenza tecnica";
    l.QUANTITA = zel::Currency::FromInt(1);
    doc.righe.push_back(l);
    TOpzioniFE op;
    op.allegati = {(d.Path() / "offerta.pdf").string()};
    TEsitoFE e;
    auto radice = CostruisciFatturaPA(doc, a, op, e);
    ASSERT_TRUE(radice);
    fs::create_directories(d.Path() / "Out");
    Tocca(d.Path() / "Out/IT01234567890_00009.xml", TestoFatturaPA(*radice, ""));

    std::vector<std::vector<std::string>> aperti;
    // The callback stores the command instead of starting a program. It holds aperti by reference,
    // so aperti is declared first and outlives the view.
    TFEView v(res.string(), [&](const std::vector<std::string>& argv) { aperti.push_back(argv); });
    v.Apri(TRZelSdiXmlPath::Create(TEZelSdiXmlType::DocOut, (d.Path() / "Out/IT01234567890_00009.xml").string(), ""));
    EXPECT_EQ(v.Avviso, "");
    EXPECT_EQ(v.Pagina, (res / "fe_preview.html").string());
    EXPECT_FALSE(v.EsitoVisibile);
    std::string html = Leggi(res / "fe_preview.html");
    EXPECT_NE(html.find("Consulenza tecnica"), std::string::npos);
    EXPECT_NE(html.find("offerta.pdf"), std::string::npos);

    std::optional<TFEView::Salvataggio> salva;
    // Annulla keeps the browser from loading the PDF itself; the attachment goes to the callback,
    // with its resolved path as the last argument. The bytes read back below show that it was
    // unpacked from the invoice's XML.
    EXPECT_EQ(v.WebBrowser1BeforeNavigate2((res / "allegati/offerta.pdf").string(), salva), TFEView::Navigazione::Annulla);
    ASSERT_EQ(aperti.size(), 1u);
    EXPECT_EQ(aperti[0].back(), fs::weakly_canonical(res / "allegati/offerta.pdf").string());
    EXPECT_EQ(Leggi(res / "allegati/offerta.pdf"), "%PDF-1.4 allegato");
    // A local file the page did not bring is never opened.
    Tocca(d.Path() / "script.pdf");
    EXPECT_EQ(v.WebBrowser1BeforeNavigate2((d.Path() / "script.pdf").string(), salva), TFEView::Navigazione::Annulla);
    EXPECT_EQ(aperti.size(), 1u);
    EXPECT_EQ(v.WebBrowser1BeforeNavigate2("https://www.agenziaentrate.gov.it", salva), TFEView::Navigazione::Procedi);
    EXPECT_FALSE(salva);

    // Nothing associated with the file: the save dialog is offered instead.
    TFEView senza(res.string(), [](const std::vector<std::string>&) { throw std::runtime_error("nessun programma"); });
    senza.Apri(v.SdiXml());
    // salva was still empty after the earlier calls, so a value found here comes from this failed
    // launch.
    EXPECT_EQ(senza.WebBrowser1BeforeNavigate2((res / "allegati/offerta.pdf").string(), salva), TFEView::Navigazione::Annulla);
    ASSERT_TRUE(salva);
    EXPECT_EQ(salva->titolo, "Salvataggio allegato");
    EXPECT_EQ(salva->filtro, "File PDF|*.pdf|Tutti i files|*.*");
    EXPECT_EQ(salva->nomeFile, "offerta.pdf");
}

TEST(VisualizzatoreFattura, StylesheetsCannotWriteFilesAndBrokenOnesShowTheRawFile) {
    zel::testing::TempDir d;
    const std::string xml = Leggi(CartellaStandard() / "fatturapa/samples/IT01234567890_FPA01.xml");
    const fs::path bersaglio = d.Path() / "scritto.html";
    // xsl:document is the one writer libxslt knows without extensions.
    std::string scrive = R"(<xsl:stylesheet version="1.1" xmlns:xsl="http://www.w3.org/1999/XSL/Transform">
      <xsl:template match="/"><xsl:document href=")" + bersaglio.string() + R"("><x/></xsl:document><html/></xsl:template>
    </xsl:stylesheet>)";
    EXPECT_THROW(ApplicaFoglioDiStile(xml, scrive, "/"), std::runtime_error);
    EXPECT_FALSE(fs::exists(bersaglio));
    // The third argument reaches the stylesheet as the attribute zel-basePath of the root element;
    // here it prints /base/.
    std::string html = ApplicaFoglioDiStile(xml, R"(<xsl:stylesheet version="1.0" xmlns:xsl="http://www.w3.org/1999/XSL/Transform">
      <xsl:template match="/"><p><xsl:value-of select="/*/@zel-basePath"/></p></xsl:template></xsl:stylesheet>)", "/base/");
    EXPECT_NE(html.find("/base/"), std::string::npos);

    // Choice 2 with a broken "sdi.xsl": the warning, then the raw file.
    const fs::path res = d.Path() / "Res";
    fs::create_directories(res);
    // The tag is cut short, so the stylesheet cannot even be parsed.
    Tocca(res / "sdi.xsl", "<xsl:stylesheet");
    fs::copy_file(CartellaStandard() / "fatturapa/samples/IT01234567890_FPA01.xml", d.Path() / "F.xml");
    TFEView v(res.string());
    v.FoglioDiStile = 2;
    v.Apri(TRZelSdiXmlPath::Create(TEZelSdiXmlType::DocIn, (d.Path() / "F.xml").string(), ""));
    // rfind with position 0 tests for a prefix, leaving the library's own error text after it
    // unchecked.
    EXPECT_EQ(v.Avviso.rfind("Errore durante l'applicazione del foglio di stile:\n\n", 0), 0u);
    EXPECT_EQ(v.Pagina, (d.Path() / "F.xml").string());
}

TEST(VisualizzatoreFattura, NotificationStylesheetsAndProposedNames) {
    EXPECT_EQ(FoglioNotifica("IT01_11111_RC_001.xml"), "RC_v1.1.xsl");
    // With both NS and RC in the name, NS decides. An unknown code such as XX gives an empty name.
    EXPECT_EQ(FoglioNotifica("IT01_11111_NS_RC_001.xml"), "NS_v1.1.xsl");
    EXPECT_EQ(FoglioNotifica("IT01_11111_MT_001.xml"), "MT_v1.1.xsl");
    EXPECT_EQ(FoglioNotifica("IT01_11111_XX_001.xml"), "");
    zel::testing::TempDir d;
    Tocca(d.Path() / "IT01_00001.xml.p7m");
    Tocca(d.Path() / "IT01_00001_RC_001.xml");
    TFEView v((d.Path() / "Res").string());
    v.FoglioDiStile = 9;  // no stylesheet: nothing rendered
    v.Apri(TRZelSdiXmlPath::Create(TEZelSdiXmlType::DocOut, (d.Path() / "IT01_00001.xml").string(), ""));
    // Saving proposes the signed original that Create found, while the PDF name is built on the
    // plain XML name.
    EXPECT_EQ(v.SalvaFattura().nomeFile, "IT01_00001.xml.p7m");
    EXPECT_EQ(v.SalvaPdf().nomeFile, "IT01_00001.xml.pdf");
    EXPECT_EQ(v.SalvaPdf().filtro, "PDF|*.pdf");
}

// Smoke test: a sample invoice through the built-in stylesheet, exported to PDF as
// the "Pdf" command does, and a picture of the rendered page kept beside the build
// (screenshots/fe_view.png) for a person to look at.
TEST(VisualizzatoreFattura, SmokeSampleInvoiceToPdfAndPicture) {
    zel::testing::TempDir d;
    fs::copy_file(CartellaStandard() / "fatturapa/samples/IT01234567890_FPR02.xml", d.Path() / "IT01234567890_FPR02.xml");
    // Declared before the view, which receives its address, so that it is destroyed after it.
    Zel::WkHtmlToX::TIZelWkHtmlToX convertitore(ZEL_PROGRAM_DIR);
    TFEView v((d.Path() / "Res").string(), {}, &convertitore);
    v.Apri(TRZelSdiXmlPath::Create(TEZelSdiXmlType::DocIn, (d.Path() / "IT01234567890_FPR02.xml").string(), ""));
    // With a warning, Pagina could be the raw file, and the PDF and picture below would prove
    // nothing about the stylesheet.
    ASSERT_EQ(v.Avviso, "");
    const fs::path pdf = d.Path() / "IT01234567890_FPR02.pdf";
    v.BitBtnPdfClick(pdf.string());
    EXPECT_EQ(Leggi(pdf).substr(0, 5), "%PDF-");
    fs::create_directories("screenshots");
    // This needs the wkhtmltoimage program installed, and the picture lands under the current
    // working directory.
    auto r = zel::os::Run({"wkhtmltoimage", "--quiet", "--disable-javascript", "--disable-local-file-access",
                           "--width", "1024", v.Pagina, "screenshots/fe_view.png"});
    ASSERT_EQ(r.exitCode, 0) << r.stderrText;
    // A PNG file starts with the byte 0x89, so the letters begin at index 1.
    EXPECT_EQ(Leggi("screenshots/fe_view.png").substr(1, 3), "PNG");
    Zel::WkHtmlToX::ReleaseConverter();
}
