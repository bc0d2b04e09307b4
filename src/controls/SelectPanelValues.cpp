/*
 * Keeps the selection panel's list rows sorted and free of duplicate captions, writes and reads
 * the saved-value line, builds the report parameter and puts a begin/end range in order. Rows
 * arrive through AddPanelRow, AddPanelRows or AddPanelRowResort; all pad rows to one width and
 * agree on where a row goes, with FindRowPlace's binary search placing single rows and a multiset
 * placing batches. A sorted or duplicate-checked TPanelList queues single rows in FWaiting until
 * Rows or EditRows calls Settle, so any read sees them in place. PanelSaveValue writes
 * ETX-separated fields that RestorePanelValue splits again, with a list carried as PanelListText's
 * SOH/EOT text.
 */
#include "controls/SelectPanelValues.h"

#include "core/DateTime.h"
#include "core/SysUtils.h"
#include "support/LibStrs.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <iterator>
#include <set>

namespace kvx {

namespace {

// Splits at every Sep and always yields at least one part: "" gives one empty part, and "a,,b,"
// split at ',' gives "a", "", "b", "". RestorePanelValue reads the first part without a size check
// because of this.
std::vector<std::string_view> SplitAt(std::string_view S, char Sep) {
    std::vector<std::string_view> Parts;
    std::size_t Start = 0;
    for (;;) {
        std::size_t Pos = S.find(Sep, Start);
        if (Pos == std::string_view::npos) {
            Parts.push_back(S.substr(Start));
            return Parts;
        }
        Parts.push_back(S.substr(Start, Pos - Start));
        Start = Pos + 1;
    }
}

// True when every byte is below 0x80, the case where byte-wise folding gives the locale's result;
// an empty text counts as ASCII.
bool IsAscii(std::string_view S) {
    return std::all_of(S.begin(), S.end(), [](char C) { return static_cast<unsigned char>(C) < 0x80; });
}

// Folds A-Z only; every other byte, including those above 0x7F, passes unchanged.
char AsciiLower(char C) {
    return C >= 'A' && C <= 'Z' ? static_cast<char>(C + ('a' - 'A')) : C;
}

// The locale's case-insensitive order; plain ASCII texts (look-up codes, mostly) without folding
// copies, with the same result.
int CompareCells(std::string_view A, std::string_view B) {
    if (!IsAscii(A) || !IsAscii(B)) return rt::AnsiCompareText(A, B);
    // Folded bytes decide up to the shorter length; if they all match, the shorter text sorts
    // first. So "ab" against "ABC" gives -1, and "Ab" against "aB" gives 0.
    const std::size_t N = std::min(A.size(), B.size());
    for (std::size_t I = 0; I < N; ++I) {
        const char CA = AsciiLower(A[I]);
        const char CB = AsciiLower(B[I]);
        if (CA != CB) return CA < CB ? -1 : 1;
    }
    return A.size() < B.size() ? -1 : (A.size() > B.size() ? 1 : 0);
}

// Rows go to the end only when the list is neither sorted nor checked for duplicates. This matches
// FindRowPlace's early return, so duplicate checking alone also keeps the rows in sort order.
bool KeepsSorted(const TListOrder& Order) {
    return Order.Sorted || Order.Duplicates != cd_None;
}

// Refuses a row with no caption and a row wider than MaxPanelColumns; every adding path skips such
// rows.
bool Usable(const TPanelRow& Row) {
    return !Row.empty() && Row.size() <= MaxPanelColumns;
}

// Pads sub-items so every row carries as many as the longest. True when the older rows got more.
bool PadRow(std::vector<TPanelRow>& Rows, TPanelRow& Row) {
    // Width is the front row's size, which relies on all rows being equally wide. Example: with
    // rows of width 2, a new row of 3 widens every old row to 3 and gives true; a new row of 1 is
    // padded to 2 and gives false.
    const std::size_t Width = Rows.empty() ? 0 : Rows.front().size();
    if (Row.size() > Width) {
        for (TPanelRow& Old : Rows) Old.resize(Row.size());
        // An empty list, or old rows of width 0, gives false: nothing visible was widened.
        return !Rows.empty() && Width > 0;
    }
    Row.resize(Width);
    return false;
}

// Puts one (padded) row in place as FindRowPlace says; RowsWidened is left as it was.
void PlaceRow(std::vector<TPanelRow>& Rows, TPanelRow Row, const TListOrder& Order,
              TRowPlacement& Placement) {
    // FindRowPlace reads the rows through RowCell, so the same search serves this vector and a
    // view's items.
    const TRowPlacement Found = FindRowPlace(
        Rows.size(), [&](std::size_t I, std::size_t Column) { return RowCell(Rows[I], Column); }, Row, Order);
    Placement.Kind = Found.Kind;
    Placement.Index = Found.Index;
    const auto It = Rows.begin() + static_cast<std::ptrdiff_t>(Found.Index);
    // A Dropped row is neither inserted nor kept, yet Index still tells where the search ended.
    if (Found.Kind == TRowPlacement::Inserted)
        Rows.insert(It, std::move(Row));
    else if (Found.Kind == TRowPlacement::Replaced)
        *It = std::move(Row);
}

// Adds usable rows to sorted Rows with the result of PlaceRow for each in turn, in n log n: the places
// are found in a tree instead of a shifting vector. Every row is padded once at the end (padding adds
// empty cells only, which compare as missing ones, so the order does not depend on it). The number of
// rows taken; Origins as for AddPanelRows.
std::size_t MergeRows(std::vector<TPanelRow>& Rows, std::vector<TPanelRow> Add, const TListOrder& Order,
                      std::vector<std::size_t>* Origins) {
    // Marks a row that had no index in Rows before; the value equals npos for std::size_t.
    constexpr std::size_t New = static_cast<std::size_t>(-1);
    std::size_t Width = Rows.empty() ? 0 : Rows.front().size();
    std::size_t Taken = 0;
    // The append path: existing rows keep their indices 0..n-1 in Origins, and each new row gets
    // New.
    if (!KeepsSorted(Order)) {
        if (Origins) {
            Origins->resize(Rows.size());
            for (std::size_t I = 0; I < Rows.size(); ++I) (*Origins)[I] = I;
        }
        for (TPanelRow& Row : Add) {
            if (!Usable(Row)) continue;
            Width = std::max(Width, Row.size());
            Rows.push_back(std::move(Row));
            if (Origins) Origins->push_back(New);
            ++Taken;
        }
    } else {
        struct TEntry {
            TPanelRow Row;
            std::size_t From;
        };
        auto Less = [&](const TEntry& A, const TEntry& B) {
            return CompareRows(A.Row, B.Row, Order.SortColumn, Order.Ascending) < 0;
        };
        std::multiset<TEntry, decltype(Less)> Tree(Less);
        // The existing rows are already in list order, so each hinted insert at end() is amortized
        // constant. They are moved out of Rows, which is refilled below.
        for (std::size_t I = 0; I < Rows.size(); ++I) Tree.insert(Tree.end(), TEntry{std::move(Rows[I]), I});
        for (TPanelRow& Row : Add) {
            if (!Usable(Row)) continue;
            Width = std::max(Width, Row.size());
            // Taken counts every usable row, including one dropped or replacing another below,
            // just as AddPanelRow returns true for those. Width grows before the duplicate test,
            // as PadRow runs before PlaceRow.
            ++Taken;
            TEntry Entry{std::move(Row), New};
            // The steps of PlaceRow.
            auto It = Tree.upper_bound(Entry);
            if (Order.Duplicates != cd_None) {
                if (It != Tree.end() && SameCaption(Entry.Row, It->Row, Order.Duplicates)) {
                    // The replacing row takes over the From of the row it replaces, so Origins
                    // reports that old index. Inserting at the erase's successor puts it in the
                    // same spot.
                    Entry.From = It->From;
                    auto Next = Tree.erase(It);
                    Tree.insert(Next, std::move(Entry));
                    continue;
                }
                // The follower was tested first, so a new row whose caption matches both
                // neighbours replaces the follower rather than being dropped, as in FindRowPlace.
                if (It != Tree.begin() && SameCaption(std::prev(It)->Row, Entry.Row, Order.Duplicates))
                    continue;
            }
            Tree.insert(It, std::move(Entry));
        }
        Rows.clear();
        Rows.reserve(Tree.size());
        if (Origins) Origins->clear();
        while (!Tree.empty()) {
            // Nodes leave the tree in order, so Rows and Origins are refilled in step.
            TEntry Entry = std::move(Tree.extract(Tree.begin()).value());
            Rows.push_back(std::move(Entry.Row));
            if (Origins) Origins->push_back(Entry.From);
        }
    }
    // Old rows are widened here too when any usable new row was wider.
    for (TPanelRow& Row : Rows) Row.resize(Width);
    return Taken;
}

// Waiting rows up to this many are put in place one by one: fewer shifts of the list than the rows
// it would take to build the tree.
constexpr std::size_t PlaceOneByOne = 32;

// Reads the whole trimmed text as a double in from_chars' locale-independent form, with '.' as the
// decimal point. One leading '+' is removed because from_chars refuses it. Trailing characters, an
// out-of-range or non-finite value, and an empty text all give 0: "+1.5" gives 1.5, while "1,5"
// and "1e999" give 0.
double ReadFloat(std::string_view Text) {
    std::string_view T = rt::TrimView(Text);
    if (!T.empty() && T.front() == '+') T.remove_prefix(1);
    double V = 0;
    auto [Ptr, Ec] = std::from_chars(T.data(), T.data() + T.size(), V);
    if (Ec != std::errc() || Ptr != T.data() + T.size() || !std::isfinite(V)) return 0;
    return V;
}

} // namespace

// Unknown values give the empty text, which RestorePanelValue matches to no style.
const char* SelectStyleName(TSelectStyle Style) {
    switch (Style) {
    case sp_Range:
        return "sp_Range";
    case sp_Discrete:
        return "sp_Discrete";
    case sp_UserChoice:
        return "sp_UserChoice";
    }
    return "";
}

int CompareCellTexts(std::string_view A, std::string_view B) {
    return CompareCells(A, B);
}

// cd_CheckCase compares bytes exactly. Otherwise, equal-length ASCII texts are folded byte by byte
// without copies, and all other pairs are compared through AnsiUpperCase copies.
bool SameCaptionText(std::string_view A, std::string_view B, TCheckDuplicate Mode) {
    if (Mode == cd_CheckCase) return A == B;
    if (A.size() == B.size() && IsAscii(A) && IsAscii(B)) return CompareCells(A, B) == 0;
    return rt::AnsiUpperCase(A) == rt::AnsiUpperCase(B);
}

// Only column 0 counts: rows with equal captions but different sub-items are duplicates.
bool SameCaption(const TPanelRow& A, const TPanelRow& B, TCheckDuplicate Mode) {
    return SameCaptionText(RowCell(A, 0), RowCell(B, 0), Mode);
}

int CompareRows(const TPanelRow& A, const TPanelRow& B, std::size_t SortColumn, bool Ascending) {
    return CompareRowCells([&](std::size_t Column) { return RowCell(A, Column); },
                           [&](std::size_t Column) { return RowCell(B, Column); }, SortColumn, Ascending);
}

// Each row is compared with the last row kept, not only its direct neighbour. So the run "a", "A",
// "a" under cd_CaseInsensitive leaves the first "a". Fewer than two rows, or cd_None, leave Rows
// unchanged.
void RemoveNeighbourDuplicates(std::vector<TPanelRow>& Rows, TCheckDuplicate Mode) {
    if (Mode == cd_None || Rows.size() < 2) return;
    // Keep the first of each run of equal captions; one pass instead of erasing row by row.
    std::size_t Out = 1;
    for (std::size_t I = 1; I < Rows.size(); ++I) {
        if (!SameCaption(Rows[Out - 1], Rows[I], Mode)) Rows[Out++] = std::move(Rows[I]);
    }
    Rows.resize(Out);
}

// Settle runs first, so a queued row is never missing from what the caller sees.
const std::vector<TPanelRow>& TPanelList::Rows() const {
    Settle();
    return FRows;
}

// Settling before handing out the vector means edits are never followed by queued rows placed
// against the edited rows.
std::vector<TPanelRow>& TPanelList::EditRows() {
    Settle();
    return FRows;
}

// Columns and FWaitingOrder are not reset; the next queued row sets the order again.
void TPanelList::Clear() {
    FRows.clear();
    FWaiting.clear();
    FWaitingWidth = 0;
}

// Const because reading settles the rows, hence the mutable members. The queue is moved out and
// the member cleared before placing, so Empty and Width see no waiting rows afterwards. Each
// Placement is discarded; only the rows matter here.
void TPanelList::Settle() const {
    if (FWaiting.empty()) return;
    std::vector<TPanelRow> Waiting = std::move(FWaiting);
    FWaiting.clear();
    FWaitingWidth = 0;
    // Above PlaceOneByOne rows, the tree merge replaces the row-by-row insertion.
    if (Waiting.size() > PlaceOneByOne) {
        MergeRows(FRows, std::move(Waiting), FWaitingOrder, nullptr);
        return;
    }
    for (TPanelRow& Row : Waiting) {
        TRowPlacement Placement;
        PadRow(FRows, Row);
        PlaceRow(FRows, std::move(Row), FWaitingOrder, Placement);
    }
}

// An unsorted, unchecked list gains the row at once. Otherwise the row is queued, after a queue
// built under a different order is settled, so each batch is placed under one order. Columns and
// FWaitingWidth grow at once, so Columns and Width are right before Settle. The result is true
// even for a row that Settle later drops as a duplicate.
bool AddPanelRow(TPanelList& List, TPanelRow Row, const TListOrder& Order) {
    if (!KeepsSorted(Order)) {
        TRowPlacement Placement;
        return AddPanelRow(List, std::move(Row), Order, Placement);
    }
    if (!Usable(Row)) return false;
    if (!List.FWaiting.empty() && !(List.FWaitingOrder == Order)) List.Settle();
    List.Columns = std::max(List.Columns, Row.size());
    List.FWaitingWidth = std::max(List.FWaitingWidth, Row.size());
    List.FWaitingOrder = Order;
    List.FWaiting.push_back(std::move(Row));
    return true;
}

bool AddPanelRow(TPanelList& List, TPanelRow Row, const TListOrder& Order, TRowPlacement& Placement) {
    // Resetting first makes a refused row report Dropped at index 0 with RowsWidened false.
    Placement = TRowPlacement{};
    if (!Usable(Row)) return false;
    // EditRows places queued rows first, so Index refers to the list as it now stands.
    std::vector<TPanelRow>& Rows = List.EditRows();
    List.Columns = std::max(List.Columns, Row.size());
    Placement.RowsWidened = PadRow(Rows, Row);
    PlaceRow(Rows, std::move(Row), Order, Placement);
    return true;
}

std::size_t AddPanelRows(TPanelList& List, std::vector<TPanelRow> Rows, const TListOrder& Order,
                         std::vector<std::size_t>* Origins) {
    // Queued rows are placed first, so the indices in Origins refer to the settled list.
    std::vector<TPanelRow>& Listed = List.EditRows();
    const std::size_t Taken = MergeRows(Listed, std::move(Rows), Order, Origins);
    // After a merge, every row is as wide as the front one; Columns only grows.
    if (!Listed.empty()) List.Columns = std::max(List.Columns, Listed.front().size());
    return Taken;
}

bool AddPanelRowResort(TPanelList& List, TPanelRow Row, const TListOrder& Order) {
    if (!Usable(Row)) return false;
    std::vector<TPanelRow>& Rows = List.EditRows();
    List.Columns = std::max(List.Columns, Row.size());
    PadRow(Rows, Row);
    Rows.push_back(std::move(Row));
    if (!KeepsSorted(Order)) return true;
    // stable_sort leaves the new row after the rows equal to it, where the binary search would put
    // it.
    std::stable_sort(Rows.begin(), Rows.end(), [&](const TPanelRow& A, const TPanelRow& B) {
        return CompareRows(A, B, Order.SortColumn, Order.Ascending) < 0;
    });
    for (std::size_t I = Rows.size(); I-- > 1;) {
        if (Order.Duplicates != cd_None && SameCaption(Rows[I - 1], Rows[I], Order.Duplicates))
            Rows.erase(Rows.begin() + static_cast<std::ptrdiff_t>(I));
    }
    return true;
}

// Example: rows {"a", "b"} and {"c"} give a SOH b EOT c EOT, and a row with no cells gives a lone
// EOT.
std::string PanelListText(const std::vector<TPanelRow>& Rows) {
    std::string S;
    for (const TPanelRow& Row : Rows) {
        for (std::size_t I = 0; I < Row.size(); ++I) {
            if (I > 0) S += SOH;
            S += Row[I];
        }
        S += EOT;
    }
    return S;
}

bool ParsePanelList(std::string_view Text, TPanelList& List, const TListOrder& Order) {
    // Reset first, so even a refused text leaves no old rows behind.
    List = TPanelList{};
    if (Text.empty()) return true;
    // A cut-off line ends inside a row; a field separator inside the list means the fields are off.
    if (Text.back() != EOT || Text.find(ETX) != std::string_view::npos) return false;
    // The final EOT is cut off before splitting, so "a SOH b EOT c EOT" gives the rows "a SOH b"
    // and "c". Two EOTs in a row give an empty row, which is skipped below.
    std::vector<std::string_view> Rows = SplitAt(Text.substr(0, Text.size() - 1), EOT);
    // Empty rows count toward the limit, as it is checked before they are skipped.
    if (Rows.size() > MaxPanelRows) return false;
    for (std::string_view R : Rows) {
        if (R.empty()) continue;
        TPanelRow Row;
        for (std::string_view Part : SplitAt(R, SOH)) Row.emplace_back(Part);
        // Each split gives at least one cell, so only a row wider than MaxPanelColumns is refused,
        // and the whole list goes with it. Under a sorted order the rows are queued and placed on
        // the first read.
        if (!AddPanelRow(List, std::move(Row), Order)) {
            List = TPanelList{};
            return false;
        }
    }
    return true;
}

// A user choice that is set saves and reports as a range; one that is clear saves and reports as a
// list.
bool IsRangeMode(const TPanelValue& Value) {
    return Value.Style == sp_Range || (Value.Style == sp_UserChoice && Value.UserChoice);
}

// With ETX shown as |, the results are "sp_Range|b|e", "sp_UserChoice|True|b|e",
// "sp_UserChoice|False|list" and "sp_Discrete|list". Reading the list through Rows settles queued
// rows.
std::string PanelSaveValue(const TPanelValue& Value) {
    std::string S = SelectStyleName(Value.Style);
    S += ETX;
    if (Value.Style == sp_UserChoice) {
        S += Value.UserChoice ? "True" : "False";
        S += ETX;
    }
    if (IsRangeMode(Value)) {
        S += Value.BeginText;
        S += ETX;
        S += Value.EndText;
    } else {
        S += PanelListText(Value.List.Rows());
    }
    return S;
}

// Each style checks its field count: 3 for a range, 1 or 2 for a list, 4 for a chosen range, and 2
// or 3 for a declined one. A missing list field reads as an empty list. Lists are parsed into a
// local first, so Out changes only on Restored; a range leaves Out.List as it was, and a list
// leaves the texts.
TRestoreResult RestorePanelValue(std::string_view Line, TPanelValue& Out, const TListOrder& Order) {
    std::vector<std::string_view> F = SplitAt(Line, ETX);
    if (F[0] == "sp_Range") {
        if (F.size() != 3) return TRestoreResult::Skipped;
        Out.BeginText = std::string(F[1]);
        Out.EndText = std::string(F[2]);
        return TRestoreResult::Restored;
    }
    if (F[0] == "sp_Discrete") {
        TPanelList List;
        // Unlike the declined user choice below, an unreadable list or an extra field here is a
        // ListError.
        if (F.size() > 2 || !ParsePanelList(F.size() > 1 ? F[1] : std::string_view(), List, Order))
            return TRestoreResult::ListError;
        Out.List = std::move(List);
        return TRestoreResult::Restored;
    }
    if (F[0] == "sp_UserChoice" && F.size() >= 2) {
        if (F[1] == "True") {
            if (F.size() != 4) return TRestoreResult::Skipped;
            Out.UserChoice = true;
            Out.BeginText = std::string(F[2]);
            Out.EndText = std::string(F[3]);
            return TRestoreResult::Restored;
        }
        if (F[1] == "False") {
            // A list that cannot be read leaves the list empty here; the choice is still restored.
            TPanelList List;
            if (F.size() > 3 || !ParsePanelList(F.size() > 2 ? F[2] : std::string_view(), List, Order))
                List = TPanelList{};
            Out.UserChoice = false;
            Out.List = std::move(List);
            return TRestoreResult::Restored;
        }
    }
    return TRestoreResult::Skipped;
}

// Only exactly eight ASCII digits are read, and YMDToDate's value 0 counts as no date; both cases
// give the empty text.
std::string RestoreDateFieldText(std::string_view Stored, int Style, std::string_view Sep) {
    if (Stored.size() != 8 ||
        !std::all_of(Stored.begin(), Stored.end(), [](char C) { return C >= '0' && C <= '9'; }))
        return {};
    rt::TDateTime D = YMDToDate(Stored);
    if (D.Val == 0) return {};
    return FormatDateFieldText(Style, Sep, D);
}

// Range mode gives three elements with an EOT marker first. Otherwise an ENQ marker comes first,
// then one array per row: rows {"a", "x"} and {"b", "y"} give [ENQ, ["a", "x"], ["b", "y"]].
rt::Variant PanelParamValue(const TPanelValue& Value) {
    if (IsRangeMode(Value))
        return rt::VarArrayOf(
            {rt::Variant(std::string(1, EOT)), rt::Variant(Value.BeginText), rt::Variant(Value.EndText)});
    std::vector<rt::Variant> Elems;
    Elems.reserve(Value.List.Rows().size() + 1);
    Elems.emplace_back(std::string(1, ENQ));
    for (const TPanelRow& Row : Value.List.Rows()) {
        std::vector<rt::Variant> Cells(Row.begin(), Row.end());
        Elems.push_back(rt::VarArrayOf(Cells));
    }
    return rt::VarArrayOf(Elems);
}

rt::TDateTime ReadPanelDate(std::string_view Text, TDateType DateType, std::string_view Sign,
                            std::string_view BlankMaskText) {
    std::string T = rt::Trim(Text);
    // An empty Sign would match at every position and never end the count below, so it gives day
    // zero like an empty or bare-mask text.
    if (T.empty() || T == rt::TrimView(BlankMaskText) || Sign.empty()) return 0;
    std::size_t Signs = 0;
    // Counts non-overlapping occurrences of Sign: one means month and year without a day, two a
    // full date, and any other count is refused.
    for (std::size_t P = T.find(Sign); P != std::string::npos; P = T.find(Sign, P + Sign.size())) ++Signs;
    std::string Full;
    const std::string S(Sign);
    // The missing day becomes 01 in the type's position. With "/": MMDDYYYY "12/2023" gives
    // "12/01/2023", DDMMYYYY "12/2023" gives "01/12/2023", and other types turn "2023/12" into
    // "2023/12/01".
    if (Signs == 1) {
        if (DateType == dt_MMDDYYYY)
            Full = T.substr(0, 2) + S + "01" + (T.size() > 2 ? T.substr(2) : std::string());
        else if (DateType == dt_DDMMYYYY)
            Full = "01" + S + T;
        else
            Full = T + S + "01";
    } else if (Signs == 2) {
        Full = T;
    } else {
        return 0;
    }
    std::vector<int> N;
    std::size_t Start = 0;
    // The first two fields must each end at a Sign, and the third takes the rest of the text.
    for (int I = 0; I < 3; ++I) {
        std::size_t Pos = I < 2 ? Full.find(S, Start) : std::string::npos;
        std::string_view Part =
            std::string_view(Full).substr(Start, Pos == std::string::npos ? std::string::npos : Pos - Start);
        int V = 0;
        if (Pos == std::string::npos && I < 2) return 0;
        // A field may hold the mask's blank after its digits ("99 /12/31" in a three-digit era year).
        if (!rt::TryStrToInt(rt::TrimView(Part), V) || V < 0) return 0;
        N.push_back(V);
        Start = Pos == std::string::npos ? Full.size() : Pos + S.size();
    }
    int Y = 0, M = 0, D = 0;
    switch (DateType) {
    case dt_MMDDYYYY:
        M = N[0], D = N[1], Y = N[2];
        break;
    case dt_DDMMYYYY:
        D = N[0], M = N[1], Y = N[2];
        break;
    case dt_YYMMDD:
    case dt_YYYMMDD:
        // Both types add 1911 to the stored year, so "112/05/01" reads as year 2023, month 5, day
        // 1.
        Y = N[0] + 1911, M = N[1], D = N[2];
        break;
    default:
        Y = N[0], M = N[1], D = N[2];
        break;
    }
    rt::TDateTime Date;
    // Fields that form no real day, such as month 13, give day zero.
    if (!rt::TryEncodeDate(Y, M, D, Date)) return 0;
    return Date;
}

bool RangeNeedsSwap(const TRangeRule& Rule, std::string_view Begin, std::string_view End) {
    // A side left empty (or holding only the mask's literals) is not a value: the range is kept as it
    // stands until both sides are filled. The texts may come untrimmed (a mask starting with "!").
    const std::string_view Blank = rt::TrimView(Rule.BlankMaskText);
    auto IsBlank = [&](std::string_view Text) {
        const std::string_view T = rt::TrimView(Text);
        return T.empty() || T == Blank;
    };
    if (IsBlank(Begin) || IsBlank(End)) return false;
    auto Discarded = [&] {
        const std::string_view Discard = rt::TrimView(Rule.Discard);
        return Rule.UseDiscard && (rt::TrimView(Begin) == Discard || rt::TrimView(End) == Discard);
    };
    switch (Rule.ValueType) {
    case vt_String:
    case vt_Time:
        // Strings and times compare byte-wise on the texts as given, untrimmed when the mask keeps
        // blanks. A side equal to the discard text never swaps.
        return !Discarded() && rt::CompareStr(Begin, End) > 0;
    case vt_Number:
        // Unreadable numbers count as 0, and the discard text is not checked. So begin "abc" with
        // end "5" does not swap, while begin "10" with end "9" does, though a text compare would
        // not.
        return rt::StrToInt64Def(rt::TrimView(Begin), 0) > rt::StrToInt64Def(rt::TrimView(End), 0);
    case vt_Date: {
        if (!Rule.AutoChangeDateSite || Discarded()) return false;
        // Without a date type, dates compare as plain text.
        if (Rule.DateType == dt_NoneCare) return rt::CompareStr(Begin, End) > 0;
        // Only two real dates are put in order; a half-typed or unreadable side stays where it is.
        const double B = ReadPanelDate(Begin, Rule.DateType, Rule.DateSign, Rule.BlankMaskText).Val;
        const double E = ReadPanelDate(End, Rule.DateType, Rule.DateSign, Rule.BlankMaskText).Val;
        return B != 0 && E != 0 && B > E;
    }
    case vt_Float:
        // Unreadable floats read as 0, so begin "2.5" with end "x" swaps.
        return ReadFloat(Begin) > ReadFloat(End);
    case vt_OtherMask:
        // Texts under other masks are never exchanged.
        return false;
    }
    return false;
}

bool PutRangeInOrder(const TRangeRule& Rule, std::string_view BeginMask, std::string& Begin,
                     std::string& End) {
    // A begin mask starting with '!' keeps both texts as typed. Any other mask, or none, trims
    // them, and the trimmed texts stay in Begin and End even when no swap follows.
    if (BeginMask.empty() || BeginMask.front() != '!') {
        Begin = rt::Trim(Begin);
        End = rt::Trim(End);
    }
    if (!RangeNeedsSwap(Rule, Begin, End)) return false;
    std::swap(Begin, End);
    return true;
}

} // namespace kvx
