/*
 * Checks that an HTML view escapes plain text into a pre block, changes its version with its
 * content, and hands clicked links to a callback.
 */
#include <gtest/gtest.h>

#include "platform/ui/Forms.h"
#include "platform/ui/HtmlView.h"

using namespace zel::ui;

namespace {

TEST(HtmlView, RawTextStaysTextAndLinksComeBackToTheModel) {
    TApplication app;
    TForm f(nullptr);
    THtmlView v(&f);
    // A raw file shown without a stylesheet: its markup must not become a page.
    v.SetPlainText("<a href=\"x\">&amp;</a>");
    EXPECT_EQ(v.Html(), "<pre>&lt;a href=\"x\"&gt;&amp;amp;&lt;/a&gt;</pre>");
    const unsigned prima = v.Version();
    v.SetHtml("<p>uno</p>");
    EXPECT_NE(v.Version(), prima);

    std::vector<std::string> cliccati;
    // With no handler assigned the click must simply be dropped; the list compared below holds the
    // second link alone.
    v.ClickLink("ignorato senza gestore");
    v.OnLinkClick = [&](TObject* s, const std::string& url) {
        EXPECT_EQ(s, &v);
        cliccati.push_back(url);
    };
    v.ClickLink("file:///tmp/allegato.pdf");
    EXPECT_EQ(cliccati, std::vector<std::string>{"file:///tmp/allegato.pdf"});
}

}  // namespace
