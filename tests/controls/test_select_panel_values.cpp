// The panel's values without the control: saved-value lines, restore of good and bad lines, the
// report parameter, range ordering and the sorted duplicate-free list.
#include "controls/SelectPanelValues.h"

#include "core/DateTime.h"
#include "core/SysUtils.h"
#include "support/LibStrs.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

using namespace kvx;

namespace {

// One-character separators; the expected lines below show E between the style and each field, F
// closing each list row and S between the columns of a row.
const std::string E(1, ETX), F(1, EOT), S(1, SOH);

// Every row passed here must be accepted, so a refused row fails the calling test instead of
// quietly shrinking the list. UserChoice is false so that an sp_UserChoice value saves its list
// and not its range texts, as the "False" line below shows.
TPanelValue ListValue(TSelectStyle Style, std::vector<TPanelRow> Rows) {
    TPanelValue V;
    V.Style = Style;
    V.UserChoice = false;
    for (auto& R : Rows) EXPECT_TRUE(AddPanelRow(V.List, R, {}));
    return V;
}

// Column 0 of each row is the caption. Comparing captions in list order shows which rows survived
// and where they stand.
std::vector<std::string> Captions(const TPanelList& L) {
    std::vector<std::string> C;
    for (auto& R : L.Rows()) C.push_back(R.at(0));
    return C;
}

} // namespace

TEST(SelectPanelValues, SaveValueOfEachStyle) {
    TPanelValue Range;
    Range.BeginText = "A01";
    Range.EndText = "B02";
    // Range never sets Style and still saves as sp_Range, so that is the default style: the style
    // name, then the begin and end texts, each after an E.
    EXPECT_EQ(PanelSaveValue(Range), "sp_Range" + E + "A01" + E + "B02");

    TPanelValue Choice = Range;
    Choice.Style = sp_UserChoice;
    // Choice copies Range's default UserChoice, which is written as "True" between the style and
    // the two range texts.
    EXPECT_EQ(PanelSaveValue(Choice), "sp_UserChoice" + E + "True" + E + "A01" + E + "B02");

    // The second row gets an empty sub-item because the first was longer.
    TPanelValue List = ListValue(sp_UserChoice, {{"A001", "x"}, {"A002"}});
    // With UserChoice false, the list takes the place of the range texts after "False", and every
    // row ends with F.
    EXPECT_EQ(PanelSaveValue(List),
              "sp_UserChoice" + E + "False" + E + "A001" + S + "x" + F + "A002" + S + F);
    // An empty list still writes the E after the style, leaving a trailing separator with nothing
    // after it.
    EXPECT_EQ(PanelSaveValue(ListValue(sp_Discrete, {})), "sp_Discrete" + E);
}

TEST(SelectPanelValues, RoundTripOfEachStyle) {
    TPanelValue Range;
    Range.BeginText = "20240101";
    Range.EndText = "";
    TPanelValue Choice;
    Choice.Style = sp_UserChoice;
    Choice.BeginText = " a ";
    Choice.EndText = "z";
    // The values cover an empty end text, a begin text with spaces around it that must survive as
    // written, rows of unequal width, and a row whose caption is empty.
    for (const TPanelValue& V : {Range, Choice, ListValue(sp_Discrete, {{"b", "1", "2"}, {"a"}, {""}}),
                                 ListValue(sp_UserChoice, {{"k"}})}) {
        TPanelValue Out;
        // Out takes only the style from V; everything else has to come from the saved line.
        Out.Style = V.Style;
        ASSERT_EQ(RestorePanelValue(PanelSaveValue(V), Out, {}), TRestoreResult::Restored);
        // Comparing the two saved lines checks that the restore rebuilt every field PanelSaveValue
        // writes, including the padding of shorter rows.
        EXPECT_EQ(PanelSaveValue(Out), PanelSaveValue(V));
    }
}

