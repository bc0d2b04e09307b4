#pragma once
// TStringAlignGrid: the string grid of the recipient lists, with an editor chosen per column: a text
// with an edit button (OnEditButtonClick), a pick list of fixed lines, or a check box whose cell holds
// one of two values ("Y;N": the first when ticked). Hints per cell come from OnShowHintCell.
// Columns widen to their texts (FitColumns; typing widens them at once), and Enter walks the cells and
// adds a row after the last one.
#include "ui/Grids.h"

#include <map>
#include <string>
#include <vector>

namespace kvx {

KVRT_EVENT(TShowHintCellEvent,
           void(rt::TObject* Sender, int ACol, int ARow, std::string& HintStr, bool& CanShow))

class TStringAlignGrid : public rt::TStringGrid {
    KVRT_CLASS(TStringAlignGrid, rt::TStringGrid)
public:
    explicit TStringAlignGrid(rt::TComponent* AOwner) : rt::TStringGrid(AOwner) {}

    // The editors of a column's data cells (fixed cells have none).
    void SetColumnEditButton(int Col);
    void SetColumnPickList(int Col, const std::vector<std::string>& Lines);
    // Values: the ticked and the unticked value separated by ";" ("Y;N").
    void SetColumnCheckBox(int Col, const std::string& Values);
    void ClearColumnEditor(int Col);

    // A check-box cell: whether it holds the ticked value.
    bool CellChecked(int Col, int Row) const;

    // Widens the columns whose texts do not fit: a text with the margins the grid draws it with and, in
    // a data cell whose editor has a button, that button beside it (check-box cells show no text).
    // Never narrows a column. True when a column was widened.
    bool FitColumns();
    // The width of all columns with the grid lines between them.
    int ColumnsWidth() const;

    // Removes a data row; the grid keeps at least one, which is cleared instead.
    void RemoveRow(int Row);
    // Appends an empty data row.
    void AppendRow();

    // In an editing grid, Enter takes the cell's text and goes on to the next cell: the next column, the
    // first column of the next row after the last, and a new row after the last cell of the last row.
    bool WantsKey(rt::Word key, rt::TShiftState shift) const override;

    rt::TEditStyle GetEditStyle(int col, int row) override;
    std::vector<std::string> PickList(int col, int row) override;
    bool IsCheckCell(int col, int row, bool& Checked) override;
    std::string CellHint(int col, int row) override;

    rt::TNotifyEvent OnEditButtonClick;
    TShowHintCellEvent OnShowHintCell;
    // Typing into a cell widened its column (FitColumns): the grid's owner may make room for it.
    rt::TNotifyEvent OnColumnsWidened;

protected:
    void SetEditText(int col, int row, const std::string& value) override;
    void DefaultKeyDown(rt::Word& key, rt::TShiftState shift) override;
    void DefaultKeyPress(rt::TKeyChar& key) override;
    void EditButtonClick() override;
    void ToggleCheckCell(int col, int row) override;

private:
    struct TColumnEditor {
        rt::TEditStyle Style = rt::esSimple;
        bool Check = false;
        std::vector<std::string> Lines; // pick list
        std::string On = "Y";
        std::string Off = "N";
    };
    const TColumnEditor* EditorOf(int col, int row) const;
    std::map<int, TColumnEditor> FEditors;
};

} // namespace kvx
