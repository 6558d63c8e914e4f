#!/usr/bin/env bash
# Checks that every include goes down the layers (docs/layers.md), then
# builds Velnor and runs every test: unit, screen and end-to-end tests in a
# normal build, then the unit and screen tests again under AddressSanitizer
# and UndefinedBehaviorSanitizer, then 10 seconds of fuzzing for each file
# reader (scripts/fuzz.sh).
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/check-layers.sh
scripts/install-deps.sh
jobs=$(nproc 2>/dev/null || echo 2)

cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$jobs"
(cd build && ctest --output-on-failure -j "$jobs" --timeout 300)

cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DVELNOR_SANITIZE=ON >/dev/null
cmake --build build-asan -j "$jobs"
(cd build-asan && ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 \
  UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --output-on-failure -j "$jobs" --timeout 300 -L 'unit|screen')

scripts/fuzz.sh 10
