/*
 * Composes no notices for any entry, and every mail delivery fails by throwing std::runtime_error.
 */
#include "NoticesStub.h"

#include <stdexcept>

namespace appsrv {

std::vector<TNotice> ComposeNotices(const rt::Variant&, const TRunOutcome&, std::string* Problem) {
    // An empty *Problem tells the caller that nothing was refused.
    if (Problem) Problem->clear();
    return {};
}

void DeliverMail(const std::string&, const TRunOutcome&, const TNotice&) {
    throw std::runtime_error("mail delivery is not available");
}

} // namespace appsrv
