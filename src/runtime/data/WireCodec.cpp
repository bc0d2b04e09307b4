/*
 * Converts Variants and JSON-RPC 2.0 requests, answers and errors to JSON text and back. Encoding
 * writes text directly: each Variant becomes an object with a tag under "t" and its value under
 * "v", base64 bytes under "b", UTF-16 code units under "u", or bounds and an element tag for
 * arrays. Decoding first tries FastReader, which reads plain messages straight into Variants and
 * gives up by throwing Fallback. Otherwise the same text is parsed again through BoundedDocument
 * into a document, which Decode and DecodeArray then turn into Variants. One Meter per message
 * counts both passes; ParseMessage restarts its count before the second.
 */
#include "data/WireCodec.h"

#include "core/Utf8.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <limits>
#include <optional>

namespace rt::wire {
namespace {

using json = nlohmann::json;

// ---- texts that JSON cannot hold as they are ----

// Strict UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF (what the JSON writer accepts).
bool IsValidUtf8(std::string_view s) {
    // Walks the text one sequence at a time. The lead byte fixes the length and its payload bits,
    // and each continuation byte must be 10xxxxxx and adds six bits. Lead bytes 0xC0, 0xC1 and
    // 0xF5..0xFF are refused outright, so two-byte forms cannot be overlong. An empty text is
    // valid.
    size_t i = 0;
    while (i < s.size()) {
        const auto c = static_cast<unsigned char>(s[i]);
        if (c < 0x80) {
            ++i;
            continue;
        }
        size_t len;
        uint32_t cp;
        if (c >= 0xC2 && c <= 0xDF) {
            len = 2;
            cp = c & 0x1F;
        } else if (c >= 0xE0 && c <= 0xEF) {
            len = 3;
            cp = c & 0x0F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            len = 4;
            cp = c & 0x07;
        } else {
            return false;
        }
        // A sequence cut off by the end of the text is refused.
        if (i + len > s.size()) return false;
        for (size_t k = 1; k < len; ++k) {
            const auto cc = static_cast<unsigned char>(s[i + k]);
            if ((cc & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (cc & 0x3F);
        }
        // Overlong three- and four-byte forms are caught by their decoded value. For example E0 80
        // 80 decodes to 0, which is below 0x800, so it is refused.
        if ((len == 3 && cp < 0x800) || (len == 4 && (cp < 0x10000 || cp > 0x10FFFF))) return false;
        // The surrogate range U+D800..U+DFFF is refused even in its three-byte form (ED A0..BF
        // xx).
        if (cp >= 0xD800 && cp <= 0xDFFF) return false;
        i += len;
    }
    return true;
}

// True when every surrogate is part of a pair, so that UTF-8 holds the text without loss.
bool HasOnlyPairedSurrogates(std::u16string_view s) {
    // A high half (D800..DBFF) must be followed at once by a low half (DC00..DFFF), and then both
    // are stepped over. A low half found on its own, or a high half at the end, makes the answer
    // false. An empty text answers true.
    for (size_t i = 0; i < s.size(); ++i) {
        const char16_t c = s[i];
        if (c >= 0xD800 && c <= 0xDBFF) {
            if (i + 1 >= s.size() || s[i + 1] < 0xDC00 || s[i + 1] > 0xDFFF) return false;
            ++i;
        } else if (c >= 0xDC00 && c <= 0xDFFF) {
            return false;
        }
    }
    return true;
}

// The 64 digits of standard base64, where a digit's position is its 6-bit value; Base64Decode
// builds its reverse table from this same array.
constexpr char kBase64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Packs each three bytes into a 24-bit number and writes it as four 6-bit digits. The reserve
// rounds up to whole quartets: 4 bytes give (4+2)/3*4 = 8 characters.
std::string Base64Encode(std::string_view bytes) {
    std::string out;
    out.reserve((bytes.size() + 2) / 3 * 4);
    size_t i = 0;
    for (; i + 2 < bytes.size(); i += 3) {
        const uint32_t n = (uint32_t(uint8_t(bytes[i])) << 16) | (uint32_t(uint8_t(bytes[i + 1])) << 8) |
                           uint8_t(bytes[i + 2]);
        out += kBase64[n >> 18];
        out += kBase64[(n >> 12) & 63];
        out += kBase64[(n >> 6) & 63];
        out += kBase64[n & 63];
    }
    const size_t rest = bytes.size() - i;
    // One or two leftover bytes are zero-padded to 24 bits and written with '=' for the missing
    // digits. For example "M" (0x4D) gives n = 0x4D0000, digits 19 and 16, so the output is
    // "TQ==". Two leftover bytes give three digits and one '='.
    if (rest > 0) {
        uint32_t n = uint32_t(uint8_t(bytes[i])) << 16;
        if (rest == 2) n |= uint32_t(uint8_t(bytes[i + 1])) << 8;
        out += kBase64[n >> 18];
        out += kBase64[(n >> 12) & 63];
        out += rest == 2 ? kBase64[(n >> 6) & 63] : '=';
        out += '=';
    }
    return out;
}

// Answers nullopt when the length is not a multiple of four or any character is outside the
// alphabet. An empty text decodes to no bytes. The reverse table maps each alphabet character to
// its value and every other byte to -1.
std::optional<std::string> Base64Decode(std::string_view text) {
    if (text.size() % 4 != 0) return std::nullopt;
    std::array<int, 256> value;
    value.fill(-1);
    for (int k = 0; k < 64; ++k) value[static_cast<unsigned char>(kBase64[k])] = k;
    std::string out;
    out.reserve(text.size() / 4 * 3);
    for (size_t i = 0; i < text.size(); i += 4) {
        int v[4];
        int pad = 0;
        for (int k = 0; k < 4; ++k) {
            const auto c = static_cast<unsigned char>(text[i + k]);
            // '=' is taken only in the last quartet and only at its third or fourth place. Once
            // one is seen, any digit after it is refused through the pad > 0 test, so "AB=C" and
            // "A=B=" both fail.
            if (c == '=' && i + 4 == text.size() && k >= 2) {
                v[k] = 0;
                ++pad;
            } else if (pad > 0 || value[c] < 0) {
                return std::nullopt;
            } else {
                v[k] = value[c];
            }
        }
        // Padding digits count as zero, and each '=' drops one byte from the quartet's three. For
        // example "TQ==" has pad 2 and yields the single byte 0x4D.
        const uint32_t n = (uint32_t(v[0]) << 18) | (uint32_t(v[1]) << 12) | (uint32_t(v[2]) << 6) | v[3];
        out += char(n >> 16);
        if (pad < 2) out += char((n >> 8) & 0xFF);
        if (pad < 1) out += char(n & 0xFF);
    }
    return out;
}

// ---- kinds and their tags ----

struct KindTag {
    // A Variant kind paired with the tag that names it in messages.
    TVarType type;
    std::string_view tag; // each one a literal, so data() ends in a zero
};
// The message tag for each kind that can travel. "array" is absent, since arrays are recognised
// before this table is searched. "variant" appears only so that arrays of Variants can name their
// element type; Decode refuses it as the tag of a single value.
constexpr KindTag kTags[] = {
    {varEmpty, "empty"}, {varNull, "null"},       {varSmallint, "i2"},  {varInteger, "i4"},
    {varInt64, "i8"},    {varByte, "u1"},         {varLongWord, "u4"},  {varDouble, "r8"},
    {varCurrency, "cy"}, {varDate, "date"},       {varBoolean, "bool"}, {varString, "str"},
    {varOleStr, "wstr"}, {varVariant, "variant"},
};

// Answers nullptr for any kind without a tag, such as varDispatch; EncodeArray turns that into an
// error.
const char* TagOf(TVarType type) {
    for (const auto& k : kTags)
        if (k.type == type) return k.tag.data();
    return nullptr;
}

std::optional<TVarType> TypeOfTag(std::string_view tag) {
    // Every message names a kind per value: the commonest ones are answered without the search.
    if (tag == "wstr") return varOleStr;
    if (tag == "i4") return varInteger;
    // The tag is compared against each entry in table order, and the size is compared before the
    // text.
    for (const auto& k : kTags)
        if (tag.size() == k.tag.size() && tag == k.tag) return k.type;
    return std::nullopt;
}

// Every decoding fault of shape or range ends here with errInvalidParams. Because it never
// returns, functions such as IntegerIn may end in a call to it without a return statement.
[[noreturn]] void Bad(const std::string& what) {
    throw EWireError(errInvalidParams, "Malformed variant: " + what);
}

// ---- what decoding costs ----

// Estimated bytes of what decoding builds, allocator overhead included (64-bit), each at least what it
// takes at its peak (measured): a JSON value in its list (three slots: while a list grows, its old and
// new storage are both held) or object, a list's and an object's own storage, an object member (its
// node and name), a text's storage; a Variant where it is gathered (three slots, as a list's) and in
// its array.
constexpr size_t kJsonSlot = 48;
constexpr size_t kJsonList = 48;
constexpr size_t kJsonObject = 64;
constexpr size_t kJsonMember = 96;
constexpr size_t kJsonText = 48;
// One decoded Variant is counted as three Variant slots, the same allowance kJsonSlot gives a
// document value in a growing list.
constexpr size_t kVariantSlot = 3 * sizeof(Variant);

// Counts the estimated memory of one message's decoding against its limits.
class Meter {
public:
    // The bound is limits.MaxMemory when that is set. Otherwise it is kDecodeFactor times the text
    // size plus kDecodeAllowance, or SIZE_MAX when that product would overflow. Take is held by
    // reference, so the DecodeLimits must outlive the Meter; each Decode* function keeps both
    // within its own call.
    Meter(const DecodeLimits& limits, size_t textSize)
        : FTake(limits.Take), FMax(limits.MaxMemory ? limits.MaxMemory
                                   : textSize > (SIZE_MAX - kDecodeAllowance) / kDecodeFactor
                                       ? SIZE_MAX
                                       : kDecodeFactor * textSize + kDecodeAllowance) {}

    // Adds bytes to the running estimate and throws errInvalidRequest once it passes the bound.
    // Beyond what has been taken so far, it asks Take for at least kDecodeStep more at once, so
    // Take is called in steps rather than per value. A refusal throws errServerBusy and leaves
    // FTaken unchanged. With no Take set, bytes are only counted.
    void Use(size_t bytes) {
        FUsed += bytes;
        if (FUsed > FMax)
            throw EWireError(errInvalidRequest,
                             "The message takes more than " + std::to_string(FMax) + " bytes decoded");
        if (FUsed <= FTaken) return;
        const size_t step = std::max(FUsed - FTaken, kDecodeStep);
        if (FTake && !FTake(step))
            throw EWireError(errServerBusy, "The server is busy: it has no memory for the request now");
        FTaken += step;
    }
    // A Variant just decoded: its slot, and the bytes of the text it holds.
    void Decoded(size_t textBytes = 0) { Use(kVariantSlot + textBytes); }
    // A second reading from the start: what the first one built is free again (and stays taken).
    void Restart() { FUsed = 0; }

private:
    // The reservation callback of the limits; when it is empty nothing is reserved.
    const std::function<bool(size_t)>& FTake;
    // The most bytes one message may use while decoding, fixed at construction.
    size_t FMax;
    // The estimate for the pass under way; Restart sets it back to zero.
    size_t FUsed = 0;
    // The bytes already granted by Take. It only grows, so a second pass uses up the first pass's
    // grant before asking again.
    size_t FTaken = 0;
};

// ---- encoding ----

// Variants are written straight to text: building a document first cost a few allocations per value,
// more than the rest of a call. The text is what the document writer produced (members in name order,
// numbers by its rules), so stored encodings stay comparable.

// A text that is valid UTF-8 (checked by the caller), quoted and escaped as JSON.
void WriteString(std::string& out, std::string_view s) {
    // Only the double quote, the backslash and bytes below 0x20 are escaped. Bytes from 0x80 up
    // are copied as they are, since the caller has checked the text is valid UTF-8. Plain runs are
    // appended in one call, so a text needing no escapes costs two appends and its quotes.
    static constexpr char kHex[] = "0123456789abcdef";
    out += '"';
    size_t run = 0; // start of the bytes not yet copied
    for (size_t i = 0; i < s.size(); ++i) {
        const auto c = static_cast<unsigned char>(s[i]);
        if (c >= 0x20 && c != '"' && c != '\\') continue;
        // The plain bytes before the one being escaped go out first, so output keeps input order.
        out.append(s.data() + run, i - run);
        run = i + 1;
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\b':
            out += "\\b";
            break;
        case '\f':
            out += "\\f";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            out += "\\u00";
            out += kHex[c >> 4];
            out += kHex[c & 0xF];
        }
    }
    out.append(s.data() + run, s.size() - run);
    out += '"';
}

// Writes the decimal form with std::to_chars. The buffer holds the longest int64_t, INT64_MIN,
// which takes 20 characters.
void WriteInteger(std::string& out, int64_t n) {
    char buf[24];
    const auto r = std::to_chars(buf, buf + sizeof buf, n);
    out.append(buf, r.ptr);
}

// JSON numbers cannot hold NaN or the infinities, so these are written as the quoted words that
// DecodeDouble and FastReader::Double turn back into doubles.
void WriteDouble(std::string& out, double d) {
    if (std::isnan(d)) {
        out += "\"NaN\"";
    } else if (std::isinf(d)) {
        out += d > 0 ? "\"Infinity\"" : "\"-Infinity\"";
    } else {
        out += json(d).dump(); // the document writer's shortest exact form
    }
}

// Declared ahead because EncodeArray and Encode call each other for nested array elements.
void Encode(std::string& out, const Variant& v);

// Writes {"b":[[low,high],...],"et":"<tag>","t":"array","v":[...]} with the names in sorted order.
// It throws for an element kind without a tag, or one that is empty or null. An element of a
// Variant array may itself be an array and is written by the same recursion.
void EncodeArray(std::string& out, const Variant& v) {
    const TVarType elemType = v.VarType() & varTypeMask;
    const char* et = TagOf(elemType);
    if (!et || elemType == varEmpty || elemType == varNull)
        throw EWireError(errInvalidParams, "A variant array of " + VarTypeName(elemType) + " cannot travel");
    const int dims = v.DimCount();
    std::vector<int> low(dims), high(dims), idx(dims);
    size_t total = 1;
    out += "{\"b\":[";
    for (int d = 0; d < dims; ++d) {
        low[d] = v.LowBound(d + 1);
        high[d] = v.HighBound(d + 1);
        if (d) out += ',';
        out += '[';
        WriteInteger(out, low[d]);
        out += ',';
        WriteInteger(out, high[d]);
        out += ']';
        // The extent is computed in 64 bits so that a full int range cannot overflow. For example,
        // low INT32_MIN and high INT32_MAX give 2^32. A dimension whose high bound is one below
        // its low bound has extent 0, making total 0 and writing "v":[].
        total *= static_cast<size_t>(int64_t{high[d]} - low[d] + 1);
    }
    out += "],\"et\":\"";
    out += et;
    out += "\",\"t\":\"array\",\"v\":[";
    // Indexes start at the low bounds and advance like an odometer. For bounds [0,1]x[0,2] the
    // order is (0,0),(1,0),(0,1),(1,1),(0,2),(1,2).
    idx = low;
    for (size_t n = 0; n < total; ++n) {
        if (n) out += ',';
        Encode(out, v.GetElement(idx));
        // The first index varies fastest, as in the array's own storage.
        for (int d = 0; d < dims; ++d) {
            if (idx[d] < high[d]) {
                ++idx[d];
                break;
            }
            idx[d] = low[d];
        }
    }
    out += "]}";
}

// {"t":"<tag>","v":
void OpenScalar(std::string& out, const char* tag) {
    out += "{\"t\":\"";
    out += tag;
    out += "\",\"v\":";
}

// Arrays are dispatched first, before VarType is read for the scalar kinds. Empty and null write
// their whole object and return. Every other scalar kind opens with OpenScalar, writes its value,
// and breaks to the closing brace. Kinds without a case, including automation objects, throw
// errInvalidParams.
void Encode(std::string& out, const Variant& v) {
    if (v.IsArray()) return EncodeArray(out, v);
    const TVarType type = v.VarType();
    switch (type) {
    case varEmpty:
        out += "{\"t\":\"empty\"}";
        return;
    case varNull:
        out += "{\"t\":\"null\"}";
        return;
    case varSmallint:
    case varInteger:
    case varInt64:
    case varByte:
    case varLongWord:
        OpenScalar(out, TagOf(type));
        // All five integer kinds are written through AsInt64 and take their tag from the table.
        WriteInteger(out, v.AsInt64());
        break;
    case varDouble:
        OpenScalar(out, "r8");
        WriteDouble(out, v.AsDouble());
        break;
    case varDate:
        OpenScalar(out, "date");
        // A date travels as its double value, so it uses the same NaN and infinity words as a
        // double.
        WriteDouble(out, v.AsDateTime().Val);
        break;
    case varCurrency:
        OpenScalar(out, "cy");
        // Currency travels as the integer that AsCurrencyScaled answers, and Variant::Currency
        // reads it back when decoding.
        WriteInteger(out, v.AsCurrencyScaled());
        break;
    case varBoolean:
        OpenScalar(out, "bool");
        out += v.AsBoolean() ? "true" : "false";
        break;
    case varString: {
        const std::string s = v.AsString();
        if (IsValidUtf8(s)) {
            OpenScalar(out, "str");
            WriteString(out, s);
        } else {
            out += "{\"b\":";
            WriteString(out, Base64Encode(s));
            out += ",\"t\":\"str\"";
        }
        break;
    }
    case varOleStr: {
        const std::u16string w = v.AsWideString();
        if (HasOnlyPairedSurrogates(w)) {
            OpenScalar(out, "wstr");
            WriteString(out, Utf16ToUtf8(w));
        } else {
            out += "{\"t\":\"wstr\",\"u\":[";
            for (size_t i = 0; i < w.size(); ++i) {
                if (i) out += ',';
                WriteInteger(out, static_cast<unsigned>(w[i]));
            }
            out += ']';
        }
        break;
    }
    case varDispatch:
        throw EWireError(errInvalidParams, "An automation object cannot travel over the wire");
    default:
        throw EWireError(errInvalidParams, "A variant of type " + VarTypeName(type) + " cannot travel");
    }
    // Closes the scalar object opened by OpenScalar, or by the base64 or code-unit forms.
    out += '}';
}

// ---- decoding ----

const json& Member(const json& j, const char* key) {
    // Throws through Bad when the key is missing. The reference it answers lives as long as j.
    auto it = j.find(key);
    if (it == j.end()) Bad(std::string("member \"") + key + "\" missing");
    return *it;
}

// The document keeps non-negative integers as unsigned and negative ones as signed, so both stored
// forms are range-checked against [lo, hi]. A float such as 1.0, a text, or an integer out of
// range goes to Bad. For example, 70000 read as an i2 fails against 32767.
int64_t IntegerIn(const json& j, int64_t lo, int64_t hi) {
    if (j.is_number_integer() && !j.is_number_unsigned()) {
        const auto n = j.get<int64_t>();
        if (n >= lo && n <= hi) return n;
    } else if (j.is_number_unsigned()) {
        const auto n = j.get<uint64_t>();
        // Testing n <= hi covers every unsigned value above INT64_MAX, so the cast back to int64_t
        // keeps its value. The hi >= 0 test rejects every n when the range is entirely negative.
        if (n <= static_cast<uint64_t>(hi) && hi >= 0 && static_cast<int64_t>(n) >= lo)
            return static_cast<int64_t>(n);
    }
    Bad("integer expected in " + std::to_string(lo) + ".." + std::to_string(hi));
}

// Any JSON number is taken, integers included. A text is taken only when it is one of the three
// words WriteDouble uses for values JSON cannot hold.
double DecodeDouble(const json& j) {
    if (j.is_number()) return j.get<double>();
    if (j.is_string()) {
        const auto& s = j.get_ref<const std::string&>();
        if (s == "NaN") return std::numeric_limits<double>::quiet_NaN();
        if (s == "Infinity") return std::numeric_limits<double>::infinity();
        if (s == "-Infinity") return -std::numeric_limits<double>::infinity();
    }
    Bad("number expected");
}

// Declared ahead for the recursion through DecodeArray.
Variant Decode(const json& j, int depth, Meter& meter);

Variant DecodeArray(const json& j, int depth, Meter& meter) {
    // The depth grows by one for each level of array nesting, and past kMaxNesting the message is
    // refused. The array's own slot is counted before anything inside it is built.
    if (depth >= kMaxNesting) Bad("arrays nested too deeply");
    meter.Decoded();
    const json& et = Member(j, "et");
    if (!et.is_string()) Bad("element type must be a text");
    const auto elemType = TypeOfTag(et.get_ref<const std::string&>());
    if (!elemType || *elemType == varEmpty || *elemType == varNull) Bad("unknown element type");
    const json& b = Member(j, "b");
    const json& elems = Member(j, "v");
    // Between one and eight dimensions are accepted, each a [low, high] pair of integers in the
    // 32-bit range.
    if (!b.is_array() || b.empty() || b.size() > 8) Bad("bounds must list 1 to 8 dimensions");
    if (!elems.is_array()) Bad("elements must be a list");
    std::vector<int> bounds;
    uint64_t total = 1;
    for (const auto& dim : b) {
        if (!dim.is_array() || dim.size() != 2) Bad("each dimension is [low, high]");
        const auto lo =
            IntegerIn(dim[0], std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max());
        const auto hi =
            IntegerIn(dim[1], std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max());
        // A high bound exactly one below the low bound means an empty dimension. Because lo is
        // 64-bit, lo - 1 cannot overflow even at INT32_MIN.
        if (hi < lo - 1) Bad("high bound below low bound");
        // The running product is compared with the element count after each dimension, so a count
        // that cannot match is refused before further dimensions are multiplied in. For example,
        // [[0,1],[0,2]] needs exactly 6 elements: total is 2, then 6.
        total *= static_cast<uint64_t>(hi - lo + 1);
        if (total > elems.size()) Bad("element count does not match the bounds");
        // The bounds are kept flattened as low, high, low, high, which is the form VarArrayCreate
        // takes.
        bounds.push_back(static_cast<int>(lo));
        bounds.push_back(static_cast<int>(hi));
    }
    if (total != elems.size()) Bad("element count does not match the bounds");
    Variant a;
    try {
        // A creation failure becomes a parameter error carrying the array code's own message.
        a = VarArrayCreate(std::span<const int>(bounds), *elemType);
    } catch (const Exception& e) {
        Bad(e.Message());
    }
    const size_t dims = bounds.size() / 2;
    std::vector<int> idx(dims);
    for (size_t d = 0; d < dims; ++d) idx[d] = bounds[2 * d];
    // Each element is decoded, and counted by the meter, one level deeper. It is stored in the
    // order EncodeArray writes, with the first index fastest. An element of the wrong kind for the
    // array is refused with PutElement's message.
    for (const auto& e : elems) {
        Variant value = Decode(e, depth + 1, meter);
        try {
            a.PutElement(idx, value);
        } catch (const Exception& ex) {
            Bad("element does not fit the array: " + ex.Message());
        }
        for (size_t d = 0; d < dims; ++d) {
            if (idx[d] < bounds[2 * d + 1]) {
                ++idx[d];
                break;
            }
            idx[d] = bounds[2 * d];
        }
    }
    return a;
}

// A Variant of the document, its memory counted.
Variant Decode(const json& j, int depth, Meter& meter) {
    // The "array" tag is handled before the table lookup, since the table does not contain it. A
    // scalar "variant" tag is refused here; it is accepted only as an element type.
    if (!j.is_object()) Bad("a variant is an object");
    const json& t = Member(j, "t");
    if (!t.is_string()) Bad("tag must be a text");
    const auto& tag = t.get_ref<const std::string&>();
    if (tag == "array") return DecodeArray(j, depth, meter);
    const auto type = TypeOfTag(tag);
    if (!type || *type == varVariant) Bad("unknown tag \"" + tag + "\"");
    // Texts count their bytes where they are read.
    if (*type != varString && *type != varOleStr) meter.Decoded();
    switch (*type) {
    case varEmpty:
        return Variant();
    case varNull:
        return Variant::Null();
    case varSmallint:
        // Each integer kind is range-checked to its own width before it is narrowed, so a u1 of
        // 256 is refused rather than wrapped.
        return Variant(static_cast<short>(IntegerIn(Member(j, "v"), INT16_MIN, INT16_MAX)));
    case varInteger:
        return Variant(static_cast<int>(IntegerIn(Member(j, "v"), INT32_MIN, INT32_MAX)));
    case varInt64:
        return Variant(static_cast<long long>(IntegerIn(Member(j, "v"), INT64_MIN, INT64_MAX)));
    case varByte:
        return Variant(static_cast<unsigned char>(IntegerIn(Member(j, "v"), 0, UINT8_MAX)));
    case varLongWord:
        return Variant(static_cast<unsigned>(IntegerIn(Member(j, "v"), 0, UINT32_MAX)));
    case varDouble:
        return Variant(DecodeDouble(Member(j, "v")));
    case varDate:
        return Variant(TDateTime(DecodeDouble(Member(j, "v"))));
    case varCurrency:
        return Variant::Currency(IntegerIn(Member(j, "v"), INT64_MIN, INT64_MAX));
    case varBoolean: {
        const json& b = Member(j, "v");
        if (!b.is_boolean()) Bad("boolean expected");
        return Variant(b.get<bool>());
    }
    case varString: {
        // When both "v" and "b" are present, "v" is used. A text is counted by its UTF-8 byte
        // length.
        if (auto it = j.find("v"); it != j.end() && it->is_string()) {
            meter.Decoded(it->get_ref<const std::string&>().size());
            return Variant(it->get<std::string>());
        }
        if (auto it = j.find("b"); it != j.end() && it->is_string()) {
            auto bytes = Base64Decode(it->get_ref<const std::string&>());
            if (!bytes) Bad("invalid base64 text");
            meter.Decoded(bytes->size());
            return Variant(std::move(*bytes));
        }
        Bad("text expected");
    }
    case varOleStr: {
        if (auto it = j.find("v"); it != j.end() && it->is_string()) {
            // UTF-8 text is converted to UTF-16 and counted at two bytes per code unit.
            std::u16string w = Utf8ToUtf16(it->get_ref<const std::string&>());
            meter.Decoded(2 * w.size());
            return Variant(std::move(w));
        }
        if (auto it = j.find("u"); it != j.end() && it->is_array()) {
            // The code-unit list is counted before it is built. Each entry must be an integer from
            // 0 to 0xFFFF, so a lone surrogate comes back exactly as it was written.
            meter.Decoded(2 * it->size());
            std::u16string w;
            w.reserve(it->size());
            for (const auto& u : *it) w.push_back(static_cast<char16_t>(IntegerIn(u, 0, 0xFFFF)));
            return Variant(std::move(w));
        }
        Bad("wide text expected");
    }
    default:
        Bad("unknown tag \"" + tag + "\"");
    }
}

// Parses without throwing and reports invalid text as errParse. The encoders use it only to
// normalise the id text they are given.
json ParseJson(std::string_view text) {
    json j = json::parse(text, nullptr, false);
    if (j.is_discarded()) throw EWireError(errParse, "The message is not valid JSON");
    return j;
}

// Builds a message's document from the reader's events, as the document reader would, refusing it as
// soon as it nests deeper than kMaxJsonDepth or what it built passes the meter's bound: nothing beyond
// the bounds is ever built.
class BoundedDocument {
public:
    // Handler for json::sax_parse. Each callback returns true to continue, while binary values and
    // parse errors return false, which makes sax_parse return false. The depth and memory limits
    // are enforced by throwing from Open and from the meter.
    BoundedDocument(json& root, Meter& meter) : FRoot(root), FMeter(meter) {}

    bool null() { return Put(nullptr, kJsonSlot); }
    bool boolean(bool b) { return Put(b, kJsonSlot); }
    bool number_integer(json::number_integer_t n) { return Put(n, kJsonSlot); }
    bool number_unsigned(json::number_unsigned_t n) { return Put(n, kJsonSlot); }
    bool number_float(json::number_float_t d, const json::string_t&) { return Put(d, kJsonSlot); }
    // A text is counted as its slot, its storage and its bytes before it is moved into the
    // document.
    bool string(json::string_t& s) {
        const size_t cost = kJsonSlot + kJsonText + s.size();
        return Put(std::move(s), cost);
    }
    bool binary(json::binary_t&) { return false; } // not in JSON text
    bool start_object(std::size_t) { return Open(json::value_t::object, kJsonObject); }
    bool start_array(std::size_t) { return Open(json::value_t::array, kJsonList); }
    bool end_object() { return Close(); }
    bool end_array() { return Close(); }
    // The member name is counted and kept until the value that follows it is placed.
    bool key(json::string_t& k) {
        FMeter.Use(kJsonMember + k.size());
        FKey = std::move(k);
        return true;
    }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) { return false; }

private:
    // Puts a value under the innermost open container, or makes it the root when none is open. The
    // pointer returned for a list element stays valid while it is open: the list can grow, and so
    // move its elements, only after that element has been closed. Object members are nodes that do
    // not move.
    template <class Value> json* Place(Value&& v) {
        if (FOpen.empty()) {
            FRoot = json(std::forward<Value>(v));
            return &FRoot;
        }
        json& parent = *FOpen.back();
        if (parent.is_array()) {
            auto& list = parent.get_ref<json::array_t&>();
            list.emplace_back(std::forward<Value>(v));
            return &list.back();
        }
        json& member = parent[FKey]; // a name given twice: the last value counts
        member = json(std::forward<Value>(v));
        return &member;
    }
    // The cost is counted before the value is placed, so a message over its bound is refused
    // before the value that would pass it is built.
    template <class Value> bool Put(Value&& v, size_t cost) {
        FMeter.Use(cost);
        Place(std::forward<Value>(v));
        return true;
    }
    // The open-container count is the nesting depth. A container is refused before it is built
    // once kMaxJsonDepth containers are already open.
    bool Open(json::value_t kind, size_t cost) {
        if (FOpen.size() >= static_cast<size_t>(kMaxJsonDepth))
            throw EWireError(errInvalidRequest,
                             "The message nests deeper than " + std::to_string(kMaxJsonDepth) + " levels");
        FMeter.Use(kJsonSlot + cost);
        FOpen.push_back(Place(json(kind)));
        return true;
    }
    // The parser calls end_object and end_array only after a matching start, so there is always a
    // container to pop.
    bool Close() {
        FOpen.pop_back();
        return true;
    }

    json& FRoot;
    Meter& FMeter;
    std::vector<json*> FOpen; // the lists and objects not closed yet, innermost last
    // Name of the latest key, read by Place when the innermost container is an object.
    std::string FKey;
};

// Zeroes the meter's use, because the fast reader may already have counted part of the same text.
// The grant already taken is kept and used up first.
json ParseMessage(std::string_view text, Meter& meter) {
    meter.Restart();
    json j;
    BoundedDocument document(j, meter);
    if (!json::sax_parse(text, &document)) throw EWireError(errParse, "The message is not valid JSON");
    return j;
}

// The compact form, non-ASCII left as it is, and members in the document's order, which is sorted
// by name.
std::string Dump(const json& j) {
    // Every text put into the document was checked to be valid UTF-8, so strict dumping cannot fail;
    // replacing keeps it so should a future change forget a check.
    return j.dump(-1, ' ', false, json::error_handler_t::replace);
}

// Kinds other than property get and property put are written as "call".
const char* KindName(DispatchKind k) {
    switch (k) {
    case DispatchKind::PropertyGet:
        return "get";
    case DispatchKind::PropertyPut:
        return "put";
    default:
        return "call";
    }
}

// Any text as JSON, through the document writer: names and messages are not checked for UTF-8 as
// Variant texts are, and it replaces what is not.
std::string TextJson(const std::string& s) {
    // Quotes and escapes any text through the document writer, replacing invalid UTF-8 so that the
    // dump cannot fail.
    return json(s).dump(-1, ' ', false, json::error_handler_t::replace);
}

// The id's own JSON text in compact form: the integer 7 gives "7", and the text a gives "\"a\""
// with its quotes.
std::string IdText(const json& id) {
    return id.dump(-1, ' ', false, json::error_handler_t::replace);
}

// ---- the fast reader ----

// Messages are read straight into Variants when they are plain: members that a Variant needs before its
// value come first (as this writer puts them), no duplicate names, no escaped surrogates, numbers that
// fit. Anything else, valid or not, is left to the document reader (Fallback): its answer, or its
// error, is the one that counts, so both readers agree on every input.
struct Fallback {};

// A cursor over the message text. Each reading method moves FP past what it took and throws
// Fallback at anything it does not read itself. The meter is only passed on to the counting done
// in Decode.
class FastReader {
public:
    FastReader(std::string_view text, Meter& meter)
        : FP(text.data()), FEnd(text.data() + text.size()), FMeter(meter) {}

