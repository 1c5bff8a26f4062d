// SPDX-License-Identifier: Apache-2.0
#include "tools/files/standard_output.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <iostream>
#include <streambuf>

#include "common/messages.h"

namespace kv::tools {

namespace {

// std::cout fills the buffer, and overflow, sync and Close empty it onto descriptor 1. The first
// failure stays in error_ for good, and Flush then refuses to write.
class CheckedOutput : public std::streambuf {
 public:
  CheckedOutput() { setp(buffer_, buffer_ + sizeof buffer_); }

  // "" while every write has succeeded; else the reason of the first.
  std::string failure() const {
    if (error_ == 0) return "";
    return error_ > 0 ? std::strerror(error_) : text::Tr("nothing was written");
  }
  bool Close() {
    const bool flushed = Flush();
    // close() can be the first to report a failed write; an earlier error is kept.
    if (::close(1) != 0 && error_ == 0) error_ = errno;
    return flushed && error_ == 0;
  }

 protected:
  int_type overflow(int_type c) override {
    // Returning eof makes the stream go bad.
    if (!Flush()) return traits_type::eof();
    if (!traits_type::eq_int_type(c, traits_type::eof())) {
      *pptr() = traits_type::to_char_type(c);
      // The flush has just emptied the buffer, so there is room for the character.
      pbump(1);
    }
    return traits_type::not_eof(c);
  }
  int sync() override { return Flush() ? 0 : -1; }

 private:
  bool Flush() {
    if (error_ != 0) return false;
    const char* at = pbase();
    while (at < pptr()) {
      const ssize_t n = ::write(1, at, static_cast<std::size_t>(pptr() - at));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        error_ = n < 0 ? errno : -1;
        break;
      }
      at += n;
    }
    // The buffer is emptied after a failure too; what was not written is dropped.
    setp(buffer_, buffer_ + sizeof buffer_);
    return error_ == 0;
  }

  char buffer_[1 << 16] = {};
  int error_ = 0;  // errno of the first failed write, -1 for a write of nothing
};

CheckedOutput& Output() {
  static CheckedOutput output;
  return output;
}

}  // namespace

void StartStandardOutput() {
  // Goes upwards because open() returns the lowest free number, so a missing descriptor is
  // normally filled directly and dup2 is not needed.
  for (const int fd : {0, 1, 2}) {
    if (::fcntl(fd, F_GETFD) >= 0) continue;
    const int opened = ::open("/dev/null", fd == 0 ? O_WRONLY : O_RDONLY);
    if (opened >= 0 && opened != fd) {
      ::dup2(opened, fd);
      ::close(opened);
    }
  }
  std::cout.rdbuf(&Output());
}

common::Outcome<void> FinishStandardOutput() {
  // A failure here need not be checked: error_ keeps it and Close returns false.
  std::cout.flush();
  if (Output().Close()) return {};
  return common::Said(
      text::TrFormat("the standard output cannot be written: {1}", {Output().failure()}));
}

}  // namespace kv::tools
