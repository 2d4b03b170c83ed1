/*
 * Pins down the text of the report lines and checks that the reading half of the unit accepts what
 * the writing half produces. The golden lines fix member names, order and spacing, so a renamed or
 * moved member fails them. The later tests send objects through ReportLine and ParseReportLine,
 * and feed ParseAnswerLine both answers and foreign lines.
 */
#include <gtest/gtest.h>

#include "eshop/model/ZelSvc.Modules.Prestashop.Model.h"
#include "platform/core/SysUtils.h"

namespace M = ZelSvc::Modules::Prestashop::Model;

namespace {

class EPrestaException : public zel::SysUtils::Exception {
    using zel::SysUtils::Exception::Exception;
};
// A report by inheritance only: no branch in the unit knows it, which makes ReportKey throw.
class TIOther final : public M::IPrestashopReport {};

}  // namespace

TEST(ReportLine, GoldenLinesOfEveryReport) {
    EXPECT_EQ(M::ReportLine(M::TIPrestashopCompletion()), R"({"$setc.req": 0, "PrestashopCompletion": {}})");

    M::TRPrestashopProgress p;
    // The header has a space after its colon because ReportLine puts it together by hand, while
    // the serializer's body has none.
    EXPECT_EQ(M::ReportLine(M::TIPrestashopUpdate(p, "", false)),
              R"({"$setc.req": 0, "PrestashopUpdate": {"progress":{"init":false,"siteUrl":"","logPath":"",)"
              R"("lingue":{"current":0,"total":0},"aliquote":{"current":0,"total":0},"categorie":{"current":0,"total":0},)"
              R"("articoli":{"current":0,"total":0},"postArticoli":{"current":0,"total":0}},"raiseWarning":false,"status":""}})");

    p.Init = true;
    p.Articoli = {3, 10};
    p.SiteUrl = "https://shop.example";
    try {
        // The line break in the message must come out escaped, since a real one would split the
        // report into two lines. The raw string below therefore holds a backslash and an n.
        throw EPrestaException("riga 1\nriga 2");
    } catch (...) {
        const std::string line = M::ReportLine(M::TIPrestashopFailure(std::current_exception(), p));
        EXPECT_NE(line.find(R"("exceptionClass":"EPrestaException","exceptionMsg":"riga 1\nriga 2"})"), std::string::npos)
            << line;
        EXPECT_NE(line.find(R"("articoli":{"current":3,"total":10})"), std::string::npos) << line;
    }

    M::TIPrestashopOrder o;
    o.Id = 17;
    o.Reference = "ABC";
    o.LastUpdate = "2026-12-01 10:00:00";
    // The serializer writes the slash in these texts as \/, which JSON reads back as a plain
    // slash.
    o.XmlRows = {"<a/>", "<b/>"};
    EXPECT_EQ(M::ReportLine(o),
              R"({"$setc.req": 0, "PrestashopOrder": {"id":17,"reference":"ABC","lastUpdate":"2026-12-01 10:00:00",)"
              R"("xml":"","xmlAddrDelivery":"","xmlAddrInvoice":"","xmlCurrency":"","xmlCustomer":"","xmlCarrier":"",)"
              R"("xmlState":"","xmlRows":["<a\/>","<b\/>"]}})");
}

TEST(ReportLine, AnotherClassIsRefused) {
    try {
        M::ReportLine(TIOther());
        FAIL();
    } catch (const zel::SysUtils::EArgumentException& e) {
        EXPECT_NE(e.Message().find("Modello fake-SeTC non supportato ("), std::string::npos);
    }
}

TEST(ReportLine, TheServiceReadsBackWhatTheProgramWrites) {
    M::TRPrestashopProgress p;
    // The values checked below differ from the defaults, so a member lost on the way would show.
    p.Init = true;
    p.Categorie = {2, 5};
    p.LogPath = "/az/eCommerce/x.log";
    auto r = M::ParseReportLine(M::ReportLine(M::TIPrestashopUpdate(p, "Caricamento categorie...", true)));
    auto* u = dynamic_cast<M::TIPrestashopUpdate*>(r.get());
    ASSERT_NE(u, nullptr);
    EXPECT_EQ(u->GetStatus(), "Caricamento categorie...");
    EXPECT_TRUE(u->GetRaiseWarning());
    EXPECT_EQ(u->GetProgress().Categorie.Total, 5u);
    EXPECT_EQ(u->GetProgress().LogPath, "/az/eCommerce/x.log");

    M::TIPrestashopOrder o;
    o.Id = 9;
    o.XmlRows = {"<r/>"};
    auto* back = dynamic_cast<M::TIPrestashopOrder*>(M::ParseReportLine(M::ReportLine(o)).get());
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->Id, 9);
    EXPECT_EQ(back->XmlRows, std::vector<std::string>{"<r/>"});

    EXPECT_NE(dynamic_cast<M::TIPrestashopCompletion*>(
                  M::ParseReportLine(R"({"$setc.req": 0, "PrestashopCompletion": {}})").get()),
              nullptr);
    // An object without the header is a foreign line and gives null, not an exception.
    EXPECT_EQ(M::ParseReportLine("{}"), nullptr);
}

// An order waits for its answer: it carries a transaction id of its own, and
// the program reads the service's answer to it from its standard input.
TEST(ReportLine, AnOrderCarriesItsTransactionAndItsAnswerIsRead) {
    M::TIPrestashopOrder o;
    o.Id = 9;
    std::int64_t transaction = 0;
    const std::string line = M::ReportLine(M::ReportKey(o), M::ReportJson(o), 42);
    // rfind from position 0 can only match at the start, so this tests the prefix and leaves the
    // rest of the order open.
    EXPECT_EQ(line.rfind(R"({"$setc.req": 42, "PrestashopOrder": {"id":9,)", 0), 0u) << line;
    ASSERT_NE(dynamic_cast<M::TIPrestashopOrder*>(M::ParseReportLine(line, &transaction).get()), nullptr);
    EXPECT_EQ(transaction, 42);

    // The foreign lines cover a report header, an id that is not an integer, plain text and
    // cut-off JSON; each must give nothing rather than an exception.
    struct Case {
        std::string line;
        std::optional<std::pair<std::int64_t, bool>> answer;
    } cases[] = {
        {R"({"$setc.ok":42})", std::make_pair(42, true)},
        {R"({"$setc.ok": 7, "string": "x"})", std::make_pair(7, true)},
        {R"({"$setc.fail":42,"ZelSvcPrestashopException":{"message":"Servizio in arresto"}})", std::make_pair(42, false)},
        {R"({"$setc.abort":3})", std::make_pair(3, false)},
        {R"({"$setc.req": 0, "PrestashopCompletion": {}})", std::nullopt},
        {R"({"$setc.ok":"x"})", std::nullopt},
        {"continua", std::nullopt},
        {"{", std::nullopt},
    };
    for (const auto& c : cases) {
        auto a = M::ParseAnswerLine(c.line);
        // ASSERT_EQ ends the test on a mismatch, so c.answer is read below only where it holds a
        // value.
        ASSERT_EQ(a.has_value(), c.answer.has_value()) << c.line;
        if (a) {
            EXPECT_EQ(a->Transaction, c.answer->first) << c.line;
            EXPECT_EQ(a->Ok, c.answer->second) << c.line;
        }
    }
}
