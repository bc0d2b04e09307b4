#pragma once
// The portal web service's user list: the request the module sends and the reading of the answer.
// Texts are UTF-8 (see XmlDoc.h). Current edition only (edition::Notification).
//
// Request (method PortalUsersMethod): <Request><Access><Authentication user=.. password=""/>
// <Connection application="CORVO" source=""/><Organization name=../><Locale language=../></Access>
// <RequestContent/></Request>, declared UTF-8.
// Answer: an element Status with the attribute code ("0" success) and, on failure, Description; the
// users as Record elements holding Field elements (attribute name, value in attribute value): "Id" the
// user id, "Name" the user name.
#include <string>
#include <string_view>
#include <vector>

namespace kvx {

inline constexpr const char* PortalUsersMethod = "PORTAL.getAllUser";

struct TPortalUser {
    std::string Id;
    std::string Name;
    bool operator==(const TPortalUser&) const = default;
};

// The locale the request names for a system code page: "zh_CN" for "936", "zh_TW" for "950", else
// "ch_US".
std::string PortalLocale(std::string_view SysCodePage);
// The request text for the user UserId of the company CompanyId. The values are escaped, so quotes and
// markup in them stay values.
std::string PortalUsersRequest(std::string_view UserId, std::string_view CompanyId,
                               std::string_view SysCodePage);

// Reads an answer (a UTF-8 text). True when the first Status element carrying a code says "0": Users
// then holds the [Id, Name] pair of every Record in document order. Otherwise false with Users empty and
// Error the Description of the first Status element carrying one (possibly empty) when the portal
// refused, or a reason of our own when the answer is no XML or has no Status code. Code, when given,
// receives the status code (empty when there is none). Never raises.
bool ReadPortalUsers(std::string_view Answer, std::vector<TPortalUser>& Users, std::string& Error,
                     std::string* Code = nullptr);

} // namespace kvx
