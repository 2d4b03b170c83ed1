/*
 * Reads report templates from XML into a Template, edits them in memory and writes them back.
 * LoadTemplate parses the text and walks the root's children; ReadData calls itself for nested
 * data bands, and ReadObjects fills each band. Expressions are compiled as a test on the way, and
 * problems surface as ReportError. The writing half uses the same tags and leaves out many values
 * that equal the reader's defaults, so the two halves must change together. Bands and objects to
 * remove are found by address, not by name, so callers must pass pointers into the same Template.
 */
#include "platform/report/Template.h"

#include <libxml/xmlsave.h>

#include <fstream>
#include <set>
#include <sstream>

#include "platform/core/Text.h"
#include "platform/xml/OutsideXml.h"

namespace zel::report {

namespace {

// The default stands in for a missing attribute only; one that is present but empty gives an empty
// string. xmlGetProp returns a copy that has to be freed here.
std::string Attr(xmlNode* n, const char* name, const std::string& def = {}) {
    xmlChar* v = xmlGetProp(n, reinterpret_cast<const xmlChar*>(name));
    if (!v) return def;
    std::string s(reinterpret_cast<char*>(v));
    xmlFree(v);
    return s;
}

// Templates hold their numbers with a point, whatever the locale of the desktop they
// were saved or are printed on.
double Num(xmlNode* n, const char* name, double def, const std::string& where) {
    // Missing and empty both give the default, so width="" is not an error, while text that does
    // not parse is.
    std::string s = Attr(n, name);
    if (s.empty()) return def;
    double d = 0;
    if (!TryStrToFloat(s, d, '.')) throw ReportError(where + ": l'attributo " + name + " non è un numero (" + s + ")");
    return d;
}

// Other than "1", "true" and "True", any text means no, even where the default is yes: wrap="yes"
// turns wrapping off.
bool Flag(xmlNode* n, const char* name, bool def) {
    std::string s = Attr(n, name);
    if (s.empty()) return def;
    return s == "1" || s == "true" || s == "True";
}

std::string Content(xmlNode* n) {
    xmlChar* v = xmlNodeGetContent(n);
    std::string s = v ? reinterpret_cast<char*>(v) : "";
    if (v) xmlFree(v);
    return s;
}

// Every expression is compiled once as the template is read, so that a template
// that could never be filled (a syntax error, nesting over the limit) is refused
// at once, naming its file and line.
template <typename Compile>
void Check(xmlNode* n, const std::string& where, Compile compile) {
    try {
        // The lists only give the compile step a place to register aggregates; they are dropped
        // with the compiled result.
        std::vector<Aggregate*> aggregates;
        std::vector<std::unique_ptr<Aggregate>> owner;
        compile(&aggregates, &owner);
    } catch (const ReportError& e) {
        throw ReportError(where + ", riga " + std::to_string(xmlGetLineNo(n)) + ": " + e.what());
    }
}
void CheckText(xmlNode* n, const std::string& text, const std::string& where) {
    Check(n, where, [&](auto* a, auto* o) { TextTemplate(text, a, o); });
}
void CheckExpression(xmlNode* n, const std::string& text, const std::string& where) {
    // An empty expression passes, so callers can hand over optional attributes as they are;
    // required ones need their own test first.
    if (text.empty()) return;
    Check(n, where, [&](auto* a, auto* o) { Expr::Parse(text, a, o); });
}

bool Is(xmlNode* n, const char* name) {
    return n->type == XML_ELEMENT_NODE && xmlStrcmp(n->name, reinterpret_cast<const xmlChar*>(name)) == 0;
}

// Appends the drawable children of a node to the band in file order, which WriteObjects keeps when
// the template is saved.
void ReadObjects(xmlNode* parent, Band& band, const std::string& where) {
    for (xmlNode* c = parent->children; c; c = c->next) {
        if (c->type != XML_ELEMENT_NODE) continue;
        ReportObject o;
        std::string tag = reinterpret_cast<const char*>(c->name);
        if (tag == "text") o.kind = ReportObject::Kind::Text;
        else if (tag == "line") o.kind = ReportObject::Kind::Line;
        else if (tag == "rect") o.kind = ReportObject::Kind::Rect;
        else if (tag == "picture") o.kind = ReportObject::Kind::Picture;
        else if (tag == "barcode") o.kind = ReportObject::Kind::Barcode;
        else if (tag == "chart") o.kind = ReportObject::Kind::Chart;
        else continue;  // bands nested in a data band are read by the caller
        o.name = Attr(c, "name");
        // A line is kept as a start and a signed extent: x1 = 50 and x2 = 20 give w = -30.
        // WriteObjects adds the two again to save the end point.
        if (o.kind == ReportObject::Kind::Line) {
            o.x = Num(c, "x1", 0, where);
            o.y = Num(c, "y1", 0, where);
            o.w = Num(c, "x2", 0, where) - o.x;
            o.h = Num(c, "y2", 0, where) - o.y;
        } else {
            o.x = Num(c, "x", 0, where);
            o.y = Num(c, "y", 0, where);
            o.w = Num(c, "w", 0, where);
            o.h = Num(c, "h", 0, where);
        }
        // The attributes from here to the symbology are read whatever the object's kind. Their
        // defaults must match the values WriteObjects leaves out, or saving and loading would
        // change them.
        o.fontSize = Num(c, "size", 10, where);
        o.font = Attr(c, "font");
        o.bold = Flag(c, "bold", false);
        o.italic = Flag(c, "italic", false);
        o.wrap = Flag(c, "wrap", true);
        o.frame = Flag(c, "frame", false);
        o.align = Attr(c, "align", "left");
        o.valign = Attr(c, "valign", "top");
        o.color = Attr(c, "color");
        o.rotation = Num(c, "rotation", 0, where);
        o.lineWidth = Num(c, "width", 0.2, where);
        o.symbology = Attr(c, "type", "code128");
        // A picture keeps its file name in text, so the check below compiles that as well and a
        // name may contain expressions.
        o.text = o.kind == ReportObject::Kind::Picture ? Attr(c, "file") : Content(c);
        if (o.kind != ReportObject::Kind::Line && o.kind != ReportObject::Kind::Rect) CheckText(c, o.text, where);
        if (o.kind == ReportObject::Kind::Chart) {
            o.dataset = Attr(c, "dataset");
            o.category = Attr(c, "category");
            o.value = Attr(c, "value");
            if (o.dataset.empty() || o.value.empty())
                throw ReportError(where + ", riga " + std::to_string(xmlGetLineNo(c)) + ": un grafico senza dataset o valore");
            const double top = Num(c, "top", 0, where);
            // The range is tested before the cast, so that the cast gets a value an int can hold.
            // 2.5 is refused because its cast gives 2.
            if (top < 0 || top > 1000 || top != static_cast<int>(top))
                throw ReportError(where + ", riga " + std::to_string(xmlGetLineNo(c)) + ": numero di barre non valido");
            o.maxBars = static_cast<int>(top);
            CheckExpression(c, o.category, where);
            CheckExpression(c, o.value, where);
        }
        band.objects.push_back(std::move(o));
    }
}

std::unique_ptr<Band> ReadBand(xmlNode* n, Band::Kind kind, const std::string& where) {
    auto b = std::make_unique<Band>();
    b->kind = kind;
    b->height = Num(n, "height", 0, where);
    b->stretch = Flag(n, "stretch", false);
    ReadObjects(n, *b, where);
    return b;
}

std::unique_ptr<DataBand> ReadData(xmlNode* n, const std::string& where) {
    auto d = std::make_unique<DataBand>();
    d->dataset = Attr(n, "dataset");
    d->name = Attr(n, "name", d->dataset);
    if (d->dataset.empty()) throw ReportError(where + ": una banda dati senza dataset");
    d->band.kind = Band::Kind::Data;
    d->band.height = Num(n, "height", 0, where);
    d->band.stretch = Flag(n, "stretch", false);
    const double colonne = Num(n, "columns", 1, where);
    if (colonne < 1 || colonne > 100 || colonne != static_cast<int>(colonne))
        throw ReportError(where + ": numero di colonne non valido nella banda " + d->name);
    d->columns = static_cast<int>(colonne);
    d->columnWidth = Num(n, "columnwidth", 0, where);
    if (d->columnWidth < 0) throw ReportError(where + ": larghezza di colonna negativa nella banda " + d->name);
    // Takes the objects that sit directly in the data band; the loop below then picks out the
    // nested bands that ReadObjects skipped.
    ReadObjects(n, d->band, where);
    for (xmlNode* c = n->children; c; c = c->next) {
        // A second header or footer replaces the first, as there is room for one of each.
        if (Is(c, "header")) d->header = ReadBand(c, Band::Kind::Header, where);
        else if (Is(c, "footer")) d->footer = ReadBand(c, Band::Kind::Footer, where);
        else if (Is(c, "data")) d->details.push_back(ReadData(c, where));
        else if (Is(c, "group")) {
            Group g;
            g.condition = Attr(c, "condition");
            // Tested before the compile check, because CheckExpression lets an empty text through.
            if (g.condition.empty()) throw ReportError(where + ": un gruppo senza condizione");
            CheckExpression(c, g.condition, where);
            for (xmlNode* gc = c->children; gc; gc = gc->next) {
                if (Is(gc, "header")) g.header = ReadBand(gc, Band::Kind::GroupHeader, where);
                else if (Is(gc, "footer")) g.footer = ReadBand(gc, Band::Kind::GroupFooter, where);
            }
            d->groups.push_back(std::move(g));
        }
    }
    return d;
}

// PageBandName below is the way back: a new kind of page band has to be added to both.
Band::Kind PageBandKind(const std::string& k, const std::string& where) {
    if (k == "title") return Band::Kind::Title;
    if (k == "pageheader") return Band::Kind::PageHeader;
    if (k == "pagefooter") return Band::Kind::PageFooter;
    if (k == "summary") return Band::Kind::Summary;
    if (k == "overlay") return Band::Kind::Overlay;
    throw ReportError(where + ": tipo di banda sconosciuto '" + k + "'");
}

// The default branch answers for Overlay and for any kind not listed, so a page band kind
// forgotten here would be saved as an overlay.
const char* PageBandName(Band::Kind k) {
    switch (k) {
        case Band::Kind::Title: return "title";
        case Band::Kind::PageHeader: return "pageheader";
        case Band::Kind::PageFooter: return "pagefooter";
        case Band::Kind::Summary: return "summary";
        default: return "overlay";
    }
}

}  // namespace

// Each quote inside is doubled: L'Aquila becomes 'L''Aquila'. Variable values are compiled as
// expressions on loading, so fixed text has to be stored there as a literal.
std::string QuotedLiteral(std::string_view text) {
    std::string r = "'";
    for (char c : text) {
        r += c;
        if (c == '\'') r += '\'';
    }
    return r + "'";
}

// Returns a pointer into the template, not a copy. The first match wins if a name occurs twice,
// and null means there is none.
const std::string* Template::FindVariable(std::string_view n) const {
    for (const Variable& v : variables)
        if (v.name == n) return &v.value;
    return nullptr;
}

// Changes the first variable of that name or adds one at the end. The value is stored as it is:
// unlike LoadTemplate, this does not compile it.
void Template::SetVariable(const std::string& n, const std::string& value) {
    for (Variable& v : variables)
        if (v.name == n) {
            v.value = value;
            return;
        }
    variables.push_back({n, value});
}

Band& Template::AddPageBand(Band::Kind kind) {
    pageBands.push_back(Band{});
    pageBands.back().kind = kind;
    return pageBands.back();
}

namespace {

// Calls f for the data band itself, its header and footer, its groups' bands and then, by
// recursion, the nested data bands. The second argument is the data band that directly holds the
// one visited. The walk cannot be stopped early, and f must not remove bands while it runs.
template <typename D, typename F>
void EachBand(D& d, F&& f) {
    f(d.band, d);
    if (d.header) f(*d.header, d);
    if (d.footer) f(*d.footer, d);
    for (Group& g : d.groups) {
        if (g.header) f(*g.header, d);
        if (g.footer) f(*g.footer, d);
    }
    for (auto& det : d.details) EachBand(*det, f);
}

// Searches by address, depth first, and returns at once after a removal, because the erased
// element's iterator is no longer valid.
bool RemoveFrom(std::vector<std::unique_ptr<DataBand>>& list, const Band* b) {
    for (auto it = list.begin(); it != list.end(); ++it) {
        DataBand& d = **it;
        // A data band's own band cannot go alone: its header, footer, groups and nested data bands
        // are erased with it.
        if (&d.band == b) {
            list.erase(it);
            return true;
        }
        if (d.header.get() == b) {
            d.header.reset();
            return true;
        }
        if (d.footer.get() == b) {
            d.footer.reset();
            return true;
        }
        for (auto g = d.groups.begin(); g != d.groups.end(); ++g) {
            if (g->header.get() == b) g->header.reset();
            else if (g->footer.get() == b) g->footer.reset();
            else continue;
            // A group left without bands would only break pages' totals unseen.
            if (!g->header && !g->footer) d.groups.erase(g);
            return true;
        }
        if (RemoveFrom(d.details, b)) return true;
    }
    return false;
}

}  // namespace

// Gives the innermost data band around b, or null for a page band or a band of another template.
DataBand* Template::OwnerOf(const Band* b) {
    DataBand* found = nullptr;
    for (auto& d : data)
        EachBand(*d, [&](Band& x, DataBand& owner) {
            if (&x == b) found = &owner;
        });
    return found;
}

bool Template::RemoveBand(const Band* b) {
    for (auto it = pageBands.begin(); it != pageBands.end(); ++it)
        if (&*it == b) {
            pageBands.erase(it);
            return true;
        }
    return RemoveFrom(data, b);
}

bool Template::RemoveObject(const ReportObject* o) {
    auto fromBand = [o](Band& b) {
        for (auto it = b.objects.begin(); it != b.objects.end(); ++it)
            if (&*it == o) {
                b.objects.erase(it);
                return true;
            }
        return false;
    };
    for (Band& b : pageBands)
        if (fromBand(b)) return true;
    bool removed = false;
    // EachBand cannot stop early, so the test on removed keeps later bands from being searched
    // with a pointer whose object is gone.
    for (auto& d : data)
        EachBand(*d, [&](Band& b, DataBand&) { removed = removed || fromBand(b); });
    return removed;
}

std::string Template::FreeObjectName(std::string_view prefix) const {
    std::set<std::string> used;
    auto collect = [&used](const Band& b) {
        for (const ReportObject& o : b.objects) used.insert(o.name);
    };
    for (const Band& b : pageBands) collect(b);
    for (const auto& d : data) EachBand(*d, [&](const Band& b, const DataBand&) { collect(b); });
    // Gives the lowest free number: with Text1 and Text3 in use, the prefix "Text" gives Text2.
    // The loop ends because the used names are finite.
    for (int i = 1;; ++i) {
        std::string n = std::string(prefix) + std::to_string(i);
        if (!used.count(n)) return n;
    }
}

Template LoadTemplate(std::string_view text, const std::string& name) {
    xml::XmlDocument doc;
    try {
        doc = xml::ParseOutsideXml(text, name);
    } catch (const xml::XmlError& e) {
        throw ReportError(std::string("Il report ") + name + " non è leggibile: " + e.what());
    }
    xmlNode* root = xmlDocGetRootElement(doc.get());
    if (!root || !Is(root, "report")) throw ReportError("Il file " + name + " non è un report");
    Template t;
    t.name = Attr(root, "name");
    t.author = Attr(root, "author");
    t.description = Attr(root, "description");
    // Elements with other names are passed over without an error. Variables, page bands and data
    // bands keep the order of the file.
    for (xmlNode* c = root->children; c; c = c->next) {
        if (Is(c, "page")) {
            t.pageWidth = Num(c, "width", 210, name);
            t.pageHeight = Num(c, "height", 297, name);
            t.marginLeft = Num(c, "left", 10, name);
            t.marginTop = Num(c, "top", 10, name);
            t.marginRight = Num(c, "right", 10, name);
            t.marginBottom = Num(c, "bottom", 10, name);
            if (t.pageWidth <= 0 || t.pageHeight <= 0) throw ReportError(name + ": pagina di misura non valida");
        } else if (Is(c, "variable")) {
            t.variables.push_back({Attr(c, "name"), Attr(c, "value")});
            // If this check throws, t is dropped whole, so the caller never gets a half-read
            // template.
            CheckExpression(c, t.variables.back().value, name);
        } else if (Is(c, "dataset")) {
            t.datasets.push_back({Attr(c, "name"), Attr(c, "sql"), Attr(c, "master"), Attr(c, "link")});
        } else if (Is(c, "band")) {
            Band::Kind k = PageBandKind(Attr(c, "kind"), name);
            t.pageBands.push_back(std::move(*ReadBand(c, k, name)));
        } else if (Is(c, "data")) {
            t.data.push_back(ReadData(c, name));
        } else if (Is(c, "result")) {
            t.results.push_back({Attr(c, "name"), Attr(c, "value")});
            CheckExpression(c, t.results.back().value, name);
        } else if (Is(c, "afterprint")) {
            t.afterPrint.push_back(Attr(c, "kind"));
        }
    }
    return t;
}

Template LoadTemplateFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw ReportError("Il report: " + path + " non esiste !");
    std::ostringstream ss;
    ss << in.rdbuf();
    return LoadTemplate(ss.str(), path);
}

