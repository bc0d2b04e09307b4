/*
 * Implements the runtime's text, number and file-name routines: printf-like Format, integer and
 * float parsing and printing, case mapping and comparison, 1-based substring helpers and path
 * helpers. Every float output follows one path: ToDecimal turns a double into at most 15
 * significant decimal digits, RoundDigits rounds them half up, and FixedText, ExponentText,
 * GeneralText or FloatPattern lay them out with the separators of GetFormatSettings.
 * Case-insensitive work folds each UTF-8 character to one unit, maps stray bytes above U+10FFFF,
 * and searches or compares those units while keeping byte offsets into the source. An optional
 * collation, installed through SetAnsiCollation into process-wide atomics, turns texts into sort
 * keys; comparisons consult it only when a text is not plain ASCII, and fall back to byte or unit
 * order to break ties.
 */
#include "core/SysUtils.h"
#include "core/AnsiCollation.h"

#include "core/Exceptions.h"
#include "core/FormatSettings.h"
#include "core/Utf8.h"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cmath>
#include <filesystem>
#include <limits>
#include <locale.h>
#include <optional>
#include <system_error>
#include <unistd.h>
#include <vector>
#include <wctype.h>

namespace rt {

namespace {

// Every byte up to and including the space counts as blank, so tabs, line breaks and other control
// characters are trimmed too; bytes of 0x80 and up never are.
bool IsBlank(char c) {
    return static_cast<unsigned char>(c) <= ' ';
}

// Only a-z change; the bytes of multi-byte UTF-8 characters pass through untouched, so UpperCase
// and CompareText never alter them.
char AsciiUpper(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}
char AsciiLower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// ---- Decimal digits of a double, as the platform's float-to-text routines see it -------------------

// value = 0.Digits * 10^Exponent; Digits has no trailing zeros and is empty for zero.
struct Decimal {
    // Zero, also -0.0, has Negative false, no digits and Exponent 0; RoundDigits restores that
    // shape when rounding leaves nothing.
    bool Negative = false;
    std::string Digits;
    int Exponent = 0;
};

constexpr int FloatPrecision = 15; // significant digits of the platform's conversions

// Asks to_chars for precision significant digits in scientific form, which rounds to nearest. For
// example, 123.45 gives "1.23450000000000e+02", so Digits is "12345" and Exponent is 3 (0.12345 ×
// 10^3).
Decimal ToDecimal(double value, int precision = FloatPrecision) {
    Decimal d;
    // -0.0 has its sign bit set but must not print as "-0".
    d.Negative = std::signbit(value) && value != 0.0;
    if (value == 0.0) return d;
    char buf[64];
    const auto res =
        std::to_chars(buf, buf + sizeof buf, std::fabs(value), std::chars_format::scientific, precision - 1);
    const std::string_view text(buf, res.ptr - buf);
    const size_t e = text.find('e');
    for (char c : text.substr(0, e))
        if (c != '.') d.Digits += c;
    int exp10 = 0;
    // from_chars refuses a leading '+', so the exponent is read from after it; a '-' is left for
    // from_chars to take.
    std::from_chars(text.data() + e + (text[e + 1] == '+' ? 2 : 1), text.data() + text.size(), exp10);
    // to_chars writes d.ddd × 10^e while Decimal means 0.dddd × 10^Exponent, hence the added one.
    d.Exponent = exp10 + 1;
    while (!d.Digits.empty() && d.Digits.back() == '0') d.Digits.pop_back();
    return d;
}

// Rounds (half up, on the decimal digits) to keep significant digits.
void RoundDigits(Decimal& d, int keep) {
    // keep counts significant digits from the first one. Callers pass Exponent + decimals to round
    // at a decimal place, so keep may be zero or negative. Example: 0.96 to one decimal has Digits
    // "96", Exponent 0 and keep 1. The '6' rounds the '9' up, the carry runs past every kept
    // digit, and the result is "1" with Exponent 1, that is 1.0.
    if (keep >= static_cast<int>(d.Digits.size())) return;
    // A negative keep rounds at a place above the first digit, where the value is below a tenth of
    // a unit, so it becomes zero.
    if (keep < 0) {
        d.Digits.clear();
    } else {
        // keep == 0 still rounds: 0.6 to no decimals sees '6', keeps nothing and carries into "1"
        // with Exponent 1.
        const bool up = d.Digits[keep] >= '5';
        d.Digits.resize(keep);
        if (up) {
            int i = keep - 1;
            while (i >= 0 && d.Digits[i] == '9') d.Digits[i--] = '0';
            if (i >= 0) {
                ++d.Digits[i];
            } else { // every kept digit was a 9 (or none was kept): one more power of ten
                d.Digits = "1";
                ++d.Exponent;
            }
        }
        while (!d.Digits.empty() && d.Digits.back() == '0') d.Digits.pop_back();
    }
    // A value rounded away to nothing is plain zero, so -0.001 with two decimals prints "0.00",
    // not "-0.00".
    if (d.Digits.empty()) {
        d.Negative = false;
        d.Exponent = 0;
    }
}

char DigitAt(const Decimal& d, int index) {
    // Positions before or after the stored digits read as zeros, so callers pad the integer and
    // fraction parts by index alone.
    return index >= 0 && index < static_cast<int>(d.Digits.size()) ? d.Digits[index] : '0';
}

std::string SpecialText(double value) {
    if (std::isnan(value)) return "NAN";
    return value < 0 ? "-INF" : "INF";
}

void AddThousands(std::string& intPart, char separator) {
    // Inserts from the right, so an insertion never shifts the positions still to come: "1234567"
    // gets a separator at 4, then at 1, giving "1,234,567".
    for (int at = static_cast<int>(intPart.size()) - 3; at > 0; at -= 3) intPart.insert(at, 1, separator);
}

std::string FixedText(double value, int decimals, bool thousands, const FormatSettings& fs) {
    // Rounds at decimals places after the point, then reads Exponent integer digits and decimals
    // fraction digits through DigitAt. Example: 1234.567 with 2 decimals has Digits "1234567",
    // Exponent 4 and keep 6, and rounds to "123457", which prints as "1234" and "57".
    if (!std::isfinite(value)) return SpecialText(value);
    Decimal d = ToDecimal(value);
    RoundDigits(d, d.Exponent + decimals);
    std::string intPart;
    for (int i = 0; i < d.Exponent; ++i) intPart += DigitAt(d, i);
    // Values below one have Exponent 0 or less and so no integer digits, yet they print a leading
    // zero.
    if (intPart.empty()) intPart = "0";
    if (thousands) AddThousands(intPart, fs.ThousandSeparator);
    std::string out = d.Negative ? "-" + intPart : intPart;
    if (decimals > 0) {
        out += fs.DecimalSeparator;
        for (int i = 0; i < decimals; ++i) out += DigitAt(d, d.Exponent + i);
    }
    return out;
}

std::string ExponentText(double value, int precision, int minExpDigits, bool plusSign,
                         const FormatSettings& fs) {
    // Prints one digit before the separator and precision - 1 after it, then E, the sign (a '+'
    // only when asked for) and at least minExpDigits exponent digits. For example, 1234.5 with 15
    // digits, 3 exponent digits and plus gives 1.23450000000000E+003, and zero prints all zeros
    // with E+000.
    if (!std::isfinite(value)) return SpecialText(value);
    Decimal d = ToDecimal(value);
    RoundDigits(d, precision);
    std::string out = d.Negative ? "-" : "";
    out += DigitAt(d, 0);
    if (precision > 1) {
        out += fs.DecimalSeparator;
        for (int i = 1; i < precision; ++i) out += DigitAt(d, i);
    }
    const int exp = d.Digits.empty() ? 0 : d.Exponent - 1;
    out += 'E';
    if (exp < 0)
        out += '-';
    else if (plusSign)
        out += '+';
    std::string digits = std::to_string(std::abs(exp));
    if (static_cast<int>(digits.size()) < minExpDigits) digits.insert(0, minExpDigits - digits.size(), '0');
    return out + digits;
}

std::string GeneralText(double value, int precision, const FormatSettings& fs) {
    if (!std::isfinite(value)) return SpecialText(value);
    // to_chars inside ToDecimal already rounds to precision, and its trailing zeros are gone, so
    // only significant digits print.
    Decimal d = ToDecimal(value, precision);
    if (d.Digits.empty()) return "0";
    std::string out = d.Negative ? "-" : "";
    // The scientific form is used when there are more integer digits than precision or the value
    // is below 0.0001. At 15 digits, 1e15 prints 1E15, 0.0001 prints 0.0001 and 0.00001 prints
    // 1E-5.
    if (d.Exponent > precision || d.Exponent < -3) {
        out += d.Digits[0];
        if (d.Digits.size() > 1) out += fs.DecimalSeparator + d.Digits.substr(1);
        return out + "E" + std::to_string(d.Exponent - 1);
    }
    // An Exponent of 0 or less means zeros between the point and the first digit: Exponent -3 with
    // Digits "1" gives 0.0001.
    if (d.Exponent <= 0) return out + "0" + fs.DecimalSeparator + std::string(-d.Exponent, '0') + d.Digits;
    for (int i = 0; i < d.Exponent; ++i) out += DigitAt(d, i);
    if (static_cast<int>(d.Digits.size()) > d.Exponent)
        out += fs.DecimalSeparator + d.Digits.substr(d.Exponent);
    return out;
}

// ---- Format ------------------------------------------------------------------------------------------

constexpr int MaxFormatWidth = 1 << 16;

// Reads specifiers such as "%0:-8.3f": an optional argument index before ':', '-' for left
// alignment, a width, then '.' with a precision, then the type letter. Arguments are taken in
// order from FArgIndex, and an index moves that position for the specifiers that follow.
class Formatter {
public:
    Formatter(std::string_view format, std::span<const TVarRec> args)
        : FFormat(format), FArgs(args), FSettings(GetFormatSettings()) {}

