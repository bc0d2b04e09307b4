/*
 * Implements Variant values as a type tag (FType) plus a std::variant payload: all integer kinds
 * are stored as int64_t, and single, double and date values are read as double, so the tag alone
 * decides how a value converts. The As... conversions read texts through a lenient decimal parser
 * with a StrToInt-style hex fallback, and they round floats half to even; VarAsType is built on
 * them. Arrays keep their bounds and elements in a VarArrayData that copies share, and the first
 * write through MutableArrayData makes a private copy; PutElement, the non-const subscripts and
 * VarArrayRedim all call it before touching elements. VariantRef carries both the array and the
 * element pointer, so that stores through it pass through VarArrayData::Normalize. Comparisons
 * first sort each value into a class, then compare texts by bytes and everything else by double
 * value.
 */
#include "core/Variant.h"

#include "core/SysUtils.h"
#include "core/Utf8.h"

#include <cfenv>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>
#include <optional>
#include <utility>
#include <variant>

namespace rt {

// From core/DateTime.cpp: the locale short date (and long time), and its reverse.
std::string DateTimeToStr(TDateTime dt);
bool TryStrToDate(const std::string& s, TDateTime& dt);

// Array storage: elements in the order of a safe array (first index fastest), so that growing the last
// dimension keeps the existing elements where they are.
class VarArrayData {
public:
    // Element type with the varArray bit masked off; varVariant means elements may hold any kind.
    TVarType ElemType = varVariant;
    // One low bound per dimension; its size is the dimension count.
    std::vector<int> Low;
    // Length of each dimension, parallel to Low; a length of 0 is allowed.
    std::vector<int> Count;
    // Holds exactly the product of Count elements, laid out as described above.
    std::vector<Variant> Elems;

    // Maps indices to a flat position, first index fastest. For example, with Low {1,0} and Count
    // {3,2}, the indices (2,1) give 1*1 + 1*3 = 4. The index count must match the dimension count,
    // and every index must lie in its bounds, or EVariantBadIndexError is raised.
    size_t Offset(std::span<const int> idx) const {
        if (idx.size() != Low.size())
            throw EVariantBadIndexError("Variant array has " + std::to_string(Low.size()) +
                                        " dimension(s), " + std::to_string(idx.size()) + " index(es) given");
        size_t offset = 0;
        size_t stride = 1;
        for (size_t d = 0; d < idx.size(); ++d) {
            // The difference is taken in long, so an index far below its low bound cannot overflow
            // int before the range test.
            const long rel = static_cast<long>(idx[d]) - Low[d];
            if (rel < 0 || rel >= Count[d])
                throw EVariantBadIndexError("Variant or safe array index out of bounds");
            offset += static_cast<size_t>(rel) * stride;
            stride *= static_cast<size_t>(Count[d]);
        }
        return offset;
    }

