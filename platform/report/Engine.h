#pragma once
// The report engine: fills a template from datasets into laid-out pages, which
// Output.h writes as PDF or paints on a picture.
//
// A fill evaluates the variables (expressions), runs the template's queries through
// the caller's runner (parameters bound, never pasted), walks the data bands with
// their groups and details, breaks pages, and adds the page header and footer to
// every page. Totals: SUM(x) in a footer adds x over the rows of the innermost data
// band below it (or the one named: SUM(x, Righe)); a group footer's totals restart
// with each group, a data band footer's with each run of that band, a page
// footer's with each page. Page and TotalPages give the page numbers (a template
// that prints TotalPages is filled twice).
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/db/Dataset.h"
#include "platform/report/Template.h"

namespace zel::report {

struct PlacedItem {
    ReportObject::Kind kind = ReportObject::Kind::Text;
    double x = 0, y = 0, w = 0, h = 0;  // mm from the page's top-left corner
    std::string text;                   // the evaluated text or picture file
    const ReportObject* style = nullptr;  // font, alignment ... (lives with the template)
    std::vector<std::pair<std::string, double>> bars;  // a chart's categories and values
};

struct PreparedPage {
    std::vector<PlacedItem> items;
};

struct PreparedReport {
    double pageWidth = 210, pageHeight = 297;
    std::vector<PreparedPage> pages;
    std::map<std::string, RValue> results;  // the template's <result> values after the fill
    // The field names of every dataset the fill opened, by the template's dataset
    // name (a detail query that never ran for want of master rows is missing).
    std::map<std::string, std::vector<std::string>> fields;
    // Keeps the templates whose objects the items point at (a joined batch holds several).
    std::vector<std::shared_ptr<const Template>> templates;
};

using FunctionTable = std::map<std::string, Function>;  // upper-case names

// Runs a template query with its parameters.
using QueryRunner = std::function<db::Dataset(const std::string& sql, const db::Params& params)>;

struct FillInput {
    std::shared_ptr<const Template> report;
    std::map<std::string, const db::Dataset*> datasets;  // supplied by name
    std::map<std::string, std::string> variables;       // overrides: name -> expression
    QueryRunner query;                                   // needed when the template has queries
    FunctionTable functions;                             // beside the built-in ones
};

// The built-in functions: IIF, FormatFloat(mask, n), DateToStr(d), FormatDateTime(mask, d),
// UpperCase, LowerCase, Trim, Copy(s, from, count), Length, IntToStr, StrToFloat.
const FunctionTable& BuiltinFunctions();

// Raises ReportError (a template fault, a missing dataset) or what the runner raises.
PreparedReport Fill(const FillInput& input);

// Appends the pages of `more` (a batch joins its documents into one report).
void Append(PreparedReport& into, PreparedReport&& more);

}  // namespace zel::report