    // Skips the four JSON whitespace characters only.
    void Ws() {
        while (FP < FEnd && (*FP == ' ' || *FP == '\t' || *FP == '\n' || *FP == '\r')) ++FP;
    }
    // Looks at the next character after whitespace without taking it.
    bool Peek(char c) {
        Ws();
        return FP < FEnd && *FP == c;
    }
    void Expect(char c) {
        if (!Peek(c)) throw Fallback{};
        ++FP;
    }
    // After a member or an element: true when another follows, false at the closing bracket.
    bool Next(char close) {
        // A comma is taken and answers true; anything other than the closing bracket throws
        // Fallback.
        if (Peek(',')) {
            ++FP;
            return true;
        }
        Expect(close);
        return false;
    }
    // Only whitespace may follow the message's value.
    void End() {
        Ws();
        if (FP != FEnd) throw Fallback{};
    }

    // Copies plain runs in one append and decodes escapes. Raw control characters, unknown escapes
    // and escaped surrogates fall back, so the document reader decides on those and pairs
    // surrogates. The result is then checked as strict UTF-8, so raw invalid bytes fall back too.
    std::string String() {
        Expect('"');
        std::string out;
        const char* run = FP;
        for (;;) {
            if (FP >= FEnd) throw Fallback{};
            const auto c = static_cast<unsigned char>(*FP);
            if (c == '"') break;
            if (c < 0x20) throw Fallback{};
            if (c != '\\') {
                ++FP;
                continue;
            }
            out.append(run, FP);
            if (++FP >= FEnd) throw Fallback{};
            switch (*FP++) {
            case '"':
                out += '"';
                break;
            case '\\':
                out += '\\';
                break;
            case '/':
                out += '/';
                break;
            case 'b':
                out += '\b';
                break;
            case 'f':
                out += '\f';
                break;
            case 'n':
                out += '\n';
                break;
            case 'r':
                out += '\r';
                break;
            case 't':
                out += '\t';
                break;
            case 'u': {
                if (FEnd - FP < 4) throw Fallback{};
                unsigned cp = 0;
                const auto r = std::from_chars(FP, FP + 4, cp, 16);
                if (r.ptr != FP + 4 || (cp >= 0xD800 && cp <= 0xDFFF)) throw Fallback{};
                FP += 4;
                AppendUtf8(static_cast<char32_t>(cp), out);
                break;
            }
            default:
                throw Fallback{};
            }
            run = FP;
        }
        out.append(run, FP);
        ++FP;
        if (!IsValidUtf8(out)) throw Fallback{};
        return out;
    }