    // Literal text is copied up to each '%', and "%%" gives one '%'. Anything else is a specifier
    // that starts at FStart; Specifier leaves its end in FPos.
    std::string Run() {
        std::string out;
        size_t i = 0;
        while (i < FFormat.size()) {
            const size_t percent = FFormat.find('%', i);
            out.append(
                FFormat.substr(i, percent == std::string_view::npos ? std::string_view::npos : percent - i));
            if (percent == std::string_view::npos) break;
            if (percent + 1 < FFormat.size() && FFormat[percent + 1] == '%') {
                out += '%';
                i = percent + 2;
                continue;
            }
            FStart = percent;
            FPos = percent + 1;
            out += Specifier();
            i = FPos;
        }
        return out;
    }

private:
    [[noreturn]] void Invalid() const {
        // The message quotes the specifier only as far as it was read.
        throw EConvertError("Format '" + std::string(FFormat.substr(FStart, FPos - FStart)) +
                            "' invalid or incompatible with argument");
    }

    const TVarRec& NextArg() {
        // Running out of arguments, or an index past the list, raises instead of printing a
        // default.
        if (FArgIndex >= FArgs.size())
            throw EConvertError("No argument for format '" +
                                std::string(FFormat.substr(FStart, FPos - FStart)) + "'");
        return FArgs[FArgIndex++];
    }

    // A number or "*" (an integer argument), if there is one.
    std::optional<int64_t> Number() {
        // A '*' consumes an Integer or Int64 argument, which may be negative. A literal number
        // cannot be negative, since a '-' is read as the alignment flag.
        if (FPos < FFormat.size() && FFormat[FPos] == '*') {
            ++FPos;
            const TVarRec& arg = NextArg();
            if (arg.VKind() != TVarRec::Kind::Integer && arg.VKind() != TVarRec::Kind::Int64) Invalid();
            const int64_t v = arg.AsInt64();
            // Both the '*' value and the literal digits are held within MaxFormatWidth. The digits
            // are checked after each one, so the sum never overflows.
            if (v > MaxFormatWidth || v < -MaxFormatWidth) Invalid();
            return v;
        }
        if (FPos >= FFormat.size() || FFormat[FPos] < '0' || FFormat[FPos] > '9') return std::nullopt;
        int64_t v = 0;
        while (FPos < FFormat.size() && FFormat[FPos] >= '0' && FFormat[FPos] <= '9') {
            v = v * 10 + (FFormat[FPos++] - '0');
            if (v > MaxFormatWidth) Invalid();
        }
        return v;
    }

    bool Skip(char c) {
        if (FPos >= FFormat.size() || FFormat[FPos] != c) return false;
        ++FPos;
        return true;
    }

    std::string Specifier() {
        // The first number is an index when ':' follows it, otherwise it is the width. An index is
        // cleared so that a width can follow the ':'.
        std::optional<int64_t> width = Number();
        if (Skip(':')) {
            if (!width || *width < 0) Invalid();
            FArgIndex = static_cast<size_t>(*width);
            width.reset();
        }
        bool left = false;
        // '-' is looked for only before the width, so "%-5d" aligns left, while "%5-d" reads '-'
        // as the type and is refused.
        if (!width) {
            left = Skip('-');
            width = Number();
        }
        if (width && *width < 0) { // a negative width from "*" aligns left
            left = true;
            width = -*width;
        }
        int precision = -1;
        // A bare '.' means precision 0. A negative precision from '*' is clamped to -1, which
        // means none was given.
        if (Skip('.')) precision = static_cast<int>(std::max<int64_t>(Number().value_or(0), -1));
        if (FPos >= FFormat.size()) Invalid();
        const char type = AsciiLower(FFormat[FPos++]);
        std::string text = Convert(type, NextArg(), precision);
        // The width pads with spaces but never shortens the text.
        const size_t w = static_cast<size_t>(width.value_or(0));
        if (text.size() < w) {
            const std::string pad(w - text.size(), ' ');
            text = left ? text + pad : pad + text;
        }
        return text;
    }

