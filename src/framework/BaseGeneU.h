#pragma once
// BaseGeneU: the routines of the generic option form that need no form: the masks and blank texts of
// date and year-month fields, reading typed dates, the list of required fields, the entries of a
// condition property list and the value lines of published properties.
#include "rtti/PropInfo.h"

#include <string>
#include <string_view>
#include <vector>

namespace rt {
class TComponent;
class TStrings;
} // namespace rt

namespace kvx {

// Date style S: 1 year-month-day, 2 month-day-year, 3 day-month-year, 4 and 5 the year counted from
// 1911 with at least two or three digits, then month and day. Sep is the date separator.

// "9999/99/99;1; " and its orders; the era styles 4 and 5 take 3 year digits (a date written into such
// a field comes from FormatDateFieldText, which gives a year below 100 its leading zero).
std::string DateMask(int Style, std::string_view Sep);
std::string MonthMask(int Style, std::string_view Sep);
// What a date (year-month) mask shows when nothing is typed: blanks and separators.
std::string EmptyDateText(int Style, std::string_view Sep);
std::string EmptyMonthText(int Style, std::string_view Sep);

// A typed date as "%d%.2d%.2d" (year, month, day): empty for an empty or blank text, the (trimmed)
// text itself when a part does not read as a number, empty for an unknown style.
std::string NormalizeDate(std::string_view Text, int Style, std::string_view Sep);
// A typed year-month as "%d%.2d": empty for an empty or blank text, the (trimmed) text when a part is 0,
// empty for an unknown style.
std::string NormalizeYearMonth(std::string_view Text, int Style, std::string_view Sep);
// True when Date (a normalized text) is a valid eight-digit date; "" is not asked here.
bool IsValidDateText(std::string_view Date);

// Value := Component's date shifted by its rule in Rules (a range panel: the begin and end dates
// separated by ETX); empty when no rule names the component; untouched when Rules has no line. Dates
// are read in Style with Sep. Raises EConvertError for a rule that cannot be applied.
void ApplyDateRule(const rt::TStrings* Rules, rt::TComponent* Component, int Style, std::string_view Sep,
                   std::string& Value);

// One entry of the list of required fields "Name;Flag;Part,...".
struct TRequiredField {
    std::string Name;
    bool Enforced = true; // false for the flag "N" (any case) or a number
    int Part = 0;         // selection panels: 0 all, 1 begin edit, 2 end edit, 3 list
};
std::vector<TRequiredField> ParseRequiredSpec(std::string_view Spec);

// A component is named in a comma-separated list when its name occurs anywhere in the text. An empty
// name is named nowhere.
bool NameInList(std::string_view List, std::string_view Name);

// "edA.text" -> "edA", "text" (both trimmed); false without "." or with an empty part.
bool SplitPropEntry(std::string_view Entry, std::string& Component, std::string& Property);

// True when Object's class or one of its ancestors is named ClassName.
bool ClassIs(const rt::TObject* Object, std::string_view ClassName);

// The value line of a published property that is not a text: ordinal kinds in decimal, enumerations
// by name, floats as the platform writes them; texts as they stand; other kinds empty.
std::string PropValueLine(const rt::TObject* Object, const rt::TPropInfo* Prop);
// Writes a value line back. False (nothing written) for a kind that has no value line; raises when
// the line does not read as a value of the property.
bool RestorePropValue(rt::TObject* Object, const rt::TPropInfo* Prop, std::string_view Line);

// The blank text of an edit mask whose literals are kept: the mask's literals with blanks between them,
// as the edit shows it when nothing is typed. Empty when the mask has no positions or keeps no literals.
std::string MaskBlankText(std::string_view Mask);

} // namespace kvx
