/*
 * Opens the store behind an address. A shared-database address goes to the PostgreSQL store when
 * that is built in and raises EStoreError otherwise; any other address is a file store whose path
 * is checked on disk first. SharedStore keeps one PostgreSQL store per address in a static map of
 * weak pointers, guarded by a mutex, so an address's store lives only while some caller holds it.
 * File stores are shared through TStore::Shared instead.
 */
#include "OpenStore.h"

#ifdef KVX_HAVE_POSTGRESQL
#include "PgStore.h"
#endif

#include <filesystem>
#include <map>
#include <mutex>
#include <system_error>

namespace appsrv {

namespace {

std::string MissingStoreText(const std::string& address) {
    return "There is no store at \"" + address +
           "\"; create it first (kvx-appserver --db ADDRESS init), or check the address";
}

std::shared_ptr<IStore> OpenFileStore(const std::string& path, StoreOpening how, bool shared) {
    if (path.empty()) throw EStoreError("No store address given");
    std::error_code ec;
    // The error_code overload does not throw. A path whose status cannot be read comes back with
    // no known type, so exists is false: it counts as missing, which raises under Existing and is
    // let through under CreateIfMissing.
    const auto status = std::filesystem::status(path, ec);
    if (how == StoreOpening::Existing && !std::filesystem::exists(status))
        throw EStoreError(MissingStoreText(path));
    // A path that exists as something other than a regular file, such as a directory, is refused
    // under either mode.
    if (std::filesystem::exists(status) && !std::filesystem::is_regular_file(status))
        throw EStoreError("The store address \"" + path + "\" is no file");
    if (shared) return TStore::Shared(path);
    return std::make_shared<TStore>(path);
}

} // namespace

bool HavePostgreSQL() {
#ifdef KVX_HAVE_POSTGRESQL
    return true;
#else
    return false;
#endif
}

std::shared_ptr<IStore> OpenStore(const std::string& address, StoreOpening how) {
    if (IsSharedDatabase(address)) {
#ifdef KVX_HAVE_POSTGRESQL
        // The last argument is true only for CreateIfMissing.
        return std::make_shared<pg::TPgStore>(address, 8, how == StoreOpening::CreateIfMissing);
#else
        (void)how;
        throw EStoreError("This program was built without PostgreSQL support: \"" + address +
                          "\" cannot be opened");
#endif
    }
    return OpenFileStore(address, how, false);
}

std::shared_ptr<IStore> SharedStore(const std::string& address, StoreOpening how) {
    if (!IsSharedDatabase(address)) return OpenFileStore(address, how, true);
    static std::mutex mutex;
    static std::map<std::string, std::weak_ptr<IStore>> open;
    std::lock_guard lock(mutex);
    // For a new address, operator[] inserts an empty weak_ptr whose lock gives null, so the store
    // is opened. An entry whose store has been released reopens the same way. The mutex is held
    // across OpenStore, so two callers never open the same address twice; entries for released
    // stores stay in the map.
    if (auto existing = open[address].lock()) return existing;
    auto store = OpenStore(address, how);
    open[address] = store;
    return store;
}

} // namespace appsrv
