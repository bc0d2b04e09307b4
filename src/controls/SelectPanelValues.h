#pragma once
// The selection panel's values without the control: the saved-value line of each style and its
// restore, the parameter value handed to the report, putting a range in order, and the list's rows
// kept sorted and free of duplicates. The control (SelectPanel.h) uses these; tests use them alone.
#include "core/TDateTime.h"
#include "core/Variant.h"

#include <algorithm>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace kvx {

enum TSelectStyle { sp_Range, sp_Discrete, sp_UserChoice };
enum TValueType { vt_String, vt_Number, vt_Date, vt_Time, vt_Float, vt_OtherMask };
enum TDateType { dt_NoneCare, dt_YYYYMMDD, dt_MMDDYYYY, dt_DDMMYYYY, dt_YYMMDD, dt_YYYMMDD };
enum TCheckDuplicate { cd_None, cd_CheckCase, cd_CaseInsensitive };

const char* SelectStyleName(TSelectStyle Style);

// A row of the list: the caption, then the sub-items.
using TPanelRow = std::vector<std::string>;

// Sorting and duplicate settings of the list.
struct TListOrder {
    bool Sorted = false;
    TCheckDuplicate Duplicates = cd_None;
    std::size_t SortColumn = 0;
    bool Ascending = true;
    bool operator==(const TListOrder&) const = default;
};

// The list's rows with the list view's column count. Every row has Columns - 1 sub-items at most and
// all rows carry the same number of sub-items.
//
// Rows added one at a time (AddPanelRow without a placement) wait beside the list and are put in place
// together when the rows are next read, so that filling a list row by row grows as n log n, not with
// the square of the rows. The result is the one of putting each in place on arrival. Reading is
// therefore not thread-safe, as for any control's data.
class TPanelList {
public:
    TPanelList() = default;

    // The rows in list order, waiting rows put in place first.
    const std::vector<TPanelRow>& Rows() const;
    // The rows for changing in place (deleting, re-sorting, filling a list read from elsewhere): the
    // caller keeps every row as wide as the others.
    std::vector<TPanelRow>& EditRows();
    bool Empty() const { return FRows.empty() && FWaiting.empty(); }
    // How many texts every row carries once the waiting rows are in place.
    std::size_t Width() const { return std::max(FRows.empty() ? 0 : FRows.front().size(), FWaitingWidth); }
    void Clear();

    std::size_t Columns = 0;

private:
    friend bool AddPanelRow(TPanelList&, TPanelRow, const TListOrder&);
    void Settle() const;

    mutable std::vector<TPanelRow> FRows;
    // Rows taken in this order and not yet put in place, all under FWaitingOrder.
    mutable std::vector<TPanelRow> FWaiting;
    mutable TListOrder FWaitingOrder;
    mutable std::size_t FWaitingWidth = 0;
};

// Limits of a list read from outside (a saved condition): beyond them the list is refused whole.
inline constexpr std::size_t MaxPanelRows = 100000;
inline constexpr std::size_t MaxPanelColumns = 256;

// Row order: column SortColumn case-insensitively, then column 1 (unless SortColumn is 1), then
// column 0 (when SortColumn is not 0), then column 1 when SortColumn > 1. Negative, 0 or positive.
int CompareRows(const TPanelRow& A, const TPanelRow& B, std::size_t SortColumn, bool Ascending);

// The text of a row's column; a missing cell reads as empty.
inline std::string_view RowCell(const TPanelRow& Row, std::size_t Column) {
    return Column < Row.size() ? std::string_view(Row[Column]) : std::string_view();
}
// The locale's case-insensitive order of two cell texts: negative, 0 or positive.
int CompareCellTexts(std::string_view A, std::string_view B);
// True when two captions are equal under the duplicates rule Mode (not cd_None).
bool SameCaptionText(std::string_view A, std::string_view B, TCheckDuplicate Mode);

// CompareRows for rows read cell by cell: CellsA(column) and CellsB(column) give a text (a string or a
// view of one), so that a row held elsewhere (a list view's item) is compared without copying it.
template <class CellsA, class CellsB>
int CompareRowCells(const CellsA& A, const CellsB& B, std::size_t SortColumn, bool Ascending) {
    std::size_t Order[3] = {SortColumn, 0, 0};
    std::size_t Count = 1;
    if (SortColumn == 0) {
        Order[Count++] = 1;
    } else {
        Order[Count++] = 0;
        if (SortColumn > 1) Order[Count++] = 1;
    }
    int R = 0;
    for (std::size_t I = 0; I < Count && R == 0; ++I) {
        const auto& TextA = A(Order[I]);
        const auto& TextB = B(Order[I]);
        R = CompareCellTexts(TextA, TextB);
    }
    R = R < 0 ? -1 : (R > 0 ? 1 : 0);
    return Ascending ? R : -R;
}

// Appends a row: adds columns for its texts, pads the sub-items of all rows to the longest, keeps the
// list sorted and removes the new row when it equals its neighbour by caption. A sorted list takes the
// row as waiting: it is put in place when the rows are next read.
// False (list unchanged) for an empty row or one with more than MaxPanelColumns texts.
bool AddPanelRow(TPanelList& List, TPanelRow Row, const TListOrder& Order);
// Where AddPanelRow put a row, for a view that mirrors the list row by row: the row is put in place at
// once (binary insertion), so a list filled this way shifts its rows on each call.
struct TRowPlacement {
    enum TKind { Inserted, Replaced, Dropped } Kind = Dropped;
    std::size_t Index = 0;    // the row inserted or replaced
    bool RowsWidened = false; // the older rows got more sub-items
};
bool AddPanelRow(TPanelList& List, TPanelRow Row, const TListOrder& Order, TRowPlacement& Placement);

