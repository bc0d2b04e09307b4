#pragma once
// Date rules: the descriptor texts that say how a condition date is derived from a base date, and
// applying one side of a rule (weeks or months, then days or the first or last day) to a date.
//
// A descriptor is a text of ETX-separated fields. A single date: "1", name, flag, N, unit, operation,
// M, granularity ("D" or "M"). A range: "0", name, the begin side (flag, N, unit, operation, M), the
// end side likewise, granularity. A field 1 other than "0" counts as a single date.
#include <string>
#include <string_view>

namespace rt {
class TStrings;
}

namespace kvx {

struct TDateRuleSide {
    bool Active = false; // the flag field is "Y"
    std::string N;       // weeks or months, as typed
    std::string Unit;    // "0" weeks, anything else months
    std::string Op;      // "0" add M days, "1" first day, "2" last day
    std::string M;       // days, as typed

    // N, operation and M all "0": the rule gives the base itself.
    bool IsIdentity() const { return N == "0" && Op == "0" && M == "0"; }
};

struct TDateRule {
    bool Range = false;
    std::string Name;
    TDateRuleSide Begin; // the single date's side for a single date
    TDateRuleSide End;
    std::string Granularity;
};

// Reads a descriptor; missing fields read as empty texts.
TDateRule ReadDateRule(std::string_view Descriptor);
// The first line of Rules whose component field is Name; false when there is none.
bool FindDateRule(const rt::TStrings& Rules, std::string_view Name, TDateRule& Rule);
// Date ("YYYYMMDD", or "YYYYMM") moved by Side: unchanged when the side is not active, is the identity,
// or Date is empty. Raises EConvertError (RelativeDate) for an unreadable number or a date that is none.
std::string ShiftByRule(const std::string& Date, const TDateRuleSide& Side);

} // namespace kvx
