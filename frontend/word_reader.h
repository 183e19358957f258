// SONDRIFT's answers: white-space-delimited words and numbers read from a stream, whatever the
// line boundaries, so words left on a line answer the next prompts at once. One answer (the white
// space before it and its word) is read up to kMaxAnswerChars characters: past that, as when the
// stream cannot be read (standard input is a folder), the reader stops and the input counts as
// ended, with StopReason saying why. An endless word (< /dev/zero) thus ends the dialogue at once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

class WordReader {
 public:
  static constexpr std::size_t kMaxAnswerChars = 65536;

  explicit WordReader(std::FILE* pInput) : pInput_(pInput) {}

  // Skips white space, then takes characters up to the next white space or the end of input into
  // lpszWord (cbWord bytes, terminator included). A longer word is cut to the buffer and the rest
  // of it is read and dropped. Returns false, leaving lpszWord unchanged, when the input ended
  // before a word began.
  bool ReadWord(char* lpszWord, std::size_t cbWord);

  // Skips white space and reads an unsigned 32-bit number: an optional sign, then "0x"/"0X" for
  // hexadecimal, a leading "0" for octal, else decimal digits. The first character that cannot
  // continue the number stays in the input. A minus sign negates modulo 2^32; a magnitude beyond
  // 32 bits gives 4294967295. When no number can be read *pdwValue is left as it was.
  // Returns false only when the input ended before anything but white space was seen.
  bool ReadCount(std::uint32_t* pdwValue);

  // Why the input counts as ended: nullptr at a true end of input, else a phrase ("standard
  // input is a folder", "a word longer than 65536 characters", ...).
  const char* StopReason() const { return lpszStop_; }

 private:
  int Get();
  void StartAnswer() {
    cchAnswer_ = 0;
    bInWord_ = false;
  }
  void Unget(int c);  // up to four characters, last in first out
  int SkipBlanks();

  std::FILE* pInput_;
  char achPushback_[4];
  int nPushback_ = 0;
  std::size_t cchAnswer_ = 0;  // characters taken for the answer being read
  bool bInWord_ = false;
  const char* lpszStop_ = nullptr;
};
