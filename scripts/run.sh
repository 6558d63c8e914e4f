#!/usr/bin/env bash
# Builds Velnor, installs it under ./install (the programs in ./install/bin,
# with their help file, man pages, bash completion and examples), and starts
# it in a working folder that holds a copy of the example problems (./work,
# made from the installed examples when it does not exist yet), ready to
# learn and classify.
#
#   scripts/run.sh                 velnor on the iris example (the analog program)
#   scripts/run.sh --choose        velnor asking for a problem
#   scripts/run.sh digits          the digits example (the binary program)
#   scripts/run.sh iris BATCH      a batch run (iris.in into iris.prn)
#   scripts/run.sh import iris.csv flowers --holdout 20
#                                  a command of the Velnor Utility
#   VELNOR_PROGRAM=utility scripts/run.sh iris
#                                  the Velnor Utility's menu on the iris example
#
# Afterwards the installed commands are there for a shell of your own:
#   export PATH="$PWD/install/bin:$PATH"; cd work
#
# VELNOR_BUILD_DIR chooses the build directory (default: build),
# VELNOR_PREFIX the installation prefix (default: ./install).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"

scripts/install-deps.sh
build="${VELNOR_BUILD_DIR:-build}"
prefix="${VELNOR_PREFIX:-$root/install}"
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j "$(nproc 2>/dev/null || echo 2)" --target velnor analog binary utility >/dev/null
cmake --install "$build" --prefix "$prefix" >/dev/null
case "$prefix" in /*) ;; *) prefix="$root/$prefix" ;; esac

work="$root/work"
if [ ! -d "$work" ]; then
  mkdir -p "$work"
  cp -R "$prefix"/share/velnor/examples/. "$work"/
fi
# The programs find the installed help file; a copy an earlier version left
# in the working folder would come first, so it is kept up to date.
if [ -f "$work/velnor.hlp" ]; then cp "$prefix/share/velnor/velnor.hlp" "$work"/; fi
cd "$work"
program="$prefix/bin/${VELNOR_PROGRAM:-velnor}"
if [ $# -eq 0 ]; then
  exec "$program" iris
elif [ "$1" = "--choose" ]; then
  exec "$program"
fi
exec "$program" "$@"