    // Kind tells which member holds the value, matching the document's split into signed, unsigned
    // and float numbers.
    struct Number {
        enum { Signed, Unsigned, Float } Kind;
        int64_t I = 0;
        uint64_t U = 0;
        double D = 0;
    };
    // Follows JSON's number grammar: an optional minus, then a single 0 or a run of digits, then
    // an optional fraction and exponent. Either the fraction or the exponent makes the number
    // Float. A leading zero such as 01 reads only the 0, and the 1 left over makes the next Expect
    // fall back.
    Number Num() {
        Ws();
        const char* start = FP;
        if (FP < FEnd && *FP == '-') ++FP;
        if (FP < FEnd && *FP == '0')
            ++FP;
        else if (!Digits())
            throw Fallback{};
        bool isFloat = false;
        if (FP < FEnd && *FP == '.') {
            ++FP;
            if (!Digits()) throw Fallback{};
            isFloat = true;
        }
        if (FP < FEnd && (*FP == 'e' || *FP == 'E')) {
            ++FP;
            if (FP < FEnd && (*FP == '+' || *FP == '-')) ++FP;
            if (!Digits()) throw Fallback{};
            isFloat = true;
        }
        Number n;
        std::from_chars_result r;
        // Floats that overflow, integers outside their 64-bit type, or any reading that does not
        // take the whole number fall back. Negative integers are read as Signed, and all others as
        // Unsigned.
        if (isFloat) {
            n.Kind = Number::Float;
            r = std::from_chars(start, FP, n.D);
            if (r.ec == std::errc() && !std::isfinite(n.D)) throw Fallback{};
        } else if (*start == '-') {
            n.Kind = Number::Signed;
            r = std::from_chars(start, FP, n.I);
        } else {
            n.Kind = Number::Unsigned;
            r = std::from_chars(start, FP, n.U);
        }
        if (r.ec != std::errc() || r.ptr != FP) throw Fallback{};
        return n;
    }
    // Takes the same integers as IntegerIn. Anything else falls back, so the document reader
    // reports the error.
    int64_t Integer(int64_t lo, int64_t hi) {
        const Number n = Num();
        if (n.Kind == Number::Signed && n.I >= lo && n.I <= hi) return n.I;
        if (n.Kind == Number::Unsigned && hi >= 0 && n.U <= static_cast<uint64_t>(hi) &&
            static_cast<int64_t>(n.U) >= lo)
            return static_cast<int64_t>(n.U);
        throw Fallback{};
    }
    // A quoted value must be one of the three words WriteDouble writes. An integer of either sign
    // is converted to double.
    double Double() {
        if (Peek('"')) {
            const std::string s = String();
            if (s == "NaN") return std::numeric_limits<double>::quiet_NaN();
            if (s == "Infinity") return std::numeric_limits<double>::infinity();
            if (s == "-Infinity") return -std::numeric_limits<double>::infinity();
            throw Fallback{};
        }
        const Number n = Num();
        return n.Kind == Number::Float ? n.D : n.Kind == Number::Signed ? double(n.I) : double(n.U);
    }
    // Matches the word at the cursor without testing what follows. Text such as truex then fails
    // at the next Expect.
    bool Literal(std::string_view word) {
        Ws();
        if (static_cast<size_t>(FEnd - FP) < word.size() || std::string_view(FP, word.size()) != word)
            return false;
        FP += word.size();
        return true;
    }
    bool Boolean() {
        if (Literal("true")) return true;
        if (Literal("false")) return false;
        throw Fallback{};
    }

