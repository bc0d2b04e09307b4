#pragma once
// Tells the service manager how a daemon stands (sd_notify): ready once it listens, stopping once asked
// to stop. Without a manager that listens (NOTIFY_SOCKET unset, as when started by hand) nothing is sent.
#include <string>

namespace kvx::service {

// READY=1 with a status line ("serving on 127.0.0.1:7311").
void NotifyReady(const std::string& status);

// STOPPING=1: the daemon has begun to stop.
void NotifyStopping();

} // namespace kvx::service
