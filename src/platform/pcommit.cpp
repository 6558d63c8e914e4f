// The commit of several safe saves, and the recovery of one that a process
// left unfinished (platform/pcommit.h).
//
//   1. The record of a commit, names and failures
//   2. The system calls, through the fault seam
//   3. Collecting
//   4. The journal: writing and reading
//   5. Undoing and finishing
//   6. pf_commit_end
//   7. pf_recover
//
// The journal is a text file: "velnor journal 1", one line per file of the
// change, "end". A line is KIND TAB TARGET TAB BACKUP TAB TEMP, KIND being
// r (the target existed and gets a new version), a (it did not exist) or
// d (it existed and is removed); BACKUP is empty for a, TEMP for d. Every
// name is a plain name of the current directory, and recovery takes only
// names a commit of the stem could have written (the journal is input like
// any file of the folder: a planted one must not remove other files).
#include "platform/pcommit.h"

#include <fcntl.h>
#include <limits.h>
#include <strings.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/fatal_signals.h"
#include "platform/pfile_internal.h"

static_assert(FATAL_CLEANUP_SLOTS >= PF_COMMIT_MOST + 2,
              "the fatal-signal handler must know every temporary file of a commit, its journal and one save more");

// --- 1. The record of a commit, names and failures ------------------------------------

static constexpr int NAME_MOST = NAME_MAX + 1;          // a plain name and its '\0'
static constexpr size_t STEM_MOST = 64;                 // the longest stem (problem names have 8 characters)
static constexpr int JOURNAL_NAME_MOST = 96;            // ".STEM.journal.done.new" for such a stem
static constexpr int ENTRY_MOST = 2 * PF_COMMIT_MOST;   // saves and removals
static constexpr size_t JOURNAL_MOST = 64 * 1024;       // far above ENTRY_MOST lines of three names

enum EntryKind { ENTRY_REPLACED = 'r', ENTRY_ADDED = 'a', ENTRY_REMOVED = 'd' };

struct CommitEntry {
  char kind;               // EntryKind; 0 while a save is only collected
  char target[NAME_MOST];  // the file changed
  char backup[NAME_MOST];  // replaced, removed: the second name of its old version ("" for added)
  char temp[NAME_MOST];    // replaced, added: the temporary file of its new version ("" for removed)
  int slot;                // the temporary file's slot with the fatal-signal handler; -1 none
};

struct Commit {
  int collecting;                                 // between pf_commit_begin and its end
  char stem[NAME_MOST];                           // the files' stem
  CommitEntry entries[ENTRY_MOST];                // the saves, then (at the end) the removals
  int saves;                                      // saves collected
  char removals[PF_COMMIT_MOST][NAME_MOST];       // files to remove, as named
  int removal_count;                              // of removals
  PFileCommitFailure failure;                     // what the last failed call met
};
static Commit commit;

static int plain_name(const char* name) {
  size_t n = strlen(name);
  if (n == 0 || n >= (size_t)NAME_MOST || strcmp(name, ".") == 0 || strcmp(name, "..") == 0) return 0;
  return strpbrk(name, "/\t\n") == nullptr;
}

// A file of the stem: STEM.EXT (any letter case, as on DOS) or the hidden
// .STEM.EXT, but for the hidden files of the lock and of the journal.
static int file_of_stem(const char* name, const char* stem) {
  size_t s = strlen(stem);
  const char* rest = name;
  if (name[0] == '.' && strncmp(name + 1, stem, s) == 0) rest = name + 1;
  else if (strncasecmp(name, stem, s) != 0) return 0;
  if (!plain_name(name) || rest[s] != '.' || rest[s + 1] == '\0') return 0;
  return rest == name || (strcmp(rest + s, ".lock") != 0 && strncmp(rest + s, ".journal", 8) != 0);
}

