/*
 * Compiles expression text into a tree of Expr nodes and evaluates that tree against a Scope.
 * TextTemplate cuts a text at its brackets and passes each inner piece to Expr::Parse; Parser then
 * pulls tokens from Lexer one at a time and builds the nodes. During Eval values travel upwards as
 * RValue, which converts between kinds as each operator asks. A total splits in two: a node in the
 * tree and an Aggregate handed to the caller's lists. Rows have to go through Aggregate::Add
 * before the tree is evaluated, because the node just reads the result reached so far.
 */
#include "platform/report/Expr.h"

#include <cctype>

namespace zel::report {

// Works byte by byte. The cast to unsigned char is required because toupper is undefined for
// negative values, which bytes above 0x7F become where char is signed.
std::string UpperAscii(std::string_view s) {
    std::string r(s);
    for (char& c : r) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return r;
}

namespace {

// Zeros are stripped only when there is a decimal point, so 100 keeps its zeros. 1234.5000 becomes
// 1234.5 and then 1234,5, while 12.0000 loses its zeros and then the bare point.
std::string NumberText(Currency c) {
    std::string s = c.ToString();  // '.' separator
    if (auto dot = s.find('.'); dot != std::string::npos) {
        while (!s.empty() && s.back() == '0') s.pop_back();
        if (!s.empty() && s.back() == '.') s.pop_back();
        if (auto d = s.find('.'); d != std::string::npos) s[d] = ',';
    }
    return s;
}

}  // namespace

// Null and a date whose Val is 0 both print as empty text, so a missing date leaves a blank. The
// words for booleans are ones ToBool reads back.
std::string RValue::ToText() const {
    switch (kind) {
        case Kind::Null: return {};
        case Kind::Num: return NumberText(num);
        case Kind::Str: return str;
        case Kind::Bool: return b ? "True" : "False";
        case Kind::Date: return date.Val == 0 ? std::string() : DateToStr(date);
    }
    return {};
}

// Null and blank text count as zero; other text that cannot be parsed raises ReportError.
Currency RValue::ToNum() const {
    switch (kind) {
        case Kind::Null: return Currency();
        case Kind::Num: return num;
        case Kind::Bool: return Currency::FromInt(b ? 1 : 0);
        // The day number passes through Currency's four decimals, so a time of day survives only
        // to a few seconds.
        case Kind::Date: return Currency::FromDouble(date.Val);
        case Kind::Str: {
            std::string t;
            for (char c : str)
                if (c != ' ') t += c;
            if (t.empty()) return Currency();
            // Italian text: "1.234,56"; program text: "1234.56".
            if (t.find(',') != std::string::npos) {
                // A comma marks the text as Italian, so its points are grouping and are dropped:
                // "1.234,56" becomes "1234.56". Without a comma the point stays decimal, and
                // "1.234" is one and a bit, not a thousand.
                std::string u;
                for (char c : t)
                    if (c != '.') u += (c == ',' ? '.' : c);
                t = u;
            }
            if (auto c = Currency::TryParse(t)) return *c;
            throw ReportError("'" + str + "' non è un numero valido");
        }
    }
    return Currency();
}

// Integer division of the scaled value cuts the decimals towards zero: 2.7 gives 2 and -2.7 gives
// -2.
std::int64_t RValue::ToInt() const {
    return ToNum().Raw() / Currency::Scale;
}

// Text is true only as TRUE, 1, T or S in either case. Any other text, blank or padded with spaces
// included, is false and raises nothing.
bool RValue::ToBool() const {
    switch (kind) {
        case Kind::Null: return false;
        case Kind::Num: return num != Currency();
        case Kind::Bool: return b;
        case Kind::Date: return date.Val != 0;
        case Kind::Str: {
            std::string u = UpperAscii(str);
            return u == "TRUE" || u == "1" || u == "T" || u == "S";
        }
    }
    return false;
}

TDateTime RValue::ToDate() const {
    if (kind == Kind::Date) return date;
    if (kind == Kind::Null) return TDateTime{};
    if (kind == Kind::Str) {
        if (str.empty()) return TDateTime{};
        int d = 0, m = 0, y = 0;
        // Tries day/month/year, then year-month-day. The first attempt may already have stored a
        // number in d, which does no harm because the second counts only if it fills all three.
        // Text after the date, such as a time, is ignored.
        if (std::sscanf(str.c_str(), "%d/%d/%d", &d, &m, &y) == 3 || std::sscanf(str.c_str(), "%d-%d-%d", &y, &m, &d) == 3) {
            TDateTime out{};
            if (TryEncodeDate(y, m, d, out)) return out;
        }
        throw ReportError("'" + str + "' non è una data valida");
    }
    // Numbers and booleans are taken as a day count, the reverse of what ToNum does with a date.
    return TDateTime{ToNum().ToDouble()};
}

void Aggregate::Add(const RValue& v) {
    // COUNT counts rows, so it comes before the null test and never looks at the value. The other
    // totals skip nulls, which keeps them out of the average: 10, null, 20 averages 15.
    if (function == "COUNT") {
        ++count;
        return;
    }
    if (v.IsNull()) return;
    Currency c = v.ToNum();
    // The first value seeds both bounds. Starting from the zero left by Reset, MIN over 5 and 8
    // would give 0.
    if (count == 0) min = max = c;
    if (c < min) min = c;
    if (c > max) max = c;
    sum += c;
    ++count;
}

// With no values added the result is zero, and the test on count keeps AVG from dividing by zero.
// The names compared are upper case, as CallOf stores them; whatever is not matched is treated as
// a sum.
RValue Aggregate::Result() const {
    if (function == "COUNT") return RValue::Integer(count);
    if (function == "MIN") return RValue::Number(min);
    if (function == "MAX") return RValue::Number(max);
    if (function == "AVG") return RValue::Number(count ? sum / count : Currency());
    return RValue::Number(sum);
}

namespace {

// The start of an expression for a message: templates may hold very long ones.
std::string Extract(std::string_view s) {
    constexpr std::size_t kMax = 80;
    return s.size() <= kMax ? std::string(s) : std::string(s.substr(0, kMax)) + "...";
}

// Str is single-quoted text, a value; QName is a double-quoted name. QName stays apart from Name
// so that a quoted word is never taken for a keyword or a function.
enum class Tok { End, Num, Str, Name, QName, Op, LParen, RParen, Comma, Dot };

struct Token {
    Tok kind = Tok::End;
    std::string text;
};

// Reads forward only and returns End again on each call past the end. It holds a view, so the text
// must outlive it.
class Lexer {
public:
    explicit Lexer(std::string_view s) : s_(s) {}
    Token Next() {
        while (i_ < s_.size() && std::isspace(static_cast<unsigned char>(s_[i_]))) ++i_;
        Token t;
        if (i_ >= s_.size()) return t;
        char c = s_[i_];
        if (std::isdigit(static_cast<unsigned char>(c))) {
            // Takes digits and points as one run and leaves it to Currency::TryParse in Prim to
            // judge the number. A sign is never part of it: -5 is an operator followed by a
            // number.
            std::size_t b = i_;
            while (i_ < s_.size() && (std::isdigit(static_cast<unsigned char>(s_[i_])) || s_[i_] == '.')) ++i_;
            t.kind = Tok::Num;
            t.text = std::string(s_.substr(b, i_ - b));
            return t;
        }
        if (c == '\'' || c == '"') {
            char q = c;
            ++i_;
            std::string out;
            for (;;) {
                if (i_ >= s_.size()) throw ReportError("Testo non chiuso nell'espressione: " + Extract(s_));
                if (s_[i_] == q) {
                    // A doubled quote stands for one quote character and does not close the text:
                    // 'l''anno' gives l'anno.
                    if (i_ + 1 < s_.size() && s_[i_ + 1] == q) {
                        out += q;
                        i_ += 2;
                        continue;
                    }
                    ++i_;
                    break;
                }
                out += s_[i_++];
            }
            t.kind = q == '\'' ? Tok::Str : Tok::QName;
            t.text = std::move(out);
            return t;
        }
        // Bytes from 0x80 up count as letters, so an accented UTF-8 name stays one token without
        // quotes.
        if (std::isalpha(static_cast<unsigned char>(c)) || c == '_' || static_cast<unsigned char>(c) >= 0x80) {
            std::size_t b = i_;
            while (i_ < s_.size() && (std::isalnum(static_cast<unsigned char>(s_[i_])) || s_[i_] == '_' ||
                                      static_cast<unsigned char>(s_[i_]) >= 0x80))
                ++i_;
            t.kind = Tok::Name;
            t.text = std::string(s_.substr(b, i_ - b));
            return t;
        }
        ++i_;
        switch (c) {
            case '(': t.kind = Tok::LParen; return t;
            case ')': t.kind = Tok::RParen; return t;
            case ',': t.kind = Tok::Comma; return t;
            case '.': t.kind = Tok::Dot; return t;
            case '<':
            case '>':
                t.kind = Tok::Op;
                t.text = c;
                // Joins the second character of <=, >= and <>. The operator has to arrive whole,
                // since OpToken compares the complete token text.
                if (i_ < s_.size() && (s_[i_] == '=' || (c == '<' && s_[i_] == '>'))) t.text += s_[i_++];
                return t;
            case '+': case '-': case '*': case '/': case '=':
                t.kind = Tok::Op;
                t.text = c;
                return t;
            default: break;
        }
        throw ReportError(std::string("Carattere non previsto '") + c + "' nell'espressione: " + Extract(s_));
    }

private:
    std::string_view s_;
    std::size_t i_ = 0;
};

struct Literal : Expr {
    RValue v;
    explicit Literal(RValue x) : v(std::move(x)) {}
    RValue Eval(const Scope&) const override { return v; }
};

// The name is resolved at each evaluation, not while parsing, so an unknown name raises only when
// its part of the expression is actually evaluated.
struct NameRef : Expr {
    std::string dataset, name;
    RValue Eval(const Scope& scope) const override {
        RValue out;
        if (scope.Lookup(dataset, name, out)) return out;
        throw ReportError("Nome sconosciuto nel report: " + (dataset.empty() ? name : dataset + "." + name));
    }
};

struct Call : Expr {
    std::string name;  // upper case
    std::vector<std::unique_ptr<Expr>> args;
    RValue Eval(const Scope& scope) const override {
        // IIF is handled here, ahead of the function table, so that only the chosen branch is
        // evaluated. A table function receives all its arguments already computed, and an error in
        // the branch not taken would then be raised.
        if (name == "IIF") {
            if (args.size() != 3) throw ReportError("IIF vuole tre argomenti");
            return args[0]->Eval(scope).ToBool() ? args[1]->Eval(scope) : args[2]->Eval(scope);
        }
        const Function* f = scope.FindFunction(name);
        if (!f) throw ReportError("Funzione sconosciuta nel report: " + name);
        std::vector<RValue> values;
        values.reserve(args.size());
        for (const auto& a : args) values.push_back(a->Eval(scope));
        return (*f)(values);
    }
};

// The kinds decide the comparison: text wins over date, and date over number. If either side is
// text both go by their display text, so 10 against '9' gives -1 because '1' sorts before '9'.
// Null equals both 0 and empty text.
int Compare(const RValue& a, const RValue& b) {
    if (a.kind == RValue::Kind::Str || b.kind == RValue::Kind::Str) {
        std::string x = a.ToText(), y = b.ToText();
        return x < y ? -1 : (x > y ? 1 : 0);
    }
    if (a.kind == RValue::Kind::Date || b.kind == RValue::Kind::Date) {
        double x = a.ToDate().Val, y = b.ToDate().Val;
        return x < y ? -1 : (x > y ? 1 : 0);
    }
    Currency x = a.ToNum(), y = b.ToNum();
    return x < y ? -1 : (x > y ? 1 : 0);
}

enum class Op { Or, And, Eq, Ne, Lt, Gt, Le, Ge, Add, Sub, Mul, Div };

// One level of left-associative operators, "a + b - c": the operands in a list,
// so that a long chain costs neither stack to evaluate nor stack to free.
struct Chain : Expr {
    std::unique_ptr<Expr> first;
    // Each pair is an operator and the operand to its right, in source order. Level creates a
    // Chain only after seeing an operator, so this list is not empty.
    std::vector<std::pair<Op, std::unique_ptr<Expr>>> rest;

