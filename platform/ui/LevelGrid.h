#pragma once
// A grid of two levels over two datasets: each row of the master dataset, once
// expanded, shows under it the detail rows whose link field holds its key, with
// the detail level's own columns and, per master row, the totals of its detail
// rows. Read-only: it shows what the datasets hold and follows their changes.
#include <functional>
#include <optional>
#include <utility>
#include <string>
#include <vector>

#include "platform/ui/DBCtrls.h"

namespace zel::ui {

enum class TGridLevelKind { glMaster, glDetail };
using enum TGridLevelKind;

class TDBLevelGrid : public TWinControl {
public:
    explicit TDBLevelGrid(TComponent* AOwner);
    ~TDBLevelGrid() override;

    TDataSource* DataSource() const { return master_.DataSource(); }
    void SetDataSource(TDataSource* s);
    TDataSource* DetailSource() const { return detail_.DataSource(); }
    void SetDetailSource(TDataSource* s);
    // The master's key and the detail's field that holds it.
    const std::string& KeyField() const { return keyField_; }
    void SetKeyField(std::string_view f);
    const std::string& DetailKeyField() const { return detailKeyField_; }
    void SetDetailKeyField(std::string_view f);

    // ---- columns of each level (a Summary, sum or count, only on the detail level)
    int ColumnCount(TGridLevelKind level) const;
    TColumn& Columns(TGridLevelKind level, int i);
    const TColumn& Columns(TGridLevelKind level, int i) const;
    TColumn& AddColumn(TGridLevelKind level, std::string fieldName, std::string title = {}, int width = 64);
    void ClearColumns(TGridLevelKind level);
    void ColumnsChanged() { Changed(Prop::Items); }
    // The detail level's footer: under each master's rows, their totals.
    bool DetailFooterVisible() const { return detailFooter_; }
    void SetDetailFooterVisible(bool v);

    // ---- what is shown (rows as the datasets order them, 0-based)
    int MasterCount() const;
    // The detail rows of master row m, as record numbers of the detail dataset.
    std::vector<int> DetailRecords(int m) const;
    int DetailCount(int m) const { return static_cast<int>(DetailRecords(m).size()); }
    std::string MasterText(int m, int col) const;
    std::string DetailText(int m, int r, int col) const;
    // The footer value of a detail column under master row m; empty without a summary.
    std::string FooterText(int m, int col) const;
    // The style a cell is painted with (OnGetContentStyle on the row's fields).
    TCellStyle CellStyle(TGridLevelKind level, int m, int r, int col) const;
    // Asked per painted cell; the dataset reads the cell's row (read it, change nothing).
    std::function<void(TGridLevelKind level, const db::Dataset& row, const TColumn& col, TCellStyle& style)>
        OnGetContentStyle;

    // ---- expansion and the current master row
    bool Expanded(int m) const;
    // The user or the program opens or closes a master row.
    void SetExpanded(int m, bool v);
    void FullExpand();
    void FullCollapse();
    // The master row the master dataset stands on (-1: none).
    int FocusedMaster() const;
    // Moves the master dataset to row m (the user clicked it).
    void SetFocusedMaster(int m);
    TNotifyEvent OnExpandedChanged;

private:
    struct Link : TDataLink {
        TDBLevelGrid* owner = nullptr;
        bool master = false;
        void ActiveChanged() override { owner->DataChanged(master); }
        void DataSetChanged() override { owner->DataChanged(master); }
        void DataSetScrolled() override {
            if (master) owner->Changed(Prop::ItemIndex);
        }
    };
    void DataChanged(bool master);
    db::Dataset* Data(TGridLevelKind level) const;
    std::vector<TColumn>& Level(TGridLevelKind level) { return level == glMaster ? masterCols_ : detailCols_; }
    const std::vector<TColumn>& Level(TGridLevelKind level) const {
        return level == glMaster ? masterCols_ : detailCols_;
    }
    std::string Text(const db::Dataset& ds, int recNo, const TColumn& c) const;
    Link master_, detail_;
    std::string keyField_, detailKeyField_;
    std::vector<TColumn> masterCols_, detailCols_;
    bool detailFooter_ = false;
    // Expanded master rows by key: rows read again keep their state.
    std::vector<db::Value> expanded_;
    // The detail rows of each master as last found, for these row counts.
    mutable std::vector<std::optional<std::vector<int>>> righe_;
    mutable std::pair<int, int> conteggi_{-1, -1};
};

// Registers TDBLevelGrid for form files (FormFile.cpp calls it with the others).
void RegisterLevelGridClasses();

}  // namespace zel::ui
