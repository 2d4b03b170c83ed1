/*
 * Holds the tree parser and the stream to the same promises: well-formed text is read, and a
 * declared DTD or broken text is refused with the right kind of error. Rifiuto turns a refusal
 * into its kind, so that a table of inputs can be checked in a loop. Traccia flattens the stream's
 * events into one string, so that order, decoding and the point where a stream stopped compare as
 * text. The samples come from the folder in ZEL_STANDARDS_DIR, and their test is skipped without
 * it; the other tests carry their input in the source.
 */
#include "platform/xml/OutsideXml.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

using zel::xml::ParseOutsideXml;
using zel::xml::XmlError;

namespace {

// Binary mode hands the parser the bytes as they are on disk, byte order mark and encoding
// included. A file that cannot be opened gives an empty string, which the parser refuses as
// malformed.
std::string Leggi(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

XmlError::Kind Rifiuto(const std::string& text) {
    try {
        ParseOutsideXml(text, "prova.xml");
    } catch (const XmlError& e) {
        EXPECT_NE(std::string(e.what()).find("\"prova.xml\""), std::string::npos) << e.what();
        return e.What();
    }
    // Reached only when the parse succeeded. The callers expect Dtd or Malformed, so the TooLarge
    // returned below fails their comparison as well.
    ADD_FAILURE() << "accepted: " << text.substr(0, 80);
    return XmlError::Kind::TooLarge;
}

}  // namespace

TEST(OutsideXml, OfficialSamplesParse) {
    const std::filesystem::path dir = std::filesystem::path(ZEL_STANDARDS_DIR) / "fatturapa/samples";
    if (!std::filesystem::is_directory(dir)) GTEST_SKIP() << "no standards folder at " << dir;
    int letti = 0;
    for (const char* f : {"IT01234567890_FPA01.xml", "IT01234567890_FPR03_BOM.xml", "IT02182030391_32.windows-1252.xml"}) {
        SCOPED_TRACE(f);
        auto doc = ParseOutsideXml(Leggi(dir / f), f);
        ASSERT_TRUE(doc);
        ASSERT_NE(xmlDocGetRootElement(doc.get()), nullptr);
        // libxml2 keeps the prefix apart from the name, so the root matches whatever prefix the
        // sample gives it.
        EXPECT_STREQ(reinterpret_cast<const char*>(xmlDocGetRootElement(doc.get())->name), "FatturaElettronica");
        ++letti;
    }
    EXPECT_EQ(letti, 3);
}

// Each of these declares a DTD: refused before a single declaration is read, in
// any encoding, with or without an internal subset.
TEST(OutsideXml, AnyDocumentDeclaringADtdIsRefused) {
    // Each entity is ten references to the one before it, so a12 stands for 10^12 copies of the 31
    // characters of a0.
    std::string laughs = "<?xml version=\"1.0\"?>\n<!DOCTYPE r [\n<!ENTITY a0 \"lol lol lol lol lol lol lol lol\">\n";
    for (int i = 1; i <= 12; ++i)
        laughs += "<!ENTITY a" + std::to_string(i) + " \"" + [&] {
            std::string r;
            for (int k = 0; k < 10; ++k) r += "&a" + std::to_string(i - 1) + ";";
            return r;
        }() + "\">\n";
    laughs += "]>\n<r>&a12;</r>\n";
    std::u16string utf16 = u"\uFEFF<?xml version=\"1.0\" encoding=\"UTF-16\"?><!DOCTYPE r [<!ENTITY x \"y\">]><r>&x;</r>";
    // The text's bytes in the machine's own order, which the leading U+FEFF tells the parser.
    // size() counts 16-bit units, hence the doubling.
    const std::string le(reinterpret_cast<const char*>(utf16.data()), utf16.size() * 2);
    const std::string casi[] = {
        laughs,
        "<!DOCTYPE r><r/>",
        "<?xml version=\"1.0\"?><!DOCTYPE r SYSTEM \"file:///etc/passwd\"><r/>",
        "<!DOCTYPE r PUBLIC \"-//x//y\" \"http://example.invalid/x.dtd\"><r>a</r>",
        "<?xml version='1.0'?>\n<!DOCTYPE p:FatturaElettronica [<!ENTITY % p SYSTEM \"http://x.invalid/\"> %p;]>"
        "<p:FatturaElettronica xmlns:p=\"urn:x\"/>",
        le,
    };
    const auto inizio = std::chrono::steady_clock::now();
    for (const auto& c : casi) EXPECT_EQ(Rifiuto(c), XmlError::Kind::Dtd) << c.substr(0, 60);
    try {
        ParseOutsideXml(laughs, "fattura.xml");
    } catch (const XmlError& e) {
        EXPECT_NE(std::string(e.what()).find("DTD"), std::string::npos);
    }
    // Writing out a12 would take far longer than this, so the limit also shows that the refusal
    // comes before any expansion.
    EXPECT_LT(std::chrono::steady_clock::now() - inizio, std::chrono::seconds(2));
}

TEST(OutsideXml, MalformedTextIsRefusedWithItsLine) {
    // The undeclared entity comes without a DOCTYPE, so it has to be Malformed and not Dtd.
    for (const std::string c : {"", "<r>", "<r>\n<a></b></r>", "<r>&nondichiarata;</r>", "testo", "<r/><r/>"})
        EXPECT_EQ(Rifiuto(c), XmlError::Kind::Malformed) << c;
    try {
        ParseOutsideXml("<r>\n<a></b></r>", "prova.xml");
    } catch (const XmlError& e) {
        EXPECT_NE(std::string(e.what()).find("riga 2"), std::string::npos) << e.what();
    }
}

namespace {
// Writes the stream back as a compact trace: <ns|name a=v ...> text </name>.
class Traccia : public zel::xml::OutsideXmlHandler {
public:
    std::string t;
    std::string ferma;  // an element whose start raises
    void StartElement(const zel::xml::OutsideXmlElement& e) override {
        // Raised before anything is added, so the trace ends with what came before this element.
        // An empty ferma stops nothing, since an element's name is never empty.
        if (e.Name == ferma) throw std::runtime_error("fermato a " + ferma);
        t += "<" + std::string(e.Namespace.empty() ? "" : "{" + std::string(e.Namespace) + "}") + std::string(e.Name);
        for (const auto& a : e.Attributes) t += " " + std::string(a.Name) + "=" + a.Value;
        t += ">";
    }
    void EndElement(std::string_view name, std::string_view) override { t += "</" + std::string(name) + ">"; }
    void Characters(std::string_view text) override { t += text; }
};
}  // namespace

TEST(OutsideXml, StreamHandsOnElementsDecodedAndRefusesAsTheTreeParserDoes) {
    Traccia h;
    zel::xml::StreamOutsideXml("<r xmlns:x=\"urn:x\" a=\"1 &amp; 2 &lt;3&gt; &#65;\"><x:c x:v=\"&amp;&amp;\">a &amp; b"
                               "<![CDATA[<c>]]></x:c></r>",
                               "prova.xml", h);
    // The xmlns declaration is not handed on as an attribute, x:v shows its local name only, and
    // the CDATA's <c> arrives as plain text joined to what precedes it.
    EXPECT_EQ(h.t, "<r a=1 & 2 <3> A><{urn:x}c v=&&>a & b<c></c></r>");
    EXPECT_EQ(zel::xml::OutsideXmlElement{}.Attr("x"), "");

    for (const std::string c : {"<!DOCTYPE r [<!ENTITY a \"b\">]><r>&a;</r>", "<!DOCTYPE r SYSTEM \"file:///etc/passwd\"><r/>"}) {
        Traccia x;
        try {
            zel::xml::StreamOutsideXml(c, "prova.xml", x);
            ADD_FAILURE() << "accepted: " << c;
        } catch (const XmlError& e) {
            EXPECT_EQ(e.What(), XmlError::Kind::Dtd) << c;
        }
        EXPECT_EQ(x.t, "") << "nothing of the document reached the handler";
    }
    // The trace is not compared here, unlike for a DTD: elements before the error may already have
    // been handed on.
    for (const std::string c : {"", "<r>", "<r><a></b></r>", "<r>&nondichiarata;</r>", "<r/><r/>"}) {
        Traccia x;
        try {
            zel::xml::StreamOutsideXml(c, "prova.xml", x);
            ADD_FAILURE() << "accepted: " << c;
        } catch (const XmlError& e) {
            EXPECT_EQ(e.What(), XmlError::Kind::Malformed) << c;
            EXPECT_NE(std::string(e.what()).find("\"prova.xml\""), std::string::npos);
        }
    }
    Traccia x;
    x.ferma = "b";
    EXPECT_THROW(zel::xml::StreamOutsideXml("<r><a/><b/><c/></r>", "prova.xml", x), std::runtime_error);
    EXPECT_EQ(x.t, "<r><a></a>") << "the handler's exception ends the stream";
}
