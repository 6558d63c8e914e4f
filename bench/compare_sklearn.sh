#!/usr/bin/env bash
# Velnor against scikit-learn on real tables (bench/compare_sklearn.py):
# builds analog and utility when needed, then compares. Needs the Debian
# package python3-sklearn (scripts/install-deps.sh --bench installs it).
#   bench/compare_sklearn.sh [--work DIR] [--tables digits,cancer,...]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${VELNOR_BUILD:-$root/build}
if [ ! -x "$build/analog" ] || [ ! -x "$build/utility" ]; then
  cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
  cmake --build "$build" -j 4 --target analog utility >/dev/null
fi
exec /usr/bin/python3 "$root/bench/compare_sklearn.py" --bin "$build" "$@"
