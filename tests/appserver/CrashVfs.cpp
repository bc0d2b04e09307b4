/*
 * Wraps the default SQLite VFS under the name "kvx-crash" so a test can cut the power at a chosen
 * write or sync. Open places the base VFS's file right after a CrashFile in the block SQLite
 * allocates, and every file method forwards to it. Write and Truncate first copy the bytes they
 * will replace into that path's FileJournal, and a successful Sync drops the journal. LosePower
 * replays the journals onto the files and sets Lost, after which I/O fails. All of this shared
 * State sits behind one mutex: call Name() before opening a connection, and Restart only after
 * closing them.
 */
#include "CrashVfs.h"

#include <sqlite3.h>

#include <cstring>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <new>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

namespace crashvfs {
namespace {

// What a file held at its last sync, as the writes since then replaced it.
struct FileJournal {
    // Set by the first Remember after a sync; SyncedSize is the file's size at that moment.
    bool Dirty = false;
    sqlite3_int64 SyncedSize = 0;
    std::vector<std::pair<sqlite3_int64, std::string>> Undo; // replaced bytes, oldest first
};

struct State {
    std::mutex Mutex;
    // Keyed by the name passed to xOpen; Sync and Delete erase the entry.
    std::map<std::string, FileJournal> Files;
    // Writes and syncs left before the power fails; 0 means disarmed.
    int Countdown = 0;
    bool Lost = false;
    sqlite3_vfs* Base = nullptr;
    sqlite3_vfs Vfs{};
    sqlite3_io_methods Methods{};
};

State& S() {
    static State* state = new State; // lives as long as SQLite may call the VFS
    return *state;
}

struct CrashFile {
    // Must stay the first member: SQLite hands back this sqlite3_file*, and Of reinterprets it as
    // the whole CrashFile.
    sqlite3_file Base;
    std::string* Path; // null for files without a name (temporary files, never journaled)
    // Points just past this struct, into the extra szOsFile bytes that Install reserves.
    sqlite3_file* Real;
};

CrashFile* Of(sqlite3_file* f) {
    return reinterpret_cast<CrashFile*>(f);
}

// Puts every journaled file back to its last synced state. Called with the mutex held.
void LosePower(State& s) {
    s.Lost = true;
    for (auto& [path, journal] : s.Files) {
        if (!journal.Dirty) continue;
        const int fd = ::open(path.c_str(), O_WRONLY);
        if (fd >= 0) {
            // Newest first, so a range overwritten twice ends holding the oldest copy, which is
            // its content at the last sync.
            for (auto it = journal.Undo.rbegin(); it != journal.Undo.rend(); ++it)
                if (::pwrite(fd, it->second.data(), it->second.size(), it->first) < 0) break;
            // Cuts off bytes appended since the sync, after the pwrites have put back any tail
            // that Truncate removed.
            if (::ftruncate(fd, journal.SyncedSize) != 0) {
            }
            ::close(fd);
        }
        // The entry stays in the map but is clean, so a second LosePower skips it.
        journal = FileJournal{};
    }
}

// Counts one write or sync; true when the power fails instead.
bool Tick(State& s) {
    if (s.Lost) return true;
    // Example: after ArmPowerLoss(3), the first two calls count down to 2 and 1 and go ahead. The
    // third reaches 0, fails the power and is not performed.
    if (s.Countdown > 0 && --s.Countdown == 0) {
        LosePower(s);
        return true;
    }
    return false;
}

// Keeps the bytes [offset, offset + amount) of the file as they are now, before they are replaced.
int Remember(State& s, CrashFile* f, sqlite3_int64 offset, sqlite3_int64 amount) {
    // Files without a name are never restored, so nothing is kept for them.
    if (!f->Path) return SQLITE_OK;
    sqlite3_int64 size = 0;
    if (const int rc = f->Real->pMethods->xFileSize(f->Real, &size); rc != SQLITE_OK) return rc;
    FileJournal& journal = s.Files[*f->Path];
    // Only the first change since a sync records the size; later growth leaves SyncedSize alone.
    if (!journal.Dirty) {
        journal.Dirty = true;
        journal.SyncedSize = size;
    }
    // Bytes at or past the end are new and need no copy, since the truncation to SyncedSize
    // removes them. Example: in a 4096-byte file, a 1024-byte write at 3584 keeps only 512 bytes.
    if (offset >= size) return SQLITE_OK;
    if (offset + amount > size) amount = size - offset;
    std::string old(static_cast<size_t>(amount), '\0');
    if (const int rc = f->Real->pMethods->xRead(f->Real, old.data(), static_cast<int>(amount), offset);
        rc != SQLITE_OK)
        return rc;
    journal.Undo.emplace_back(offset, std::move(old));
    return SQLITE_OK;
}

int Close(sqlite3_file* file) {
    CrashFile* f = Of(file);
    // If the base open set no methods on the real file, there is nothing to close.
    const int rc = f->Real->pMethods ? f->Real->pMethods->xClose(f->Real) : SQLITE_OK;
    delete f->Path;
    f->Path = nullptr;
    return rc;
}

int Read(sqlite3_file* file, void* buffer, int amount, sqlite3_int64 offset) {
    CrashFile* f = Of(file);
    {
        std::lock_guard lock(S().Mutex);
        // After a power loss even reads fail, as on a stopped machine.
        if (S().Lost) return SQLITE_IOERR_READ;
    }
    return f->Real->pMethods->xRead(f->Real, buffer, amount, offset);
}

int Write(sqlite3_file* file, const void* buffer, int amount, sqlite3_int64 offset) {
    State& s = S();
    CrashFile* f = Of(file);
    std::lock_guard lock(s.Mutex);
    // The write that trips the power is neither journaled nor carried out.
    if (Tick(s)) return SQLITE_IOERR_WRITE;
    if (const int rc = Remember(s, f, offset, amount); rc != SQLITE_OK) return rc;
    return f->Real->pMethods->xWrite(f->Real, buffer, amount, offset);
}

int Truncate(sqlite3_file* file, sqlite3_int64 size) {
    State& s = S();
    CrashFile* f = Of(file);
    std::lock_guard lock(s.Mutex);
    if (s.Lost) return SQLITE_IOERR_TRUNCATE;
    sqlite3_int64 now = 0;
    if (const int rc = f->Real->pMethods->xFileSize(f->Real, &now); rc != SQLITE_OK) return rc;
    // Only shrinking destroys bytes; growth is undone by the truncation to SyncedSize.
    if (size < now)
        if (const int rc = Remember(s, f, size, now - size); rc != SQLITE_OK) return rc;
    return f->Real->pMethods->xTruncate(f->Real, size);
}

int Sync(sqlite3_file* file, int flags) {
    State& s = S();
    CrashFile* f = Of(file);
    std::lock_guard lock(s.Mutex);
    if (Tick(s)) return SQLITE_IOERR_FSYNC;
    const int rc = f->Real->pMethods->xSync(f->Real, flags);
    // The file's content is now durable, so its undo data is dropped and the next write starts a
    // new journal.
    if (rc == SQLITE_OK && f->Path) s.Files.erase(*f->Path);
    return rc;
}

int FileSize(sqlite3_file* file, sqlite3_int64* size) {
    return Of(file)->Real->pMethods->xFileSize(Of(file)->Real, size);
}
int Lock(sqlite3_file* file, int level) {
    return Of(file)->Real->pMethods->xLock(Of(file)->Real, level);
}
int Unlock(sqlite3_file* file, int level) {
    return Of(file)->Real->pMethods->xUnlock(Of(file)->Real, level);
}
int CheckReservedLock(sqlite3_file* file, int* out) {
    return Of(file)->Real->pMethods->xCheckReservedLock(Of(file)->Real, out);
}
int FileControl(sqlite3_file* file, int op, void* arg) {
    return Of(file)->Real->pMethods->xFileControl(Of(file)->Real, op, arg);
}
int SectorSize(sqlite3_file* file) {
    return Of(file)->Real->pMethods->xSectorSize(Of(file)->Real);
}
int DeviceCharacteristics(sqlite3_file* file) {
    return Of(file)->Real->pMethods->xDeviceCharacteristics(Of(file)->Real);
}
int ShmMap(sqlite3_file* file, int region, int size, int extend, void volatile** out) {
    return Of(file)->Real->pMethods->xShmMap(Of(file)->Real, region, size, extend, out);
}
int ShmLock(sqlite3_file* file, int offset, int n, int flags) {
    return Of(file)->Real->pMethods->xShmLock(Of(file)->Real, offset, n, flags);
}
void ShmBarrier(sqlite3_file* file) {
    Of(file)->Real->pMethods->xShmBarrier(Of(file)->Real);
}
int ShmUnmap(sqlite3_file* file, int deleteFlag) {
    return Of(file)->Real->pMethods->xShmUnmap(Of(file)->Real, deleteFlag);
}
// Memory-mapped reads would bypass the power state: the pages are read through xRead instead.
int Fetch(sqlite3_file*, sqlite3_int64, int, void** out) {
    *out = nullptr;
    return SQLITE_OK;
}
int Unfetch(sqlite3_file*, sqlite3_int64, void*) {
    return SQLITE_OK;
}

int Open(sqlite3_vfs*, const char* name, sqlite3_file* file, int flags, int* outFlags) {
    State& s = S();
    CrashFile* f = Of(file);
    f->Base.pMethods = nullptr;
    f->Path = nullptr;
    // Real must be set before the Lost check, so Close has a file to look at even when the open is
    // refused.
    f->Real = reinterpret_cast<sqlite3_file*>(f + 1);
    {
        std::lock_guard lock(s.Mutex);
        if (s.Lost) return SQLITE_CANTOPEN;
    }
    const int rc = s.Base->xOpen(s.Base, name, f->Real, flags, outFlags);
    if (rc != SQLITE_OK) return rc;
    // Without memory Path stays null and the file goes unjournaled, rather than an exception
    // passing through SQLite's C code.
    if (name) f->Path = new (std::nothrow) std::string(name);
    // Set only on success, so SQLite does not call Close for a failed open.
    f->Base.pMethods = &s.Methods;
    return SQLITE_OK;
}

int Delete(sqlite3_vfs*, const char* name, int syncDir) {
    State& s = S();
    std::lock_guard lock(s.Mutex);
    if (s.Lost) return SQLITE_IOERR_DELETE;
    // Drops a deleted file's journal, so a later power loss does not write into the path again.
    s.Files.erase(name);
    return s.Base->xDelete(s.Base, name, syncDir);
}

int Access(sqlite3_vfs*, const char* name, int flags, int* out) {
    return S().Base->xAccess(S().Base, name, flags, out);
}
int FullPathname(sqlite3_vfs*, const char* name, int size, char* out) {
    return S().Base->xFullPathname(S().Base, name, size, out);
}

void Install() {
    State& s = S();
    s.Base = sqlite3_vfs_find(nullptr);
    sqlite3_vfs& v = s.Vfs;
    v = *s.Base; // dynamic loading, randomness, sleep and time come from the base
    // Version 1, so SQLite uses none of the later members copied from the base.
    v.iVersion = 1;
    // Room for the wrapper followed by the base VFS's own file.
    v.szOsFile = static_cast<int>(sizeof(CrashFile)) + s.Base->szOsFile;
    v.pNext = nullptr;
    v.zName = "kvx-crash";
    v.pAppData = nullptr;
    v.xOpen = Open;
    v.xDelete = Delete;
    v.xAccess = Access;
    v.xFullPathname = FullPathname;
    sqlite3_io_methods& m = s.Methods;
    // Version 3 adds the shared-memory and fetch methods, which WAL mode and memory mapping use.
    m.iVersion = 3;
    m.xClose = Close;
    m.xRead = Read;
    m.xWrite = Write;
    m.xTruncate = Truncate;
    m.xSync = Sync;
    m.xFileSize = FileSize;
    m.xLock = Lock;
    m.xUnlock = Unlock;
    m.xCheckReservedLock = CheckReservedLock;
    m.xFileControl = FileControl;
    m.xSectorSize = SectorSize;
    m.xDeviceCharacteristics = DeviceCharacteristics;
    m.xShmMap = ShmMap;
    m.xShmLock = ShmLock;
    m.xShmBarrier = ShmBarrier;
    m.xShmUnmap = ShmUnmap;
    m.xFetch = Fetch;
    m.xUnfetch = Unfetch;
    // Not made the default, so only connections that name this VFS use it.
    sqlite3_vfs_register(&v, 0);
}

} // namespace

const char* Name() {
    static std::once_flag once;
    // call_once registers the VFS only once, even when threads race on the first call.
    std::call_once(once, Install);
    return S().Vfs.zName;
}

void ArmPowerLoss(int operations) {
    std::lock_guard lock(S().Mutex);
    // Replaces any earlier countdown and leaves Lost as it is.
    S().Countdown = operations;
}

void PowerLoss() {
    std::lock_guard lock(S().Mutex);
    LosePower(S());
}

bool PowerLost() {
    std::lock_guard lock(S().Mutex);
    return S().Lost;
}

void Restart() {
    std::lock_guard lock(S().Mutex);
    S().Lost = false;
    S().Countdown = 0;
    // Only the bookkeeping is reset, never the files. Without a power loss first, unsynced writes
    // simply stay on disk.
    S().Files.clear();
}

} // namespace crashvfs