TEST(SelectPanelValues, RestoreOfBadLinesLeavesNothingHalfFilled) {
    struct Case {
        std::string Line;
        TRestoreResult Result;
        std::vector<std::string> Rows; // captions after the restore
    };
    // Only Restored cases use Rows. "sp_Discrete" with no E is still a valid empty list, and in
    // the third case the empty row between two F's is dropped, so "b" F F "a" S "1" F leaves the
    // captions b and a in that order.
    const Case Cases[] = {
        {"sp_Discrete" + E, TRestoreResult::Restored, {}},
        {"sp_Discrete", TRestoreResult::Restored, {}},
        {"sp_Discrete" + E + "b" + F + F + "a" + S + "1" + F, TRestoreResult::Restored, {"b", "a"}},
        // cut off inside a row, a stray field, an unknown style, a range without its end
        {"sp_Discrete" + E + "a" + F + "b", TRestoreResult::ListError, {}},
        {"sp_Discrete" + E + "a" + F + E + "b" + F, TRestoreResult::ListError, {}},
        {"sp_Other" + E + "a" + E + "b", TRestoreResult::Skipped, {}},
        {"", TRestoreResult::Skipped, {}},
        {"sp_Range" + E + "a", TRestoreResult::Skipped, {}},
        {"sp_Range" + E + "a" + E + "b" + E + "c", TRestoreResult::Skipped, {}},
        {"sp_UserChoice" + E + "Yes" + E + "a" + E + "b", TRestoreResult::Skipped, {}},
        {"sp_UserChoice" + E + "True" + E + "a", TRestoreResult::Skipped, {}},
        {"sp_UserChoice", TRestoreResult::Skipped, {}},
        // a list that cannot be read under the user's choice: the choice holds, the list stays empty
        {"sp_UserChoice" + E + "False" + E + "a" + F + "b", TRestoreResult::Restored, {}},
        {"sp_UserChoice" + E + "False" + E + "a" + F, TRestoreResult::Restored, {"a"}},
    };
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.Line);
        // Out starts with an "old" row and a marked begin text so that a refused line can be seen
        // to leave both untouched.
        TPanelValue Out = ListValue(sp_Discrete, {{"old"}});
        Out.BeginText = "keep";
        TRestoreResult R = RestorePanelValue(C.Line, Out, {});
        EXPECT_EQ(R, C.Result);
        // A Restored line replaces the old list even when it restores no rows, as in the first two
        // cases and in the user-choice case whose list cannot be read. Any other result must leave
        // the value as it was.
        if (R == TRestoreResult::Restored) {
            EXPECT_EQ(Captions(Out.List), C.Rows);
        } else {
            EXPECT_EQ(Captions(Out.List), std::vector<std::string>{"old"});
            EXPECT_EQ(Out.BeginText, "keep");
        }
    }
}

TEST(SelectPanelValues, HugeOrWideListsAreRefusedWhole) {
    std::string Many;
    // The loop runs MaxPanelRows + 1 times, one row over the limit.
    for (std::size_t I = 0; I <= MaxPanelRows; ++I) Many += "r" + F;
    TPanelList L;
    EXPECT_FALSE(ParsePanelList(Many, L, {}));
    // The list is refused whole: not even the rows up to the limit are kept.
    EXPECT_TRUE(L.Rows().empty());

    std::string Wide = "a";
    // Wide gets MaxPanelColumns separators after "a", which makes MaxPanelColumns + 1 columns, one
    // too many.
    for (std::size_t I = 0; I < MaxPanelColumns; ++I) Wide += S;
    EXPECT_FALSE(ParsePanelList("x" + F + Wide + F, L, {}));
    EXPECT_TRUE(L.Rows().empty());
    // The good row "x" before the wide row is dropped as well, and the column count goes back to
    // zero.
    EXPECT_EQ(L.Columns, 0u);
}

TEST(SelectPanelValues, DateFieldRestoreShowsStoredDatesInTheFormStyle) {
    // The stored eight digits are split into year, month and day and joined with the separator
    // that is passed in.
    EXPECT_EQ(RestoreDateFieldText("20240315", 1, "/"), "2024/03/15");
    EXPECT_EQ(RestoreDateFieldText("20041201", 4, "."), "093.12.01"); // the three-digit year of the mask
    // An empty text, seven or nine digits, non-digits and a month of 13 each give an empty text,
    // not a partial date.
    for (const char* Bad : {"", "2024031", "202403150", "2024-3-1", "20241340"})
        EXPECT_EQ(RestoreDateFieldText(Bad, 1, "/"), "") << Bad;
}

