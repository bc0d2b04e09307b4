#include "support/RecipientList.h"

namespace kvx {

long RecipientNumber(std::string_view Name) {
    if (Name.size() < 2 || Name.size() > 10 || Name[0] != 'R') return 0;
    long n = 0;
    for (char c : Name.substr(1)) {
        if (c < '0' || c > '9') return 0;
        n = n * 10 + (c - '0');
    }
    return n;
}

} // namespace kvx
