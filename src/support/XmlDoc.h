#pragma once
// XML documents for the completion notification: the recipient list a job carries and the portal's
// answers. pugixml stands in for the system's XML DOM (as for the language files); nodes are
// pugi::xml_node, a document is owned through TXMLDocument.
//
// Texts. Inside the module every text is UTF-8, XML texts included, whatever their declaration says:
// a declaration describes the bytes the text becomes outside the module. So
//  - LoadXMLText, LoadPreparedXML, PrepareXML, GetChildElement, GetAttr, SetAttr and XMLText take and
//    give UTF-8 texts; the declaration is kept as it is and plays no part in decoding;
//  - LoadXMLBytes takes the bytes of a file or a network answer and decodes them from the encoding they
//    declare (GB2312, GBK, BIG5, UTF-8; a byte-order mark first; undeclared: UTF-8 when valid, else the
//    legacy code pages), see XmlBytesToUtf8 in LibStrs.h;
//  - XMLBytes gives a document's bytes for the outside, encoded in the encoding its declaration names
//    (GB2312 and the other GB names: code page 936; BIG5: 950; none or UTF-8: UTF-8). A character the
//    code page lacks is written as a character reference ("&#x20AC;"), so nothing is lost; an encoding
//    this unit cannot produce is written as UTF-8 with the declaration changed to say so. Bytes never
//    carry a false declaration.
//
// Limits: texts above MaxXmlTextSize bytes are not parsed (an empty document, as for a parse failure).
// The parser knows no external entities and no DTD; an entity reference it does not know ("&stdd;")
// stays in the text as written.
//
// Errors: GetChildElement raises EXmlError for an invalid XPath, and GetChildElement and SetAttr for a
// name that is no XML name where they must create it; everything else answers an empty result.
// This unit exists in the current edition only (edition::Notification).
#include "core/Exceptions.h"

#include <pugixml.hpp>

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

namespace kvx {

class EXmlError : public rt::Exception {
public:
    using Exception::Exception;
    const char* ClassName() const noexcept override { return "EXmlError"; }
};

using TXMLDocument = std::unique_ptr<pugi::xml_document>;

// The largest XML text parsed (16 MiB).
inline constexpr size_t MaxXmlTextSize = size_t{16} << 20;

// A new, empty document.
TXMLDocument NewXMLDocument();
// A new document holding Text (UTF-8) parsed; empty when Text does not parse or is too large, with the
// reason in *Error when given.
TXMLDocument LoadXMLText(std::string_view Text, std::string* Error = nullptr);
// The same for the bytes of a file or an answer, decoded from the encoding they declare first.
TXMLDocument LoadXMLBytes(std::string_view Bytes, std::string* Error = nullptr);

// The first node that Name, an XPath relative to Parent, selects. When it selects none and Create is
// true, a new element named Name appended as Parent's last child (Parent may be a document without a
// document element). Null when nothing is found and Create is false, for a null Parent, and when the
// XPath selects an attribute. Raises EXmlError for an invalid XPath, or when an element must be created
// and Name is no XML name or the document already has its document element.
pugi::xml_node GetChildElement(pugi::xml_node Parent, std::string_view Name, bool Create);
// The attribute's text; empty when it or the element is missing.
std::string GetAttr(pugi::xml_node Element, std::string_view Name);
// Creates or replaces the attribute. Raises EXmlError when Name is no XML name; a null element is
// left alone.
void SetAttr(pugi::xml_node Element, std::string_view Name, std::string_view Value);

// Text with a declaration naming GB2312 where it has none, and the entity declaration
// "<!DOCTYPE SC[<!ENTITY stdd "&amp;stdd;">]>" after the declaration where it has no DOCTYPE. Only the
// first 100 characters (CR LF pairs removed, blanks around trimmed, any case) are looked at: a
// declaration or DOCTYPE further in is not seen. An existing declaration keeps its encoding; the
// insertions are placed by the declaration's real position in Text, leading blanks and line breaks
// included.
std::string PrepareXML(std::string_view Text);
// LoadXMLText(PrepareXML(Text)).
TXMLDocument LoadPreparedXML(std::string_view Text, std::string* Error = nullptr);

// The node written as a UTF-8 text without indentation or added line breaks; for a document, all of
// it, declaration included when it has one (none is added).
std::string XMLText(pugi::xml_node Node);
// The document as bytes in the encoding its declaration names (see above).
std::string XMLBytes(const pugi::xml_document& Doc);
// The encoding the document's declaration names, as written; empty without one.
std::string XMLDeclaredEncoding(const pugi::xml_document& Doc);

// True when Name is an XML name (letters, digits, "_", "-", ".", ":" and characters beyond ASCII; not
// starting with a digit, "-" or ".").
bool IsXmlName(std::string_view Name);

// Text as an attribute value between double quotes: &, <, > and " escaped, NUL characters left out.
std::string XmlAttrEscape(std::string_view Value);

} // namespace kvx