TEST(SelectPanelValues, ParameterValueCarriesTheMarkers) {
    TPanelValue Range;
    Range.BeginText = "a";
    Range.EndText = "b";
    rt::Variant P = PanelParamValue(Range);
    // High bound 2 means three elements: a marker, the begin text and the end text. A range is
    // marked with EOT.
    ASSERT_EQ(rt::VarArrayHighBound(P, 1), 2);
    EXPECT_EQ(P[0].AsString(), std::string(1, EOT));
    EXPECT_EQ(P[2].AsString(), "b");

    rt::Variant L = PanelParamValue(ListValue(sp_Discrete, {{"a", "1"}, {"b"}}));
    ASSERT_EQ(rt::VarArrayHighBound(L, 1), 2);
    // A list is marked with ENQ instead, and each following element is one row. L[1] is {"a","1"}
    // and L[2] is the "b" row.
    EXPECT_EQ(L[0].AsString(), std::string(1, ENQ));
    rt::Variant Row2 = L[2];
    // The "b" row was padded to the list's two columns, so its high bound is 1 and column 1 holds
    // "".
    ASSERT_EQ(rt::VarArrayHighBound(Row2, 1), 1);
    EXPECT_EQ(Row2[0].AsString(), "b");
    EXPECT_EQ(Row2[1].AsString(), "");
    // An empty list carries only the marker.
    EXPECT_EQ(rt::VarArrayHighBound(PanelParamValue(ListValue(sp_Discrete, {})), 1), 0);
}

TEST(SelectPanelValues, RangeOrdering) {
    struct Case {
        TValueType Type;
        TDateType Date;
        const char* Begin;
        const char* End;
        bool Swap;
    };
    // Swap is true when the begin value sorts after the end value under the value type. For
    // example, "10" and "9" swap as numbers though they would not as strings. An unreadable number
    // or float reads as 0, so "5" .. "abc" swaps, while "x" .. "-1" swaps because 0 > -1. An empty
    // side never swaps. "2024/03" reads as 2024/03/01, which is after 2024/02/29. An impossible
    // date such as 2024/02/30 does not take part. Dates under dt_NoneCare compare as text.
    // vt_OtherMask never swaps.
    const Case Cases[] = {
        {vt_String, dt_NoneCare, "B", "A", true},
        {vt_String, dt_NoneCare, "A", "B", false},
        {vt_String, dt_NoneCare, "B", "", false},
        {vt_Number, dt_NoneCare, "10", "9", true},
        {vt_Number, dt_NoneCare, "abc", "5", false},
        {vt_Number, dt_NoneCare, "5", "abc", true},
        {vt_Number, dt_NoneCare, "99999999999999999999", "1", false}, // unreadable: 0
        {vt_Float, dt_NoneCare, "1.5", "1.05", true},                 // 1.05 keeps its value
        {vt_Float, dt_NoneCare, "1.05", "1.5", false},
        {vt_Float, dt_NoneCare, "x", "-1", true},
        {vt_Date, dt_YYYYMMDD, "2024/03", "2024/02/29", true},
        {vt_Date, dt_YYYYMMDD, "2024/03/01", "bad", false}, // only two real dates are reordered
        {vt_Date, dt_YYYYMMDD, "bad", "2024/03/01", false},
        {vt_Date, dt_YYYYMMDD, "2024/02/30", "2024/01/01", false},
        {vt_Date, dt_MMDDYYYY, "12/01/2023", "01/05/2024", false},
        {vt_Date, dt_DDMMYYYY, "05/01/2024", "12/01/2023", true},
        {vt_Date, dt_YYYMMDD, "113/01/01", "112/12/31", true},
        {vt_Date, dt_NoneCare, "b", "a", true},
        {vt_OtherMask, dt_NoneCare, "b", "a", false},
    };
    for (const Case& C : Cases) {
        TRangeRule R;
        R.ValueType = C.Type;
        R.DateType = C.Date;
        EXPECT_EQ(RangeNeedsSwap(R, C.Begin, C.End), C.Swap) << C.Begin << " .. " << C.End;
    }
    TRangeRule R;
    R.UseDiscard = true;
    R.Discard = " ZZ ";
    // With UseDiscard set and Discard " ZZ ", the begin "ZZ" stays before "A" although it sorts
    // after it.
    EXPECT_FALSE(RangeNeedsSwap(R, "ZZ", "A"));
    R.ValueType = vt_Date;
    R.AutoChangeDateSite = false;
    // The same "b" .. "a" pair that swapped as a date under dt_NoneCare stays put once
    // AutoChangeDateSite is false.
    EXPECT_FALSE(RangeNeedsSwap(R, "b", "a"));
    // A side holding only the mask's literals is empty, trimmed or not, whatever the value type.
    for (TValueType Type : {vt_String, vt_Number, vt_Date, vt_Float}) {
        // R is reset on each pass so the discard and date flags set above do not carry into these
        // cases.
        R = {};
        R.ValueType = Type;
        R.DateType = dt_YYYYMMDD;
        R.BlankMaskText = "    /  /  ";
        // Both the full blank mask and its trimmed literals "/  /" count as an empty side.
        for (const char* Blank : {"    /  /  ", "/  /"}) {
            EXPECT_FALSE(RangeNeedsSwap(R, "2026/12/31", Blank)) << Type << " '" << Blank << "'";
            EXPECT_FALSE(RangeNeedsSwap(R, Blank, "2026/12/31")) << Type << " '" << Blank << "'";
        }
    }
}

