/*
 * Fills a report template with data and produces pages of placed items. Fill builds a Filler,
 * whose constructor compiles the texts, totals and group conditions; its Run then opens the
 * datasets and walks the data bands recursively, printing each band at a running vertical position
 * and breaking pages when needed. Expressions read their values back through the Filler, which
 * searches a stack of current rows, so a row has to be pushed before anything that uses it is
 * printed. A template that prints the total number of pages is filled twice, the second time with
 * the count from the first.
 */
#include "platform/report/Engine.h"

#include <QFont>
#include <QFontMetricsF>
#include <QImage>

#include <set>

#include "platform/core/DateTime.h"
#include "platform/core/Format.h"
#include "platform/report/internal/Gui.h"

namespace zel::report {

namespace {

// A null, or a type not listed here, becomes a null report value. Doubles are turned into
// Currency, so report arithmetic has a single number type.
RValue FromDb(const db::Value& v) {
    if (v.IsNull()) return {};
    if (auto* i = v.GetIf<std::int64_t>()) return RValue::Integer(*i);
    if (auto* c = v.GetIf<Currency>()) return RValue::Number(*c);
    if (auto* d = v.GetIf<double>()) return RValue::Number(Currency::FromDouble(*d));
    if (auto* s = v.GetIf<std::string>()) return RValue::Text(*s);
    if (auto* t = v.GetIf<TDateTime>()) return RValue::DateTime(*t);
    if (auto* b = v.GetIf<bool>()) return RValue::Boolean(*b);
    return {};
}

db::Value ToDb(const RValue& v) {
    switch (v.kind) {
        case RValue::Kind::Null: return {};
        case RValue::Kind::Num:
            // A whole amount binds as an integer: a raw value of 3 * Scale becomes 3, while 3 *
            // Scale + 1 stays a Currency.
            if (v.num.Raw() % Currency::Scale == 0) return db::Value(static_cast<long long>(v.num.Raw() / Currency::Scale));
            return db::Value(v.num);
        case RValue::Kind::Str: return db::Value(v.str);
        case RValue::Kind::Bool: return db::Value(v.b);
        case RValue::Kind::Date: return db::Value(v.date);
    }
    return {};
}

// The :NAME parameters of a statement, outside quotes, in order of appearance.
std::vector<std::string> ParamNames(const std::string& sql) {
    std::vector<std::string> out;
    char quote = 0;
    for (std::size_t i = 0; i < sql.size(); ++i) {
        char c = sql[i];
        if (quote) {
            // A doubled quote needs no special case: in 'it''s :x' the second quote closes and the
            // third reopens, so :x stays inside the literal.
            if (c == quote) quote = 0;
            continue;
        }
        if (c == '\'' || c == '"') {
            quote = c;
            continue;
        }
        if (c == ':' && i + 1 < sql.size() && (std::isalpha(static_cast<unsigned char>(sql[i + 1])) || sql[i + 1] == '_')) {
            std::size_t j = i + 1;
            while (j < sql.size() && (std::isalnum(static_cast<unsigned char>(sql[j])) || sql[j] == '_')) ++j;
            std::string n = sql.substr(i + 1, j - i - 1);
            bool seen = false;
            // Names are compared without regard to case: ":Id" followed by ":ID" gives one entry,
            // spelled as the first.
            for (const auto& o : out) seen = seen || UpperAscii(o) == UpperAscii(n);
            if (!seen) out.push_back(n);
            // The loop's own increment then lands on the first character after the name.
            i = j - 1;
        }
    }
    return out;
}

// What the constructor prepares once for all rows. The keys are addresses of the template's own
// objects, so the template must stay alive and unchanged while this exists. Only owner holds the
// aggregates; the other containers point at them.
struct Compiled {
    std::map<const ReportObject*, TextTemplate> texts;
    std::map<const Band*, std::vector<Aggregate*>> bandAggregates;    // compiled inside the band
    std::map<const DataBand*, std::vector<Aggregate*>> feeds;         // fed by each row of the band
    std::map<const Group*, std::shared_ptr<Expr>> conditions;
    std::map<const ReportObject*, std::pair<std::shared_ptr<Expr>, std::shared_ptr<Expr>>> charts;  // category, value
    std::vector<std::pair<std::string, std::shared_ptr<Expr>>> results;
    std::vector<std::unique_ptr<Aggregate>> owner;
    std::vector<Aggregate*> all;
    bool usesTotalPages = false;
};

// Follows the first detail at each level down to a band without details. Totals outside a row
// count the rows of that band by default.
const DataBand* Innermost(const DataBand* d) {
    while (!d->details.empty()) d = d->details.front().get();
    return d;
}

// Depth first and without regard to case; a band is tested before its own details.
const DataBand* FindData(const std::vector<std::unique_ptr<DataBand>>& list, const std::string& name) {
    for (const auto& d : list) {
        if (UpperAscii(d->name) == UpperAscii(name)) return d.get();
        if (const DataBand* f = FindData(d->details, name)) return f;
    }
    return nullptr;
}

// One pass over the template. It is itself the Scope of the expressions, so evaluating a text
// calls back into Lookup with the state of the moment. It keeps references to the input and the
// template, which must outlive it.
class Filler : public Scope {
public:
    Filler(const FillInput& in, int totalPages) : in_(in), t_(*in.report), totalPages_(totalPages) {
        // Qt's font classes need a GUI application object before any text is measured.
        internal::EnsureGuiApplication();
        measure_ = QImage(8, 8, QImage::Format_RGB32);
        measure_.setDotsPerMeterX(11811);  // 300 dpi
        measure_.setDotsPerMeterY(11811);
        // The caller's variables go in first; the template's own values only fill the names still
        // absent.
        for (const auto& [n, e] : in.variables) varExpr_[n] = e;
        for (const report::Variable& v : t_.variables)
            if (!varExpr_.count(v.name)) varExpr_[v.name] = v.value;
        Compile();
    }

