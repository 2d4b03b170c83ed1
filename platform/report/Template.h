#pragma once
// A report template: our own readable XML, loaded into this model and written
// back. Units are millimetres.
//
// <report name="Fattura" author="Zelvora" description="...">
//   <page width="210" height="297" left="10" top="10" right="10" bottom="10"/>
//   <variable name="ID_DOC" value="0"/>              value: an expression ('text' quoted)
//   <dataset name="Doc" sql="SELECT ... WHERE ID = :ID_DOC"/>   parameters: variables
//   <dataset name="Righe" master="Doc" sql="... WHERE ID_DOC = :ID"/>  or fields of the master row
//   <dataset name="Righe" master="Doc" link="ID_DOC=ID"/>  supplied by the caller, rows of the master
//   <band kind="title|pageheader|pagefooter|summary|overlay" height="20"> objects </band>
//   <data name="Doc" dataset="Doc" height="40" stretch="1"> objects
//     columns="3" columnwidth="70": rows side by side, left to right, then the next
//     line (labels); columnwidth 0 or absent splits the printable width evenly
//     <header height="6"> objects </header>           before the first row
//     <group condition="Righe.ALIQUOTA"> <header/> <footer/> </group>
//     <data ...> a detail band, run for each row of its master </data>
//     <footer height="6"> objects </footer>           after the last row
//   </data>
//   <result name="TotGen" value="SUM(Righe.IMPORTO)"/>  read by the caller after the fill
//   <afterprint kind="IVA"/>                           bookkeeping the host runs after printing
// </report>
//
// Objects: <text x y w h size bold italic align="left|center|right" valign="top|center|bottom"
//   wrap frame color="#rrggbb" font="Sans" rotation="-30">text with [expressions]</text>,
//   <line x1 y1 x2 y2 width/>, <rect x y w h/>, <picture x y w h file="[expr]"/>,
//   <barcode x y w h type="code128|code39|ean13|qrcode">[expr]</barcode>,
//   <chart x y w h dataset="Righe" category="Righe.DESCRIZIONE" value="Righe.IMPORTO" top="10"
//   size color>title with [expressions]</chart>: a bar for each row of the dataset (the first
//   `top` rows when given), the category under it, heights in proportion to the values.
#include <memory>
#include <string>
#include <vector>

#include "platform/report/Expr.h"

namespace zel::report {

struct ReportObject {
    enum class Kind { Text, Line, Rect, Picture, Barcode, Chart };
    Kind kind = Kind::Text;
    std::string name;
    double x = 0, y = 0, w = 0, h = 0;  // a line: x,y to x+w,y+h
    std::string text;                   // text, picture file or barcode value, with [expressions]
    double fontSize = 10;
    std::string font;
    bool bold = false, italic = false, wrap = true, frame = false;
    std::string align = "left", valign = "top";
    std::string color;  // "#rrggbb"; empty = black
    double rotation = 0;
    double lineWidth = 0.2;
    std::string symbology = "code128";  // barcodes: code128, code39, ean13, qrcode
    // Charts: the dataset whose rows make the bars, each bar's label and height
    // (expressions), and how many rows at most (0: all).
    std::string dataset, category, value;
    int maxBars = 0;
};

struct Band {
    enum class Kind { Title, PageHeader, PageFooter, Summary, Overlay, Data, Header, Footer, GroupHeader, GroupFooter };
    Kind kind = Kind::Data;
    double height = 0;
    bool stretch = false;
    std::vector<ReportObject> objects;
};

struct Group {
    std::string condition;
    std::unique_ptr<Band> header, footer;
};

struct DataBand {
    std::string name, dataset;
    Band band;
    int columns = 1;
    double columnWidth = 0;  // mm; 0: the printable width over `columns`
    std::unique_ptr<Band> header, footer;
    std::vector<Group> groups;                 // outermost first
    std::vector<std::unique_ptr<DataBand>> details;
};

// A dataset of the template: a query (parameters from the master's row, then the
// variables), or one the caller supplies by name; `link` "DETAIL=MASTER" keeps the
// rows of a supplied detail that match the master's row.
struct DatasetDef {
    std::string name, sql, master, link;
};

struct Variable {
    std::string name, value;  // value: an expression
};

struct Template {
    std::string name, author, description;
    double pageWidth = 210, pageHeight = 297;
    double marginLeft = 10, marginTop = 10, marginRight = 10, marginBottom = 10;
    std::vector<Variable> variables;
    std::vector<DatasetDef> datasets;
    std::vector<Band> pageBands;  // title, page header/footer, summary, overlay
    std::vector<std::unique_ptr<DataBand>> data;
    std::vector<Variable> results;
    std::vector<std::string> afterPrint;  // "PN", "IVA", "LIQ"

    // A variable's value expression, or null.
    const std::string* FindVariable(std::string_view name) const;
    void SetVariable(const std::string& name, const std::string& valueExpression);
    Band& AddPageBand(Band::Kind kind);

    // Editing, as the designer does it. The data band a band belongs to (its
    // own, its header or footer, a group's), or null for a page band.
    DataBand* OwnerOf(const Band* b);
    // Removes a band: a page band, a data band's header or footer, a group's
    // header or footer, or a data band with its details. False when the band is
    // not this template's.
    bool RemoveBand(const Band* b);
    // Removes an object from the band holding it; false when none does.
    bool RemoveObject(const ReportObject* o);
    // A name no object of the template carries: prefix followed by the first free number.
    std::string FreeObjectName(std::string_view prefix) const;
};

// Reads a template; `name` names it in messages. Every expression is compiled on
// the way: one that cannot be (syntax, nesting over kMaxExpressionDepth) is refused
// with the name and line. Raises ReportError (Italian).
Template LoadTemplate(std::string_view xml, const std::string& name);
Template LoadTemplateFile(const std::string& path);
std::string SaveTemplate(const Template& t);
void SaveTemplateFile(const Template& t, const std::string& path);

// The quoted literal of a text as a variable value: apostrophes doubled, in apostrophes.
std::string QuotedLiteral(std::string_view text);

}  // namespace zel::report
