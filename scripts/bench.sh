#!/usr/bin/env bash
# Builds and runs the benchmarks: the learning core, the batch run and its
# memory against FANN and a read-and-convert floor, the utility's import and
# its memory against a read-and-convert floor (velnor_bench), then the
# learning screen against the bare core (learning_screen_bench). Each prints
# ratios measured side by side in the same run. Arguments go to velnor_bench
# (for instance: scripts/bench.sh --quick, scripts/bench.sh learning).
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh --bench
cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELNOR_BENCH=ON -DVELNOR_TESTS=OFF >/dev/null
cmake --build build-bench -j "$(nproc 2>/dev/null || echo 2)" --target velnor_bench learning_screen_bench analog utility

status=0
./build-bench/bench/velnor_bench "$@" || status=$?
quick=()
for a in "$@"; do [ "$a" = "--quick" ] && quick=(--quick); done
./build-bench/bench/learning_screen_bench "${quick[@]}" || status=$?
exit $status
