/*
 * Builds the edit masks and blank texts of date and year-month fields from a date style, reads
 * typed dates back into compact numeric texts, applies date-shift rules to a component's date, and
 * parses the required-field and property-entry lists of the option form. The mask builders and the
 * blank-text builders take their year width from the same YearDigits, so a blank text lines up
 * with its mask position by position. A normalizer recognises a blank field by comparing its
 * trimmed text with the trimmed blank text. PropValueLine and RestorePropValue handle the same
 * property kinds; other kinds give an empty line and are not written back.
 */
#include "framework/BaseGeneU.h"

#include "classes/Component.h"
#include "controls/SelectPanel.h"
#include "core/SysUtils.h"
#include "support/DateRules.h"
#include "support/LibStrs.h"
#include "support/PropUtils.h"
#include "ui/Mask.h"

namespace kvx {
namespace {

// The year part of a mask and of a blank text by date style. Both era styles take three digits: era
// year 100 is 2011. A two-digit era year still fits, typed with the separator after it ("99/12/31"
// shows as "99 /12/31") and read as the same year; written into the field it takes its leading zero.
std::string YearDigits(int Style) {
    // One '9' mask position per year digit the style needs; a style for which DateFieldYearDigits
    // gives 4 yields "9999".
    return std::string(static_cast<size_t>(DateFieldYearDigits(Style)), '9');
}

std::string YearBlanks(int Style) {
    // Takes its width from YearDigits, so the blank year is as wide as the mask's year positions.
    return std::string(YearDigits(Style).size(), ' ');
}

bool MonthFirst(int Style) {
    // Only styles 2 and 3 put the year last; every other style, unknown ones included, puts it
    // first in masks and blank texts.
    return Style == 2 || Style == 3;
}

// The part cut off Rest at Sep, trimmed and read as a number; -1 when it does not read.
int NextNumber(std::string& Rest, std::string_view Sep) {
    // CutToken removes the part from Rest, so repeated calls walk the parts left to right; a part
    // that is missing or not a number gives -1.
    return rt::StrToIntDef(rt::Trim(CutToken(Rest, Sep)), -1);
}

} // namespace

std::string DateMask(int Style, std::string_view Sep) {
    const std::string d(Sep), y = YearDigits(Style);
    // The ";1; " tail keeps the literals in the edit text and shows blanks in empty positions;
    // style 1 with "/" and four year digits gives "9999/99/99;1; ".
    return (MonthFirst(Style) ? "99" + d + "99" + d + y : y + d + "99" + d + "99") + ";1; ";
}

std::string MonthMask(int Style, std::string_view Sep) {
    const std::string d(Sep), y = YearDigits(Style);
    return (MonthFirst(Style) ? "99" + d + y : y + d + "99") + ";1; ";
}

std::string EmptyDateText(int Style, std::string_view Sep) {
    const std::string d(Sep), b = YearBlanks(Style);
    // Mirrors DateMask with blanks in place of the '9' positions: style 2 with "/" and four year
    // digits gives "  /  /    ".
    return MonthFirst(Style) ? "  " + d + "  " + d + b : b + d + "  " + d + "  ";
}

std::string EmptyMonthText(int Style, std::string_view Sep) {
    const std::string d(Sep), b = YearBlanks(Style);
    return MonthFirst(Style) ? "  " + d + b : b + d + "  ";
}

std::string NormalizeDate(std::string_view Text, int Style, std::string_view Sep) {
    const std::string text = rt::Trim(Text);
    // Trimming both sides is needed because the edge blanks of an empty field disappear: "    /  /
    // " trims to "/  /", which matches the trimmed blank text.
    if (text.empty() || text == rt::Trim(EmptyDateText(Style, Sep))) return {};
    std::string rest = text;
    const int a = NextNumber(rest, Sep), b = NextNumber(rest, Sep), c = NextNumber(rest, Sep);
    // The trimmed text goes back unchanged, so a later date check can reject it.
    if (a == -1 || b == -1 || c == -1) return text;
    int year = 0, month = 0, day = 0;
    switch (Style) {
    case 1:
        year = a, month = b, day = c;
        break;
    case 2:
        year = c, month = a, day = b;
        break;
    case 3:
        year = c, month = b, day = a;
        break;
    case 4:
    case 5:
        // The era styles add 1911 to the typed year: "100/01/05" gives 20110105.
        year = a + 1911, month = b, day = c;
        break;
    default:
        return {};
    }
    // Month and day are padded to two digits and the year is not: style 1 "2024/3/7" gives
    // "20240307".
    return rt::Format("%d%.2d%.2d", {year, month, day});
}

std::string NormalizeYearMonth(std::string_view Text, int Style, std::string_view Sep) {
    const std::string text = rt::Trim(Text);
    if (text.empty() || text == rt::Trim(EmptyMonthText(Style, Sep))) return {};
    std::string rest = text;
    const int a = NextNumber(rest, Sep), b = NextNumber(rest, Sep);
    if (a == 0 || b == 0) return text;
    switch (Style) {
    case 1:
        return rt::Format("%d%.2d", {a, b});
    case 2:
    case 3:
        // Styles 2 and 3 both put the month first, so the parts are swapped: "03/2024" gives
        // "202403".
        return rt::Format("%d%.2d", {b, a});
    case 4:
    case 5:
        return rt::Format("%d%.2d", {a + 1911, b});
    default:
        return {};
    }
}

bool IsValidDateText(std::string_view Date) {
    // The length is asked first: the date routine looks at the first eight characters only, so a
    // longer text would pass on its head.
    return Date.size() == 8 && IsValidYMD(Date);
}

void ApplyDateRule(const rt::TStrings* Rules, rt::TComponent* Component, int Style, std::string_view Sep,
                   std::string& Value) {
    if (!Rules || Rules->Count() == 0 || !Component) return;
    // Cleared before the lookup, so a component that no rule names comes back with an empty value
    // and not with what Value held before.
    Value.clear();
    TDateRule rule;
    if (!FindDateRule(*Rules, Component->Name(), rule)) return;
    if (!rule.Range) {
        // A single date is read from the component's published Text property and shifted by the
        // rule's begin offset.
        Value = ShiftByRule(NormalizeDate(GetStrPropByName(Component, "Text"), Style, Sep), rule.Begin);
        return;
    }
    auto* panel = dynamic_cast<TSelectPanel*>(Component);
    // When a range rule names a component that is not a TSelectPanel, both sides are shifted from
    // empty dates.
    const std::string b = panel ? NormalizeDate(panel->BeginEdit()->Text(), Style, Sep) : std::string();
    const std::string e = panel ? NormalizeDate(panel->FinalEdit()->Text(), Style, Sep) : std::string();
    Value = ShiftByRule(b, rule.Begin) + ETX + ShiftByRule(e, rule.End);
}

std::vector<TRequiredField> ParseRequiredSpec(std::string_view Spec) {
    std::vector<TRequiredField> fields;
    std::string rest(Spec);
    while (!rest.empty()) {
        // Entries are split at commas and their fields at semicolons: "edA;N;2, edB" gives edA
        // (not enforced, part 2) and edB (enforced, part 0), because an empty flag is neither "N"
        // nor a number.
        std::string entry = CutToken(rest, ",");
        TRequiredField field;
        field.Name = rt::Trim(CutToken(entry, ";"));
        const std::string flag = rt::Trim(CutToken(entry, ";"));
        const std::string part = rt::Trim(CutToken(entry, ";"));
        int32_t number = 0;
        field.Enforced = !rt::SameText(flag, "N") && !rt::TryStrToInt(flag, number);
        field.Part = rt::StrToIntDef(part, 0);
        // A part outside 0..3 falls back to 0, the whole panel.
        if (field.Part < 0 || field.Part > 3) field.Part = 0;
        // Entries with an empty name, such as the gap in "edA,,edB", are dropped.
        if (!field.Name.empty()) fields.push_back(std::move(field));
    }
    return fields;
}

bool NameInList(std::string_view List, std::string_view Name) {
    // A plain substring search: "edA" is also found in a list that names only "edAB".
    return !Name.empty() && List.find(Name) != std::string_view::npos;
}

bool SplitPropEntry(std::string_view Entry, std::string& Component, std::string& Property) {
    // The split is at the first dot, so "a.b.c" gives "a" and "b.c".
    const size_t dot = Entry.find('.');
    if (dot == std::string_view::npos) return false;
    Component = rt::Trim(Entry.substr(0, dot));
    Property = rt::Trim(Entry.substr(dot + 1));
    return !Component.empty() && !Property.empty();
}

bool ClassIs(const rt::TObject* Object, std::string_view ClassName) {
    if (!Object) return false;
    // Walks up the class chain until Parent gives null, comparing names without regard to case.
    for (rt::TClass c = Object->ClassType(); c; c = c->Parent())
        if (rt::SameText(c->Name(), ClassName)) return true;
    return false;
}

std::string PropValueLine(const rt::TObject* Object, const rt::TPropInfo* Prop) {
    // Prop is dereferenced, so it must not be null; a set is written as its ordinal value in
    // decimal.
    switch (Prop->Kind()) {
    case rt::tkInteger:
    case rt::tkInt64:
    case rt::tkChar:
    case rt::tkWChar:
    case rt::tkSet:
        return std::to_string(rt::GetOrdProp(Object, Prop));
    case rt::tkEnumeration:
        return rt::GetEnumName(Prop->PropType, rt::GetOrdProp(Object, Prop));
    case rt::tkFloat:
        return rt::FloatToStr(rt::GetFloatProp(Object, Prop));
    case rt::tkLString:
    case rt::tkWString:
        return rt::GetStrProp(Object, Prop);
    default:
        return {};
    }
}

bool RestorePropValue(rt::TObject* Object, const rt::TPropInfo* Prop, std::string_view Line) {
    switch (Prop->Kind()) {
    case rt::tkInteger:
    case rt::tkInt64:
    case rt::tkChar:
    case rt::tkWChar:
    case rt::tkSet: {
        int64_t value = 0;
        if (!rt::TryStrToInt64(rt::Trim(Line), value))
            throw rt::EConvertError("'" + std::string(Line) + "' is not a valid integer value");
        rt::SetOrdProp(Object, Prop, value);
        return true;
    }
    case rt::tkEnumeration: {
        const int64_t value = rt::GetEnumValue(Prop->PropType, rt::Trim(Line));
        // GetEnumValue gives a negative value for a name the type does not have.
        if (value < 0) throw rt::EConvertError("'" + std::string(Line) + "' is no value of " + Prop->Name);
        rt::SetOrdProp(Object, Prop, value);
        return true;
    }
    case rt::tkFloat:
        rt::SetFloatProp(Object, Prop, rt::StrToFloat(rt::Trim(Line)));
        return true;
    case rt::tkLString:
    case rt::tkWString:
        // String kinds are written untrimmed, so the blanks at the edges of a text survive the
        // round trip.
        rt::SetStrProp(Object, Prop, std::string(Line));
        return true;
    default:
        return false;
    }
}

std::string MaskBlankText(std::string_view Mask) {
    // Field 2 of the mask must be "1" (literals kept); the blank text is the display form of the
    // edit text built from an empty input.
    if (GetField(Mask, ";", 2) != "1") return {};
    const rt::EditMask mask = rt::ParseEditMask(Mask, rt::CurrentMaskSeparators());
    if (mask.IsEmpty()) return {};
    return rt::MaskTextFromEditText(mask, rt::MaskEditTextFromText(mask, ""));
}

} // namespace kvx
