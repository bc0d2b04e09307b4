#pragma once
// A preview of a periodic job's next runs: the moment of each run and the concrete dates its dynamic
// date rules give on that run, with warnings where the date ranges of consecutive runs leave days that
// no run covers (a gap) or cover days twice (an overlap).
//
// The runs come from the shared run schedule (RunSchedule.h) and the dates from ApplyDynamicDates with
// each run's day as the base, exactly as the first run's dates are made when the job is composed.
#include "core/TDateTime.h"
#include "core/Variant.h"

#include <cstdint>
#include <string>
#include <vector>

namespace kvx {

// One rule's dates on one run. Dates are "YYYYMMDD" (or "YYYYMM" for a year-month field) as the
// condition value holds them; a side the rule does not move keeps the job's own value.
struct TRuleDates {
    std::string Name;  // the control the rule is for (field 2 of its descriptor)
    int Condition = 0; // its condition index
    bool Range = false;
    std::string From, To; // a single date has From only
};

struct TPreviewRun {
    int64_t Index = 0; // 0 = the first run
    rt::TDateTime Moment;
    std::vector<TRuleDates> Rules; // one per active rule, in the order of the rule list
    bool RulesFailed = false;      // the rules could not be applied on this run (no dates then)
};

// Days between two consecutive runs' ranges of one rule that no run covers, or that both cover.
struct TCoverageWarning {
    bool Gap = false; // else an overlap
    std::string Name;
    int Condition = 0;
    int64_t Run = 0;      // the index of the later of the two runs
    std::string From, To; // the days concerned, in the granularity of the rule
};

struct TRunPreview {
    std::vector<TPreviewRun> Runs;
    std::vector<TCoverageWarning> Warnings;
};

// The first Count runs of the job (from the first run on) with the dates of its rules. Period is the
// period array, Values the condition values (element 2 of the job), Rules the dynamic-field list as
// the job stores it ([n, descriptor 1 .. n], each descriptor with its condition index appended), and
// Composed the moment the job was composed (the first run of the hourly kind). Ranges are checked for
// gaps and overlaps where the rule moves both their ends. Raises rt::EConvertError for a period array
// that does not read; fewer runs come back when the range ends first.
TRunPreview PreviewRuns(const rt::Variant& Period, const rt::Variant& Values, const rt::Variant& Rules,
                        rt::TDateTime Composed, int Count = 10);

// A date of a preview shown to the user: "YYYY/MM/DD" or "YYYY/MM"; any other text as it stands.
std::string PreviewDateText(const std::string& Date);
// A rule's dates on one run for the user: "Caption: 2026/11/29 - 2026/12/05", or one date.
std::string RuleDatesText(const TRuleDates& Dates, const std::string& Caption);

} // namespace kvx