TEST(SelectPanelValues, LeavingTheRangeTrimsUnlessTheMaskKeepsBlanks) {
    std::string B = " B ", E = "A ";
    // With no mask, both sides are trimmed and then swapped: " B " and "A " come back as "A" and
    // "B", and true reports the swap.
    EXPECT_TRUE(PutRangeInOrder({}, "", B, E));
    EXPECT_EQ(B, "A");
    EXPECT_EQ(E, "B");
    B = " B";
    E = "A";
    // Under this mask the leading space is kept, so nothing is trimmed and no swap happens.
    EXPECT_FALSE(PutRangeInOrder({}, "!999;1;_", B, E)); // " B" sorts before "A" byte-wise
    EXPECT_EQ(B, " B");
    B = "  ";
    E = "A";
    // "  " trims to empty, and an empty side is not reordered. False comes back, yet B still holds
    // the trimmed "".
    EXPECT_FALSE(PutRangeInOrder({}, "", B, E));
    EXPECT_EQ(B, "");
}

TEST(SelectPanelValues, ReadingDates) {
    // A missing day reads as the first of the month, whatever the field order.
    EXPECT_EQ(ReadPanelDate("2024/03", dt_YYYYMMDD, "/", "").Val, rt::EncodeDate(2024, 3, 1).Val);
    EXPECT_EQ(ReadPanelDate("03/2024", dt_MMDDYYYY, "/", "").Val, rt::EncodeDate(2024, 3, 1).Val);
    EXPECT_EQ(ReadPanelDate("03/2024", dt_DDMMYYYY, "/", "").Val, rt::EncodeDate(2024, 3, 1).Val);
    // The separator comes from the argument, and the month and day need no leading zero.
    EXPECT_EQ(ReadPanelDate("13.1.2", dt_YYMMDD, ".", "").Val, rt::EncodeDate(1924, 1, 2).Val);
    // Each bad text reads as the zero date: empty, year only, too many parts, a month that is not
    // a number or is negative, and an empty month and day.
    for (const char* Bad : {"", "2024", "2024/1/2/3", "2024/x/01", "2024/-1/01", "2024//"})
        EXPECT_EQ(ReadPanelDate(Bad, dt_YYYYMMDD, "/", "").Val, 0.0) << Bad;
}

