// utility export PROBLEM c: the learned network as one C99 source file.
//
// The file needs only <math.h>. Its function velnor_classify repeats the
// steps of the batch run (files/batch.cpp, engine/forward.cpp) one by one,
// with the same types: each value stored as a 32-bit real, clamped and
// scaled through long double, every partial sum of the forward pass
// rounded to a float through long double, the sigmoid from the C library's
// exp as sigmoid() computes it, each output turned back into its units.
// The weights and ranges are written as the shortest decimals that read
// back as the same floats.
#include <charconv>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "files/file_services.h"
#include "platform/pfile.h"
#include "problem/config.h"
#include "problem/model.h"
#include "utility/commands.h"
#include "utility/common.h"
#include "utility/problem_files.h"

// A float as a C constant of type float that reads back as the same bits.
static std::string float_literal(float v) {
  // NAN and INFINITY are macros of <math.h>, which source_code includes ahead of the arrays, so
  // they can stand among the constants; to_chars would write "nan" or "inf", which C does not take
  // as constants.
  if (std::isnan(v)) return "NAN";
  if (std::isinf(v)) return v < 0 ? "-INFINITY" : "INFINITY";
  char text[48];
  // to_chars ignores the locale, so the decimal mark is a point, and the shortest text of a float
  // stays far below 48 characters, which is why the error code goes unread. It writes no
  // terminator: the length comes from `end`.
  char* end = std::to_chars(text, text + sizeof text, v).ptr;
  std::string s(text, (size_t)(end - text));
  // The suffix f needs a point or an exponent before it: 5 becomes "5.0f" because "5f" is not
  // valid C, while "0.25" and "1e+10" just get the f.
  if (s.find_first_of(".e") == std::string::npos) s += ".0";
  return s + "f";
}

// Text for a comment: no "*/" to end it early, no line break.
static std::string comment_text(const char* text) {
  std::string s;
  for (const char* p = text; *p; p++) {
    if (*p == '\n' || *p == '\r') s += ' ';
    else if (*p == '/' && p > text && p[-1] == '*') s += " /";
    else s += *p;
  }
  return s;
}

// Declared apart from the definition because gcc takes the attribute in this place on a
// declaration only. The pattern is parameter 1 and its values start at 2, so the compiler can
// check them against each other.
static std::string format(const char* pattern, ...) __attribute__((format(printf, 1, 2)));
// Prints twice: first without a buffer to learn the length, then into a string of that length. A
// first pass that fails or yields nothing gives an empty string.
static std::string format(const char* pattern, ...) {
  va_list args, again;
  va_start(args, pattern);
  // The first vsnprintf uses up `args`, so the second needs a copy made before it; each list gets
  // its own va_end.
  va_copy(again, args);
  const int n = std::vsnprintf(nullptr, 0, pattern, args);
  std::string text(n > 0 ? (size_t)n : 0, '\0');
  // The size n + 1 counts the terminator, which lands on the string's own closing '\0'; with n
  // alone the last character would be lost.
  if (n > 0) std::vsnprintf(text.data(), (size_t)n + 1, pattern, again);
  va_end(again);
  va_end(args);
  return text;
}

// %g keeps six significant digits, so 1234567 shows as 1.23457e+06. That is enough for the comment
// the text goes into; the generated arithmetic uses the exact floats of velnor_minimums and
// velnor_maximums.
static std::string range_text(int k) {
  char low[32], high[32];
  std::snprintf(low, sizeof low, "%g", (double)characteristic_minimum(k));
  std::snprintf(high, sizeof high, "%g", (double)characteristic_maximum(k));
  return std::string(low) + " to " + high;
}

