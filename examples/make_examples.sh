#!/usr/bin/env bash
# Makes the bundled example problems from the CSV files beside this script,
# with the Velnor Utility's import:
#
#   iris    (analog)  R. A. Fisher's Iris flowers (iris.csv, from the data set
#                     in ../../shared/data/iris.csv with a header and the
#                     species by name): four measurements in centimetres
#                     define a flower, the species is the class. A fifth of
#                     the flowers, ten of each species, are held out as the
#                     test cases (iris.tst, iris.in, iris.cls).
#   digits  (binary)  the seven segments of a digital display (digits.csv)
#                     define a digit. Its classification file and batch
#                     input hold displays with a segment missing or added.
#
# The import writes the cases in an order drawn from its seed (3 for iris:
# the seed that held out these flowers before the cases were mixed, kept so
# that the test set stays the same) and gives both problems the learning
# rate 0.1 and the momentum 0.5 of a table. The learning thresholds of the
# examples (0.05 and 0.01) are set after the import, so that learning them
# ends by itself (in about a second).
# The import also records the table of each (.iris.source, .digits.source).
#
# Usage: examples/make_examples.sh [UTILITY]   (default: build/utility)
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
utility="$(realpath "${1:-$here/../build/utility}")"
cd "$here"

"$utility" import iris.csv iris --holdout 20 --seed 3 --force >/dev/null
"$utility" import digits.csv digits --binary --force >/dev/null

# The learning threshold is the eighth number of the factor line (line 3).
set_learning_threshold() {
  awk -v t="$2" 'NR == 3 { $(NF - 1) = t } { print }' "$1.fig" >"$1.fig.new"
  mv "$1.fig.new" "$1.fig"
}
set_learning_threshold iris 0.050000
set_learning_threshold digits 0.010000

# Displays to try, with what they were meant to be (segments a to g).
trials=(
  "1 1 1 0 0 1 0   seven written with a hook (upper left lit)"
  "1 1 1 0 0 1 1   nine without its bottom segment"
  "0 0 1 1 1 1 1   six without its top segment"
  "1 1 1 1 1 1 0   a clean zero"
  "0 1 1 0 0 0 1   four without its upper left segment"
  "1 1 0 1 0 0 1   three or two with one segment dark"
  "1 0 1 1 0 0 1   five without its upper left segment"
)
printf '%s\n' "${trials[@]}" >digits.in
{
  echo "${#trials[@]}"
  for t in "${trials[@]}"; do
    echo "${t:0:13}" | tr -d ' '
    echo "0000000000"
  done
} >digits.cls
