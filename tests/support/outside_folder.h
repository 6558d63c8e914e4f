// A folder outside the working directory, for the tests that plant
// symbolic links under a problem's file names: what it holds before and
// after a run shows whether anything wrote through a link.
#pragma once
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>

#include "velnor_test.h"

struct OutsideFolder {
  std::string path;
  OutsideFolder() {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/velnor-outside-XXXXXX";
    if (char* made = mkdtemp(pattern.data())) path = made;
  }
  ~OutsideFolder() {
    std::error_code ignored;
    if (!path.empty()) std::filesystem::remove_all(path, ignored);
  }
  OutsideFolder(const OutsideFolder&) = delete;
  OutsideFolder& operator=(const OutsideFolder&) = delete;

  // Every file of the folder with its contents.
  std::map<std::string, std::string> files() const {
    std::map<std::string, std::string> found;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(path))
      found[entry.path().string()] = entry.is_regular_file() ? read_file(entry.path().string()) : "<not a file>";
    return found;
  }
};
