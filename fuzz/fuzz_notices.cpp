// libFuzzer target: the notices of a finished run. The bytes are environment entry 12 as a byte text, as
// a wide text and, when they decode, as any Variant from the wire; they are also the run's error text
// and program. Nothing may crash or raise; every notice has an address and texts without control
// characters, and every mail renders to a header of exactly its own lines.
#include "Notices.h"

#include "core/Utf8.h"
#include "data/WireCodec.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

void Require(bool ok, const char* what) {
    if (!ok) {
        std::fprintf(stderr, "fuzz_notices: %s\n", what);
        std::abort();
    }
}

bool Clean(const std::string& text, bool lineFeeds) {
    for (size_t pos = 0; pos < text.size();) {
        const char32_t cp = rt::DecodeUtf8(text, pos);
        if (cp == rt::NotUtf8 || cp == 0x7F || (cp >= 0x80 && cp <= 0x9F) || cp == 0x2028 || cp == 0x2029)
            return false;
        if (cp < 0x20 && !(lineFeeds && cp == '\n')) return false;
    }
    return true;
}

// The header ends at the first empty line; each line is a known field or continues one with a blank.
void CheckMail(const std::string& mail) {
    static const char* const fields[] = {"Date:",
                                         "From:",
                                         "To:",
                                         "Subject:",
                                         "Message-ID:",
                                         "MIME-Version:",
                                         "Content-Type:",
                                         "Content-Transfer-Encoding:",
                                         "X-KVX-Request:",
                                         "X-KVX-Run:",
                                         "X-KVX-Recipient:"};
    size_t pos = 0, field = 0;
    for (;;) {
        const size_t eol = mail.find("\r\n", pos);
        Require(eol != std::string::npos, "header without an end");
        const std::string line = mail.substr(pos, eol - pos);
        Require(line.find_first_of("\r\n") == std::string::npos, "bare line break in the header");
        Require(line.size() <= 998, "header line too long");
        pos = eol + 2;
        if (line.empty()) break;
        if (line[0] == ' ') {
            Require(field > 0, "continuation before the first field");
            continue;
        }
        Require(field < std::size(fields) && line.starts_with(fields[field]), "unexpected header field");
        ++field;
    }
    Require(field == std::size(fields), "header field missing");
}

void Check(const rt::Variant& entry, const appsrv::TRunOutcome& outcome) {
    std::string problem;
    const std::vector<appsrv::TNotice> notices = appsrv::ComposeNotices(entry, outcome, &problem);
    Require(Clean(problem, false), "reason with control characters");
    for (const appsrv::TNotice& n : notices) {
        Require(!n.Recipient.empty() && Clean(n.Recipient, false), "bad recipient");
        Require(!n.Address.empty() && Clean(n.Address, false), "bad address");
        Require(Clean(n.Subject, false) && Clean(n.Body, true) && Clean(n.Name, false), "bad texts");
        if (n.Kind == appsrv::NoticeKind::Mail) CheckMail(appsrv::RenderMail(outcome, n));
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    appsrv::TRunOutcome outcome;
    outcome.RequestNo = bytes.substr(0, 16);
    outcome.RunIndex = static_cast<int64_t>(size) - 3;
    outcome.Ok = size % 2 == 0;
    outcome.ErrorText = bytes;
    outcome.ProgramId = bytes.substr(size / 2, 12);
    outcome.UserId = "U001";
    outcome.FinishedAt = 46369.4375 + static_cast<double>(size);
    Check(rt::Variant(bytes), outcome);
    Check(rt::Variant(rt::Utf8ToUtf16(bytes)), outcome);
    try {
        Check(rt::wire::DecodeVariant(bytes), outcome);
    } catch (const rt::wire::EWireError&) {
    }
    return 0;
}