    // Folds from the left: 10 - 4 - 3 goes from 10 to 6 to 3.
    RValue Eval(const Scope& scope) const override {
        RValue acc = first->Eval(scope);
        for (const auto& [op, e] : rest) {
            if (op == Op::And) {
                // The right operand is evaluated only while the result is still true, so A AND B
                // does not look up B when A is false. OR below stops in the same way once true.
                acc = RValue::Boolean(acc.ToBool() && e->Eval(scope).ToBool());
                continue;
            }
            if (op == Op::Or) {
                acc = RValue::Boolean(acc.ToBool() || e->Eval(scope).ToBool());
                continue;
            }
            acc = Apply(op, acc, e->Eval(scope));
        }
        return acc;
    }

    static RValue Apply(Op op, const RValue& a, const RValue& b) {
        switch (op) {
            case Op::Add:
                // One text operand is enough to turn + into a join: 'N. ' + 5 gives "N. 5", and
                // '1' + 2 gives "12", not 3.
                if (a.kind == RValue::Kind::Str || b.kind == RValue::Kind::Str) return RValue::Text(a.ToText() + b.ToText());
                return RValue::Number(a.ToNum() + b.ToNum());
            case Op::Sub: return RValue::Number(a.ToNum() - b.ToNum());
            case Op::Mul: return RValue::Number(a.ToNum() * b.ToNum());
            case Op::Div: {
                Currency d = b.ToNum();
                // Dividing by zero yields zero instead of an error, so a ratio over an empty total
                // still prints.
                if (d == Currency()) return RValue::Number(Currency());
                return RValue::Number(a.ToNum() / d);
            }
            default: break;
        }
        // Only the comparison operators get here: arithmetic has returned above, and Eval deals
        // with AND and OR itself. That leaves Ge as the default case.
        int c = Compare(a, b);
        switch (op) {
            case Op::Eq: return RValue::Boolean(c == 0);
            case Op::Ne: return RValue::Boolean(c != 0);
            case Op::Lt: return RValue::Boolean(c < 0);
            case Op::Gt: return RValue::Boolean(c > 0);
            case Op::Le: return RValue::Boolean(c <= 0);
            default: return RValue::Boolean(c >= 0);
        }
    }
};

struct Unary : Expr {
    bool negate = false;  // '-'; else NOT
    std::unique_ptr<Expr> e;
    RValue Eval(const Scope& scope) const override {
        RValue v = e->Eval(scope);
        if (!negate) return RValue::Boolean(!v.ToBool());
        return RValue::Number(-v.ToNum());
    }
};

// Recursive descent with one token of lookahead in t_. Each method starts with t_ on the first
// token of its piece and leaves it on the first token after it; a new rule must do the same. From
// loosest to tightest binding: Or, And, Not, Cmp, Add, Mul, Prim.
class Parser {
public:
    Parser(std::string_view s, std::vector<Aggregate*>* aggs, std::vector<std::unique_ptr<Aggregate>>* owner)
        : lex_(s), src_(s), aggs_(aggs), owner_(owner) {
        Advance();
    }
    std::unique_ptr<Expr> Whole() {
        auto e = Or();
        // Leftover tokens are an error; without this test "1 2" would quietly evaluate to 1.
        if (t_.kind != Tok::End) Fail();
        return e;
    }

private:
    // Parentheses, signs, NOT and calls nest by recursion: the depth is bounded so
    // that a crafted template is refused instead of exhausting the stack.
    struct Nesting {
        explicit Nesting(Parser& p) : p_(p) {
            // Depth 100 is accepted and 101 raises. When this throws the destructor does not run
            // and depth_ stays raised, which does not matter because Parse abandons the parser
            // with the exception.
            if (++p_.depth_ > kMaxExpressionDepth)
                throw ReportError("Espressione troppo annidata nel report (più di " + std::to_string(kMaxExpressionDepth) +
                                  " livelli): " + Extract(p_.src_));
        }
        ~Nesting() { --p_.depth_; }
        Parser& p_;
    };