    // For integers the precision is a minimum count of digits, padded before the sign is added:
    // -42 with precision 5 gives -00042.
    static std::string WithMinDigits(std::string digits, bool negative, int precision) {
        if (precision > static_cast<int>(digits.size())) digits.insert(0, precision - digits.size(), '0');
        return negative ? "-" + digits : digits;
    }

    std::string Convert(char type, const TVarRec& arg, int precision) {
        using K = TVarRec::Kind;
        const K kind = arg.VKind();
        const bool integer = kind == K::Integer || kind == K::Int64 || kind == K::UInt64;
        switch (type) {
        case 'd': {
            if (!integer) Invalid();
            const int64_t v = arg.AsInt64();
            if (kind == K::UInt64)
                return WithMinDigits(std::to_string(static_cast<uint64_t>(v)), false, precision);
            // Negating in unsigned arithmetic also gives the magnitude of the smallest Int64,
            // which has no positive int64 counterpart.
            const uint64_t magnitude = v < 0 ? 0 - static_cast<uint64_t>(v) : static_cast<uint64_t>(v);
            return WithMinDigits(std::to_string(magnitude), v < 0, precision);
        }
        case 'u':
        case 'x': {
            if (!integer) Invalid();
            // An Integer argument is read as its 32 bits, so -1 prints FFFFFFFF, or 4294967295 for
            // 'u'; Int64 and UInt64 use all 64 bits.
            const uint64_t bits = kind == K::Integer ? static_cast<uint32_t>(arg.AsInt64())
                                                     : static_cast<uint64_t>(arg.AsInt64());
            if (type == 'u') return WithMinDigits(std::to_string(bits), false, precision);
            char buf[20];
            const auto res = std::to_chars(buf, buf + sizeof buf, bits, 16);
            std::string hex(buf, res.ptr);
            for (char& c : hex) c = AsciiUpper(c);
            return WithMinDigits(hex, false, precision);
        }
        case 'e':
        case 'f':
        case 'g':
        case 'n': {
            if (kind != K::Extended) Invalid();
            const double v = arg.AsExtended();
            // For 'e' and 'g' the precision counts significant digits, from 1 to 18, and is 15
            // when none is given.
            if (type == 'e')
                return ExponentText(v, precision < 0 ? FloatPrecision : std::clamp(precision, 1, 18), 3, true,
                                    FSettings);
            if (type == 'g')
                return GeneralText(v, precision < 0 ? FloatPrecision : std::clamp(precision, 1, 18),
                                   FSettings);
            // For 'f' and 'n' the precision counts decimals: 2 when none is given, at most 18. 'n'
            // adds thousands separators, so 1234.5 with "%.1n" gives 1,234.5 when the separators
            // are ',' and '.'.
            const int decimals = precision < 0 ? 2 : std::min(precision, 18);
            // Beyond the 15 significant digits a fixed form would invent digits: scientific instead.
            if (std::isfinite(v) && ToDecimal(v).Exponent > FloatPrecision)
                return ExponentText(v, FloatPrecision, 3, true, FSettings);
            return FixedText(v, decimals, type == 'n', FSettings);
        }
        case 's': {
            std::string text;
            switch (kind) {
            case K::String:
                text = arg.AsText();
                break;
            case K::WideString:
                text = Utf16ToUtf8(arg.AsWideText());
                break;
            case K::Char:
                text = std::string(1, static_cast<char>(arg.AsInt64()));
                break;
            // A Null Variant raises a cast error rather than printing empty text; other Variants
            // go through VarToStr.
            case K::Variant:
                if (arg.AsVariant().IsNull())
                    throw EVariantTypeCastError(
                        "Could not convert variant of type (Null) into type (String)");
                text = VarToStr(arg.AsVariant());
                break;
            default:
                Invalid();
            }
            // The precision caps the length in bytes, and the cut moves back to the start of any
            // character it would split. For example, "é" (two bytes) with precision 1 gives an
            // empty text.
            if (precision >= 0 && static_cast<size_t>(precision) < text.size()) {
                // Never cut a UTF-8 character in two.
                size_t cut = static_cast<size_t>(precision);
                while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
                text.resize(cut);
            }
            return text;
        }
        default:
            // Invalid never returns, so no case runs off the end of Convert.
            Invalid();
        }
    }