// A name the layer makes beside `target`: ".TARGET.PID-N" + suffix.
static int name_beside(const char* name, const char* target, const char* suffix) {
  size_t t = strlen(target), n = strlen(name), x = strlen(suffix);
  return plain_name(name) && name[0] == '.' && n > t + x + 2 && strncmp(name + 1, target, t) == 0 &&
         name[t + 1] == '.' && strcmp(name + n - x, suffix) == 0;
}

static int usable_stem(const char* stem) { return plain_name(stem) && strlen(stem) <= STEM_MOST; }

static void journal_name(char* out, const char* stem, const char* suffix) {
  snprintf(out, JOURNAL_NAME_MOST, ".%.64s.journal%.5s", stem, suffix);
}

// Copies a plain name that fits (checked by the caller) into an entry.
static void copy_name(char* out, const char* name) { memcpy(out, name, strlen(name) + 1); }

// Records the failure of a step on `file` and returns 0.
static int failed(const char* file, int err, int undone) {
  snprintf(commit.failure.file, sizeof commit.failure.file, "%s", file);
  commit.failure.err = err;
  commit.failure.failure = pf_failure_of(err);
  commit.failure.undone = undone;
  errno = err;
  return 0;
}

const PFileCommitFailure* pf_commit_failure() { return &commit.failure; }

// --- 2. The system calls, through the fault seam ---------------------------------------

static int c_open(const char* path, int flags) {
  if (pf_seam_fails()) return -1;
  int fd;
  do fd = open(path, flags | O_CLOEXEC | O_NOCTTY | O_NOFOLLOW, 0666);
  while (fd < 0 && errno == EINTR);
  return fd;
}

static int c_write_all(int fd, const char* data, size_t size) {
  while (size > 0) {
    if (pf_seam_fails()) return 0;
    ssize_t n = write(fd, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (n == 0) errno = EIO;
      return 0;
    }
    data += n;
    size -= (size_t)n;
  }
  return 1;
}

static ssize_t c_read(int fd, char* buffer, size_t size) {
  if (pf_seam_fails()) return -1;
  ssize_t n;
  do n = read(fd, buffer, size);
  while (n < 0 && errno == EINTR);
  return n;
}

static int c_fsync(int fd) { return pf_seam_fails() ? -1 : fsync(fd); }
static int c_link(const char* from, const char* to) { return pf_seam_fails() ? -1 : link(from, to); }
static int c_rename(const char* from, const char* to) { return pf_seam_fails() ? -1 : rename(from, to); }
static int c_unlink(const char* name) { return pf_seam_fails() ? -1 : unlink(name); }

// Removes `name`; a name that is gone already is fine.
static int unlink_quiet(const char* name) { return c_unlink(name) == 0 || errno == ENOENT; }

// Makes the renames and removals in the current directory durable. A file
// system that cannot fsync a directory (EINVAL) has nothing more to do.
static int sync_folder() {
  int fd = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return 1;  // a folder we may not read: nothing to sync through it
  int ok = c_fsync(fd) == 0 || errno == EINVAL;
  int err = errno;
  close(fd);
  errno = err;
  return ok;
}

static int exists(const char* name) {
  struct stat st;
  return lstat(name, &st) == 0;
}

// --- 3. Collecting -----------------------------------------------------------------------

int pf_commit_begin(const char* stem) {
  if (commit.collecting || !usable_stem(stem)) {
    errno = EINVAL;
    return 0;
  }
  commit.collecting = 1;
  snprintf(commit.stem, sizeof commit.stem, "%s", stem);
  commit.saves = 0;
  commit.removal_count = 0;
  return 1;
}

int pf_commit_collecting() { return commit.collecting; }

// A target with a directory is the file behind a symbolic link: outside
// the folder, it cannot be one of the change.
int pf_commit_take(const char* temp, const char* target, int slot) {
  if (!commit.collecting || commit.saves == PF_COMMIT_MOST) {
    errno = EMFILE;
    return 0;
  }
  if (strchr(target, '/')) {
    errno = ELOOP;
    return 0;
  }
  if (!file_of_stem(target, commit.stem) || !name_beside(temp, target, ".tmp")) {
    errno = EINVAL;
    return 0;
  }
  CommitEntry& e = commit.entries[commit.saves++];
  e.kind = 0;
  copy_name(e.target, target);
  copy_name(e.temp, temp);
  e.backup[0] = '\0';
  e.slot = slot;
  return 1;
}