    // What an element holds after a store: byte texts become wide in a variant array, typed arrays
    // convert to their element type.
    Variant Normalize(const Variant& v) const {
        if (ElemType == varVariant) {
            if (v.VarType() == varString) return Variant(v.AsWideString());
            return v;
        }
        // For a typed array this can raise EVariantTypeCastError. Callers assign only the returned
        // value, so a failed conversion leaves the element unchanged.
        return VarAsType(v, ElemType);
    }
};

namespace {

// Marked noreturn so that the switch cases in the conversions can end on it without a return. The
// message names both types through VarTypeName.
[[noreturn]] void CastError(TVarType from, TVarType to) {
    throw EVariantTypeCastError("Could not convert variant of type (" + VarTypeName(from) + ") into type (" +
                                VarTypeName(to) + ")");
}

bool IsBlank(char c) {
    // Any byte up to 0x20, so control characters count as blanks; the unsigned cast keeps UTF-8
    // bytes of 0x80 and above from counting.
    return static_cast<unsigned char>(c) <= ' ';
}

// The lenient number parser used for text-to-number conversions: blanks around, thousands separators,
// a sign, decimals and an exponent.
bool ParseLenientDouble(std::string_view text, double& out) {
    std::string_view s = TrimView(text);
    if (s.empty()) return false;
    std::string cleaned;
    cleaned.reserve(s.size());
    bool seenDigit = false;
    for (size_t i = 0; i < s.size(); ++i) {
        char c = s[i];
        // Commas are dropped rather than checked for grouping of three, so "1,000" becomes "1000"
        // and "12,34" becomes "1234"; a comma before any digit, at the end, or followed by a
        // non-digit rejects the text.
        if (c == ',') {
            // A thousands separator must sit between digits.
            if (!seenDigit || i + 1 >= s.size() || !std::isdigit(static_cast<unsigned char>(s[i + 1])))
                return false;
            continue;
        }
        if (std::isdigit(static_cast<unsigned char>(c))) seenDigit = true;
        cleaned.push_back(c);
    }
    // A digit is required, so sign-only or word texts such as "inf" fail here and can fall through
    // to the other parsers.
    if (!seenDigit) return false;
    const char* b = cleaned.data();
    const char* e = b + cleaned.size();
    // std::from_chars does not accept a leading '+', so it is skipped here; seenDigit guarantees
    // that something follows it.
    if (*b == '+' && ++b != e && *b == '-') return false; // from_chars would take a second sign
    auto [ptr, ec] = std::from_chars(b, e, out);
    // The whole cleaned text must be consumed. "0x10" parses only "0", so it fails here and is
    // left to ParseStrToInt.
    return ec == std::errc() && ptr == e;
}

// The integer parser of StrToInt: optional leading blanks, sign, decimal or hex ($, 0x, x).
bool ParseStrToInt(std::string_view text, int64_t& out) {
    std::string_view s = text;
    while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
    bool neg = false;
    if (!s.empty() && (s.front() == '-' || s.front() == '+')) {
        neg = s.front() == '-';
        s.remove_prefix(1);
    }
    int base = 10;
    if (!s.empty() && s.front() == '$') {
        base = 16;
        s.remove_prefix(1);
    } else if (s.size() > 1 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
        base = 16;
        s.remove_prefix(2);
    } else if (!s.empty() && (s.front() == 'x' || s.front() == 'X')) {
        base = 16;
        s.remove_prefix(1);
    }
    if (s.empty()) return false;
    uint64_t v = 0;
    // The digits are parsed unsigned, so a second sign such as "--5" is rejected, and a value
    // beyond 64 bits returns an error code and fails.
    auto [ptr, ec] = std::from_chars(s.data(), s.data() + s.size(), v, base);
    if (ec != std::errc() || ptr != s.data() + s.size()) return false;
    // Negation is done in unsigned arithmetic: "-1" gives 1, then 0 - 1, which converts to -1.
    out = static_cast<int64_t>(neg ? 0 - v : v); // wraps, "-$8000000000000000" included
    return true;
}

// A text as AsInt64 and AsDouble read it: the lenient number, else the StrToInt forms, else True (-1)
// or False (0). Nothing when it is none of these.
std::optional<std::variant<double, int64_t>> ParseTextNumber(std::string_view s) {
    double d;
    // The decimal parser runs first, so "10" comes back as double 10.0; only the hex forms ($FF,
    // 0xFF, xFF -> 255) reach ParseStrToInt.
    if (ParseLenientDouble(s, d)) return d;
    int64_t i;
    if (ParseStrToInt(s, i)) return i;
    const std::string_view t = TrimView(s);
    // True reads as -1, matching the boolean-to-integer rule in AsInt64.
    if (SameText(t, "True")) return int64_t{-1};
    if (SameText(t, "False")) return int64_t{0};
    return std::nullopt;
}

int64_t RoundHalfEven(double d, TVarType from, TVarType to) {
    // The ±9.2e18 limit keeps the cast below inside the int64 range (about ±9.223e18); from and to
    // are used only in the error message.
    if (!std::isfinite(d) || d > 9.2e18 || d < -9.2e18) CastError(from, to);
    // For example, 2.5 gives 2, 3.5 gives 4, and -2.5 gives -2.
    return static_cast<int64_t>(std::nearbyint(d)); // default rounding mode: half to even
}

std::string FloatText(double d) {
    if (std::isnan(d)) return "NAN";
    if (std::isinf(d)) return d > 0 ? "INF" : "-INF";
    char buf[64];
    // Fifteen significant digits, with %G switching to exponent form for large or small
    // magnitudes; 0.1 prints as "0.1".
    std::snprintf(buf, sizeof buf, "%.15G", d);
    std::string s = buf;
    auto epos = s.find('E');
    if (epos == std::string::npos) return s;
    // Exponent as the platform prints it: no plus sign, no leading zeros.
    std::string mant = s.substr(0, epos);
    std::string exp = s.substr(epos + 1);
    bool neg = !exp.empty() && exp[0] == '-';
    if (!exp.empty() && (exp[0] == '-' || exp[0] == '+')) exp.erase(0, 1);
    while (exp.size() > 1 && exp[0] == '0') exp.erase(0, 1);
    // For example, 1e20 prints as "1E+20" and becomes "1E20", and 1.5e-7 prints as "1.5E-07" and
    // becomes "1.5E-7".
    return mant + "E" + (neg ? "-" : "") + exp;
}

} // namespace

// ---- construction ----

Variant::Variant(bool v) : FType(varBoolean), FValue(v) {}
// Every integer kind stores int64_t; only FType tells them apart.
Variant::Variant(int v) : FType(varInteger), FValue(int64_t{v}) {}
Variant::Variant(unsigned v) : FType(varLongWord), FValue(int64_t{v}) {}
Variant::Variant(short v) : FType(varSmallint), FValue(int64_t{v}) {}
Variant::Variant(unsigned char v) : FType(varByte), FValue(int64_t{v}) {}
Variant::Variant(long v) : FType(varInt64), FValue(int64_t{v}) {}
Variant::Variant(long long v) : FType(varInt64), FValue(int64_t{v}) {}
Variant::Variant(unsigned long v) : FType(varInt64), FValue(static_cast<int64_t>(v)) {}
Variant::Variant(unsigned long long v) : FType(varInt64), FValue(static_cast<int64_t>(v)) {}
Variant::Variant(double v) : FType(varDouble), FValue(v) {}
Variant::Variant(TDateTime v) : FType(varDate), FValue(v.Val) {}
Variant::Variant(const char* v) : FType(varString), FValue(std::string(v ? v : "")) {}
Variant::Variant(std::string v) : FType(varString), FValue(std::move(v)) {}
Variant::Variant(std::string_view v) : FType(varString), FValue(std::string(v)) {}
Variant::Variant(const char16_t* v) : FType(varOleStr), FValue(std::u16string(v ? v : u"")) {}
Variant::Variant(std::u16string v) : FType(varOleStr), FValue(std::move(v)) {}
Variant::Variant(DispatchPtr v) : FType(varDispatch), FValue(std::move(v)) {}

Variant Variant::Null() {
    Variant v;
    v.FType = varNull;
    return v;
}

Variant Variant::Currency(int64_t scaledBy10000) {
    Variant v;
    v.FType = varCurrency;
    v.FValue = scaledBy10000;
    return v;
}

Variant Variant::FromArrayData(std::shared_ptr<VarArrayData> data) {
    Variant v;
    // The tag combines the array bit with the element type, e.g. varArray | varInteger = 0x2003.
    v.FType = static_cast<TVarType>(varArray | data->ElemType);
    v.FValue = std::move(data);
    return v;
}

Variant Unassigned() {
    return Variant();
}
Variant Null() {
    return Variant::Null();
}

// ---- kinds ----

TVarType Variant::VarType() const {
    return FType;
}
bool Variant::IsArray() const {
    return (FType & varArray) != 0;
}
bool Variant::IsText() const {
    return FType == varString || FType == varOleStr;
}
bool Variant::IsNumeric() const {
    return IsIntegral() || FType == varSingle || FType == varDouble || FType == varCurrency;
}

bool Variant::IsIntegral() const {
    switch (FType) {
    case varSmallint:
    case varInteger:
    case varShortInt:
    case varByte:
    case varWord:
    case varLongWord:
    case varInt64:
        return true;
    default:
        return false;
    }
}

// ---- conversions ----

int64_t Variant::AsInt64() const {
    switch (FType) {
    case varEmpty:
        return 0;
    case varBoolean:
        // True reads as -1, so boolean arithmetic follows the platform's all-bits-set convention.
        return std::get<bool>(FValue) ? -1 : 0;
    case varSmallint:
    case varInteger:
    case varShortInt:
    case varByte:
    case varWord:
    case varLongWord:
    case varInt64:
        return std::get<int64_t>(FValue);
    case varCurrency:
        // The currency value is unscaled before rounding: 25000 means 2.5, which rounds to 2.
        return RoundHalfEven(static_cast<double>(std::get<int64_t>(FValue)) / 10000.0, FType, varInt64);
    case varSingle:
    case varDouble:
    case varDate:
        return RoundHalfEven(std::get<double>(FValue), FType, varInt64);
    case varString:
    case varOleStr: {
        const auto n = ParseTextNumber(AsString());
        // Text failures name varInteger as the target, which matches the message that AsInteger
        // would give.
        if (!n) CastError(FType, varInteger);
        // Decimal text is rounded like a double, so "2.5" gives 2.
        if (const double* d = std::get_if<double>(&*n)) return RoundHalfEven(*d, FType, varInt64);
        return std::get<int64_t>(*n);
    }
    default:
        // varNull, varDispatch, arrays and any other tag land here and raise.
        CastError(FType, varInteger);
    }
}

int32_t Variant::AsInteger() const {
    int64_t v = AsInt64();
    // The accepted range runs from the int32 minimum to the uint32 maximum, so LongWord values
    // fit; anything outside raises.
    if (v < std::numeric_limits<int32_t>::min() || v > std::numeric_limits<uint32_t>::max())
        throw EVariantTypeCastError("Variant value " + std::to_string(v) + " is out of the integer range");
    return static_cast<int32_t>(v); // LongWord values wrap as the platform does
}

double Variant::AsDouble() const {
    switch (FType) {
    case varEmpty:
        return 0.0;
    case varBoolean:
        return std::get<bool>(FValue) ? -1.0 : 0.0;
    case varSmallint:
    case varInteger:
    case varShortInt:
    case varByte:
    case varWord:
    case varLongWord:
    case varInt64:
        return static_cast<double>(std::get<int64_t>(FValue));
    case varCurrency:
        return static_cast<double>(std::get<int64_t>(FValue)) / 10000.0;
    case varSingle:
    case varDouble:
    case varDate:
        return std::get<double>(FValue);
    case varString:
    case varOleStr: {
        const auto n = ParseTextNumber(AsString());
        // "$10" reads as 16.0 here, through the ParseStrToInt fallback.
        if (!n) CastError(FType, varDouble);
        if (const double* d = std::get_if<double>(&*n)) return *d;
        return static_cast<double>(std::get<int64_t>(*n));
    }
    default:
        CastError(FType, varDouble);
    }
}

bool Variant::AsBoolean() const {
    switch (FType) {
    case varEmpty:
        return false;
    case varBoolean:
        return std::get<bool>(FValue);
    case varString:
    case varOleStr: {
        // True and False are matched before numbers, so "true " gives true, "0" gives false and
        // "2.5" gives true; hex forms are not accepted here, because only the decimal parser is
        // tried.
        const std::string s = AsString();
        std::string_view t = TrimView(s);
        if (SameText(t, "True")) return true;
        if (SameText(t, "False")) return false;
        double d;
        if (ParseLenientDouble(s, d)) return d != 0.0;
        CastError(FType, varBoolean);
    }
    default:
        // Numbers, currency and dates are true when nonzero; Null, dispatch and arrays raise.
        if (IsNumeric() || FType == varDate) return AsDouble() != 0.0;
        CastError(FType, varBoolean);
    }
}

std::string Variant::AsString() const {
    switch (FType) {
    case varEmpty:
        return {};
    case varNull:
        // Null cannot become text here; VarToStr is the path that maps it to "".
        CastError(FType, varString);
    case varBoolean:
        return std::get<bool>(FValue) ? "True" : "False";
    case varSmallint:
    case varInteger:
    case varShortInt:
    case varByte:
    case varWord:
    case varLongWord:
    case varInt64:
        return std::to_string(std::get<int64_t>(FValue));
    case varCurrency:
        // Scaled currency is divided back first, so 12345 prints as "1.2345".
        return FloatText(static_cast<double>(std::get<int64_t>(FValue)) / 10000.0);
    case varSingle:
    case varDouble:
        return FloatText(std::get<double>(FValue));
    case varDate:
        return DateTimeToStr(TDateTime(std::get<double>(FValue)));
    case varString:
        return std::get<std::string>(FValue);
    case varOleStr:
        return Utf16ToUtf8(std::get<std::u16string>(FValue));
    default:
        CastError(FType, varString);
    }
}

std::u16string Variant::AsWideString() const {
    // Wide text is returned directly, with no round trip through UTF-8.
    if (FType == varOleStr) return std::get<std::u16string>(FValue);
    return Utf8ToUtf16(AsString());
}

TDateTime Variant::AsDateTime() const {
    switch (FType) {
    case varDate:
    case varDouble:
    case varSingle:
        return TDateTime(std::get<double>(FValue));
    case varString:
    case varOleStr: {
        const std::string s = AsString();
        TDateTime dt;
        // The locale date form is tried first, and a plain number is accepted as a date serial
        // after that.
        if (TryStrToDate(s, dt)) return dt;
        double d;
        if (ParseLenientDouble(s, d)) return TDateTime(d);
        CastError(FType, varDate);
    }
    default:
        // Integers, currency, Empty (0) and booleans (-1) become date serials through AsDouble;
        // Null, dispatch and arrays raise.
        if (IsNumeric() || FType == varEmpty || FType == varBoolean) return TDateTime(AsDouble());
        CastError(FType, varDate);
    }
}

DispatchPtr Variant::AsDispatch() const {
    if (FType == varDispatch) return std::get<DispatchPtr>(FValue);
    // Never raises; callers test the pointer instead.
    return nullptr;
}

int64_t Variant::AsCurrencyScaled() const {
    if (FType == varCurrency) return std::get<int64_t>(FValue);
    // For example, 1.23456 scales to 12345.6 and rounds to 12346.
    return RoundHalfEven(AsDouble() * 10000.0, FType, varCurrency);
}

// ---- arrays ----

VarArrayData* Variant::ArrayData() const {
    if (!IsArray()) return nullptr;
    return std::get<std::shared_ptr<VarArrayData>>(FValue).get();
}

VarArrayData* Variant::MutableArrayData() {
    if (!IsArray()) return nullptr;
    auto& p = std::get<std::shared_ptr<VarArrayData>>(FValue);
    // Copy on write: while another Variant shares the data, the whole VarArrayData, including its
    // elements, is copied, so the other Variant keeps the old values.
    if (p.use_count() > 1) p = std::make_shared<VarArrayData>(*p);
    return p.get();
}

namespace {
// Read-only lookup shared by the bound and element accessors; it raises EVariantError for
// non-arrays.
const VarArrayData& NeedArray(const Variant& v) {
    const VarArrayData* a = v.ArrayData();
    if (!a) throw EVariantError("Variant is not an array");
    return *a;
}
} // namespace

int Variant::DimCount() const {
    const VarArrayData* a = ArrayData();
    return a ? static_cast<int>(a->Low.size()) : 0;
}

int Variant::LowBound(int dim) const {
    const VarArrayData& a = NeedArray(*this);
    if (dim < 1 || dim > static_cast<int>(a.Low.size()))
        throw EVariantBadIndexError("Variant array dimension out of range");
    return a.Low[dim - 1];
}

int Variant::HighBound(int dim) const {
    const VarArrayData& a = NeedArray(*this);
    if (dim < 1 || dim > static_cast<int>(a.Low.size()))
        throw EVariantBadIndexError("Variant array dimension out of range");
    // The high bound is derived from the length, so an empty dimension with low bound 0 reports
    // -1.
    return a.Low[dim - 1] + a.Count[dim - 1] - 1;
}

int Variant::ElementCount() const {
    const VarArrayData* a = ArrayData();
    return a ? static_cast<int>(a->Elems.size()) : 0;
}

const Variant& Variant::GetElement(std::span<const int> indices) const {
    const VarArrayData& a = NeedArray(*this);
    // The returned reference points into the current element storage; a later write through this
    // Variant may unshare or resize that storage.
    return a.Elems[a.Offset(indices)];
}

void Variant::PutElement(std::span<const int> indices, const Variant& value) {
    if (!IsArray()) throw EVariantError("Variant is not an array");
    // Unsharing happens before Offset is checked; an index error then leaves a private but
    // unchanged copy.
    VarArrayData* a = MutableArrayData();
    a->Elems[a->Offset(indices)] = a->Normalize(value);
}

const Variant& Variant::operator[](int index) const {
    const int idx[1] = {index};
    return GetElement(idx);
}

VariantRef Variant::operator[](int index) {
    if (!IsArray()) throw EVariantError("Variant is not an array");
    VarArrayData* a = MutableArrayData();
    const int idx[1] = {index};
    // The pointers refer to the storage that was just unshared, so writes through the reference
    // reach only this Variant.
    return VariantRef(a, &a->Elems[a->Offset(idx)]);
}

const Variant& Variant::operator()(int i, int j) const {
    const int idx[2] = {i, j};
    return GetElement(idx);
}

VariantRef Variant::operator()(int i, int j) {
    if (!IsArray()) throw EVariantError("Variant is not an array");
    VarArrayData* a = MutableArrayData();
    const int idx[2] = {i, j};
    return VariantRef(a, &a->Elems[a->Offset(idx)]);
}

Variant VarArrayCreate(std::span<const int> bounds, TVarType elemType) {
    // Bounds come as low/high pairs, one pair per dimension; {0,-1} makes an empty dimension.
    if (bounds.empty() || bounds.size() % 2 != 0)
        throw EVariantArrayCreateError("Error creating variant or safe array: bounds come in pairs");
    auto data = std::make_shared<VarArrayData>();
    // The mask strips varArray or varByRef bits that the caller may have passed along with the
    // element type.
    data->ElemType = static_cast<TVarType>(elemType & varTypeMask);
    size_t total = 1;
    for (size_t i = 0; i < bounds.size(); i += 2) {
        const long count = static_cast<long>(bounds[i + 1]) - bounds[i] + 1;
        if (count < 0)
            throw EVariantArrayCreateError(
                "Error creating variant or safe array: high bound below low bound");
        data->Low.push_back(bounds[i]);
        data->Count.push_back(static_cast<int>(count));
        total *= static_cast<size_t>(count);
        // The running product is checked after each dimension, so the limit of 2^28 elements also
        // stops the size_t product from overflowing.
        if (total > (size_t{1} << 28))
            throw EVariantArrayCreateError("Error creating variant or safe array: too large");
    }
    Variant init;
    // Typed elements start as converted zeros; the two text cases that follow override this, so
    // text arrays start with empty strings instead of "0".
    if (data->ElemType != varVariant) init = VarAsType(Variant(0), data->ElemType);
    if (data->ElemType == varOleStr) init = Variant(std::u16string());
    if (data->ElemType == varString) init = Variant(std::string());
    data->Elems.assign(total, init);
    return Variant::FromArrayData(std::move(data));
}

Variant VarArrayCreate(std::initializer_list<int> bounds, TVarType elemType) {
    return VarArrayCreate(std::span<const int>(bounds.begin(), bounds.size()), elemType);
}

Variant VarArrayOf(const std::vector<Variant>& values) {
    auto data = std::make_shared<VarArrayData>();
    data->Low = {0};
    data->Count = {static_cast<int>(values.size())};
    data->Elems.reserve(values.size());
    // Normalize runs on each copy, so byte texts are stored as wide text.
    for (const auto& v : values) data->Elems.push_back(data->Normalize(v));
    return Variant::FromArrayData(std::move(data));
}

Variant VarArrayOf(std::vector<Variant>&& values) {
    auto data = std::make_shared<VarArrayData>();
    data->Low = {0};
    data->Count = {static_cast<int>(values.size())};
    data->Elems = std::move(values);
    for (Variant& v : data->Elems)
        if (v.VarType() == varString) v = data->Normalize(v);
    return Variant::FromArrayData(std::move(data));
}

Variant VarArrayOf(std::initializer_list<Variant> values) {
    return VarArrayOf(std::vector<Variant>(values));
}

void VarArrayRedim(Variant& a, int highBound) {
    if (!a.IsArray()) throw EVariantError("Variant is not an array");
    VarArrayData* d = a.MutableArrayData();
    // Only the last dimension changes. Its low bound stays, so a high bound one below it empties
    // the array.
    const long count = static_cast<long>(highBound) - d->Low.back() + 1;
    if (count < 0)
        throw EVariantArrayCreateError("Error redimensioning variant array: high bound below low bound");
    size_t inner = 1;
    // Inner is the size of one slice of the last dimension. Because the first index varies
    // fastest, slices are contiguous, so resizing the flat vector keeps existing elements at their
    // offsets. For example, Count {3,2} to {3,4} grows 6 elements to 12, with elements 0..5
    // unchanged.
    for (size_t i = 0; i + 1 < d->Count.size(); ++i) inner *= static_cast<size_t>(d->Count[i]);
    d->Count.back() = static_cast<int>(count);
    Variant init;
    if (d->ElemType == varOleStr)
        init = Variant(std::u16string());
    else if (d->ElemType != varVariant)
        init = VarAsType(Variant(0), d->ElemType);
    // Shrinking drops trailing slices. Grown slots take init: empty wide text for varOleStr, a
    // converted zero for other typed arrays, and Empty for varVariant.
    d->Elems.resize(inner * static_cast<size_t>(count), init);
}

int VarArrayDimCount(const Variant& v) {
    return v.DimCount();
}
int VarArrayLowBound(const Variant& v, int dim) {
    return v.LowBound(dim);
}
int VarArrayHighBound(const Variant& v, int dim) {
    return v.HighBound(dim);
}
bool VarIsEmpty(const Variant& v) {
    return v.VarType() == varEmpty;
}
bool VarIsNull(const Variant& v) {
    return v.VarType() == varNull;
}
bool VarIsArray(const Variant& v) {
    return v.IsArray();
}
bool VarIsStr(const Variant& v) {
    return v.IsText();
}
bool VarIsClear(const Variant& v) {
    // A dispatch holding an empty pointer counts as clear, just like Empty.
    return v.VarType() == varEmpty || (v.VarType() == varDispatch && !v.AsDispatch());
}
TVarType VarType(const Variant& v) {
    return v.VarType();
}

Variant VarAsType(const Variant& v, TVarType type) {
    // The mask ignores the varArray and varByRef bits in the requested type.
    switch (type & varTypeMask) {
    case varEmpty:
        return Variant();
    case varNull:
        return Variant::Null();
    case varSmallint:
        return Variant(static_cast<short>(v.AsInteger()));
    case varInteger:
        return Variant(v.AsInteger());
    case varShortInt:
    case varByte:
    case varWord:
    case varLongWord: {
        Variant r(v.AsInt64());
        return r;
    }
    case varInt64:
        return Variant(static_cast<long long>(v.AsInt64()));
    case varSingle:
    case varDouble:
        return Variant(v.AsDouble());
    case varCurrency:
        return Variant::Currency(v.AsCurrencyScaled());
    case varDate:
        return Variant(v.AsDateTime());
    case varBoolean:
        return Variant(v.AsBoolean());
    case varOleStr:
        return Variant(v.AsWideString());
    case varString:
        return Variant(v.AsString());
    case varVariant:
        // varVariant means no conversion, so the value is returned as is.
        return v;
    case varDispatch:
        if (v.VarType() == varDispatch) return v;
        // Only a dispatch converts to dispatch; CastError does not return, so there is no
        // fall-through.
        CastError(v.VarType(), varDispatch);
    default:
        CastError(v.VarType(), type);
    }
}

// ---- text ----

std::string VarToStr(const Variant& v) {
    // Unlike AsString, Null gives an empty string here instead of raising.
    if (v.IsNull()) return {};
    return v.AsString();
}

std::u16string VarToWideStr(const Variant& v) {
    if (v.IsNull()) return {};
    return v.AsWideString();
}

std::string VarTypeName(TVarType type) {
    std::string base;
    switch (type & varTypeMask) {
    case varEmpty:
        base = "Empty";
        break;
    case varNull:
        base = "Null";
        break;
    case varSmallint:
        base = "Smallint";
        break;
    case varInteger:
        base = "Integer";
        break;
    case varSingle:
        base = "Single";
        break;
    case varDouble:
        base = "Double";
        break;
    case varCurrency:
        base = "Currency";
        break;
    case varDate:
        base = "Date";
        break;
    case varOleStr:
        base = "OleStr";
        break;
    case varDispatch:
        base = "Dispatch";
        break;
    case varError:
        base = "Error";
        break;
    case varBoolean:
        base = "Boolean";
        break;
    case varVariant:
        base = "Variant";
        break;
    case varUnknown:
        base = "Unknown";
        break;
    case varShortInt:
        base = "ShortInt";
        break;
    case varByte:
        base = "Byte";
        break;
    case varWord:
        base = "Word";
        break;
    case varLongWord:
        base = "LongWord";
        break;
    case varInt64:
        base = "Int64";
        break;
    case varString:
        base = "String";
        break;
    default:
        base = "Unknown";
        break;
    }
    // Array tags get a prefix, e.g. varArray | varInteger gives "Array Integer".
    if (type & varArray) return "Array " + base;
    return base;
}

std::u16string Utf8ToUtf16(std::string_view s) {
    std::u16string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size();) {
        // The loop relies on DecodeUtf8 moving i past each sequence; malformed bytes become
        // U+FFFD.
        char32_t cp = DecodeUtf8(s, i, 0xFFFD);
        if (cp >= 0x10000) {
            cp -= 0x10000;
            // Code points above the BMP become surrogate pairs: U+1F600 minus 0x10000 is 0xF600,
            // which gives 0xD83D and 0xDE00.
            out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(cp));
        }
    }
    return out;
}

