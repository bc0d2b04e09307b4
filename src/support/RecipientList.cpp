/*
 * Reads a recipient list written as XML into a map from recipient number to that recipient's
 * attributes. ReadRecipientList first checks the whole text for its length, UTF-8 validity and
 * control characters. It then hands the text to TListReader, a recursive parser that moves one
 * byte position through it and collects the children of the root named R plus digits. Every parse
 * error is thrown as Bad with its byte position and caught once in Read, which turns it into the
 * error text. On failure the map is emptied.
 */
#include "support/RecipientList.h"

#include "core/Utf8.h"

#include <utility>

namespace kvx {

namespace {

// Bounds on what a list may ask for: a list beyond them is refused as a whole.
constexpr size_t kMaxListBytes = 1 << 20;
constexpr size_t kMaxRecipients = 1000;
constexpr size_t kMaxElements = 20000;
constexpr int kMaxDepth = 32;

// The reader for the part of XML that recipient lists use: a prolog of declaration, processing
// instructions and comments, one element with attributes, character references and the five predefined
// entities, nested elements, text, comments and CDATA. A document type declaration is refused (lists
// never carry one, and its entities could blow up). The R elements of the root (R followed by a number)
// are collected by number, the first of a number winning, as the recipient dialog reads them.
class TListReader {
public:
    // FText is a view: the text must outlive the reader.
    explicit TListReader(std::string_view text) : FText(text) {}

    bool Read(std::map<long, TRecipient>& recipients, std::string& error) {
        FRecipients = &recipients;
        try {
            // A leading UTF-8 byte order mark is stepped over.
            if (FText.substr(0, 3) == "\xEF\xBB\xBF") FPos = 3;
            SkipMisc();
            if (!At("<")) Fail("应以元素开始");
            Element(0);
            SkipMisc();
            // Only blanks, comments and processing instructions may follow the root.
            if (FPos != FText.size()) Fail("根元素之后还有内容");
            return true;
        } catch (const Bad& bad) {
            error = "通知名单无法解析 (第 " + std::to_string(bad.Pos) + " 字节): " + bad.What;
            return false;
        }
    }

private:
    struct Bad {
        size_t Pos;
        std::string What;
    };

    // The position reported is where reading stood when the error was found.
    [[noreturn]] void Fail(const std::string& what) const { throw Bad{FPos, what}; }

    // Near the end, substr yields a shorter text, so the comparison fails instead of reading past
    // the text.
    bool At(std::string_view s) const { return FText.substr(FPos, s.size()) == s; }
    bool AtEnd() const { return FPos >= FText.size(); }

    static bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
    void SkipSpace() {
        while (!AtEnd() && IsSpace(FText[FPos])) ++FPos;
    }

    // Moves past the next occurrence of end.
    void SkipPast(std::string_view end, const char* what) {
        const size_t e = FText.find(end, FPos);
        if (e == std::string_view::npos) Fail(std::string(what) + "没有结束");
        FPos = e + end.size();
    }

    // Blanks, comments and processing instructions (the declaration among them) outside the root.
    void SkipMisc() {
        for (;;) {
            SkipSpace();
            if (At("<?")) {
                SkipPast("?>", "处理指令");
            } else if (At("<!--")) {
                SkipPast("-->", "注释");
            } else if (At("<!")) {
                Fail("不接受文件类型声明");
            } else {
                return;
            }
        }
    }

    static bool IsNameStart(unsigned char c) {
        // Bytes from 0x80 up are accepted, so UTF-8 names pass without being decoded.
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c == ':' || c >= 0x80;
    }
    static bool IsNameChar(unsigned char c) {
        return IsNameStart(c) || (c >= '0' && c <= '9') || c == '-' || c == '.';
    }

    std::string_view Name() {
        const size_t start = FPos;
        if (AtEnd() || !IsNameStart(static_cast<unsigned char>(FText[FPos]))) Fail("缺少名称");
        while (!AtEnd() && IsNameChar(static_cast<unsigned char>(FText[FPos]))) ++FPos;
        return FText.substr(start, FPos - start);
    }

