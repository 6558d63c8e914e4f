// Classification of a whole input file in a batch run.
#pragma once

int run_batch_classification(const char* input_extension, const char* output_extension);