std::string Utf16ToUtf8(std::u16string_view s) {
    std::string out;
    // The reserve is a lower bound, because non-ASCII units take more than one byte.
    out.reserve(s.size());
    for (size_t i = 0; i < s.size(); ++i) {
        char32_t cp = s[i];
        // A high surrogate joins with the unit after it only when that unit is a low surrogate;
        // any lone surrogate is written as U+FFFD.
        if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < s.size() && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF) {
            cp = 0x10000 + ((cp - 0xD800) << 10) + (s[i + 1] - 0xDC00);
            ++i;
        } else if (cp >= 0xD800 && cp <= 0xDFFF) {
            cp = 0xFFFD;
        }
        AppendUtf8(cp, out);
    }
    return out;
}

// ---- comparisons ----

namespace {

enum class CmpClass { Empty, Null, Number, Text, Boolean, Dispatch, Array, Other };

// varDate is matched by name because IsNumeric does not include it. Array tags always carry extra
// bits, so they reach the default branch; varError, varUnknown and similar tags fall into Other.
CmpClass ClassOf(const Variant& v) {
    switch (v.VarType()) {
    case varEmpty:
        return CmpClass::Empty;
    case varNull:
        return CmpClass::Null;
    case varString:
    case varOleStr:
        return CmpClass::Text;
    case varBoolean:
        return CmpClass::Boolean;
    case varDispatch:
        return CmpClass::Dispatch;
    case varDate:
        return CmpClass::Number;
    default:
        if (v.IsArray()) return CmpClass::Array;
        if (v.IsNumeric()) return CmpClass::Number;
        return CmpClass::Other;
    }
}

double TextAsNumber(const Variant& v) {
    double d;
    // Only the decimal parser is used, so a hex or True/False text compared with a number raises
    // EVariantTypeCastError.
    if (!ParseLenientDouble(v.AsString(), d)) CastError(v.VarType(), varDouble);
    return d;
}

// -1, 0, 1; Null handled by the callers.
int Compare3(const Variant& a, const Variant& b) {
    CmpClass ca = ClassOf(a), cb = ClassOf(b);
    if (ca == CmpClass::Array || cb == CmpClass::Array || ca == CmpClass::Other || cb == CmpClass::Other)
        throw EVariantError("Invalid variant operation: these variants cannot be compared");
    if (ca == CmpClass::Dispatch || cb == CmpClass::Dispatch) {
        if (ca != cb) throw EVariantError("Invalid variant operation: an object compared with a value");
        auto pa = a.AsDispatch().get(), pb = b.AsDispatch().get();
        // Objects compare by identity; std::less gives a total order even for unrelated pointers.
        return pa == pb ? 0 : (std::less<>()(pa, pb) ? -1 : 1);
    }
    if (ca == CmpClass::Empty && cb == CmpClass::Empty) return 0;
    if (ca == CmpClass::Text && (cb == CmpClass::Text || cb == CmpClass::Empty)) {
        // Texts compare by their UTF-8 bytes, so the order is case-sensitive. Empty on the other
        // side reads as "".
        int c = a.AsString().compare(b.AsString());
        return c < 0 ? -1 : (c > 0 ? 1 : 0);
    }
    // The order is reversed so that the text-first branch above handles this case.
    if (ca == CmpClass::Empty && cb == CmpClass::Text) return -Compare3(b, a);
    // Numbers, booleans and dates compare by value; a text against a number converts to a number.
    double x = ca == CmpClass::Text ? TextAsNumber(a) : a.AsDouble();
    double y = cb == CmpClass::Text ? TextAsNumber(b) : b.AsDouble();
    return x < y ? -1 : (x > y ? 1 : 0);
}

} // namespace