    bool UsesTotalPages() const { return c_.usesTotalPages; }

    PreparedReport Run() {
        PreparedReport out;
        out.pageWidth = t_.pageWidth;
        out.pageHeight = t_.pageHeight;
        // Lookup and Print reach the pages through this pointer, which is good only while Run is
        // executing.
        out_ = &out;
        for (Aggregate* a : c_.all) a->Reset();
        // Datasets come before the first page, because the page header and the title may already
        // print their fields.
        OpenTopDatasets();
        NewPage();
        if (const Band* b = PageBand(Band::Kind::Title)) Print(*b);
        for (const auto& d : t_.data) RunData(*d);
        EndColumns();
        if (const Band* b = PageBand(Band::Kind::Summary)) Print(*b);
        FinishPage();
        // No row is current any more, so a result can use totals, variables and Dataset.Field,
        // which reads the first record, but an unqualified field name finds nothing.
        for (const auto& [name, e] : c_.results) out.results[name] = e->Eval(*this);
        return out;
    }

    // ---- Scope
    bool Lookup(std::string_view dataset, std::string_view name, RValue& out) const override {
        if (!dataset.empty()) {
            // The search goes from the innermost row outwards, so a nested band hides an outer one
            // of the same name.
            for (auto it = rows_.rbegin(); it != rows_.rend(); ++it)
                if (UpperAscii(it->name) == UpperAscii(dataset)) return FieldOf(*it, name, out);
            auto d = open_.find(UpperAscii(dataset));
            // Outside its band a dataset answers with its first record, which lets a title print a
            // field of an open dataset.
            if (d != open_.end() && d->second->RecordCount() > 0) return FieldOf({std::string(dataset), d->second, 1}, name, out);
            throw ReportError("Dataset non disponibile nel report: " + std::string(dataset));
        }
        std::string n(name);
        // Variables match in exact case and come before the built-in names, so a variable called
        // PAGE hides the page number.
        if (auto v = varExpr_.find(n); v != varExpr_.end()) {
            out = VariableValue(n, v->second);
            return true;
        }
        std::string u = UpperAscii(name);
        if (u == "PAGE") {
            // NewPage appends the page before printing on it, so the count is the current page's
            // number, starting at 1.
            out = RValue::Integer(static_cast<std::int64_t>(out_->pages.size()));
            return true;
        }
        if (u == "TOTALPAGES") {
            out = RValue::Integer(totalPages_);
            return true;
        }
        if (u == "LINE") {
            // This is the record number within the dataset, not a count of printed rows: a detail
            // linked to records 4 and 7 gives 4 and 7.
            out = RValue::Integer(rows_.empty() ? 0 : rows_.back().recNo);
            return true;
        }
        if (u == "DATE") {
            out = RValue::DateTime(Date());
            return true;
        }
        // An unqualified name belongs to the innermost row whose dataset has such a field; when
        // none has it, the caller is told by false.
        for (auto it = rows_.rbegin(); it != rows_.rend(); ++it)
            if (it->ds->FindField(name) >= 0) return FieldOf(*it, name, out);
        return false;
    }

