// wsprintf's conversions and its bound.
#include "platform/win16/wsprintf.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Besides plain conversions the cases hold numbers wider than their field, which are not cut, the
// 16-bit cut without 'l', and an unknown conversion that loses its '%'.
TEST(Wsprintf, ConvertsAsKelpUsesIt) {
  // Shared by all the cases: each comma expression formats into sz and then copies it into `got`,
  // before the next one overwrites it.
  char sz[64];
  struct Case {
    std::string got;
    const char* want;
  } cases[] = {
      {(wsprintf(sz, "%6ld", LONG{42}), sz), "    42"},
      {(wsprintf(sz, "%6ld", LONG{123456}), sz), "123456"},
      {(wsprintf(sz, "%6ld", LONG{1234567}), sz), "1234567"},
      {(wsprintf(sz, "%6ld", LONG{-42}), sz), "   -42"},
      {(wsprintf(sz, "%6ld", LONG{-2147483647 - 1}), sz), "-2147483648"},
      {(wsprintf(sz, "%3ld%%", LONG{42}), sz), " 42%"},
      {(wsprintf(sz, "%3ld%%", LONG{0}), sz), "  0%"},
      {(wsprintf(sz, "%3ld%%", LONG{100}), sz), "100%"},
      {(wsprintf(sz, "%3ld%%", LONG{4000}), sz), "4000%"},
      {(wsprintf(sz, "memory allocated for %ld sectors", LONG{222}), sz), "memory allocated for 222 sectors"},
      {(wsprintf(sz, "%ld", LONG{0}), sz), "0"},
      {(wsprintf(sz, "%d|%u|%x|%X", 0x1FFFF, 0x1FFFF, 0xABCDEF, 0xABCDEF), sz), "-1|65535|cdef|CDEF"},
      {(wsprintf(sz, "%lu|%lx|%05ld|%-4ld|", DWORD{4000000000u}, DWORD{0xDEADBEEF}, LONG{-42}, LONG{7}), sz),
       "4000000000|deadbeef|-0042|7   |"},
      {(wsprintf(sz, "%s/%.2s/%c/%5s", "ab", "xyz", 'q', "r"), sz), "ab/xy/q/    r"},
      {(wsprintf(sz, "100%% %q"), sz), "100% q"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.got, c.want);
  EXPECT_EQ(wsprintf(sz, "%3ld%%", LONG{5}), 4) << "the count excludes the NUL";
}

TEST(Wsprintf, StopsAtTheBound) {
  // Longer than the limit by itself, so the first %s already fills the output.
  std::string big(3000, 'x');
  // The 0xEE filling shows which bytes the call left alone.
  std::string out(4000, '\xEE');
  const int n = wsprintf(out.data(), "%s%s", big.c_str(), big.c_str());
  EXPECT_EQ(n, kWsprintfLimit - 1);
  EXPECT_EQ(out[static_cast<std::size_t>(kWsprintfLimit - 1)], '\0');
  EXPECT_EQ(out[static_cast<std::size_t>(kWsprintfLimit)], '\xEE') << "nothing written past the bound";

  char small[5];
  // FormatBounded takes a va_list, which only a variadic function can make; hence this wrapper.
  const auto format = [&](const char* fmt, ...) {
    std::va_list args;
    va_start(args, fmt);
    const int r = win16::FormatBounded(small, sizeof small, fmt, args);
    va_end(args);
    return r;
  };
  // The full text would be four spaces and "42"; five bytes hold four characters and the NUL, so
  // only the padding is left.
  EXPECT_EQ(format("%6ld", LONG{42}), 4);
  EXPECT_STREQ(small, "    ");
}

}  // namespace
