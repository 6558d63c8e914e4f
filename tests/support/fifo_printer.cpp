#include "fifo_printer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

FifoPrinter::FifoPrinter(const std::string& path, int pipe_bytes) : path_(path) {
  if (mkfifo(path_.c_str(), 0600) != 0) ADD_FAILURE() << "mkfifo " << path_;
  fd_ = open(path_.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
  if (fd_ < 0 || fcntl(fd_, F_SETPIPE_SZ, pipe_bytes) < 0) ADD_FAILURE() << "open or size " << path_;
}

FifoPrinter::~FifoPrinter() {
  if (fd_ >= 0) close(fd_);
  unlink(path_.c_str());
}

std::string FifoPrinter::take() {
  std::string text;
  char chunk[4096];
  ssize_t n;
  while ((n = read(fd_, chunk, sizeof chunk)) > 0) text.append(chunk, (size_t)n);
  return text;
}
