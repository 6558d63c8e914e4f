// utility export and utility classify.
#pragma once

struct PFile;

// Writes the cases of PROBLEM + "." + which ("chr", "cls" or "tst") as CSV
// to the file `out`, or to `standard_output` when out is null or "-" (and
// there is one: to_standard_output); the table the problem was imported
// from is replaced only with `force`. Returns 1, or 0 after an error (no
// file written or changed).
int run_export(const char* problem_name, const char* which, const char* out, int force, PFile* standard_output);

// Writes the learned network of PROBLEM as one C99 source file (its
// function velnor_classify gives the numbers of a batch run) to `out`, or
// to `standard_output` when out is null or "-", with the rule of run_export
// for the problem's own table. Returns 1, or 0 after an error (no file
// written or changed).
int run_export_code(const char* problem_name, const char* out, int force, PFile* standard_output);

// Classifies every row of the CSV file `data` ("-": standard input) with
// the problem's learned network (the batch run's own classification, a
// block of rows at a time) and writes CSV to `out`, or to
// `standard_output` when out is null or "-": the input columns, one column
// per classifying characteristic and the predicted classes. Returns 1, or
// 0 after an error (a file `out` not written).
int run_classify(const char* problem_name, const char* data, const char* out, PFile* standard_output);
