#pragma once
// Expressions of report templates: the text between [ ] in a text object, a
// group's condition, a variable's value, a picture's file.
//
//   literals      12  3,5 is not a number (use 3.5)  'text' ('' is a quote)  true false
//   names         NAME  Dataset.FIELD  "a name with blanks"  Dataset."FIELD"
//                 a name is a variable first, then a field of the current row
//   operators     + - * / (numbers; + joins texts)  = <> < > <= >=  and or not  ( )
//   functions     NAME(arg, ...) from the function table; SUM COUNT MIN MAX AVG
//                 are totals over the rows of a data band (see Engine.h)
//
// Numbers are Currency (four decimals, exact): report amounts add up to the cent.
// Parentheses, signs, NOT and calls nest at most kMaxExpressionDepth deep; a chain
// of operators of one level ("1+1+...") may be as long as the text.
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/Currency.h"
#include "platform/core/DateTime.h"
#include "platform/core/Errors.h"

namespace zel::report {

// A template that cannot be read or an expression that cannot be parsed or
// evaluated; the message is Italian and names the place.
class ReportError : public zel::Error {
public:
    using zel::Error::Error;
};

inline constexpr int kMaxExpressionDepth = 100;

struct RValue {
    enum class Kind { Null, Num, Str, Bool, Date };
    Kind kind = Kind::Null;
    Currency num;
    std::string str;
    bool b = false;
    TDateTime date{};

    static RValue Number(Currency c) { RValue v; v.kind = Kind::Num; v.num = c; return v; }
    static RValue Integer(std::int64_t i) { return Number(Currency::FromInt(i)); }
    static RValue Text(std::string s) { RValue v; v.kind = Kind::Str; v.str = std::move(s); return v; }
    static RValue Boolean(bool x) { RValue v; v.kind = Kind::Bool; v.b = x; return v; }
    static RValue DateTime(TDateTime d) { RValue v; v.kind = Kind::Date; v.date = d; return v; }

    bool IsNull() const { return kind == Kind::Null; }
    // Display text: numbers with a decimal comma and no trailing zeros, dates dd/mm/yyyy.
    std::string ToText() const;
    Currency ToNum() const;  // texts are parsed (comma or point); raises ReportError
    std::int64_t ToInt() const;
    bool ToBool() const;
    TDateTime ToDate() const;
};

using Function = std::function<RValue(const std::vector<RValue>& args)>;

// Where names are looked up while an expression is evaluated.
class Scope {
public:
    // dataset empty: a variable or a field of any current row.
    virtual bool Lookup(std::string_view dataset, std::string_view name, RValue& out) const = 0;
    virtual const Function* FindFunction(std::string_view upperName) const = 0;

protected:
    ~Scope() = default;
};

class Expr;

// A total (SUM and friends) found while compiling: the engine feeds it rows.
struct Aggregate {
    std::string function;   // SUM COUNT MIN MAX AVG
    std::string dataBand;   // second argument, the data band's name; empty = the innermost
    const Expr* argument = nullptr;  // null for COUNT()
    Currency sum;
    Currency min, max;
    std::int64_t count = 0;
    void Reset() { sum = Currency(); min = max = Currency(); count = 0; }
    void Add(const RValue& v);
    RValue Result() const;
};

class Expr {
public:
    virtual ~Expr() = default;
    virtual RValue Eval(const Scope& scope) const = 0;

    // Parses an expression; totals found in it are appended to `aggregates`
    // (when null, a total is an error). Raises ReportError.
    static std::unique_ptr<Expr> Parse(std::string_view text, std::vector<Aggregate*>* aggregates = nullptr,
                                       std::vector<std::unique_ptr<Aggregate>>* owner = nullptr);
};

// A text with [expressions] inside, compiled once.
class TextTemplate {
public:
    TextTemplate() = default;
    TextTemplate(std::string_view text, std::vector<Aggregate*>* aggregates,
                 std::vector<std::unique_ptr<Aggregate>>* owner);
    std::string Eval(const Scope& scope) const;
    bool Uses(std::string_view upperName) const;  // the text mentions that name (TotalPages)
    bool Empty() const { return parts_.empty(); }

private:
    struct Part {
        std::string literal;
        std::shared_ptr<Expr> expr;
    };
    std::vector<Part> parts_;
    std::string source_;
};

// Helpers shared with the function table.
std::string UpperAscii(std::string_view s);

}  // namespace zel::report
