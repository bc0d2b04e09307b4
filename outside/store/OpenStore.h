#pragma once
// Opening the application server's store by its address: a "postgresql://" (or "postgres://") address is
// a PostgreSQL database that several application servers share, anything else a SQLite file. The daemon,
// its command-line tools, the in-process module and the web side all open the store here; nothing else
// reads the store's tables.
//
// Creating a store is a decision of its own: opening an address where there is no store is an error
// naming the address, so that a mistyped address cannot start a new, empty store beside the real one.
#include "Store.h"

#include <memory>
#include <string>

namespace appsrv {

enum class StoreOpening {
    Existing,        // the store must be there
    CreateIfMissing, // a missing store is created (an empty schema of this program's version)
};

// Whether the PostgreSQL store is built into this program.
bool HavePostgreSQL();

// Opens the store of address (migrating an older schema forward). Raises EStoreError naming the address
// when there is no store there and how is Existing, when it cannot be reached, or when its schema is
// newer than this program's.
std::shared_ptr<IStore> OpenStore(const std::string& address, StoreOpening how = StoreOpening::Existing);

// OpenStore, one store per address in this process: callers that open the same address share it while
// any of them holds it.
std::shared_ptr<IStore> SharedStore(const std::string& address, StoreOpening how = StoreOpening::Existing);

} // namespace appsrv