bool Variant::operator==(const Variant& other) const {
    // Null equals only Null, and it raises nothing.
    if (IsNull() || other.IsNull()) return IsNull() && other.IsNull();
    return Compare3(*this, other) == 0;
}

bool Variant::operator<(const Variant& other) const {
    // Null is never less than anything, and nothing is less than Null.
    if (IsNull() || other.IsNull()) return false;
    return Compare3(*this, other) < 0;
}

bool Variant::Identical(const Variant& other) const {
    if (FType != other.FType) return false;
    if (IsArray()) {
        const VarArrayData& a = *ArrayData();
        const VarArrayData& b = *other.ArrayData();
        // Equal Count vectors guarantee equal element counts, so the loop below indexes both
        // arrays safely.
        if (a.Low != b.Low || a.Count != b.Count) return false;
        for (size_t i = 0; i < a.Elems.size(); ++i)
            if (!a.Elems[i].Identical(b.Elems[i])) return false;
        return true;
    }
    // The payload alternatives must match as well, not just the tags.
    if (FValue.index() != other.FValue.index()) return false;
    if (std::holds_alternative<double>(FValue)) {
        double x = std::get<double>(FValue), y = std::get<double>(other.FValue);
        // NaN is identical to NaN here, and since x == y, +0 is identical to -0.
        return x == y || (std::isnan(x) && std::isnan(y));
    }
    // A DispatchPtr compares by pointer.
    return FValue == other.FValue;
}

