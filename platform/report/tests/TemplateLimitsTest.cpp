// Templates arrive from outside (imported, restored from archives): crafted ones
// are refused with their name and line, never take the program down; the fuzz
// corpus is replayed through the fuzz entry on every run.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "platform/report/Engine.h"
#include "platform/report/tests/fuzz/TemplateFuzzEntry.h"

using namespace zel::report;

namespace {

// A negative n must not be passed: the cast to size_t would turn it into a huge reserve. The whole
// result is reserved once, so even 30,000 repeats grow no buffer on the way.
std::string Repeat(const std::string& s, int n) {
    std::string r;
    r.reserve(s.size() * static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) r += s;
    return r;
}

std::string InText(const std::string& expr) {
    return "<report name='r'>\n<page/>\n<band kind='title' height='5'>\n<text>[" + expr + "]</text>\n</band>\n</report>";
}

// Parses and evaluates an expression with no template around it. The scope finds no name and no
// function, so this suits expressions made of literals and operators.
RValue Value(const std::string& expr) {
    struct NoNames final : Scope {
        bool Lookup(std::string_view, std::string_view, RValue&) const override { return false; }
        const Function* FindFunction(std::string_view) const override { return nullptr; }
    } scope;
    return Expr::Parse(expr)->Eval(scope);
}

}  // namespace

TEST(ReportLimits, CraftedNestingIsRefusedWithNameAndLine) {
    const struct {
        const char* what;
        std::string expr;
    } casi[] = {
        {"10,000 nested parentheses", Repeat("(", 10000) + "1" + Repeat(")", 10000)},
        {"30,000 unary minus signs", Repeat("-", 30000) + "1"},
        {"30,000 NOT", Repeat("not ", 30000) + "(1=1)"},
        {"10,000 nested calls", Repeat("Trim(", 10000) + "'x'" + Repeat(")", 10000)},
    };
    for (const auto& c : casi) {
        SCOPED_TRACE(c.what);
        try {
            // Loading alone must refuse the expression; nothing is filled here, so a refusal that
            // came only at fill time would fail the test.
            LoadTemplate(InText(c.expr), "Fattura.zrp");
            // Records the failure without leaving the test, so the remaining cases still run.
            ADD_FAILURE() << "accepted";
        } catch (const ReportError& e) {
            const std::string m = e.what();
            EXPECT_NE(m.find("Fattura.zrp, riga 4"), std::string::npos) << m;
            EXPECT_NE(m.find("troppo annidata"), std::string::npos) << m;
            // The parentheses case alone is 20,001 characters long, so a message under 400 cannot
            // be repeating the whole expression.
            EXPECT_LT(m.size(), 400u) << "the message quotes the expression's start only";
        }
    }
    // Just under the limit still reads and evaluates.
    const int n = kMaxExpressionDepth - 1;
    EXPECT_EQ(Value(Repeat("(", n) + "7" + Repeat(")", n)).ToInt(), 7);
    // An odd number of minus signs gives -1, so this expects kMaxExpressionDepth to be even. With
    // an odd limit n would be even and the result 1.
    EXPECT_EQ(Value(Repeat("-", n) + "1").ToInt(), -1);
}

TEST(ReportLimits, LongChainsEvaluateWithoutRecursion) {
    // Each is as long as a crafted 60 KB template line; evaluation and freeing are iterative.
    EXPECT_EQ(Value("1" + Repeat("+1", 30000)).ToInt(), 30001);
    EXPECT_EQ(Value("2" + Repeat("*1", 30000)).ToInt(), 2);
    // Covers the logical chain as well as the arithmetic ones: 30,001 comparisons joined by 30,000
    // operators.
    EXPECT_TRUE(Value("1=1" + Repeat(" and 1=1", 30000)).ToBool());
    EXPECT_EQ(Value("'a'" + Repeat("+'b'", 3)).ToText(), "abbb");
    // Left to right, as before: 10 - 2 - 3 is 5, 2 * 3 / 4 is 1.5.
    EXPECT_EQ(Value("10 - 2 - 3").ToInt(), 5);
    // ToText writes the decimal separator as a comma.
    EXPECT_EQ(Value("2 * 3 / 4").ToText(), "1,5");
    EXPECT_TRUE(Value("1 < 2 and 3 >= 3 or 1 = 0").ToBool());
    auto t = std::make_shared<Template>(LoadTemplate(InText("1" + Repeat("+1", 30000)), "lungo.zrp"));
    FillInput in;
    in.report = t;
    auto p = Fill(in);
    // Must be an ASSERT: the next line indexes pages[0], which is invalid when no page was made.
    ASSERT_EQ(p.pages.size(), 1u);
    EXPECT_EQ(p.pages[0].items.at(0).text, "30001");
}

TEST(ReportLimits, AChainOfVariablesIsRefusedInsteadOfRecursing) {
    std::string xml = "<report name='v'><page/>";
    // Each V<i> is V<i+1> + 1, so V0 needs 5,000 further variables before it reaches the constant.
    // Every single expression is short, so the limit on nesting within one expression does not
    // come into play.
    for (int i = 0; i < 5000; ++i)
        xml += "<variable name='V" + std::to_string(i) + "' value='V" + std::to_string(i + 1) + " + 1'/>";
    xml += "<variable name='V5000' value='0'/><band kind='title' height='5'><text>[V0]</text></band></report>";
    FillInput in;
    // Loading stands outside EXPECT_THROW on purpose: the template must load, and only Fill may
    // refuse it.
    in.report = std::make_shared<Template>(LoadTemplate(xml, "v.zrp"));
    EXPECT_THROW(Fill(in), ReportError);
}

TEST(ReportLimits, AnExpressionThatDoesNotParseIsRefusedAtLoadWithItsLine) {
    try {
        LoadTemplate("<report name='r'>\n<page/>\n<variable name='X' value='1 +'/>\n</report>", "Mio.zrp");
        FAIL();
    } catch (const ReportError& e) {
        EXPECT_NE(std::string(e.what()).find("Mio.zrp, riga 3"), std::string::npos) << e.what();
    }
}

TEST(ReportFuzzCorpus, EveryInputIsHandledWithoutFault) {
    namespace fs = std::filesystem;
    std::vector<fs::path> inputs;
    for (const auto& e : fs::directory_iterator(fs::path(ZEL_TEST_DATA_DIR) / "fuzz_corpus")) inputs.push_back(e.path());
    // The shipped templates are seeds too.
    for (const auto& e : fs::recursive_directory_iterator(fs::path(ZEL_TEST_DATA_DIR) / "../../../data/Report"))
        if (e.path().extension() == ".zrp") inputs.push_back(e.path());
    // Guards against a wrong or nearly empty data folder, which would let the test pass with next
    // to nothing replayed.
    ASSERT_GT(inputs.size(), 5u);
    const auto start = std::chrono::steady_clock::now();
    for (const fs::path& p : inputs) {
        std::ifstream in(p, std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        SCOPED_TRACE(p.filename().string());
        // FuzzOne swallows zel::Error, so a refused template passes; an exception of another kind
        // escapes and fails the test.
        zel_report_fuzz::FuzzOne(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
    }
    // The minute covers all inputs together, not each one.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(60));
}