    void Advance() { t_ = lex_.Next(); }
    [[noreturn]] void Fail() { throw ReportError("Espressione non valida nel report: " + Extract(src_)); }
    // Keywords match in any case, but only as unquoted names, so a field called "or" can still be
    // reached in double quotes.
    bool IsWord(const char* w) const { return t_.kind == Tok::Name && UpperAscii(t_.text) == w; }

    // One precedence level: operands from `next`, operators recognised by `op`.
    template <typename Next, typename Recognise>
    std::unique_ptr<Expr> Level(Next next, Recognise op) {
        // Parses one operand and returns it bare if no operator of this level follows. For 1 + 2 *
        // 3 the Add level receives 2 * 3 as a finished operand from Mul, which is what gives * its
        // precedence.
        auto l = (this->*next)();
        Op o;
        if (!op(o)) return l;
        auto c = std::make_unique<Chain>();
        c->first = std::move(l);
        do {
            Advance();
            c->rest.emplace_back(o, (this->*next)());
        } while (op(o));
        return c;
    }
    bool OpToken(std::initializer_list<std::pair<const char*, Op>> ops, Op& out) const {
        if (t_.kind != Tok::Op) return false;
        for (const auto& [text, o] : ops)
            if (t_.text == text) {
                out = o;
                return true;
            }
        return false;
    }

