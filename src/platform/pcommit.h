// Several safe saves that replace their files together, or not at all: the
// files of one stem in the current directory (STEM.fig, STEM.chr, ... and
// the hidden .STEM.source), as one import replaces a whole problem.
//
// Between pf_commit_begin and pf_commit_end, pf_close of a safe writer
// (PF_WRITE_SAFE, platform/pfile.h) writes, flushes, fsyncs and closes its
// temporary file but does not rename it: the commit takes it. pf_commit_end
// then makes the change in five steps:
//
//   1. The journal ".STEM.journal" lists every file of the change: whether
//      it existed, the name its old version is kept under (".NAME.PID-N.old")
//      and the temporary file of its new version. It is written and fsynced
//      under the name ".STEM.journal.new", locked (flock) and only then
//      linked to its name, so a journal that has its name is complete.
//   2. The old version of every file is kept aside under its second name
//      (a hard link: the file itself stays where it is).
//   3. The temporary files are renamed over their targets; the files of the
//      old set that the new one does not have are removed.
//   4. The journal is renamed ".STEM.journal.done": the commit point.
//   5. The old versions and the journal are removed.
//
// A failure before the commit point undoes what was done: the old versions
// go back under their names, the new files are removed. A kill leaves the
// journal, and pf_recover, which every program calls before it reads the
// files, undoes the change when the journal has its first name and finishes
// it (step 5) when it has the done name. So the files are always the whole
// old set or the whole new set, byte for byte. The journal stays locked
// while its commit runs: pf_recover waits for a commit in progress instead
// of undoing it.
//
// The caller holds the lock that keeps other writers of the files away (the
// problem's lock file, platform/plock.h). No step calls the device-error
// hook: the result and pf_commit_failure() tell what failed.
//
// Returns: functions returning int give 1 for success and 0 for failure.
#pragma once

#include "platform/pfile.h"

// The most saves, and the most removals, one commit takes (each).
inline constexpr int PF_COMMIT_MOST = 8;

// What the last pf_commit_end or pf_recover that returned 0 met.
struct PFileCommitFailure {
  char file[512];         // the file whose step failed (a journal that is busy or malformed included)
  int err;                // its errno (EWOULDBLOCK: another process kept the journal locked)
  PFileFailure failure;   // the same, as the callers' messages take it
  int undone;             // 1: the old files are back as they were; 0: a journal waits for pf_recover
};

// Starts collecting the saves of a change of the files of `stem` (a plain
// name: no '/'). Returns 0 when a commit is being collected already.
int pf_commit_begin(const char* stem);

// 1 while a commit collects saves (pf_close of a safe writer hands its
// temporary file over instead of renaming it).
int pf_commit_collecting();

// The change also removes `name` (matched without regard to case like
// pf_open; nothing happens when no such file exists then). Returns 0 when
// no commit is collecting or PF_COMMIT_MOST removals are named already.
int pf_commit_remove(const char* name);

// Makes the change collected since pf_commit_begin. Returns 1 when every
// target holds its new version and every file named for removal is gone;
// 0 after a failure: the old files are as they were (pf_commit_failure()
// ->undone), or, when even putting them back failed, the journal is left
// for pf_recover. Either way the collecting ends.
int pf_commit_end();

// Ends the collecting without changing anything: the temporary files the
// commit took are removed. Does nothing when no commit is collecting.
void pf_commit_abandon();

// Finishes or undoes the change of the files of `stem` that a process left
// when it died in the middle of pf_commit_end. Waits up to
// PF_RECOVER_WAIT_MS while another process holds the journal (its commit is
// still running). Returns 1 when no change is left (none was, or it was
// finished or undone); 0 when one is left (pf_commit_failure() tells the
// file and why): the files must not be read then.
int pf_recover(const char* stem);
inline constexpr long PF_RECOVER_WAIT_MS = 10000;

const PFileCommitFailure* pf_commit_failure();
