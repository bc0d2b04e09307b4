#pragma once
// The local time zone by its name in the system's zone database.
#include <string>

namespace rt {

// The name of the local time zone in the system's zone database ("Asia/Shanghai"): TZ when it names one,
// else the system's zone (the target of /etc/localtime, else /etc/timezone); empty when there is none,
// as for a TZ that is a rule ("CST-8") rather than a name.
std::string LocalTimeZoneName();

} // namespace rt
