#!/usr/bin/env bash
# Builds Velnor and starts the analog program in a working folder that holds
# a copy of the example problems (./work, made from examples/ when it does
# not exist yet), ready to learn and classify.
#
#   scripts/run.sh                 the analog program on the iris example
#   scripts/run.sh --choose        the analog program, asking for a problem
#   VELNOR_PROGRAM=binary scripts/run.sh digits
#                                  the binary program on the digits example
#   scripts/run.sh iris BATCH      a batch run (iris.in into iris.prn)
#   VELNOR_PROGRAM=utility scripts/run.sh iris
#                                  the Velnor Utility's menu on the iris example
#
# VELNOR_BUILD_DIR chooses the build directory (default: build).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"

scripts/install-deps.sh
build="${VELNOR_BUILD_DIR:-build}"
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j "$(nproc 2>/dev/null || echo 2)" --target analog binary utility >/dev/null

work="$root/work"
if [ ! -d "$work" ]; then
  mkdir -p "$work"
  cp examples/*.fig examples/*.chr examples/*.cls examples/*.in examples/*.tst examples/*.csv "$work"/
fi
cp data/velnor.hlp "$work"/  # the help of this build
cd "$work"
case "$build" in /*) ;; *) build="$root/$build" ;; esac
program="$build/${VELNOR_PROGRAM:-analog}"
if [ $# -eq 0 ]; then
  exec "$program" iris
elif [ "$1" = "--choose" ]; then
  exec "$program"
fi
exec "$program" "$@"