    const Function* FindFunction(std::string_view upperName) const override {
        std::string n(upperName);
        // A caller's function replaces the built-in one of the same name. The name must arrive in
        // upper case, as the built-in table's keys are.
        if (auto f = in_.functions.find(n); f != in_.functions.end()) return &f->second;
        const FunctionTable& b = BuiltinFunctions();
        if (auto f = b.find(n); f != b.end()) return &f->second;
        return nullptr;
    }

private:
    // A current record: name is the data band's, or the dataset's for a chart, recNo counts from
    // 1, and ds is not owned.
    struct Row {
        std::string name;
        const db::Dataset* ds;
        int recNo;
    };

    static bool FieldOf(const Row& r, std::string_view name, RValue& out) {
        int f = r.ds->FindField(name);
        if (f < 0) throw ReportError("Campo sconosciuto nel report: " + r.name + "." + std::string(name));
        out = FromDb(r.ds->RowValue(r.recNo, f));
        return true;
    }

    // Evaluates a variable at its first use and keeps the result for the whole pass, so a variable
    // that names a field holds the value of the row current at that moment. The names in progress
    // are recorded: if A uses B and B uses A, the second request for A raises instead of
    // recursing.
    RValue VariableValue(const std::string& name, const std::string& expr) const {
        if (auto c = varCache_.find(name); c != varCache_.end()) return c->second;
        if (evaluating_.count(name)) throw ReportError("La variabile " + name + " richiama se stessa");
        // Variables naming variables recurse: a crafted chain must not exhaust the stack.
        if (evaluating_.size() >= static_cast<std::size_t>(kMaxExpressionDepth))
            throw ReportError("Troppe variabili annidate nel report: " + name);
        if (expr.empty()) return varCache_[name] = RValue::Text("");
        evaluating_.insert(name);
        RValue v;
        try {
            v = Expr::Parse(expr)->Eval(*this);
        } catch (...) {
            // The name must leave the set on failure too, or a later use would look like a
            // variable calling itself.
            evaluating_.erase(name);
            throw;
        }
        evaluating_.erase(name);
        return varCache_[name] = v;
    }

    void CompileBand(const Band& b, std::vector<Aggregate*>& local) {
        for (const ReportObject& o : b.objects) {
            // Lines and rectangles carry no text, so Print finds no template for them and leaves
            // their text empty.
            if (o.kind == ReportObject::Kind::Line || o.kind == ReportObject::Kind::Rect) continue;
            std::size_t before = local.size();
            // The aggregates named in the text are collected in local, for the caller to bind to a
            // data band, while owner keeps them alive.
            TextTemplate tt(o.text, &local, &c_.owner);
            if (tt.Uses("TOTALPAGES")) c_.usesTotalPages = true;
            c_.texts.emplace(&o, std::move(tt));
            (void)before;
            if (o.kind == ReportObject::Kind::Chart)
                c_.charts[&o] = {o.category.empty() ? nullptr : std::shared_ptr<Expr>(Expr::Parse(o.category).release()),
                                 std::shared_ptr<Expr>(Expr::Parse(o.value).release())};
        }
    }

    // Decides which band's rows feed each total: the band it names, otherwise the default. A wrong
    // name raises while the template is compiled, before any page exists. Binding does not say
    // when a total restarts; that depends on bandAggregates.
    void Bind(const std::vector<Aggregate*>& aggs, const DataBand* defaultBand) {
        for (Aggregate* a : aggs) {
            const DataBand* target = defaultBand;
            if (!a->dataBand.empty()) {
                target = FindData(t_.data, a->dataBand);
                if (!target) throw ReportError("Banda dati sconosciuta nel totale: " + a->dataBand);
            }
            if (!target) throw ReportError("Un totale senza banda dati nel report " + t_.name);
            c_.feeds[target].push_back(a);
            c_.all.push_back(a);
        }
    }

