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

} // namespace rt