TEST(SelectPanelValues, RowsAddedAtOnceMatchRowsAddedOneByOne) {
    // The inputs mix captions that differ only in case, equal captions with different sub-items,
    // an empty caption, an empty row and non-ASCII captions, so that every duplicates rule has
    // something to merge.
    const std::vector<std::vector<TPanelRow>> Inputs = {
        {},
        {{"b", "2"},
         {"B", "1"},
         {"a"},
         {"c", "0", "x"},
         {"b", "1"},
         {"A", "9"},
         {"b"},
         {""},
         {"c"},
         {"b", "2"}},
        {{"x"}, {}, {"X"}, {"x", "1"}, {"y"}, {"x"}}, // the empty row is refused
        {{"\xE4\xB9\x99"}, {"\xE7\x94\xB2"}, {"\xC3\x84"}, {"\xC3\xA4", "1"}, {"\xE4\xB8\x99"}, {"a"}, {"A"}},
        {{"k", "3", "b"}, {"k", "1", "a"}, {"K", "2", "a"}, {"j", "1", "b"}, {"k", "1", "a"}},
    };
    // The orders cover the default, unsorted lists under two duplicates rules, and sorted lists on
    // columns 1 and 2.
    const TListOrder Orders[] = {{},
                                 {true, cd_None},
                                 {false, cd_CheckCase},
                                 {false, cd_CaseInsensitive},
                                 {true, cd_CheckCase, 1, false},
                                 {true, cd_CaseInsensitive, 2, true}};
    // Every order is tried with every pair of inputs. Start fills A and B alike; then A takes In
    // one row at a time and B takes it in a single AddPanelRows call.
    for (const TListOrder& O : Orders)
        for (const auto& Start : Inputs)
            for (const auto& In : Inputs) {
                TPanelList A, B;
                for (const TPanelRow& R : Start) {
                    AddPanelRow(A, R, O);
                    AddPanelRow(B, R, O);
                }
                // Before keeps B as it was before the batch, so each origin index can be checked
                // against the row it names.
                const TPanelList Before = B;
                std::size_t Taken = 0;
                for (const TPanelRow& R : In) Taken += AddPanelRow(A, R, O) ? 1 : 0;
                std::vector<std::size_t> Origins;
                // The returned count must equal the number of single adds that reported true.
                EXPECT_EQ(AddPanelRows(B, In, O, &Origins), Taken);
                ASSERT_EQ(A.Rows(), B.Rows()) << O.Sorted << O.Duplicates << O.SortColumn;
                EXPECT_EQ(A.Columns, B.Columns);
                // A row listed before keeps its origin, also when a later equal caption replaced it.
                ASSERT_EQ(Origins.size(), B.Rows().size());
                std::vector<bool> Seen(Before.Rows().size());
                for (std::size_t I = 0; I < Origins.size(); ++I) {
                    // size_t(-1) marks a row that came from In and not from the starting list.
                    if (Origins[I] == static_cast<std::size_t>(-1)) continue;
                    ASSERT_LT(Origins[I], Before.Rows().size());
                    // No starting row may be the origin of two rows. The captions need only match
                    // ignoring case, because under cd_CaseInsensitive a later caption can take the
                    // row's place.
                    EXPECT_FALSE(Seen[Origins[I]]);
                    Seen[Origins[I]] = true;
                    EXPECT_EQ(rt::AnsiUpperCase(B.Rows()[I][0]),
                              rt::AnsiUpperCase(Before.Rows()[Origins[I]][0]));
                }
            }
}

// A sorted list takes rows added one at a time as waiting and puts them in place when it is read: the
// rows are the ones of putting each in place on arrival, whether the list is read after every row, now
// and then, or once (a batch large enough to go through the tree), and when it is copied before it is
// read.
TEST(SelectPanelValues, WaitingRowsListAsRowsPutInPlaceOnArrival) {
    // The fixed seed gives the same 600 rows on every run.
    std::mt19937 Rng(7);
    std::vector<TPanelRow> In;
    for (int I = 0; I < 600; ++I) {
        // K falls in 0..149, so captions repeat and duplicates occur. Values of K divisible by 3
        // get an upper-case "K", which makes case-only duplicates.
        const unsigned K = Rng() % 150;
        TPanelRow Row{(K % 3 ? "k" : "K") + std::to_string(K)};
        // Zero to two more columns, each "0" to "3", so equal captions can differ in their
        // sub-items.
        for (unsigned W = Rng() % 3; W > 0; --W) Row.push_back(std::to_string(Rng() % 4));
        // Rows 5, 102, 199 and every 97th after them are emptied and must be refused by both
        // lists.
        if (I % 97 == 5) Row.clear(); // refused
        In.push_back(Row);
    }
    const TListOrder Orders[] = {{true, cd_None},
                                 {false, cd_CheckCase},
                                 {false, cd_CaseInsensitive},
                                 {true, cd_CheckCase, 1, false},
                                 {true, cd_CaseInsensitive, 2, true}};
    // Waiting uses the plain AddPanelRow and Placed the TRowPlacement form. Both must accept the
    // same rows, and every ReadEvery rows their listings must agree.
    auto Check = [&](auto OrderOf, std::size_t ReadEvery) {
        TPanelList Placed, Waiting;
        TRowPlacement Placement;
        for (std::size_t I = 0; I < In.size(); ++I) {
            const TListOrder O = OrderOf(I);
            ASSERT_EQ(AddPanelRow(Waiting, In[I], O), AddPanelRow(Placed, In[I], O, Placement));
            if ((I + 1) % ReadEvery == 0) {
                ASSERT_EQ(Waiting.Rows(), Placed.Rows()) << I;
            }
        }
        // All four ReadEvery values divide 600, so the last row always triggers a read before the
        // copy is taken. The copy and the original must both match Placed.
        const TPanelList Copy = Waiting;
        EXPECT_EQ(Copy.Rows(), Placed.Rows());
        EXPECT_EQ(Waiting.Rows(), Placed.Rows());
        EXPECT_EQ(Waiting.Columns, Placed.Columns);
        EXPECT_FALSE(Waiting.Empty());
    };
    for (const TListOrder& O : Orders)
        for (std::size_t ReadEvery : {std::size_t{1}, std::size_t{5}, std::size_t{40}, In.size()}) {
            SCOPED_TRACE(testing::Message() << O.Sorted << O.Duplicates << O.SortColumn << " " << ReadEvery);
            Check([&](std::size_t) { return O; }, ReadEvery);
        }
    // The duplicates rule changes while rows wait (the first three orders sort alike): each row is put
    // in place under the rule it came with.
    SCOPED_TRACE("rule changed");
    // I / 70 % 3 gives rows 0 to 69 Orders[0], rows 70 to 139 Orders[1], rows 140 to 209
    // Orders[2], and row 210 starts again at Orders[0]. The list is read only at the end.
    Check([&](std::size_t I) { return Orders[I / 70 % 3]; }, In.size());
}

