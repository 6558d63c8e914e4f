// Advisory locks on lock files: one program tells another that it has a
// problem open. The lock is an exclusive flock on the lock file, so
// the system releases it when the process ends, however it ends. The file
// holds the holder's process id as a decimal line; it is never removed
// (removing it would let two processes hold locks on two different files of
// the same name).
#pragma once

// Takes the lock of `path` (created when missing), releasing the one held
// before. Returns 1 when this process may go on: it now holds the lock, or
// no lock can be had there (a read-only directory, a lock file that is not a
// regular file or is a symbolic link: nothing there is protected by one).
// Returns 0 when another process holds the lock; *holder is then its
// process id (0 when it cannot be told).
int lock_file_take(const char* path, long* holder);

// Releases the lock held, if any (the lock file stays).
void lock_file_release();