    // A character reference or predefined entity at FPos ('&'), appended to out decoded.
    void Reference(std::string& out) {
        const size_t semi = FText.find(';', FPos);
        // The semicolon must lie within 12 bytes, which is enough for the longest valid reference,
        // "&#x10FFFF;" or "&#1114111;".
        if (semi == std::string_view::npos || semi - FPos > 12) Fail("无效的实体引用");
        const std::string_view ref = FText.substr(FPos + 1, semi - FPos - 1);
        static const std::pair<std::string_view, char> named[] = {
            {"lt", '<'}, {"gt", '>'}, {"amp", '&'}, {"quot", '"'}, {"apos", '\''}};
        for (const auto& [name, c] : named)
            if (ref == name) {
                out += c;
                FPos = semi + 1;
                return;
            }
        if (ref.size() < 2 || ref[0] != '#') Fail("未知的实体 &" + std::string(ref) + ";");
        // Only a lowercase x marks hex: "&#X41;" fails on the letter X.
        const bool hex = ref[1] == 'x';
        const std::string_view digits = ref.substr(hex ? 2 : 1);
        if (digits.empty()) Fail("无效的字符引用");
        char32_t cp = 0;
        for (char c : digits) {
            int d;
            if (c >= '0' && c <= '9')
                d = c - '0';
            else if (hex && c >= 'a' && c <= 'f')
                d = c - 'a' + 10;
            else if (hex && c >= 'A' && c <= 'F')
                d = c - 'A' + 10;
            else
                Fail("无效的字符引用");
            cp = cp * (hex ? 16 : 10) + static_cast<char32_t>(d);
            // The limit is checked after each digit, so the value cannot overflow. For example,
            // "&#1114112;" fails.
            if (cp > 0x10FFFF) Fail("无效的字符引用");
        }
        // This is the XML 1.0 character range. "&#0;" and "&#xFFFE;" are refused, while "&#65;"
        // appends "A".
        const bool xmlChar = cp == 0x9 || cp == 0xA || cp == 0xD || (cp >= 0x20 && cp <= 0xD7FF) ||
                             (cp >= 0xE000 && cp <= 0xFFFD) || cp >= 0x10000;
        if (!xmlChar) Fail("字符引用指向不允许的字符");
        rt::AppendUtf8(cp, out);
        FPos = semi + 1;
    }

    std::string AttrValue() {
        if (AtEnd() || (FText[FPos] != '"' && FText[FPos] != '\'')) Fail("属性值应加引号");
        const char quote = FText[FPos++];
        std::string value;
        for (;;) {
            if (AtEnd()) Fail("属性值没有结束");
            const char c = FText[FPos];
            if (c == quote) {
                ++FPos;
                return value;
            }
            // A raw < is never allowed inside a value; an ampersand is decoded as a reference.
            if (c == '<') Fail("属性值中不可有 <");
            if (c == '&') {
                Reference(value);
                continue;
            }
            // Blanks, tabs and line breaks in a value are read as blanks (CR LF as one).
            if (c == '\r' && FPos + 1 < FText.size() && FText[FPos + 1] == '\n') ++FPos;
            value += IsSpace(c) ? ' ' : c;
            ++FPos;
        }
    }