static std::string heading() {
  const char* variant = problem.binary ? "binary" : "analog";
  // layer_units[1] includes the layer's bias unit, which is not reported as a hidden unit: a
  // stored 6 means 5 hidden units.
  const int hidden = model.layer_units[1] - 1;
  std::string s = format(
      "/* The learned network of the %s problem %s as C code, written by\n"
      "   \"utility export %s c\" (Velnor 3.1f): %d defining characteristics, %d hidden\n"
      "   units, %d classifying characteristics; %ld learning events.\n"
      "\n"
      "   int velnor_classify(const double *inputs, double *outputs) takes the\n"
      "   VELNOR_INPUTS defining values in their own units, in the order below (the\n"
      "   order of a batch input file, %s.in), and sets the VELNOR_OUTPUTS classifying\n"
      "   values as \"%s %s BATCH\" gives them: printf(\"%%f\") of each prints what the\n"
      "   batch run prints. It returns 1, or 0 with the outputs untouched for a value\n"
      "   the batch run refuses: one outside +-[1E-35, 1E+35] other than 0, NaN or\n"
      "   infinite%s.\n",
      variant, problem.name, problem.name, problem.inputs, hidden, problem.outputs, (long)model.net.learning_events,
      problem.name, variant, problem.name,
      problem.binary ? ", or one that is not 0 or 1 once truncated toward zero (1.9 counts as 1)" : "");
  s += problem.binary ? "\n   Defining characteristics (0 or 1):\n"
                      : "\n   Defining characteristics and their ranges:\n";
  for (int k = 0; k < problem.inputs; k++) {
    std::string line = format("     inputs[%d]", k);
    // Pads the label so that the names start in one column: "     inputs[0]" has 14 characters and
    // gets four spaces.
    line.resize(18, ' ');
    line += comment_text(characteristic_name(k));
    if (!problem.binary) {
      // A name of more than 44 characters already runs past column 62, and resize would cut its
      // end off; such a line is left as it is and its range follows after one space.
      if (line.size() < 62) line.resize(62, ' ');
      line += " " + range_text(k);
    }
    s += line + "\n";
  }
  s += problem.binary ? "   Classifying characteristics (the network's outputs, 0 to 1):\n"
                      : "   Classifying characteristics and their ranges:\n";
  for (int k = 0; k < problem.outputs; k++) {
    std::string line = format("     outputs[%d]", k);
    line.resize(18, ' ');
    // outputs[] counts from 0, but in definition order the classifying characteristics follow the
    // defining ones: with 4 inputs, outputs[0] is characteristic 4.
    line += comment_text(characteristic_name(problem.inputs + k));
    if (!problem.binary) {
      if (line.size() < 62) line.resize(62, ' ');
      line += " " + range_text(problem.inputs + k);
    }
    s += line + "\n";
  }
  // Neighbouring literals are joined by the compiler, but a ?: between two literals yields a plain
  // pointer; wrapping it in std::string is what makes the + signs concatenate.
  s +=
      "\n"
      "   The arithmetic is the batch run's, step for step, so the numbers are the\n"
      "   same to the last bit: values are floats; "
      + std::string(problem.binary ? "the inputs enter as 0.0 or 1.0"
                                   : "an input is clamped to its range and\n   scaled in long double")
      + "; each partial sum of the network is rounded to\n"
        "   a float through long double (a product of two floats is exact in it); the\n"
        "   sigmoid is 1 / (1 + exp(-x)) with the C library's exp, the quotient in\n"
        "   double and, where that lies within a few units of a point halfway between\n"
        "   two floats, again in long double; "
      + std::string(problem.binary ? "the outputs are the network's activations."
                                   : "an output is turned back into its\n   units in long double and clamped.")
      + "\n"
        "   This holds as it stands on x86-64 with gcc and clang, where long double\n"
        "   is the x87's 80-bit type and float and double arithmetic keeps its own\n"
        "   precision (FLT_EVAL_METHOD 0). Where long double is double (MSVC, Apple's\n"
        "   ARM64) or a 128-bit type (AArch64 and POWER Linux), or where float\n"
        "   arithmetic is carried in extended precision (x86 without SSE2), a sum or\n"
        "   quotient that lies very near halfway between two floats can round the\n"
        "   other way, and the sixth decimal of an output with it, in rare cases; so\n"
        "   can an exp that differs from glibc's in its last bit. Compile without\n"
        "   -ffast-math (and without contraction into fused multiply-adds: gcc's\n"
        "   -ffp-contract=off, the default with -std=c99). */\n";
  return s;
}