int pf_commit_remove(const char* name) {
  if (!commit.collecting || commit.removal_count == PF_COMMIT_MOST || !plain_name(name)) {
    errno = EINVAL;
    return 0;
  }
  copy_name(commit.removals[commit.removal_count++], name);
  return 1;
}

static void forget_slot(CommitEntry& e) {
  fatal_cleanup_forget(e.slot);
  e.slot = -1;
}

// Removes the temporary files of the saves collected (clean-up: not counted
// by the seam).
static void discard_saves() {
  int err = errno;
  for (int i = 0; i < commit.saves; i++) {
    forget_slot(commit.entries[i]);
    unlink(commit.entries[i].temp);
  }
  commit.saves = commit.removal_count = 0;
  errno = err;
}

void pf_commit_abandon() {
  if (!commit.collecting) return;
  commit.collecting = 0;
  discard_saves();
}

// The second name of the old version of `e`.
static int name_backup(CommitEntry& e) {
  char target[NAME_MOST];
  copy_name(target, e.target);
  int n = snprintf(e.backup, sizeof e.backup, ".%s.%ld-%u.old", target, (long)getpid(), pf_next_serial());
  return n > 0 && n < NAME_MOST;
}

// Decides what happens to each file: a save replaces or adds, a removal
// takes a file that exists now (the one that matches without regard to
// case) unless a save replaces that file. Returns the number of entries;
// -1 after a failure (recorded).
static int plan_entries() {
  int n = commit.saves;
  for (int i = 0; i < commit.saves; i++) {
    CommitEntry& e = commit.entries[i];
    e.kind = exists(e.target) ? ENTRY_REPLACED : ENTRY_ADDED;
    if (e.kind == ENTRY_REPLACED && !name_backup(e)) return failed(e.target, ENAMETOOLONG, 1), -1;
  }
  for (int r = 0; r < commit.removal_count; r++) {
    char found[PATH_MAX];
    const char* name = pf_existing_name(commit.removals[r], found, sizeof found);
    if (!exists(name) || !file_of_stem(name, commit.stem)) continue;
    int saved = 0;
    for (int i = 0; i < commit.saves; i++) saved |= strcmp(commit.entries[i].target, name) == 0;
    if (saved) continue;
    CommitEntry& e = commit.entries[n++];
    e.kind = ENTRY_REMOVED;
    copy_name(e.target, name);
    e.temp[0] = '\0';
    e.slot = -1;
    if (!name_backup(e)) return failed(e.target, ENAMETOOLONG, 1), -1;
  }
  return n;
}

// --- 4. The journal: writing and reading -------------------------------------------------

static size_t journal_text(char* out, size_t size, const CommitEntry* entries, int count) {
  size_t used = (size_t)snprintf(out, size, "velnor journal 1\n");
  for (int i = 0; i < count && used < size; i++) {
    const CommitEntry& e = entries[i];
    used += (size_t)snprintf(out + used, size - used, "%c\t%s\t%s\t%s\n", e.kind, e.target, e.backup, e.temp);
  }
  if (used < size) used += (size_t)snprintf(out + used, size - used, "end\n");
  return used;
}

