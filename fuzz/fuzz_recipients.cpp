// libFuzzer target: recipient lists. The bytes are a job's recipient list as the recipient dialog reads
// it; whatever the grid then shows is written back, and that list must read back to itself: no
// recipient is lost or changed between the grid and the text.
#include "framework/QvNotify.h"
#include "ui/Forms.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static kvx::TfrmNotify* const form = rt::New<kvx::TfrmNotify>(nullptr, "N", "");
    form->LoadRecipients(std::string(reinterpret_cast<const char*>(data), size));
    const std::string written = form->BuildRecipientXml();
    form->LoadRecipients(written);
    const std::string again = form->BuildRecipientXml();
    if (again != written) {
        std::fprintf(stderr, "written: %s\nread back: %s\n", written.c_str(), again.c_str());
        std::abort();
    }
    return 0;
}
