// XML documents of the completion notification: preparing texts, the code page of their bytes, attributes
// and child elements.
#include "support/XmlDoc.h"
#include "support/PortalAnswer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kvx {
namespace {

// The internal DTD subset that PrepareXML inserts: it declares the entity stdd with the
// replacement text "&amp;stdd;". When the entity is referenced, that text is parsed again, so each
// &stdd; reads back as the literal "&stdd;".
const std::string Entity = "<!DOCTYPE SC[<!ENTITY stdd \"&amp;stdd;\">]>";
// The declaration PrepareXML adds when a text names no encoding. XMLBytes also writes code page
// 936 under this declaration.
const std::string GbDecl = "<?xml version=\"1.0\" encoding=\"GB2312\"?>";

// One table row. Name only labels the row in a failure message.
struct PrepareCase {
    const char* Name;
    std::string Text;
    std::string Expected;
};

// The rows pin down the detection rules. The declaration is found in any letter case, and blanks
// may stand around '='. An encoding the text already names is kept. A DOCTYPE that is already
// there suppresses the entity. A text whose declaration is unfinished comes back untouched.
TEST(XmlDocTest, PrepareXmlAddsTheGbDeclarationAndTheEntityWhereMissing) {
    // 101 blanks push a declaration or DOCTYPE past the first 100 characters. The prepared text
    // then treats it as absent and puts GbDecl and Entity at the very start.
    const std::string far(101, ' ');
    // In the "standalone" row the encoding is inserted after version and before standalone,
    // because XML requires that order of pseudo-attributes.
    const std::vector<PrepareCase> cases = {
        {"no declaration", "<R/>", GbDecl + Entity + "<R/>"},
        {"names UTF-8", "<?xml version=\"1.0\" encoding=\"UTF-8\"?><R/>",
         "<?xml version=\"1.0\" encoding=\"UTF-8\"?>" + Entity + "<R/>"},
        {"names no encoding", "<?xml version=\"1.0\"?><R/>", GbDecl + Entity + "<R/>"},
        {"has a DOCTYPE", "<?xml version=\"1.0\"?><!DOCTYPE R><R/>", GbDecl + "<!DOCTYPE R><R/>"},
        {"DOCTYPE only", "<!DOCTYPE R><R/>", GbDecl + "<!DOCTYPE R><R/>"},
        {"upper case", "<?XML VERSION='1.0' ENCODING='gbk'?><R/>",
         "<?XML VERSION='1.0' ENCODING='gbk'?>" + Entity + "<R/>"},
        {"blanks around =", "<?xml version=\"1.0\" encoding = 'UTF-8'?><R/>",
         "<?xml version=\"1.0\" encoding = 'UTF-8'?>" + Entity + "<R/>"},
        // The insertions go where the declaration really is, not where the trimmed head has it.
        {"line breaks first", "\r\n  <?xml version=\"1.0\"?><R/>", "\r\n  " + GbDecl + Entity + "<R/>"},
        {"standalone", "<?xml version=\"1.0\" standalone=\"yes\"?><R/>",
         "<?xml version=\"1.0\" encoding=\"GB2312\" standalone=\"yes\"?>" + Entity + "<R/>"},
        {"declaration beyond 100 characters", far + "<?xml version=\"1.0\"?><R/>",
         GbDecl + Entity + far + "<?xml version=\"1.0\"?><R/>"},
        {"DOCTYPE beyond 100 characters", "<?xml version=\"1.0\"?><!--" + far + "--><!DOCTYPE R><R/>",
         GbDecl + Entity + "<!--" + far + "--><!DOCTYPE R><R/>"},
        {"a stylesheet is no declaration", "<?xml-stylesheet href='a'?><R/>",
         GbDecl + Entity + "<?xml-stylesheet href='a'?><R/>"},
        {"unfinished declaration", "<?xml version=\"1.0\"", "<?xml version=\"1.0\""},
        {"empty", "", GbDecl + Entity},
    };
    // EXPECT_EQ does not stop the loop, so every row is checked, and c.Name names each row that
    // fails.
    for (const PrepareCase& c : cases) EXPECT_EQ(PrepareXML(c.Text), c.Expected) << c.Name;
}

// One text has no declaration. The other has a declaration only after line breaks and blanks. Both
// parse, and both end up declaring GB2312, which is what the prepared text gives them.
TEST(XmlDocTest, PreparedTextsParseAndKeepTheStddReference) {
    // The loop variable is a std::string by value, so each const char* in the list is converted
    // once per pass.
    for (const std::string text :
         {"<R a=\"x&stdd;y\">&stdd;</R>", "\r\n <?xml version=\"1.0\"?>\r\n<R a=\"x&stdd;y\">&stdd;</R>"}) {
        std::string error;
        const TXMLDocument doc = LoadPreparedXML(text, &error);
        // ASSERT ends the test at the first text that fails to parse, because the attribute checks
        // below would mean nothing on an empty element.
        ASSERT_TRUE(doc->document_element()) << text << ": " << error;
        EXPECT_EQ(GetAttr(doc->document_element(), "a"), "x&stdd;y");
        EXPECT_STREQ(doc->document_element().child_value(), "&stdd;");
        EXPECT_EQ(XMLDeclaredEncoding(*doc), "GB2312");
    }
}

TEST(XmlDocTest, TextsThatDoNotParseGiveAnEmptyDocument) {
    const std::vector<std::string> bad = {
        "",           "<R>",
        "<R/><S/>",   "<!-- only a comment -->",
        "plain text", std::string("<R a=\"") + std::string(MaxXmlTextSize, 'x') + "\"/>"};
    for (const std::string& text : bad) {
        std::string error;
        const TXMLDocument doc = LoadXMLText(text, &error);
        // A failed load leaves no partial tree: the document has no child at all.
        EXPECT_FALSE(doc->first_child()) << text.substr(0, 40);
        EXPECT_FALSE(error.empty()) << text.substr(0, 40);
        // Serialising the empty document gives an empty string, not a bare declaration.
        EXPECT_EQ(XMLText(*doc), "");
    }
}

// 张伟 in code page 936 and 950, and a character neither has.
const std::string GbName = "\xD5\xC5\xCE\xB0";
const std::string Big5Name = "\xB1\x69\xB0\xB6";
const std::string Name = "张伟";
const std::string TraditionalName = "張偉";
const std::string Smiley = "\xF0\x9F\x98\x80";

TEST(XmlDocTest, GbDocumentsAreWrittenInCodePage936AndReadBack) {
    const TXMLDocument doc = LoadXMLText(GbDecl + "<Root/>");
    // Root has no R1 yet, so passing true appends one.
    pugi::xml_node r1 = GetChildElement(doc->document_element(), "R1", true);
    SetAttr(r1, "ID", "U001");
    SetAttr(r1, "Name", Name + Smiley);

    // Inside the module the text stays UTF-8 under its declaration.
    EXPECT_EQ(XMLText(*doc), GbDecl + "<Root><R1 ID=\"U001\" Name=\"" + Name + Smiley + "\"/></Root>");
    // Outside it is GB2312, the character GB2312 lacks as a reference.
    const std::string bytes = XMLBytes(*doc);
    // The declaration is written unchanged. Only the text after it changes: GB bytes for the name,
    // a numeric reference for the character code page 936 lacks.
    EXPECT_EQ(bytes, GbDecl + "<Root><R1 ID=\"U001\" Name=\"" + GbName + "&#x1F600;\"/></Root>");

    // Reading the bytes back turns the reference into the character again, so the value equals the
    // UTF-8 one set above.
    const TXMLDocument back = LoadXMLBytes(bytes);
    EXPECT_EQ(GetAttr(GetChildElement(back->document_element(), "R1", false), "Name"), Name + Smiley);
}

TEST(XmlDocTest, BytesAreDecodedFromTheDeclaredEncoding) {
    struct Case {
        const char* Name;
        std::string Bytes;
        // The default member initializer lets most rows give only Name and Bytes. The BIG5 row
        // overrides the expected text.
        std::string Expected = "张伟";
    };
    const std::vector<Case> cases = {
        {"GB2312", GbDecl + "<R n=\"" + GbName + "\"/>"},
        {"GBK", "<?xml version=\"1.0\" encoding=\"gbk\"?><R n=\"" + GbName + "\"/>"},
        {"BIG5", "<?xml version=\"1.0\" encoding=\"BIG5\"?><R n=\"" + Big5Name + "\"/>", TraditionalName},
        {"UTF-8", "<?xml version=\"1.0\" encoding=\"UTF-8\"?><R n=\"" + Name + "\"/>"},
        {"undeclared GB", "<R n=\"" + GbName + "\"/>"},
        {"UTF-8 with a byte-order mark", "\xEF\xBB\xBF<R n=\"" + Name + "\"/>"},
    };
    // The two undeclared rows show both readings. GB bytes with no declaration give the same text
    // as the UTF-8 row, and so do UTF-8 bytes after a byte-order mark.
    for (const Case& c : cases) {
        const TXMLDocument doc = LoadXMLBytes(c.Bytes);
        EXPECT_EQ(GetAttr(doc->document_element(), "n"), c.Expected) << c.Name;
    }
}

// XMLBytes always writes a declaration that matches the bytes it produces. For an encoding it
// cannot write, it changes the declared name to UTF-8 instead of keeping the original one.
TEST(XmlDocTest, BytesNeverCarryAFalseDeclaration) {
    const std::string body = "<R n=\"" + Name + "\"/>";
    // UTF-8, declared or not, is written as it is.
    for (const std::string decl : {"", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"})
        EXPECT_EQ(XMLBytes(*LoadXMLText(decl + body)), decl + body);
    // BIG5 in code page 950; the simplified characters it lacks as references.
    EXPECT_EQ(XMLBytes(*LoadXMLText("<?xml version=\"1.0\" encoding=\"big5\"?><R n=\"" + TraditionalName +
                                    Name + "\"/>")),
              "<?xml version=\"1.0\" encoding=\"big5\"?><R n=\"" + Big5Name + "&#x5F20;&#x4F1F;\"/>");
    // An encoding this unit does not write becomes UTF-8, and says so.
    EXPECT_EQ(XMLBytes(*LoadXMLText("<?xml version=\"1.0\" encoding=\"ISO-8859-5\"?>" + body)),
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>" + body);
}

// Each value is set, serialised and reparsed. Quotes, '<' and '&' must be escaped to come back
// intact. Tab, CR and LF must be written as references too, because XML normalises literal ones in
// attribute values to spaces.
TEST(XmlDocTest, AttributeValuesWithQuotesAndMarkupStayValues) {
    const std::vector<std::string> values = {
        "a\"b'c", "</R><Evil x=\"1\"/>", "&amp; &stdd; &#65;", "line\r\nnext\tcol", "  spaced  ", Name, ""};
    for (const std::string& value : values) {
        const TXMLDocument doc = NewXMLDocument();
        pugi::xml_node root = GetChildElement(*doc, "Root", true);
        SetAttr(root, "v", value);
        const TXMLDocument back = LoadXMLText(XMLText(*doc));
        ASSERT_TRUE(back->document_element()) << value;
        EXPECT_EQ(GetAttr(back->document_element(), "v"), value);
        // The markup-like value created no child nodes.
        EXPECT_FALSE(back->document_element().first_child()) << value;
    }
}

// SetAttr replaces a value in place and keeps the attribute order. GetAttr answers "" both for a
// missing attribute and for a null node.
TEST(XmlDocTest, SetAttrReplacesAndRefusesBadNames) {
    const TXMLDocument doc = LoadXMLText("<R a=\"1\" b=\"2\"/>");
    pugi::xml_node r = doc->document_element();
    SetAttr(r, "a", "3");
    EXPECT_EQ(XMLText(r), "<R a=\"3\" b=\"2\"/>");
    EXPECT_EQ(GetAttr(r, "missing"), "");
    EXPECT_EQ(GetAttr(pugi::xml_node(), "a"), "");
    // The names are empty, start with a digit, or hold a blank, a quote or '='. None of these is a
    // valid XML name.
    for (const char* name : {"", "1a", "a b", "a\"", "a=b"})
        EXPECT_THROW(SetAttr(r, name, "x"), EXmlError) << name;
    // The refused calls left no partial attribute behind.
    EXPECT_EQ(XMLText(r), "<R a=\"3\" b=\"2\"/>");
}

TEST(XmlDocTest, GetChildElementFindsCreatesOrAnswersNothing) {
    const TXMLDocument doc = LoadXMLText("<Root><R1 ID=\"a\"><Sub/></R1><R1 ID=\"b\"/><R2/></Root>");
    pugi::xml_node root = doc->document_element();
    const std::string before = XMLText(*doc);

    // When several elements match, the first in document order is returned.
    EXPECT_EQ(GetAttr(GetChildElement(root, "R1", false), "ID"), "a"); // the first
    // Sub already exists, so passing true returns it instead of adding another.
    EXPECT_EQ(GetChildElement(root, "R1/Sub", true), root.first_child().first_child());
    EXPECT_EQ(GetAttr(GetChildElement(root, "R1[@ID='b']", false), "ID"), "b");
    EXPECT_FALSE(GetChildElement(root, "R3", false));
    // A path that selects an attribute yields a null node even when creation is asked for.
    EXPECT_FALSE(GetChildElement(root, "R1/@ID", true)); // an attribute is no element
    EXPECT_FALSE(GetChildElement(pugi::xml_node(), "R1", true));
    // None of the lookups above changed the document, including those that passed true.
    EXPECT_EQ(XMLText(*doc), before);

    // XPath errors reach the caller, as does a name that cannot become an element.
    EXPECT_THROW(GetChildElement(root, "R[", false), EXmlError);
    // R3/Sub is a path, not a name, so it cannot be created. The call throws, and the unchanged
    // text below shows no R3 was left behind.
    EXPECT_THROW(GetChildElement(root, "R3/Sub", true), EXmlError);
    // The explicit length keeps the embedded NUL in the string. A plain literal would end at "R".
    EXPECT_THROW(GetChildElement(root, std::string("R\0x", 3), true), EXmlError);
    EXPECT_EQ(XMLText(*doc), before);

    // A created element is appended as the last child.
    pugi::xml_node r3 = GetChildElement(root, "R3", true);
    EXPECT_EQ(r3, root.last_child());
    // The second call finds R3, so no duplicate is made.
    EXPECT_EQ(GetChildElement(root, "R3", true), r3);
    EXPECT_EQ(XMLText(*doc), "<Root><R1 ID=\"a\"><Sub/></R1><R1 ID=\"b\"/><R2/><R3/></Root>");

    // A document takes one document element.
    const TXMLDocument fresh = NewXMLDocument();
    // Called on the document node itself, creation makes the document element.
    const pugi::xml_node created = GetChildElement(*fresh, "Root", true);
    EXPECT_EQ(created, fresh->document_element());
    // A second element at document level throws, since a document takes only one document element.
    EXPECT_THROW(GetChildElement(*fresh, "Other", true), EXmlError);
}

TEST(XmlDocTest, PortalAnswersGiveUsersOrTheReason) {
    const std::string ok = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Response><Status code=\"0\"/><Content>"
                           "<Record><Field name=\"Id\" value=\"P001\"/><Field name=\"Name\" value=\"" +
                           Name +
                           "\"/></Record><Record><Field name=\"Name\" value=\"no id\"/></Record>"
                           "</Content></Response>";
    std::vector<TPortalUser> users;
    std::string error, code;
    ASSERT_TRUE(ReadPortalUsers(ok, users, error, &code)) << error;
    EXPECT_EQ(code, "0");
    // A record without an Id field still yields a user, with an empty id.
    EXPECT_EQ(users, (std::vector<TPortalUser>{{"P001", Name}, {"", "no id"}}));

    struct Case {
        std::string Answer, Code, Error;
    };
    // The second row spreads its attributes over several Status elements. The code and the
    // description are each taken from the element that carries them. An empty expected Error
    // checks only the code and the cleared list.
    const std::vector<Case> refused = {
        {"<Response><Status code=\"1\" Description=\"timeout\"/><Record/></Response>", "1", "timeout"},
        {"<Response><Status/><Status code=\"2\"/><Status Description=\"later\"/></Response>", "2", "later"},
        {"<Response><Status code=\"1\"/></Response>", "1", ""},
        {"<Response/>", "", "the answer has no status code"},
        {"Internal error", "", "the answer is no XML: "},
    };
    for (const Case& c : refused) {
        // The list is filled first, so the test can see that a refusal empties it instead of
        // leaving old entries.
        users = {{"x", "y"}};
        EXPECT_FALSE(ReadPortalUsers(c.Answer, users, error, &code)) << c.Answer;
        EXPECT_TRUE(users.empty());
        EXPECT_EQ(code, c.Code) << c.Answer;
        // Only a prefix is compared, so a parser reason appended after "the answer is no XML: "
        // does not matter.
        EXPECT_EQ(error.substr(0, c.Error.size()), c.Error) << c.Answer;
        if (!c.Error.empty()) {
            EXPECT_FALSE(error.empty());
        }
    }
}

TEST(XmlDocTest, PortalRequestEscapesItsValues) {
    // A quote in the user and '<' and '&' in the organization must be escaped for the request to
    // parse at all.
    const std::string request = PortalUsersRequest("U\"1", "<KVX&001>", "950");
    const TXMLDocument doc = LoadXMLText(request);
    ASSERT_TRUE(doc->document_element());
    EXPECT_EQ(GetAttr(doc->select_node("//Authentication").node(), "user"), "U\"1");
    EXPECT_EQ(GetAttr(doc->select_node("//Organization").node(), "name"), "<KVX&001>");
    // Code page 950 maps to zh_TW.
    EXPECT_EQ(GetAttr(doc->select_node("//Locale").node(), "language"), "zh_TW");
    EXPECT_EQ(PortalLocale("936"), "zh_CN");
    // Any other code page maps to "ch_US", as written.
    EXPECT_EQ(PortalLocale("437"), "ch_US");
    // The full request text pins its exact layout, including the blanks between elements and the
    // empty password and source.
    EXPECT_EQ(
        PortalUsersRequest("U001", "KVX001", "936"),
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Request>   <Access>     <Authentication user=\"U001\" "
        "password=\"\"/>     <Connection application=\"CORVO\" source=\"\"/>     <Organization "
        "name=\"KVX001\"/>     <Locale language=\"zh_CN\"/>   </Access>   <RequestContent/> </Request>");
}

} // namespace
} // namespace kvx
