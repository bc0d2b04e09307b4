// Restores a selection panel's value from arbitrary saved-value lines. Besides not crashing: a
// restored line saves again to a line that restores to the same value, a refused line leaves the
// value untouched, and the kept list matches re-sorting it whole after each row.
#include "controls/SelectPanelValues.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

using namespace kvx;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
    if (Size == 0) return 0;
    // The first byte picks the list's order; the rest is the line.
    const uint8_t Pick = Data[0];
    TListOrder Order;
    Order.Sorted = (Pick & 1) != 0;
    Order.Duplicates = static_cast<TCheckDuplicate>((Pick >> 1) % 3);
    Order.SortColumn = (Pick >> 3) % 3;
    Order.Ascending = (Pick & 0x20) == 0;
    const std::string_view Line(reinterpret_cast<const char*>(Data + 1), Size - 1);

    TPanelValue Value;
    Value.Style = static_cast<TSelectStyle>((Pick >> 6) % 3);
    Value.BeginText = "keep";
    const TPanelValue Before = Value;
    const TRestoreResult R = RestorePanelValue(Line, Value, Order);
    if (R != TRestoreResult::Restored) {
        if (Value.BeginText != Before.BeginText || !Value.List.Rows().empty()) std::abort();
        return 0;
    }
    const std::string Saved = PanelSaveValue(Value);
    TPanelValue Again;
    Again.Style = Value.Style;
    if (RestorePanelValue(Saved, Again, Order) != TRestoreResult::Restored || PanelSaveValue(Again) != Saved)
        std::abort();
    (void)PanelParamValue(Value);

    // The incremental list against the plain re-sorting form.
    TPanelList A, B;
    for (const TPanelRow& Row : Value.List.Rows()) {
        AddPanelRow(A, Row, Order);
        AddPanelRowResort(B, Row, Order);
    }
    if (A.Rows() != B.Rows()) std::abort();
    // Reading the range as dates and numbers never fails.
    for (TValueType T : {vt_String, vt_Number, vt_Date, vt_Time, vt_Float, vt_OtherMask}) {
        TRangeRule Rule;
        Rule.ValueType = T;
        Rule.DateType = static_cast<TDateType>(Pick % 6);
        (void)RangeNeedsSwap(Rule, Value.BeginText, Value.EndText);
    }
    return 0;
}