    void CompileData(const DataBand& d) {
        // These totals are not entered in bandAggregates, so no footer or group clears them and
        // they run on through the whole pass.
        std::vector<Aggregate*> local;
        CompileBand(d.band, local);
        Bind(local, &d);  // a running total in the row itself
        if (d.header) {
            std::vector<Aggregate*> l;
            CompileBand(*d.header, l);
            // Header and footer totals count the innermost rows. With orders holding lines, a sum
            // in the orders footer is fed once for each line, not once for each order.
            Bind(l, Innermost(&d));
        }
        if (d.footer) {
            std::vector<Aggregate*> l;
            CompileBand(*d.footer, l);
            Bind(l, Innermost(&d));
            c_.bandAggregates[d.footer.get()] = l;
        }
        for (const Group& g : d.groups) {
            c_.conditions[&g] = std::shared_ptr<Expr>(Expr::Parse(g.condition).release());
            for (const Band* b : {g.header.get(), g.footer.get()}) {
                if (!b) continue;
                std::vector<Aggregate*> l;
                CompileBand(*b, l);
                Bind(l, Innermost(&d));
                c_.bandAggregates[b] = l;
            }
        }
        for (const auto& det : d.details) CompileData(*det);
    }

    void Compile() {
        // The default source for totals in page bands and results is the deepest band under the
        // first data band. Without data bands it is null, and Bind raises for a total that names
        // no band.
        const DataBand* deepest = t_.data.empty() ? nullptr : Innermost(t_.data.front().get());
        for (const Band& b : t_.pageBands) {
            std::vector<Aggregate*> l;
            CompileBand(b, l);
            Bind(l, deepest);
            c_.bandAggregates[&b] = l;
        }
        for (const auto& d : t_.data) CompileData(*d);
        for (const auto& r : t_.results) {
            std::vector<Aggregate*> l;
            auto e = std::shared_ptr<Expr>(Expr::Parse(r.value, &l, &c_.owner).release());
            // Results are left out of bandAggregates, so their totals are cleared at the start of
            // Run and then cover the whole report.
            Bind(l, deepest);
            c_.results.emplace_back(r.name, e);
        }
    }

    const DatasetDef* Def(const std::string& name) const {
        for (const DatasetDef& d : t_.datasets)
            if (UpperAscii(d.name) == UpperAscii(name)) return &d;
        return nullptr;
    }

    db::Params Bindings(const std::string& sql, const Row* master) const {
        db::Params p;
        for (const std::string& n : ParamNames(sql)) {
            RValue v;
            bool found = false;
            // A field of the master row comes before a variable of the same name.
            if (master && master->ds->FindField(n) >= 0) found = FieldOf(*master, n, v);
            if (!found) {
                // The exact spelling is tried first, then any spelling that differs only in case.
                auto it = varExpr_.find(n);
                if (it == varExpr_.end())
                    for (auto j = varExpr_.begin(); j != varExpr_.end(); ++j)
                        if (UpperAscii(j->first) == UpperAscii(n)) it = j;
                if (it == varExpr_.end()) throw ReportError("Parametro senza valore nella query del report: " + n);
                v = VariableValue(it->first, it->second);
            }
            p.emplace_back(n, ToDb(v));
        }
        return p;
    }

    const db::Dataset& RunQuery(const DatasetDef& def, const Row* master) {
        if (!in_.query) throw ReportError("Il report " + t_.name + " ha query ma nessuna connessione");
        auto ds = std::make_unique<db::Dataset>(in_.query(def.sql, Bindings(def.sql, master)));
        // Taken before the move, which empties ds; the dataset itself stays at the same address.
        const db::Dataset& ref = *ds;
        NoteFields(def.name, ref);
        // For a detail this destroys the result read for the previous master row, so no Row on the
        // stack may still point at it.
        owned_[UpperAscii(def.name)] = std::move(ds);
        open_[UpperAscii(def.name)] = &ref;
        return ref;
    }

    void OpenTopDatasets() {
        // A query with a master waits for RowsOf, which runs it for each master row.
        for (const DatasetDef& d : t_.datasets)
            if (d.master.empty() && !d.sql.empty()) RunQuery(d, nullptr);
        for (const auto& [n, ds] : in_.datasets) {
            // Entered after the queries, so a dataset given by the caller takes the place of a
            // query result with the same name.
            open_[UpperAscii(n)] = ds;
            if (ds) NoteFields(n, *ds);
        }
    }

    void NoteFields(const std::string& name, const db::Dataset& ds) {
        std::vector<std::string>& l = out_->fields[name];
        // A detail query runs many times; the field names are recorded at its first result and
        // then left alone.
        if (!l.empty()) return;
        for (const db::FieldDef& f : ds.GetFieldDefs()) l.push_back(f.name);
    }

