// A named pipe standing in for a printer device: like a device, every open
// adds to one stream. The test holds it open for reading and writing, so a
// writer never meets a missing reader, and reads what came without waiting.
#pragma once
#include <string>

class FifoPrinter {
 public:
  // Creates the FIFO at `path` with a pipe of `pipe_bytes`. A printer that
  // is never read fills up and then takes nothing.
  explicit FifoPrinter(const std::string& path, int pipe_bytes = 1 << 20);
  ~FifoPrinter();
  FifoPrinter(const FifoPrinter&) = delete;
  FifoPrinter& operator=(const FifoPrinter&) = delete;

  const std::string& path() const { return path_; }
  // What was printed since the last call (reads what is waiting).
  std::string take();

 private:
  std::string path_;
  int fd_ = -1;
};
