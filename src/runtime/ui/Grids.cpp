/*
 * Implements the grid controls. TCustomGrid keeps the counts, fixed counts, sizes, current cell,
 * scroll origin and in-place editor state, and tells the peer through ItemsChanged, StyleChanged
 * or SetSelection when they change. The virtual hooks SelectCell, GetEditText, SetEditText,
 * ColumnMoved, RowMoved and SizeChanged let TDrawGrid route them to its events, and let
 * TStringGrid keep a text and an object per cell in a row-major vector. Keys and clicks all go
 * through MoveCurrent, which checks bounds and SelectCell before it moves and closes an open
 * editor. TStringGrid's Rows and Cols return string lists that are refilled from the cells on each
 * call and written back through a link, with FSyncing blocking that write-back while a list is
 * refilled.
 */
#include "ui/Grids.h"

#include <algorithm>

namespace rt {

// Each event is registered with the same member as both reader and writer.
KVRT_PUBLISHED(TCustomGrid) {
    P.Property("ColCount", &TCustomGrid::ColCount, &TCustomGrid::SetColCount);
    P.Property("DefaultColWidth", &TCustomGrid::DefaultColWidth, &TCustomGrid::SetDefaultColWidth);
    P.Property("DefaultRowHeight", &TCustomGrid::DefaultRowHeight, &TCustomGrid::SetDefaultRowHeight);
    P.Property("FixedColor", &TCustomGrid::FixedColor, &TCustomGrid::SetFixedColor);
    P.Property("FixedCols", &TCustomGrid::FixedCols, &TCustomGrid::SetFixedCols);
    P.Property("FixedRows", &TCustomGrid::FixedRows, &TCustomGrid::SetFixedRows);
    P.Property("GridLineWidth", &TCustomGrid::GridLineWidth, &TCustomGrid::SetGridLineWidth);
    P.Property("Options", &TCustomGrid::Options, &TCustomGrid::SetOptions);
    P.Property("RowCount", &TCustomGrid::RowCount, &TCustomGrid::SetRowCount);
    P.Property("ScrollBars", &TCustomGrid::ScrollBars, &TCustomGrid::SetScrollBars);
    P.Property("OnColumnMoved", &TCustomGrid::OnColumnMoved, &TCustomGrid::OnColumnMoved);
    P.Property("OnRowMoved", &TCustomGrid::OnRowMoved, &TCustomGrid::OnRowMoved);
    P.Property("OnTopLeftChanged", &TCustomGrid::OnTopLeftChanged, &TCustomGrid::OnTopLeftChanged);
}

// Starts at 320×120, takes Tab focus, uses the window colour and keeps no caption.
TCustomGrid::TCustomGrid(TComponent* AOwner) : TCustomControl(AOwner) {
    SetBounds(0, 0, 320, 120);
    FTabStop = true;
    SetColor(clWindow);
    FControlStyle.Exclude(csSetCaption);
}

// Pulls the current cell and the top-left scroll cell back into the grid after a count changes.
// The std::min keeps the lower bound at or below the upper one when the fixed count reaches the
// count. Example: 5 columns, 1 fixed, FCol 7 clamps to [1,4] and becomes 4.
void TCustomGrid::FixCurrent() {
    FCol = std::clamp(FCol, std::min(FFixedCols, FColCount - 1), std::max(0, FColCount - 1));
    FRow = std::clamp(FRow, std::min(FFixedRows, FRowCount - 1), std::max(0, FRowCount - 1));
    FTopRow = std::clamp(FTopRow, FFixedRows, std::max(FFixedRows, FRowCount - 1));
    FLeftCol = std::clamp(FLeftCol, FFixedCols, std::max(FFixedCols, FColCount - 1));
}

// The count never drops below 1, and the fixed count is lowered so that at least one column stays
// scrollable. SizeChanged receives the old column count and the unchanged row count.
void TCustomGrid::SetColCount(int v) {
    v = std::max(1, v);
    if (v == FColCount) return;
    int old = FColCount;
    FColCount = v;
    if (FFixedCols >= v) FFixedCols = v - 1;
    FixCurrent();
    SizeChanged(old, FRowCount);
    if (Peer()) Peer()->ItemsChanged();
}

void TCustomGrid::SetRowCount(int v) {
    v = std::max(1, v);
    if (v == FRowCount) return;
    int old = FRowCount;
    FRowCount = v;
    if (FFixedRows >= v) FFixedRows = v - 1;
    FixCurrent();
    SizeChanged(FColCount, old);
    if (Peer()) Peer()->ItemsChanged();
}

void TCustomGrid::SetFixedCols(int v) {
    // While loading, the check against the count is skipped, so a fixed count read before ColCount
    // is accepted; FixCurrent still clamps the current cell.
    if (v < 0 || (v >= FColCount && !IsLoading()))
        throw EInvalidOperation("Fixed column count must be less than column count");
    // The first scrollable column becomes the current and the first shown one, as on the platform.
    FFixedCols = v;
    FCol = v;
    FLeftCol = v;
    FixCurrent();
    if (Peer()) {
        Peer()->ItemsChanged();
        // The current cell is sent again because FixCurrent may have moved it.
        Peer()->SetSelection(FCol, FRow);
    }
}

void TCustomGrid::SetFixedRows(int v) {
    if (v < 0 || (v >= FRowCount && !IsLoading()))
        throw EInvalidOperation("Fixed row count must be less than row count");
    FFixedRows = v;
    // Same scheme as SetFixedCols: the first scrollable row becomes current and the first shown.
    FRow = v;
    FTopRow = v;
    FixCurrent();
    if (Peer()) {
        Peer()->ItemsChanged();
        Peer()->SetSelection(FCol, FRow);
    }
}

void TCustomGrid::SetDefaultColWidth(int v) {
    // A new default discards every per-column width, so all columns then use it.
    FDefaultColWidth = std::max(0, v);
    FColWidths.clear();
}

void TCustomGrid::SetDefaultRowHeight(int v) {
    FDefaultRowHeight = std::max(0, v);
    FRowHeights.clear();
}

int TCustomGrid::ColWidths(int col) const {
    // Columns with no width of their own report the default.
    auto it = FColWidths.find(col);
    return it == FColWidths.end() ? FDefaultColWidth : it->second;
}

void TCustomGrid::SetColWidths(int col, int width) {
    if (col < 0 || col >= FColCount) throw EInvalidOperation("Grid index out of range");
    // Widths below -1 are stored as -1.
    FColWidths[col] = std::max(-1, width);
    if (Peer()) Peer()->ItemsChanged();
}

int TCustomGrid::RowHeights(int row) const {
    auto it = FRowHeights.find(row);
    return it == FRowHeights.end() ? FDefaultRowHeight : it->second;
}

void TCustomGrid::SetRowHeights(int row, int height) {
    if (row < 0 || row >= FRowCount) throw EInvalidOperation("Grid index out of range");
    FRowHeights[row] = std::max(-1, height);
    if (Peer()) Peer()->ItemsChanged();
}

void TCustomGrid::ShowInPeer(TControlPeer& peer) {
    TCustomControl::ShowInPeer(peer);
    // Once the base has shown the control, a new peer is given the items and the current cell.
    peer.ItemsChanged();
    peer.SetSelection(FCol, FRow);
}

void TCustomGrid::SetOptions(TGridOptions v) {
    FOptions = v;
    // Turning goEditing off also closes an open editor.
    if (!v.Contains(goEditing) && FEditorMode) SetEditorMode(false);
    if (Peer()) Peer()->StyleChanged();
}

void TCustomGrid::SetTopRow(int v) {
    // The same range as FixCurrent. OnTopLeftChanged fires only on a real change, and the peer is
    // not told.
    v = std::clamp(v, FFixedRows, std::max(FFixedRows, FRowCount - 1));
    if (v == FTopRow) return;
    FTopRow = v;
    OnTopLeftChanged(this);
}

void TCustomGrid::SetLeftCol(int v) {
    v = std::clamp(v, FFixedCols, std::max(FFixedCols, FColCount - 1));
    if (v == FLeftCol) return;
    FLeftCol = v;
    OnTopLeftChanged(this);
}

bool TCustomGrid::SelectCell(int, int) {
    // The base grid lets every cell be selected.
    return true;
}

bool TCustomGrid::MoveCurrent(int col, int row) {
    // Fixed and out-of-range cells are refused. The current cell returns true with no side
    // effects, and SelectCell may still veto any other cell.
    if (col < FFixedCols || col >= FColCount || row < FFixedRows || row >= FRowCount) return false;
    if (col == FCol && row == FRow) return true;
    if (!SelectCell(col, row)) return false;
    // Edits reach SetEditText on every keystroke, so closing the editor here needs no commit.
    if (FEditorMode) SetEditorMode(false);
    FCol = col;
    FRow = row;
    // With both options, the editor reopens on the new cell and loads its text.
    if (FOptions.Contains(goAlwaysShowEditor) && FOptions.Contains(goEditing)) SetEditorMode(true);
    if (Peer()) Peer()->SetSelection(FCol, FRow);
    return true;
}

void TCustomGrid::SetEditorMode(bool v) {
    // Opening is refused without goEditing. On opening, the cell's text is loaded and kept as the
    // original that Esc restores.
    if (v && !FOptions.Contains(goEditing)) return;
    if (v == FEditorMode) return;
    FEditorMode = v;
    if (v) {
        FEditorText = GetEditText(FCol, FRow);
        FEditorOriginal = FEditorText;
    }
    if (Peer()) Peer()->StyleChanged();
}

std::string TCustomGrid::GetEditText(int, int) {
    // The base grid has no cell texts and ignores edits.
    return {};
}
void TCustomGrid::SetEditText(int, int, const std::string&) {}

TRect TCustomGrid::CellRect(int col, int row) const {
    if (col < 0 || col >= FColCount || row < 0 || row >= FRowCount) return {};
    int x = 0;
    for (int c = 0; c < col; ++c) x += ColWidths(c) + FGridLineWidth;
    int y = 0;
    for (int r = 0; r < row; ++r) y += RowHeights(r) + FGridLineWidth;
    return Rect(x, y, x + ColWidths(col), y + RowHeights(row));
}

TGridCoord TCustomGrid::MouseCoord(int x, int y) const {
    TGridCoord result{-1, -1};
    int cx = 0;
    for (int c = 0; c < FColCount; ++c) {
        cx += ColWidths(c) + FGridLineWidth;
        if (x < cx) {
            result.X = c;
            break;
        }
    }
    int cy = 0;
    for (int r = 0; r < FRowCount; ++r) {
        cy += RowHeights(r) + FGridLineWidth;
        if (y < cy) {
            result.Y = r;
            break;
        }
    }
    return result;
}

void TCustomGrid::ColumnMoved(int fromIndex, int toIndex) {
    OnColumnMoved(this, fromIndex, toIndex);
}
void TCustomGrid::RowMoved(int fromIndex, int toIndex) {
    OnRowMoved(this, fromIndex, toIndex);
}

void TCustomGrid::MoveColumn(int fromIndex, int toIndex) {
    // Out-of-range or same indexes do nothing. The base only fires the event; TStringGrid's
    // override moves the cells.
    if (fromIndex < 0 || fromIndex >= FColCount || toIndex < 0 || toIndex >= FColCount ||
        fromIndex == toIndex)
        return;
    ColumnMoved(fromIndex, toIndex);
    if (Peer()) Peer()->ItemsChanged();
}

void TCustomGrid::MoveRow(int fromIndex, int toIndex) {
    if (fromIndex < 0 || fromIndex >= FRowCount || toIndex < 0 || toIndex >= FRowCount ||
        fromIndex == toIndex)
        return;
    RowMoved(fromIndex, toIndex);
    if (Peer()) Peer()->ItemsChanged();
}

void TCustomGrid::ClickCell(int col, int row) {
    // Click fires even when the move was refused. The current cell is checked again afterwards
    // because Click's handler may move it. MoveCurrent is also true for the already-current cell,
    // so clicking the current check-box cell toggles it.
    if (CanFocus() && !Focused()) SetFocus();
    const bool moved = MoveCurrent(col, row);
    Click();
    bool checked = false;
    if (moved && col == FCol && row == FRow && FOptions.Contains(goEditing) && IsCheckCell(col, row, checked))
        ToggleCheckCell(col, row);
}

TEditStyle TCustomGrid::GetEditStyle(int, int) {
    return esSimple;
}

std::vector<std::string> TCustomGrid::PickList(int, int) {
    return {};
}

bool TCustomGrid::IsCheckCell(int, int, bool&) {
    return false;
}

std::string TCustomGrid::CellHint(int, int) {
    return Hint();
}

void TCustomGrid::PressEditButton() {
    // The button works only while editing is allowed and the current cell has an ellipsis editor.
    if (!FOptions.Contains(goEditing) || GetEditStyle(FCol, FRow) != esEllipsis) return;
    EditButtonClick();
}

void TCustomGrid::ChoosePickItem(int index) {
    // An invalid index throws after the style check. Opening the editor first records the original
    // text, so Esc can undo the chosen line, which is then written through SetEditText.
    if (!FOptions.Contains(goEditing) || GetEditStyle(FCol, FRow) != esPickList) return;
    const std::vector<std::string> lines = PickList(FCol, FRow);
    if (index < 0 || index >= static_cast<int>(lines.size()))
        throw EInvalidOperation("The pick list has no line " + std::to_string(index));
    SetEditorMode(true);
    FEditorText = lines[static_cast<size_t>(index)];
    SetEditText(FCol, FRow, FEditorText);
}

void TCustomGrid::DeleteRow(int row) {
    // Fixed rows cannot be deleted. The row is moved to the end and the count shrinks by one,
    // which drops it; OnRowMoved fires on the way.
    if (row < FFixedRows || row >= FRowCount) throw EInvalidOperation("Grid index out of range");
    if (FEditorMode) SetEditorMode(false);
    MoveRow(row, FRowCount - 1);
    SetRowCount(FRowCount - 1);
}

bool TCustomGrid::WantsKey(Word key, TShiftState shift) const {
    // Arrows are always taken. Tab is taken only with goTabs and without Ctrl, Ctrl+Enter only on
    // an ellipsis cell, and Enter or Esc only while editing.
    if (key >= VK_LEFT && key <= VK_DOWN) return true;
    if (key == VK_TAB) return FOptions.Contains(goTabs) && !shift.Contains(ssCtrl);
    if (key == VK_RETURN && shift.Contains(ssCtrl))
        return const_cast<TCustomGrid*>(this)->GetEditStyle(FCol, FRow) == esEllipsis;
    if (key == VK_RETURN || key == VK_ESCAPE) return FEditorMode;
    return false;
}

void TCustomGrid::DoEnter() {
    TCustomControl::DoEnter();
    // With both options, focusing the grid opens the editor.
    if (FOptions.Contains(goAlwaysShowEditor) && FOptions.Contains(goEditing)) SetEditorMode(true);
}

void TCustomGrid::DefaultKeyDown(Word& key, TShiftState shift) {
    // Moves past an edge do nothing, because MoveCurrent refuses them.
    switch (key) {
    case VK_LEFT:
        MoveCurrent(FCol - 1, FRow);
        break;
    case VK_RIGHT:
        MoveCurrent(FCol + 1, FRow);
        break;
    case VK_UP:
        MoveCurrent(FCol, FRow - 1);
        break;
    case VK_DOWN:
        MoveCurrent(FCol, FRow + 1);
        break;
    case VK_HOME:
        // Home and End go to the first scrollable column and the last column of the current row.
        MoveCurrent(FFixedCols, FRow);
        break;
    case VK_END:
        MoveCurrent(FColCount - 1, FRow);
        break;
    case VK_F2:
        SetEditorMode(true);
        break;
    case VK_RETURN:
        // Ctrl+Enter presses the edit button of the cell's editor.
        if (shift.Contains(ssCtrl) && GetEditStyle(FCol, FRow) == esEllipsis) {
            PressEditButton();
            // Clearing the key marks it as handled.
            key = 0;
        }
        break;
    case VK_TAB:
        if (FOptions.Contains(goTabs)) {
            if (shift.Contains(ssShift)) {
                // When the cell cannot move left, Shift+Tab wraps to the last column of the
                // previous row. At the first row that move fails too, so nothing moves.
                if (!MoveCurrent(FCol - 1, FRow)) MoveCurrent(FColCount - 1, FRow - 1);
            } else if (!MoveCurrent(FCol + 1, FRow)) {
                // Tab past the last column wraps to the first scrollable column of the next row.
                MoveCurrent(FFixedCols, FRow + 1);
            }
        }
        break;
    case VK_ESCAPE:
        if (FEditorMode) {
            // Esc writes the original text back before it closes the editor, undoing every
            // keystroke sent since opening.
            FEditorText = FEditorOriginal;
            SetEditText(FCol, FRow, FEditorText);
            SetEditorMode(false);
        }
        break;
    default:
        break;
    }
}

void TCustomGrid::DefaultKeyPress(TKeyChar& key) {
    if (!FOptions.Contains(goEditing)) return;
    // A check-box cell takes no text: Space toggles it.
    if (bool checked = false; IsCheckCell(FCol, FRow, checked)) {
        if (key == ' ') ToggleCheckCell(FCol, FRow);
        return;
    }
    // Enter toggles the editor both open and closed.
    if (key == VK_RETURN) {
        SetEditorMode(!FEditorMode);
        return;
    }
    if (key == VK_BACK) {
        // Backspace opens a closed editor and then removes the last character, measured with
        // Utf8Length and Utf8Offset rather than by bytes.
        if (!FEditorMode) SetEditorMode(true);
        if (!FEditorText.empty()) {
            size_t cut = Utf8Offset(FEditorText, Utf8Length(FEditorText) - 1);
            FEditorText.erase(cut);
            SetEditText(FCol, FRow, FEditorText);
        }
        return;
    }
    // Other control characters are ignored.
    if (key < 32) return;
    if (!FEditorMode) {
        SetEditorMode(true);
        FEditorText.clear(); // typing over a cell replaces its text
    }
    FEditorText += CharToUtf8(key);
    SetEditText(FCol, FRow, FEditorText);
}

// --- TDrawGrid ---

KVRT_PUBLISHED(TDrawGrid) {
    P.Property("OnDrawCell", &TDrawGrid::OnDrawCell, &TDrawGrid::OnDrawCell);
    P.Property("OnGetEditMask", &TDrawGrid::OnGetEditMask, &TDrawGrid::OnGetEditMask);
    P.Property("OnGetEditText", &TDrawGrid::OnGetEditText, &TDrawGrid::OnGetEditText);
    P.Property("OnSelectCell", &TDrawGrid::OnSelectCell, &TDrawGrid::OnSelectCell);
    P.Property("OnSetEditText", &TDrawGrid::OnSetEditText, &TDrawGrid::OnSetEditText);
}

void TDrawGrid::Paint() {
    // Nothing is drawn here without a handler. The rectangles leave a one-pixel gap and start at
    // cell (0,0), whatever GridLineWidth, TopRow or LeftCol hold.
    if (!OnDrawCell.Assigned()) return;
    int top = 0;
    for (int r = 0; r < RowCount(); ++r) {
        int left = 0;
        const int h = RowHeights(r);
        for (int c = 0; c < ColCount(); ++c) {
            const int w = ColWidths(c);
            TGridDrawState state;
            // Cells in a fixed row or column are marked fixed. The current cell is marked
            // selected, and focused only while the grid has focus.
            if (c < FixedCols() || r < FixedRows()) state.Include(gdFixed);
            if (c == Col() && r == Row()) state.Include(gdSelected);
            if (c == Col() && r == Row() && Focused()) state.Include(gdFocused);
            OnDrawCell(this, c, r, Rect(left, top, left + w, top + h), state);
            left += w + 1;
        }
        top += h + 1;
    }
}

bool TDrawGrid::SelectCell(int col, int row) {
    // CanSelect starts true, and the handler may clear it to refuse the move.
    bool can = true;
    OnSelectCell(this, col, row, can);
    return can;
}

std::string TDrawGrid::GetEditText(int col, int row) {
    // The value starts empty for the handler to fill.
    std::string value;
    OnGetEditText(this, col, row, value);
    return value;
}

void TDrawGrid::SetEditText(int col, int row, const std::string& value) {
    OnSetEditText(this, col, row, value);
}

// --- TStringGrid ---

KVRT_PUBLISHED(TStringGrid) {}

TStringGrid::TStringGrid(TComponent* AOwner) : TDrawGrid(AOwner) {
    // Allocates the cells for the counts the base constructor set.
    SizeChanged(0, 0);
}

TStringGrid::~TStringGrid() {
    // The links are released while the grid and every list still exist.
    for (auto& [i, line] : FRowLists) line.Link.reset();
    for (auto& [i, line] : FColLists) line.Link.reset();
}

void TStringGrid::SizeChanged(int, int) {
    // The old counts are not needed. Kept cells keep their contents, new cells are empty, and
    // shrinking drops the last rows or columns.
    FCells.resize(static_cast<size_t>(RowCount()));
    for (auto& row : FCells) row.resize(static_cast<size_t>(ColCount()));
}

const TStringGrid::TCell* TStringGrid::CellAt(int col, int row) const {
    // Bounds come from the vectors themselves, so a null return means the cell is outside.
    if (row < 0 || row >= static_cast<int>(FCells.size())) return nullptr;
    const auto& r = FCells[static_cast<size_t>(row)];
    if (col < 0 || col >= static_cast<int>(r.size())) return nullptr;
    return &r[static_cast<size_t>(col)];
}

TStringGrid::TCell& TStringGrid::CellRef(int col, int row) {
    // Writes outside the grid throw instead of growing it.
    if (!CellAt(col, row)) throw EInvalidOperation("Grid index out of range");
    return FCells[static_cast<size_t>(row)][static_cast<size_t>(col)];
}

std::string TStringGrid::Cells(int col, int row) const {
    const TCell* c = CellAt(col, row);
    return c ? c->Text : std::string();
}

void TStringGrid::SetCells(int col, int row, const std::string& value) {
    CellRef(col, row).Text = value;
    // Only text changes tell the peer; SetObjects stores silently.
    if (Peer()) Peer()->CellChanged(col, row);
}

void* TStringGrid::Objects(int col, int row) const {
    const TCell* c = CellAt(col, row);
    return c ? c->Object : nullptr;
}

void TStringGrid::SetObjects(int col, int row, void* value) {
    CellRef(col, row).Object = value;
}

TStringsObject* TStringGrid::LineList(std::map<int, TLineList>& lists, int index, bool isRow) {
    // count is the line's length: the number of columns for a row and of rows for a column.
    int count = isRow ? ColCount() : RowCount();
    if (index < 0 || index >= (isRow ? RowCount() : ColCount()))
        throw EInvalidOperation("Grid index out of range");
    auto& line = lists[index];
    // A list is created on first use and then kept in the map, so pointers returned earlier stay
    // valid. Each call refills it from the cells.
    if (!line.List) line.List = std::make_unique<TStringsObject>();
    auto& list = line.List;
    // The old link is dropped and FSyncing is raised, so clearing and refilling the list does not
    // write back into the cells.
    FSyncing = true;
    line.Link.reset();
    list->Clear();
    for (int i = 0; i < count; ++i) {
        const TCell* c = isRow ? CellAt(i, index) : CellAt(index, i);
        list->AddObject(c ? c->Text : std::string(), c ? c->Object : nullptr);
    }
    // The callback copies the whole list back into the line. Missing items become "" and null.
    // Example: removing the last item of Rows(2) on a 5-column grid empties cell (4,2).
    line.Link = std::make_unique<TItemsLink>(
        *this, *list,
        [this, index, isRow, l = list.get()] {
            if (FSyncing) return;
            int n = isRow ? ColCount() : RowCount();
            for (int i = 0; i < n; ++i) {
                TCell& c = isRow ? CellRef(i, index) : CellRef(index, i);
                c.Text = i < l->Count() ? l->Get(i) : std::string();
                c.Object = i < l->Count() ? l->GetObject(i) : nullptr;
            }
            if (Peer()) Peer()->ItemsChanged();
        },
        false);
    FSyncing = false;
    return list.get();
}

TStringsObject* TStringGrid::Rows(int row) {
    return LineList(FRowLists, row, true);
}
TStringsObject* TStringGrid::Cols(int col) {
    return LineList(FColLists, col, false);
}

std::string TStringGrid::GetEditText(int col, int row) {
    // Starts from the stored text, which OnGetEditText may replace.
    std::string value = Cells(col, row);
    OnGetEditText(this, col, row, value);
    return value;
}

void TStringGrid::SetEditText(int col, int row, const std::string& value) {
    // The text is stored only inside the grid, then OnSetEditText fires through the base and the
    // peer is told.
    if (CellAt(col, row)) CellRef(col, row).Text = value;
    TDrawGrid::SetEditText(col, row, value);
    if (Peer()) Peer()->CellChanged(col, row);
}

void TStringGrid::ColumnMoved(int fromIndex, int toIndex) {
    for (auto& row : FCells) {
        // The cell is copied before erase. Example: moving 1 to 3 in A B C D E gives A C D B E.
        TCell c = row[static_cast<size_t>(fromIndex)];
        row.erase(row.begin() + fromIndex);
        row.insert(row.begin() + toIndex, c);
    }
    TDrawGrid::ColumnMoved(fromIndex, toIndex);
}

void TStringGrid::RowMoved(int fromIndex, int toIndex) {
    // The whole row is copied, then reinserted at toIndex, the same way columns move.
    auto row = FCells[static_cast<size_t>(fromIndex)];
    FCells.erase(FCells.begin() + fromIndex);
    FCells.insert(FCells.begin() + toIndex, row);
    TDrawGrid::RowMoved(fromIndex, toIndex);
}

} // namespace rt