    std::unique_ptr<Expr> Or() {
        // The comma expression stores the operator and then yields true, because an enum class
        // value cannot itself serve as a condition.
        return Level(&Parser::And, [this](Op& o) { return IsWord("OR") && (o = Op::Or, true); });
    }
    std::unique_ptr<Expr> And() {
        return Level(&Parser::Not, [this](Op& o) { return IsWord("AND") && (o = Op::And, true); });
    }
    // Sits above Cmp, so NOT a = b means NOT (a = b).
    std::unique_ptr<Expr> Not() {
        if (IsWord("NOT")) {
            Nesting n(*this);
            Advance();
            auto u = std::make_unique<Unary>();
            u->e = Not();
            return u;
        }
        return Cmp();
    }
    // Comparisons chain from the left like the other levels: 3 < 2 < 1 first gives false, which
    // then compares as 0 < 1 and yields true.
    std::unique_ptr<Expr> Cmp() {
        return Level(&Parser::Add, [this](Op& o) {
            return OpToken({{"=", Op::Eq}, {"<>", Op::Ne}, {"<", Op::Lt}, {">", Op::Gt}, {"<=", Op::Le}, {">=", Op::Ge}}, o);
        });
    }
    std::unique_ptr<Expr> Add() {
        return Level(&Parser::Mul, [this](Op& o) { return OpToken({{"+", Op::Add}, {"-", Op::Sub}}, o); });
    }
    std::unique_ptr<Expr> Mul() {
        return Level(&Parser::Prim, [this](Op& o) { return OpToken({{"*", Op::Mul}, {"/", Op::Div}}, o); });
    }
    std::unique_ptr<Expr> Prim() {
        // The minus takes only the next primary, so -a * b is (-a) * b. Repeated signs recurse,
        // hence the nesting guard.
        if (t_.kind == Tok::Op && t_.text == "-") {
            Nesting n(*this);
            Advance();
            auto u = std::make_unique<Unary>();
            u->negate = true;
            u->e = Prim();
            return u;
        }
        if (t_.kind == Tok::LParen) {
            Nesting n(*this);
            Advance();
            auto e = Or();
            if (t_.kind != Tok::RParen) Fail();
            Advance();
            return e;
        }
        if (t_.kind == Tok::Num) {
            auto c = Currency::TryParse(t_.text);
            if (!c) Fail();
            Advance();
            return std::make_unique<Literal>(RValue::Number(*c));
        }
        if (t_.kind == Tok::Str) {
            // The literal is built before Advance, which overwrites t_ and its text.
            auto e = std::make_unique<Literal>(RValue::Text(t_.text));
            Advance();
            return e;
        }
        if (IsWord("TRUE") || IsWord("FALSE")) {
            bool v = IsWord("TRUE");
            Advance();
            return std::make_unique<Literal>(RValue::Boolean(v));
        }
        if (t_.kind == Tok::Name || t_.kind == Tok::QName) {
            bool quoted = t_.kind == Tok::QName;
            std::string first = t_.text;
            Advance();
            // Only an unquoted name directly followed by a parenthesis is a call. The name is
            // upper-cased here, which the tests for IIF and the totals rely on.
            if (!quoted && t_.kind == Tok::LParen) return CallOf(UpperAscii(first));
            auto n = std::make_unique<NameRef>();
            // At most one point is taken, giving dataset and field. In A.B.C the second point is
            // left over and the expression is refused.
            if (t_.kind == Tok::Dot) {
                Advance();
                if (t_.kind != Tok::Name && t_.kind != Tok::QName) Fail();
                n->dataset = first;
                n->name = t_.text;
                Advance();
            } else {
                n->name = first;
            }
            return n;
        }
        Fail();
    }
    // Entered with t_ on the opening parenthesis. An empty argument list is accepted, but a
    // trailing comma fails because Or then finds no operand.
    std::unique_ptr<Expr> CallOf(std::string name) {
        Nesting n(*this);
        Advance();  // (
        std::vector<std::unique_ptr<Expr>> args;
        if (t_.kind != Tok::RParen) {
            for (;;) {
                args.push_back(Or());
                if (t_.kind == Tok::Comma) {
                    Advance();
                    continue;
                }
                break;
            }
        }
        if (t_.kind != Tok::RParen) Fail();
        Advance();
        // The totals are recognised before a Call is built, so a function of the same name in the
        // function table is never reached from an expression.
        if (name == "SUM" || name == "COUNT" || name == "MIN" || name == "MAX" || name == "AVG") {
            if (!aggs_ || !owner_) throw ReportError("Totale " + name + " non ammesso qui: " + Extract(src_));
            auto a = std::make_unique<Aggregate>();
            a->function = name;
            // Position of the optional band name: 0 for COUNT(Righe), 1 for SUM(x, Righe), where
            // the value comes first.
            std::size_t argIndex = 0;
            if (name != "COUNT") {
                if (args.empty()) Fail();
                argIndex = 1;
            }
            if (args.size() > argIndex) {
                // The data band is named by its bare name: SUM(x, Righe).
                auto* ref = dynamic_cast<NameRef*>(args[argIndex].get());
                if (!ref || !ref->dataset.empty()) Fail();
                a->dataBand = ref->name;
            }
            auto ref = std::make_unique<AggregateRef>();
            ref->agg = a.get();
            // The argument expression must outlive the aggregate: the node keeps it.
            if (name != "COUNT") {
                // The pointer is taken before the move empties args[0]. Moving a unique_ptr leaves
                // the object at its address, so it stays valid as long as the returned tree lives;
                // rows must not be evaluated through it after that.
                a->argument = args[0].get();
                ref->args.push_back(std::move(args[0]));
            }
            // aggs_ receives a plain pointer and owner_ the ownership. The node in the tree also
            // holds a plain pointer, so the owner list must outlive every evaluation of the tree.
            aggs_->push_back(a.get());
            owner_->push_back(std::move(a));
            return ref;
        }
        auto c = std::make_unique<Call>();
        c->name = std::move(name);
        c->args = std::move(args);
        return c;
    }

