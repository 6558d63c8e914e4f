// The help file: the input is velnor.hlp, shown in the help window topic
// by topic as F1 shows it: the topics before the first '#' line and after
// it, the last ones the advanced options ask for, and one past any file.
#include "fuzz_support.h"
#include "screens/help.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz_begin_input();
  fuzz_write("velnor.hlp", std::string(reinterpret_cast<const char*>(data), size));
  for (int topic : {0, 1, 2, 9, 20, 400}) show_help(topic, nullptr);
  fuzz_end_input();
  return 0;
}
