// Where libcdio's log lines go. They never reach standard output: while a LibcdioLogCapture
// lives they are kept (libcdio explains a malformed sheet at its info level), so that the reason a
// disc cannot be opened can quote them; otherwise its errors go to standard error as one
// "sondrift: libcdio: ..." line each and its warnings are dropped.
#pragma once

#include <string>
#include <vector>

namespace disc {

class LibcdioLogCapture {
 public:
  LibcdioLogCapture();
  ~LibcdioLogCapture();
  LibcdioLogCapture(const LibcdioLogCapture&) = delete;
  LibcdioLogCapture& operator=(const LibcdioLogCapture&) = delete;

  // ": <what libcdio said>" on one line (at most about 300 characters), or nothing when it said
  // nothing; every `staged` name in it becomes `original` (a staged copy's name, the user's).
  std::string Detail(const std::string& staged = "", const std::string& original = "") const;

 private:
  std::vector<std::string> lines_;
  std::vector<std::string>* previous_;
};

}  // namespace disc
