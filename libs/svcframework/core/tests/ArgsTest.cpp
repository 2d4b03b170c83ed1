/*
 * Checks the argument parser through TIZelArgs::Create, with a table of command lines and a test
 * of the lists GetOption returns.
 */
#include <gtest/gtest.h>

#include <map>

#include "libs/svcframework/core/Zel.IO.ArgsParsing.Impl.h"

using Zel::IO::ArgsParsing::Impl::TIZelArgs;

namespace {

struct ArgsCase {
    std::vector<std::string> args;
    std::map<std::string, std::vector<std::string>> options;
    std::vector<std::string> positional;
};

}  // namespace

TEST(Args, ParsesTheOptionTable) {
    // Each row is the arguments, then the expected options, then the expected positional
    // arguments.
    const ArgsCase cases[] = {
        {{"--k=v"}, {{"k", {"v"}}}, {}},
        {{"--k", "v"}, {{"k", {"v"}}}, {}},
        {{"--k"}, {{"k", {"1"}}}, {}},
        {{"--k", "--j"}, {{"k", {"1"}}, {"j", {"1"}}}, {}},
        {{"--k=x", "--k", "y"}, {{"k", {"x", "y"}}}, {}},
        {{"--k=a=b"}, {{"k", {"a=b"}}}, {}},  // split at the first "=" only
        {{"--k="}, {{"k", {""}}}, {}},
        {{"--=v"}, {{"", {"v"}}}, {}},
        {{"--k", "-x"}, {{"k", {"-x"}}}, {}},
        {{"--k", "--", "x"}, {{"k", {"1"}}}, {"x"}},
        {{"a", "--k", "v"}, {}, {"a", "--k", "v"}},
        {{"--", "--k"}, {}, {"--k"}},
        {{}, {}, {}},
        {{"", "--k"}, {}, {"", "--k"}},
        {{"--k", ""}, {{"k", {""}}}, {}},
    };
    for (const auto& c : cases) {
        auto args = TIZelArgs::Create(c.args);
        std::map<std::string, std::vector<std::string>> options;
        // The copy into a std::map sorts by name, so the order of different options is not
        // checked, while the order of values under one name is.
        for (const auto& [name, values] : args->GetOptions()->ToArray()) options[name] = values->ToArray();
        std::string label = ::testing::PrintToString(c.args);
        EXPECT_EQ(options, c.options) << label;
        EXPECT_EQ(args->GetPosArgs()->ToArray(), c.positional) << label;
    }
}

TEST(Args, MissingOptionGivesFreshUnstoredList) {
    auto args = TIZelArgs::Create({"--k=v"});
    auto a = args->GetOption("nope");
    auto b = args->GetOption("nope");
    EXPECT_NE(a, b);
    // A list kept by the parser would now hold "x", and the next GetOption would show it.
    a->Add("x");
    EXPECT_EQ(args->GetOption("nope")->Count(), 0u);
    EXPECT_FALSE(args->GetOptions()->ContainsKey("nope"));
    // Options added after parsing join the parsed values at the end.
    args->AddOption("k", "w");
    EXPECT_EQ(args->GetOption("k")->ToArray(), (std::vector<std::string>{"v", "w"}));
}