TEST(SelectPanelValues, RowOrderFollowsTheLocaleCaseInsensitiveOrder) {
    const char* Texts[] = {"a",        "B",        "_", "Z", "[", "ab", "AB", "", "1", "~", "\xE4\xB8\xAD",
                           "\xC3\x84", "a\xC3\xA4"};
    for (const char* A : Texts)
        for (const char* B : Texts) {
            // AnsiCompareText is the reference. With true, CompareRows must return its sign as -1,
            // 0 or 1; with false, the reversed sign.
            const int Want = rt::AnsiCompareText(A, B);
            EXPECT_EQ(CompareRows({A}, {B}, 0, true), Want < 0 ? -1 : (Want > 0 ? 1 : 0)) << A << " ~ " << B;
            EXPECT_EQ(CompareRows({A}, {B}, 0, false), Want < 0 ? 1 : (Want > 0 ? -1 : 0));
        }
    // Column order: the sort column, then the caption, then column 1.
    EXPECT_GT(CompareRows({"b", "x", "k"}, {"a", "y", "k"}, 2, true), 0);
    // Sort column and caption are equal here, so column 1 ("x" before "y") decides.
    EXPECT_LT(CompareRows({"a", "x", "k"}, {"a", "y", "k"}, 2, true), 0);
    // With sort column 0 the caption ties, and column 1 breaks the tie.
    EXPECT_LT(CompareRows({"a", "x"}, {"a", "y"}, 0, true), 0);
}

TEST(SelectPanelValues, RowsColumnsAndDuplicates) {
    TPanelList L;
    EXPECT_TRUE(AddPanelRow(L, {"a", "b", "c"}, {}));
    EXPECT_TRUE(AddPanelRow(L, {"d"}, {}));
    // Columns grows to the widest row, and the shorter "d" row is padded with empty strings to
    // match.
    EXPECT_EQ(L.Columns, 3u);
    EXPECT_EQ(L.Rows()[1], (TPanelRow{"d", "", ""}));
    // A row with no columns is refused.
    EXPECT_FALSE(AddPanelRow(L, {}, {}));

    TListOrder CI{false, cd_CaseInsensitive};
    TPanelList D;
    AddPanelRow(D, {"AB"}, CI);
    AddPanelRow(D, {"ab"}, CI);
    // Unsorted and case-insensitive: "ab" counts as a duplicate of "AB", and the first row stays.
    EXPECT_EQ(Captions(D), std::vector<std::string>{"AB"});

    // The incremental form keeps the same rows as re-sorting the whole list after each row.
    for (TListOrder O : {TListOrder{true, cd_None}, TListOrder{false, cd_CheckCase}, CI,
                         TListOrder{true, cd_CheckCase, 1, false}}) {
        TPanelList A, B;
        const TPanelRow In[] = {{"b", "2"}, {"B", "1"}, {"a"}, {"c", "0", "x"}, {"b", "1"},
                                {"A", "9"}, {"b"},      {""},  {"c"},           {"b", "2"}};
        for (const TPanelRow& R : In) {
            AddPanelRow(A, R, O);
            AddPanelRowResort(B, R, O);
            // The check runs after each row, not only at the end, so any step where the two forms
            // differ fails at that step.
            ASSERT_EQ(A.Rows(), B.Rows());
        }
    }
}