// ---- element references ----

void VariantRef::operator=(const Variant& v) && {
    *FElem = FArray->Normalize(v);
}

void VariantRef::operator=(VariantRef&& r) && {
    // The source is read into a local before the target is written, so the store also holds when
    // both refer to the same element.
    Variant copy = *r.FElem;
    *FElem = FArray->Normalize(copy);
}

TVarType VariantRef::VarType() const&& {
    // Every read forwards to the element itself; the array pointer is used only by the stores.
    return FElem->VarType();
}
bool VariantRef::IsEmpty() const&& {
    return FElem->IsEmpty();
}
bool VariantRef::IsNull() const&& {
    return FElem->IsNull();
}
bool VariantRef::IsArray() const&& {
    return FElem->IsArray();
}
int32_t VariantRef::AsInteger() const&& {
    return FElem->AsInteger();
}
int64_t VariantRef::AsInt64() const&& {
    return FElem->AsInt64();
}
double VariantRef::AsDouble() const&& {
    return FElem->AsDouble();
}
bool VariantRef::AsBoolean() const&& {
    return FElem->AsBoolean();
}
std::string VariantRef::AsString() const&& {
    return FElem->AsString();
}
std::u16string VariantRef::AsWideString() const&& {
    return FElem->AsWideString();
}
TDateTime VariantRef::AsDateTime() const&& {
    return FElem->AsDateTime();
}
int VariantRef::DimCount() const&& {
    return FElem->DimCount();
}
int VariantRef::LowBound(int dim) const&& {
    return FElem->LowBound(dim);
}
int VariantRef::HighBound(int dim) const&& {
    return FElem->HighBound(dim);
}
VariantRef VariantRef::operator[](int index) && {
    // Nested access such as v[1][2] goes through the non-const operator[] of the inner Variant,
    // which unshares the inner array before returning its reference.
    return (*FElem)[index];
}

} // namespace rt
