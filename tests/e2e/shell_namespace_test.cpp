// Both programs in a real terminal (tmux, 80 x 25), each started inside a
// private mount namespace so that the test can change what the program's
// paths reach without touching the machine: the printer device bound to a
// named pipe that the test reads (the three printouts checked byte for
// byte), and the working
// directory made read-only under a running program (the save retries after
// a failed write). Skipped where mount namespaces are not available.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "fifo_printer.h"
#include "shell_e2e_support.h"
#include "tmux_session.h"
#include "velnor_test.h"

namespace {

using namespace shell_e2e;

const char* const no_network = "No network file was found for this problem: ";

bool is_device_node(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode));
}

class ShellNamespace : public ::testing::TestWithParam<Program> {
 protected:
  TempDir dir;

  const Program& program() const { return GetParam(); }

  // Runs the program on `problem` after the shell `setup` (mounts), all in a
  // new mount namespace that ends with the program.
  std::unique_ptr<TmuxSession> start(const std::string& setup, const std::string& problem) {
    std::string script = setup + " && exec " + shell_quote(bin(program().name)) + " " + problem;
    return std::make_unique<TmuxSession>(dir.path(),
                                         std::vector<std::string>{"unshare", "-m", "sh", "-c", script});
  }

  static void quit(TmuxSession& t, MainMenu& m) {
    m.choose(9);
    EXPECT_EQ(t.wait_exit(), 0) << t.screen();
  }
};

// --- Printing ---------------------------------------------------------------------

struct PrinterChoice {
  std::string name;   // the setup file's printer name
  std::string setup;  // shell commands that bind the output file over its device
};

// The first printer device this machine has is bound to `out` (a FIFO,
// which like a device is written as it is). Without any, the namespace gets
// a /dev of its own (a tmpfs) holding the terminal and null devices and a
// COM1 that is the FIFO.
PrinterChoice bind_printer(const std::string& work, const std::string& out) {
  const char* devices[][2] = {{"COM1", "/dev/ttyS0"}, {"COM2", "/dev/ttyS1"}, {"COM3", "/dev/ttyS2"},
                              {"LPT1", "/dev/lp0"},   {"LPT2", "/dev/lp1"},   {"LPT3", "/dev/lp2"}};
  for (auto& d : devices)
    if (is_device_node(d[1])) return {d[0], "mount --bind " + shell_quote(out) + " " + d[1]};
  std::string keep = shell_quote(work + "/keep-");
  std::string setup;
  for (const char* node : {"tty", "null"})
    setup += "touch " + keep + node + " && mount --bind /dev/" + node + " " + keep + node + " && ";
  setup += "mount -t tmpfs -o size=64k,mode=755 velnor-dev /dev && touch /dev/tty /dev/null /dev/ttyS0";
  for (const char* node : {"tty", "null"})
    setup += std::string(" && mount --bind ") + keep + node + " /dev/" + node;
  return {"COM1", setup + " && mount --bind " + shell_quote(out) + " /dev/ttyS0"};
}

std::string fixed(double value, int width, int decimals) {
  char text[64];
  snprintf(text, sizeof text, "%*.*f", width, decimals, value);
  return text;
}

// The three printouts of the problem of PrintToADevice, as the printer gets
// them: each begins with the device test's line end. Every case gets the
// output activations 0.8808 (Alarm) and 0.1192 (Calm) from the network:
// binary prints them as they are (Alarm only: Calm is below the threshold),
// analog maps the band 0.1 .. 0.9 onto the range 0 .. 1 (0.98 and 0.02).
std::string expected_printouts(const Program& program, const Problem& p) {
  const std::vector<std::string>& in = p.inputs;
  const std::vector<std::string>& out = p.outputs;
  std::string text = "\n";  // definitions
  for (const auto& name : in) text += (program.binary ? "" : "    0.00   100.00 ") + name + "\n";
  text += dashes + "\n";
  for (const auto& name : out) text += (program.binary ? "" : "    0.00     1.00 ") + name + "\n";

  auto print_case = [&](const std::vector<int>& values, const std::vector<double>& outputs) {
    std::string lines;
    for (size_t i = 0; i < in.size(); i++) {
      if (!program.binary) lines += "    " + fixed(values[i], 8, 2) + " " + in[i] + "\n";
      else if (values[i]) lines += "    " + in[i] + "\n";
    }
    lines += "    " + dashes + "\n";
    for (size_t k = 0; k < out.size(); k++) {
      double v = outputs.empty() ? values[in.size() + k] : outputs[k];
      if (!program.binary && !outputs.empty()) v = (v - 0.1) / 0.8;
      if (!program.binary) lines += "    " + fixed(v, 8, 2) + " " + out[k] + "\n";
      else if (outputs.empty() ? v != 0 : v >= 0.5)
        lines += "    " + out[k] + (outputs.empty() ? "\n" : "  " + fixed(v, 4, 2) + "\n");
    }
    return lines;
  };
  text += "\n";  // sample cases
  for (size_t c = 0; c < p.samples.size(); c++)
    text += "\nSample Case: " + std::to_string(c + 1) + "\n\n" + print_case(p.samples[c], {});
  text += "\n";  // classified cases
  for (size_t c = 0; c < p.classify.size(); c++)
    text += "\nClassified Case: " + std::to_string(c + 1) + "\n\n" + print_case(p.classify[c], {1 / (1 + std::exp(-2.0)), 1 / (1 + std::exp(2.0))});
  return text;
}

