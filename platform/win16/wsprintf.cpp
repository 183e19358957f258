/*
 * Formats printf-style text into a bounded buffer, taking integers as 16-bit values unless an 'l'
 * prefix asks for 32. wsprintf and wvsprintf both end in FormatBounded, which turns each
 * conversion into a body of text, pads it to its width and puts it into an Output. The caller's
 * buffer is written only at the end, by CopyTo, which needs room for one byte more than the
 * Output's limit.
 */
#include "platform/win16/wsprintf.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <string>

namespace win16 {
namespace {

// The text formatted so far: its first `limit` characters kept in a buffer of our own (so that an
// argument may lie in the caller's output buffer), its length counted past them.
class Output {
 public:
  explicit Output(std::size_t limit) : limit_(limit) {}
  std::size_t Size() const { return size_; }
  void Put(char c) {
    if (size_ < limit_) kept_[size_] = c;
    ++size_;
  }
  void Put(const char* p, std::size_t n) {
    // The test comes first because limit_ - size_ is unsigned and would wrap once the size has
    // passed the limit.
    if (size_ < limit_) std::memcpy(kept_ + size_, p, std::min(n, limit_ - size_));
    size_ += n;
  }
  void Repeat(char c, std::size_t n) {
    if (size_ < limit_) std::memset(kept_ + size_, c, std::min(n, limit_ - size_));
    size_ += n;
  }
  // Copies what is kept and a NUL to lpOut; the count copied.
  int CopyTo(LPSTR lpOut) const {
    const std::size_t n = std::min(size_, limit_);
    std::memcpy(lpOut, kept_, n);
    lpOut[n] = '\0';
    return static_cast<int>(n);
  }

 private:
  std::size_t limit_;
  std::size_t size_ = 0;
  char kept_[kWsprintfLimit];
};

}  // namespace

int FormatBounded(LPSTR lpOut, std::size_t nSize, LPCSTR lpFmt, std::va_list args) {
  if (lpOut == nullptr || nSize == 0) return 0;
  // One byte is kept back for the NUL: nSize 5 gives a limit of 4, and the largest limit, 1023,
  // fits kept_.
  const std::size_t limit = std::min<std::size_t>(nSize, kWsprintfLimit) - 1;
  Output out(limit);
  // Output counts past its limit, so the loop ends as soon as one character has not fitted.
  for (const char* p = lpFmt == nullptr ? "" : lpFmt; *p != '\0' && out.Size() <= limit; ++p) {
    if (*p != '%') {
      out.Put(*p);
      continue;
    }
    ++p;
    if (*p == '%') {
      out.Put('%');
      continue;
    }
    bool left = false, zero = false;
    // Zeros before the first other digit are flags, the later ones belong to the width: "%-05d"
    // sets both flags and width 5, "%10d" only width 10.
    for (; *p == '-' || *p == '0'; ++p) (*p == '-' ? left : zero) = true;
    std::size_t width = 0;
    // Clamped at each digit, so a long run of digits cannot overflow.
    for (; *p >= '0' && *p <= '9'; ++p) width = std::min<std::size_t>(width * 10 + static_cast<std::size_t>(*p - '0'), kWsprintfLimit);
    // npos means that no precision was given; a '.' without digits means 0, which makes %s empty.
    // Numbers ignore the precision.
    std::size_t precision = std::string::npos;
    if (*p == '.') {
      precision = 0;
      for (++p; *p >= '0' && *p <= '9'; ++p)
        precision = std::min<std::size_t>(precision * 10 + static_cast<std::size_t>(*p - '0'), kWsprintfLimit);
    }
    const bool isLong = *p == 'l' || *p == 'L';
    if (isLong) ++p;
    char digits[24];  // a number's text, or a character
    const char* body = digits;
    std::size_t length = 0;
    bool numeric = true;
    switch (*p) {
      case 'd':
      case 'i': {
        // A short argument arrives promoted to int, and the cast keeps its low 16 bits: 0x1FFFF
        // becomes 0xFFFF, printed as -1.
        const long v = isLong ? static_cast<long>(static_cast<LONG>(va_arg(args, int)))
                              : static_cast<long>(static_cast<std::int16_t>(va_arg(args, int)));
        length = static_cast<std::size_t>(std::to_chars(digits, digits + sizeof digits, v).ptr - digits);
        break;
      }
      case 'u': {
        const unsigned long v = isLong ? static_cast<unsigned long>(static_cast<DWORD>(va_arg(args, unsigned)))
                                       : static_cast<unsigned long>(static_cast<WORD>(va_arg(args, unsigned)));
        length = static_cast<std::size_t>(std::to_chars(digits, digits + sizeof digits, v).ptr - digits);
        break;
      }
      case 'x':
      case 'X': {
        const unsigned long v = isLong ? static_cast<DWORD>(va_arg(args, unsigned)) : static_cast<WORD>(va_arg(args, unsigned));
        length = static_cast<std::size_t>(std::to_chars(digits, digits + sizeof digits, v, 16).ptr - digits);
        if (*p == 'X') std::transform(digits, digits + length, digits, [](char c) { return c >= 'a' ? static_cast<char>(c - 'a' + 'A') : c; });
        break;
      }
      case 'c':
        digits[0] = static_cast<char>(va_arg(args, int));
        length = 1;
        numeric = false;
        break;
      case 's': {
        const char* s = va_arg(args, const char*);
        body = s == nullptr ? "" : s;
        // Looks no further than the precision, so "%.2s" may be given two characters without a
        // NUL.
        length = s == nullptr ? 0 : strnlen(s, std::min<std::size_t>(precision, kWsprintfLimit));
        numeric = false;
        break;
      }
      default:  // an unknown conversion is copied as it stands
        // Steps back so that the loop's ++p lands on the NUL again and not beyond it. Otherwise
        // just the conversion character is copied, without its '%', flags or width, and no
        // argument is consumed.
        if (*p == '\0') --p;
        else out.Put(*p);
        continue;
    }
    const std::size_t pad = length < width ? width - length : 0;
    if (left) {
      out.Put(body, length);
      out.Repeat(' ', pad);
    } else if (zero && numeric && length > 0 && body[0] == '-') {
      // The sign goes before the zeros: -42 under "%05ld" has length 3 and pad 2, giving "-0042".
      out.Put('-');
      out.Repeat('0', pad);
      out.Put(body + 1, length - 1);
    } else {
      out.Repeat(zero && numeric ? '0' : ' ', pad);
      out.Put(body, length);
    }
  }
  return out.CopyTo(lpOut);
}

}  // namespace win16

int wvsprintf(LPSTR lpOut, LPCSTR lpFmt, std::va_list args) {
  return win16::FormatBounded(lpOut, kWsprintfLimit, lpFmt, args);
}

int wsprintf(LPSTR lpOut, LPCSTR lpFmt, ...) {
  std::va_list args;
  va_start(args, lpFmt);
  const int n = wvsprintf(lpOut, lpFmt, args);
  va_end(args);
  return n;
}