namespace {

using Node = xmlNode*;

// Appends at the end of the parent, so call order is document order. No content is passed, because
// xmlNewChild would read an & in it as the start of an entity.
Node Child(Node parent, const char* name) {
    return xmlNewChild(parent, nullptr, reinterpret_cast<const xmlChar*>(name), nullptr);
}
void Set(Node n, const char* name, const std::string& v) {
    xmlSetProp(n, reinterpret_cast<const xmlChar*>(name), reinterpret_cast<const xmlChar*>(v.c_str()));
}
// Num reads with a point as the decimal sign, so the text made here must use one too.
std::string D(double d) { return FloatToText(d); }

void WriteObjects(Node n, const Band& b) {
    for (const ReportObject& o : b.objects) {
        // Indexed by the numeric value of Kind, so the tags must stand in the order of the enum; a
        // kind added there needs its tag here.
        static const char* tags[] = {"text", "line", "rect", "picture", "barcode", "chart"};
        Node c = Child(n, tags[static_cast<int>(o.kind)]);
        if (!o.name.empty()) Set(c, "name", o.name);
        if (o.kind == ReportObject::Kind::Line) {
            Set(c, "x1", D(o.x));
            Set(c, "y1", D(o.y));
            Set(c, "x2", D(o.x + o.w));
            Set(c, "y2", D(o.y + o.h));
            Set(c, "width", D(o.lineWidth));
            continue;
        }
        Set(c, "x", D(o.x));
        Set(c, "y", D(o.y));
        Set(c, "w", D(o.w));
        Set(c, "h", D(o.h));
        if (o.kind == ReportObject::Kind::Picture) {
            Set(c, "file", o.text);
            // The file name is in the attribute already; going on would write it a second time as
            // content.
            continue;
        }
        if (o.kind == ReportObject::Kind::Barcode) Set(c, "type", o.symbology);
        if (o.kind == ReportObject::Kind::Chart) {
            Set(c, "dataset", o.dataset);
            if (!o.category.empty()) Set(c, "category", o.category);
            Set(c, "value", o.value);
            if (o.maxBars > 0) Set(c, "top", std::to_string(o.maxBars));
            if (o.fontSize != 10) Set(c, "size", D(o.fontSize));
            if (!o.color.empty()) Set(c, "color", o.color);
        }
        if (o.kind == ReportObject::Kind::Text) {
            if (o.fontSize != 10) Set(c, "size", D(o.fontSize));
            if (!o.font.empty()) Set(c, "font", o.font);
            if (o.bold) Set(c, "bold", "1");
            if (o.italic) Set(c, "italic", "1");
            // Wrapping is on by default, so here it is the "off" state that has to be written.
            if (!o.wrap) Set(c, "wrap", "0");
            if (o.frame) Set(c, "frame", "1");
            if (o.align != "left") Set(c, "align", o.align);
            if (o.valign != "top") Set(c, "valign", o.valign);
            if (!o.color.empty()) Set(c, "color", o.color);
            if (o.rotation != 0) Set(c, "rotation", D(o.rotation));
        }
        // Takes raw text: characters such as & and < are escaped when the document is written out.
        xmlNodeAddContent(c, reinterpret_cast<const xmlChar*>(o.text.c_str()));
    }
}

void WriteBand(Node parent, const char* tag, const Band& b) {
    Node n = Child(parent, tag);
    Set(n, "height", D(b.height));
    if (b.stretch) Set(n, "stretch", "1");
    WriteObjects(n, b);
}

// The parts go out in one fixed order, though ReadData accepts header, groups, details and footer
// in any. What carries over is the order among the groups and among the details.
void WriteData(Node parent, const DataBand& d) {
    Node n = Child(parent, "data");
    Set(n, "name", d.name);
    Set(n, "dataset", d.dataset);
    Set(n, "height", D(d.band.height));
    if (d.band.stretch) Set(n, "stretch", "1");
    if (d.columns > 1) Set(n, "columns", std::to_string(d.columns));
    if (d.columnWidth > 0) Set(n, "columnwidth", D(d.columnWidth));
    WriteObjects(n, d.band);
    if (d.header) WriteBand(n, "header", *d.header);
    for (const Group& g : d.groups) {
        Node gn = Child(n, "group");
        Set(gn, "condition", g.condition);
        if (g.header) WriteBand(gn, "header", *g.header);
        if (g.footer) WriteBand(gn, "footer", *g.footer);
    }
    for (const auto& det : d.details) WriteData(n, *det);
    if (d.footer) WriteBand(n, "footer", *d.footer);
}

}  // namespace

