/*
 * Covers the file helpers: picture paths built from codes and names, folder listing, copying and
 * deletion, the search for foreign files, and reading values from electronic invoices. The folder
 * tests work on real files inside a temporary directory, which Scrivi fills together with any
 * parent folders. The invoice tests load XML from memory and address repeated elements by
 * zero-based indexes. Several cases use hostile input, such as paths that climb out of a folder,
 * links that lead elsewhere and documents with a DTD.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "app/core/U_FunzioniFile.h"
#include "platform/core/SysUtils.h"
#include "testing/TempDir.h"

using namespace zelvora;
namespace fs = std::filesystem;

namespace {

void Scrivi(const std::string& percorso, const std::string& testo = "x") {
    fs::create_directories(fs::path(percorso).parent_path());
    // The temporary stream closes at the end of the statement, so the file is complete on disk
    // when the helper returns.
    std::ofstream(percorso) << testo;
}

// The two bodies differ on purpose: the first has two lines, the second has one line with two
// AltriDatiGestionali blocks. A wrong index therefore gives a different count or value. The root
// has a namespace prefix that the query paths leave out.
const char* Fattura = R"XML(<?xml version="1.0" encoding="UTF-8"?>
<p:FatturaElettronica versione="FPR12" xmlns:p="http://ivaservizi.agenziaentrate.gov.it/docs/xsd/fatture/v1.2">
  <FatturaElettronicaHeader>
    <DatiTrasmissione><ProgressivoInvio>00042</ProgressivoInvio></DatiTrasmissione>
  </FatturaElettronicaHeader>
  <FatturaElettronicaBody>
    <DatiGenerali><DatiGeneraliDocumento><Numero>A-1</Numero></DatiGeneraliDocumento></DatiGenerali>
    <DatiBeniServizi>
      <DettaglioLinee><NumeroLinea>1</NumeroLinea><Descrizione>Viti</Descrizione></DettaglioLinee>
      <DettaglioLinee><NumeroLinea>2</NumeroLinea><Descrizione>Dadi</Descrizione></DettaglioLinee>
      <DatiRiepilogo><AliquotaIVA>22.00</AliquotaIVA></DatiRiepilogo>
    </DatiBeniServizi>
  </FatturaElettronicaBody>
  <FatturaElettronicaBody>
    <DatiGenerali><DatiGeneraliDocumento><Numero>A-2</Numero></DatiGeneraliDocumento></DatiGenerali>
    <DatiBeniServizi>
      <DettaglioLinee><NumeroLinea>1</NumeroLinea>
        <AltriDatiGestionali><TipoDato>F24</TipoDato></AltriDatiGestionali>
        <AltriDatiGestionali><TipoDato>X</TipoDato></AltriDatiGestionali>
      </DettaglioLinee>
    </DatiBeniServizi>
  </FatturaElettronicaBody>
</p:FatturaElettronica>)XML";

}  // namespace

TEST(FileImmagini, PrimaEstensioneTrovataOSegnaposto) {
    zel::testing::TempDir dir;
    const std::string bmp = dir.Path().string() + "/";
    // The code is padded with zeros to six characters. With no picture on disk the placeholder
    // path is returned, although that file does not exist either.
    EXPECT_EQ(FileImmagineCodice(bmp, 'P', "12"), bmp + "AP000012_NoFoto.jpg");
    Scrivi(bmp + "AP000012.png");
    Scrivi(bmp + "AP000012.jpg");
    // The order of extensions decides, not the order of creation: jpg wins over the older png, and
    // below gif wins over both.
    EXPECT_EQ(FileImmagineCodice(bmp, 'P', "12"), bmp + "AP000012.jpg");
    Scrivi(bmp + "AP000012.gif");
    EXPECT_EQ(FileImmagineCodice(bmp, 'P', "12"), bmp + "AP000012.gif");
    EXPECT_EQ(FileImmagineCodice(bmp, 'P', "1234567"), bmp + "AP1234567_NoFoto.jpg");
    // Padding comes before the apostrophe is dropped: L'1 becomes 000L'1 and then 000L1, one
    // character short of six. Category names, below, keep their apostrophe and are not padded.
    EXPECT_EQ(FileImmagineCodice(bmp, 'X', "L'1"), bmp + "AX000L1_NoFoto.jpg");
    EXPECT_EQ(FileImmagineNome(bmp, "Viti'Dadi"), bmp + "CATViti'Dadi_NoFoto.jpg");
}

// Codes and category names that try to leave the picture folder stay inside it.
TEST(FileImmagini, NomiDaiDatiRestanoNellaCartella) {
    zel::testing::TempDir dir;
    // The picture folder lies one level down, so that the x.jpg and CATx.jpg created beside it are
    // real targets for a path that climbs out.
    const std::string bmp = dir.File("Img") + "/";
    std::filesystem::create_directories(bmp);
    Scrivi(dir.File("x.jpg"));
    Scrivi(dir.File("CATx.jpg"));
    // With the CAT prefix, the name fuori/x would pass through this link and leave the folder
    // without any dots in it.
    std::filesystem::create_symlink(dir.Path(), bmp + "CATfuori");
    // Compares resolved paths, because a plain text comparison would miss links and dot segments.
    // weakly_canonical also accepts a path whose last part does not exist, and the added slash
    // keeps a sibling such as Img2 from counting as inside.
    const auto dentro = [&](const std::string& p) {
        const auto base = std::filesystem::weakly_canonical(bmp).string();
        const auto r = std::filesystem::weakly_canonical(p).string();
        return r.rfind(base + "/", 0) == 0;
    };
    for (const std::string codice : {"../x", "../../x", "../../../../etc/passwd", "/etc/passwd", "..\\..\\x"}) {
        const std::string p = FileImmagineCodice(bmp, 'P', codice);
        EXPECT_TRUE(dentro(p)) << codice << " -> " << p;
    }
    for (const std::string nome : {"../x", "/../x", "a/../../x", "fuori/x", "..\\x"}) {
        const std::string p = FileImmagineNome(bmp, nome);
        EXPECT_TRUE(dentro(p)) << nome << " -> " << p;
    }
    EXPECT_EQ(FileImmagineNome(bmp, "/../x"), bmp + "_NoFoto.jpg");
    // Padding turns ../x into 00../x, so the path runs through an ordinary folder name, AP00..,
    // and not through a parent reference.
    EXPECT_EQ(FileImmagineCodice(bmp, 'P', "../x"), bmp + "AP00../x_NoFoto.jpg");
}

TEST(Cartelle, ElencoScrivibileCancellaCopia) {
    zel::testing::TempDir dir;
    const std::string c = dir.File("az");
    Scrivi(c + "/uno.xml");
    Scrivi(c + "/DUE.XML");
    Scrivi(c + "/sotto.xml/dentro.txt");
    std::vector<std::string> lista{"vecchio"};
    // The earlier entry disappears, the mask ignores case, and the folder called sotto.xml is left
    // out although its name matches. The sort is needed because directory order is not fixed.
    ElencoFile(c, lista, "*.xml", false);
    std::sort(lista.begin(), lista.end());
    EXPECT_EQ(lista, (std::vector<std::string>{"DUE.XML", "uno.xml"}));
    // Called with true on a missing folder, it leaves the two names already in the list.
    ElencoFile(c + "/manca", lista, "*", true);
    EXPECT_EQ(lista.size(), 2u);

    EXPECT_TRUE(CartellaScrivibile(c));
    EXPECT_FALSE(fs::exists(c + "/chk.tmp"));
    Scrivi(c + "/chk.tmp");
    // The check creates and removes its own chk.tmp, so a file of that name already in place makes
    // it answer false.
    EXPECT_FALSE(CartellaScrivibile(c));
    EXPECT_FALSE(CartellaScrivibile(dir.File("non-esiste")));

    const std::string copia = dir.File("copia");
    // An older file waits in the target to show that the copy replaces it without asking.
    Scrivi(copia + "/uno.xml", "vecchio");
    EXPECT_TRUE(CopiaCartellaSenzaConferma(c, copia));
    EXPECT_TRUE(fs::exists(copia + "/sotto.xml/dentro.txt"));
    std::ifstream in(copia + "/uno.xml");
    std::string testo;
    in >> testo;
    EXPECT_EQ(testo, "x");
    std::string errore;
    // A missing source gives false and a filled error text instead of an exception.
    EXPECT_FALSE(CopiaCartella(dir.File("non-esiste"), copia, &errore));
    EXPECT_FALSE(errore.empty());

    // A link to a folder outside is removed, never followed.
    const std::string fuori = dir.File("fuori");
    Scrivi(fuori + "/prezioso.txt");
    fs::create_directory_symlink(fuori, c + "/collegamento");
    CancellaCartella(c);
    EXPECT_FALSE(fs::exists(c));
    EXPECT_TRUE(fs::exists(fuori + "/prezioso.txt"));
    CancellaCartella(c);  // nothing left: nothing happens
    EXPECT_TRUE(DllPresente("libc.so.6"));
    EXPECT_FALSE(DllPresente("libnonesiste-zelvora.so"));
    // The trailing slash lets callers append a file name directly.
    EXPECT_EQ(CartellaTemporanea().back(), '/');
}

TEST(Cartelle, FileEstraneiConNomiLunghi) {
    zel::testing::TempDir dir;
    const std::string az = dir.Path().string() + "/Az1";
    Scrivi(az + "/Help.txt");
    Scrivi(az + "/Dati/Help_Restore.txt");
    Scrivi(az + "/.nascosta/Help_Restore.txt");
    Scrivi(az + "/Img/programma_lungo.exe");
    std::vector<std::string> avvisi;
    auto avviso = [&](const std::string& t) { avvisi.push_back(t); };
    // Three files in the tree match the mask by name, one of them in a hidden folder, yet the
    // result is 1, so it is not a plain count of matches.
    EXPECT_EQ(CercaFileEstranei(az, "Help*.txt", "Az1", avviso), 1);
    EXPECT_EQ(avvisi[0], "Controllare con antivirus, nella cartella Az1 sono presenti dei file estranei.");
    EXPECT_EQ(ControllaFileEstranei(dir.Path().string(), "Az1", avviso), 2);
}

TEST(XmlFattura, ValoriEConteggiPerCorpoERipetizione) {
    const auto xml = TXmlFattura::Carica(Fattura);
    const std::string numero = "//FatturaElettronica/FatturaElettronicaBody/DatiGenerali/DatiGeneraliDocumento/Numero";
    // The three numbers select the body, the line within it and the block within the line. An
    // index past the end gives an empty string, as with body 2 below.
    EXPECT_EQ(LeggiValoreXmlFattura(xml, numero, 0, 0, 0), "A-1");
    EXPECT_EQ(LeggiValoreXmlFattura(xml, numero, 1, 0, 0), "A-2");
    EXPECT_EQ(LeggiValoreXmlFattura(xml, numero, 2, 0, 0), "");
    // The header occurs once, outside the bodies, so the body index of 5 has no effect on it.
    EXPECT_EQ(LeggiValoreXmlFattura(
                  xml, "//FatturaElettronica/FatturaElettronicaHeader/DatiTrasmissione/ProgressivoInvio", 5, 0, 0),
              "00042");

    const std::string linee = "//FatturaElettronica/FatturaElettronicaBody/DatiBeniServizi/DettaglioLinee";
    // The index of the last element in the path is not applied when counting, so all the lines of
    // the body are counted.
    EXPECT_EQ(ContaNodiXmlFattura(xml, linee, 0, 0, 0), 2);
    EXPECT_EQ(ContaNodiXmlFattura(xml, linee, 1, 0, 0), 1);
    // The body is the exception: its index selects one body even at the end of the path, which
    // gives 1 and not 2.
    EXPECT_EQ(ContaNodiXmlFattura(xml, "//FatturaElettronica/FatturaElettronicaBody", 1, 0, 0), 1);
    EXPECT_EQ(ContaNodiXmlFattura(xml, "//FatturaElettronica/FatturaElettronicaBody/DatiBeniServizi", 0, 0, 0), 1);
    EXPECT_EQ(LeggiValoreXmlFattura(xml, linee + "/Descrizione", 0, 1, 0), "Dadi");
    // Past the last repetition: nothing, not the element that follows.
    EXPECT_EQ(LeggiValoreXmlFattura(xml, linee + "/Descrizione", 0, 2, 0), "");
    const std::string altri = linee + "/AltriDatiGestionali";
    EXPECT_EQ(ContaNodiXmlFattura(xml, altri, 1, 0, 0), 2);
    EXPECT_EQ(LeggiValoreXmlFattura(xml, altri + "/TipoDato", 1, 0, 1), "X");
    // The third index narrows the count to the second block, which holds a single TipoDato.
    EXPECT_EQ(ContaNodiXmlFattura(xml, altri + "/TipoDato", 1, 0, 1), 1);
    EXPECT_EQ(ContaNodiXmlFattura(xml, "//AltraRadice/FatturaElettronicaBody", 0, 0, 0), 0);
    EXPECT_THROW(TXmlFattura::Carica("<non chiuso>"), zel::SysUtils::EArgumentException);
}

// A document with a DTD is refused whole: external entities would read local
// files, internal ones blow an 80 KB file up into hundreds of megabytes.
TEST(XmlFattura, DocumentoConDtdRifiutato) {
    zel::testing::TempDir dir;
    const std::string segreto = dir.File("segreto.txt");
    Scrivi(segreto, "SEGRETO");
    // Each entity repeats the previous one ten times, so nine levels over 1000 characters would
    // expand to 1000 * 10^9 characters.
    std::string bomba = "<?xml version=\"1.0\"?>\n<!DOCTYPE F [<!ENTITY e0 \"" + std::string(1000, 'x') + "\">";
    for (int i = 1; i <= 9; ++i) {
        bomba += "<!ENTITY e" + std::to_string(i) + " \"";
        for (int k = 0; k < 10; ++k) bomba += "&e" + std::to_string(i - 1) + ";";
        bomba += "\">";
    }
    bomba += "]>\n<F><B><N>&e9;</N></B></F>";
    for (const std::string& xml :
         {"<?xml version=\"1.0\"?>\n<!DOCTYPE F [<!ENTITY s SYSTEM \"file://" + segreto +
              "\">]>\n<F><B><N>&s;</N></B></F>",
          bomba}) {
        try {
            const auto doc = TXmlFattura::Carica(xml);
            // If a document were accepted, cutting the value to 40 characters keeps the expanded
            // text out of the test log.
            ADD_FAILURE() << "accettato: " << LeggiValoreXmlFattura(doc, "//F/B/N", 0, 0, 0).substr(0, 40);
        } catch (const zel::SysUtils::EArgumentException& e) {
            // The message must name the DTD, which proves that the refusal has that cause and is
            // not some other parse error. It must not carry the contents of the referenced file
            // either.
            EXPECT_NE(std::string(e.what()).find("DTD"), std::string::npos) << e.what();
            EXPECT_EQ(std::string(e.what()).find("SEGRETO"), std::string::npos);
        }
    }
}
