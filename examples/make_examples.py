#!/usr/bin/env python3
"""Writes the bundled example problems of Velnor (standard library only).

  iris    (analog)  R. A. Fisher's Iris flowers: four measurements in
                    centimetres define a flower, one classifying
                    characteristic per species (1 for its species, 0
                    otherwise). Every fifth flower is held out of the
                    sample cases: they form the classification file and
                    the batch input file.
  digits  (binary)  the seven segments of a digital display define a
                    digit, one classifying characteristic per digit.

Usage: make_examples.py [IRIS_CSV [OUTPUT_DIRECTORY]]
IRIS_CSV is the data set as "150,4,setosa,versicolor,virginica" followed
by one line per flower: four measurements and the species as 0, 1 or 2.
"""
import os
import sys

DASHES = "-" * 60


def g(value):
    """A number as the C format "%g" writes it."""
    return "%g" % value


def write(directory, name, lines):
    with open(os.path.join(directory, name), "w", newline="\n") as f:
        f.write("".join(line + "\n" for line in lines))


# --- iris (analog) -------------------------------------------------------------

IRIS_INPUTS = [  # name, minimum, maximum: ranges that just cover the data
    ("Sepal length (cm)", 4, 8),
    ("Sepal width (cm)", 2, 4.5),
    ("Petal length (cm)", 1, 7),
    ("Petal width (cm)", 0, 2.5),
]
IRIS_SPECIES = ["Iris setosa", "Iris versicolor", "Iris virginica"]


def iris_configuration():
    lines = ["analog", "%d 0 %d " % (len(IRIS_INPUTS), len(IRIS_SPECIES)),
             # max definitions, max cases, digits left/right, output threshold,
             # learning rate, momentum, learning threshold, presentation
             "80 200 4 2 0.500000 0.600000 0.900000 0.050000 0"]
    for name, low, high in IRIS_INPUTS:
        lines += ["%s %s" % (g(low), g(high)), name]
    lines += ["0 0", DASHES]
    for name in IRIS_SPECIES:
        lines += ["0 1", name]
    return lines


def case_lines(inputs, outputs):
    return ["".join(g(v) + " " for v in inputs), "".join(g(v) + " " for v in outputs)]


def make_iris(csv_path, directory):
    with open(csv_path) as f:
        rows = [line.strip().split(",") for line in f if line.strip()]
    flowers = [([float(v) for v in row[:4]], int(row[4])) for row in rows[1:]]
    samples = [f for i, f in enumerate(flowers) if i % 5 != 4]
    held_out = [f for i, f in enumerate(flowers) if i % 5 == 4]

    write(directory, "iris.fig", iris_configuration())
    chr_lines = [str(len(samples))]
    for values, species in samples:
        chr_lines += case_lines(values, [1 if k == species else 0 for k in range(3)])
    write(directory, "iris.chr", chr_lines)
    cls_lines = [str(len(held_out))]
    for values, _ in held_out:
        cls_lines += case_lines(values, [0, 0, 0])
    write(directory, "iris.cls", cls_lines)
    # Text after the four values is not read: it names the true species.
    write(directory, "iris.in",
          ["%-16s %s" % (" ".join(g(v) for v in values), IRIS_SPECIES[species])
           for values, species in held_out])


# --- digits (binary) -------------------------------------------------------------

SEGMENTS = [  # letter, name
    ("a", "Segment a, top"),
    ("b", "Segment b, upper right"),
    ("c", "Segment c, lower right"),
    ("d", "Segment d, bottom"),
    ("e", "Segment e, lower left"),
    ("f", "Segment f, upper left"),
    ("g", "Segment g, middle"),
]
DIGIT_SEGMENTS = ["abcdef", "bc", "abdeg", "abcdg", "bcfg", "acdfg", "acdefg", "abc",
                  "abcdefg", "abcdfg"]
DIGIT_NAMES = ["Zero", "One", "Two", "Three", "Four", "Five", "Six", "Seven", "Eight",
               "Nine"]
# Displays to try: faulty or unusual ones, and what they were meant to be.
TRIALS = [
    ("abcf", "seven written with a hook (upper left lit)"),
    ("abcfg", "nine without its bottom segment"),
    ("cdefg", "six without its top segment"),
    ("abcdef", "a clean zero"),
    ("bcg", "four without its upper left segment"),
    ("abdg", "three or two with one segment dark"),
    ("acdg", "five without its upper left segment"),
]


def bits(lit):
    return [1 if letter in lit else 0 for letter, _ in SEGMENTS]


def make_digits(directory):
    lines = ["binary", "%d 0 %d " % (len(SEGMENTS), len(DIGIT_NAMES)),
             # max definitions, max cases, output threshold, learning rate,
             # momentum, learning threshold, presentation
             "80 100 0.500000 0.600000 0.900000 0.010000 0"]
    lines += [name for _, name in SEGMENTS] + [DASHES] + DIGIT_NAMES
    write(directory, "digits.fig", lines)
    chr_lines = [str(len(DIGIT_SEGMENTS))]
    for digit, lit in enumerate(DIGIT_SEGMENTS):
        chr_lines += ["".join(map(str, bits(lit))),
                      "".join("1" if k == digit else "0" for k in range(10))]
    write(directory, "digits.chr", chr_lines)
    cls_lines = [str(len(TRIALS))]
    for lit, _ in TRIALS:
        cls_lines += ["".join(map(str, bits(lit))), "0" * 10]
    write(directory, "digits.cls", cls_lines)
    write(directory, "digits.in",
          ["%s   %s" % (" ".join(map(str, bits(lit))), note) for lit, note in TRIALS])


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    csv_path = sys.argv[1] if len(sys.argv) > 1 else os.path.join(
        here, "..", "..", "shared", "data", "iris.csv")
    directory = sys.argv[2] if len(sys.argv) > 2 else here
    make_iris(csv_path, directory)
    make_digits(directory)


if __name__ == "__main__":
    main()
