#pragma once
// Stand-in for the notices of a finished run until their composer lands: the same declarations, no
// notices.
#include "core/Variant.h"

#include <cstdint>
#include <string>
#include <vector>

namespace appsrv {

struct TRunOutcome {
    std::string RequestNo;
    int64_t RunIndex = 0;
    bool Ok = false;
    std::string ReportFile, ErrorText;
    double FinishedAt = 0;
    std::string ProgramId, CompanyId, UserId, DbName;
};

enum class NoticeKind { Message, Mail, Sms };

struct TNotice {
    NoticeKind Kind;
    std::string Recipient, Address, Subject, Body;
};

std::vector<TNotice> ComposeNotices(const rt::Variant& Entry12, const TRunOutcome& Outcome,
                                    std::string* Problem = nullptr);

void DeliverMail(const std::string& Maildir, const TRunOutcome& Outcome, const TNotice& Notice);

} // namespace appsrv
