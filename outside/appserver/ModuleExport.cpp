// ReportCounterS.so: the remote module created in the caller's process. The registry entry
// HKEY_CLASSES_ROOT\ReportCounterS.dmReportCounter names this library; CreateOleObject calls the export
// below and owns the object it returns. The database file is DefaultDatabasePath() (KVX_APPSERVER_DB).
// Its reasons are worded in the language of the client's configuration, as a session names it.
// A shared PostgreSQL database is not opened here: a client process does not load the database client
// library; such a client names a kvx-appserver on that database in its configuration instead.
#include "ReportCounter.h"
#include "config/MarshalINI.h"

#include <cstdio>
#include <cstring>
#include <strings.h>

extern "C" __attribute__((visibility("default"))) rt::IDispatch* CreateAutomationObject(const char* progId) {
    if (progId && *progId && ::strcasecmp(progId, appsrv::kProgId) != 0) return nullptr;
    try {
        const std::string database = appsrv::DefaultDatabasePath();
        if (appsrv::IsSharedDatabase(database))
            throw appsrv::EStoreError(
                "\"" + database +
                "\" is a shared database; the module in this process keeps its data in a "
                "file. Name a kvx-appserver on that database in the client configuration "
                "instead");
        // In the client's process no session names a language: the client's configuration does.
        const auto language = kvx::LanguageOfCodePage(kvx::TMarshalIniC().UICodePage);
        auto* module = new appsrv::TReportCounter(appsrv::TStore::Shared(database));
        if (language) module->SetSessionLanguage(*language);
        return module;
    } catch (const std::exception& e) {
        // An exception must not cross the C boundary: the caller reports the failed creation, the reason
        // goes to the log.
        std::fprintf(stderr, "ReportCounterS: %s\n", e.what());
        return nullptr;
    }
}
