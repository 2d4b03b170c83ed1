// The structured error dialog's options and texts, and the diagnostics registry.
#include <gtest/gtest.h>

#include "app/svcclient/ZelXDK.Json.Dialog.h"
#include "libs/foundation/text/ZelXDK.Text.Json.Serialization.h"

using namespace ZelXDK::Json;
using namespace ZelXDK::Json::Dialog;
using namespace ZelXDK::Runtime::Diagnostics;
namespace S = ZelXDK::Text::Json::Serialization;

namespace {
// An exception as it comes over a pipe: three levels, a help link on the second.
IJsonInterpolatedExceptionPtr Jex(const std::string& data) {
    // The data argument is spliced in as raw JSON, not as a quoted string, so a caller must pass a
    // complete object such as {}. The outer help link is empty on purpose of the cases below: a
    // link found without a hint must come from an inner level.
    const std::string json =
        R"({"ClassHierarchy":["Zel.EAlto"],"Message":"Errore alto.","Source":" modulo ","HelpLink":"",)"
        R"("Data":)" + data + R"(,"InnerException":{"ClassHierarchy":["Zel.EMedio"],"Message":"Errore & medio",)"
        R"("HelpLink":"https://aiuto/medio","InnerException":{"ClassHierarchy":["Zel.EBasso"],)"
        R"("Message":"basso <b>","HelpLink":"https://aiuto/basso"}}})";
    return S::JsonSerializer::Deserialize<std::shared_ptr<IJsonInterpolatedException>>(json);
}
}  // namespace

TEST(JexDialog, OptionsFromTheExceptionAndItsHints) {
    struct Case {
        std::string data;
        int maxLevel;
        std::string help;
        bool report;
        int messages;
    };
    // MaxLevel 0 sets no limit, so all three messages show. The levels hint counts inner
    // exceptions, and the outer one is added: 0 gives MaxLevel 1, 1 gives 2. The default link is
    // the first non-empty one within the shown levels, hence none when the medium exception is cut
    // off; a text in the link hint replaces it, false removes it.
    const Case cases[] = {
        {"{}", 0, "https://aiuto/medio", true, 3},
        {R"({"$ui.inner":false})", 1, "", true, 1},
        {R"({"$ui.inner.levels":0})", 1, "", true, 1},
        {R"({"$ui.inner.levels":1})", 2, "https://aiuto/medio", true, 2},
        {R"({"$ui.link":false,"$ui.reporting":false})", 0, "", false, 3},
        {R"({"$ui.link":"https://altro"})", 0, "https://altro", true, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.data);
        auto o = TRJexDialogOptions::Create(Jex(c.data));
        EXPECT_EQ(o.MaxLevel, c.maxLevel);
        EXPECT_EQ(o.HelpLinkUrl, c.help);
        EXPECT_EQ(o.HasReportButton, c.report);
        EXPECT_EQ(o.Title, "Si è verificato un problema");
        EXPECT_EQ(o.Icon, TETaskDialogIcon::Error);
        const auto t = BuildTexts(o);
        int n = 0;
        // Counts the blank lines between messages and steps over the four characters of each; two
        // separators mean three messages.
        for (std::size_t p = 0; (p = t.Content.find("\r\n\r\n", p)) != std::string::npos; p += 4) ++n;
        EXPECT_EQ(n + 1, c.messages) << t.Content;
        EXPECT_EQ(t.Content.rfind("Errore alto\r\n", 0) == 0 || t.Content == "Errore alto", true) << t.Content;
        EXPECT_EQ(t.ExpandedText.rfind("<a href=\"about:report\">Richiedi assistenza</a> · ", 0) == 0, c.report);
    }
    const auto t = BuildTexts(TRJexDialogOptions::Create(Jex("{}")));
    // The final full stops are dropped, the ampersand is doubled and a zero-width space follows
    // the "<", so that "<b>" no longer reads as a tag.
    EXPECT_EQ(t.Content, "Errore alto\r\n\r\nErrore && medio\r\n\r\nbasso <\u200Bb>");
    // The title hint lands in Caption, a field apart from the Title checked above.
    const auto o = TRJexDialogOptions::Create(Jex(R"({"$ui.title":"Titolo","$ui.icon":2})"));
    EXPECT_EQ(o.Caption, "Titolo");
    EXPECT_EQ(o.Icon, TETaskDialogIcon::Warning);
    EXPECT_THROW(TRJexDialogOptions::Create(IJsonInterpolatedExceptionPtr()), zel::SysUtils::EArgumentNilException);
}

TEST(JexDialog, DetailsEndWithTheDiagnosticsAndTheMailIsEncoded) {
    // The counter makes each call of the provider return a new value, so two equal results would
    // mean that a value had been cached.
    TIDiagnosticProvider::Register("Prova/Dinamica", [] {
        static int n = 0;
        return std::to_string(++n);
    });
    const auto first = TIDiagnosticProvider::CollectAll().GetItem("Prova/Dinamica");
    EXPECT_NE(TIDiagnosticProvider::CollectAll().GetItem("Prova/Dinamica"), first);  // read at every collection
    auto o = TRJexDialogOptions::Create(Jex("{}"));
    const std::string d = BuildDetails(o);
    EXPECT_NE(d.find("XDK/Compiler: "), std::string::npos) << d;
    EXPECT_NE(d.find("\r\nProva/Dinamica: "), std::string::npos) << d;
    EXPECT_TRUE(d.back() != '\n' && d.back() != ' ');
    // Escapes work on UTF-8 bytes with lower-case hex digits: "è" becomes %c3%a8, while "@" stays
    // as it is.
    EXPECT_EQ(EncodeMailtoPart("a b&è@x.it"), "a%20b%26%c3%a8@x.it");
    EXPECT_EQ(SupportMailto(o, "x").rfind("mailto:assistenza@zelvora.it?subject=%5bBug%5d%20", 0), 0u);
}

TEST(Diagnostics, PairsListKeepsOrderAndLastWins) {
    TDiagPairs p;
    p.Add("a", "1");
    p.Add("b", "x");
    p.Add("a", "2");
    EXPECT_EQ(p.GetItem("a"), "2");
    // Add keeps both pairs for "a", lookup takes the later one, and Keys names it once, at its
    // first place.
    EXPECT_EQ(p.Keys(), (std::vector<std::string>{"a", "b"}));
    p.AddOrSetValue("b", "y");
    EXPECT_EQ((p.end() - 1)->first, "b");
    // Removing "a" takes out both of its pairs, which leaves just "b".
    p.Remove("a");
    EXPECT_EQ(p.Count(), 1u);
    EXPECT_THROW(p.GetItem("a"), zel::SysUtils::EListError);
    EXPECT_EQ(TIStaticDiagnosticProvider("", "v").GetId(), "TIStaticDiagnosticProvider");
    EXPECT_EQ(TIStaticDiagnosticProvider("k", "v").ToString(), "k: v");
}
