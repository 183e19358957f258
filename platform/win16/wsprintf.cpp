#include "platform/win16/wsprintf.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace win16 {

int FormatBounded(LPSTR lpOut, std::size_t nSize, LPCSTR lpFmt, std::va_list args) {
  if (lpOut == nullptr || nSize == 0) return 0;
  const std::size_t limit = std::min<std::size_t>(nSize, kWsprintfLimit) - 1;
  std::string out;
  for (const char* p = lpFmt == nullptr ? "" : lpFmt; *p != '\0' && out.size() <= limit; ++p) {
    if (*p != '%') {
      out += *p;
      continue;
    }
    ++p;
    if (*p == '%') {
      out += '%';
      continue;
    }
    bool left = false, zero = false;
    for (; *p == '-' || *p == '0'; ++p) (*p == '-' ? left : zero) = true;
    std::size_t width = 0;
    for (; *p >= '0' && *p <= '9'; ++p) width = std::min<std::size_t>(width * 10 + static_cast<std::size_t>(*p - '0'), kWsprintfLimit);
    std::size_t precision = std::string::npos;
    if (*p == '.') {
      precision = 0;
      for (++p; *p >= '0' && *p <= '9'; ++p)
        precision = std::min<std::size_t>(precision * 10 + static_cast<std::size_t>(*p - '0'), kWsprintfLimit);
    }
    const bool isLong = *p == 'l' || *p == 'L';
    if (isLong) ++p;
    std::string body;
    bool numeric = true;
    switch (*p) {
      case 'd':
      case 'i': {
        const long v = isLong ? static_cast<long>(static_cast<LONG>(va_arg(args, int)))
                              : static_cast<long>(static_cast<std::int16_t>(va_arg(args, int)));
        body = std::to_string(v);
        break;
      }
      case 'u': {
        const unsigned long v = isLong ? static_cast<unsigned long>(static_cast<DWORD>(va_arg(args, unsigned)))
                                       : static_cast<unsigned long>(static_cast<WORD>(va_arg(args, unsigned)));
        body = std::to_string(v);
        break;
      }
      case 'x':
      case 'X': {
        unsigned long v = isLong ? static_cast<DWORD>(va_arg(args, unsigned)) : static_cast<WORD>(va_arg(args, unsigned));
        const char* digits = *p == 'x' ? "0123456789abcdef" : "0123456789ABCDEF";
        do {
          body.insert(body.begin(), digits[v % 16]);
          v /= 16;
        } while (v != 0);
        break;
      }
      case 'c':
        body = std::string(1, static_cast<char>(va_arg(args, int)));
        numeric = false;
        break;
      case 's': {
        const char* s = va_arg(args, const char*);
        body = s == nullptr ? "" : std::string(s, strnlen(s, std::min<std::size_t>(precision, kWsprintfLimit)));
        numeric = false;
        break;
      }
      default:  // an unknown conversion is copied as it stands
        if (*p == '\0') --p;
        else out += *p;
        continue;
    }
    if (body.size() < width) {
      const std::size_t pad = width - body.size();
      if (left)
        body.append(pad, ' ');
      else if (zero && numeric && !body.empty() && body[0] == '-')
        body.insert(1, pad, '0');
      else
        body.insert(0, pad, zero && numeric ? '0' : ' ');
    }
    out += body;
  }
  if (out.size() > limit) out.resize(limit);
  std::memcpy(lpOut, out.data(), out.size());
  lpOut[out.size()] = '\0';
  return static_cast<int>(out.size());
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