    std::string_view FFormat;
    std::span<const TVarRec> FArgs;
    // Taken once, when the Formatter is built; every float specifier of the call uses these
    // separators.
    const FormatSettings& FSettings;
    size_t FArgIndex = 0;
    size_t FStart = 0;
    size_t FPos = 0;
};

// ---- UTF-8 case mapping ------------------------------------------------------------------------------

locale_t Utf8Locale() {
    // Built on first use and kept for the life of the process. If the locale cannot be made it is
    // null, and MapCase then leaves non-ASCII characters unchanged.
    static const locale_t loc = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
    return loc;
}

char32_t MapCase(char32_t cp, bool upper) {
    // ASCII maps through the fixed routines above, so no locale changes how a-z and A-Z map.
    if (cp < 0x80)
        return static_cast<unsigned char>(upper ? AsciiUpper(static_cast<char>(cp))
                                                : AsciiLower(static_cast<char>(cp)));
    const locale_t loc = Utf8Locale();
    if (!loc) return cp;
    // Each code point maps to exactly one code point, so the number of characters never changes.
    const wint_t mapped =
        upper ? towupper_l(static_cast<wint_t>(cp), loc) : towlower_l(static_cast<wint_t>(cp), loc);
    return static_cast<char32_t>(mapped);
}

std::string AnsiMapCase(std::string_view s, bool upper) {
    std::string out;
    out.reserve(s.size());
    size_t pos = 0;
    while (pos < s.size()) {
        // at keeps where decoding began, so input that DecodeUtf8 cannot read is copied from there
        // as it stands instead of being mapped.
        const size_t at = pos;
        const char32_t cp = DecodeUtf8(s, pos);
        if (cp != NotUtf8)
            AppendUtf8(MapCase(cp, upper), out);
        else
            out += s[at];
    }
    return out;
}

// The text as case-folded units with the byte offset of each, for searching without regard to case.
// Bytes outside valid UTF-8 become units of their own that no character folds to.
struct FoldedText {
    // Holds one case-folded code point per UTF-8 character, or 0x110000 plus the byte for a byte
    // that does not decode. Offsets[i] is the byte where unit i starts, so a match on units maps
    // back to a byte range of the original text.
    std::u32string Units;
    std::vector<size_t> Offsets; // one per unit, plus the end
};

FoldedText Fold(std::string_view s) {
    FoldedText f;
    size_t pos = 0;
    while (pos < s.size()) {
        f.Offsets.push_back(pos);
        const auto byte = static_cast<unsigned char>(s[pos]);
        const char32_t cp = DecodeUtf8(s, pos);
        // Mapping to upper and then to lower case folds characters that share an uppercase form to
        // the same unit. Units above 0x10FFFF keep each stray byte distinct and never equal any
        // character.
        f.Units += cp != NotUtf8 ? MapCase(MapCase(cp, true), false) : 0x110000 + byte;
    }
    // This closing offset lets a match that ends at the last unit map to the end of the text.
    f.Offsets.push_back(s.size());
    return f;
}

// ---- Integers ----------------------------------------------------------------------------------------

bool ParseInteger(std::string_view s, int bits, int64_t& value) {
    // Accepts leading spaces and tabs only, an optional sign, then decimal digits, or hex digits
    // after "$", "0x" or "x"; nothing may trail. bits is 32 or 64.
    size_t pos = 0;
    while (pos < s.size() && (s[pos] == ' ' || s[pos] == '\t')) ++pos;
    bool negative = false;
    if (pos < s.size() && (s[pos] == '+' || s[pos] == '-')) negative = s[pos++] == '-';
    int base = 10;
    if (pos < s.size() && s[pos] == '$') {
        base = 16;
        ++pos;
    } else if (pos + 1 < s.size() && s[pos] == '0' && (s[pos + 1] == 'x' || s[pos + 1] == 'X')) {
        base = 16;
        pos += 2;
    } else if (pos < s.size() && (s[pos] == 'x' || s[pos] == 'X')) {
        base = 16;
        ++pos;
    }
    // A sign or prefix with no digits after it is refused.
    if (pos >= s.size()) return false;
    uint64_t magnitude = 0;
    const auto res = std::from_chars(s.data() + pos, s.data() + s.size(), magnitude, base);
    // from_chars reports values past 64 bits as an error, so such input is refused here.
    if (res.ec != std::errc() || res.ptr != s.data() + s.size()) return false;
    // from_chars takes no sign of its own, so a second sign ("--5") was refused above.
    const uint64_t hexLimit = bits == 32 ? 0xFFFFFFFFull : std::numeric_limits<uint64_t>::max();
    const uint64_t decLimit = bits == 32 ? 0x7FFFFFFFull : 0x7FFFFFFFFFFFFFFFull;
    // Hex takes the full unsigned width as a bit pattern, so "$FFFFFFFF" at 32 bits reads as -1. A
    // sign negates afterwards, so "-$1" is -1.
    if (base == 16) {
        if (magnitude > hexLimit) return false;
        const int64_t v = bits == 32 ? static_cast<int32_t>(static_cast<uint32_t>(magnitude))
                                     : static_cast<int64_t>(magnitude);
        value = negative ? static_cast<int64_t>(0 - static_cast<uint64_t>(v)) : v;
        // The result is brought back into 32 bits after the negation, so it always fits an int32.
        if (bits == 32) value = static_cast<int32_t>(value);
        return true;
    }
    // Decimal input may be one larger in magnitude when negative: -2147483648 fits 32 bits,
    // 2147483648 does not.
    if (magnitude > decLimit + (negative ? 1 : 0)) return false;
    value = negative ? static_cast<int64_t>(0 - magnitude) : static_cast<int64_t>(magnitude);
    return true;
}

// Writes upper-case hex, zero-padded on the left to digits (at most 64 characters); a longer
// number is never cut.
std::string HexDigits(uint64_t bits, int digits) {
    char buf[20];
    const auto res = std::to_chars(buf, buf + sizeof buf, bits, 16);
    std::string hex(buf, res.ptr);
    for (char& c : hex) c = AsciiUpper(c);
    if (digits > static_cast<int>(hex.size())) hex.insert(0, std::min(digits, 64) - hex.size(), '0');
    return hex;
}

// ---- FormatFloat ---------------------------------------------------------------------------------------

std::vector<std::string_view> SplitSections(std::string_view format) {
    // Splits on ';' outside quotes into at most three sections: positive, negative and zero.
    // Further semicolons stay in the third, so "0;(0);'zero';x" gives "0", "(0)" and "'zero';x".
    std::vector<std::string_view> sections;
    char quote = '\0';
    size_t start = 0;
    for (size_t i = 0; i < format.size(); ++i) {
        const char c = format[i];
        if (quote) {
            if (c == quote) quote = '\0';
        } else if (c == '"' || c == '\'') {
            quote = c;
        } else if (c == ';' && sections.size() < 2) {
            sections.push_back(format.substr(start, i - start));
            start = i + 1;
        }
    }
    sections.push_back(format.substr(start));
    return sections;
}

// The constructor reads one FormatFloat section once, counting placeholders. Apply lays a number
// out over it, copying all other characters and quoted text as they stand.
class FloatPattern {
public:
    explicit FloatPattern(std::string_view section) : FSection(section) {
        char quote = '\0';
        for (size_t i = 0; i < section.size(); ++i) {
            const char c = section[i];
            if (quote) {
                if (c == quote) quote = '\0';
                continue;
            }
            if (c == '"' || c == '\'') {
                quote = c;
            } else if (FExpAt == npos && (c == '0' || c == '#')) {
                if (FPointAt == npos) {
                    // FMinInt counts the placeholders from the first '0' up to the point, and each
                    // of them must print a digit: "#,##0" gives 1, "00#" gives 3.
                    if (c == '0' && FMinInt == 0)
                        FMinInt = 1;
                    else if (FMinInt > 0)
                        ++FMinInt;
                    ++FIntCount;
                } else {
                    ++FFracCount;
                    // FMinFrac is the position of the last '0' after the point: ".0#0#" gives
                    // FFracCount 4 and FMinFrac 3, so at least three decimals print.
                    if (c == '0') FMinFrac = FFracCount;
                }
            } else if (c == '.' && FPointAt == npos && FExpAt == npos) {
                FPointAt = i;
            } else if (c == ',' && FExpAt == npos) {
                // A comma anywhere before the exponent turns on grouping for the whole integer
                // part.
                FThousands = true;
            } else if ((c == 'E' || c == 'e') && FExpAt == npos && i + 1 < section.size() &&
                       (section[i + 1] == '+' || section[i + 1] == '-') && FIntCount + FFracCount > 0) {
                // 'E' or 'e' marks the exponent only when a sign follows it and a digit
                // placeholder came before it; otherwise it is literal text. The zeros after the
                // sign set the minimum number of exponent digits.
                FExpAt = i;
                FExpPlus = section[i + 1] == '+';
                for (size_t j = i + 2; j < section.size() && section[j] == '0'; ++j) ++FExpDigits;
            }
        }
    }