    // The rows of a data band, for the current row of its master.
    std::pair<const db::Dataset*, std::vector<int>> RowsOf(const DataBand& d) {
        const DatasetDef* def = Def(d.dataset);
        const Row* master = nullptr;
        // Takes the innermost current row whose name is that of the dataset's master; with none,
        // master stays null and neither a detail query nor a link applies.
        if (def && !def->master.empty())
            for (auto it = rows_.rbegin(); it != rows_.rend(); ++it)
                if (UpperAscii(it->name) == UpperAscii(def->master)) master = &*it;
        const db::Dataset* ds = nullptr;
        // A dataset with its own SQL is queried again for this master row; otherwise the rows come
        // from a dataset already open.
        if (def && !def->sql.empty() && master) {
            ds = &RunQuery(*def, master);
        } else {
            auto it = open_.find(UpperAscii(d.dataset));
            if (it == open_.end()) throw ReportError("Dataset non fornito al report: " + d.dataset);
            ds = it->second;
        }
        std::vector<int> rows;
        std::string detailField, masterField;
        if (def && master && !def->link.empty()) {
            auto eq = def->link.find('=');
            if (eq == std::string::npos) throw ReportError("Collegamento non valido: " + def->link);
            // The left side is the detail's field and the right side the master's: "OrderId=Id"
            // keeps the rows whose OrderId equals the master's Id.
            detailField = def->link.substr(0, eq);
            masterField = def->link.substr(eq + 1);
        }
        // Without a link df stays -1 and the filter below keeps every record.
        int df = detailField.empty() ? -1 : ds->FindField(detailField);
        if (!detailField.empty() && df < 0) throw ReportError("Campo sconosciuto nel collegamento: " + detailField);
        int mf = masterField.empty() ? -1 : master->ds->FindField(masterField);
        if (!masterField.empty() && mf < 0) throw ReportError("Campo sconosciuto nel collegamento: " + masterField);
        for (int r = 1; r <= ds->RecordCount(); ++r) {
            if (df >= 0 && !(ds->RowValue(r, df) == master->ds->RowValue(master->recNo, mf))) {
                // Same number held as different types (integer and NUMERIC) still links.
                RValue a = FromDb(ds->RowValue(r, df)), b = FromDb(master->ds->RowValue(master->recNo, mf));
                if (a.ToText() != b.ToText()) continue;
            }
            rows.push_back(r);
        }
        return {ds, rows};
    }

    void RunData(const DataBand& d) {
        auto [ds, rows] = RowsOf(d);
        // A band without rows prints nothing at all, neither its header nor its footer.
        if (rows.empty()) return;
        // The band runs again for each row of its master, so its footer's totals must restart
        // here.
        if (d.footer)
            for (Aggregate* a : c_.bandAggregates[d.footer.get()]) a->Reset();
        // Pushed before the header is printed, so the header can show fields of the first row.
        rows_.push_back({d.name, ds, rows.front()});
        if (d.header) Print(*d.header);
        std::vector<RValue> keys(d.groups.size());
        for (std::size_t i = 0; i < rows.size(); ++i) {
            rows_.back().recNo = rows[i];
            // Index of the outermost group whose condition differs from the previous row's; the
            // number of groups means no change. Inner groups restart with it even if their own
            // value is the same: with three groups and a change in group 1, footers 2 and 1 are
            // printed, then headers 1 and 2.
            std::size_t changed = d.groups.size();
            std::vector<RValue> now(d.groups.size());
            for (std::size_t g = 0; g < d.groups.size(); ++g) {
                now[g] = c_.conditions[&d.groups[g]]->Eval(*this);
                if (changed == d.groups.size() && (i == 0 || now[g].ToText() != keys[g].ToText())) changed = g;
            }
            if (i > 0 && changed < d.groups.size()) {
                // The footers belong to the group just ended, so the previous row becomes current
                // again while they are printed.
                rows_.back().recNo = rows[i - 1];
                for (std::size_t g = d.groups.size(); g-- > changed;) GroupFooter(d.groups[g]);
                rows_.back().recNo = rows[i];
            }
            for (std::size_t g = changed; g < d.groups.size(); ++g) {
                // Totals are cleared before the header is printed and before this row is fed, so
                // the group starts from nothing.
                for (Band* b : {d.groups[g].header.get(), d.groups[g].footer.get()})
                    if (b)
                        for (Aggregate* a : c_.bandAggregates[b]) a->Reset();
                if (d.groups[g].header) Print(*d.groups[g].header);
            }
            keys = now;
            PrintRow(d);
            // Feeding comes after the footers above, so a closed group's total does not include
            // the row that ended it. A total without an argument is fed a null value.
            if (auto f = c_.feeds.find(&d); f != c_.feeds.end())
                for (Aggregate* a : f->second) a->Add(a->argument ? a->argument->Eval(*this) : RValue{});
            // Details run while this row is on the stack, which is how their links, query
            // parameters and texts see it.
            for (const auto& det : d.details) RunData(*det);
        }
        // The last row is still current here, and the groups still open are closed from the
        // innermost out.
        for (std::size_t g = d.groups.size(); g-- > 0;) GroupFooter(d.groups[g]);
        if (d.footer) Print(*d.footer);
        rows_.pop_back();
    }