// Writes the journal under its ".new" name, locks it, and gives it its
// name. Returns the locked descriptor, or -1 after a failure (recorded,
// nothing left behind).
static int write_journal(const char* journal, const CommitEntry* entries, int count) {
  static char text[JOURNAL_MOST];
  size_t size = journal_text(text, sizeof text, entries, count);
  char fresh[JOURNAL_NAME_MOST];
  journal_name(fresh, commit.stem, ".new");
  int slot = fatal_cleanup_register(fresh);  // before it exists, as the safe saves do
  int fd = c_open(fresh, O_RDWR | O_CREAT | O_TRUNC);
  if (fd < 0) {
    int err = errno;
    fatal_cleanup_forget(slot);
    return failed(fresh, err, 1), -1;
  }
  int ok = flock(fd, LOCK_EX | LOCK_NB) == 0 || errno != EWOULDBLOCK;  // no locks on this file system: none needed
  ok = ok && c_write_all(fd, text, size) && c_fsync(fd) == 0;
  const char* failing = fresh;
  if (ok && c_link(fresh, journal) != 0) {
    ok = 0;
    failing = journal;  // EEXIST: a change of these files waits for recovery
  }
  int err = errno;
  fatal_cleanup_forget(slot);
  if (!ok) {
    close(fd);
    unlink(fresh);
    return failed(failing, err, 1), -1;
  }
  (void)unlink_quiet(fresh);  // else removed with the journal (remove_journal)
  return fd;
}

// Splits the next line of `p` at its tabs into up to four fields; returns
// the number of fields, or -1 at the end of the text.
static int split_line(char** p, char* fields[4]) {
  if (!**p) return -1;
  char* end = strchr(*p, '\n');
  if (!end) return 0;  // a line without its end: not written by a commit
  *end = '\0';
  int n = 0;
  fields[n++] = *p;
  for (char* c = *p; *c && n < 4; c++)
    if (*c == '\t') {
      *c = '\0';
      fields[n++] = c + 1;
    }
  *p = end + 1;
  return strchr(fields[n - 1], '\t') ? 0 : n;
}

// Reads a journal of the stem into `entries`. Returns their number, or -1
// when the journal is not one a commit of the stem writes.
static int parse_journal(char* text, const char* stem, CommitEntry* entries) {
  char* p = text;
  char* f[4];
  if (split_line(&p, f) != 1 || strcmp(f[0], "velnor journal 1") != 0) return -1;
  for (int count = 0;; count++) {
    int n = split_line(&p, f);
    if (n == 1 && strcmp(f[0], "end") == 0) return *p ? -1 : count;
    if (n != 4 || count == ENTRY_MOST || strlen(f[0]) != 1 || !file_of_stem(f[1], stem)) return -1;
    CommitEntry& e = entries[count];
    e.kind = f[0][0];
    e.slot = -1;
    int backup = e.kind != ENTRY_ADDED, temp = e.kind != ENTRY_REMOVED;
    if (!strchr("rad", e.kind) || (backup ? !name_beside(f[2], f[1], ".old") : f[2][0] != '\0') ||
        (temp ? !name_beside(f[3], f[1], ".tmp") : f[3][0] != '\0'))
      return -1;
    copy_name(e.target, f[1]);
    copy_name(e.backup, f[2]);
    copy_name(e.temp, f[3]);
  }
}

// The journal `name` of `fd`, read and checked. Returns the number of
// entries, or -1 after a failure (recorded).
static int read_journal(int fd, const char* name, const char* stem, CommitEntry* entries) {
  static char text[JOURNAL_MOST + 1];
  size_t used = 0;
  for (ssize_t n; used < JOURNAL_MOST && (n = c_read(fd, text + used, JOURNAL_MOST - used)) != 0; used += (size_t)n)
    if (n < 0) return failed(name, errno, 0), -1;
  text[used] = '\0';
  int count = used < JOURNAL_MOST && strlen(text) == used ? parse_journal(text, stem, entries) : -1;
  if (count < 0) return failed(name, EINVAL, 0), -1;
  return count;
}

// --- 5. Undoing and finishing ------------------------------------------------------------

// Puts every old version back under its name and removes the new files:
// steps 2 and 3 undone, however far they came. Every step can be made
// again, so an undo cut short by a kill is finished by the next one.
// Returns 1, or 0 after the first step that failed (recorded).
static int undo(CommitEntry* entries, int count) {
  for (int i = 0; i < count; i++) {
    CommitEntry& e = entries[i];
    if (e.temp[0] && !unlink_quiet(e.temp)) return failed(e.temp, errno, 0);
    forget_slot(e);
    if (e.kind == ENTRY_ADDED) {
      if (!unlink_quiet(e.target)) return failed(e.target, errno, 0);
      continue;
    }
    // No second name: the change had not reached this file.
    if (c_rename(e.backup, e.target) != 0) {
      if (errno != ENOENT) return failed(e.target, errno, 0);
      continue;
    }
    // A second name of the very file the target still is stays after the rename.
    if (exists(e.backup) && !unlink_quiet(e.backup)) return failed(e.backup, errno, 0);
  }
  return sync_folder() || failed(".", errno, 0);
}

