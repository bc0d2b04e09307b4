#pragma once
// Grids: the draw grid (cells drawn by the owner) and the string grid (a text and an object per cell).
// Arrow keys, Tab (with goTabs) and clicks move the current cell, asking OnSelectCell first; with
// goEditing, typing edits the current cell (OnGetEditText / OnSetEditText), Enter ends the edit and Esc
// takes it back.
//
// A derived grid may give cells other editors: a text with an edit button (esEllipsis: the button, or
// Ctrl+Enter, calls EditButtonClick), a pick list (esPickList: the user chooses one of PickList's
// lines), or a check box (IsCheckCell: a click or Space toggles it through ToggleCheckCell). CellHint is
// the hint shown over a cell.
#include "ui/StdCtrls.h"

#include <algorithm>
#include <map>
#include <memory>
#include <vector>

namespace rt {

KVRT_ENUM(TGridOption, goFixedVertLine, goFixedHorzLine, goVertLine, goHorzLine, goRangeSelect,
          goDrawFocusSelected, goRowSizing, goColSizing, goRowMoving, goColMoving, goEditing, goTabs,
          goRowSelect, goAlwaysShowEditor, goThumbTracking)
KVRT_SET(TGridOptions, TGridOption)
KVRT_ENUM(TGridDrawStateItem, gdSelected, gdFocused, gdFixed)
KVRT_SET(TGridDrawState, TGridDrawStateItem)
KVRT_ENUM(TEditStyle, esSimple, esEllipsis, esPickList)

struct TGridCoord {
    int X = 0;
    int Y = 0;
};

struct TGridRect {
    int Left = 0;
    int Top = 0;
    int Right = 0;
    int Bottom = 0;
};

KVRT_EVENT(TSelectCellEvent, void(TObject* Sender, int ACol, int ARow, bool& CanSelect))
KVRT_EVENT(TDrawCellEvent, void(TObject* Sender, int ACol, int ARow, TRect Rect, TGridDrawState State))
KVRT_EVENT(TGetEditEvent, void(TObject* Sender, int ACol, int ARow, std::string& Value))
KVRT_EVENT(TSetEditEvent, void(TObject* Sender, int ACol, int ARow, const std::string& Value))
KVRT_EVENT(TMovedEvent, void(TObject* Sender, int FromIndex, int ToIndex))

class TCustomGrid : public TCustomControl {
    KVRT_CLASS(TCustomGrid, TCustomControl)
public:
    explicit TCustomGrid(TComponent* AOwner);

    int ColCount() const { return FColCount; }
    void SetColCount(int v);
    int RowCount() const { return FRowCount; }
    void SetRowCount(int v);
    int FixedCols() const { return FFixedCols; }
    void SetFixedCols(int v);
    int FixedRows() const { return FFixedRows; }
    void SetFixedRows(int v);
    int DefaultColWidth() const { return FDefaultColWidth; }
    void SetDefaultColWidth(int v);
    int DefaultRowHeight() const { return FDefaultRowHeight; }
    void SetDefaultRowHeight(int v);
    int ColWidths(int col) const;
    void SetColWidths(int col, int width);
    int RowHeights(int row) const;
    void SetRowHeights(int row, int height);
    TColor FixedColor() const { return FFixedColor; }
    void SetFixedColor(TColor v) { FFixedColor = v; }
    int GridLineWidth() const { return FGridLineWidth; }
    void SetGridLineWidth(int v) { FGridLineWidth = v; }
    TGridOptions Options() const { return FOptions; }
    void SetOptions(TGridOptions v);
    TScrollStyle ScrollBars() const { return FScrollBars; }
    void SetScrollBars(TScrollStyle v) { FScrollBars = v; }

    // The current cell. Setting it asks OnSelectCell; a refused cell leaves the current one.
    int Col() const { return FCol; }
    void SetCol(int v) { MoveCurrent(v, FRow); }
    int Row() const { return FRow; }
    void SetRow(int v) { MoveCurrent(FCol, v); }
    bool MoveCurrent(int col, int row);
    TGridRect Selection() const { return TGridRect{FCol, FRow, FCol, FRow}; }
    int TopRow() const { return FTopRow; }
    void SetTopRow(int v);
    int LeftCol() const { return FLeftCol; }
    void SetLeftCol(int v);

    bool EditorMode() const { return FEditorMode; }
    void SetEditorMode(bool v);
    // The text being edited in the current cell.
    const std::string& EditorText() const { return FEditorText; }

    TRect CellRect(int col, int row) const;
    TGridCoord MouseCoord(int x, int y) const;
    void MoveColumn(int fromIndex, int toIndex);
    void MoveRow(int fromIndex, int toIndex);

    // A click on a cell by the user: focus, then the current cell moves there; a check-box cell toggles.
    void ClickCell(int col, int row);

