// The XSL transformer against libxslt's own command-line tool, on an official
// FatturaPA sample and the viewer's style sheet.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>

#include "app/svcclient/Zel.XML.Transform.h"
#include "platform/core/SysUtils.h"
#include "platform/xml/OutsideXml.h"

namespace {
// Bytes are read in binary mode, so the line ends in the sample and the sheet reach the
// transformer unchanged.
std::string Read(const std::string& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}
std::string Shell(const std::string& cmd) {
    std::string out;
    FILE* p = ::popen(cmd.c_str(), "r");
    char buf[4096];
    // The loop tests the stream before each read, so a command that cannot be started gives an
    // empty string, just like one that prints nothing.
    for (std::size_t n; p && (n = std::fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
    if (p) ::pclose(p);
    return out;
}
}  // namespace

TEST(XmlTransform, ApplyXslGivesWhatXsltprocGives) {
    const std::string sample = "/work/shared/standards/fatturapa/samples/IT01234567890_FPA01.xml";
    const std::string sheet = ZEL_SOURCE_DIR "/app/einvoice/res/fe.xsl";
    Zel::XML::Transform::TIZelXMLTransformer t;
    const std::string ours = t.ApplyXSL(Read(sample), Read(sheet));
    const std::string theirs = Shell("xsltproc '" + sheet + "' '" + sample + "'");
    // Without this stop, a missing xsltproc would show up as a difference in the output and hide
    // the real cause.
    ASSERT_FALSE(theirs.empty());
    EXPECT_EQ(ours, theirs);
    EXPECT_THROW(t.ApplyXSL(nullptr, nullptr, true), zel::SysUtils::ENotImplemented);
    // Both documents come from outside: a DTD is refused by the outside-input reader.
    for (const auto& [xml, xsl] : {std::pair<std::string, std::string>{"<!DOCTYPE a [<!ENTITY x \"y\">]><a>&x;</a>", Read(sheet)},
                                   {"<a/>", "<!DOCTYPE x><x/>"}}) {
        // Each pair puts the DTD in one argument only: first the document, then the sheet.
        // ADD_FAILURE is reached only if the call returns normally.
        try {
            t.ApplyXSL(xml, xsl);
            ADD_FAILURE() << xml;
        } catch (const zel::xml::XmlError& e) {
            EXPECT_EQ(e.What(), zel::xml::XmlError::Kind::Dtd) << e.what();
        }
    }
}
