// Fuzzes the run schedule with period arrays as a client may send them: reading and checking the array,
// the first run, the run of an index and the next run after a moment. Input lines: the run time, the
// cycle kind, the cycle's parameters (comma-separated; "#5" is the number 5, "%1.5" the float 1.5, an
// element in brackets "[...]" with ";" between its items, anything else a text), the start date, the
// range kind, the count or end date, a moment (days since 1899-12-30) and an index. A refused array
// raises EConvertError and nothing else; an accepted one never crashes, and the next run after the moment
// is strictly after it, with the run before it not after it.
#include "core/DateTime.h"
#include "core/Exceptions.h"
#include "core/SysUtils.h"
#include "support/LibStrs.h"
#include "support/RunSchedule.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

rt::Variant Value(const std::string& text) {
    double d = 0;
    if (text.size() > 1 && text[0] == '#' && rt::TryStrToFloat(text.substr(1), d))
        return rt::Variant(static_cast<int>(std::fmax(-2e9, std::fmin(2e9, d))));
    if (text.size() > 1 && text[0] == '%' && rt::TryStrToFloat(text.substr(1), d)) return rt::Variant(d);
    if (text.size() >= 2 && text.front() == '[' && text.back() == ']') {
        std::vector<rt::Variant> items;
        std::string rest = text.substr(1, text.size() - 2);
        while (!rest.empty()) items.push_back(Value(kvx::CutToken(rest, ";")));
        return items.empty() ? rt::Variant() : rt::VarArrayOf(items);
    }
    return rt::Variant(text);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string rest(reinterpret_cast<const char*>(data), size);
    std::vector<std::string> lines;
    for (int i = 0; i < 8; ++i) lines.push_back(kvx::CutToken(rest, "\n"));

    std::vector<rt::Variant> params;
    for (std::string p = lines[2]; !p.empty();) params.push_back(Value(kvx::CutToken(p, ",")));
    const rt::Variant cycle = rt::VarArrayOf({Value(lines[1]), params.size() == 1 ? params[0]
                                                               : params.empty()   ? rt::Variant()
                                                                                  : rt::VarArrayOf(params)});
    const rt::Variant range = lines[5].empty()
                                  ? rt::VarArrayOf({Value(lines[3]), Value(lines[4])})
                                  : rt::VarArrayOf({Value(lines[3]), Value(lines[4]), Value(lines[5])});
    const rt::Variant period = rt::VarArrayOf({rt::Variant("Y"), Value(lines[0]), cycle, range});

    kvx::TRunSchedule s;
    try {
        s = kvx::ReadRunSchedule(period);
    } catch (const rt::EConvertError&) {
        return 0;
    }
    double after = 0;
    if (!rt::TryStrToFloat(lines[6], after)) after = 46365.5;
    int64_t k = 0;
    if (!rt::TryStrToInt64(lines[7], k)) k = 3;

    const std::optional<rt::TDateTime> first = kvx::FirstRunOf(s, rt::TDateTime(46365.4));
    if (!first) return 0;
    if (s.CycleKind != 3 &&
        rt::FormatDateTime("yyyymmdd", *first) != kvx::NextRunDate(s.StartDate, s.CycleSpec))
        std::abort();
    (void)kvx::RunOfIndex(s, *first, k);
    const auto next = kvx::NextRunAfter(s, *first, rt::TDateTime(after));
    if (next) {
        if (!(next->second.Val > after) && std::isfinite(after) && after >= 0) std::abort();
        const auto same = kvx::RunOfIndex(s, *first, next->first);
        if (!same || same->Val != next->second.Val) std::abort();
        if (next->first > 0) {
            const auto before = kvx::RunOfIndex(s, *first, next->first - 1);
            if (before && before->Val > after && after >= 0) std::abort();
        }
    }
    return 0;
}