// `size` is C text for the declaration and `count` the number of values written, so the two must
// agree: C fills missing values with zeros and does not accept surplus ones.
static void float_array(std::string& s, const char* name, const char* size, const float* values, int count) {
  s += format("static const float %s[%s] = {", name, size);
  for (int i = 0; i < count; i++) {
    s += i % 6 == 0 ? "\n   " : "";
    s += " " + float_literal(values[i]) + (i + 1 < count ? "," : "");
  }
  s += "\n};\n";
}

// The weights from layer l to layer l + 1, one line per source unit (the
// bias unit's first), on it one weight per target unit (the target's
// unused bias column left out).
static void weight_array(std::string& s, const char* name, const char* rows, const char* columns, int l) {
  const int from = model.layer_units[l], to = model.layer_units[l + 1];
  // `rows` arrives as a sum such as "VELNOR_INPUTS + 1"; without the parentheses only its 1 would
  // be multiplied by the columns.
  s += format("static const float %s[(%s) * %s] = {\n", name, rows, columns);
  for (int j = 0; j < from; j++) {
    s += "   ";
    // Column 0 belongs to the target layer's bias unit and is skipped, so a written row has to - 1
    // weights, the `units` by which velnor_layer steps. With to = 4, the weight at j = 1, k = 2 is
    // read from index 6 and written at index 1 * 3 + 1 = 4.
    for (int k = 1; k < to; k++) {
      s += (k - 1) % 6 == 0 && k > 1 ? "\n   " : "";
      // The comma is left out only after the last weight of the last row; the array is flat, so
      // the rows need commas between them too.
      s += " " + float_literal(model.net.weight[l][(long)j * to + k]) + (j + 1 < from || k + 1 < to ? "," : "");
    }
    s += "\n";
  }
  s += "};\n";
}

// A double has 29 more fraction bits than a float, so halfway is 0x10000000 in those low bits.
// Subtracting halfway minus 8 unsigned tests both sides at once: 8 below gives 0, 8 above gives
// 16, and anything lower wraps to a huge number. The early returns agree with the full formula:
// e^-17.5 is about 2.5e-8, less than the 3.0e-8 at which a float falls below 1, and e^-46.5 is
// about 6.4e-21, under the 1e-20 cut. velnor_in_range refuses NaN because every comparison with it
// is false.
static const char* const SIGMOID_CODE =
    "/* The bits of a double, to tell a quotient that lies near a point halfway\n"
    "   between two floats (within 8 units of its last place). */\n"
    "static int velnor_near_float_half(double d) {\n"
    "  union {\n"
    "    double d;\n"
    "    unsigned long long u;\n"
    "  } bits;\n"
    "  bits.d = d;\n"
    "  return (bits.u & 0x1FFFFFFFull) - (0x10000000ull - 8) <= 16;\n"
    "}\n"
    "\n"
    "/* 1 / (1 + e^-x), rounded to a float; below 1e-20 it is 0. */\n"
    "static float velnor_sigmoid(float x) {\n"
    "  double e, d;\n"
    "  float s;\n"
    "  if (x >= 17.5f) return 1.0f;\n"
    "  if (x < -46.5f) return 0.0f;\n"
    "  e = exp(-(double)x);\n"
    "  d = 1.0 / (1.0 + e);\n"
    "  s = (float)d;\n"
    "  if (velnor_near_float_half(d)) s = (float)(1.0L / (1.0L + (long double)e));\n"
    "  return s < 1e-20f ? 0.0f : s;\n"
    "}\n"
    "\n"
    "/* The sums of one layer, each partial sum rounded to a float, then the\n"
    "   sigmoid of each. */\n"
    "static void velnor_layer(int rows, int units, const float *source, const float *weight, float *target) {\n"
    "  int j, k;\n"
    "  for (k = 0; k < units; k++) {\n"
    "    float sum = (float)(0.0L + (long double)source[0] * (long double)weight[k]);\n"
    "    for (j = 1; j < rows; j++)\n"
    "      sum = (float)((long double)sum + (long double)source[j] * (long double)weight[j * units + k]);\n"
    "    target[k] = sum;\n"
    "  }\n"
    "  for (k = 0; k < units; k++) target[k] = velnor_sigmoid(target[k]);\n"
    "}\n"
    "\n"
    "/* A value the batch run takes: 0, or a magnitude from 1E-35 to 1E+35. */\n"
    "static int velnor_in_range(double v) {\n"
    "  double a = v < 0 ? -v : v;\n"
    "  return v == 0.0 || (a >= 1.0e-35 && a <= 1.0e35);\n"
    "}\n";