    // The element at FPos ('<'); the R children of the root (depth 0) are collected.
    void Element(int depth) {
        // The root is depth 0, so at most kMaxDepth+1 levels are accepted. The check keeps the
        // recursion bounded.
        if (depth > kMaxDepth) Fail("元素嵌套过深");
        // Every element counts towards the limit, nested ones and those outside the collected
        // depth included.
        if (++FElements > kMaxElements) Fail("元素过多");
        ++FPos;
        const std::string_view name = Name();
        std::map<std::string, std::string> attrs;
        for (;;) {
            const size_t before = FPos;
            SkipSpace();
            if (At("/>")) {
                FPos += 2;
                Collect(depth, name, std::move(attrs));
                return;
            }
            if (At(">")) {
                ++FPos;
                break;
            }
            // When SkipSpace did not move, a second attribute follows the first value directly, as
            // in <R1 a="1"b="2">, and is refused.
            if (FPos == before) Fail("属性之间应有空白");
            const std::string attr(Name());
            SkipSpace();
            if (!At("=")) Fail("属性 " + attr + " 缺少 =");
            ++FPos;
            SkipSpace();
            std::string value = AttrValue();
            // Emplace keeps the first value, so a repeated attribute name is detected and refused.
            if (!attrs.emplace(attr, std::move(value)).second) Fail("属性 " + attr + " 重复");
        }
        // An element with content is collected at its start tag, before its children are read.
        Collect(depth, name, std::move(attrs));
        // Content up to the end tag.
        std::string ignored;
        for (;;) {
            if (AtEnd()) Fail("元素 " + std::string(name) + " 没有结束");
            const char c = FText[FPos];
            if (c == '&') {
                // References in text are decoded only so they are checked. The text itself is
                // thrown away.
                ignored.clear();
                Reference(ignored);
            } else if (c != '<') {
                ++FPos;
            } else if (At("</")) {
                FPos += 2;
                // The end tag must repeat the start tag's name exactly, such as </R1> for <R1>.
                if (Name() != name) Fail("结束标记与元素 " + std::string(name) + " 不符");
                SkipSpace();
                if (!At(">")) Fail("结束标记没有结束");
                ++FPos;
                return;
            } else if (At("<!--")) {
                SkipPast("-->", "注释");
            } else if (At("<![CDATA[")) {
                SkipPast("]]>", "CDATA");
            } else if (At("<?")) {
                SkipPast("?>", "处理指令");
            } else if (At("<!")) {
                Fail("元素中不可有声明");
            } else {
                Element(depth + 1);
            }
        }
    }

    void Collect(int depth, std::string_view name, std::map<std::string, std::string>&& attrs) {
        // Only depth 1, the direct children of the root, can hold recipients.
        if (depth != 1) return;
        const long n = RecipientNumber(name);
        // Non-R names, R0 and repeated numbers are dropped before the limit check, so a repeat
        // never counts towards it.
        if (n <= 0 || FRecipients->count(n)) return;
        if (FRecipients->size() >= kMaxRecipients)
            Fail("收件人过多 (上限 " + std::to_string(kMaxRecipients) + " 个)");
        (*FRecipients)[n].Attrs = std::move(attrs);
    }

    std::string_view FText;
    size_t FPos = 0;
    size_t FElements = 0;
    std::map<long, TRecipient>* FRecipients = nullptr;
};

} // namespace

long RecipientNumber(std::string_view Name) {
    // At most nine digits fit the size limit, so n stays below 1,000,000,000 and cannot overflow.
    // "R007" gives 7, while "r1", "R" and "R1a" give 0.
    if (Name.size() < 2 || Name.size() > 10 || Name[0] != 'R') return 0;
    long n = 0;
    for (char c : Name.substr(1)) {
        if (c < '0' || c > '9') return 0;
        n = n * 10 + (c - '0');
    }
    return n;
}

std::string TRecipient::Attr(const std::string& Name) const {
    const auto it = Attrs.find(Name);
    // A missing attribute and an empty one both give an empty text.
    return it == Attrs.end() ? std::string() : it->second;
}

bool ReadRecipientList(std::string_view Xml, std::map<long, TRecipient>& Recipients, std::string& Error) {
    Recipients.clear();
    // The length is checked before any other work on the text.
    if (Xml.size() > kMaxListBytes) {
        Error = "通知名单过长 (" + std::to_string(Xml.size()) + " 字节, 上限 " +
                std::to_string(kMaxListBytes) + ")";
        return false;
    }
    for (size_t pos = 0; pos < Xml.size();)
        if (rt::DecodeUtf8(Xml, pos) == rt::NotUtf8) {
            Error = "通知名单不是有效的 UTF-8 文字";
            return false;
        }
    for (size_t i = 0; i < Xml.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(Xml[i]);
        // Control bytes other than tab, line feed and carriage return are refused anywhere, inside
        // comments and CDATA too. For example, a 0x01 byte at offset 5 reports byte 5.
        if (c < 0x20 && c != '\t' && c != '\n' && c != '\r') {
            Error = "通知名单无法解析 (第 " + std::to_string(i) + " 字节): 含有控制字符";
            return false;
        }
    }
    TListReader reader(Xml);
    if (reader.Read(Recipients, Error)) return true;
    // Read may have filled some entries before it failed, so the map is cleared to keep a failure
    // from leaving a partial list.
    Recipients.clear();
    return false;
}

} // namespace kvx
