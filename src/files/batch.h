// Classification of a whole input file in a batch run.
#pragma once

// Classifies every case of problem name + input_extension into problem
// name + output_extension. Returns 1 when the whole input file was
// classified and every output line reached the output file; 0 after its box.
int run_batch_classification(const char* input_extension, const char* output_extension);

// Writes `value` as "%f" writes it (six decimals, the digits printf gives)
// at p, which has room up to `end` (at least 48 bytes); returns the end of
// the text. No terminator.
char* put_fixed6(char* p, char* end, float value);

