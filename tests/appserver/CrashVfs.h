#pragma once
// A SQLite VFS for power-loss tests. It wraps the default VFS: writes reach the files at once, but the
// bytes each write or truncation replaces are kept in an undo journal until the file is synced.
// A power loss puts every file back as it stood at its last sync (every write not yet synced is lost)
// and makes every later operation fail, as on a machine that stopped.
namespace crashvfs {

// Registers the VFS (once) and answers its name, for sqlite3_open_v2 or TStore.
const char* Name();
// The power fails when the given number of further writes and syncs have been asked for, instead of
// performing the last of them (0: disarmed).
void ArmPowerLoss(int operations);
// Fails the power now.
void PowerLoss();
bool PowerLost();
// After a power loss and once every connection is closed: power back on, the journals emptied.
void Restart();

} // namespace crashvfs
