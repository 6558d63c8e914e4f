// The texts of the learning runs' reports that LEARN and VALIDATE share:
// how a run ended, the validation figures, one line per try, and the line
// that draws a run's figures over time.
#pragma once
#include <string>
#include <vector>

#include "shell/learn_run.h"

// "Learning finished: ..." or "Learning ended before every case was
// learned: ...", one line.
std::string ending_text(const RunRecord& record, const LearnSetup& setup);

// The figures of the parts, one line per class group or threshold part
// ("Accuracy: R of N (P %)") and per measure ("NAME: mean absolute error X,
// root mean square error Y").
std::string figures_text(const ValidationFigures& figures);

// The lines about the validation watch: the cases set aside, the passes,
// the network kept and its figures. Empty without a watch.
std::string watch_text(const RunRecord& record);

// One line about a try: its seed (and the factors, when `factors`), what
// it made of the cases, or why it failed (`state`: JobState, `status` the
// child's exit status).
std::string try_text(int number, const RunRecord* record, uint32_t seed, int state, int status, int factors);

// A line drawing the run's figures with block characters (ASCII outside a
// UTF-8 locale), with what they are and their range; empty without any.
std::string trace_line(const RunRecord& record);

// The values as a row of at most `width` cells, each the level of its
// share of the values between their least and greatest: the eight blocks
// U+2581 to U+2588 with `unicode`, else the characters ".:-=+*#@".
std::string sparkline(const std::vector<float>& values, int width, int unicode);
