// Portal answers of any content read into user pairs: a reason for every refusal, never a crash.
#include "support/PortalAnswer.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    std::vector<kvx::TPortalUser> users;
    std::string error, code;
    const bool ok = kvx::ReadPortalUsers(input, users, error, &code);
    if (ok != (code == "0")) std::abort();
    if (!ok && !users.empty()) std::abort();
    return 0;
}