// The inputs are all checked before any work, so a refusal leaves the outputs untouched. With a
// range of 10 to 20, an input of 12.5 becomes 0.25 and 25 is clamped to 20 and becomes 1. On the
// way out 0.1 stands for the low end and 0.9 for the high end: 0.5 gives 15, while 0.95 gives
// 20.625 and is clamped to 20. Slot 0 of source and hidden holds the bias, hence the + 1 in the
// indexes.
static const char* const ANALOG_CLASSIFY =
    "int velnor_classify(const double *inputs, double *outputs) {\n"
    "  static const double band_low = 0.1, band_width = 0.8; /* the network's span of a range */\n"
    "  float source[VELNOR_INPUTS + 1], hidden[VELNOR_HIDDEN + 1], result[VELNOR_OUTPUTS];\n"
    "  int j, k;\n"
    "  for (j = 0; j < VELNOR_INPUTS; j++)\n"
    "    if (!velnor_in_range(inputs[j])) return 0;\n"
    "  source[0] = velnor_bias[0];\n"
    "  for (j = 0; j < VELNOR_INPUTS; j++) {\n"
    "    float v = (float)inputs[j], lo = velnor_minimums[j], hi = velnor_maximums[j];\n"
    "    if (v < lo) v = lo;\n"
    "    if (v > hi) v = hi;\n"
    "    source[j + 1] = (float)(((long double)v - lo) / ((long double)hi - lo));\n"
    "  }\n"
    "  hidden[0] = velnor_bias[1];\n"
    "  velnor_layer(VELNOR_INPUTS + 1, VELNOR_HIDDEN, source, velnor_hidden_weights, hidden + 1);\n"
    "  velnor_layer(VELNOR_HIDDEN + 1, VELNOR_OUTPUTS, hidden, velnor_output_weights, result);\n"
    "  for (k = 0; k < VELNOR_OUTPUTS; k++) {\n"
    "    float lo = velnor_minimums[VELNOR_INPUTS + k], hi = velnor_maximums[VELNOR_INPUTS + k];\n"
    "    float x = (float)(((long double)hi - lo) * (((long double)result[k] - band_low) / band_width) + lo);\n"
    "    if (x < lo) x = lo;\n"
    "    if (x > hi) x = hi;\n"
    "    outputs[k] = x;\n"
    "  }\n"
    "  return 1;\n"
    "}\n";

// Checking and converting share one loop here, yet a refusal still leaves the outputs untouched,
// as they are set only after both layers. The range test looks at the value before truncation, so
// 1e-40 is refused although it would truncate to 0.
static const char* const BINARY_CLASSIFY =
    "int velnor_classify(const double *inputs, double *outputs) {\n"
    "  float source[VELNOR_INPUTS + 1], hidden[VELNOR_HIDDEN + 1], result[VELNOR_OUTPUTS];\n"
    "  int j, k;\n"
    "  source[0] = velnor_bias[0];\n"
    "  for (j = 0; j < VELNOR_INPUTS; j++) {\n"
    "    /* Truncated toward zero: 1.9 counts as 1, -0.5 as 0. */\n"
    "    double whole = trunc(inputs[j]);\n"
    "    if (!velnor_in_range(inputs[j]) || (whole != 0.0 && whole != 1.0)) return 0;\n"
    "    source[j + 1] = (float)whole;\n"
    "  }\n"
    "  hidden[0] = velnor_bias[1];\n"
    "  velnor_layer(VELNOR_INPUTS + 1, VELNOR_HIDDEN, source, velnor_hidden_weights, hidden + 1);\n"
    "  velnor_layer(VELNOR_HIDDEN + 1, VELNOR_OUTPUTS, hidden, velnor_output_weights, result);\n"
    "  for (k = 0; k < VELNOR_OUTPUTS; k++) outputs[k] = result[k];\n"
    "  return 1;\n"
    "}\n";

