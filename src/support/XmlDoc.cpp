/*
 * Wraps pugixml for the notification's XML: parsing, element and attribute access, declaration
 * handling and encoding for the outside. Every load ends in Parse, which refuses oversized text,
 * replaces invalid UTF-8, keeps the declaration node and demands exactly one document element. A
 * failure yields an empty document, never null. PrepareXML patches a text's head with a GB2312
 * declaration and the entity DOCTYPE before parsing. XMLBytes reads the encoding back from the
 * kept declaration and encodes the UTF-8 serialization into that code page, using character
 * references where a character has no code.
 */
#include "support/XmlDoc.h"

#include "core/Utf8.h"
#include "os/CodePage.h"
#include "support/LibStrs.h"

#include <cctype>
#include <cstdio>
#include <sstream>

namespace kvx {

namespace {

// parse_declaration keeps the "<?xml ...?>" node, which XMLDeclaredEncoding and XMLBytes read; the
// default options alone drop it.
constexpr unsigned ParseOptions = pugi::parse_default | pugi::parse_declaration;

// Inserted by PrepareXML when the head shows no DOCTYPE.
constexpr std::string_view EntityDeclaration = "<!DOCTYPE SC[<!ENTITY stdd \"&amp;stdd;\">]>";
constexpr std::string_view GbDeclaration = "<?xml version=\"1.0\" encoding=\"GB2312\"?>";

std::string Lower(std::string_view s) {
    std::string out(s);
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// Space and every control byte count as blank; bytes from 0x80 up do not, because of the unsigned
// cast.
bool IsBlank(char c) {
    return static_cast<unsigned char>(c) <= ' ';
}

// Text with every byte that starts no well-formed UTF-8 sequence replaced by U+FFFD.
std::string ValidUtf8(std::string_view text) {
    // The common case: a valid text is copied as is, without decoding.
    if (rt::IsValidUtf8(text)) return std::string(text);
    std::string out;
    out.reserve(text.size());
    for (size_t pos = 0; pos < text.size();) rt::AppendUtf8(rt::DecodeUtf8(text, pos, 0xFFFD), out);
    return out;
}

// The first Count characters of Text (a byte that is no UTF-8 sequence counts as one).
std::string_view FirstCharacters(std::string_view text, size_t count) {
    size_t pos = 0;
    // Each DecodeUtf8 call advances pos past one character, so pos ends at the byte length of the
    // first count characters.
    for (size_t n = 0; n < count && pos < text.size(); ++n) rt::DecodeUtf8(text, pos);
    return text.substr(0, pos);
}

// The head PrepareXML looks at: the first 100 characters in lower case, CR LF pairs removed, trimmed.
std::string Head(std::string_view text) {
    // Cut to 100 characters before anything is removed, so the removed CR LF pairs and blanks
    // still count toward the 100.
    const std::string first = Lower(FirstCharacters(text, 100));
    std::string head;
    head.reserve(first.size());
    for (size_t i = 0; i < first.size(); ++i) {
        // Only a CR directly followed by LF is removed; a lone CR or LF stays and is trimmed only
        // at the ends.
        if (first[i] == '\r' && i + 1 < first.size() && first[i + 1] == '\n') {
            ++i;
            continue;
        }
        head += first[i];
    }
    size_t from = 0, to = head.size();
    while (from < to && IsBlank(head[from])) ++from;
    while (to > from && IsBlank(head[to - 1])) --to;
    return head.substr(from, to - from);
}

// "<?xml" followed by a blank or "?>" (not "<?xml-stylesheet").
bool StartsWithDeclaration(std::string_view lowerText) {
    if (lowerText.substr(0, 5) != "<?xml") return false;
    // Needs a sixth character: "<?xml" alone is false, "<?xml?>" and "<?xml version" are true,
    // "<?xml-stylesheet" is false.
    return lowerText.size() > 5 && (IsBlank(lowerText[5]) || lowerText.substr(5, 2) == "?>");
}

// True when the declaration text names an encoding ("encoding", blanks, "=").
bool NamesEncoding(std::string_view lowerDecl) {
    for (size_t at = lowerDecl.find("encoding"); at != std::string_view::npos;
         at = lowerDecl.find("encoding", at + 1)) {
        size_t pos = at + 8;
        while (pos < lowerDecl.size() && IsBlank(lowerDecl[pos])) ++pos;
        // Blanks may sit between the word and "=", so "encoding =" counts, while "encodings" does
        // not. Any later occurrence is tried when this one is not followed by "=".
        if (pos < lowerDecl.size() && lowerDecl[pos] == '=') return true;
    }
    return false;
}

TXMLDocument Parse(std::string_view text, std::string* error) {
    auto doc = std::make_unique<pugi::xml_document>();
    // Empties the document rather than returning null, so callers always receive an object; why is
    // stored only when Error was given.
    auto fail = [&](std::string why) {
        doc->reset();
        if (error) *error = std::move(why);
        return std::move(doc);
    };
    // Checked on the raw text, before any copy or decoding.
    if (text.size() > MaxXmlTextSize)
        return fail("the XML text is too large (" + std::to_string(text.size()) + " bytes)");
    // Replacing bad sequences first means the parser, told the buffer is UTF-8, never sees invalid
    // bytes.
    const std::string utf8 = ValidUtf8(text);
    const pugi::xml_parse_result result =
        doc->load_buffer(utf8.data(), utf8.size(), ParseOptions, pugi::encoding_utf8);
    if (!result)
        return fail(std::string(result.description()) + " at offset " + std::to_string(result.offset));
    size_t elements = 0;
    // Only top-level nodes are counted: comments, the declaration and a DOCTYPE do not count, and
    // an element must appear exactly once.
    for (pugi::xml_node n = doc->first_child(); n; n = n.next_sibling())
        elements += n.type() == pugi::node_element;
    if (elements != 1) return fail(elements ? "more than one document element" : "no document element");
    if (error) error->clear();
    return doc;
}

// The UTF-8 text in the code page; characters it lacks become character references.
std::string EncodeWithReferences(const std::string& utf8, int codePage) {
    std::string bytes = rt::Utf8ToCodePage(utf8, codePage);
    // Whole-text round trip: when it gives back the input unchanged, every character has a code
    // and the slow path is skipped.
    if (rt::CodePageToUtf8(bytes, codePage) == utf8) return bytes;
    bytes.clear();
    for (size_t pos = 0; pos < utf8.size();) {
        const size_t from = pos;
        const char32_t cp = rt::DecodeUtf8(utf8, pos, 0xFFFD);
        // ASCII is written through unchanged, markup characters included.
        if (cp < 0x80) {
            bytes += static_cast<char>(cp);
            continue;
        }
        const std::string_view one = std::string_view(utf8).substr(from, pos - from);
        const std::string encoded = rt::Utf8ToCodePage(one, codePage);
        // A character passes only if its code decodes back to the same bytes. U+FFFD from invalid
        // input always falls through, so it becomes "&#xFFFD;".
        if (cp != 0xFFFD && rt::CodePageToUtf8(encoded, codePage) == one) {
            bytes += encoded;
        } else {
            char ref[16];
            // Upper-case hex: code point 0x1F600 becomes "&#x1F600;".
            std::snprintf(ref, sizeof ref, "&#x%X;", static_cast<unsigned>(cp));
            bytes += ref;
        }
    }
    return bytes;
}

pugi::xml_node DeclarationOf(const pugi::xml_document& doc) {
    for (pugi::xml_node n = doc.first_child(); n; n = n.next_sibling())
        if (n.type() == pugi::node_declaration) return n;
    return {};
}

} // namespace

bool IsXmlName(std::string_view Name) {
    if (Name.empty()) return false;
    // A name's first character may be a letter, "_", ":" or a non-ASCII byte; the loop below also
    // accepts digits, "-" and "." after it.
    auto start = [](unsigned char c) { return std::isalpha(c) || c == '_' || c == ':' || c >= 0x80; };
    if (!start(static_cast<unsigned char>(Name[0]))) return false;
    for (unsigned char c : Name)
        if (!(start(c) || std::isdigit(c) || c == '-' || c == '.')) return false;
    return true;
}

TXMLDocument NewXMLDocument() {
    return std::make_unique<pugi::xml_document>();
}

TXMLDocument LoadXMLText(std::string_view Text, std::string* Error) {
    return Parse(Text, Error);
}

TXMLDocument LoadXMLBytes(std::string_view Bytes, std::string* Error) {
    // Oversized bytes go to Parse undecoded, which refuses them by size without paying for
    // decoding.
    if (Bytes.size() > MaxXmlTextSize) return Parse(Bytes, Error); // refused there, undecoded
    return Parse(XmlBytesToUtf8(Bytes), Error);
}

pugi::xml_node GetChildElement(pugi::xml_node Parent, std::string_view Name, bool Create) {
    if (!Parent) return {};
    const std::string name(Name);
    // The XPath is passed as a C string, so a NUL would cut it short without notice.
    if (name.find('\0') != std::string::npos)
        throw EXmlError("invalid XPath: the name holds a NUL character");
    pugi::xpath_node found;
    try {
        const pugi::xpath_query query(name.c_str());
        found = query.evaluate_node(Parent);
    } catch (const pugi::xpath_exception& e) {
        throw EXmlError("invalid XPath \"" + name + "\": " + e.what());
    } catch (const std::bad_alloc&) {
        throw EXmlError("invalid XPath \"" + name + "\": out of memory");
    }
    // An XPath that selects an attribute gives null, even when Create is true.
    if (found.attribute()) return {};
    if (found.node() || !Create) return found.node();
    // Checked first, so an XPath such as "a/b" that selects nothing raises instead of creating an
    // element with that text as its name.
    if (!IsXmlName(name)) throw EXmlError("\"" + name + "\" is no element name");
    // A document may hold only one element, the one Parse also demands.
    if (Parent.type() == pugi::node_document &&
        Parent.find_child([](pugi::xml_node n) { return n.type() == pugi::node_element; }))
        throw EXmlError("the document already has its document element");
    if (Parent.type() != pugi::node_element && Parent.type() != pugi::node_document)
        throw EXmlError("only elements and documents have child elements");
    return Parent.append_child(name.c_str());
}

std::string GetAttr(pugi::xml_node Element, std::string_view Name) {
    if (!Element) return "";
    for (const pugi::xml_attribute a : Element.attributes())
        if (Name == a.name()) return a.value();
    return "";
}

void SetAttr(pugi::xml_node Element, std::string_view Name, std::string_view Value) {
    // The name is checked before the element, so an invalid name raises even for a null element.
    if (!IsXmlName(Name)) throw EXmlError("\"" + std::string(Name) + "\" is no attribute name");
    if (!Element || Element.type() != pugi::node_element) return;
    const std::string name(Name);
    // An existing attribute is reused, so it keeps its place among the element's attributes.
    pugi::xml_attribute attribute = Element.attribute(name.c_str());
    if (!attribute) attribute = Element.append_attribute(name.c_str());
    // pugixml stores values NUL-terminated: a NUL would cut the value short, so it is dropped.
    std::string value = ValidUtf8(Value);
    std::erase(value, '\0');
    attribute.set_value(value.c_str());
}

std::string PrepareXML(std::string_view Text) {
    const std::string head = Head(Text);
    const bool hasDoctype = head.find("<!doctype") != std::string::npos;
    // Without a declaration, the GB2312 declaration is prepended, followed by the entity DOCTYPE
    // unless the head holds one.
    if (!StartsWithDeclaration(head)) {
        std::string out(GbDeclaration);
        if (!hasDoctype) out += EntityDeclaration;
        out += Text;
        return out;
    }
    // The declaration starts at the first non-blank character of Text.
    size_t start = 0;
    while (start < Text.size() && IsBlank(Text[start])) ++start;
    const size_t end = Text.find("?>", start);
    // Text without "?>" after the declaration's start is handed back unchanged.
    if (end == std::string_view::npos) return std::string(Text); // an unfinished declaration: no XML
    const std::string decl = Lower(Text.substr(start, end - start));
    std::string out(Text);
    // Inserted after "?>" before the encoding is inserted, since that insertion point lies at or
    // before end and this one does not shift it.
    if (!hasDoctype) out.insert(end + 2, EntityDeclaration);
    if (!NamesEncoding(decl)) {
        // The encoding goes before "standalone", where the grammar wants it.
        const size_t standalone = decl.find("standalone");
        size_t at = end;
        if (standalone != std::string::npos) {
            // Steps back over the blanks before "standalone", so the insertion keeps the text's
            // own spacing. "<?xml version='1.0' standalone='yes'?>" becomes "<?xml version='1.0'
            // encoding="GB2312" standalone='yes'?>".
            at = start + standalone;
            while (at > start && IsBlank(out[at - 1])) --at;
        }
        out.insert(at, " encoding=\"GB2312\"");
    }
    return out;
}

TXMLDocument LoadPreparedXML(std::string_view Text, std::string* Error) {
    return Parse(PrepareXML(Text), Error);
}

std::string XMLText(pugi::xml_node Node) {
    if (!Node) return "";
    std::ostringstream out;
    // format_no_declaration only stops pugixml from adding a declaration; a declaration node kept
    // by Parse is still written.
    Node.print(out, "", pugi::format_raw | pugi::format_no_declaration, pugi::encoding_utf8);
    return out.str();
}

std::string XMLDeclaredEncoding(const pugi::xml_document& Doc) {
    // With no declaration, the null node yields a null attribute, whose value is empty.
    return DeclarationOf(Doc).attribute("encoding").value();
}

std::string XMLBytes(const pugi::xml_document& Doc) {
    const std::string encoding = Lower(XMLDeclaredEncoding(Doc));
    // A nonzero code page means the encoding can be written with references.
    if (const int codePage = XmlEncodingCodePage(encoding))
        return EncodeWithReferences(XMLText(Doc), codePage);
    if (encoding.empty() || encoding == "utf-8" || encoding == "utf8") return XMLText(Doc);
    // An encoding we cannot write: UTF-8, declared as such.
    pugi::xml_document copy;
    copy.reset(Doc);
    DeclarationOf(copy).attribute("encoding").set_value("UTF-8");
    return XMLText(copy);
}

std::string XmlAttrEscape(std::string_view value) {
    std::string out;
    out.reserve(value.size());
    for (char c : value) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        // A NUL is dropped, as in SetAttr; single quotes stay, since the value goes between double
        // quotes.
        case '\0':
            break;
        default:
            out += c;
        }
    }
    return out;
}

} // namespace kvx
