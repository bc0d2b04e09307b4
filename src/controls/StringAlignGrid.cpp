/*
 * Each column can carry one editor, kept in FEditors by column index: an edit button, a pick list
 * or a check box. EditorOf gives it only for data cells, so fixed rows and columns always behave
 * as plain grid cells. The grid's overridable queries (edit style, pick list, check cell, hint)
 * read that map. A value written through SetEditText, whether typed or set by toggling a check
 * cell, runs FitColumns and raises OnColumnsWidened when a column grew. Enter is handled when the
 * key goes down, and its character is dropped when it arrives.
 */
#include "controls/StringAlignGrid.h"

#include "core/SysUtils.h"
#include "ui/Graphics.h"

#include <algorithm>

namespace kvx {

KVRT_PUBLISHED(TStringAlignGrid) {
    P.Property("OnEditButtonClick", &TStringAlignGrid::OnEditButtonClick,
               &TStringAlignGrid::OnEditButtonClick);
    P.Property("OnShowHintCell", &TStringAlignGrid::OnShowHintCell, &TStringAlignGrid::OnShowHintCell);
}

// A new editor replaces any earlier one for the column, so a column never has two.
void TStringAlignGrid::SetColumnEditButton(int Col) {
    TColumnEditor editor;
    editor.Style = rt::esEllipsis;
    FEditors[Col] = editor;
}

void TStringAlignGrid::SetColumnPickList(int Col, const std::vector<std::string>& Lines) {
    TColumnEditor editor;
    editor.Style = rt::esPickList;
    editor.Lines = Lines;
    FEditors[Col] = editor;
}

// "Y;N" gives On "Y" and Off "N"; a text without ";" such as "X" gives On "X" and an empty Off.
// Only the check-box setter repaints, because only check cells draw differently.
void TStringAlignGrid::SetColumnCheckBox(int Col, const std::string& Values) {
    TColumnEditor editor;
    editor.Check = true;
    const size_t semi = Values.find(';');
    editor.On = Values.substr(0, semi);
    editor.Off = semi == std::string::npos ? std::string() : Values.substr(semi + 1);
    FEditors[Col] = editor;
    Invalidate();
}

void TStringAlignGrid::ClearColumnEditor(int Col) {
    FEditors.erase(Col);
}

const TStringAlignGrid::TColumnEditor* TStringAlignGrid::EditorOf(int col, int row) const {
    // Fixed cells get no editor even in a column that has one.
    if (row < FixedRows() || col < FixedCols()) return nullptr;
    auto it = FEditors.find(col);
    return it == FEditors.end() ? nullptr : &it->second;
}

bool TStringAlignGrid::CellChecked(int Col, int Row) const {
    const TColumnEditor* editor = EditorOf(Col, Row);
    // An empty On value never counts as ticked, so such a cell always reads as unticked.
    return editor && editor->Check && !editor->On.empty() && Cells(Col, Row) == editor->On;
}

rt::TEditStyle TStringAlignGrid::GetEditStyle(int col, int row) {
    const TColumnEditor* editor = EditorOf(col, row);
    return editor ? editor->Style : rt::esSimple;
}

std::vector<std::string> TStringAlignGrid::PickList(int col, int row) {
    const TColumnEditor* editor = EditorOf(col, row);
    return editor ? editor->Lines : std::vector<std::string>();
}

bool TStringAlignGrid::IsCheckCell(int col, int row, bool& Checked) {
    const TColumnEditor* editor = EditorOf(col, row);
    if (!editor || !editor->Check) return false;
    Checked = CellChecked(col, row);
    return true;
}

std::string TStringAlignGrid::CellHint(int col, int row) {
    std::string hint = rt::TStringGrid::CellHint(col, row);
    bool canShow = true;
    // The handler may rewrite the hint or clear CanShow; a cleared CanShow gives an empty hint.
    OnShowHintCell(this, col, row, hint, canShow);
    return canShow ? hint : std::string();
}

void TStringAlignGrid::EditButtonClick() {
    OnEditButtonClick(this);
}

void TStringAlignGrid::ToggleCheckCell(int col, int row) {
    const TColumnEditor* editor = EditorOf(col, row);
    if (!editor || !editor->Check) return;
    // A ticked cell gets Off and any other text gets On, so an odd value becomes ticked. Writing
    // through SetEditText also runs the column widening.
    const std::string value = CellChecked(col, row) ? editor->Off : editor->On;
    SetEditText(col, row, value);
    // An open editor on the cell takes the new value as its text.
    if (EditorMode() && col == Col() && row == Row()) {
        // Closing and reopening the editor makes it reload the cell's text.
        SetEditorMode(false);
        SetEditorMode(true);
    }
}

bool TStringAlignGrid::FitColumns() {
    // The grid draws a text 2 pixels in from either side of its cell.
    constexpr int kMargins = 5;
    rt::TCanvas* canvas = Canvas();
    canvas->Font()->Assign(Font());
    bool widened = false;
    for (int col = 0; col < ColCount(); ++col) {
        int need = 0;
        for (int row = 0; row < RowCount(); ++row) {
            const TColumnEditor* editor = EditorOf(col, row);
            if (editor && editor->Check) continue;
            const std::string text = Cells(col, row);
            if (text.empty()) continue;
            // Example: a text 60 pixels wide needs 65; in a pick-list column that row's
            // edit-button width is added on top.
            int width = canvas->TextWidth(text) + kMargins;
            if (editor && editor->Style != rt::esSimple) width += EditButtonWidth(row);
            need = std::max(need, width);
        }
        // Only a wider need changes the column, so a column is never narrowed here.
        if (need > ColWidths(col)) {
            SetColWidths(col, need);
            widened = true;
        }
    }
    return widened;
}

int TStringAlignGrid::ColumnsWidth() const {
    int width = 0;
    // One grid line is counted per column: three columns of 64 with a 1-pixel line give 195.
    for (int col = 0; col < ColCount(); ++col) width += ColWidths(col) + GridLineWidth();
    return width;
}

void TStringAlignGrid::SetEditText(int col, int row, const std::string& value) {
    rt::TStringGrid::SetEditText(col, row, value);
    if (FitColumns()) OnColumnsWidened(this);
}

namespace {
bool IsPlainEnter(rt::Word key, rt::TShiftState shift) {
    return key == rt::VK_RETURN && !shift.Contains(rt::ssCtrl) && !shift.Contains(rt::ssAlt) &&
           !shift.Contains(rt::ssShift);
}
} // namespace

bool TStringAlignGrid::WantsKey(rt::Word key, rt::TShiftState shift) const {
    if (IsPlainEnter(key, shift) && Options().Contains(rt::goEditing)) return true;
    return rt::TStringGrid::WantsKey(key, shift);
}

void TStringAlignGrid::DefaultKeyDown(rt::Word& key, rt::TShiftState shift) {
    if (!IsPlainEnter(key, shift) || !Options().Contains(rt::goEditing)) {
        rt::TStringGrid::DefaultKeyDown(key, shift);
        return;
    }
    // Clearing the key keeps the base grid from also acting on this Enter.
    key = 0;
    if (Col() + 1 < ColCount()) {
        SetCol(Col() + 1);
        return;
    }
    // On the last row a row is appended first, so the move below always has a row to land on.
    if (Row() + 1 >= RowCount()) AppendRow();
    MoveCurrent(FixedCols(), Row() + 1);
}

void TStringAlignGrid::DefaultKeyPress(rt::TKeyChar& key) {
    // Enter was taken when it went down.
    if (key == rt::VK_RETURN && Options().Contains(rt::goEditing)) {
        key = 0;
        return;
    }
    rt::TStringGrid::DefaultKeyPress(key);
}

void TStringAlignGrid::RemoveRow(int Row) {
    if (Row < FixedRows() || Row >= RowCount()) return;
    // With a single data row left, the row is blanked instead of deleted, and an open editor is
    // reopened so it shows the empty text.
    if (RowCount() - FixedRows() <= 1) {
        for (int c = 0; c < ColCount(); ++c) SetCells(c, Row, "");
        if (EditorMode()) {
            SetEditorMode(false);
            SetEditorMode(true);
        }
        return;
    }
    DeleteRow(Row);
}

void TStringAlignGrid::AppendRow() {
    SetRowCount(RowCount() + 1);
}

} // namespace kvx
