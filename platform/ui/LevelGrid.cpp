/*
 * Presents a master dataset with the matching detail rows under its records, and supplies their
 * texts, styles, footers and expansion state. Rows match when the master's key field equals the
 * detail's; DetailRecords finds them and keeps the result until the data changes, and detail
 * texts, footers and styles build on it. Master and detail positions count from 0, while dataset
 * record numbers count from 1. The focused row is the master dataset's own current record, and
 * expanded rows are remembered by key value. Columns are set in code or read from form files.
 */
#include "platform/ui/LevelGrid.h"

#include <algorithm>
#include <optional>
#include <stdexcept>

#include "platform/core/DateTime.h"
#include "platform/core/Format.h"
#include "platform/ui/FormFile.h"

namespace zel::ui {

TDBLevelGrid::TDBLevelGrid(TComponent* AOwner) : TWinControl(AOwner) {
    SetBounds(0, 0, 400, 200);
    SetTabStop(true);
    SetColor(clWindow);
    master_.owner = this;
    master_.master = true;
    detail_.owner = this;
}

TDBLevelGrid::~TDBLevelGrid() {
    // Both links let go of their sources while the grid's members still exist.
    master_.SetDataSource(nullptr);
    detail_.SetDataSource(nullptr);
}

void TDBLevelGrid::SetDataSource(TDataSource* s) {
    master_.SetDataSource(s);
    DataChanged(true);
}

void TDBLevelGrid::SetDetailSource(TDataSource* s) {
    detail_.SetDataSource(s);
    DataChanged(false);
}

void TDBLevelGrid::SetKeyField(std::string_view f) {
    keyField_ = f;
    Changed(Prop::Items);
}

void TDBLevelGrid::SetDetailKeyField(std::string_view f) {
    detailKeyField_ = f;
    Changed(Prop::Items);
}

// The rows found depend on both datasets, so a change in either drops them for all masters; the
// argument makes no difference. Expanded keys are kept.
void TDBLevelGrid::DataChanged(bool) {
    righe_.clear();
    Changed(Prop::Items);
}

db::Dataset* TDBLevelGrid::Data(TGridLevelKind level) const {
    // Null stands for a level without an active dataset; callers then answer with empty results.
    const Link& l = level == glMaster ? master_ : detail_;
    return l.Active() ? l.DataSet() : nullptr;
}

int TDBLevelGrid::ColumnCount(TGridLevelKind level) const { return static_cast<int>(Level(level).size()); }

TColumn& TDBLevelGrid::Columns(TGridLevelKind level, int i) { return Level(level).at(static_cast<std::size_t>(i)); }

const TColumn& TDBLevelGrid::Columns(TGridLevelKind level, int i) const {
    return Level(level).at(static_cast<std::size_t>(i));
}

TColumn& TDBLevelGrid::AddColumn(TGridLevelKind level, std::string fieldName, std::string title, int width) {
    TColumn c;
    c.FieldName = std::move(fieldName);
    c.Title = std::move(title);
    c.Width = width;
    Level(level).push_back(std::move(c));
    Changed(Prop::Items);
    return Level(level).back();
}

void TDBLevelGrid::ClearColumns(TGridLevelKind level) {
    Level(level).clear();
    Changed(Prop::Items);
}

void TDBLevelGrid::SetDetailFooterVisible(bool v) {
    detailFooter_ = v;
    Changed(Prop::Items);
}

int TDBLevelGrid::MasterCount() const {
    const db::Dataset* ds = Data(glMaster);
    return ds ? ds->RecordCount() : 0;
}

// Gives the record numbers of the detail rows that belong to master position m. With key 7 in the
// master and 7, 3, 7 in the detail, the result is 1 and 3. A position out of range, a missing key
// field or an inactive dataset gives an empty list.
std::vector<int> TDBLevelGrid::DetailRecords(int m) const {
    const db::Dataset* ms = Data(glMaster);
    const db::Dataset* ds = Data(glDetail);
    if (!ms || !ds || m < 0 || m >= ms->RecordCount() || ms->FindField(keyField_) < 0) return {};
    const int link = ds->FindField(detailKeyField_);
    if (link < 0) return {};
    // Each master's rows found once per reading of the datasets; rows loaded
    // without telling the sources change the counts and are found again.
    if (conteggi_ != std::pair{ms->RecordCount(), ds->RecordCount()}) {
        righe_.clear();
        conteggi_ = {ms->RecordCount(), ds->RecordCount()};
    }
    // DataChanged empties the vector but leaves the counts, so the check above may pass with no
    // entries there. Growing it here adds unset ones, filled at the first request for that master.
    righe_.resize(static_cast<std::size_t>(ms->RecordCount()));
    std::optional<std::vector<int>>& r = righe_[static_cast<std::size_t>(m)];
    // Unset means not searched yet; an empty list means searched without a match, and is not
    // searched again.
    if (!r) {
        r.emplace();
        // A null key owns no rows, even where the detail's key is null too.
        const db::Value key = ms->RowValue(m + 1, keyField_);
        if (!key.IsNull())
            for (int i = 1; i <= ds->RecordCount(); ++i)
                if (ds->RowValue(i, link) == key) r->push_back(i);
    }
    return *r;
}

// The order of the checks decides the text: a missing field gives nothing, OnGetText comes next
// and also sees null fields, then null gives nothing, then DisplayFormat applies by field type.
// Types without a case there end in AsString.
std::string TDBLevelGrid::Text(const db::Dataset& ds, int recNo, const TColumn& c) const {
    if (ds.FindField(c.FieldName) < 0) return {};
    return ds.ReadRow(recNo, [&](const db::Dataset& d) -> std::string {
        const db::Field& f = d.FieldByName(c.FieldName);
        if (c.OnGetText) return c.OnGetText(f);
        if (f.IsNull()) return {};
        if (!c.DisplayFormat.empty()) {
            switch (f.DataType()) {
                case db::FieldType::Numeric: return zel::FormatCurr(c.DisplayFormat, f.AsCurrency());
                case db::FieldType::Double: case db::FieldType::SmallInt: case db::FieldType::Integer:
                case db::FieldType::BigInt:
                    return zel::FormatFloat(c.DisplayFormat, f.AsFloat());
                case db::FieldType::Date: case db::FieldType::Time: case db::FieldType::Timestamp:
                    return zel::FormatDateTime(c.DisplayFormat, f.AsDateTime());
                default: break;
            }
        }
        return f.AsString();
    });
}

std::string TDBLevelGrid::MasterText(int m, int col) const {
    const db::Dataset* ds = Data(glMaster);
    if (!ds || m < 0 || m >= ds->RecordCount()) return {};
    return Text(*ds, m + 1, Columns(glMaster, col));
}

std::string TDBLevelGrid::DetailText(int m, int r, int col) const {
    const std::vector<int> rows = DetailRecords(m);
    if (r < 0 || r >= static_cast<int>(rows.size())) return {};
    return Text(*Data(glDetail), rows[static_cast<std::size_t>(r)], Columns(glDetail, col));
}

// Builds the footer text for the detail rows of master m. For Integer values 5, null and 7 without
// a mask, skCount gives 3, as it counts rows, while skSum gives 12. With no rows the count is 0
// but the sum is empty text.
std::string TDBLevelGrid::FooterText(int m, int col) const {
    const TColumn& c = Columns(glDetail, col);
    const db::Dataset* ds = Data(glDetail);
    if (!ds || c.Summary == skNone || ds->FindField(c.FieldName) < 0) return {};
    const std::vector<int> rows = DetailRecords(m);
    const std::string& mask = c.SummaryFormat.empty() ? c.DisplayFormat : c.SummaryFormat;
    if (c.Summary == skCount) {
        const double n = static_cast<double>(rows.size());
        return mask.empty() ? std::to_string(rows.size()) : zel::FormatFloat(mask, n);
    }
    if (c.Summary != skSum) return {};
    // Amounts summed exactly, whole numbers as such.
    const int field = ds->FindField(c.FieldName);
    const db::FieldType tipo = ds->Fields(field).DataType();
    const bool intero = tipo == db::FieldType::SmallInt || tipo == db::FieldType::Integer || tipo == db::FieldType::BigInt;
    // Null until the first non-null value is added, so a sum over nothing but nulls stays empty
    // instead of showing 0. The field's type picks the same branch for every row, so GetIf finds
    // the type stored before.
    db::Value v;
    for (int r : rows)
        ds->ReadRow(r, [&](const db::Dataset& d) {
            const db::Field& f = d.Fields(field);
            if (f.IsNull()) return;
            if (tipo == db::FieldType::Numeric)
                v = db::Value((v.IsNull() ? zel::Currency() : *v.GetIf<zel::Currency>()) + f.AsCurrency());
            else if (intero)
                v = db::Value((v.IsNull() ? std::int64_t{0} : *v.GetIf<std::int64_t>()) + f.AsLargeInt());
            else
                v = db::Value((v.IsNull() ? 0.0 : *v.GetIf<double>()) + f.AsFloat());
        });
    if (v.IsNull()) return {};
    if (const auto* cur = v.GetIf<zel::Currency>()) return zel::FormatCurr(mask.empty() ? "0.####" : mask, *cur);
    if (const auto* i = v.GetIf<std::int64_t>())
        return mask.empty() ? std::to_string(*i) : zel::FormatFloat(mask, static_cast<double>(*i));
    if (const auto* d = v.GetIf<double>()) return zel::FormatFloat(mask.empty() ? "0.##########" : mask, *d);
    return {};
}

TCellStyle TDBLevelGrid::CellStyle(TGridLevelKind level, int m, int r, int col) const {
    TCellStyle s;
    const db::Dataset* ds = Data(level);
    if (!OnGetContentStyle || !ds) return s;
    // 0 stands for no record, as record numbers start at 1; the default style is then returned
    // without calling the handler.
    int recNo = 0;
    if (level == glMaster) {
        recNo = m >= 0 && m < ds->RecordCount() ? m + 1 : 0;
    } else {
        const std::vector<int> rows = DetailRecords(m);
        recNo = r >= 0 && r < static_cast<int>(rows.size()) ? rows[static_cast<std::size_t>(r)] : 0;
    }
    if (recNo == 0) return s;
    ds->ReadRow(recNo, [&](const db::Dataset& d) { OnGetContentStyle(level, d, Columns(level, col), s); });
    return s;
}

// Looked up by key value, so the state follows a record when its position changes, and records
// with the same key share it.
bool TDBLevelGrid::Expanded(int m) const {
    const db::Dataset* ds = Data(glMaster);
    if (!ds || m < 0 || m >= ds->RecordCount() || ds->FindField(keyField_) < 0) return false;
    const db::Value& key = ds->RowValue(m + 1, keyField_);
    return std::find(expanded_.begin(), expanded_.end(), key) != expanded_.end();
}

void TDBLevelGrid::SetExpanded(int m, bool v) {
    const db::Dataset* ds = Data(glMaster);
    // Leaving when the state is already v also guarantees that the find below hits an entry when
    // collapsing.
    if (!ds || m < 0 || m >= ds->RecordCount() || ds->FindField(keyField_) < 0 || Expanded(m) == v) return;
    const db::Value key = ds->RowValue(m + 1, keyField_);
    if (v) expanded_.push_back(key);
    else expanded_.erase(std::find(expanded_.begin(), expanded_.end(), key));
    // The rows shown stay: only their state changed (a user's click may be under way).
    Changed(Prop::ItemIndex);
    if (OnExpandedChanged) OnExpandedChanged(this);
}

// Goes through SetExpanded, so OnExpandedChanged is raised for each row that changes, not once at
// the end.
void TDBLevelGrid::FullExpand() {
    for (int m = 0; m < MasterCount(); ++m) SetExpanded(m, true);
}

// Reaches the records now in the master dataset; keys of records no longer there remain in
// expanded_.
void TDBLevelGrid::FullCollapse() {
    for (int m = 0; m < MasterCount(); ++m) SetExpanded(m, false);
}

int TDBLevelGrid::FocusedMaster() const {
    const db::Dataset* ds = Data(glMaster);
    // Record 1 is position 0; -1 means no active dataset or no records.
    return ds && ds->RecordCount() > 0 ? ds->RecNo() - 1 : -1;
}

// Moves the master dataset itself, so whatever else uses its current record sees the move; asking
// for the focused row changes nothing.
void TDBLevelGrid::SetFocusedMaster(int m) {
    db::Dataset* ds = Data(glMaster);
    if (!ds || m < 0 || m >= ds->RecordCount() || m == FocusedMaster()) return;
    ds->SetRecNo(m + 1);
}

// ---- form files

namespace {

void LeggiColonne(TDBLevelGrid& g, TGridLevelKind level, const TFormValue& v, TFormLoader& l) {
    // Columns = <item FieldName = 'X' Title = 'Y' Width = 80 Summary = skSum end ...>
    if (v.kind != TFormValue::Kind::Collection) l.Fail(v.Line, "attesa una collezione < item .. end >");
    g.ClearColumns(level);
    // Accepts a bare identifier, not a quoted string, and stores the value paired with its name; a
    // name outside the list ends in Fail with its line.
    const auto scelta = [&l](const TFormValue& iv, auto nomi, auto& dove) {
        for (const auto& [n, x] : nomi)
            if (iv.kind == TFormValue::Kind::Ident && SameName(n, iv.Str)) {
                dove = x;
                return;
            }
        l.Fail(iv.Line, "valore non ammesso: " + iv.Str);
    };
    for (const auto& item : v.Collection) {
        TColumn& col = g.AddColumn(level, {});
        for (const auto& [name, iv] : item) {
            if (SameName(name, "FieldName")) col.FieldName = l.ExpectStr(iv);
            else if (SameName(name, "Title")) col.Title = l.ExpectStr(iv);
            else if (SameName(name, "Width")) col.Width = static_cast<int>(l.ExpectInt(iv));
            else if (SameName(name, "Visible")) col.Visible = l.ExpectBool(iv);
            else if (SameName(name, "DisplayFormat")) col.DisplayFormat = l.ExpectStr(iv);
            else if (SameName(name, "SummaryFormat")) col.SummaryFormat = l.ExpectStr(iv);
            else if (SameName(name, "Alignment"))
                scelta(iv,
                       std::vector<std::pair<const char*, TAlignment>>{
                           {"taLeftJustify", taLeftJustify}, {"taRightJustify", taRightJustify}, {"taCenter", taCenter}},
                       col.Alignment);
            else if (SameName(name, "Summary"))
                scelta(iv,
                       std::vector<std::pair<const char*, TSummaryKind>>{
                           {"skNone", skNone}, {"skSum", skSum}, {"skCount", skCount}, {"skMin", skMin}, {"skMax", skMax}},
                       col.Summary);
            else l.Fail(iv.Line, "proprietà sconosciuta della colonna: " + name);
        }
    }
    // The properties were written straight into the columns after AddColumn gave its notice, so
    // the grid is told once more.
    g.ColumnsChanged();
}

}  // namespace

void RegisterLevelGridClasses() {
    // Both column properties share one reader and differ in the level passed to it.
    RegisterComponentClass<TDBLevelGrid>("TDBLevelGrid", "TWinControl")
        .Ref("DataSource", &TDBLevelGrid::SetDataSource)
        .Ref("DetailSource", &TDBLevelGrid::SetDetailSource)
        .Str("KeyField", &TDBLevelGrid::SetKeyField)
        .Str("DetailKeyField", &TDBLevelGrid::SetDetailKeyField)
        .Bool("DetailFooterVisible", &TDBLevelGrid::SetDetailFooterVisible)
        .Prop("Columns", [](TDBLevelGrid& g, const TFormValue& v, TFormLoader& l) { LeggiColonne(g, glMaster, v, l); })
        .Prop("DetailColumns",
              [](TDBLevelGrid& g, const TFormValue& v, TFormLoader& l) { LeggiColonne(g, glDetail, v, l); })
        .Event("OnExpandedChanged", &TDBLevelGrid::OnExpandedChanged);
}

}  // namespace zel::ui
