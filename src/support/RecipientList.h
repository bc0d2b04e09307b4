#pragma once
// The completion notification's recipient list (environment entry 12 of a job): a root element holding
// one element per recipient, named "R" followed by its number (R1, R2, ...), whose attributes describe
// the recipient (ID, Name, Mob, Mail, Type, Msg). The job form writes it; the notification dialog reads
// it back and the application server reads it to tell the recipients, both through ReadRecipientList.
#include <map>
#include <string>
#include <string_view>

namespace kvx {

// The number of an element named "R" followed by decimal digits (no sign, no leading blanks, at most
// nine digits); 0 for any other name.
long RecipientNumber(std::string_view Name);

// One recipient: the attributes of its element.
struct TRecipient {
    std::map<std::string, std::string> Attrs;
    // The attribute's value; empty when the element has none.
    std::string Attr(const std::string& Name) const;
    bool Has(const std::string& Name) const { return Attrs.count(Name) != 0; }
};

// Reads a recipient list: the R elements of the root by number, the first of a number winning. A list
// longer than 1 MiB, not UTF-8, with control characters, with a document type declaration, nested
// deeper than 32 levels, of more than 20000 elements or 1000 recipients, or not well-formed, is refused
// as a whole: false with the reason (naming the byte where it was found) in Error.
bool ReadRecipientList(std::string_view Xml, std::map<long, TRecipient>& Recipients, std::string& Error);

} // namespace kvx