TEST_P(ShellNamespace, PrintToADevice) {
  std::string why = namespace_unavailable(false);
  if (!why.empty()) GTEST_SKIP() << why;
  Problem p;
  p.name = "prn";
  p.outputs = {"Alarm", "Calm"};
  p.hidden_nodes = 1;
  if (program().binary) {
    p.samples = {{1, 0, 0, 1}, {1, 1, 1, 0}};
    p.classify = {{0, 1, 0, 0}, {1, 1, 0, 0}};
  } else {
    p.samples = {{10, 20, 0, 1}, {80, 90, 1, 0}};
    p.classify = {{15, 25, 0, 0}, {85, 95, 0, 0}};
  }
  write_problem(program(), p);
  // Weights 0 but from the hidden bias unit: outputs sigmoid(2) = 0.8808 and
  // sigmoid(-2) = 0.1192 for every case.
  write_network("prn", 2, 1, {2.0f, -2.0f}, 2);
  FifoPrinter device(dir.path() + "/printer.fifo");
  PrinterChoice printer = bind_printer(dir.path(), device.path());
  write_file("velnor.set", "RAM\nCO80\n" + printer.name + "\n");

  auto t = start(printer.setup, "prn");
  MainMenu m(*t);
  ASSERT_TRUE(m.shown()) << t->screen();
  std::string expected = expected_printouts(program(), p);
  size_t definitions_end = expected.find("\n\n\nSample Case: 1") + 1;
  size_t samples_end = expected.find("\n\n\nClassified Case: 1") + 1;
  const size_t ends[3] = {definitions_end, samples_end, expected.size()};
  std::string printed;
  for (int k = 0; k < 3; k++) {
    m.choose(5 + k);  // definitions, sample cases, classified cases
    ASSERT_TRUE(wait_until([&] { return (printed += device.take()).size() >= ends[k]; })) << t->screen();
    ASSERT_TRUE(m.shown()) << t->screen();
    ASSERT_EQ(printed, expected.substr(0, ends[k])) << "printout " << k + 5;
  }
  quit(*t, m);
}

// --- A read-only working directory ----------------------------------------------

// The definitions editor's change cannot be saved while the directory is
// read-only: the writer's disk-error box, then the main menu's retry box.
// With the directory writable again, Enter goes back into the editor with
// the change kept, and leaving it saves the file.
TEST_P(ShellNamespace, SaveRetryAfterAReadOnlyFileSystem) {
  std::string why = namespace_unavailable(true);
  if (!why.empty()) GTEST_SKIP() << why;
  Problem p;
  p.name = "ro";
  p.samples = program().binary ? std::vector<std::vector<int>>{{1, 0, 0}, {1, 1, 1}}
                               : std::vector<std::vector<int>>{{10, 20, 0}, {80, 90, 1}};
  write_problem(program(), p);
  const std::string original = read_file("ro.fig");
  const std::string work = shell_quote(dir.path());

  // The directory is bound over itself, so that this mount alone can be made
  // read-only; the shell leaves its process number, which the program keeps.
  auto t = start("mount --bind " + work + " " + work + " && cd " + work + " && echo $$ > ns.pid", "ro");
  ASSERT_TRUE(wait_until([] { return read_file("ns.pid").find('\n') != std::string::npos; }))
      << t->screen();
  std::string pid = read_file("ns.pid");
  pid.pop_back();
  auto remount = [&](const char* mode) {
    return run_shell("nsenter -t " + pid + " -m mount -o remount,bind," + mode + " " + work);
  };
  MainMenu m(*t);
  ASSERT_NO_FATAL_FAILURE(m.close_boxes({no_network}));
  ASSERT_TRUE(m.shown()) << t->screen();

  m.choose(0);
  ASSERT_TRUE(t->wait_for(" Define Characteristics ")) << t->screen();
  t->type("X");  // appended to the name of line 0
  ASSERT_TRUE(t->wait_for("SpeedX")) << t->screen();
  t->key("Enter");
  ASSERT_TRUE(t->wait_for("  SpeedX")) << t->screen();
  ASSERT_EQ(remount("ro"), 0);
  t->key("Escape");
  ASSERT_TRUE(t->wait_for("Disk errors detected writing configuration file:")) << t->screen();
  EXPECT_TRUE(t->has("ro.fig"));
  t->key("Escape");
  ASSERT_TRUE(t->wait_for("Configuration file was not properly saved:")) << t->screen();
  EXPECT_TRUE(t->has("ro.fig"));
  EXPECT_TRUE(t->has("To avoid losing the file, strike the Enter key."));
  EXPECT_TRUE(t->has("To ignore the problem, strike Esc."));
  EXPECT_EQ(read_file("ro.fig"), original);
  std::vector<std::string> files = list_directory();
  std::sort(files.begin(), files.end());
  // No temporary file is left; the lock file tells other programs that ro is open here.
  EXPECT_EQ(files, (std::vector<std::string>{".ro.lock", "ns.pid", "ro.chr", "ro.fig"}));

  ASSERT_EQ(remount("rw"), 0);
  t->key("Enter");  // back into the editor, the change still there
  ASSERT_TRUE(t->wait_gone("Configuration file was not properly saved:")) << t->screen();
  ASSERT_TRUE(t->wait_for(" Define Characteristics ")) << t->screen();
  EXPECT_TRUE(t->has("  SpeedX")) << t->screen();
  t->key("Escape");
  ASSERT_TRUE(m.shown()) << t->screen();
  Problem saved = p;
  saved.inputs[0] = "SpeedX";
  EXPECT_EQ(read_file("ro.fig"), configuration_text(program(), saved));
  EXPECT_EQ(read_file("ro.chr"), cases_text(program(), p, p.samples));
  quit(*t, m);
}

INSTANTIATE_TEST_SUITE_P(Programs, ShellNamespace, ::testing::ValuesIn(programs),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
