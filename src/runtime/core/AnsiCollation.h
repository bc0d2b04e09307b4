#pragma once
// The order of AnsiCompareStr and AnsiCompareText (core/SysUtils.h), and so of every sorted list of the
// runtime: texts compare as the user interface's code page orders them (GBK puts 甲 before 乙), through
// the collation the code-page layer (os/) installs, which core cannot call itself. Texts that read the
// same there fall back to code point order, so the result is a total order; without a collation the
// order is that of the code points.
#include <string>
#include <string_view>

namespace rt {

// The bytes a UTF-8 text takes in the code page that orders the Ansi comparisons.
using TAnsiCollationKey = std::string (*)(std::string_view utf8);
// Installs the collation for the process; nullptr removes it.
void SetAnsiCollation(TAnsiCollationKey key);

// A text with its collation key taken once, for sorting many texts: AnsiCompareSortKeys gives the
// result AnsiCompareStr gives for the two texts without converting either again. The text is not
// copied and must outlive the key.
class TAnsiSortKey {
public:
    explicit TAnsiSortKey(std::string_view text);
    std::string_view Text() const { return FText; }

private:
    friend int AnsiCompareSortKeys(const TAnsiSortKey& a, const TAnsiSortKey& b);
    std::string_view FText;
    std::string FKey;    // the collation's bytes of the text; empty without a collation
    bool FAscii = false; // two ASCII texts compare by their bytes alone
    bool FKeyed = false; // a collation was installed when the key was taken
};
int AnsiCompareSortKeys(const TAnsiSortKey& a, const TAnsiSortKey& b);

} // namespace rt
