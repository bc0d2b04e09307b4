#pragma once
// The order of AnsiCompareStr and AnsiCompareText (core/SysUtils.h), and so of every sorted list of the
// runtime: texts compare as the user interface's code page orders them (GBK puts 甲 before 乙), through
// the collation the code-page layer (os/) installs, which core cannot call itself. Texts that read the
// same there fall back to code point order, so the result is a total order; without a collation the
// order is that of the code points.
#include <cstdint>
#include <string>
#include <string_view>

namespace rt {

// The bytes a UTF-8 text takes in the code page that orders the Ansi comparisons.
using TAnsiCollationKey = std::string (*)(std::string_view utf8);
// The code page the collation follows now, for telling keys taken under another one apart.
using TAnsiCollationPage = int (*)();
// Installs the collation for the process; nullptr removes it.
void SetAnsiCollation(TAnsiCollationKey key, TAnsiCollationPage page = nullptr);
// The collation installed now (null without one), with its code page in page when asked.
TAnsiCollationKey InstalledAnsiCollation(TAnsiCollationPage* page = nullptr);
// Which collation orders the Ansi comparisons now: differs after the collation is installed or removed
// and while it follows another code page. Keys taken under one stamp compare only with each other.
uint64_t AnsiCollationStamp();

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

// What a list keeps beside a text so that comparing it needs no conversion: the collation's bytes and,
// when case is ignored, the case-folded text. AnsiCompareTextKeys of two keys taken with the same case
// rule and stamp gives what AnsiCompareText (AnsiCompareStr when case counts) gives for their texts.
// The key holds no copy of the text; the list passes the text beside it.
class TAnsiTextKey {
public:
    TAnsiTextKey(std::string_view text, bool ignoreCase, uint64_t stamp);
    // Taken under the collation stamp and with the case rule given.
    bool Fits(bool ignoreCase, uint64_t stamp) const { return FIgnoreCase == ignoreCase && FStamp == stamp; }

private:
    friend int AnsiCompareTextKeys(const TAnsiTextKey& a, std::string_view aText, const TAnsiTextKey& b,
                                   std::string_view bText);
    std::string FKey;    // the collation's bytes of the (folded) text; empty without a collation
    std::string FFolded; // the folded characters in an order-keeping encoding when case is ignored
    uint64_t FStamp;
    bool FIgnoreCase;
    bool FAscii; // two ASCII texts compare without the collation
    bool FKeyed; // a collation was installed when the key was taken
};
int AnsiCompareTextKeys(const TAnsiTextKey& a, std::string_view aText, const TAnsiTextKey& b,
                        std::string_view bText);

} // namespace rt
