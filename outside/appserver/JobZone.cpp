#include "JobZone.h"

#include "core/DateTime.h"

#include <date/tz.h>

#include <cmath>
#include <cstdlib>
#include <ctime>
#include <exception>

namespace appsrv {

namespace {

using namespace std::chrono;

// Days from the platform's day 0 (1899-12-30) to 1970-01-01.
constexpr double kUnixDay = 25569;

seconds SecondsOf(rt::TDateTime at) {
    return seconds(std::llround((at.Val - kUnixDay) * 86400.0));
}

// The moment moved by the difference of two wall clocks; unchanged where they agree. A moved moment is
// composed of its date and time as any other moment is, so that it equals the moment of that text.
rt::TDateTime Moved(rt::TDateTime at, seconds from, seconds to) {
    if (from == to) return at;
    int y, mo, d, h, mi, sec, ms;
    rt::DecodeDateTime(at, y, mo, d, h, mi, sec, ms);
    const date::local_seconds wall{to};
    const auto day = floor<date::days>(wall);
    const date::year_month_day ymd{day};
    const date::hh_mm_ss<seconds> time{wall - day};
    return rt::ComposeDateTime(
        rt::EncodeDate(static_cast<int>(ymd.year()), static_cast<int>(static_cast<unsigned>(ymd.month())),
                       static_cast<int>(static_cast<unsigned>(ymd.day()))),
        rt::EncodeTime(static_cast<int>(time.hours().count()), static_cast<int>(time.minutes().count()),
                       static_cast<int>(time.seconds().count()), ms));
}

const date::time_zone* Locate(const std::string& name) {
    if (name.empty()) return nullptr;
    try {
        return date::locate_zone(name);
    } catch (const std::exception&) {
        return nullptr;
    }
}

const date::time_zone* ServerZone() {
    if (const char* tz = std::getenv("TZ"); tz && *tz) return Locate(tz[0] == ':' ? tz + 1 : tz);
    try {
        return date::current_zone();
    } catch (const std::exception&) {
        return nullptr;
    }
}

// The instant a wall-clock moment of zone means: in a gap, the end of the gap; in a repeated hour, the
// first occurrence. Without a zone, the C library's reading of local time.
sys_seconds InstantOf(const date::time_zone* zone, rt::TDateTime wall) {
    const date::local_seconds local{SecondsOf(wall)};
    if (!zone) {
        const std::time_t t = static_cast<std::time_t>(local.time_since_epoch().count());
        std::tm tm{};
        gmtime_r(&t, &tm);
        tm.tm_isdst = -1;
        return sys_seconds{seconds(std::mktime(&tm))};
    }
    const date::local_info info = zone->get_info(local);
    switch (info.result) {
    case date::local_info::nonexistent:
        return info.second.begin;
    case date::local_info::unique:
    case date::local_info::ambiguous:
        break;
    }
    return sys_seconds{local.time_since_epoch() - info.first.offset};
}

// The wall clock of zone at an instant, in seconds since 1970-01-01 00:00 of that wall clock.
seconds WallOf(const date::time_zone* zone, sys_seconds instant) {
    if (!zone) {
        const std::time_t t = static_cast<std::time_t>(instant.time_since_epoch().count());
        std::tm tm{};
        localtime_r(&t, &tm);
        return instant.time_since_epoch() + seconds(tm.tm_gmtoff);
    }
    return zone->to_local(instant).time_since_epoch();
}

} // namespace

TJobZone::TJobZone(const std::string& name) : FZone(Locate(name)), FServer(ServerZone()) {
    if (!FZone) FZone = FServer;
}

bool TJobZone::Known(const std::string& name) {
    return Locate(name) != nullptr;
}

std::string TJobZone::ServerZoneName() {
    const date::time_zone* zone = ServerZone();
    return zone ? std::string(zone->name()) : std::string();
}

rt::TDateTime TJobZone::ToServer(rt::TDateTime jobMoment) const {
    return Moved(jobMoment, SecondsOf(jobMoment), WallOf(FServer, InstantOf(FZone, jobMoment)));
}

rt::TDateTime TJobZone::FromServer(rt::TDateTime serverMoment) const {
    return Moved(serverMoment, SecondsOf(serverMoment), WallOf(FZone, InstantOf(FServer, serverMoment)));
}

} // namespace appsrv