// The order of the pieces matters to the C compiler: the macros come before the arrays sized by
// them, and the arrays and helper functions before velnor_classify, which uses them. Needs an open
// problem with its network loaded.
static std::string source_code() {
  std::string s = heading();
  s += "#include <math.h>\n\n";
  s += format("#define VELNOR_INPUTS %d\n#define VELNOR_OUTPUTS %d\n", problem.inputs, problem.outputs);
  s += format("#define VELNOR_HIDDEN %d\n\n", model.layer_units[1] - 1);
  s += "int velnor_classify(const double *inputs, double *outputs);\n\n";
  // Unit 0 of a layer is its bias unit; the output layer feeds nothing, so two values are enough.
  const float bias[2] = {model.net.activation[0][0], model.net.activation[1][0]};
  s += "/* The activations of the bias units of the input and hidden layers. */\n";
  float_array(s, "velnor_bias", "2", bias, 2);
  // The binary function neither clamps nor scales, so it gets no range arrays.
  if (!problem.binary) {
    std::vector<float> low, high;
    // One run over the definition order puts the outputs' ranges behind the inputs', where
    // ANALOG_CLASSIFY looks for them at VELNOR_INPUTS + k.
    for (int k = 0; k < problem.inputs + problem.outputs; k++) {
      low.push_back(characteristic_minimum(k));
      high.push_back(characteristic_maximum(k));
    }
    s += "\n/* The ranges: the defining characteristics, then the classifying ones. */\n";
    float_array(s, "velnor_minimums", "VELNOR_INPUTS + VELNOR_OUTPUTS", low.data(), (int)low.size());
    float_array(s, "velnor_maximums", "VELNOR_INPUTS + VELNOR_OUTPUTS", high.data(), (int)high.size());
  }
  s += "\n/* The weights into the hidden units: a line for each input unit, the\n   bias unit's first. */\n";
  weight_array(s, "velnor_hidden_weights", "VELNOR_INPUTS + 1", "VELNOR_HIDDEN", 0);
  s += "\n/* The weights into the output units: a line for each hidden unit, the\n   bias unit's first. */\n";
  weight_array(s, "velnor_output_weights", "VELNOR_HIDDEN + 1", "VELNOR_OUTPUTS", 1);
  s += "\n";
  s += SIGMOID_CODE;
  s += "\n";
  s += problem.binary ? BINARY_CLASSIFY : ANALOG_CLASSIFY;
  return s;
}

// Returns 1, or 0 after a message. Once the problem is open, each way out passes through
// close_problem, which also gives back the shared lock.
int run_export_code(const char* problem_name, const char* out_name, int force, PFile* standard_output) {
  const int to_file = !to_standard_output(out_name, standard_output);
  if (!open_locked_problem(problem_name)) return 0;
  // may_replace_output needs the problem's name, so it follows the opening; it is skipped for the
  // standard output. Both tests come before the output is opened.
  if ((to_file && !may_replace_output(out_name, force)) || !load_learned_network()) {
    close_problem();
    return 0;
  }
  // The whole text is built in memory first, so the output is opened only when there is something
  // complete to write.
  const std::string code = source_code();
  PFile* out = to_file ? pf_open_typed(out_name, PF_WRITE_SAFE) : standard_output;
  if (!out) {
    close_problem();
    return fail("%s cannot be written", out_name);
  }
  int ok = write_text(out, code);
  // The result of closing counts as well, since a write can still fail at that point. The standard
  // output belongs to the caller and is not closed here.
  if (to_file) {
    if (ok) ok = pf_close(out);
    else pf_discard(out);
  }
  close_problem();
  if (!ok) return fail("%s could not be written in full", to_file ? out_name : "the standard output");
  return 1;
}