    std::string Apply(double value, bool withSign, const FormatSettings& fs) const {
        // With an exponent the value is rounded to as many significant digits as there are
        // placeholders, at most 15; without one it is rounded to FFracCount decimals.
        Decimal d = ToDecimal(value);
        int exponent = 0;
        if (FExpAt != npos) {
            const int intDigits = std::max(1, FIntCount);
            RoundDigits(d, std::min(intDigits + FFracCount, FloatPrecision));
            if (!d.Digits.empty()) {
                // The decimal exponent shifts so that intDigits digits stand before the point. For
                // example, 1234.5 with "0.00E+00" rounds to "123" with Exponent 4, which gives
                // exponent 3 and prints as 1.23E+03.
                exponent = d.Exponent - intDigits;
                d.Exponent = intDigits;
            }
        } else {
            RoundDigits(d, d.Exponent + FFracCount);
        }
        // Integer digits, at least FMinInt of them.
        std::string intDigits;
        for (int i = 0; i < d.Exponent; ++i) intDigits += DigitAt(d, i);
        // Optional places print nothing: 0.5 with "#.##" has no integer digits and prints ".5".
        if (static_cast<int>(intDigits.size()) < FMinInt)
            intDigits.insert(0, FMinInt - intDigits.size(), '0');
        // Fraction digits: all placeholders, less trailing zeros beyond the required ones.
        std::string frac;
        for (int i = 0; i < FFracCount; ++i) frac += DigitAt(d, d.Exponent + i);
        while (static_cast<int>(frac.size()) > FMinFrac && frac.back() == '0') frac.pop_back();

        // withSign is false when the negative section was chosen, since that section writes its
        // own sign. A negative value rounded to zero has already lost its sign in RoundDigits.
        std::string out = withSign && d.Negative ? "-" : "";
        // Integer placeholders are filled from the right; the first takes any excess digits.
        int intPlaceholder = 0;
        const int excess = static_cast<int>(intDigits.size()) - FIntCount;
        size_t nextDigit = 0;
        // Each digit is followed by a separator when a multiple of three digits remain, so the
        // grouping counts from the right however the digits are spread over the placeholders.
        auto emitInt = [&](size_t count) {
            for (size_t k = 0; k < count && nextDigit < intDigits.size(); ++k) {
                out += intDigits[nextDigit++];
                const size_t remaining = intDigits.size() - nextDigit;
                if (FThousands && remaining > 0 && remaining % 3 == 0) out += fs.ThousandSeparator;
            }
        };
        size_t fracIndex = 0;
        char quote = '\0';
        for (size_t i = 0; i < FSection.size(); ++i) {
            const char c = FSection[i];
            if (quote) {
                if (c == quote)
                    quote = '\0';
                else
                    out += c;
                continue;
            }
            if (c == '"' || c == '\'') {
                quote = c;
            } else if (i == FExpAt) {
                out += c;
                if (exponent < 0)
                    out += '-';
                else if (FExpPlus)
                    out += '+';
                std::string digits = std::to_string(std::abs(exponent));
                if (static_cast<int>(digits.size()) < FExpDigits)
                    digits.insert(0, FExpDigits - digits.size(), '0');
                out += digits;
                // Skips the sign and the exponent's zeros, which were already written above; the
                // loop's increment then moves past the last of them.
                i += 1 + FExpDigits;
            } else if ((c == '0' || c == '#') && FIntCount > 0 && (FPointAt == npos || i < FPointAt)) {
                // Placeholder number intPlaceholder of FIntCount: its share of the digits.
                const int slotsLeft = FIntCount - intPlaceholder;
                const int have = static_cast<int>(intDigits.size() - nextDigit);
                // The first placeholder takes its own digit plus every digit the pattern has no
                // room for. Later placeholders take one digit each, but only once the remaining
                // digits fill the remaining placeholders, so unused leading '#' print nothing. For
                // example, "#,##0" with 1234567 (excess 3) prints "1,234," at the first
                // placeholder and 5, 6, 7 at the others; with 5, only the last placeholder prints.
                if (intPlaceholder == 0 && excess > 0)
                    emitInt(static_cast<size_t>(excess) + 1);
                else if (have >= slotsLeft)
                    emitInt(1);
                ++intPlaceholder;
            } else if (c == '0' || c == '#') {
                // Integer digits not yet written go out before the first fraction digit; patterns
                // without integer placeholders, such as ".00", need this.
                emitInt(intDigits.size()); // a pattern without integer placeholders (".00")
                // Fraction placeholders past the kept digits print nothing, so trimmed zeros
                // vanish.
                if (fracIndex < frac.size()) out += frac[fracIndex];
                ++fracIndex;
            } else if (c == '.' && i == FPointAt) {
                emitInt(intDigits.size());
                // The separator prints only when fraction digits remain: 3 with "0.##" gives 3.
                if (!frac.empty()) out += fs.DecimalSeparator;
            } else if (c != ',') { // a comma is a flag, never printed
                out += c;
            }
        }
        return out;
    }

private:
    static constexpr size_t npos = std::string_view::npos;
    std::string_view FSection;
    int FIntCount = 0, FMinInt = 0, FFracCount = 0, FMinFrac = 0, FExpDigits = 0;
    size_t FPointAt = npos, FExpAt = npos;
    bool FThousands = false, FExpPlus = false;
};

bool IsDelimiter(char c) {
    // Both slash and backslash count as path delimiters, whatever PathDelim is.
    return c == '/' || c == '\\';
}

size_t LastDelimiter(std::string_view s) {
    for (size_t i = s.size(); i > 0; --i)
        if (IsDelimiter(s[i - 1])) return i - 1;
    return std::string_view::npos;
}

} // namespace

// ---- Format ------------------------------------------------------------------------------------------

std::string Format(std::string_view format, std::initializer_list<TVarRec> args) {
    return Format(format, std::span<const TVarRec>(args.begin(), args.size()));
}

std::string Format(std::string_view format, std::span<const TVarRec> args) {
    return Formatter(format, args).Run();
}

// ---- Strings -----------------------------------------------------------------------------------------

std::string Trim(std::string_view s) {
    return std::string(TrimView(s));
}

std::string TrimLeft(std::string_view s) {
    size_t i = 0;
    while (i < s.size() && IsBlank(s[i])) ++i;
    return std::string(s.substr(i));
}

std::string TrimRight(std::string_view s) {
    size_t n = s.size();
    while (n > 0 && IsBlank(s[n - 1])) --n;
    return std::string(s.substr(0, n));
}

// Trims by narrowing the view without copying, so the result points into s.
std::string_view TrimView(std::string_view s) {
    while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
    while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
    return s;
}

// Maps ASCII only; AnsiUpperCase also maps other letters.
std::string UpperCase(std::string_view s) {
    std::string out(s);
    for (char& c : out) c = AsciiUpper(c);
    return out;
}

std::string LowerCase(std::string_view s) {
    std::string out(s);
    for (char& c : out) c = AsciiLower(c);
    return out;
}

int CompareStr(std::string_view a, std::string_view b) {
    // Bytes compare as unsigned values, so UTF-8 text orders by code point; the result is reduced
    // to -1, 0 or 1.
    const int c = a.compare(b);
    return c < 0 ? -1 : c > 0 ? 1 : 0;
}

int CompareText(std::string_view a, std::string_view b) {
    // Compares upper-cased ASCII bytes and returns their difference, or the length difference when
    // one text is a prefix of the other; only the sign counts. Since letters compare as upper
    // case, '_' sorts after every letter.
    const size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
        const auto ca = static_cast<unsigned char>(AsciiUpper(a[i]));
        const auto cb = static_cast<unsigned char>(AsciiUpper(b[i]));
        if (ca != cb) return ca - cb;
    }
    return static_cast<int>(a.size()) - static_cast<int>(b.size());
}

bool SameText(std::string_view a, std::string_view b) {
    // Texts of unequal length can never match, so they are refused without a scan.
    return a.size() == b.size() && CompareText(a, b) == 0;
}