    void GroupFooter(const Group& g) {
        if (!g.footer) return;
        Print(*g.footer);
    }

    const Band* PageBand(Band::Kind k) const {
        for (const Band& b : t_.pageBands)
            if (b.kind == k) return &b;
        return nullptr;
    }

    // The lowest point a body band may reach, in mm. A 297 mm page with a 10 mm margin and a 15 mm
    // footer gives 272.
    double Limit() const {
        const Band* f = PageBand(Band::Kind::PageFooter);
        return t_.pageHeight - t_.marginBottom - (f ? f->height : 0);
    }

    // Height a wrapped text needs in a stretching band, in mm.
    double TextHeight(const ReportObject& o, const std::string& text) const {
        QFontMetricsF fm(internal::FontOf(o), const_cast<QImage*>(&measure_));
        // Must agree with the resolution given to measure_ in the constructor: 300 / 25.4 is about
        // 11.81 pixels per mm.
        const double pxPerMm = 300.0 / 25.4;
        // The huge height leaves the width as the only limit, so the result shows how far the
        // wrapped text extends.
        QRectF r = fm.boundingRect(QRectF(0, 0, o.w * pxPerMm, 1e6), Qt::TextWordWrap, QString::fromStdString(text));
        return r.height() / pxPerMm + 0.5;
    }

    // A row of a band with columns goes beside the previous one until the line is
    // full; any other band first closes the line.
    void PrintRow(const DataBand& d) {
        if (d.columns <= 1) {
            Print(d.band);
            return;
        }
        if (colBand_ != &d) EndColumns();
        colBand_ = &d;
        // Without a set width the columns share the space between the margins: a 210 mm page with
        // 10 mm margins and two columns gives 95 mm each.
        const double w = d.columnWidth > 0 ? d.columnWidth
                                           : (t_.pageWidth - t_.marginLeft - t_.marginRight) / d.columns;
        // The line becomes as high as its tallest cell; y_ stays put until EndColumns adds that
        // height.
        colHeight_ = std::max(colHeight_, Print(d.band, col_ * w, true));
        if (++col_ == d.columns) EndColumns();
    }

    void EndColumns() {
        // With no line open this does nothing, so it can be called before any band.
        if (!colBand_) return;
        y_ += colHeight_;
        colBand_ = nullptr;
        col_ = 0;
        colHeight_ = 0;
    }

