// utility export and utility classify.
#pragma once

struct PFile;

// Writes the cases of PROBLEM + "." + which ("chr", "cls" or "tst") as CSV
// to the file `out`, or to `standard_output` when out is null. Returns 1,
// or 0 after an error (no file written or changed).
int run_export(const char* problem_name, const char* which, const char* out, PFile* standard_output);

// Classifies every row of the CSV file `data` with the problem's learned
// network (the batch run's own classification, a block of rows at a time)
// and writes CSV:
// the input columns, one column per classifying characteristic and the
// predicted class. Returns 1, or 0 after an error.
int run_classify(const char* problem_name, const char* data, const char* out, PFile* standard_output);
