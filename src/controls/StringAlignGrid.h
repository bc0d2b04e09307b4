#pragma once
// TStringAlignGrid: the string grid of the recipient lists, with an editor chosen per column: a text
// with an edit button (OnEditButtonClick), a pick list of fixed lines, or a check box whose cell holds
// one of two values ("Y;N": the first when ticked). Hints per cell come from OnShowHintCell.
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

    // Removes a data row; the grid keeps at least one, which is cleared instead.
    void RemoveRow(int Row);
    // Appends an empty data row.
    void AppendRow();

    rt::TEditStyle GetEditStyle(int col, int row) override;
    std::vector<std::string> PickList(int col, int row) override;
    bool IsCheckCell(int col, int row, bool& Checked) override;
    std::string CellHint(int col, int row) override;

    rt::TNotifyEvent OnEditButtonClick;
    TShowHintCellEvent OnShowHintCell;

protected:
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
