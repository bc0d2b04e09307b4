/*
 * Builds the user-list request for the portal service and reads the service's XML answer into
 * pairs of id and name. PortalUsersRequest joins fixed markup with the two escaped caller values
 * and the locale that PortalLocale picks from the code page. ReadPortalUsers loads the answer with
 * LoadXMLText and checks the first Status element that has a code. Only when that code is "0" does
 * it collect the Id and Name fields of every Record. Each failure path leaves Users empty and sets
 * Error.
 */
#include "support/PortalAnswer.h"

#include "support/XmlDoc.h"

namespace kvx {

std::string PortalLocale(std::string_view SysCodePage) {
    if (SysCodePage == "936") return "zh_CN";
    if (SysCodePage == "950") return "zh_TW";
    // Any other code page, an empty one included, falls back to this value.
    return "ch_US";
}

std::string PortalUsersRequest(std::string_view UserId, std::string_view CompanyId,
                               std::string_view SysCodePage) {
    // The blanks between elements are part of the fixed text. The password attribute is always
    // sent empty.
    std::string r =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Request>   <Access>     <Authentication user=\"";
    r += XmlAttrEscape(UserId);
    r += "\" password=\"\"/>     <Connection application=\"CORVO\" source=\"\"/>     <Organization name=\"";
    r += XmlAttrEscape(CompanyId);
    r += "\"/>     <Locale language=\"";
    r += PortalLocale(SysCodePage);
    r += "\"/>   </Access>   <RequestContent/> </Request>";
    return r;
}

bool ReadPortalUsers(std::string_view Answer, std::vector<TPortalUser>& Users, std::string& Error,
                     std::string* Code) {
    // All outputs are reset first, so a false return never leaves values from an earlier call
    // behind.
    Users.clear();
    Error.clear();
    if (Code) Code->clear();
    try {
        std::string why;
        const TXMLDocument doc = LoadXMLText(Answer, &why);
        if (!doc->document_element()) {
            Error = "the answer is no XML: " + why;
            return false;
        }
        // The XPath "//Status[@code]" finds the first Status in document order that carries a
        // code, at any depth.
        const pugi::xml_node status = doc->select_node("//Status[@code]").node();
        if (!status) {
            Error = "the answer has no status code";
            return false;
        }
        const std::string code = status.attribute("code").value();
        if (Code) *Code = code;
        if (code != "0") {
            // The Description may come from a different Status element than the code. With no such
            // element, the empty pugixml node gives an empty text.
            Error = doc->select_node("//Status[@Description]").node().attribute("Description").value();
            return false;
        }
        // Both queries are compiled once and evaluated relative to each Record. A missing field
        // yields an empty Id or Name rather than skipping the record.
        const pugi::xpath_query idQuery("Field[@name='Id']/@value");
        const pugi::xpath_query nameQuery("Field[@name='Name']/@value");
        for (const pugi::xpath_node& record : doc->select_nodes("//Record")) {
            TPortalUser user;
            user.Id = idQuery.evaluate_node(record.node()).attribute().value();
            user.Name = nameQuery.evaluate_node(record.node()).attribute().value();
            Users.push_back(std::move(user));
        }
        return true;
    } catch (const std::exception& e) { // out of memory inside the XPath engine
        // The failure may come after some users were already pushed, so the list is emptied again.
        Users.clear();
        Error = std::string("the answer could not be read: ") + e.what();
        return false;
    }
}

} // namespace kvx
