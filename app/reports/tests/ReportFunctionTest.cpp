/*
 * Pins down the helper functions that templates and SQL texts lean on: quoting, number and date
 * formats, RTF reduced to plain text, and the lookup of a numbered report folder.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "app/reports/U_ReportFunction.h"
#include "testing/TempDir.h"

using namespace zelvora;
using zel::report::RValue;

TEST(ReportFunction, TextsForSqlAndAmounts) {
    EXPECT_EQ(String_DB("Figli d'Italia"), "'Figli d''Italia'");
    EXPECT_EQ(Data_DB(zel::TDateTime{}), "NULL");
    EXPECT_EQ(Data_DB(zel::EncodeDate(2026, 3, 5)), "'2026-03-05'");
    EXPECT_EQ(Virgola_Punto("1,5"), "1.5");
    EXPECT_EQ(Dupe_Str("0", 3), "000");
    // The 2 and the 3 match the decimals seen below: 1.234,57 for an amount and 2,500 for a
    // quantity.
    auto t = TFunctions::Tabella({2, 3, "", ""});
    auto f = [&](const char* n, std::vector<RValue> a) { return t.at(n)(a).ToText(); };
    // Zero is the special case: a dash in one function, empty text in the other, and 0,00 once the
    // second argument is true.
    EXPECT_EQ(f("FRMTEUROA", {RValue::Integer(0)}), "-");
    EXPECT_EQ(f("FRMTEURO", {RValue::Integer(0)}), "");
    EXPECT_EQ(f("FRMTEURO", {RValue::Integer(0), RValue::Boolean(true)}), "0,00");
    EXPECT_EQ(f("FRMTEURO", {RValue::Number(zel::Currency::Parse("1234.565"))}), "1.234,57");
    EXPECT_EQ(f("FRMTQTA", {RValue::Number(zel::Currency::Parse("2.5"))}), "2,500");
    EXPECT_EQ(f("STRING_DB", {RValue::Text("d'Italia")}), "'d''Italia'");
    EXPECT_EQ(f("DATA_DB", {RValue::DateTime(zel::TDateTime{})}), "NULL");
}

TEST(ReportFunction, RtfToTxtKeepsTheText) {
    // Font and colour tables vanish, and the last \par leaves no trailing line break.
    EXPECT_EQ(RtfToTxt(R"({\rtf1\ansi{\fonttbl{\f0 Arial;}}{\colortbl;\red0\green0\blue0;}\f0\fs20 Perch\'e8 no\par {\b seconda} riga\par})"),
              "Perchè no\nseconda riga");
    EXPECT_EQ(RtfToTxt(R"({\rtf1 caff\u233?\{x\}})"), "caffé{x}");
    EXPECT_EQ(RtfToTxt("testo semplice"), "testo semplice");
}

TEST(ReportFunction, CartellaReportFindsTheNumberedFolder) {
    zel::testing::TempDir d;
    std::filesystem::create_directory(d.Path() / "05-Magazzino");
    std::string base = d.Path().string() + "/";
    // The number 5 matches the two-digit prefix "05-"; without a match the base folder itself is
    // returned.
    EXPECT_EQ(CartellaReport(base, 5), base + "05-Magazzino/");
    EXPECT_EQ(CartellaReport(base, 6), base);
}