// True when the captions (column 0) are equal under the duplicates rule Mode (not cd_None).
bool SameCaption(const TPanelRow& A, const TPanelRow& B, TCheckDuplicate Mode);

// Where Row goes in a sequence of Count rows in list order whose cells read as CellAt(i, column) (a
// string or a view of one): after the last row equal to it in the list order, at the end of an
// unsorted list; with duplicates checked, an equal follower by caption is replaced, else an equal row
// before drops Row. The walk of AddPanelRow, for a view that holds the rows in the list's order
// (RowsWidened not set).
template <class CellAtFn>
TRowPlacement FindRowPlace(std::size_t Count, const CellAtFn& CellAt, const TPanelRow& Row,
                           const TListOrder& Order) {
    TRowPlacement Placement;
    Placement.Kind = TRowPlacement::Inserted;
    Placement.Index = Count;
    if (!Order.Sorted && Order.Duplicates == cd_None) return Placement;
    const auto NewCell = [&](std::size_t Column) { return RowCell(Row, Column); };
    std::size_t Low = 0, High = Count;
    while (Low < High) {
        const std::size_t Mid = Low + (High - Low) / 2;
        const auto MidCell = [&](std::size_t Column) { return CellAt(Mid, Column); };
        if (CompareRowCells(NewCell, MidCell, Order.SortColumn, Order.Ascending) < 0)
            High = Mid;
        else
            Low = Mid + 1;
    }
    Placement.Index = Low;
    if (Order.Duplicates != cd_None) {
        // The list had no equal neighbours before, so only the new row's place can make a pair.
        // Walking from the last row an equal follower goes first (the new row takes its place);
        // otherwise a new row equal to the row before it goes.
        if (Low < Count && SameCaptionText(RowCell(Row, 0), CellAt(Low, 0), Order.Duplicates))
            Placement.Kind = TRowPlacement::Replaced;
        else if (Low > 0 && SameCaptionText(CellAt(Low - 1, 0), RowCell(Row, 0), Order.Duplicates))
            Placement.Kind = TRowPlacement::Dropped;
    }
    return Placement;
}

// Adds many rows at once with the same result as AddPanelRow called for each in turn (rows it would
// refuse are skipped), in n log n: the places are found in a tree instead of a shifting vector.
// The number of rows taken.
// Origins, when given, gets for each row of the result the index it had in List before, or npos for a
// new row (a row that replaced an equal one keeps that one's index, as AddPanelRow's Replaced does).
std::size_t AddPanelRows(TPanelList& List, std::vector<TPanelRow> Rows, const TListOrder& Order,
                         std::vector<std::size_t>* Origins = nullptr);
// The same result by re-sorting the whole list after each row and walking it for neighbours with
// equal captions: the plain form, kept for comparison.
bool AddPanelRowResort(TPanelList& List, TPanelRow Row, const TListOrder& Order);
// Removes rows whose caption equals the caption of the row before them (walking from the last).
void RemoveNeighbourDuplicates(std::vector<TPanelRow>& Rows, TCheckDuplicate Mode);

// Rows each ended by EOT, caption and sub-items separated by SOH; no rows give the empty text.
std::string PanelListText(const std::vector<TPanelRow>& Rows);
// Reads a list text into List (cleared first), empty rows skipped. False with an empty List for a
// text holding ETX, a last row without its EOT, or more than MaxPanelRows rows.
bool ParsePanelList(std::string_view Text, TPanelList& List, const TListOrder& Order);

// The panel's value as far as saving and the report see it.
struct TPanelValue {
    TSelectStyle Style = sp_Range;
    bool UserChoice = true;
    std::string BeginText;
    std::string EndText;
    TPanelList List;
};

bool IsRangeMode(const TPanelValue& Value);

// The saved-value line: the style name, ETX, and the value of the style.
std::string PanelSaveValue(const TPanelValue& Value);

enum class TRestoreResult {
    Restored, // Out holds the restored value
    Skipped,  // not a panel line (unknown style name, unreadable choice, wrong field count): nothing
    ListError // the list could not be read: the caller reports "parse spSaveValue error"
};
// Restores a saved-value line into Out. The style is not restored: the line's own style name selects
// what is read. Out is left unchanged unless the result is Restored.
TRestoreResult RestorePanelValue(std::string_view Line, TPanelValue& Out, const TListOrder& Order);
// A stored eight-digit date shown in date style Style with separator Sep; empty when it is no date.
std::string RestoreDateFieldText(std::string_view Stored, int Style, std::string_view Sep);

// The parameter value for the report: [EOT, begin, end] in range mode, else [ENQ, row 1, ...] with
// each row an array of its caption and sub-items.
rt::Variant PanelParamValue(const TPanelValue& Value);

// How the range is put in order when the focus leaves the panel.
struct TRangeRule {
    TValueType ValueType = vt_String;
    TDateType DateType = dt_NoneCare;
    std::string DateSign = "/";
    bool AutoChangeDateSite = true;
    std::string BlankMaskText;
    std::string Discard;
    bool UseDiscard = false;
};

// A date text of the panel as a date (0 = day zero for an empty, blank or unreadable text).
rt::TDateTime ReadPanelDate(std::string_view Text, TDateType DateType, std::string_view Sign,
                            std::string_view BlankMaskText);
// True when the (already trimmed) begin and end texts are to be exchanged.
bool RangeNeedsSwap(const TRangeRule& Rule, std::string_view Begin, std::string_view End);
// What leaving the panel does to the range: trims both texts (unless the begin edit's mask starts
// with "!") and exchanges them when RangeNeedsSwap says so. True when they were exchanged.
bool PutRangeInOrder(const TRangeRule& Rule, std::string_view BeginMask, std::string& Begin,
                     std::string& End);

} // namespace kvx