    // The editor of a cell (a plain text unless a derived grid says otherwise).
    virtual TEditStyle GetEditStyle(int col, int row);
    // The lines a pick-list cell offers.
    virtual std::vector<std::string> PickList(int col, int row);
    // True when the cell shows a check box; Checked is then its state.
    virtual bool IsCheckCell(int col, int row, bool& Checked);
    // The hint over a cell: the grid's own hint unless a derived grid says otherwise.
    virtual std::string CellHint(int col, int row);
    // The width of the button that the current cell's editor shows at the cell's right edge, when its
    // editor has one (an edit button or a pick list).
    int EditButtonWidth(int row) const { return std::min(RowHeights(row), 16); }
    // The user pressed the edit button of the current cell (nothing unless its editor has one).
    void PressEditButton();
    // The user chose line index of the current cell's pick list: the cell takes the line.
    void ChoosePickItem(int index);

    bool WantsKey(Word key, TShiftState shift) const override;

    TNotifyEvent OnTopLeftChanged;
    TMovedEvent OnColumnMoved;
    TMovedEvent OnRowMoved;

protected:
    void ShowInPeer(TControlPeer& peer) override;
    virtual bool SelectCell(int col, int row);
    virtual std::string GetEditText(int col, int row);
    virtual void SetEditText(int col, int row, const std::string& value);
    virtual void ColumnMoved(int fromIndex, int toIndex);
    virtual void RowMoved(int fromIndex, int toIndex);
    virtual void SizeChanged(int /*oldColCount*/, int /*oldRowCount*/) {}
    virtual void EditButtonClick() {}
    virtual void ToggleCheckCell(int /*col*/, int /*row*/) {}
    // Removes a row below the fixed ones (the rows after it move up).
    void DeleteRow(int row);
    void DefaultKeyDown(Word& key, TShiftState shift) override;
    void DefaultKeyPress(TKeyChar& key) override;
    void DoEnter() override;

private:
    void FixCurrent();
    int FColCount = 5;
    int FRowCount = 5;
    int FFixedCols = 1;
    int FFixedRows = 1;
    int FDefaultColWidth = 64;
    int FDefaultRowHeight = 24;
    std::map<int, int> FColWidths;
    std::map<int, int> FRowHeights;
    TColor FFixedColor = clBtnFace;
    int FGridLineWidth = 1;
    TGridOptions FOptions{goFixedVertLine, goFixedHorzLine, goVertLine, goHorzLine, goRangeSelect};
    TScrollStyle FScrollBars = ssBoth;
    int FCol = 1;
    int FRow = 1;
    int FTopRow = 1;
    int FLeftCol = 1;
    bool FEditorMode = false;
    std::string FEditorText;
    std::string FEditorOriginal;
};

class TDrawGrid : public TCustomGrid {
    KVRT_CLASS(TDrawGrid, TCustomGrid)
public:
    explicit TDrawGrid(TComponent* AOwner) : TCustomGrid(AOwner) {}

    TDrawCellEvent OnDrawCell;
    TGetEditEvent OnGetEditMask;
    TGetEditEvent OnGetEditText;
    TSetEditEvent OnSetEditText;
    TSelectCellEvent OnSelectCell;

    // Asks OnDrawCell for every cell, row by row (the cells' rectangles from the column widths and row
    // heights); without a handler the toolkit draws the cells.
    void Paint() override;

protected:
    bool SelectCell(int col, int row) override;
    std::string GetEditText(int col, int row) override;
    void SetEditText(int col, int row, const std::string& value) override;
};

class TStringGrid : public TDrawGrid {
    KVRT_CLASS(TStringGrid, TDrawGrid)
public:
    explicit TStringGrid(TComponent* AOwner);
    ~TStringGrid() override;

    // "" and null outside the grid; writing outside the grid raises EInvalidOperation.
    std::string Cells(int col, int row) const;
    void SetCells(int col, int row, const std::string& value);
    void* Objects(int col, int row) const;
    void SetObjects(int col, int row, void* value);
    // The texts of one row or column as a string list; changing the list changes the cells.
    TStringsObject* Rows(int row);
    TStringsObject* Cols(int col);

protected:
    std::string GetEditText(int col, int row) override;
    void SetEditText(int col, int row, const std::string& value) override;
    void ColumnMoved(int fromIndex, int toIndex) override;
    void RowMoved(int fromIndex, int toIndex) override;
    void SizeChanged(int oldColCount, int oldRowCount) override;

private:
    struct TCell {
        std::string Text;
        void* Object = nullptr;
    };
    const TCell* CellAt(int col, int row) const;
    TCell& CellRef(int col, int row);
    struct TLineList {
        std::unique_ptr<TStringsObject> List;
        std::unique_ptr<TItemsLink> Link;
    };
    TStringsObject* LineList(std::map<int, TLineList>& lists, int index, bool isRow);

    std::vector<std::vector<TCell>> FCells; // [row][col]
    std::map<int, TLineList> FRowLists;
    std::map<int, TLineList> FColLists;
    bool FSyncing = false;
};

} // namespace rt
