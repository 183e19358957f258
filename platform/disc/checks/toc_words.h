// The words of a cdrdao TOC file as cdrdao's reader splits them: quoted strings (with \" \\ and
// three-digit octal escapes), whole numbers, times MM:SS:FF written without spaces, the marks
// { } , : and #, and keywords; "//" starts a comment that runs to the end of its line.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/result.h"

namespace disc {

struct TocWord {
  enum class Kind { kKeyword, kString, kNumber, kTime, kMark };
  Kind kind = Kind::kKeyword;
  std::string text;        // a keyword or mark as written; a string's bytes without its quotes
  std::int64_t value = 0;  // a number; a time in frames (75 a second)
  int line = 0;
};

// The words of `text`; a one-line reason (with the line) for a string left open, a number too
// long to be one (15 digits and more), a time of a million minutes or more, or whose seconds are
// 60 or more or frames 75 or more, or a character that belongs to no word.
platform::Result<std::vector<TocWord>> SplitTocWords(const std::string& text);

}  // namespace disc