std::string SaveTemplate(const Template& t) {
    std::unique_ptr<xmlDoc, xml::XmlDocFree> doc(xmlNewDoc(reinterpret_cast<const xmlChar*>("1.0")));
    Node root = xmlNewNode(nullptr, reinterpret_cast<const xmlChar*>("report"));
    // From here the document owns the root and the nodes under it, so freeing doc releases the
    // whole tree.
    xmlDocSetRootElement(doc.get(), root);
    Set(root, "name", t.name);
    if (!t.author.empty()) Set(root, "author", t.author);
    if (!t.description.empty()) Set(root, "description", t.description);
    Node p = Child(root, "page");
    Set(p, "width", D(t.pageWidth));
    Set(p, "height", D(t.pageHeight));
    Set(p, "left", D(t.marginLeft));
    Set(p, "top", D(t.marginTop));
    Set(p, "right", D(t.marginRight));
    Set(p, "bottom", D(t.marginBottom));
    for (const Variable& v : t.variables) {
        Node n = Child(root, "variable");
        Set(n, "name", v.name);
        Set(n, "value", v.value);
    }
    for (const DatasetDef& d : t.datasets) {
        Node n = Child(root, "dataset");
        Set(n, "name", d.name);
        if (!d.master.empty()) Set(n, "master", d.master);
        if (!d.link.empty()) Set(n, "link", d.link);
        if (!d.sql.empty()) Set(n, "sql", d.sql);
    }
    // The tag is the same for each page band, so the kind travels in an attribute that
    // PageBandKind turns back on loading.
    for (const Band& b : t.pageBands) {
        Node n = Child(root, "band");
        Set(n, "kind", PageBandName(b.kind));
        Set(n, "height", D(b.height));
        if (b.stretch) Set(n, "stretch", "1");
        WriteObjects(n, b);
    }
    for (const auto& d : t.data) WriteData(root, *d);
    for (const Variable& v : t.results) {
        Node n = Child(root, "result");
        Set(n, "name", v.name);
        Set(n, "value", v.value);
    }
    for (const std::string& a : t.afterPrint) Set(Child(root, "afterprint"), "kind", a);
    // libxml2 allocates the buffer, so xmlFree must release it; the final 1 asks for indented
    // output.
    xmlChar* buf = nullptr;
    int size = 0;
    xmlDocDumpFormatMemoryEnc(doc.get(), &buf, &size, "UTF-8", 1);
    std::string out(reinterpret_cast<char*>(buf), static_cast<std::size_t>(size));
    xmlFree(buf);
    return out;
}

void SaveTemplateFile(const Template& t, const std::string& path) {
    // The new text goes beside the old file first, and the rename swaps it in once it is complete.
    std::string tmp = path + ".tmp";
    {
        std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
        if (!out) throw ReportError("Impossibile scrivere il report " + path);
        out << SaveTemplate(t);
        // Flushing here brings a full disk to light while the old file is still in place.
        if (!out.flush()) throw ReportError("Impossibile scrivere il report " + path);
    }
    if (std::rename(tmp.c_str(), path.c_str()) != 0) throw ReportError("Impossibile scrivere il report " + path);
}

}  // namespace zel::report
