#include "frontend/word_reader.h"

#include <cctype>
#include <cerrno>

namespace {

bool IsBlank(int c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

int DigitValue(int c, unsigned nBase) {
  int v = -1;
  if (c >= '0' && c <= '9') v = c - '0';
  else if (c >= 'a' && c <= 'f') v = c - 'a' + 10;
  else if (c >= 'A' && c <= 'F') v = c - 'A' + 10;
  return v >= 0 && static_cast<unsigned>(v) < nBase ? v : -1;
}

}  // namespace

int WordReader::Get() {
  if (lpszStop_) return EOF;
  if (nPushback_ > 0) return static_cast<unsigned char>(achPushback_[--nPushback_]);
  if (++cchAnswer_ > kMaxAnswerChars) {
    lpszStop_ = bInWord_ ? "a word longer than 65536 characters" : "65536 characters of white space without a word";
    return EOF;
  }
  const int c = std::getc(pInput_);
  if (c == EOF && std::ferror(pInput_))
    lpszStop_ = errno == EISDIR ? "standard input is a folder" : "standard input cannot be read";
  return c;
}

void WordReader::Unget(int c) {
  if (c != EOF && nPushback_ < static_cast<int>(sizeof achPushback_))
    achPushback_[nPushback_++] = static_cast<char>(c);
}

// The first character that is not white space, or EOF.
int WordReader::SkipBlanks() {
  int c;
  do c = Get();
  while (c != EOF && IsBlank(c));
  return c;
}

bool WordReader::ReadWord(char* lpszWord, std::size_t cbWord) {
  StartAnswer();
  int c = SkipBlanks();
  if (c == EOF) return false;
  std::size_t n = 0;
  bInWord_ = true;
  for (; c != EOF && !IsBlank(c); c = Get())
    if (n + 1 < cbWord) lpszWord[n++] = static_cast<char>(c);
  bInWord_ = false;
  if (lpszStop_) return false;  // an endless word is no answer
  if (cbWord > 0) lpszWord[n] = '\0';
  Unget(c);
  return true;
}

bool WordReader::ReadCount(std::uint32_t* pdwValue) {
  StartAnswer();
  int c = SkipBlanks();
  if (c == EOF) return false;
  bInWord_ = true;
  bool bNegative = false;
  if (c == '+' || c == '-') {
    bNegative = c == '-';
    c = Get();
  }
  unsigned nBase = 10;
  bool bDigits = false;
  if (c == '0') {
    // "0" alone is a number; "0x" needs a hexadecimal digit behind it to be one.
    bDigits = true;
    c = Get();
    nBase = 8;
    if (c == 'x' || c == 'X') {
      const int cNext = Get();
      if (DigitValue(cNext, 16) >= 0) {
        nBase = 16;
        c = cNext;
      } else {
        // Only the "0" was a number; the 'x' and what follows stay in the input.
        Unget(cNext);
        Unget(c);
        *pdwValue = 0;
        return true;
      }
    }
  }
  std::uint64_t qwValue = 0;
  bool bOverflow = false;
  for (int v; (v = DigitValue(c, nBase)) >= 0; c = Get()) {
    bDigits = true;
    qwValue = qwValue * nBase + static_cast<unsigned>(v);
    if (qwValue > 0xFFFFFFFFu) {
      bOverflow = true;
      qwValue = 0xFFFFFFFFu;
    }
  }
  bInWord_ = false;
  if (lpszStop_) return false;  // an endless number is no answer
  Unget(c);
  if (!bDigits) return true;  // a lone sign or a letter: no number, the count stays
  std::uint32_t dwValue = static_cast<std::uint32_t>(qwValue);
  if (bNegative && !bOverflow) dwValue = 0u - dwValue;
  *pdwValue = bOverflow ? 0xFFFFFFFFu : dwValue;
  return true;
}
