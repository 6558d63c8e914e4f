// Advisory locks on lock files: one program tells another that it has a
// problem open. The lock is an exclusive flock on the lock file, so
// the system releases it when the process ends, however it ends. The file
// holds the holder's process id as a decimal line. Only its holder removes
// it (lock_file_remove), and a lock is taken only on the file that still has
// the name, so two processes never hold locks on two files of one name.
#pragma once

// Takes the lock of `path` (created when missing), releasing the one held
// before. Returns 1 when this process may go on: it now holds the lock, or
// no lock can be had there (a read-only directory, a lock file that is not a
// regular file or is a symbolic link: nothing there is protected by one).
// Returns 0 when another process holds the lock (asked again for about
// 0.3 s first, so a lock held only for a moment does not refuse); *holder
// is then its process id (0 when it cannot be told).
int lock_file_take(const char* path, long* holder);

// The same lock shared with other readers: taken while no process holds the
// lock itself (readers among themselves do not exclude each other), and
// lock_file_take is refused while readers hold it. The file keeps the id
// of the last process that took the lock itself.
int lock_file_share(const char* path, long* holder);

// Releases the lock held, if any (the lock file stays).
void lock_file_release();

// Removes the lock file of the lock held, then releases the lock: for a
// name that turned out to have nothing to protect (a command that made no
// problem). A shared lock's file stays while other readers hold it. A process that opened the file just before wins no lock on it:
// lock_file_take takes a lock only on the file that has the name.
void lock_file_remove();