std::string AnsiUpperCase(std::string_view s) {
    return AnsiMapCase(s, true);
}

std::string AnsiLowerCase(std::string_view s) {
    return AnsiMapCase(s, false);
}

namespace {

// The installed collation: a function that makes a sort key from a text, a function that gives its
// code page, and a count of installs. Every comparison below reads them without a lock.
std::atomic<TAnsiCollationKey> gAnsiCollation{nullptr};
std::atomic<TAnsiCollationPage> gAnsiCollationPage{nullptr};
std::atomic<uint32_t> gAnsiCollationGeneration{0};

bool IsAsciiText(std::string_view s) {
    return std::all_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// The collation's order of two texts, 0 when they read the same in it (or there is none). ASCII keeps
// its bytes in every code page the runtime collates with, so two ASCII texts need no conversion.
int CollationOrder(std::string_view a, std::string_view b) {
    const TAnsiCollationKey key = gAnsiCollation.load(std::memory_order_acquire);
    // Answers 0 both when the collation ranks the texts alike and when it is not asked, and leaves
    // the final order to the caller.
    if (!key || (IsAsciiText(a) && IsAsciiText(b))) return 0;
    return CompareStr(key(a), key(b));
}

// The folded units as UTF-8, for the collation; bytes outside valid UTF-8 are kept as they were.
std::string FoldedUtf8(const FoldedText& f, std::string_view s) {
    // Puts the folded text in the form the key function reads, with stray bytes in place again.
    std::string out;
    out.reserve(s.size());
    for (size_t i = 0; i < f.Units.size(); ++i) {
        if (f.Units[i] >= 0x110000)
            out += s[f.Offsets[i]];
        else
            AppendUtf8(f.Units[i], out);
    }
    return out;
}

// A folded unit in UTF-8's layout, extended to the units above U+10FFFF that stand for stray bytes:
// the layout keeps the order of code points and no sequence is the start of another, so the encoded
// texts compare byte by byte as their units do.
void AppendOrderedUnit(char32_t unit, std::string& out) {
    // Units above U+10FFFF take the four-byte form too, so they sort after every real character: a
    // stray 0xC3 (unit 0x1100C3) gives F4 90 83 83, above U+10FFFF's F4 8F BF BF.
    if (unit < 0x80) {
        out += static_cast<char>(unit);
    } else if (unit < 0x800) {
        out += static_cast<char>(0xC0 | (unit >> 6));
        out += static_cast<char>(0x80 | (unit & 0x3F));
    } else if (unit < 0x10000) {
        out += static_cast<char>(0xE0 | (unit >> 12));
        out += static_cast<char>(0x80 | ((unit >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (unit & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (unit >> 18));
        out += static_cast<char>(0x80 | ((unit >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((unit >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (unit & 0x3F));
    }
}

} // namespace

// The page is stored before the key, so a reader that loads the new key with acquire also sees its
// page. The count goes up even when the same functions are installed again.
void SetAnsiCollation(TAnsiCollationKey key, TAnsiCollationPage page) {
    gAnsiCollationPage.store(page, std::memory_order_release);
    gAnsiCollation.store(key, std::memory_order_release);
    gAnsiCollationGeneration.fetch_add(1, std::memory_order_acq_rel);
}

TAnsiCollationKey InstalledAnsiCollation(TAnsiCollationPage* page) {
    if (page) *page = gAnsiCollationPage.load(std::memory_order_acquire);
    return gAnsiCollation.load(std::memory_order_acquire);
}

uint64_t AnsiCollationStamp() {
    const TAnsiCollationPage page = gAnsiCollationPage.load(std::memory_order_acquire);
    // The high 32 bits hold the install count and the low 32 bits the page's code, or 0 without a
    // collation: after three installs, with a page that gives 5, the stamp is (3 << 32) | 5.
    const auto code =
        static_cast<uint32_t>(page && gAnsiCollation.load(std::memory_order_acquire) ? page() : 0);
    return static_cast<uint64_t>(gAnsiCollationGeneration.load(std::memory_order_acquire)) << 32 | code;
}

int AnsiCompareStr(std::string_view a, std::string_view b) {
    // Byte order breaks ties, so only identical texts compare equal, even when the collation ranks
    // two texts alike.
    const int c = CollationOrder(a, b);
    return c != 0 ? c : CompareStr(a, b);
}

// The key is built once, if a collation is installed at construction, so a sort does not call the
// key function on every comparison.
TAnsiSortKey::TAnsiSortKey(std::string_view text) : FText(text), FAscii(IsAsciiText(text)) {
    if (const TAnsiCollationKey key = gAnsiCollation.load(std::memory_order_acquire)) {
        FKey = key(text);
        FKeyed = true;
    }
}

int AnsiCompareSortKeys(const TAnsiSortKey& a, const TAnsiSortKey& b) {
    // As in AnsiCompareStr, the keys are used only when both sides have one and a text is not
    // ASCII; pure ASCII pairs go by bytes.
    if (a.FKeyed && b.FKeyed && !(a.FAscii && b.FAscii)) {
        const int c = CompareStr(a.FKey, b.FKey);
        if (c != 0) return c;
    }
    return CompareStr(a.FText, b.FText);
}

// With ignoreCase the text is folded and kept in AppendOrderedUnit's layout, so a byte comparison
// of FFolded orders as the folded units do. The collation key is then made from the folded text.
TAnsiTextKey::TAnsiTextKey(std::string_view text, bool ignoreCase, uint64_t stamp)
    : FStamp(stamp), FIgnoreCase(ignoreCase), FAscii(IsAsciiText(text)), FKeyed(false) {
    const TAnsiCollationKey key = gAnsiCollation.load(std::memory_order_acquire);
    if (!ignoreCase) {
        if (key) FKey = key(text);
    } else {
        const FoldedText folded = Fold(text);
        FFolded.reserve(text.size());
        for (const char32_t unit : folded.Units) AppendOrderedUnit(unit, FFolded);
        FAscii = IsAsciiText(FFolded); // the comparison asks whether the folded texts are ASCII
        if (key) FKey = key(FoldedUtf8(folded, text));
    }
    FKeyed = key != nullptr;
}

int AnsiCompareTextKeys(const TAnsiTextKey& a, std::string_view aText, const TAnsiTextKey& b,
                        std::string_view bText) {
    // aText and bText must be the texts the keys were built from, since a case-sensitive key holds
    // no copy of them. a's FIgnoreCase decides for both sides.
    if (a.FKeyed && b.FKeyed && !(a.FAscii && b.FAscii)) {
        const int c = CompareStr(a.FKey, b.FKey);
        if (c != 0) return c;
    }
    return a.FIgnoreCase ? CompareStr(a.FFolded, b.FFolded) : CompareStr(aText, bText);
}

int AnsiCompareText(std::string_view a, std::string_view b) {
    // Both texts are folded first, and the collation sees only the folded forms. The folded units
    // decide when it finds no difference, so 0 means the texts fold to the same units.
    const FoldedText fa = Fold(a), fb = Fold(b);
    if (gAnsiCollation.load(std::memory_order_acquire) && !(IsAsciiText(a) && IsAsciiText(b))) {
        // CollationOrder checks the folded forms for ASCII again, so texts that fold to pure ASCII
        // are ordered by their units.
        const int c = CollationOrder(FoldedUtf8(fa, a), FoldedUtf8(fb, b));
        if (c != 0) return c;
    }
    const int c = fa.Units.compare(fb.Units);
    return c < 0 ? -1 : c > 0 ? 1 : 0;
}

bool AnsiSameText(std::string_view a, std::string_view b) {
    return AnsiCompareText(a, b) == 0;
}

// ---- Integers ----------------------------------------------------------------------------------------

std::string IntToStr(int64_t value) {
    return std::to_string(value);
}

std::string IntToHex(int32_t value, int digits) {
    // A 32-bit value prints as its 32 bits and a 64-bit one as 64: -1 gives FFFFFFFF here and
    // FFFFFFFFFFFFFFFF for int64_t.
    return HexDigits(static_cast<uint32_t>(value), digits);
}
std::string IntToHex(int64_t value, int digits) {
    return HexDigits(static_cast<uint64_t>(value), digits);
}
std::string IntToHex(uint32_t value, int digits) {
    return HexDigits(value, digits);
}
std::string IntToHex(uint64_t value, int digits) {
    return HexDigits(value, digits);
}
std::string IntToHex(long long value, int digits) {
    return HexDigits(static_cast<uint64_t>(value), digits);
}

bool TryStrToInt(std::string_view s, int32_t& value) {
    int64_t v;
    if (!ParseInteger(s, 32, v)) return false;
    value = static_cast<int32_t>(v);
    return true;
}

bool TryStrToInt64(std::string_view s, int64_t& value) {
    return ParseInteger(s, 64, value);
}

int32_t StrToInt(std::string_view s) {
    int32_t v;
    if (!TryStrToInt(s, v)) throw EConvertError("'" + std::string(s) + "' is not a valid integer value");
    return v;
}

int64_t StrToInt64(std::string_view s) {
    int64_t v;
    if (!TryStrToInt64(s, v)) throw EConvertError("'" + std::string(s) + "' is not a valid integer value");
    return v;
}

int32_t StrToIntDef(std::string_view s, int32_t def) {
    int32_t v;
    return TryStrToInt(s, v) ? v : def;
}

int64_t StrToInt64Def(std::string_view s, int64_t def) {
    int64_t v;
    return TryStrToInt64(s, v) ? v : def;
}

// ---- Floating point ----------------------------------------------------------------------------------

bool TryStrToFloat(std::string_view s, double& value) {
    // Only the decimal separator of the format settings is accepted, so with ',' set, "1.5" is
    // refused. Thousands separators, INF and NAN are never read.
    const char separator = GetFormatSettings().DecimalSeparator;
    size_t begin = 0, end = s.size();
    while (begin < end && IsBlank(s[begin])) ++begin;
    while (end > begin && IsBlank(s[end - 1])) --end;
    // Validate the shape first: [sign] digits [separator digits] [e [sign] digits].
    std::string normal;
    size_t i = begin;
    // The text is rebuilt in C form in normal, with '.' as the point, for from_chars.
    if (i < end && (s[i] == '+' || s[i] == '-')) normal += s[i++];
    size_t digits = 0;
    while (i < end && s[i] >= '0' && s[i] <= '9') normal += s[i++], ++digits;
    if (i < end && s[i] == separator) {
        normal += '.';
        ++i;
        while (i < end && s[i] >= '0' && s[i] <= '9') normal += s[i++], ++digits;
    }
    // At least one mantissa digit is needed: ".5" and "5." are read, while "." and "e5" are not.
    if (digits == 0) return false;
    if (i < end && (s[i] == 'e' || s[i] == 'E')) {
        normal += 'e';
        ++i;
        if (i < end && (s[i] == '+' || s[i] == '-')) normal += s[i++];
        size_t expDigits = 0;
        while (i < end && s[i] >= '0' && s[i] <= '9') normal += s[i++], ++expDigits;
        if (expDigits == 0) return false;
    }
    if (i != end) return false;
    // normal holds at least one digit here; the '+' is skipped because from_chars refuses it.
    const char* first = normal.data() + (normal[0] == '+' ? 1 : 0);
    double v = 0.0;
    const auto res = std::from_chars(first, normal.data() + normal.size(), v);
    if (res.ptr != normal.data() + normal.size()) return false;
    // from_chars gives this for both overflow and underflow. strtod_l in the C locale tells them
    // apart: "1e-400" gives zero or a denormal, while "1e400" gives infinity and is refused.
    if (res.ec == std::errc::result_out_of_range) {
        // Too small for a double reads as zero (or a denormal); too large is an error.
        static const locale_t c = newlocale(LC_NUMERIC_MASK, "C", static_cast<locale_t>(nullptr));
        if (!c) return false;
        v = strtod_l(normal.c_str(), nullptr, c);
        if (!std::isfinite(v)) return false;
    } else if (res.ec != std::errc()) {
        return false;
    }
    value = v;
    return true;
}

double StrToFloat(std::string_view s) {
    double v;
    if (!TryStrToFloat(s, v))
        throw EConvertError("'" + std::string(s) + "' is not a valid floating point value");
    return v;
}

double StrToFloatDef(std::string_view s, double def) {
    double v;
    return TryStrToFloat(s, v) ? v : def;
}

std::string FloatToStr(double value) {
    // Uses up to 15 significant digits with GeneralText's rules, so 0.1 + 0.2 prints 0.3.
    return GeneralText(value, FloatPrecision, GetFormatSettings());
}

std::string FormatFloat(std::string_view format, double value) {
    const FormatSettings& fs = GetFormatSettings();
    // Infinity and NaN print as INF, -INF or NAN whatever the format.
    if (!std::isfinite(value)) return SpecialText(value);
    const std::vector<std::string_view> sections = SplitSections(format);
    // An empty format gives the general form rather than an empty pattern.
    if (format.empty()) return GeneralText(value, FloatPrecision, fs);
    std::string_view section = sections[0];
    bool withSign = true;
    // The negative section prints without a minus of its own, so "#,##0.00;(#,##0.00)" shows
    // -1234.5 as (1,234.50). An empty section falls back to the first.
    if (value < 0 && sections.size() > 1 && !sections[1].empty()) {
        section = sections[1];
        withSign = false;
    } else if (value == 0 && sections.size() > 2 && !sections[2].empty()) {
        section = sections[2];
    }
    return FloatPattern(section).Apply(value, withSign, fs);
}

// ---- Pos, Copy and friends ---------------------------------------------------------------------------

int Pos(std::string_view sub, std::string_view s) {
    return PosEx(sub, s, 1);
}

int PosEx(std::string_view sub, std::string_view s, int offset) {
    // Positions are 1-based byte indexes, and 0 means not found, also for an empty sub or an
    // offset outside s.
    if (sub.empty() || offset < 1 || static_cast<size_t>(offset) > s.size()) return 0;
    const size_t at = s.find(sub, static_cast<size_t>(offset) - 1);
    return at == std::string_view::npos ? 0 : static_cast<int>(at) + 1;
}

std::string Copy(std::string_view s, int index, int count) {
    // An index below 1 starts at the first byte, and a count past the end stops there: Copy("abc",
    // 0, 2) gives "ab".
    if (index < 1) index = 1;
    if (count <= 0 || static_cast<size_t>(index) > s.size()) return "";
    return std::string(s.substr(static_cast<size_t>(index) - 1, static_cast<size_t>(count)));
}

void Delete(std::string& s, int index, int count) {
    // An index out of range changes nothing; a count past the end erases up to the end.
    if (index < 1 || static_cast<size_t>(index) > s.size() || count <= 0) return;
    s.erase(static_cast<size_t>(index) - 1, static_cast<size_t>(count));
}

void Insert(std::string_view sub, std::string& s, int index) {
    // An index below 1 inserts at the front, and one past the end appends.
    if (index < 1) index = 1;
    const size_t at = std::min(static_cast<size_t>(index) - 1, s.size());
    s.insert(at, sub);
}

std::string StringReplace(std::string_view s, std::string_view oldPattern, std::string_view newPattern,
                          TReplaceFlags flags) {
    // An empty pattern would match everywhere, so the text comes back unchanged.
    if (oldPattern.empty()) return std::string(s);
    const bool all = (flags & rfReplaceAll) != 0;
    std::string out;
    if (!(flags & rfIgnoreCase)) {
        size_t from = 0;
        while (true) {
            // Matches never overlap, and the search goes on after each replacement, so newPattern
            // itself is never searched.
            const size_t at = s.find(oldPattern, from);
            if (at == std::string_view::npos) break;
            out.append(s.substr(from, at - from)).append(newPattern);
            from = at + oldPattern.size();
            if (!all) break;
        }
        out.append(s.substr(from));
        return out;
    }
    // Matching runs on the folded units, and Offsets turn each match back into bytes. Text outside
    // the matches is therefore copied as written, even where folding changes a character's byte
    // length.
    const FoldedText text = Fold(s);
    const FoldedText pattern = Fold(oldPattern);
    size_t from = 0;   // in units
    size_t copied = 0; // in bytes
    while (true) {
        const size_t at = text.Units.find(pattern.Units, from);
        if (at == std::u32string::npos) break;
        out.append(s.substr(copied, text.Offsets[at] - copied)).append(newPattern);
        from = at + pattern.Units.size();
        // Offsets has one entry past the last unit, so a match that ends the text maps to
        // s.size().
        copied = text.Offsets[from];
        if (!all) break;
    }
    out.append(s.substr(copied));
    return out;
}

std::string QuotedStr(std::string_view s) {
    return AnsiQuotedStr(s, '\'');
}

std::string AnsiQuotedStr(std::string_view s, char quote) {
    // Each quote inside the text is doubled: it's becomes 'it''s'.
    std::string out(1, quote);
    for (char c : s) {
        out += c;
        if (c == quote) out += quote;
    }
    out += quote;
    return out;
}

std::string AnsiDequotedStr(std::string_view s, char quote) {
    // A text that does not start with quote comes back unchanged.
    if (s.empty() || s[0] != quote) return std::string(s);
    std::string out;
    for (size_t i = 1; i < s.size(); ++i) {
        if (s[i] != quote) {
            out += s[i];
        } else if (i + 1 < s.size() && s[i + 1] == quote) {
            out += quote;
            ++i;
        } else {
            // The first lone quote ends the text, and anything after it is dropped: 'a''b'c gives
            // a'b.
            return out;
        }
    }
    return std::string(s); // no closing quote
}

// ---- File names --------------------------------------------------------------------------------------

std::string IncludeTrailingPathDelimiter(std::string_view path) {
    // Either delimiter counts as present; otherwise PathDelim is added, and an empty path becomes
    // PathDelim alone.
    if (!path.empty() && IsDelimiter(path.back())) return std::string(path);
    return std::string(path) + PathDelim;
}

std::string ExcludeTrailingPathDelimiter(std::string_view path) {
    // Removes only one delimiter: "a//" gives "a/".
    if (!path.empty() && IsDelimiter(path.back())) path.remove_suffix(1);
    return std::string(path);
}

std::string ExtractFilePath(std::string_view fileName) {
    const size_t at = LastDelimiter(fileName);
    // The path keeps its trailing delimiter; a name without any delimiter has an empty path.
    return at == std::string_view::npos ? "" : std::string(fileName.substr(0, at + 1));
}

std::string ExtractFileDir(std::string_view fileName) {
    const size_t at = LastDelimiter(fileName);
    if (at == std::string_view::npos) return "";
    // The root keeps its delimiter: "/a" gives "/".
    return std::string(fileName.substr(0, at == 0 ? 1 : at));
}

std::string ExtractFileName(std::string_view fileName) {
    const size_t at = LastDelimiter(fileName);
    return std::string(at == std::string_view::npos ? fileName : fileName.substr(at + 1));
}

std::string ExtractFileExt(std::string_view fileName) {
    // The extension includes its dot and is looked for only in the name, not in the folders:
    // "a.b/c" has none, and "x.tar.gz" gives ".gz".
    const std::string name = ExtractFileName(fileName);
    const size_t dot = name.rfind('.');
    return dot == std::string::npos ? "" : name.substr(dot);
}

std::string ChangeFileExt(std::string_view fileName, std::string_view extension) {
    // Only a dot in the name part counts, and extension is appended as given, dot included:
    // ChangeFileExt("dir.v2/file", ".txt") gives "dir.v2/file.txt".
    const size_t nameAt = fileName.size() - ExtractFileName(fileName).size();
    const size_t dot = fileName.rfind('.');
    const size_t stem = dot == std::string_view::npos || dot < nameAt ? fileName.size() : dot;
    return std::string(fileName.substr(0, stem)) + std::string(extension);
}

bool FileExists(const std::string& fileName) {
    // The error_code overload answers false on failure instead of throwing; an empty name is false
    // without asking the file system.
    std::error_code ec;
    return !fileName.empty() && std::filesystem::is_regular_file(fileName, ec);
}

bool DirectoryExists(const std::string& dirName) {
    std::error_code ec;
    return !dirName.empty() && std::filesystem::is_directory(dirName, ec);
}

bool ForceDirectories(const std::string& dirName) {
    const std::string dir = ExcludeTrailingPathDelimiter(dirName);
    if (dir.empty()) return false;
    std::error_code ec;
    // create_directories makes every missing parent and reports no error when the directory
    // already exists, so an existing directory answers true.
    std::filesystem::create_directories(dir, ec);
    return !ec && std::filesystem::is_directory(dir, ec);
}

bool DeleteFile(const std::string& fileName) {
    // Only regular files are removed; directories and missing names answer false.
    return FileExists(fileName) && ::unlink(fileName.c_str()) == 0;
}

} // namespace rt
