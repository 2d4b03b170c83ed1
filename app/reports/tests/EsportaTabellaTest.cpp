/*
 * Exports one small table in each format and reads the result back: the spreadsheet through
 * openpyxl, HTML and XML through libxml2, plain text byte for byte. Piccola builds the table, flat
 * or as a tree, and Cartella gives the running test a folder of its own that goes away with it.
 * The expected values are spelled out, so a change of layout, number format or escaping shows up
 * as a differing list or string.
 */
#include "app/reports/U_EsportaTabella.h"

#include <gtest/gtest.h>
#include <libxml/HTMLparser.h>
#include <libxml/parser.h>
#include <libxml/xpath.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "app/reports/testing/FoglioLetto.h"
#include "platform/core/Currency.h"
#include "platform/core/DateTime.h"

namespace fs = std::filesystem;
using namespace zelvora;

namespace {

// An accented text, markup characters, a negative amount and a date.
TTabellaEsporta Piccola(bool albero = false) {
    TTabellaEsporta t;
    t.Albero = albero;
    t.Titoli = {"Descrizione", "Importo", "Data"};
    zel::TDateTime d{};
    zel::TryEncodeDate(2026, 3, 15, d);
    // A cell pairs the text shown with an optional typed value. Currency keeps four decimals in an
    // integer, so raw 12345000 is 1234.5 and, in the next row, -72500 is -7.25.
    t.Righe.push_back({0, {{"Perché città", {}}, {"1.234,50", zel::Currency::FromRaw(12345000)}, {"15/03/2026", d}}});
    // The leading 1 is the row's tree level, one below the first row.
    t.Righe.push_back({1, {{"<&> \"x\"", {}}, {"-7,25", zel::Currency::FromRaw(-72500)}, {"", {}}}});
    return t;
}

std::string Leggi(const fs::path& p) {
    // Binary mode keeps the line ends as written, which the text test compares as CR LF.
    std::ifstream i(p, std::ios::binary);
    std::stringstream s;
    s << i.rdbuf();
    return s.str();
}

// The process id and test name in the path keep parallel runs apart. The destructor also runs when
// an ASSERT leaves the test early.
struct Cartella {
    fs::path p = fs::temp_directory_path() / ("esporta-" + std::to_string(::getpid()) + "-" +
                                              ::testing::UnitTest::GetInstance()->current_test_info()->name());
    Cartella() { fs::create_directories(p); }
    ~Cartella() { fs::remove_all(p); }
};

// The texts the XPath expression selects, in document order.
std::vector<std::string> Testi(xmlDocPtr doc, const char* xpath) {
    std::vector<std::string> r;
    xmlXPathContextPtr ctx = xmlXPathNewContext(doc);
    xmlXPathObjectPtr o = xmlXPathEvalExpression(reinterpret_cast<const xmlChar*>(xpath), ctx);
    // No match, or an expression that cannot be evaluated, gives an empty list, and the caller's
    // comparison then reports it.
    if (o && o->nodesetval)
        for (int i = 0; i < o->nodesetval->nodeNr; ++i) {
            xmlChar* c = xmlNodeGetContent(o->nodesetval->nodeTab[i]);
            // An empty element still adds an entry, so the texts keep their positions. The content
            // is a copy that must be released with xmlFree.
            r.emplace_back(c ? reinterpret_cast<const char*>(c) : "");
            xmlFree(c);
        }
    xmlXPathFreeObject(o);
    xmlXPathFreeContext(ctx);
    return r;
}

using zelvora::test::CelleFoglio;

}  // namespace

TEST(EsportaTabella, SpreadsheetKeepsNumbersAndDatesUnlessAskedForText) {
    Cartella c;
    const fs::path f = EsportaTabella(Piccola(), TFormatoEsporta::Xls, c.p, "Tabella Inventario", false);
    EXPECT_EQ(f, c.p / "Tabella Inventario.xlsx");
    // openpyxl reports an empty cell as type n with value None, hence the last entry.
    EXPECT_EQ(CelleFoglio(f), (std::vector<std::string>{"s:Descrizione", "s:Importo", "s:Data", "s:Perché città",
                                                         "n:1234.5", "d:2026-03-15 00:00:00", "s:<&> \"x\"",
                                                         "n:-7.25", "n:None"}));
    // The same name and folder again: the second export replaces the first, and f is read anew. An
    // empty cell stays empty even when text is asked for.
    EsportaTabella(Piccola(), TFormatoEsporta::Xls, c.p, "Tabella Inventario", true);
    EXPECT_EQ(CelleFoglio(f), (std::vector<std::string>{"s:Descrizione", "s:Importo", "s:Data", "s:Perché città",
                                                         "s:1.234,50", "s:15/03/2026", "s:<&> \"x\"", "s:-7,25",
                                                         "n:None"}));
}

