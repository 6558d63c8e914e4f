#!/usr/bin/env bash
# Builds Velnor and starts the analog program in a working folder that holds
# a copy of the example problems (./work, made from examples/ when missing),
# ready to learn and classify. Arguments are passed on to the program, for
# example: scripts/run.sh iris    or    scripts/run.sh iris BATCH
# Set VELNOR_PROGRAM=binary to start the binary program instead.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"

cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$(nproc 2>/dev/null || echo 2)" --target analog binary >/dev/null

work="$root/work"
if [ ! -d "$work" ]; then
  mkdir -p "$work"
  cp examples/*.fig examples/*.chr examples/*.cls examples/*.in "$work"/
fi
cp data/velnor.hlp "$work"/  # the help of this build
cd "$work"
exec "$root/build/${VELNOR_PROGRAM:-analog}" "$@"
