// Writes the seed corpora of this variant's fuzz targets from the
// fixtures: the golden problems of the tests, the examples, and small
// problems of the kinds the tests build (an oversize sample file, other
// maxima, a network of fewer hidden units, a file of the other variant,
// count lines the cases do not meet).
// Network files are learned by the program's own engine. Run by
// `scripts/fuzz.sh --seeds`; the corpora are committed under fuzz/corpus/.
//
// Usage: fuzz_seeds_VARIANT CORPUS-DIRECTORY
#include <sys/stat.h>

#include <cstdio>
#include <string>
#include <vector>

#include "fixture_problems.h"
#include "fuzz_support.h"
#include "variant/variant.h"
#include "velnor_test.h"

namespace {

struct Problem {
  std::string name;  // seed file name
  std::string fig, chr, in;
  long events;       // learning events for the network file; 0: no network
};

std::string source_file(const std::string& path) { return read_file(std::string(VELNOR_SOURCE_DIR) + "/" + path); }

Problem fixture(const std::string& directory, const std::string& name, long events) {
  const std::string base = directory + "/" + name;
  return {name, source_file(base + ".fig"), source_file(base + ".chr"), source_file(base + ".in"), events};
}

// A problem of two defining characteristics and one classifying one, with
// `factors` as its factor line and `cases` as its sample file.
Problem small(const std::string& name, const std::string& front, const std::string& factors,
              const std::string& cases, const std::string& in, long events) {
  std::string fig = std::string(version_word) + "\n" + front + "\n" + factors + "\n";
  const char* names[] = {"Speed", "Load", "------------------------------------------------------------", "Alarm"};
  const char* ranges[] = {"0 100", "0 100", "0 0", "0 1"};
  for (int i = 0; i < 4; i++) fig += (is_analog ? std::string(ranges[i]) + "\n" : "") + names[i] + "\n";
  return {name, fig, cases, in, events};
}

std::vector<Problem> problems() {
  std::vector<Problem> list;
  const std::string factors = is_analog ? "80 100 4 2 0.500000 0.600000 0.900000 0.010000 0"
                                        : "80 100 0.500000 0.600000 0.900000 0.010000 0";
  const std::string few_cases = is_analog ? "80 2 4 2 0.500000 0.600000 0.900000 0.010000 1"
                                          : "80 2 0.500000 0.600000 0.900000 0.010000 1";
  const std::string other_maxima = is_analog ? "120 50 4 2 0.500000 0.600000 0.900000 0.010000 0"
                                             : "120 50 0.500000 0.600000 0.900000 0.010000 0";
  const std::string cases5 = is_analog ? "5\n10 20 \n0 \n90 80 \n1 \n50 50 \n1 \n5 95 \n0 \n70 10 \n1 \n"
                                       : "5\n10\n0\n11\n1\n01\n1\n00\n0\n10\n1\n";
  const std::string in = is_analog ? "15 25\n85 80\n\n60 30\n" : "1 1\n0 0\n0.7 1.9\n";
  if (is_analog) {
    list.push_back(fixture("tests/golden", "alarm", 300));
    list.push_back(fixture("tests/golden", "alarmr", 400));
    list.push_back(fixture("examples", "iris", 500));
  } else {
    list.push_back(fixture("tests/golden", "vote", 4700));
    list.push_back(fixture("examples", "digits", 500));
  }
  list.push_back(small("oversize", "2 0 1 ", few_cases, cases5, in, 200));
  list.push_back(small("maxima", "2 0 1 ", other_maxima, cases5, in, 200));
  list.push_back(small("hidden", "2 6 1 ", factors, cases5, "", 0));
  list.push_back(small("short", "2 0 1 ", factors, is_analog ? "3\n1 2\n1\n3\n1\n4 5 6\n0\n" : "3\n10\n1\n1\n1\n1 0\n0\n",
                       in, 0));
  Problem other = fixture("tests/golden", is_analog ? "vote" : "alarm", 0);
  other.name = "other";
  list.push_back(other);
  return list;
}

void put(const std::string& corpus, const std::string& target, const std::string& name,
         const std::vector<std::string>& files) {
  std::string directory = corpus + "/" + target;
  mkdir(directory.c_str(), 0777);
  std::string bundle;
  for (size_t i = 0; i < files.size(); i++) bundle += (i ? FUZZ_SEPARATOR : "") + files[i];
  write_file(directory + "/" + name, bundle);
}

// The network file learned for `p` (empty when it has none).
std::string learned_network(const Problem& p) {
  if (p.events == 0) return "";
  TempDir dir;
  write_file(std::string(FUZZ_PROBLEM) + ".fig", p.fig);
  write_file(std::string(FUZZ_PROBLEM) + ".chr", p.chr);
  if (learn_fixture_problem(FUZZ_PROBLEM, p.events) < 0) return "";
  return read_file(std::string(FUZZ_PROBLEM) + ".net");
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s CORPUS-DIRECTORY\n", argv[0]);
    return 2;
  }
  const std::string corpus = argv[1];
  const std::string v = version_word;
  std::string network_of_hidden;  // a network of default hidden units, for the "hidden" problem
  for (const Problem& p : problems()) {
    std::string net = learned_network(p);
    if (p.name == "maxima") network_of_hidden = net;
    if (p.name == "hidden") net = network_of_hidden;
    put(corpus, "config_" + v, p.name, {p.fig});
    put(corpus, "cases_" + v, p.name, {p.fig, p.chr});
    put(corpus, "network_" + v, p.name, {p.fig, p.chr, net});
    put(corpus, "learning_" + v, p.name, {p.fig, p.chr, net});
    if (!net.empty()) put(corpus, "batch_" + v, p.name, {p.fig, net, p.in});
    // Sample cases carry their true classifying values: they serve as test
    // cases, and as every kind of file the utility exports.
    if (!net.empty()) put(corpus, "test_command_" + v, p.name, {p.fig, net, p.chr});
    put(corpus, "export", p.name + "-" + v, {p.fig, p.chr});
    if (p.name == "iris" && !net.empty()) put(corpus, "test_command_" + v, "iris-tst", {p.fig, net, source_file("examples/iris.tst")});
    if (net.size() > 8) put(corpus, "network_" + v, p.name + "-notrailer", {p.fig, p.chr, net.substr(0, net.size() - 8)});
    // Count lines that the cases do not meet (an oversize file cut short,
    // cases left out, counts that wrap) and a DOS end-of-file mark.
    if (p.name == "oversize" && !net.empty()) {
      const std::string cases = p.chr.substr(p.chr.find('\n'));
      for (const char* count : {"1000", "3", "-5", "99999999999999999999"})
        put(corpus, "test_command_" + v, std::string("count-") + count, {p.fig, net, count + cases});
      put(corpus, "test_command_" + v, "dos-end-mark", {p.fig, net, p.chr + "\x1a"});
      put(corpus, "export", "count-1000-" + v, {p.fig, "1000" + cases});
    }
  }
  if (is_analog) {
    const Problem iris = fixture("examples", "iris", 0);
    put(corpus, "export", "iris-tst", {iris.fig, source_file("examples/iris.tst")});
  }
  if (is_analog) {
    const char* setups[][2] = {{"default", "RAM\nCO80\nLPT1\n"}, {"lower", "bios\nmono\ncom2\n"}, {"bios", "BIOS\n"},
                               {"empty", ""}, {"others", "x\r\nBWRV\r\nCOM1\r\nLPT3\r\n"}, {"blank", "RAM\nBW80\n   \n"}};
    for (const auto& s : setups) put(corpus, "setup", s[0], {s[1]});
    put(corpus, "help", "velnor", {source_file("data/velnor.hlp")});
    put(corpus, "help", "topics", {"topic 0\n#\n\n second\n# next\ncaf\xc3\xa9 \xb0\x10\a\n#"});
  }
  return 0;
}
