// Helpers shared by the tests: a fresh program state, a temporary working
// directory, small file utilities and the headless console.
#pragma once
#include <map>
#include <string>
#include <vector>

// The program's own reset (reset_program), then the test-only state: no
// armed faults, the real clock, the headless console with an empty key
// script, the beep count 0.
void reset_program_state();

// A fresh temporary directory that is the working directory while the object
// lives; removed with its contents afterwards.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }

 private:
  std::string path_;
  std::string previous_;
};

void write_file(const std::string& name, const std::string& content);
std::string read_file(const std::string& name);   // "" when missing
bool file_exists(const std::string& name);
std::vector<std::string> list_directory(const std::string& dir = ".");
// Every file of the working directory, hidden ones included: name -> content.
using FolderContents = std::map<std::string, std::string>;
FolderContents folder_contents();
// Makes the working directory hold exactly `files`.
void set_folder_contents(const FolderContents& files);
// The lines of `text` without their line ends (a last line without one included).
std::vector<std::string> split_lines(const std::string& text);

// Copies a golden problem file (tests/golden) into the working directory.
void copy_golden(const std::string& name);

// Screen rows of the headless console as text (row 1..25).
std::string screen_row(int row);
// The whole screen, one line per row, trailing blanks removed.
std::string screen_text();

// sha256 of a byte string, as lower-case hex.
std::string sha256_hex(const std::string& bytes);
