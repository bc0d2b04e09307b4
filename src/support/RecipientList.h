#pragma once
// The completion notification's recipient list (environment entry 12 of a job): a root element holding
// one element per recipient, named "R" followed by its number (R1, R2, ...). The job form writes it, the
// notification dialog reads it back and the application server reads it to tell the recipients.
#include <string_view>

namespace kvx {

// The number of an element named "R" followed by decimal digits (no sign, no leading blanks, at most
// nine digits); 0 for any other name.
long RecipientNumber(std::string_view Name);

} // namespace kvx
