// XML texts and bytes of any content: prepared, parsed, read, written and read back, never a crash;
// what is written parses again to the same attributes.
#include "support/XmlDoc.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const std::string prepared = kvx::PrepareXML(input);
    for (const kvx::TXMLDocument& doc : {kvx::LoadXMLText(prepared), kvx::LoadXMLBytes(input)}) {
        const pugi::xml_node root = doc->document_element();
        if (!root) continue;
        std::string seen;
        for (const pugi::xml_attribute a : root.attributes()) seen += kvx::GetAttr(root, a.name());
        try {
            (void)kvx::GetChildElement(root, root.name(), false);
        } catch (const kvx::EXmlError&) {
        }
        // The text written parses again with the same attribute values.
        const kvx::TXMLDocument again = kvx::LoadXMLText(kvx::XMLText(*doc));
        std::string seenAgain;
        for (const pugi::xml_attribute a : again->document_element().attributes())
            seenAgain += kvx::GetAttr(again->document_element(), a.name());
        if (seen != seenAgain) std::abort();
        (void)kvx::XMLBytes(*doc);
    }
    return 0;
}
