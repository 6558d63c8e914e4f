#!/usr/bin/env bash
# Fuzzes every file reader of Velnor with libFuzzer (docs/fuzzing.md).
#
#   scripts/fuzz.sh [SECONDS [TARGET...]]
#                           build the targets in build-fuzz/ (installing clang
#                           when it is missing), replay the committed corpus
#                           and every crash ever found, then fuzz each target
#                           (or the TARGETs named) for SECONDS (default 30)
#   scripts/fuzz.sh --seeds write the seed corpora of fuzz/corpus/ anew from
#                           the fixtures
#
# Prints one line per target with its executions and findings; ends with
# status 0 only when nothing was found. The inputs of new findings are left
# in build-fuzz/findings/TARGET/, the log of each target in build-fuzz/logs/.
set -euo pipefail
cd "$(dirname "$0")/.."

usage() {
  sed -n '2,16s/^# \{0,1\}//p' "$0"
}

seconds=30
seeds=0
case "${1:-}" in
  -h | --help) usage; exit 0 ;;
  --seeds) seeds=1 ;;
  "") ;;
  *[!0-9]* | 0) echo "fuzz.sh: SECONDS must be a positive number (see --help)" >&2; exit 2 ;;
  *) seconds=$1 ;;
esac
[ $# -gt 0 ] && shift
chosen=("$@")

scripts/install-deps.sh --fuzz
jobs=$(nproc 2>/dev/null || echo 2)
# Absolute paths: a target works in a directory of its own.
root=$PWD
build=$root/build-fuzz
CC=clang CXX=clang++ cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DVELNOR_FUZZ=ON -DVELNOR_TESTS=OFF >/dev/null
cmake --build "$build" -j "$jobs" >/dev/null

# The targets' working directories go to memory when it can be had (a save
# syncs its file, which a disk makes slow), else to the build tree; either
# way into one directory that goes when the script ends.
scratch_base="$build"
[ -d /dev/shm ] && [ -w /dev/shm ] && scratch_base=/dev/shm
TMPDIR=$(mktemp -d "$scratch_base/velnor-fuzz.XXXXXX")
export TMPDIR
trap 'rm -rf "$TMPDIR"' EXIT
mkdir -p "$build/logs"
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1}"

if [ "$seeds" = 1 ]; then
  for variant in analog binary; do
    "$build/fuzz/fuzz_seeds_$variant" "$root/fuzz/corpus"
  done
  echo "Seed corpora written to fuzz/corpus/"
  exit 0
fi

# Files of the committed corpus and the crashes of target $1.
committed_inputs() {
  find "$root/fuzz/corpus/$1" "$root/fuzz/crashes/$1" -type f ! -name '.*' 2>/dev/null | sort
}

# 1 when target $1 is to be fuzzed: all of them unless some were named.
chosen_target() {
  [ ${#chosen[@]} -eq 0 ] && return 0
  local t
  for t in "${chosen[@]}"; do [ "$t" = "$1" ] && return 0; done
  return 1
}

total=0
while read -r target dictionary_name; do
  chosen_target "$target" || continue
  program="$build/fuzz/fuzz_$target"
  log="$build/logs/$target.log"
  findings="$build/findings/$target"
  dictionary="$root/fuzz/dictionaries/$dictionary_name.dict"
  [ -f "$dictionary" ] || dictionary="$root/fuzz/dictionaries/velnor.dict"
  rm -rf "$findings"
  mkdir -p "$findings" "$build/corpus/$target"

  # Every committed input once: a crash found before must stay fixed.
  mapfile -t inputs < <(committed_inputs "$target")
  replay_failed=0
  if [ ${#inputs[@]} -gt 0 ] &&
     ! "$program" -timeout=10 -artifact_prefix="$findings/" "${inputs[@]}" >"$log" 2>&1; then
    replay_failed=1
  fi

  # Fuzzing, from the committed corpus and what earlier runs here added.
  # New inputs go to the build tree's corpus, never to the committed one.
  executions=0
  if [ "$replay_failed" = 0 ]; then
    dirs=("$build/corpus/$target")
    for d in "$root/fuzz/corpus/$target" "$root/fuzz/crashes/$target"; do
      [ -d "$d" ] && dirs+=("$d")
    done
    "$program" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -dict="$dictionary" \
      -artifact_prefix="$findings/" -print_final_stats=1 "${dirs[@]}" >>"$log" 2>&1 || true
    executions=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
    executions=${executions:-0}
  fi

  found=$(find "$findings" -type f \( -name 'crash-*' -o -name 'leak-*' -o -name 'timeout-*' \
    -o -name 'oom-*' \) | wc -l)
  [ "$replay_failed" = 1 ] && [ "$found" = 0 ] && found=1
  total=$((total + found))
  if [ "$replay_failed" = 1 ]; then
    printf '%-20s replay of the committed inputs failed: %d finding(s), see %s\n' "$target" "$found" "$log"
  else
    printf '%-20s %10d executions  %d finding(s)\n' "$target" "$executions" "$found"
  fi
  if [ "$found" != 0 ]; then
    find "$findings" -type f -printf '                   %p\n'
  fi
done <"$build/fuzz/targets.txt"

if [ "$total" != 0 ]; then
  echo "fuzz.sh: $total finding(s); the logs are in build-fuzz/logs/" >&2
  exit 1
fi