// Step 5: the old versions go (and any temporary file a killed commit left).
static int finish(CommitEntry* entries, int count) {
  for (int i = 0; i < count; i++) {
    CommitEntry& e = entries[i];
    if (e.backup[0] && !unlink_quiet(e.backup)) return failed(e.backup, errno, 0);
    if (e.temp[0] && !unlink_quiet(e.temp)) return failed(e.temp, errno, 0);
  }
  return 1;
}

// Removes the journal `name` (of `stem`) whose change is undone or
// finished, with its ".new" name when that is still a second name of it.
static int remove_journal(const char* name, const char* stem, int fd) {
  char fresh[JOURNAL_NAME_MOST];
  journal_name(fresh, stem, ".new");
  struct stat a, b;
  if (fstat(fd, &a) == 0 && lstat(fresh, &b) == 0 && a.st_ino == b.st_ino && a.st_dev == b.st_dev)
    (void)unlink(fresh);
  if (!unlink_quiet(name)) return failed(name, errno, 0);
  return sync_folder() || failed(".", errno, 0);
}

// --- 6. pf_commit_end ----------------------------------------------------------------------

// Step 2: the old version of every file under its second name. Where the
// file system has no hard links the file itself moves there (it is back
// under its name on any failure all the same).
static int keep_old_versions(CommitEntry* entries, int count) {
  for (int i = 0; i < count; i++) {
    CommitEntry& e = entries[i];
    if (e.kind == ENTRY_ADDED || c_link(e.target, e.backup) == 0) continue;
    int no_links = errno == EPERM || errno == EOPNOTSUPP || errno == EMLINK || errno == ENOSYS;
    if (!no_links || c_rename(e.target, e.backup) != 0) return failed(e.target, errno, 1);
  }
  return sync_folder() || failed(".", errno, 1);
}

// Step 3: the new versions under their names, the removed files gone.
static int put_new_versions(CommitEntry* entries, int count) {
  for (int i = 0; i < count; i++) {
    CommitEntry& e = entries[i];
    if (e.kind == ENTRY_REMOVED) {
      if (!unlink_quiet(e.target)) return failed(e.target, errno, 1);
      continue;
    }
    if (c_rename(e.temp, e.target) != 0) return failed(e.target, errno, 1);
    forget_slot(e);
  }
  return sync_folder() || failed(".", errno, 1);
}

// A step before the commit point failed: the change is undone, and the
// failure reported is that of the step. When the undo itself fails the
// journal stays for pf_recover.
static int undo_commit(const char* journal, int fd, CommitEntry* entries, int count) {
  PFileCommitFailure first = commit.failure;
  int undone = undo(entries, count);
  // A journal left after a whole undo is undone once more by pf_recover: no harm.
  if (undone) (void)remove_journal(journal, commit.stem, fd);
  close(fd);
  for (int i = 0; i < count; i++) forget_slot(entries[i]);  // what is left is pf_recover's now
  commit.saves = commit.removal_count = 0;
  first.undone = undone;
  commit.failure = first;
  errno = first.err;
  return 0;
}

