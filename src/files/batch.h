// Classification of a whole input file in a batch run.
#pragma once

int run_batch_classification(const char* input_extension, const char* output_extension);

// Writes `value` as "%f" writes it (six decimals, the digits printf gives)
// at p, which has room up to `end` (at least 48 bytes); returns the end of
// the text. No terminator.
char* put_fixed6(char* p, char* end, float value);

