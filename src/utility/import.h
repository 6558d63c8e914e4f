// utility import: a new problem from a delimited text file with a header row.
#pragma once
#include <vector>

struct ImportOptions {
  const char* data;                  // the CSV file
  const char* problem;               // the problem to make
  std::vector<const char*> targets;  // classifying columns (none: the last column)
  double holdout;                    // percent of the rows put into the test set
  unsigned long long seed;           // of the holdout's selection
  int binary;                        // make a binary problem
  int force;                         // replace an existing problem
  int skip_bad_rows;                 // skip rows with missing values or another field count
  char delimiter;                    // 0: detected
};

// Returns 1 when the problem was made (its report said); 0 after an error,
// no file written or changed.
int run_import(const ImportOptions& options);