int pf_commit_end() {
  if (!commit.collecting) return failed("", EINVAL, 1);
  commit.collecting = 0;
  CommitEntry* entries = commit.entries;
  char journal[JOURNAL_NAME_MOST], done[JOURNAL_NAME_MOST];
  journal_name(journal, commit.stem, "");
  journal_name(done, commit.stem, ".done");
  int count = plan_entries();
  if (count >= 0 && exists(done)) {
    failed(done, EEXIST, 1);  // a change waits for recovery
    count = -1;
  }
  int fd = count >= 0 ? write_journal(journal, entries, count) : -1;
  if (fd < 0) {
    PFileCommitFailure first = commit.failure;
    discard_saves();
    commit.failure = first;
    return 0;
  }
  int ok = sync_folder() || failed(".", errno, 1);
  ok = ok && keep_old_versions(entries, count) && put_new_versions(entries, count);
  ok = ok && (c_rename(journal, done) == 0 || failed(journal, errno, 1));  // the commit point
  if (!ok) return undo_commit(journal, fd, entries, count);
  // Past the commit point: what is left undone here pf_recover finishes.
  (void)sync_folder();
  if (finish(entries, count)) (void)remove_journal(done, commit.stem, fd);
  close(fd);
  commit.saves = commit.removal_count = 0;
  commit.failure = PFileCommitFailure{};
  return 1;
}

// --- 7. pf_recover --------------------------------------------------------------------------

enum Recovery { RECOVERY_FAILED = 0, RECOVERY_DONE = 1, RECOVERY_AGAIN = 2 };

// Undoes (or, for the done journal, finishes) the change that journal
// `name` records. RECOVERY_AGAIN while another process holds its lock or
// the name changed hands in between.
static int recover_journal(const char* name, const char* stem, int finished) {
  if (!exists(name)) return errno == ENOENT ? RECOVERY_DONE : failed(name, errno, 0);
  int fd = c_open(name, O_RDONLY | O_NONBLOCK);
  if (fd < 0) return errno == ENOENT ? RECOVERY_AGAIN : failed(name, errno, 0);
  if (flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK) {
    close(fd);
    return RECOVERY_AGAIN;  // its commit is still running
  }
  struct stat a, b;
  if (fstat(fd, &a) != 0 || lstat(name, &b) != 0 || a.st_ino != b.st_ino || a.st_dev != b.st_dev) {
    close(fd);
    return RECOVERY_AGAIN;
  }
  static CommitEntry entries[ENTRY_MOST];
  int count = S_ISREG(a.st_mode) ? read_journal(fd, name, stem, entries) : (failed(name, EINVAL, 0), -1);
  int ok = count >= 0 && (finished ? finish(entries, count) : undo(entries, count)) && remove_journal(name, stem, fd);
  close(fd);
  return ok ? RECOVERY_DONE : RECOVERY_FAILED;
}

// A journal still without its name whose writer died (a kill before step 1
// ended): nothing was changed, the file goes. One whose writer lives is
// locked and stays.
static void remove_unfinished_journal(const char* stem) {
  char fresh[JOURNAL_NAME_MOST];
  journal_name(fresh, stem, ".new");
  if (!exists(fresh)) return;
  int fd = open(fresh, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return;
  struct stat a, b;
  if (flock(fd, LOCK_EX | LOCK_NB) == 0 && fstat(fd, &a) == 0 && lstat(fresh, &b) == 0 && a.st_ino == b.st_ino &&
      a.st_dev == b.st_dev && a.st_nlink == 1)
    (void)unlink(fresh);  // best effort: the next commit writes over it anyway
  close(fd);
}

int pf_recover(const char* stem) {
  if (!usable_stem(stem)) return 1;  // no commit is ever made for such a stem
  char journal[JOURNAL_NAME_MOST], done[JOURNAL_NAME_MOST];
  journal_name(journal, stem, "");
  journal_name(done, stem, ".done");
  remove_unfinished_journal(stem);
  for (long waited = 0;; waited += 20) {
    int r = recover_journal(journal, stem, 0);
    if (r == RECOVERY_DONE) r = recover_journal(done, stem, 1);
    if (r != RECOVERY_AGAIN) return r;
    if (waited >= PF_RECOVER_WAIT_MS) return failed(journal, EWOULDBLOCK, 0);
    struct timespec pause = {0, 20 * 1000000L};
    nanosleep(&pause, nullptr);
  }
}