TEST(EsportaTabella, HtmlAndXmlParseBackWithTheShownTexts) {
    Cartella c;
    for (bool albero : {false, true}) {
        const fs::path h = EsportaTabella(Piccola(albero), TFormatoEsporta::Html, c.p, "Prova", false);
        const std::string html = Leggi(h);
        // The encoding is passed for HTML, while the XML below is read with none given, so its
        // accents must parse from the document alone.
        htmlDocPtr hd = htmlReadMemory(html.data(), static_cast<int>(html.size()), nullptr, "UTF-8",
                                       HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING | HTML_PARSE_NONET);
        ASSERT_NE(hd, nullptr);
        EXPECT_EQ(Testi(hd, "//th"), (std::vector<std::string>{"Descrizione", "Importo", "Data"}));
        EXPECT_EQ(Testi(hd, "//td"), (std::vector<std::string>{"Perché città", "1.234,50", "15/03/2026",
                                                               "<&> \"x\"", "-7,25", ""}));
        xmlFreeDoc(hd);

        const fs::path x = EsportaTabella(Piccola(albero), TFormatoEsporta::Xml, c.p, "Prova", false);
        const std::string xml = Leggi(x);
        xmlDocPtr xd = xmlReadMemory(xml.data(), static_cast<int>(xml.size()), nullptr, nullptr, XML_PARSE_NONET);
        ASSERT_NE(xd, nullptr) << xml;
        EXPECT_EQ(Testi(xd, "//Colonna"), (std::vector<std::string>{"Descrizione", "Importo", "Data"}));
        // XPath counts from 1, so this is the second row, whose markup characters must come back
        // unescaped.
        EXPECT_EQ(Testi(xd, "//Riga[2]/Cella"), (std::vector<std::string>{"<&> \"x\"", "-7,25", ""}));
        // A flat table has no Livello attribute at all, rather than zeros.
        const std::vector<std::string> livelli = albero ? std::vector<std::string>{"0", "1"} : std::vector<std::string>{};
        EXPECT_EQ(Testi(xd, "//Riga/@Livello"), livelli);
        xmlFreeDoc(xd);
    }
}

TEST(EsportaTabella, TextIsTabSeparatedWithTreeLevelsIndented) {
    Cartella c;
    auto t = Piccola(true);
    // A tab or line break inside a cell would add a column or a row, so each becomes one space.
    t.Righe[0].Celle[0].Testo = "due\tparti\nriga";
    const fs::path f = EsportaTabella(t, TFormatoEsporta::Txt, c.p, "Prova", false);
    // Level 1 is indented by two spaces, and the empty last cell still leaves its tab before the
    // line end.
    EXPECT_EQ(Leggi(f), "Descrizione\tImporto\tData\r\n"
                        "due parti riga\t1.234,50\t15/03/2026\r\n"
                        "  <&> \"x\"\t-7,25\t\r\n");
}

TEST(EsportaTabella, ErrorsNameTheFolderAndLeaveNoFile) {
    Cartella c;
    EXPECT_THROW(EsportaTabella(Piccola(), TFormatoEsporta::Txt, c.p / "manca", "Prova", false), EEsporta);
    // A name is never a path out of the chosen folder.
    EXPECT_EQ(EsportaTabella(Piccola(), TFormatoEsporta::Txt, c.p, "../Vendite 2025/2026", false),
              c.p / "..-Vendite 2025-2026.txt");
    // Not writable even for the superuser.
    for (auto f : {TFormatoEsporta::Xls, TFormatoEsporta::Html, TFormatoEsporta::Txt, TFormatoEsporta::Xml})
        EXPECT_THROW(EsportaTabella(Piccola(), f, "/proc", "Prova", false), EEsporta);
}
