#pragma once
// The store a database setting names: a PostgreSQL database for an address ("postgresql://..."), else
// the SQLite file. One store per setting in this process, shared by everything that opens it while it
// is open (the daemon's sessions and workers; the module objects a client creates in its own process).
// Header only: each program or library that includes it decides by KVX_HAVE_POSTGRESQL whether it
// links the PostgreSQL store.
#include "Store.h"
#ifdef KVX_HAVE_POSTGRESQL
#include "PgStore.h"
#endif

#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace appsrv {

inline std::shared_ptr<IStore> OpenStore(const std::string& database) {
    if (!IsSharedDatabase(database)) return TStore::Shared(database);
#ifdef KVX_HAVE_POSTGRESQL
    static std::mutex mutex;
    static std::map<std::string, std::weak_ptr<IStore>> open;
    std::lock_guard lock(mutex);
    if (std::shared_ptr<IStore> store = open[database].lock()) return store;
    std::shared_ptr<IStore> store = std::make_shared<pg::TPgStore>(database);
    open[database] = store;
    return store;
#else
    throw EStoreError("this program was built without PostgreSQL support: \"" + database +
                      "\" cannot be opened");
#endif
}

} // namespace appsrv