    // Ignores the scope and returns the total as it stands at that moment, so the time of
    // evaluation decides which rows are included.
    struct AggregateRef : Expr {
        Aggregate* agg = nullptr;
        std::vector<std::unique_ptr<Expr>> args;
        RValue Eval(const Scope&) const override { return agg->Result(); }
    };

    Lexer lex_;
    std::string_view src_;
    Token t_;
    std::vector<Aggregate*>* aggs_;
    std::vector<std::unique_ptr<Aggregate>>* owner_;
    int depth_ = 0;
};

}  // namespace

// The nodes keep their own copies of names and literals, so the text need not outlive this call.
std::unique_ptr<Expr> Expr::Parse(std::string_view text, std::vector<Aggregate*>* aggregates,
                                  std::vector<std::unique_ptr<Aggregate>>* owner) {
    Parser p(text, aggregates, owner);
    return p.Whole();
}

// Splits the text into literal and expression parts in order: "Tot. [SUM(x)] EUR" gives "Tot. ",
// the expression and " EUR". A closing bracket outside an expression is ordinary text.
TextTemplate::TextTemplate(std::string_view text, std::vector<Aggregate*>* aggregates,
                           std::vector<std::unique_ptr<Aggregate>>* owner)
    : source_(text) {
    std::size_t i = 0;
    std::string lit;
    while (i < text.size()) {
        if (text[i] == '[') {
            // Brackets nest (an expression may hold a text with brackets in quotes).
            std::size_t depth = 0, j = i;
            char quote = 0;
            for (; j < text.size(); ++j) {
                char c = text[j];
                // Inside quotes brackets do not count, so ['a]b'] ends at the last bracket. A
                // doubled quote closes and reopens at once, which leaves the state right.
                if (quote) {
                    if (c == quote) quote = 0;
                    continue;
                }
                // The scan starts on the opening bracket, so depth is 1 after the first pass and
                // the unsigned --depth cannot wrap below zero.
                if (c == '\'' || c == '"') quote = c;
                else if (c == '[') ++depth;
                else if (c == ']' && --depth == 0) break;
            }
            if (j >= text.size()) throw ReportError("Parentesi [ non chiusa nel testo: " + Extract(text));
            if (!lit.empty()) parts_.push_back({std::move(lit), nullptr});
            // A moved-from string has unspecified content, so it is cleared before collecting the
            // next literal.
            lit.clear();
            std::string inner(text.substr(i + 1, j - i - 1));
            Part p;
            // [Ragione sociale]: a bare name with blanks is a variable, as in the old templates.
            bool bare = inner.find_first_of("'\"()+-*/=<>,.") == std::string::npos && inner.find(' ') != std::string::npos;
            // The added quotes make the lexer return one QName. Unquoted, the two words would be
            // two names and Whole would refuse the second.
            if (bare) inner = "\"" + inner + "\"";
            // Shared ownership lets a TextTemplate be copied; the copies use the same compiled
            // tree.
            p.expr = std::shared_ptr<Expr>(Expr::Parse(inner, aggregates, owner).release());
            parts_.push_back(std::move(p));
            i = j + 1;
        } else {
            lit += text[i++];
        }
    }
    if (!lit.empty()) parts_.push_back({std::move(lit), nullptr});
}

// A part without an expression is literal text. A null value adds nothing, so its place stays
// empty.
std::string TextTemplate::Eval(const Scope& scope) const {
    std::string out;
    for (const Part& p : parts_) out += p.expr ? p.expr->Eval(scope).ToText() : p.literal;
    return out;
}

// Searches the raw source, literal text and longer names included, so true means the name is
// mentioned, not that it is evaluated. The argument must already be upper case or it cannot match.
bool TextTemplate::Uses(std::string_view upperName) const {
    return UpperAscii(source_).find(upperName) != std::string::npos;
}

}  // namespace zel::report
