#pragma once
// What the server sends when a run of a job has finished: the notices to the recipients the job names
// in environment entry 12, and the delivery of mail notices into a maildir.
//
// Entry 12 is one of:
// - the recipient list of a current client: <?xml ...?><Root><R1 ID=".." Name=".." Mob=".." Mail=".."
//   Type="1" Msg="YNN"/>...</Root>, Msg telling for each recipient whether it gets a system message, a
//   short text message and a mail (Y or N in that order); "N" or an empty text: nobody;
// - the alert kind of an earlier client, an integer: 1 nobody, 2 a system message to the submitting
//   user, 3 a short text message (the pager) to that user, 4 both.
//
// A recipient without a mobile number or mail address in the list gets the short text message or the
// mail addressed to its user id: the gateway that sends them resolves the id to a number or address.
// System messages are always addressed to the user id.
#include "core/Exceptions.h"
#include "core/Variant.h"
#include "support/TextLanguage.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace appsrv {

using rt::Exception;
KVRT_EXCEPTION(ENoticeError, Exception)

// How a run ended. RunIndex counts the runs of a request from 1 (a periodic job's n-th run); 0 stands for
// a request that runs once. FinishedAt is a local date-time value (days since 1899-12-30).
// The notices' languages are those of the installations.
using NoticeLanguage = kvx::TextLanguage;

struct TRunOutcome {
    std::string RequestNo;
    int64_t RunIndex = 0;
    bool Ok = false;
    std::string ReportFile, ErrorText;
    double FinishedAt = 0;
    std::string ProgramId, CompanyId, UserId, DbName;
    // The language the notices are written in: the server's setting, not the client's.
    NoticeLanguage Language = NoticeLanguage::Chs;
    // A failed run with which the job was suspended: the failed runs in a row (0: not suspended). The
    // notice then tells that no further run is produced until the job is resumed.
    int SuspendedAfter = 0;
};

// "chs", "cht" or "eng" (any case) as a notice language; none for anything else.
std::optional<NoticeLanguage> NoticeLanguageOf(const std::string& Name);

enum class NoticeKind { Message, Mail, Sms };

// One notice. Recipient is the recipient's user id; Address the mail address (Mail), the mobile number
// (Sms, digits with an optional leading "+") or the user id (Message, and Mail or Sms without an address
// in the list); Name the recipient's name from the list (may be empty). Subject and Body are UTF-8 texts
// without control characters (Body keeps its line feeds).
struct TNotice {
    NoticeKind Kind;
    std::string Recipient, Address, Subject, Body;
    std::string Name;
};

// The notices of a finished run from environment entry 12 (the recipient list text, or an earlier client's
// alert integer 1-4); malformed input gives no notices and the reason in *Problem.
//
// A list that is well formed but holds a recipient that cannot be served (no id, an id, number or address
// with control characters, blanks or other unusable characters) loses only that recipient's notices, and
// *Problem names it. *Problem is left empty when nothing was refused. The same notice (kind, recipient and
// address) is given once however often the list names it.
std::vector<TNotice> ComposeNotices(const rt::Variant& Entry12, const TRunOutcome& Outcome,
                                    std::string* Problem = nullptr);

// Writes a mail notice into a maildir (tmp/ then new/, the maildir folders created when missing), its file
// name derived from request, run and recipient so that writing it again replaces it, never doubles. The
// message is a proper RFC 5322 text (UTF-8 subject encoded-word, Content-Type text/plain; charset=UTF-8,
// Date, From, To, Message-ID). Raises on failure.
//
// A message a mail reader has already moved to cur/ is replaced there (keeping its flags). The sender is
// $KVX_NOTICE_FROM when that is a plain address, else kvx-appserver@<this host's name>. Raises
// ENoticeError for a notice that is not a mail, an unusable address, or a folder or file that cannot be
// written; nothing is left in tmp/ then.
void DeliverMail(const std::string& Maildir, const TRunOutcome& Outcome, const TNotice& Notice);

// The message DeliverMail writes (lines ended by CR LF, the body in base64), and its file name in the
// maildir. Both depend only on their arguments (and the sender), so writing again gives the same bytes.
std::string RenderMail(const TRunOutcome& Outcome, const TNotice& Notice);
std::string MailFileName(const TRunOutcome& Outcome, const TNotice& Notice);

// The sender of the notices' mail: $KVX_NOTICE_FROM when that is a plain address, else
// kvx-appserver@<this host's name>.
std::string NoticeSender();

// Whether Text is a plain mail address (local@domain, ASCII, no blanks, quotes or control characters).
bool IsMailAddress(const std::string& Text);

} // namespace appsrv
