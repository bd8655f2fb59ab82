// Standard output as the plug-in writes it: a stream buffer over a descriptor that keeps the
// first write error, so that output lost to a full disk, a closed pipe or a closed descriptor
// ends the command with a failure instead of passing unnoticed.
#pragma once

#include <array>
#include <streambuf>

namespace plugin {

class FdOutput : public std::streambuf {
 public:
  explicit FdOutput(int fd);
  ~FdOutput() override;
  FdOutput(const FdOutput&) = delete;
  FdOutput& operator=(const FdOutput&) = delete;

  // The errno of the first failed write, 0 while everything has been written.
  int error() const { return error_; }

 protected:
  int_type overflow(int_type c) override;
  std::streamsize xsputn(const char* s, std::streamsize n) override;
  int sync() override;

 private:
  bool Drain();
  bool WriteOut(const char* bytes, size_t size);

  int fd_;
  bool terminal_;  // a terminal sees each piece as it is written
  int error_ = 0;
  std::array<char, size_t{1} << 16> buffer_;
};

}  // namespace plugin