    // Places a band at the current line, `dx` to the right; a column leaves the
    // line where it is and may break the page only as the first of its line.
    double Print(const Band& b, double dx = 0, bool column = false) {
        bool pageBand = b.kind == Band::Kind::PageHeader || b.kind == Band::Kind::PageFooter ||
                        b.kind == Band::Kind::Overlay;
        // Page bands must not close the line: they are also printed by the page break that the
        // first cell of a line can cause, when colBand_ is already set.
        if (!column && !pageBand) EndColumns();
        // The items are built before the page is chosen, since a stretched text can raise the
        // height that decides the break.
        std::vector<PlacedItem> items;
        double height = b.height;
        for (const ReportObject& o : b.objects) {
            PlacedItem it;
            it.kind = o.kind;
            // A pointer into the template, not a copy, so the template has to outlive the prepared
            // pages.
            it.style = &o;
            it.x = o.x;
            it.y = o.y;
            it.w = o.w;
            it.h = o.h;
            if (auto tt = c_.texts.find(&o); tt != c_.texts.end()) it.text = tt->second.Eval(*this);
            if (o.kind == ReportObject::Kind::Chart) it.bars = Bars(o);
            if (b.stretch && o.kind == ReportObject::Kind::Text && o.wrap && !it.text.empty()) {
                double need = TextHeight(o, it.text);
                // A box grows but does not shrink. A text at y 2 that needs 14 mm makes the band
                // at least 16 mm high.
                if (need > it.h) it.h = need;
                height = std::max(height, it.y + it.h);
            }
            items.push_back(std::move(it));
        }
        pageBand = pageBand && b.kind != Band::Kind::Overlay;
        // On a fresh page the band is printed even if it does not fit; without that test a band
        // taller than the page would break for ever. Later cells of a line do not break, so they
        // stay beside the first.
        if (!pageBand && (!column || col_ == 0) && y_ + height > Limit() && !freshPage_) {
            FinishPage();
            NewPage();
        }
        // y_ is read only now, because the break above may have moved it to the top of a new page.
        for (PlacedItem& it : items) {
            it.x += t_.marginLeft + dx;
            it.y += y_;
            out_->pages.back().items.push_back(std::move(it));
        }
        if (!column) y_ += height;
        if (!pageBand) freshPage_ = false;
        // A group footer's totals restart as soon as it has been printed.
        if (b.kind == Band::Kind::GroupFooter)
            for (Aggregate* a : c_.bandAggregates[&b]) a->Reset();
        return height;
    }

    // A chart's bars: its expressions over the rows of its dataset, in their order.
    std::vector<std::pair<std::string, double>> Bars(const ReportObject& o) {
        auto d = open_.find(UpperAscii(o.dataset));
        if (d == open_.end() || !d->second) throw ReportError("Dataset non disponibile nel grafico: " + o.dataset);
        const auto& [category, value] = c_.charts.at(&o);
        std::vector<std::pair<std::string, double>> out;
        int n = d->second->RecordCount();
        // A maxBars of zero or less means a bar for every record.
        if (o.maxBars > 0) n = std::min(n, o.maxBars);
        for (int r = 1; r <= n; ++r) {
            // Makes the record current for the two expressions. It is popped on failure as well,
            // so the stack returns to what the caller had.
            rows_.push_back({o.dataset, d->second, r});
            try {
                out.emplace_back(category ? category->Eval(*this).ToText() : std::string(),
                                 value->Eval(*this).ToNum().ToDouble());
            } catch (...) {
                rows_.pop_back();
                throw;
            }
            rows_.pop_back();
        }
        return out;
    }

    void NewPage() {
        out_->pages.emplace_back();
        y_ = t_.marginTop;
        // Printing the page header leaves this set, so a page with only its header still counts as
        // fresh.
        freshPage_ = true;
        if (const Band* h = PageBand(Band::Kind::PageHeader)) Print(*h);
    }

    void FinishPage() {
        if (const Band* f = PageBand(Band::Kind::PageFooter)) {
            // The footer has a fixed place at the bottom, whatever the height of the body; this is
            // the same point that Limit keeps free.
            y_ = t_.pageHeight - t_.marginBottom - f->height;
            Print(*f);
            // Totals in a page footer cover one page, so they restart after it.
            for (Aggregate* a : c_.bandAggregates[f]) a->Reset();
        }
        for (const Band& b : t_.pageBands)
            if (b.kind == Band::Kind::Overlay) {
                // Each overlay starts at the top margin, over the body already placed. y_ is not
                // restored, so more body needs NewPage first.
                y_ = t_.marginTop;
                Print(b);
            }
    }

