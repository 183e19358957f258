// An earlier run's entry told again with this run's AccurateRip verdict: its line replaced, the
// rest as it was, an entry without one left alone, and one whose verdict line ends the text with
// no line end (a log cut short: found by fuzz_rip_log) given the verdict too.
#include "ripper/earlier_rip.h"

#include <gtest/gtest.h>

namespace {

TEST(WithAccurateRipLine, ReplacesTheVerdictLineAndKeepsTheRest) {
  const struct {
    const char* entry;
    const char* told;
  } cases[] = {
      {"  - number: 1\n    AccurateRip: \"not checked\"\n    file CRC: \"89543210\"\n",
       "  - number: 1\n    AccurateRip: \"accurate (v2, confidence 3)\"\n    file CRC: \"89543210\"\n"},
      {"  - number: 1\n    file CRC: \"89543210\"\n", "  - number: 1\n    file CRC: \"89543210\"\n"},
      {"  - number: 1\n    AccurateRip: \"not ", "  - number: 1\n    AccurateRip: \"accurate (v2, confidence 3)\""},
  };
  for (const auto& c : cases) EXPECT_EQ(WithAccurateRipLine(c.entry, "accurate (v2, confidence 3)"), c.told) << c.entry;
}

}  // namespace
