#include "ServiceNotify.h"

#include <systemd/sd-daemon.h>

namespace kvx::service {

void NotifyReady(const std::string& status) {
    // The status goes on one line of the message; a line break in it would start another assignment.
    std::string line = status;
    for (char& c : line)
        if (c == '\n' || c == '\r') c = ' ';
    sd_notifyf(0, "READY=1\nSTATUS=%s", line.c_str());
}

void NotifyStopping() {
    sd_notify(0, "STOPPING=1");
}

} // namespace kvx::service
