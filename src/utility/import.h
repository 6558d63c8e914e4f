// utility import: a new problem from a delimited text file with a header row.
#pragma once
#include <vector>

// How the numbers of a file are read.
enum DecimalMark {
  DECIMAL_DETECT = 0,  // a point; in a file separated by semicolons or tabs, a comma in a column written so
  DECIMAL_COMMA = 1,   // a comma in every column (--decimal-comma)
  DECIMAL_POINT = 2,   // a point in every column (--decimal-point)
};

struct ImportOptions {
  const char* data;                  // the CSV file
  const char* problem;               // the problem to make
  std::vector<const char*> targets;  // classifying columns (none: the last column)
  double holdout;                    // percent of the rows put into the test set
  unsigned long long seed;           // of the holdout's selection and of the order of the cases
  int binary;                        // make a binary problem
  int force;                         // replace an existing problem
  int skip_bad_rows;                 // skip rows with missing values or another field count
  char delimiter;                    // 0: detected
  std::vector<const char*> classes = {};  // columns of numbers taken as classes (--class)
  int decimal = DECIMAL_DETECT;           // a DecimalMark
  double pass_text = 0;                   // case text one writing pass holds, in bytes (0: 256 MB)
};

// Returns 1 when the problem was made (its report said); 0 after an error,
// no file written or changed.
int run_import(const ImportOptions& options);
