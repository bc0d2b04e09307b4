#pragma once
// The run schedule of a periodic job: its period array read and checked, the first run as the job form
// computes it, the run of any index and the first run after a moment. Client and application server both
// use this one implementation, so that the runs they compute cannot drift apart.
//
// Every run of the daily, weekly and monthly kinds falls at the time of day of the first run; the hourly
// kind runs every EveryHours hours from its first run. The index of a run counts from 0 (the first run);
// all lookups take constant time in the index.
#include "core/TDateTime.h"
#include "core/Variant.h"

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

namespace kvx {

// A periodic job's schedule, read from its period array
// ["Y", "HH:MM", [kind, params], [start, rangeKind(, count | end)]].
struct TRunSchedule {
    int CycleKind = 0;        // 0 daily, 1 weekly, 2 monthly, 3 hourly
    rt::Variant CycleSpec;    // [kind, params] as stored (what NextRunDate takes)
    int Hour = 0, Minute = 0; // the run time
    std::string StartDate;    // YYYYMMDD
    int RangeKind = 0;        // 0 no end, 1 repetition count, 2 end date
    int64_t RepeatCount = 0;  // RangeKind 1
    std::string EndDate;      // RangeKind 2, YYYYMMDD, last day runs may fall on
    double EveryHours = 0;    // hourly

    // The cycle's parameters as numbers.
    int64_t Every = 1; // daily: days, weekly: weeks, monthly: months between runs
    int Weekday = 0;   // weekly and monthly on a weekday: 0 Sunday .. 6 Saturday
    int MonthMode = 0; // monthly: 0 on day MonthDay, 1 on the Ordinal-th Weekday
    int MonthDay = 1;  // monthly mode 0: 1..31, the month's last day when it has fewer
    int Ordinal = 0;   // monthly mode 1: 0..3 first..fourth, 4 last
};

// The whole number V holds as a number within Lo..Hi; none otherwise (a text such as "12" among them).
// The rule of every number of a job's arrays but the period's counts, which the periodic page sends as
// texts.
std::optional<int> VarWholeNumber(const rt::Variant& V, int Lo, int Hi);

// Reads and checks a period array; raises rt::EConvertError naming what is wrong.
TRunSchedule ReadRunSchedule(const rt::Variant& Period);

// The first run (index 0) exactly as the job form computes it: NextRunDate(StartDate, CycleSpec) at the
// run time; for the hourly kind the moment the job was composed (Composed), or the start day at the run
// time when that is later. None when there is none (a cycle that gives no date, an end date before the
// first run).
std::optional<rt::TDateTime> FirstRunOf(const TRunSchedule& S, rt::TDateTime Composed);

// The run of index K (0 = First) of the schedule whose first run is First; none when the range ends
// before it (K >= RepeatCount, or its day after EndDate), when K is negative or the run would fall past
// 9999-12-31. Daily every N days: First + N*K days; weekly every N weeks: + 7N*K days; monthly day d every
// M months: First's month + M*K at day d (the month's last day when it has fewer), n-th/last weekday
// likewise per month; hourly: First + K*EveryHours.
std::optional<rt::TDateTime> RunOfIndex(const TRunSchedule& S, rt::TDateTime First, int64_t K);

// The first run strictly after After: its index and moment; none when the range has ended. Constant
// time (no stepping run by run).
std::optional<std::pair<int64_t, rt::TDateTime>> NextRunAfter(const TRunSchedule& S, rt::TDateTime First,
                                                              rt::TDateTime After);

} // namespace kvx