    const FillInput& in_;
    const Template& t_;
    std::int64_t totalPages_;
    Compiled c_;
    std::map<std::string, std::string> varExpr_;
    // Mutable because Lookup is const, yet the first use of a variable has to store its value.
    mutable std::map<std::string, RValue> varCache_;
    mutable std::set<std::string> evaluating_;
    std::map<std::string, const db::Dataset*> open_;
    // Holds the query results alive; open_ also lists the caller's datasets, which are not owned
    // here.
    std::map<std::string, std::unique_ptr<db::Dataset>> owned_;
    // Current rows from the outermost band to the innermost; lookups read it from the back.
    std::vector<Row> rows_;
    PreparedReport* out_ = nullptr;
    double y_ = 0;
    bool freshPage_ = true;
    const DataBand* colBand_ = nullptr;  // the band whose line of columns is open
    int col_ = 0;
    double colHeight_ = 0;
    QImage measure_;
};

// A missing argument reads as null, so a call with too few arguments does not go out of range.
RValue Arg(const std::vector<RValue>& a, std::size_t i) {
    return i < a.size() ? a[i] : RValue{};
}

}  // namespace

const FunctionTable& BuiltinFunctions() {
    static const FunctionTable table = [] {
        FunctionTable t;
        t["FORMATFLOAT"] = [](const std::vector<RValue>& a) {
            return RValue::Text(FormatFloat(Arg(a, 0).ToText(), Arg(a, 1).ToNum().ToDouble()));
        };
        // Returns a date value, not text; turning it into text is left to whoever uses the value.
        t["DATETOSTR"] = [](const std::vector<RValue>& a) { return RValue::DateTime(Arg(a, 0).ToDate()); };
        t["FORMATDATETIME"] = [](const std::vector<RValue>& a) {
            TDateTime d = Arg(a, 1).ToDate();
            // A zero date gives empty text instead of being formatted as a day.
            return RValue::Text(d.Val == 0 ? std::string() : FormatDateTime(Arg(a, 0).ToText(), d));
        };
        t["UPPERCASE"] = [](const std::vector<RValue>& a) { return RValue::Text(UpperAscii(Arg(a, 0).ToText())); };
        t["LOWERCASE"] = [](const std::vector<RValue>& a) {
            std::string s = Arg(a, 0).ToText();
            for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            return RValue::Text(s);
        };
        t["TRIM"] = [](const std::vector<RValue>& a) {
            std::string s = Arg(a, 0).ToText();
            auto b = s.find_first_not_of(' ');
            if (b == std::string::npos) return RValue::Text("");
            // Only spaces are removed; tabs and line ends stay.
            return RValue::Text(s.substr(b, s.find_last_not_of(' ') - b + 1));
        };
        t["COPY"] = [](const std::vector<RValue>& a) {
            std::string s = Arg(a, 0).ToText();
            // Positions count from 1: COPY('report', 2, 3) gives "epo". A start below 1 counts as
            // 1, and a start past the end or a count of zero or less gives empty text.
            std::int64_t from = std::max<std::int64_t>(1, Arg(a, 1).ToInt()), n = Arg(a, 2).ToInt();
            if (from > static_cast<std::int64_t>(s.size()) || n <= 0) return RValue::Text("");
            return RValue::Text(s.substr(static_cast<std::size_t>(from - 1), static_cast<std::size_t>(n)));
        };
        t["LENGTH"] = [](const std::vector<RValue>& a) {
            // Counts bytes, so an accented letter in UTF-8 counts as two.
            return RValue::Integer(static_cast<std::int64_t>(Arg(a, 0).ToText().size()));
        };
        t["INTTOSTR"] = [](const std::vector<RValue>& a) { return RValue::Text(std::to_string(Arg(a, 0).ToInt())); };
        t["STRTOFLOAT"] = [](const std::vector<RValue>& a) { return RValue::Number(Arg(a, 0).ToNum()); };
        return t;
    }();
    return table;
}

PreparedReport Fill(const FillInput& input) {
    if (!input.report) throw ReportError("Nessun report da stampare");
    Filler first(input, 0);
    PreparedReport out = first.Run();
    if (first.UsesTotalPages()) {
        // A new Filler starts with no cached variables and no rows, and runs the queries again;
        // its report replaces the first one entirely.
        Filler second(input, static_cast<int>(out.pages.size()));
        out = second.Run();
    }
    // The placed items point into the template, so it travels with the pages.
    out.templates.push_back(input.report);
    return out;
}

// The page size is taken from the first report that brings pages. For a result present in both the
// later value wins, while for fields merge keeps the list already there. The templates move along
// because the pages refer to them.
void Append(PreparedReport& into, PreparedReport&& more) {
    if (into.pages.empty()) {
        into.pageWidth = more.pageWidth;
        into.pageHeight = more.pageHeight;
    }
    for (auto& p : more.pages) into.pages.push_back(std::move(p));
    for (auto& t : more.templates) into.templates.push_back(std::move(t));
    for (auto& [k, v] : more.results) into.results[k] = v;
    into.fields.merge(more.fields);
}

}  // namespace zel::report
