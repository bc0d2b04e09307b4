// ReportCounterS.so: the remote module created in the caller's process. The registry entry
// HKEY_CLASSES_ROOT\ReportCounterS.dmReportCounter names this library; CreateOleObject calls the export
// below and owns the object it returns. The database is DefaultDatabasePath() (KVX_APPSERVER_DB): a
// SQLite file, or the PostgreSQL database that application servers share when it is an address.
#include "OpenStore.h"
#include "ReportCounter.h"

#include <cstdio>
#include <cstring>
#include <strings.h>

extern "C" __attribute__((visibility("default"))) rt::IDispatch* CreateAutomationObject(const char* progId) {
    if (progId && *progId && ::strcasecmp(progId, appsrv::kProgId) != 0) return nullptr;
    try {
        return new appsrv::TReportCounter(appsrv::OpenStore(appsrv::DefaultDatabasePath()));
    } catch (const std::exception& e) {
        // An exception must not cross the C boundary: the caller reports the failed creation, the reason
        // goes to the log.
        std::fprintf(stderr, "ReportCounterS: %s\n", e.what());
        return nullptr;
    }
}