    // Reads past a scalar value, checking it. Lists and objects where none is expected are left to
    // the document reader, which bounds their nesting.
    void Skip() {
        // An empty input or a list or object here falls back; texts, the three literals and
        // numbers are read and checked.
        Ws();
        if (FP >= FEnd) throw Fallback{};
        switch (*FP) {
        case '"':
            String();
            return;
        case '[':
        case '{':
            throw Fallback{};
        default:
            if (Literal("true") || Literal("false") || Literal("null")) return;
            Num();
        }
    }

    Variant Decode(int depth);
    // The JSON text of an id: a text, an integer or null.
    std::string IdJson() {
        // A text is unescaped by String and escaped again by WriteString. A float id falls back,
        // so the document reader refuses it.
        if (Peek('"')) {
            std::string out;
            WriteString(out, String());
            return out;
        }
        if (Literal("null")) return "null";
        const Number n = Num();
        if (n.Kind == Number::Float) throw Fallback{};
        return n.Kind == Number::Signed ? std::to_string(n.I) : std::to_string(n.U);
    }

private:
    // Answers true when at least one digit was taken.
    bool Digits() {
        const char* start = FP;
        while (FP < FEnd && *FP >= '0' && *FP <= '9') ++FP;
        return FP != start;
    }

    const char* FP;
    const char* FEnd;
    Meter& FMeter;
};

// Reads one Variant object with its members in any order, except that "v" must come after "t".
// Duplicate members, an empty object and anything not understood fall back. Unknown members are
// skipped. "b" is a bounds list or a base64 text depending on whether a text follows.
Variant FastReader::Decode(int depth) {
    Expect('{');
    std::optional<std::string> tag, et, base64;
    std::optional<std::vector<int>> bounds;
    std::optional<Variant> value;
    std::optional<std::vector<Variant>> elems;
    std::optional<std::u16string> units;
    std::optional<TVarType> type;
    size_t textBytes = 0; // of the value's text
    if (Peek('}')) throw Fallback{};
    do {
        const std::string keyText = String();
        const std::string_view key = keyText;
        Expect(':');
        if (key == "t") {
            // The tag must be a text. A scalar tag is resolved at once so that "v" can be read as
            // its kind. For arrays, type stays empty, and the depth check runs here as
            // DecodeArray's does.
            if (tag || !Peek('"')) throw Fallback{};
            tag = String();
            if (std::string_view(*tag) == "array") {
                if (depth >= kMaxNesting) throw Fallback{};
            } else {
                type = TypeOfTag(*tag);
                if (!type || *type == varVariant) throw Fallback{};
            }
        } else if (key == "et") {
            if (et || !Peek('"')) throw Fallback{};
            et = String();
        } else if (key == "b") {
            if (bounds || base64) throw Fallback{};
            if (Peek('"')) {
                base64 = String();
            } else {
                // Bounds are read flattened as low, high pairs, each within the 32-bit range.
                bounds.emplace();
                Expect('[');
                do {
                    Expect('[');
                    bounds->push_back(static_cast<int>(Integer(INT32_MIN, INT32_MAX)));
                    Expect(',');
                    bounds->push_back(static_cast<int>(Integer(INT32_MIN, INT32_MAX)));
                    Expect(']');
                } while (Next(']'));
            }
        } else if (key == "v") {
            if (!tag || value || elems) throw Fallback{};
            // Array elements are decoded one level deeper. The continue jumps to the loop's
            // Next('}') test, like the breaks below.
            if (!type) { // an array
                elems.emplace();
                Expect('[');
                if (Peek(']'))
                    ++FP;
                else
                    do elems->push_back(Decode(depth + 1));
                    while (Next(']'));
                continue;
            }
            switch (*type) {
            case varEmpty:
            case varNull:
                // For empty and null, any scalar under "v" is read past. value.emplace only
                // records that "v" was seen.
                Skip();
                value.emplace();
                break;
            case varSmallint:
                value = Variant(static_cast<short>(Integer(INT16_MIN, INT16_MAX)));
                break;
            case varInteger:
                value = Variant(static_cast<int>(Integer(INT32_MIN, INT32_MAX)));
                break;
            case varInt64:
                value = Variant(static_cast<long long>(Integer(INT64_MIN, INT64_MAX)));
                break;
            case varByte:
                value = Variant(static_cast<unsigned char>(Integer(0, UINT8_MAX)));
                break;
            case varLongWord:
                value = Variant(static_cast<unsigned>(Integer(0, UINT32_MAX)));
                break;
            case varDouble:
                value = Variant(Double());
                break;
            case varDate:
                value = Variant(TDateTime(Double()));
                break;
            case varCurrency:
                value = Variant::Currency(Integer(INT64_MIN, INT64_MAX));
                break;
            case varBoolean:
                value = Variant(Boolean());
                break;
            case varString: {
                std::string text = String();
                textBytes = text.size();
                value = Variant(std::move(text));
                break;
            }
            case varOleStr: {
                std::u16string text = Utf8ToUtf16(String());
                textBytes = 2 * text.size();
                value = Variant(std::move(text));
                break;
            }
            default:
                throw Fallback{};
            }
        } else if (key == "u") {
            if (units) throw Fallback{};
            units.emplace();
            Expect('[');
            if (Peek(']'))
                ++FP;
            else
                do units->push_back(static_cast<char16_t>(Integer(0, 0xFFFF)));
                while (Next(']'));
        } else {
            Skip();
        }
    } while (Next('}'));
    if (!tag) throw Fallback{};
    if (!type) { // an array, checked as DecodeArray does
        // Bounds hold two entries per dimension, so 16 is DecodeArray's limit of eight dimensions.
        if (!et || !bounds || !elems || bounds->empty() || bounds->size() > 16) throw Fallback{};
        const auto elemType = TypeOfTag(*et);
        if (!elemType || *elemType == varEmpty || *elemType == varNull) throw Fallback{};
        uint64_t total = 1;
        for (size_t d = 0; d < bounds->size(); d += 2) {
            const int64_t lo = (*bounds)[d], hi = (*bounds)[d + 1];
            if (hi < lo - 1) throw Fallback{};
            total *= static_cast<uint64_t>(hi - lo + 1);
            if (total > elems->size()) throw Fallback{};
        }
        if (total != elems->size()) throw Fallback{};
        FMeter.Decoded();
        Variant a;
        try {
            a = VarArrayCreate(std::span<const int>(*bounds), *elemType);
            const size_t dims = bounds->size() / 2;
            std::vector<int> idx(dims);
            for (size_t d = 0; d < dims; ++d) idx[d] = (*bounds)[2 * d];
            for (const auto& e : *elems) {
                a.PutElement(idx, e);
                for (size_t d = 0; d < dims; ++d) {
                    if (idx[d] < (*bounds)[2 * d + 1]) {
                        ++idx[d];
                        break;
                    }
                    idx[d] = (*bounds)[2 * d];
                }
            }
        } catch (const Exception&) {
            throw Fallback{};
        }
        return a;
    }
    // As in Decode, "v" is used before "b" or "u".
    if (!value && *type == varString && base64) {
        auto bytes = Base64Decode(*base64);
        if (!bytes) throw Fallback{};
        textBytes = bytes->size();
        value = Variant(std::move(*bytes));
    } else if (!value && *type == varOleStr && units) {
        textBytes = 2 * units->size();
        value = Variant(std::move(*units));
    }
    // Each non-array value is counted once, with the bytes of its text.
    FMeter.Decoded(textBytes);
    switch (*type) {
    case varEmpty:
        return Variant();
    case varNull:
        return Variant::Null();
    // Every kind except empty and null needs its "v", or its "b" or "u" form; without one it falls
    // back.
    default:
        if (!value) throw Fallback{};
        return std::move(*value);
    }
}

// Any Fallback, or any Exception raised while reading, answers nullopt so the caller reads the
// text again through the document.
std::optional<Variant> FastVariant(std::string_view text, Meter& meter) {
    try {
        FastReader r(text, meter);
        Variant v = r.Decode(0);
        r.End();
        return v;
    } catch (const Fallback&) {
    } catch (const Exception&) {
    }
    return std::nullopt;
}

// The members every message has: "id" (once) and "jsonrpc" (once, "2.0").
struct Envelope {
    // Set once "id" has been read.
    bool Id = false;
    // Set once "jsonrpc" has been read as "2.0".
    bool Version = false;
};
// Other means the member is not part of the envelope. Read means it was taken. Bad means the fast
// path declines the message.
enum class EnvelopeMember { Other, Read, Bad };

EnvelopeMember ReadEnvelopeMember(FastReader& r, std::string_view key, Envelope& envelope,
                                  std::string& idJson) {
    // A second id declines the message; the id's JSON text goes to idJson.
    if (key == "id") {
        if (envelope.Id) return EnvelopeMember::Bad;
        envelope.Id = true;
        idJson = r.IdJson();
        return EnvelopeMember::Read;
    }
    if (key == "jsonrpc") {
        // The version must be the text "2.0" and must appear once.
        if (envelope.Version || !r.Peek('"') || r.String() != "2.0") return EnvelopeMember::Bad;
        envelope.Version = true;
        return EnvelopeMember::Read;
    }
    return EnvelopeMember::Other;
}

// Reads an object member by member: Member(key) reads the value after the ':' and answers false when
// the object is not one the fast path takes.
template <class MemberReader> bool ReadMembers(FastReader& r, MemberReader&& Member) {
    // An empty object is read and answers true.
    r.Expect('{');
    if (r.Peek('}')) {
        r.Expect('}');
        return true;
    }
    do {
        const std::string key = r.String();
        r.Expect(':');
        if (!Member(std::string_view(key))) return false;
    } while (r.Next('}'));
    return true;
}

// A JSON array of elements each read by Element().
template <class ElementReader> void ReadElements(FastReader& r, ElementReader&& Element) {
    // An empty list is read without calling Element.
    r.Expect('[');
    if (r.Peek(']')) {
        r.Expect(']');
        return;
    }
    do Element();
    while (r.Next(']'));
}

// Reads a request whose method is a non-empty text and whose params is an object with kind, args
// and codePage. Unknown members are skipped, and a codePage that is not a text is skipped too. A
// duplicate or unreadable member, or a missing version or method, answers nullopt so DecodeRequest
// reads the message again and reports the error.
std::optional<CallRequest> FastRequest(std::string_view text, Meter& meter) {
    try {
        FastReader r(text, meter);
        CallRequest out;
        Envelope envelope;
        bool method = false, params = false;
        const bool read = ReadMembers(r, [&](std::string_view key) {
            if (const EnvelopeMember e = ReadEnvelopeMember(r, key, envelope, out.IdJson);
                e != EnvelopeMember::Other)
                return e == EnvelopeMember::Read;
            if (key == "method") {
                if (method || !r.Peek('"')) return false;
                method = true;
                out.Method = r.String();
                return !out.Method.empty();
            }
            if (key != "params") {
                r.Skip();
                return true;
            }
            if (params) return false;
            params = true;
            bool kind = false, args = false;
            return ReadMembers(r, [&](std::string_view member) {
                if (member == "kind") {
                    if (kind || !r.Peek('"')) return false;
                    kind = true;
                    const std::string k = r.String();
                    if (k == "call")
                        out.Kind = DispatchKind::Method;
                    else if (k == "get")
                        out.Kind = DispatchKind::PropertyGet;
                    else if (k == "put")
                        out.Kind = DispatchKind::PropertyPut;
                    else
                        return false;
                } else if (member == "args") {
                    if (args) return false;
                    args = true;
                    // Each argument is decoded at depth zero.
                    ReadElements(r, [&] { out.Args.push_back(r.Decode(0)); });
                } else if (member == "codePage" && r.Peek('"')) {
                    out.CodePage = r.String();
                } else {
                    r.Skip();
                }
                return true;
            });
        });
        if (!read) return std::nullopt;
        r.End();
        if (!envelope.Version || !method) return std::nullopt;
        return out;
    } catch (const Fallback&) {
    } catch (const Exception&) {
    }
    return std::nullopt;
}

// Reads only successful answers: an envelope and a result object holding "value" and optionally
// "byref". Unknown members of the result are skipped.
std::optional<CallResponse> FastResponse(std::string_view text, Meter& meter) {
    try {
        FastReader r(text, meter);
        CallResponse out;
        Envelope envelope;
        bool result = false;
        const bool read = ReadMembers(r, [&](std::string_view key) {
            if (const EnvelopeMember e = ReadEnvelopeMember(r, key, envelope, out.IdJson);
                e != EnvelopeMember::Other)
                return e == EnvelopeMember::Read;
            // "error" and the unexpected: the document reader decides.
            if (key != "result" || result) return false;
            bool value = false, byref = false;
            const bool members = ReadMembers(r, [&](std::string_view member) {
                if (member == "value") {
                    if (value) return false;
                    value = true;
                    out.Value = r.Decode(0);
                } else if (member == "byref") {
                    if (byref) return false;
                    byref = true;
                    ReadElements(r, [&] {
                        r.Expect('[');
                        // Each byref entry is [index, value], with the index from 0 to INT32_MAX,
                        // as DecodeResponse requires.
                        const auto index = r.Integer(0, std::numeric_limits<int32_t>::max());
                        r.Expect(',');
                        out.ByRef.emplace_back(static_cast<size_t>(index), r.Decode(0));
                        r.Expect(']');
                    });
                } else {
                    r.Skip();
                }
                return true;
            });
            // A result without "value" declines the message.
            result = members && value;
            return result;
        });
        if (!read) return std::nullopt;
        r.End();
        if (!envelope.Version || !result) return std::nullopt;
        return out;
    } catch (const Fallback&) {
    } catch (const Exception&) {
    }
    return std::nullopt;
}

} // namespace

// The fixed encoding of one Variant; see Encode for its forms.
std::string EncodeVariant(const Variant& v) {
    std::string out;
    Encode(out, v);
    return out;
}

// For everything except a wide text that is not an array, this encodes and measures the result. A
// wide text is measured from its code units without building UTF-8.
size_t EncodedSize(const Variant& v) {
    if (v.IsArray() || v.VarType() != varOleStr) return EncodeVariant(v).size();
    const std::u16string w = v.AsWideString();
    if (!HasOnlyPairedSurrogates(w)) {
        // {"t":"wstr","u":[n,n,...]}: each code unit in decimal
        size_t n = std::string_view(R"({"t":"wstr","u":[]})").size() + (w.empty() ? 0 : w.size() - 1);
        for (const char16_t c : w) n += c < 10 ? 1 : c < 100 ? 2 : c < 1000 ? 3 : c < 10000 ? 4 : 5;
        return n;
    }
    // {"t":"wstr","v":"..."}: the text in UTF-8, escaped as WriteString escapes it
    size_t n = std::string_view(R"({"t":"wstr","v":""})").size();
    for (size_t i = 0; i < w.size(); ++i) {
        const char16_t c = w[i];
        if (c == '"' || c == '\\' || c == '\b' || c == '\f' || c == '\n' || c == '\r' || c == '\t')
            n += 2;
        else if (c < 0x20)
            n += 6;
        else if (c < 0x80)
            n += 1;
        else if (c < 0x800)
            n += 2;
        else if (c >= 0xD800 && c <= 0xDBFF) {
            n += 4; // with its low half
            ++i;
        } else
            n += 3;
    }
    return n;
}

Variant DecodeVariant(std::string_view text, const DecodeLimits& limits) {
    // One meter covers the fast attempt and the document pass.
    Meter meter(limits, text.size());
    if (auto v = FastVariant(text, meter)) return std::move(*v);
    const json j = ParseMessage(text, meter);
    return Decode(j, 0, meter);
}

std::string EncodeRequest(const CallRequest& r) {
    // The id is written only when IdJson is not empty. It is parsed and dumped again, so it is
    // written in compact form, and text that is not valid JSON throws errParse.
    std::string out = "{";
    if (!r.IdJson.empty()) {
        out += "\"id\":";
        out += Dump(ParseJson(r.IdJson));
        out += ',';
    }
    out += "\"jsonrpc\":\"2.0\",\"method\":";
    out += TextJson(r.Method);
    out += ",\"params\":{\"args\":[";
    for (size_t i = 0; i < r.Args.size(); ++i) {
        if (i) out += ',';
        Encode(out, r.Args[i]);
    }
    out += "],\"kind\":\"";
    out += KindName(r.Kind);
    out += '"';
    if (!r.CodePage.empty()) {
        out += ",\"codePage\":";
        out += TextJson(r.CodePage);
    }
    out += "}}";
    return out;
}

// Messages the fast reader declines are parsed as a document and checked step by step. Each check
// reports the error the protocol gives it. Once the id is known, errors carry it, or "null" when
// it is absent.
CallRequest DecodeRequest(std::string_view text, const DecodeLimits& limits) {
    Meter meter(limits, text.size());
    if (auto r = FastRequest(text, meter)) return std::move(*r);
    const json j = ParseMessage(text, meter);
    if (j.is_array()) throw EWireError(errInvalidRequest, "Batches are not supported");
    if (!j.is_object()) throw EWireError(errInvalidRequest, "A request is a JSON object");
    CallRequest r;
    if (auto it = j.find("id"); it != j.end()) {
        // A float, list or object id is refused.
        if (!it->is_number_integer() && !it->is_string() && !it->is_null())
            throw EWireError(errInvalidRequest, "The id must be an integer or a text");
        r.IdJson = IdText(*it);
    }
    const std::string id = r.IdJson.empty() ? "null" : r.IdJson;
    if (auto it = j.find("jsonrpc"); it == j.end() || *it != "2.0")
        throw EWireError(errInvalidRequest, "Not a JSON-RPC 2.0 request", id);
    auto m = j.find("method");
    if (m == j.end() || !m->is_string() || m->get_ref<const std::string&>().empty())
        throw EWireError(errInvalidRequest, "The method must be a non-empty text", id);
    r.Method = m->get<std::string>();
    auto p = j.find("params");
    // Without params, the request keeps its default kind and no arguments.
    if (p == j.end()) return r;
    if (!p->is_object()) throw EWireError(errInvalidParams, "params must be an object", id);
    if (auto k = p->find("kind"); k != p->end()) {
        if (*k == "call")
            r.Kind = DispatchKind::Method;
        else if (*k == "get")
            r.Kind = DispatchKind::PropertyGet;
        else if (*k == "put")
            r.Kind = DispatchKind::PropertyPut;
        else
            throw EWireError(errInvalidParams, "kind must be \"call\", \"get\" or \"put\"", id);
    }
    // A codePage that is not a text is ignored.
    if (auto c = p->find("codePage"); c != p->end() && c->is_string()) r.CodePage = c->get<std::string>();
    if (auto a = p->find("args"); a != p->end()) {
        if (!a->is_array()) throw EWireError(errInvalidParams, "args must be a list", id);
        r.Args.reserve(a->size());
        try {
            for (const auto& e : *a) r.Args.push_back(Decode(e, 0, meter));
        } catch (const EWireError& e) {
            throw EWireError(e.Code(), e.Message(), id);
        }
    }
    return r;
}

// A failed answer is written as an error. Otherwise byref comes before value in name order. IdJson
// must be valid JSON text, since ParseJson throws otherwise.
std::string EncodeResponse(const CallResponse& r) {
    if (!r.Ok) return EncodeError(r.IdJson, r.ErrorCode, r.ErrorMessage, r.ErrorClass);
    std::string out = "{\"id\":";
    out += Dump(ParseJson(r.IdJson));
    out += ",\"jsonrpc\":\"2.0\",\"result\":{";
    if (!r.ByRef.empty()) {
        out += "\"byref\":[";
        for (size_t i = 0; i < r.ByRef.size(); ++i) {
            if (i) out += ',';
            out += '[';
            WriteInteger(out, static_cast<int64_t>(r.ByRef[i].first));
            out += ',';
            Encode(out, r.ByRef[i].second);
            out += ']';
        }
        out += "],";
    }
    out += "\"value\":";
    Encode(out, r.Value);
    out += "}}";
    return out;
}

std::string EncodeError(const std::string& idJson, int code, const std::string& message,
                        const std::string& errorClass, int32_t status) {
    // An id that does not parse is written as null. A message that is not valid UTF-8 is replaced
    // by a fixed text. A class is kept only when it is non-empty and valid UTF-8. The "data"
    // member appears only when it holds a class or a status.
    json id = json::parse(idJson, nullptr, false);
    if (id.is_discarded()) id = nullptr;
    json error{{"code", code},
               {"message", IsValidUtf8(message) ? message : std::string("(unreadable message)")}};
    json data = json::object();
    if (!errorClass.empty() && IsValidUtf8(errorClass)) data["class"] = errorClass;
    if (status != 0) data["status"] = status;
    if (!data.empty()) error["data"] = std::move(data);
    return Dump(json{{"jsonrpc", "2.0"}, {"id", std::move(id)}, {"error", std::move(error)}});
}

// Maps the dispatch statuses for unknown names and for bad counts or types to their protocol
// codes; every other status is an application error.
int ErrorCodeOf(int32_t status) {
    switch (status) {
    case hr::DISP_E_UNKNOWNNAME:
    case hr::DISP_E_MEMBERNOTFOUND:
        return errMethodNotFound;
    case hr::DISP_E_BADPARAMCOUNT:
    case hr::DISP_E_TYPEMISMATCH:
        return errInvalidParams;
    default:
        return errApplication;
    }
}

void RaiseCallError(const CallResponse& r) {
    // A recorded status raises a system error with that status. Otherwise the message and class
    // raise an automation exception.
    if (r.ErrorStatus != 0) throw EOleSysError(r.ErrorMessage, r.ErrorStatus);
    throw EOleException(r.ErrorMessage, r.ErrorClass);
}

// Checks the envelope, then reads either the error or the result. An error answer returns with Ok
// false and reads no result. In its data, class is used only when it is a text, and status only
// when it is an integer within the 32-bit range.
CallResponse DecodeResponse(std::string_view text, const DecodeLimits& limits) {
    Meter meter(limits, text.size());
    if (auto r = FastResponse(text, meter)) return std::move(*r);
    const json j = ParseMessage(text, meter);
    if (!j.is_object() || j.value("jsonrpc", json()) != "2.0")
        throw EWireError(errInvalidRequest, "Not a JSON-RPC 2.0 answer");
    CallResponse r;
    if (auto it = j.find("id"); it != j.end()) r.IdJson = IdText(*it);
    if (auto e = j.find("error"); e != j.end()) {
        if (!e->is_object()) throw EWireError(errInvalidRequest, "error must be an object");
        r.Ok = false;
        const json& code = Member(*e, "code");
        const json& message = Member(*e, "message");
        if (!code.is_number_integer() || !message.is_string())
            throw EWireError(errInvalidRequest, "error needs an integer code and a text message");
        r.ErrorCode = code.get<int>();
        r.ErrorMessage = message.get<std::string>();
        if (auto d = e->find("data"); d != e->end() && d->is_object()) {
            if (auto c = d->find("class"); c != d->end() && c->is_string())
                r.ErrorClass = c->get<std::string>();
            if (auto st = d->find("status"); st != d->end() && st->is_number_integer()) {
                const auto v = st->get<int64_t>();
                if (v >= std::numeric_limits<int32_t>::min() && v <= std::numeric_limits<int32_t>::max())
                    r.ErrorStatus = static_cast<int32_t>(v);
            }
        }
        return r;
    }
    auto res = j.find("result");
    if (res == j.end() || !res->is_object()) throw EWireError(errInvalidRequest, "The answer has no result");
    // The result must hold a "value". A byref list is optional, with each entry an [index, value]
    // pair whose index is 0 to INT32_MAX.
    r.Value = Decode(Member(*res, "value"), 0, meter);
    if (auto b = res->find("byref"); b != res->end()) {
        if (!b->is_array()) Bad("byref must be a list");
        for (const auto& pair : *b) {
            if (!pair.is_array() || pair.size() != 2) Bad("each byref entry is [index, value]");
            const auto index = IntegerIn(pair[0], 0, std::numeric_limits<int32_t>::max());
            r.ByRef.emplace_back(static_cast<size_t>(index), Decode(pair[1], 0, meter));
        }
    }
    return r;
}

// Pairs each index with its new value wherever after differs from before by Identical, or lies
// beyond before's length. Positions found only in before are not reported. For example, before
// [1,2] and after [1,3,4] give (1,3) and (2,4).
std::vector<std::pair<size_t, Variant>> ChangedArguments(const std::vector<Variant>& before,
                                                         const std::vector<Variant>& after) {
    std::vector<std::pair<size_t, Variant>> changed;
    for (size_t i = 0; i < after.size(); ++i)
        if (i >= before.size() || !before[i].Identical(after[i])) changed.emplace_back(i, after[i]);
    return changed;
}

} // namespace rt::wire
