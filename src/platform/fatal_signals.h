// The fatal-signal handler: a signal that ends the program in the middle of
// a safe save (platform/pfile.h) removes that save's temporary file before
// the program ends, so that no ".NAME.ext.PID-N.tmp" stays beside the target.
//
// The handler is taken for the signals of a fault (SIGSEGV, SIGBUS, SIGABRT,
// SIGFPE, SIGILL, SIGSYS) and for the signals that end a program by
// default (SIGTERM, SIGHUP, SIGINT, SIGQUIT, SIGPIPE, SIGALRM, SIGUSR1,
// SIGUSR2, SIGXCPU, SIGXFSZ, SIGVTALRM, SIGPROF) while nobody else handles
// them. After removing the files it puts back what the signal did before
// and raises it again, so the program ends as it would have (a sanitizer's
// report included). A part that installs its own handler for one of these
// signals later replaces this one for that signal.
#pragma once

// The temporary files the handler can know at one time: the saves of one
// commit (platform/pcommit.h: PF_COMMIT_MOST and its journal) and the saves
// outside it.
inline constexpr int FATAL_CLEANUP_SLOTS = 16;

// Installs the handler (once; a second call does nothing).
void install_fatal_signal_handlers();

// Registers `path` (a temporary file being written) for removal by the
// handler. Returns its slot, or -1 when all slots are taken (the file is
// then left behind by a fatal signal, as before).
int fatal_cleanup_register(const char* path);
// Forgets the slot (the file was renamed or removed). -1 is ignored.
void fatal_cleanup_forget(int slot);
