#pragma once
// The zone a job's moments mean, and their moments on the server's clock.
//
// A job composed on a workstation carries the workstation's zone name (environment entry 16); its run
// moments (entry 11, the period's run time) are that zone's wall-clock times. The store and the server's
// clock keep the server's local time, so every due moment is converted once, when it is planned. A moment
// in a daylight-saving gap of the job's zone runs at the first valid minute after the gap; a moment in a
// repeated hour means its first occurrence, so it runs once. A job without a zone means the server's.
//
// The zones come from the system's zone database (/usr/share/zoneinfo). The server's zone is TZ when it
// names a zone of the database, else the system's (/etc/localtime); where neither can be found, the C
// library's local time stands in for it.
#include "core/TDateTime.h"

#include <string>

namespace date {
class time_zone;
}

namespace appsrv {

class TJobZone {
public:
    // The zone of that name; the server's own for an empty name or one the database does not know.
    explicit TJobZone(const std::string& name = {});

    // Whether the zone database knows the name.
    static bool Known(const std::string& name);
    // The name of the server's zone, or "" where it has none in the database.
    static std::string ServerZoneName();

    // A wall-clock moment of the job's zone as the server's.
    rt::TDateTime ToServer(rt::TDateTime jobMoment) const;
    // A moment of the server's clock as the job zone's wall clock.
    rt::TDateTime FromServer(rt::TDateTime serverMoment) const;

private:
    const date::time_zone* FZone = nullptr;   // none: the server's
    const date::time_zone* FServer = nullptr; // none: the C library's local time
};

} // namespace appsrv
