/*
 * Checks the report path from XML to paper: a template is loaded, Fill runs it over datasets or a
 * query callback into a PreparedReport, and that is inspected directly, drawn to an image or
 * written as a PDF. PDF text and page counts are read back through pdftotext and pdfinfo, so both
 * programs must be installed. Image checks convert millimetres to pixels and look at colours.
 * Other tests edit, save and reload templates, or expect ReportError. Datasets supplied by name
 * are handed to Fill by address, so they have to outlive the call.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/os/Process.h"
#include "platform/report/Engine.h"
#include "platform/report/Output.h"
#include "testing/TempDir.h"

using namespace zel;
using namespace zel::report;

namespace {

// The last "-" sends the text to standard output, and -layout keeps what is printed on one row on
// one text line, so a test can look for a label and its amount as a single string.
std::string PdfText(const std::string& pdf) {
    auto r = os::Run({"pdftotext", "-layout", pdf, "-"});
    EXPECT_EQ(r.exitCode, 0) << r.stderrText;
    return r.stdoutText;
}

// Takes the number after the six characters of "Pages:"; stoi skips the blanks before it. Without
// that line the result is -1, which no expected count equals, so a failed pdfinfo shows up as a
// wrong count.
int PdfPages(const std::string& pdf) {
    auto r = os::Run({"pdfinfo", pdf});
    auto p = r.stdoutText.find("Pages:");
    return p == std::string::npos ? -1 : std::stoi(r.stdoutText.substr(p + 6));
}

// The raw string needs its X delimiter: the result's value contains )" and would end a plain one.
// No dataset is declared in the XML, so the tests that fill it add the Righe definition with its
// link to Doc themselves.
const char* kTemplate = R"X(<?xml version="1.0"?>
<report name="Prova" author="Zelvora">
  <page width="210" height="297" left="10" top="10" right="10" bottom="10"/>
  <variable name="Ragione sociale" value="'Figli d''Italia'"/>
  <variable name="Titolo" value="'Documento ' + 'di prova'"/>
  <band kind="pageheader" height="10">
    <text x="0" y="0" w="120" h="8" size="12" bold="1">[Ragione sociale] - [Titolo]</text>
  </band>
  <data name="Doc" dataset="Doc" height="10">
    <text x="0" y="0" w="120" h="6">Documento n. [Doc.NUMERO]</text>
    <data name="Righe" dataset="Righe" height="6">
      <group condition="Righe.ALIQUOTA">
        <header height="6"><text x="0" y="0" w="100" h="6">Aliquota [Righe.ALIQUOTA]%</text></header>
        <footer height="6"><text x="0" y="0" w="100" h="6">Totale aliquota [FormatFloat('#,##0.00', SUM(Righe.IMPORTO))]</text></footer>
      </group>
      <text x="5" y="0" w="80" h="6">[Righe.DESCRIZIONE]</text>
      <text x="90" y="0" w="40" h="6" align="right">[FormatFloat('#,##0.00', Righe.IMPORTO)]</text>
    </data>
    <footer height="8"><text x="0" y="0" w="150" h="6">Totale documenti [FormatFloat('#,##0.00', SUM(Righe.IMPORTO))]</text></footer>
  </data>
  <band kind="pagefooter" height="8">
    <text x="0" y="0" w="150" h="6">Pagina [Page] di [TotalPages]</text>
  </band>
  <result name="Totale" value="SUM(Righe.IMPORTO)"/>
</report>)X";

// ID and ID_DOC are the two ends of the link "ID_DOC=ID" used by the tests. Both datasets start
// with columns and no rows; a test loads just the rows it needs.
struct Data {
    db::Dataset doc = db::Dataset::CreateInMemory({{"ID", db::FieldType::Integer}, {"NUMERO", db::FieldType::Integer}});
    db::Dataset righe = db::Dataset::CreateInMemory({{"ID_DOC", db::FieldType::Integer},
                                                     {"ALIQUOTA", db::FieldType::Integer},
                                                     {"DESCRIZIONE", db::FieldType::String},
                                                     {"IMPORTO", db::FieldType::Numeric, 0, 2}});
};

// "prova.zrp" only names the template in messages; no such file is read. The shared pointer goes
// into FillInput while the test keeps its own, so the template can still be altered after loading.
std::shared_ptr<Template> Load(const std::string& xml) {
    return std::make_shared<Template>(LoadTemplate(xml, "prova.zrp"));
}

}  // namespace

// Master, detail, groups, totals, page numbers, variables with quotes: the PDF's text
// holds the lines in order and the totals add up to the cent.
TEST(ReportEngine, MasterDetailGroupAndTotalsReachThePdf) {
    auto t = Load(kTemplate);
    // The empty sql makes Righe a dataset supplied by the caller. The link keeps the rows whose
    // ID_DOC equals the ID of the current Doc row: three for document 12 (ID 1), one for document
    // 13 (ID 2).
    t->datasets.push_back({"Righe", "", "Doc", "ID_DOC=ID"});
    Data d;
    d.doc.LoadRow({1, 12});
    d.doc.LoadRow({2, 13});
    // The two rows at 22 are adjacent and form one group, 10.10 + 0.20 = 10.30; the change to 4
    // closes it and opens the next.
    d.righe.LoadRow({1, 22, "Viti", Currency::Parse("10.10")});
    d.righe.LoadRow({1, 22, "Bulloni", Currency::Parse("0.20")});
    d.righe.LoadRow({1, 4, "Pane", Currency::Parse("1234.5")});
    d.righe.LoadRow({2, 10, "Servizio", Currency::Parse("0.01")});
    FillInput in;
    in.report = t;
    in.datasets = {{"Doc", &d.doc}, {"Righe", &d.righe}};
    PreparedReport p = Fill(in);
    // 10.10 + 0.20 + 1234.50 + 0.01 = 1244.81, so the result has to sum the rows of both documents
    // and not just those of the last one.
    EXPECT_EQ(p.results["Totale"].ToNum(), Currency::Parse("1244.81"));

    zel::testing::TempDir dir;
    std::string pdf = (dir.Path() / "prova.pdf").string();
    WritePdf(p, pdf);
    EXPECT_EQ(PdfPages(pdf), 1);
    std::string text = PdfText(pdf);
    // Amounts are expected with a comma for decimals and a point for thousands, although the mask
    // is written '#,##0.00': the signs in the mask mark positions, not the characters printed.
    for (const char* line : {"Figli d'Italia - Documento di prova", "Documento n. 12", "Aliquota 22%", "Viti", "10,10",
                             "Totale aliquota 10,30", "Aliquota 4%", "1.234,50", "Totale aliquota 1.234,50",
                             "Documento n. 13", "Totale aliquota 0,01", "Totale documenti 1.244,81", "Pagina 1 di 1"})
        EXPECT_NE(text.find(line), std::string::npos) << line << "\n" << text;
    // The loop above has already proved both texts present. That matters here, because find
    // returns the largest possible value for a missing text, and a lost "Aliquota 4%" would pass
    // this comparison.
    EXPECT_LT(text.find("Totale aliquota 10,30"), text.find("Aliquota 4%"));
    // The doubled apostrophe belongs to the expression's syntax; once the variable is evaluated a
    // single one must remain.
    EXPECT_EQ(text.find("Figli d''Italia"), std::string::npos);
}

// Rows that do not fit go to further pages, each with its header and footer.
TEST(ReportEngine, LongListsBreakIntoPagesWithHeaderAndFooter) {
    auto t = Load(kTemplate);
    t->datasets.push_back({"Righe", "", "Doc", "ID_DOC=ID"});
    Data d;
    d.doc.LoadRow({1, 12});
    // The page leaves 297 - 20 = 277 mm, less 10 for the page header and 8 for the page footer:
    // 259 mm. The rows take 600 mm and the other bands 30, which is more than two pages hold and
    // less than three.
    for (int i = 0; i < 100; ++i) d.righe.LoadRow({1, 22, "Riga " + std::to_string(i), Currency::FromInt(1)});
    FillInput in;
    in.report = t;
    in.datasets = {{"Doc", &d.doc}, {"Righe", &d.righe}};
    PreparedReport p = Fill(in);
    ASSERT_EQ(p.pages.size(), 3u);
    zel::testing::TempDir dir;
    std::string pdf = (dir.Path() / "lungo.pdf").string();
    WritePdf(p, pdf);
    EXPECT_EQ(PdfPages(pdf), 3);
    std::string text = PdfText(pdf);
    EXPECT_NE(text.find("Pagina 3 di 3"), std::string::npos);
    EXPECT_NE(text.find("Riga 99"), std::string::npos);
    EXPECT_NE(text.find("Totale documenti 100,00"), std::string::npos);
    // every page starts with the page header
    std::size_t n = 0;
    // The variable appears only in the page header band, so counting its occurrences in the text
    // counts the headers printed.
    for (std::size_t at = text.find("Figli d'Italia"); at != std::string::npos; at = text.find("Figli d'Italia", at + 1)) ++n;
    EXPECT_EQ(n, 3u);
    QImage img = RenderPage(p, 0, 50);
    EXPECT_FALSE(img.isNull());
}

// Barcodes are drawn as bars; a value the symbology cannot carry says so on the page.
TEST(ReportEngine, BarcodesDrawBarsOrTheReason) {
    // The first value is an expression that yields ART0042. The second is plain text without
    // brackets, and EAN-13 carries digits only, so ABC cannot be encoded.
    auto t = Load(R"X(<report><page width="100" height="60" left="0" top="0" right="0" bottom="0"/>
      <band kind="title" height="40">
        <barcode x="10" y="5" w="60" h="15" type="code128">['ART' + '0042']</barcode>
        <barcode x="10" y="25" w="60" h="10" type="ean13">ABC</barcode>
      </band></report>)X");
    FillInput in;
    in.report = t;
    PreparedReport p = Fill(in);
    QImage img = RenderPage(p, 0, 100);
    // Pixels per millimetre at 100 dots per inch. The page has no margins, so object coordinates
    // convert straight to image coordinates.
    const double px = 100 / 25.4;
    int neri = 0;
    // Scans one pixel row at 12 mm, inside the first barcode (5 to 20 mm), across its width from
    // 10 to 70 mm. That is 236 columns, of which the bars must darken more than 40.
    for (int x = static_cast<int>(10 * px); x < static_cast<int>(70 * px); ++x)
        if (qGray(img.pixel(x, static_cast<int>(12 * px))) < 100) ++neri;
    EXPECT_GT(neri, 40);  // many dark columns across the bars
    zel::testing::TempDir dir;
    std::string pdf = (dir.Path() / "b.pdf").string();
    WritePdf(p, pdf);
    // The reason is looked for in the PDF's text, so it must be drawn as text in place of the
    // bars, and it must quote the refused value.
    EXPECT_NE(PdfText(pdf).find("Codice a barre non valido: ABC"), std::string::npos) << PdfText(pdf);
}

// A queue that refuses the job is an error, never a silent success.
TEST(ReportEngine, PrintingToAMissingQueueFails) {
    zel::testing::TempDir dir;
    std::string pdf = (dir.Path() / "x.pdf").string();
    PreparedReport p;
    // One blank page gives a real PDF to send, which leaves the unknown queue as the reason for
    // the error.
    p.pages.emplace_back();
    WritePdf(p, pdf);
    EXPECT_THROW(PrintPdf(pdf, "coda-inesistente", 1), ReportError);
}

TEST(ReportEngine, FaultsAreClearErrors) {
    // Refused while loading: a data band that names no dataset, a document type declaration with
    // an entity, and a root element other than report.
    EXPECT_THROW(LoadTemplate("<report><data height='3'/></report>", "x"), ReportError);
    EXPECT_THROW(LoadTemplate("<!DOCTYPE x [<!ENTITY a 'b'>]><report/>", "x"), ReportError);
    EXPECT_THROW(LoadTemplate("<nonreport/>", "x"), ReportError);
    // This one loads, because the expression is well formed. Whether Doc has a field NOPE is known
    // only when Fill evaluates it against the dataset, which is why a row is loaded below.
    auto t = Load(R"X(<report><data dataset="Doc" height="5"><text>[Doc.NOPE]</text></data></report>)X");
    Data d;
    d.doc.LoadRow({1, 1});
    FillInput in;
    in.report = t;
    in.datasets = {{"Doc", &d.doc}};
    EXPECT_THROW(Fill(in), ReportError);
    in.datasets.clear();
    EXPECT_THROW(Fill(in), ReportError);  // dataset not supplied
    EXPECT_THROW(Expr::Parse("1 +"), ReportError);
}

// Queries take their parameters from the variables and the master row, bound, never pasted.
TEST(ReportEngine, QueriesGetBoundParameters) {
    auto t = Load(R"X(<report>
      <variable name="CLIENTE" value="'O''Brien'"/>
      <dataset name="A" sql="SELECT * FROM A WHERE NOME = :CLIENTE"/>
      <dataset name="B" master="A" sql="SELECT * FROM B WHERE ID_A = :ID"/>
      <data dataset="A" height="5"><text w="50" h="5">[A.ID]</text>
        <data dataset="B" height="5"><text w="50" h="5">[B.X]</text></data></data>
    </report>)X");
    std::vector<std::pair<std::string, db::Params>> calls;
    FillInput in;
    in.report = t;
    // Stands in for the database: it records each statement with its parameters and answers by the
    // table named in it. B's statement mentions ID_A but not "FROM A", so the test tells the two
    // apart.
    in.query = [&](const std::string& sql, const db::Params& params) {
        calls.emplace_back(sql, params);
        if (sql.find("FROM A") != std::string::npos) {
            db::Dataset a = db::Dataset::CreateInMemory({{"ID", db::FieldType::Integer}});
            a.LoadRow({7});
            return a;
        }
        db::Dataset b = db::Dataset::CreateInMemory({{"X", db::FieldType::String}});
        b.LoadRow({"x"});
        return b;
    };
    Fill(in);
    // A has a single row, so B is queried once, after A. The order matters for the indexes below.
    ASSERT_EQ(calls.size(), 2u);
    // The variable is evaluated before it is bound: the literal 'O''Brien' arrives as O'Brien,
    // with one apostrophe.
    EXPECT_EQ(calls[0].second.at(0).second, db::Value("O'Brien"));
    // :ID is no variable of this template; its value 7 comes from the row of A being printed.
    EXPECT_EQ(calls[1].second.at(0).second, db::Value(7));
}

TEST(ReportEngine, PicturesBecomeJpegWithTransparencyOnWhite) {
    zel::testing::TempDir dir;
    const std::string png = (dir.Path() / "logo.png").string(), jpg = (dir.Path() / "LogoAZ.jpg").string();
    QImage img(16, 16, QImage::Format_ARGB32);
    // Everything starts transparent, then the upper left 8 by 8 quarter becomes opaque blue. JPEG
    // has no alpha channel, so the rest must be given a colour on conversion.
    img.fill(Qt::transparent);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) img.setPixel(x, y, qRgba(0, 0, 255, 255));
    ASSERT_TRUE(img.save(QString::fromStdString(png), "PNG"));
    zel::report::SaveAsJpeg(png, jpg);
    QImage out(QString::fromStdString(jpg));
    ASSERT_FALSE(out.isNull());
    EXPECT_EQ(out.size(), QSize(16, 16));
    // Pixel 12,12 lies in the transparent part and 3,3 in the blue one. The limits leave some
    // slack because JPEG compression shifts colours slightly.
    EXPECT_GT(qRed(out.pixel(12, 12)), 240) << "a transparent corner prints as paper";
    EXPECT_GT(qBlue(out.pixel(3, 3)), 200);
    EXPECT_LT(qRed(out.pixel(3, 3)), 60);

    // Not a picture: an error, and the old file untouched.
    std::ofstream(dir.Path() / "falso.bmp") << "testo";
    EXPECT_THROW(zel::report::SaveAsJpeg((dir.Path() / "falso.bmp").string(), jpg), zel::report::ReportError);
    // The good picture from the first call must still open after the failed one, and no partial
    // file may stay beside it.
    EXPECT_FALSE(QImage(QString::fromStdString(jpg)).isNull());
    EXPECT_FALSE(std::filesystem::exists(jpg + ".part"));
}

// The designer's edits: a group goes when its last band goes, a data band takes
// its details with it, objects are found in any band, new names are free.
TEST(ReportTemplate, BandsAndObjectsAreRemovedWhereverTheyAre) {
    auto t = Load(kTemplate);
    // A reference into the template, valid only until the band is removed near the end of the
    // test; nothing may use it after that.
    DataBand& righe = *t->data[0]->details[0];
    EXPECT_EQ(t->OwnerOf(righe.groups[0].header.get()), &righe);
    EXPECT_EQ(t->OwnerOf(&t->pageBands[0]), nullptr);

    EXPECT_TRUE(t->RemoveBand(righe.groups[0].header.get()));
    ASSERT_EQ(righe.groups.size(), 1u);  // its footer still breaks and totals
    EXPECT_TRUE(t->RemoveBand(righe.groups[0].footer.get()));
    EXPECT_TRUE(righe.groups.empty());

    const ReportObject* descrizione = &righe.band.objects[0];
    EXPECT_TRUE(t->RemoveObject(descrizione));
    // The following object has moved down to index 0, so the amount is now first. The descrizione
    // pointer no longer stands for the removed text.
    EXPECT_EQ(righe.band.objects[0].text, "[FormatFloat('#,##0.00', Righe.IMPORTO)]");
    Band estranea;
    EXPECT_FALSE(t->RemoveBand(&estranea));
    // The object exists, but in a band outside the template, so the search must fail rather than
    // remove something else.
    EXPECT_FALSE(t->RemoveObject(&estranea.objects.emplace_back()));

    righe.band.objects[0].name = "Testo1";
    // Testo1 is taken, so the first free number is 2. Once the band holding it is removed, the
    // same call gives Testo1 again: names are looked up in the current objects, not counted.
    EXPECT_EQ(t->FreeObjectName("Testo"), "Testo2");
    EXPECT_TRUE(t->RemoveBand(&righe.band));
    EXPECT_TRUE(t->data[0]->details.empty());
    EXPECT_EQ(t->FreeObjectName("Testo"), "Testo1");

    // What is left still saves and loads.
    auto ripreso = LoadTemplate(SaveTemplate(*t), "ripreso.zrp");
    EXPECT_TRUE(ripreso.data[0]->details.empty());
    // The footer belongs to the Doc band, so it must survive the removal of the detail inside that
    // band.
    ASSERT_NE(ripreso.data[0]->footer, nullptr);
}

// A fill tells the fields of every dataset it used (the designer offers them).
TEST(ReportEngine, FillListsTheFieldsOfItsDatasets) {
    // Righe has no rows here, yet its fields must be listed: the names come from the dataset's
    // columns, in their order, and not from printed rows.
    auto t = Load(kTemplate);
    t->datasets.push_back({"Righe", "", "Doc", "ID_DOC=ID"});
    Data d;
    d.doc.LoadRow({1, 12});
    FillInput in;
    in.report = t;
    in.datasets = {{"Doc", &d.doc}, {"Righe", &d.righe}};
    PreparedReport p = Fill(in);
    EXPECT_EQ(p.fields["Doc"], (std::vector<std::string>{"ID", "NUMERO"}));
    EXPECT_EQ(p.fields["Righe"], (std::vector<std::string>{"ID_DOC", "ALIQUOTA", "DESCRIZIONE", "IMPORTO"}));
}

// Labels side by side: a band with columns fills a line left to right before the
// next, breaks pages only between lines, and a footer starts below the last line;
// the columns survive a save and reload.
TEST(ReportEngine, ColumnsPlaceRowsSideBySide) {
    auto t = Load(R"X(<report><page width="100" height="40" left="5" top="5" right="5" bottom="5"/>
  <data name="E" dataset="E" height="10" columns="3" columnwidth="30">
    <text x="1" y="1" w="28" h="5">[E.N]</text>
    <footer height="5"><text x="0" y="0" w="90" h="5">Fine</text></footer>
  </data></report>)X");
    // The filled template is the reloaded one, so a column setting lost in saving would show in
    // the positions below too.
    t = std::make_shared<Template>(LoadTemplate(SaveTemplate(*t), "rilettura.zrp"));
    ASSERT_EQ(t->data.front()->columns, 3);
    db::Dataset e = db::Dataset::CreateInMemory({{"N", db::FieldType::Integer}});
    for (int i = 1; i <= 11; ++i) e.LoadRow({i});
    FillInput in;
    in.report = t;
    in.datasets = {{"E", &e}};
    PreparedReport p = Fill(in);
    // 30 mm of room: three lines of three on the first page, the rest and the footer on the second.
    ASSERT_EQ(p.pages.size(), 2u);
    // Finds the first item with exactly this text on any page and gives its position in
    // millimetres. The -1,-1 for a missing text matches no expected position.
    auto at = [&](const std::string& text) {
        for (const auto& pg : p.pages)
            for (const auto& it : pg.items)
                if (it.text == text) return std::pair<double, double>{it.x, it.y};
        return std::pair<double, double>{-1, -1};
    };
    // Positions are from the page's corner: margin 5 plus the text's offset 1 gives 6, and each
    // column adds 30, hence 36 and 66. Row 4 opens the second line, 10 mm lower, at 16.
    EXPECT_EQ(at("1"), (std::pair<double, double>{6, 6}));
    EXPECT_EQ(at("2"), (std::pair<double, double>{36, 6}));
    EXPECT_EQ(at("3"), (std::pair<double, double>{66, 6}));
    EXPECT_EQ(at("4"), (std::pair<double, double>{6, 16}));
    // Nine labels fill the first page, so 10 and 11 start again at the top of the second. The
    // footer clears their line: 5 + 10 = 15.
    EXPECT_EQ(at("10"), (std::pair<double, double>{6, 6}));
    EXPECT_EQ(at("11"), (std::pair<double, double>{36, 6}));
    EXPECT_EQ(at("Fine"), (std::pair<double, double>{5, 15}));
    EXPECT_EQ(p.pages[1].items.size(), 3u);
    EXPECT_THROW(LoadTemplate(R"(<report><data dataset="E" columns="0"/></report>)", "x.zrp"), ReportError);
}

namespace {

// The bars are pure red so that a pixel scan can tell them from labels, lines and paper.
const char* kChart = R"X(<?xml version="1.0"?>
<report name="Grafico">
  <page width="210" height="297" left="10" top="10" right="10" bottom="10"/>
  <band kind="summary" height="80">
    <chart name="Venduto" x="0" y="0" w="120" h="80" dataset="Righe" category="Righe.DESCRIZIONE"
           value="Righe.IMPORTO" color="#ff0000">Venduto per [Righe.DESCRIZIONE]</chart>
  </band>
</report>)X";

// The red pixels of a chart's bar in the column through its middle: first row and count.
std::pair<int, int> RedRun(const QImage& img, int x) {
    int first = -1, n = 0;
    for (int y = 0; y < img.height(); ++y) {
        QRgb c = img.pixel(x, y);
        if (qRed(c) > 200 && qGreen(c) < 80 && qBlue(c) < 80) {
            if (first < 0) first = y;
            ++n;
        }
    }
    return {first, n};
}

}  // namespace

// One bar per row in the dataset's order, heights in proportion to the values, a
// negative value hanging below the zero line; `top` keeps the first rows only.
TEST(ReportEngine, ChartsDrawProportionalBars) {
    auto t = Load(kChart);
    Data d;
    // Four values chosen for easy ratios: against the tallest bar, 40, the others are a quarter, a
    // half and, below zero, a half.
    d.righe.LoadRow({1, 22, "Viti", Currency::Parse("10")});
    d.righe.LoadRow({1, 22, "Bulloni", Currency::Parse("20")});
    d.righe.LoadRow({1, 22, "Dadi", Currency::Parse("40")});
    d.righe.LoadRow({1, 22, "Resi", Currency::Parse("-20")});
    FillInput in;
    in.report = t;
    in.datasets["Righe"] = &d.righe;
    PreparedReport p = Fill(in);
    ASSERT_EQ(p.pages.size(), 1u);
    const PlacedItem& chart = p.pages[0].items.at(0);
    ASSERT_EQ(chart.bars.size(), 4u);
    EXPECT_EQ(chart.bars[0].first, "Viti");
    EXPECT_DOUBLE_EQ(chart.bars[3].second, -20);

    const double px = 200 / 25.4;
    QImage img = RenderPage(p, 0, 200);
    std::vector<std::pair<int, int>> runs;
    // Four bars share 120 mm, so each has a slot of 30 with its middle at 15. With the left margin
    // of 10 the scans fall at 25, 55, 85 and 115 mm.
    for (int i = 0; i < 4; ++i) runs.push_back(RedRun(img, static_cast<int>((10 + 15 + 30 * i) * px)));
    // Makes sure the tallest bar is really there before its height is used as the divisor, and
    // large enough for the 0.02 tolerance to mean something.
    ASSERT_GT(runs[2].second, 100);
    const double tallest = runs[2].second;
    EXPECT_NEAR(runs[0].second / tallest, 0.25, 0.02);
    EXPECT_NEAR(runs[1].second / tallest, 0.5, 0.02);
    EXPECT_NEAR(runs[3].second / tallest, 0.5, 0.02);
    // Positive bars stand on the zero line, the negative one starts there.
    EXPECT_NEAR(runs[0].first + runs[0].second, runs[2].first + runs[2].second, 1);
    // The negative bar must begin where the tallest one ends; one pixel is allowed for rounding.
    EXPECT_GE(runs[3].first, runs[2].first + runs[2].second - 1);
    // Between the bars there is paper.
    EXPECT_EQ(RedRun(img, static_cast<int>((10 + 30) * px)).second, 0);

    zel::testing::TempDir dir;
    std::string pdf = dir.File("grafico.pdf");
    WritePdf(p, pdf);
    std::string text = PdfText(pdf);
    // The title's field is taken from the first row, so it reads Viti.
    EXPECT_NE(text.find("Venduto per Viti"), std::string::npos) << text;
    EXPECT_NE(text.find("Bulloni"), std::string::npos) << text;

    Band& summary = t->pageBands.front();
    // The template is shared with the FillInput, so the new limit applies to the next Fill without
    // loading again. The same dataset must also be readable a second time.
    summary.objects.front().maxBars = 2;
    PreparedReport due = Fill(in);
    EXPECT_EQ(due.pages[0].items.at(0).bars.size(), 2u);
}

// A chart keeps its dataset, fields, limit and colour through save and load; one
// without dataset or value, or with a bad expression, is refused on load.
TEST(ReportTemplate, ChartsRoundTripAndBadOnesAreRefused) {
    Template t = LoadTemplate(kChart, "grafico.zrp");
    // The XML has no top attribute, so the limit is set in memory; finding 15 after reloading
    // proves that saving writes it.
    t.pageBands.front().objects.front().maxBars = 15;
    Template back = LoadTemplate(SaveTemplate(t), "grafico.zrp");
    const ReportObject& o = back.pageBands.at(0).objects.at(0);
    EXPECT_EQ(o.kind, ReportObject::Kind::Chart);
    EXPECT_EQ(o.name, "Venduto");
    EXPECT_EQ(o.dataset, "Righe");
    EXPECT_EQ(o.category, "Righe.DESCRIZIONE");
    EXPECT_EQ(o.value, "Righe.IMPORTO");
    EXPECT_EQ(o.maxBars, 15);
    EXPECT_EQ(o.color, "#ff0000");
    EXPECT_EQ(o.text, "Venduto per [Righe.DESCRIZIONE]");
    EXPECT_DOUBLE_EQ(o.w, 120);
    EXPECT_DOUBLE_EQ(o.h, 80);

    std::string bad = kChart;
    // Each pair turns the valid chart into one with a single fault: no dataset, no value, an
    // unfinished expression, a negative limit. Every round starts from a fresh copy, so the faults
    // do not add up.
    for (const auto& [from, to] : std::vector<std::pair<std::string, std::string>>{
             {"dataset=\"Righe\"", ""},
             {"value=\"Righe.IMPORTO\"", ""},
             {"value=\"Righe.IMPORTO\"", "value=\"Righe.IMPORTO +\""},
             {"color=", "top=\"-1\" color="}}) {
        std::string xml = bad;
        xml.replace(xml.find(from), from.size(), to);
        EXPECT_THROW(LoadTemplate(xml, "grafico.zrp"), ReportError) << to;
    }
}

// The desktop's locale (it_IT in the test run) writes 0,3 through the C library: a
// template's numbers keep their point both ways, and the designer's exact sizes survive.
TEST(ReportTemplate, DecimalsReadAndSaveWithAPointUnderTheDesktopLocale) {
    Template t = LoadTemplate(R"X(<report name="Fattura">
  <page width="210" height="297" left="10" top="10" right="10" bottom="10"/>
  <band kind="pageheader" height="21.5">
    <line x1="0" y1="21.5" x2="190" y2="21.5" width="0.3"/>
    <text x="12.25" y="0.5" w="40" h="5" size="8.5">Fattura</text>
  </band>
</report>)X", "Fattura.zrp");
    const Band& b = t.pageBands.at(0);
    EXPECT_DOUBLE_EQ(b.height, 21.5);
    // The line's x1 and y1 become its x and y, so y is the 21.5 of y1.
    EXPECT_DOUBLE_EQ(b.objects.at(0).y, 21.5);
    EXPECT_DOUBLE_EQ(b.objects.at(0).lineWidth, 0.3);
    EXPECT_DOUBLE_EQ(b.objects.at(1).x, 12.25);
    EXPECT_DOUBLE_EQ(b.objects.at(1).fontSize, 8.5);

    // Set in memory to test the writing side: four decimals must be kept, without rounding and
    // with a point.
    t.pageBands.at(0).objects.at(1).x = 123.4567;
    const std::string saved = SaveTemplate(t);
    EXPECT_NE(saved.find("x=\"123.4567\""), std::string::npos) << saved;
    // 0.3 has no exact binary form; it must still be written as 0.3 and not with a tail of digits.
    EXPECT_NE(saved.find("width=\"0.3\""), std::string::npos) << saved;
    Template back = LoadTemplate(saved, "Fattura.zrp");
    EXPECT_DOUBLE_EQ(back.pageBands.at(0).objects.at(1).x, 123.4567);
    EXPECT_DOUBLE_EQ(back.pageBands.at(0).objects.at(0).lineWidth, 0.3);

    // A decimal comma is refused outright; reading it as 21 would silently change the band's
    // height.
    EXPECT_THROW(LoadTemplate(R"(<report name="x"><band kind="title" height="21,5"/></report>)", "x"), ReportError);
}
