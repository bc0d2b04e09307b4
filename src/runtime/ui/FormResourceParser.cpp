/*
 * Turns form-resource text into a TResObject tree and offers small helpers around that tree.
 * TLexer reads the text once and yields tokens that carry their line number. It decodes quoted
 * strings and #codes into UTF-8, reads numbers, hex blocks in braces and one-character symbols.
 * TParser keeps one token of lookahead and builds objects, properties and values by recursive
 * descent, with nesting capped at kMaxDepth. Every syntax error goes through TLexer::Error as an
 * EFormResourceError carrying the file and line. ResourceClassName reads only the header tokens,
 * DescribeValue renders a value for messages, and BinaryValueText writes bytes back in the brace
 * syntax.
 */
#include "ui/FormResourceParser.h"

#include "core/SysUtils.h"
#include "core/Utf8.h"

#include <charconv>
#include <cstdio>

namespace rt {

// The base message is built from file before file is moved into FFile; the base is initialized
// before the members, so this order holds. With a property the message reads like "F.dfm(12):
// Error reading Caption: <message>", and without one like "F.dfm(12): <message>".
EFormResourceError::EFormResourceError(std::string file, int line, std::string property,
                                       const std::string& message)
    : EReadError(file + "(" + std::to_string(line) +
                 "): " + (property.empty() ? message : "Error reading " + property + ": " + message)),
      FFile(std::move(file)), FLine(line), FProperty(std::move(property)), FReason(message) {}

namespace {

// Shared cap for component nesting in ParseObject and value nesting in ParseValue, so that
// recursion depth stays bounded by the text's structure.
constexpr int kMaxDepth = 100;

enum TTokenKind { tkEnd, tkIdent, tkString, tkInteger, tkFloat, tkSymbol, tkBinary };

// Int is set only for tkInteger and Float only for tkFloat. Line is the line where the token
// starts, taken after blanks are skipped.
struct TToken {
    TTokenKind Kind = tkEnd;
    std::string Text; // identifier, decoded string, symbol, binary digits
    int64_t Int = 0;
    double Float = 0;
    int Line = 1;
};

// ASCII only: a byte of 0x80 or above outside a string is not an identifier character, so it ends
// up as an invalid character.
bool IsIdentStart(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
}
bool IsIdentChar(char c) {
    return IsIdentStart(c) || (c >= '0' && c <= '9');
}
bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}
bool IsHex(char c) {
    return IsDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// Holds a view of the text and a reference to the file name without owning either, so both must
// outlive the lexer. FPos and FLine advance together.
class TLexer {
public:
    TLexer(std::string_view text, const std::string& file) : FText(text), FFile(file) {
        if (FText.substr(0, 3) == "\xEF\xBB\xBF") FPos = 3; // byte order mark
    }

    [[noreturn]] void Error(int line, const std::string& message) const {
        throw EFormResourceError(FFile, line, "", message);
    }

    // Once the text is used up, each call returns a tkEnd token, so the parser can keep asking for
    // tokens.
    TToken Next() {
        SkipBlanks();
        TToken t;
        t.Line = FLine;
        if (FPos >= FText.size()) return t;
        char c = FText[FPos];
        // Dots are allowed after the first character, so a qualified name such as Font.Style is
        // one token. A trailing dot, as in "Font.", is rejected.
        if (IsIdentStart(c)) {
            size_t start = FPos;
            while (FPos < FText.size() && (IsIdentChar(FText[FPos]) || FText[FPos] == '.')) ++FPos;
            t.Kind = tkIdent;
            t.Text = std::string(FText.substr(start, FPos - start));
            if (t.Text.back() == '.') Error(t.Line, "Invalid identifier '" + t.Text + "'");
            return t;
        }
        if (c == '\'' || c == '#') return String(t);
        // A sign starts a number only before a digit or '$'. So "-5" is a number, while the '+' in
        // "'a' + 'b'" falls through to the symbol case. A lone '-' is an invalid character.
        if (IsDigit(c) || c == '$' ||
            ((c == '-' || c == '+') && FPos + 1 < FText.size() &&
             (IsDigit(FText[FPos + 1]) || FText[FPos + 1] == '$')))
            return Number(t);
        if (c == '{') return Binary(t);
        if (c == '=' || c == ':' || c == '[' || c == ']' || c == '(' || c == ')' || c == '<' || c == '>' ||
            c == ',' || c == '+') {
            ++FPos;
            t.Kind = tkSymbol;
            t.Text = std::string(1, c);
            return t;
        }
        // Control bytes are shown by their code (byte 1 as "#1"), so they do not land raw in the
        // message.
        std::string shown = static_cast<unsigned char>(c) < 32 ? "#" + std::to_string(static_cast<int>(c))
                                                               : std::string(1, c);
        Error(t.Line, "Invalid character '" + shown + "'");
    }

private:
    // Only '\n' counts a line, and '\r' is skipped as a blank, so CRLF and LF endings give the
    // same line numbers.
    void SkipBlanks() {
        while (FPos < FText.size()) {
            char c = FText[FPos];
            if (c == '\n') {
                ++FLine;
                ++FPos;
            } else if (c == ' ' || c == '\t' || c == '\r') {
                ++FPos;
            } else {
                break;
            }
        }
    }

    // Quoted parts and #codes that touch are joined into one token, e.g. 'a'#66'c' gives "aBc".
    // Any other character, including a blank, ends the token.
    TToken String(TToken& t) {
        t.Kind = tkString;
        while (FPos < FText.size()) {
            char c = FText[FPos];
            if (c == '\'') {
                ++FPos;
                while (true) {
                    // A quoted part cannot cross a line end.
                    if (FPos >= FText.size() || FText[FPos] == '\n' || FText[FPos] == '\r')
                        Error(t.Line, "Unterminated string");
                    if (FText[FPos] == '\'') {
                        // A doubled quote inside a quoted part stands for one quote: 'It''s' gives
                        // It's.
                        if (FPos + 1 < FText.size() && FText[FPos + 1] == '\'') {
                            t.Text += '\'';
                            FPos += 2;
                            continue;
                        }
                        ++FPos;
                        break;
                    }
                    t.Text += FText[FPos++];
                }
            } else if (c == '#') {
                ++FPos;
                uint32_t code = 0;
                size_t start = FPos;
                bool hex = FPos < FText.size() && FText[FPos] == '$';
                if (hex) ++FPos;
                size_t digits = FPos;
                while (FPos < FText.size() && (hex ? IsHex(FText[FPos]) : IsDigit(FText[FPos]))) ++FPos;
                // Between 1 and 8 digits are allowed, so "#" or "#$" alone is rejected. Eight
                // digits always fit in uint32_t in either base, so the conversion below cannot
                // overflow.
                if (FPos == digits || FPos - digits > 8) Error(t.Line, "Invalid character code");
                std::from_chars(FText.data() + digits, FText.data() + FPos, code, hex ? 16 : 10);
                // Values above U+10FFFF and UTF-16 surrogate values are rejected before being
                // encoded as UTF-8.
                if (code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
                    Error(t.Line, "Invalid character code " + std::string(FText.substr(start, FPos - start)));
                AppendUtf8(code, t.Text);
            } else {
                break;
            }
        }
        return t;
    }

    TToken Number(TToken& t) {
        size_t start = FPos;
        bool negative = false;
        if (FText[FPos] == '-' || FText[FPos] == '+') {
            negative = FText[FPos] == '-';
            ++FPos;
        }
        // Hex takes up to 16 digits into uint64_t and then reinterprets the bits as int64_t, so
        // $FF gives 255 and -$10 gives -16.
        if (FText[FPos] == '$') {
            ++FPos;
            size_t digits = FPos;
            while (FPos < FText.size() && IsHex(FText[FPos])) ++FPos;
            uint64_t v = 0;
            auto [p, ec] = std::from_chars(FText.data() + digits, FText.data() + FPos, v, 16);
            if (FPos == digits || ec != std::errc() || FPos - digits > 16) Error(t.Line, "Invalid number");
            t.Kind = tkInteger;
            t.Int = static_cast<int64_t>(v);
            if (negative) t.Int = -t.Int;
            return t;
        }
        while (FPos < FText.size() && IsDigit(FText[FPos])) ++FPos;
        bool isFloat = false;
        if (FPos < FText.size() && FText[FPos] == '.') {
            isFloat = true;
            ++FPos;
            while (FPos < FText.size() && IsDigit(FText[FPos])) ++FPos;
        }
        if (FPos < FText.size() && (FText[FPos] == 'e' || FText[FPos] == 'E')) {
            isFloat = true;
            ++FPos;
            if (FPos < FText.size() && (FText[FPos] == '-' || FText[FPos] == '+')) ++FPos;
            while (FPos < FText.size() && IsDigit(FText[FPos])) ++FPos;
        }
        std::string_view num = FText.substr(start, FPos - start);
        // The leading '+' is stripped because std::from_chars accepts '-' but not '+'.
        if (!num.empty() && num.front() == '+') num.remove_prefix(1);
        // A suffix the platform writes after some floats (s single, c currency, d date) is ignored.
        if (isFloat && FPos < FText.size() &&
            (FText[FPos] == 's' || FText[FPos] == 'c' || FText[FPos] == 'd'))
            ++FPos;
        // A letter right after the number is rejected. "1.5s" passes through the suffix rule
        // above, but "12s" and "12px" fail here.
        if (FPos < FText.size() && IsIdentChar(FText[FPos])) Error(t.Line, "Invalid number");
        if (isFloat) {
            auto [p, ec] = std::from_chars(num.data(), num.data() + num.size(), t.Float);
            if (ec != std::errc() || p != num.data() + num.size()) Error(t.Line, "Invalid number");
            t.Kind = tkFloat;
        } else {
            // A value outside the int64_t range fails here with "Invalid number".
            auto [p, ec] = std::from_chars(num.data(), num.data() + num.size(), t.Int);
            if (ec != std::errc() || p != num.data() + num.size()) Error(t.Line, "Invalid number");
            t.Kind = tkInteger;
        }
        return t;
    }

    // Keeps the hex digits as written, without decoding them, and skips blanks and line breaks. A
    // bad digit is reported at the current line, so in a multi-line block the message points at
    // the line that holds it.
    TToken Binary(TToken& t) {
        ++FPos;
        t.Kind = tkBinary;
        while (true) {
            // Reported at the line where the '{' was.
            if (FPos >= FText.size()) Error(t.Line, "Unterminated binary data");
            char c = FText[FPos++];
            if (c == '}') break;
            if (c == '\n') {
                ++FLine;
                continue;
            }
            if (c == ' ' || c == '\t' || c == '\r') continue;
            if (!IsHex(c)) Error(FLine, "Invalid binary data");
            t.Text += c;
        }
        return t;
    }

    std::string_view FText;
    const std::string& FFile;
    size_t FPos = 0;
    int FLine = 1;
};

// FToken is the single lookahead token, and Advance replaces it. The constructor reads the first
// token so that FToken is valid before ParseRoot.
class TParser {
public:
    TParser(std::string_view text, const std::string& file) : FLexer(text, file) { Advance(); }

    // Exactly one root object is allowed, and any token after its 'end' is an error.
    TResObject ParseRoot() {
        TResObject root = ParseObject(0);
        if (FToken.Kind != tkEnd) FLexer.Error(FToken.Line, "Text after the final 'end'");
        return root;
    }

private:
    void Advance() { FToken = FLexer.Next(); }

    // Text[0] is always present because symbol tokens are one character.
    bool IsSymbol(char c) const { return FToken.Kind == tkSymbol && FToken.Text[0] == c; }
    // Keywords are matched case-insensitively and are not reserved words. An identifier "end"
    // where a property name could stand closes the object.
    bool IsKeyword(const char* word) const { return FToken.Kind == tkIdent && SameText(FToken.Text, word); }
    bool IsObjectStart() const {
        return IsKeyword("object") || IsKeyword("inherited") || IsKeyword("inline");
    }

    void Expect(char c, const char* what) {
        if (!IsSymbol(c)) FLexer.Error(FToken.Line, std::string("'") + c + "' expected " + what + Found());
        Advance();
    }

    std::string Found() const {
        switch (FToken.Kind) {
        case tkEnd:
            return " but the text ended";
        case tkIdent:
            return " but '" + FToken.Text + "' found";
        case tkString:
            return " but a string found";
        case tkInteger:
        case tkFloat:
            return " but a number found";
        case tkSymbol:
            return " but '" + FToken.Text + "' found";
        case tkBinary:
            return " but binary data found";
        }
        return {};
    }

    std::string ExpectIdent(const char* what) {
        if (FToken.Kind != tkIdent)
            FLexer.Error(FToken.Line, std::string("Identifier expected ") + what + Found());
        std::string s = FToken.Text;
        Advance();
        return s;
    }

    // Reads "object Name: TClass", or "object TClass" with an empty Name, then an optional [n],
    // then properties and children in any order up to 'end'.
    TResObject ParseObject(int depth) {
        if (depth > kMaxDepth) FLexer.Error(FToken.Line, "Components nested too deeply");
        TResObject obj;
        obj.Line = FToken.Line;
        if (IsKeyword("object"))
            obj.Kind = TResObject::rkObject;
        else if (IsKeyword("inherited"))
            obj.Kind = TResObject::rkInherited;
        else if (IsKeyword("inline"))
            obj.Kind = TResObject::rkInline;
        else
            FLexer.Error(FToken.Line, "'object' expected" + Found());
        Advance();
        std::string first = ExpectIdent("after 'object'");
        if (IsSymbol(':')) {
            Advance();
            obj.Name = first;
            obj.ClassName = ExpectIdent("as the class name");
        } else {
            obj.ClassName = first;
        }
        // The lexer allows dots in identifiers, but names and class names must not contain them.
        if (obj.Name.find('.') != std::string::npos || obj.ClassName.find('.') != std::string::npos)
            FLexer.Error(obj.Line, "Invalid component name or class name");
        // The index is only checked to be an integer and is then dropped.
        if (IsSymbol('[')) { // position of an inherited component: not needed here
            Advance();
            if (FToken.Kind != tkInteger) FLexer.Error(FToken.Line, "Number expected in '[ ]'" + Found());
            Advance();
            Expect(']', "after the position");
        }
        // An entry is a child only when it starts with object, inherited or inline; anything else
        // is read as a property.
        while (!IsKeyword("end")) {
            // The message uses obj.Name, which is empty for an unnamed object.
            if (FToken.Kind == tkEnd) FLexer.Error(FToken.Line, "'end' expected for '" + obj.Name + "'");
            if (IsObjectStart()) {
                obj.Children.push_back(ParseObject(depth + 1));
            } else {
                obj.Properties.push_back(ParseProperty(depth));
            }
        }
        Advance(); // end
        return obj;
    }

    // The property name may be dotted, e.g. Font.Style = [fsBold].
    TResProperty ParseProperty(int depth) {
        TResProperty p;
        p.Line = FToken.Line;
        p.Name = ExpectIdent("as a property name");
        if (!IsSymbol('=')) FLexer.Error(p.Line, "'=' expected after the property name " + p.Name + Found());
        Advance();
        p.Value = ParseValue(depth);
        return p;
    }

    void Expect(char c, const std::string& what) { Expect(c, what.c_str()); }

    TResValue ParseValue(int depth) {
        if (depth > kMaxDepth) FLexer.Error(FToken.Line, "Values nested too deeply");
        TResValue v;
        v.Line = FToken.Line;
        switch (FToken.Kind) {
        case tkInteger:
            v.Kind = TResValue::vkInteger;
            v.Int = FToken.Int;
            Advance();
            return v;
        case tkFloat:
            v.Kind = TResValue::vkFloat;
            v.Float = FToken.Float;
            Advance();
            return v;
        case tkString:
            v.Kind = TResValue::vkString;
            v.Str = FToken.Text;
            Advance();
            // 'abc' + 'def' gives the single string "abcdef", even across lines. Only a string may
            // follow '+'.
            while (IsSymbol('+')) {
                Advance();
                if (FToken.Kind != tkString) FLexer.Error(FToken.Line, "String expected after '+'" + Found());
                v.Str += FToken.Text;
                Advance();
            }
            return v;
        case tkIdent:
            // Identifiers such as True or enumeration names are kept as text, for the reader to
            // interpret.
            v.Kind = TResValue::vkIdent;
            v.Str = FToken.Text;
            Advance();
            return v;
        case tkBinary:
            v.Kind = TResValue::vkBinary;
            v.Str = FToken.Text;
            Advance();
            return v;
        case tkSymbol:
            break;
        case tkEnd:
            FLexer.Error(FToken.Line, "Value expected but the text ended");
        }
        // [akLeft, akTop] gives Names {akLeft, akTop}. [] is allowed, but a trailing comma is
        // rejected.
        if (IsSymbol('[')) {
            v.Kind = TResValue::vkSet;
            Advance();
            while (!IsSymbol(']')) {
                v.Names.push_back(ExpectIdent("in a set"));
                if (IsSymbol(',')) {
                    Advance();
                    if (IsSymbol(']')) FLexer.Error(FToken.Line, "Set element expected after ','");
                } else if (!IsSymbol(']')) {
                    FLexer.Error(FToken.Line, "',' or ']' expected in a set" + Found());
                }
            }
            Advance();
            return v;
        }
        // List elements have no separators, so ('a' 'b') is two strings. Elements are read one
        // level deeper.
        if (IsSymbol('(')) {
            v.Kind = TResValue::vkList;
            Advance();
            while (!IsSymbol(')')) {
                if (FToken.Kind == tkEnd) FLexer.Error(FToken.Line, "')' expected to end the list");
                v.List.push_back(ParseValue(depth + 1));
            }
            Advance();
            return v;
        }
        // Reads "<item ... end item ... end>". Each item holds only properties, read one level
        // deeper.
        if (IsSymbol('<')) {
            v.Kind = TResValue::vkCollection;
            Advance();
            while (!IsSymbol('>')) {
                if (!IsKeyword("item"))
                    FLexer.Error(FToken.Line, "'item' expected in a collection" + Found());
                TResItem item;
                item.Line = FToken.Line;
                Advance();
                while (!IsKeyword("end")) {
                    if (FToken.Kind == tkEnd)
                        FLexer.Error(FToken.Line, "'end' expected for the collection item");
                    item.Properties.push_back(ParseProperty(depth + 1));
                }
                Advance();
                v.Items.push_back(std::move(item));
            }
            Advance();
            return v;
        }
        // Reached for a symbol that cannot open a value, such as '=' or ')'.
        FLexer.Error(FToken.Line, "Value expected" + Found());
    }

    TLexer FLexer;
    TToken FToken;
};

} // namespace

// Parses the whole text or throws; there is no partial result.
TResObject ParseFormResource(std::string_view text, const std::string& fileName) {
    TParser parser(text, fileName);
    return parser.ParseRoot();
}

// Finds the root class from the header tokens alone, without parsing the rest. It returns empty
// when the header does not match or the lexer throws. "object Form1: TForm1" and "object TForm1"
// both give "TForm1".
std::string ResourceClassName(std::string_view text) {
    try {
        std::string file;
        TLexer lexer(text, file);
        TToken t = lexer.Next();
        if (t.Kind != tkIdent ||
            !(SameText(t.Text, "object") || SameText(t.Text, "inherited") || SameText(t.Text, "inline")))
            return {};
        TToken name = lexer.Next();
        if (name.Kind != tkIdent) return {};
        TToken colon = lexer.Next();
        if (colon.Kind == tkSymbol && colon.Text == ":") {
            TToken cls = lexer.Next();
            return cls.Kind == tkIdent ? cls.Text : std::string();
        }
        // With no colon the single identifier is the class name, as in ParseObject.
        return name.Text;
    } catch (const EFormResourceError&) {
        return {};
    }
}

// Gives short text for messages. Lists, collections and binary data are summarized by size,
// strings are quoted without doubling inner quotes, and floats use %g (0.5 gives "0.5").
std::string DescribeValue(const TResValue& v) {
    switch (v.Kind) {
    case TResValue::vkInteger:
        return std::to_string(v.Int);
    case TResValue::vkFloat: {
        char buf[64];
        std::snprintf(buf, sizeof buf, "%g", v.Float);
        return buf;
    }
    case TResValue::vkString:
        return "'" + v.Str + "'";
    case TResValue::vkIdent:
        return v.Str;
    case TResValue::vkSet: {
        std::string s = "[";
        for (size_t i = 0; i < v.Names.size(); ++i) s += (i ? ", " : "") + v.Names[i];
        return s + "]";
    }
    case TResValue::vkList:
        return "(list of " + std::to_string(v.List.size()) + ")";
    case TResValue::vkCollection:
        return "<collection of " + std::to_string(v.Items.size()) + ">";
    case TResValue::vkBinary:
        return "{binary}";
    }
    return {};
}

// Writes two uppercase hex digits per byte and starts a new indented line before every 32 bytes,
// i.e. 64 digits per line. Bytes {1, 2, 255} give "{", a newline, the indent, then "0102FF}", and
// empty data gives "{}". Binary in the lexer skips this whitespace when the text is read back.
std::string BinaryValueText(const std::vector<uint8_t>& data, const std::string& indent) {
    static const char digits[] = "0123456789ABCDEF";
    std::string text = "{";
    for (size_t i = 0; i < data.size(); ++i) {
        if (i % 32 == 0) text += "\n" + indent;
        text += digits[data[i] >> 4];
        text += digits[data[i] & 15];
    }
    return text + "}";
}

} // namespace rt
