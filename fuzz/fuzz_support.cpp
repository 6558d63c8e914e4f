// The shared part of the fuzz targets (see fuzz_support.h).
#include "fuzz_support.h"

#include <dirent.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>

#include "engine/learning.h"
#include "platform/keyboard.h"
#include "platform/pfile.h"
#include "platform/system.h"
#include "problem/config.h"
#include "velnor_test.h"

static std::string work_directory;  // the run's working directory, removed at exit
static int open_descriptors;        // descriptors open when an input starts

static void remove_entries(const char* directory) {
  DIR* d = opendir(directory);
  if (!d) return;
  while (dirent* e = readdir(d)) {
    if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) continue;
    std::string path = std::string(directory) + "/" + e->d_name;
    unlink(path.c_str());
  }
  closedir(d);
}

static void remove_work_directory() {
  remove_entries(work_directory.c_str());
  rmdir(work_directory.c_str());
}

// A directory of its own under TMPDIR (scripts/fuzz.sh points it into the
// build tree), the working directory from now on.
static void make_work_directory() {
  const char* base = std::getenv("TMPDIR");
  std::string pattern = std::string(base && *base ? base : "/tmp") + "/velnor-fuzz-XXXXXX";
  if (!mkdtemp(pattern.data()) || chdir(pattern.c_str()) != 0) {
    std::perror("velnor fuzz: working directory");
    std::abort();
  }
  work_directory = pattern;
  std::atexit(remove_work_directory);
  build_activation_table();  // once at start-up, as the program does
}

static int count_descriptors() {
  int count = 0;
  DIR* d = opendir("/proc/self/fd");
  if (!d) return -1;
  while (dirent* e = readdir(d))
    if (e->d_name[0] != '.') count++;
  closedir(d);
  return count;
}

FuzzBundle fuzz_split(const uint8_t* data, size_t size, int files) {
  FuzzBundle bundle;
  std::string rest(reinterpret_cast<const char*>(data), size);
  const size_t separator_length = std::strlen(FUZZ_SEPARATOR);
  for (int i = 0; i < FuzzBundle::MOST; i++) bundle.present[i] = false;
  for (int i = 0; i < files && i < FuzzBundle::MOST; i++) {
    size_t at = i + 1 < files ? rest.find(FUZZ_SEPARATOR) : std::string::npos;
    bundle.present[i] = true;
    if (at == std::string::npos) {
      bundle.file[i] = rest;
      break;
    }
    bundle.file[i] = rest.substr(0, at);
    rest.erase(0, at + separator_length);
  }
  return bundle;
}

void fuzz_begin_input() {
  if (work_directory.empty()) make_work_directory();
  remove_entries(".");
  reset_program_state();
  std::strcpy(config.problem_name, FUZZ_PROBLEM);
  for (int i = 0; i < FUZZ_BOX_BUDGET; i++) kb_script_text("\x1b");
  open_descriptors = count_descriptors();
}

void fuzz_write(const char* name, const std::string& content) {
  std::ofstream out(name, std::ios::binary | std::ios::trunc);
  out << content;
}

void fuzz_write_problem_file(const FuzzBundle& bundle, int index, const char* extension) {
  if (!bundle.present[index]) return;
  fuzz_write((std::string(FUZZ_PROBLEM) + extension).c_str(), bundle.file[index]);
}

FuzzBundle fuzz_begin_problem(const uint8_t* data, size_t size, std::initializer_list<const char*> extensions) {
  fuzz_begin_input();
  FuzzBundle bundle = fuzz_split(data, size, (int)extensions.size());
  int index = 0;
  for (const char* extension : extensions) fuzz_write_problem_file(bundle, index++, extension);
  return bundle;
}

void fuzz_end_input() {
  int now = count_descriptors();
  if (now != open_descriptors) {
    std::fprintf(stderr, "velnor fuzz: the reader left %d file(s) open\n", now - open_descriptors);
    std::abort();
  }
  pf_close_all();
  reset_program_state();
}

long long fuzz_count_line(const std::string& text) {
  size_t p = text.find_first_not_of(" \t\n\v\f\r");
  if (p == std::string::npos) return -1;
  if (text[p] == '+') p++;
  long long n = -1;
  for (; p < text.size() && text[p] >= '0' && text[p] <= '9'; p++) {
    n = (n < 0 ? 0 : n) * 10 + (text[p] - '0');
    if (n > 0xFFFFFFFFll) return -1;
  }
  return n;
}
