#pragma once
// Cycle descriptions [kind, parameters] as the job form's periodic page builds them, for the schedule
// tests: counts are texts, weekdays and ordinals integers.
#include "core/Variant.h"

namespace kvxtest {

inline rt::Variant Daily(const char* n) {
    return rt::VarArrayOf({0, n});
}
inline rt::Variant Weekly(const char* n, int weekday) {
    return rt::VarArrayOf({1, rt::VarArrayOf({n, weekday})});
}
inline rt::Variant MonthlyOnDay(const char* m, const char* day) {
    return rt::VarArrayOf({2, rt::VarArrayOf({0, m, day})});
}
inline rt::Variant MonthlyOnWeekday(const char* m, int ordinal, int weekday) {
    return rt::VarArrayOf({2, rt::VarArrayOf({1, m, ordinal, weekday})});
}

} // namespace kvxtest
