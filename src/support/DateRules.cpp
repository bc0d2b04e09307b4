/*
 * Reads ETX-separated date-rule descriptors into TDateRule, finds a rule by its name field, and
 * shifts a date by one side of a rule through RelativeDate. ReadSide reads the five fields of one
 * side, starting at a given field.
 */
#include "support/DateRules.h"

#include "classes/Classes.h"
#include "support/LibStrs.h"

namespace kvx {
namespace {

constexpr char kEtx[] = {ETX, 0};

TDateRuleSide ReadSide(std::string_view Descriptor, int From) {
    TDateRuleSide side;
    side.Active = GetField(Descriptor, kEtx, From) == "Y";
    side.N = GetField(Descriptor, kEtx, From + 1);
    side.Unit = GetField(Descriptor, kEtx, From + 2);
    side.Op = GetField(Descriptor, kEtx, From + 3);
    side.M = GetField(Descriptor, kEtx, From + 4);
    return side;
}

} // namespace

TDateRule ReadDateRule(std::string_view Descriptor) {
    TDateRule rule;
    // Only a field 1 of exactly "0" makes a range: its end side takes fields 8..12 and its
    // granularity field 13, while a single date's granularity is field 8.
    rule.Range = GetField(Descriptor, kEtx, 1) == "0";
    rule.Name = GetField(Descriptor, kEtx, 2);
    rule.Begin = ReadSide(Descriptor, 3);
    if (rule.Range) {
        rule.End = ReadSide(Descriptor, 8);
        rule.Granularity = GetField(Descriptor, kEtx, 13);
    } else {
        rule.Granularity = GetField(Descriptor, kEtx, 8);
    }
    return rule;
}

bool FindDateRule(const rt::TStrings& Rules, std::string_view Name, TDateRule& Rule) {
    for (int i = 0; i < Rules.Count(); ++i) {
        const std::string line = Rules.Get(i);
        // The first line with a matching field 2 wins; later duplicates are never read.
        if (GetField(line, kEtx, 2) == Name) {
            Rule = ReadDateRule(line);
            return true;
        }
    }
    return false;
}

std::string ShiftByRule(const std::string& Date, const TDateRuleSide& Side) {
    if (!Side.Active || Side.IsIdentity() || Date.empty()) return Date;
    return RelativeDate(Date, Side.N, Side.Unit, Side.Op, Side.M);
}

} // namespace kvx
