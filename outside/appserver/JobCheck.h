#pragma once
// Checking a job parameter array before it is stored: the one job reader of the support library
// (support/Job.h) reads it where it arrives; what passes is summarised in the columns the queue is
// searched by; what does not is refused with a reason the client shows.
#include "Store.h"

#include "core/Exceptions.h"
#include "core/Variant.h"
#include "support/Job.h"

#include <string>

namespace appsrv {

KVRT_EXCEPTION(EJobRejected, Exception)

// Reads the array; raises EJobRejected with the reason, in Language, when it is not a complete job.
kvx::TJob ReadArrivedJob(const rt::Variant& job, kvx::TextLanguage language = kvx::TextLanguage::Chs);

// The queryable facts of a job that was read.
JobSummary SummaryOf(const kvx::TJob& job);

// Raises EJobRejected with the reason when the array is not a complete job.
JobSummary CheckJob(const rt::Variant& job);

// "YYYYMMDD" of a real calendar day between 17530101 and 99991231.
bool IsYmd(const std::string& text);

} // namespace appsrv
