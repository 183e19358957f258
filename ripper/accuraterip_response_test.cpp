// Responses: every submission read, another disc's or a cut-short file refused, and the verdict
// on each track (v2 before v1, confidences of agreeing submissions summed, confidence 0 as
// absent).
#include <gtest/gtest.h>

#include "ripper/accuraterip_response.h"

namespace {

const DiscIds kDisc{3, 0x000013a1, 0x0000402a, 0x0f001f03};

std::vector<AccurateRipSubmission> TwoSubmissions() {
  return {{kDisc, {{3, 0x11111111, 1}, {3, 0x22222222, 2}, {0, 0, 0}}},
          {kDisc, {{5, 0xaaaaaaa1, 1}, {2, 0x22222222, 2}, {0, 0, 0}}}};
}

TEST(ParseAccurateRipResponse, ReadsBackWhatWasWrittenAndRefusesOtherDiscs) {
  const std::vector<std::uint8_t> bytes = AccurateRipResponseBytes(TwoSubmissions());
  ASSERT_EQ(bytes.size(), 2u * (13 + 3 * 9));
  EXPECT_EQ(bytes[0], 3);
  EXPECT_EQ(bytes[1], 0xa1);  // little-endian
  const auto parsed = ParseAccurateRipResponse(bytes, kDisc);
  ASSERT_TRUE(parsed.ok()) << parsed.error();
  ASSERT_EQ(parsed->size(), 2u);
  EXPECT_EQ((*parsed)[1].tracks[0].checksum, 0xaaaaaaa1u);
  EXPECT_EQ((*parsed)[1].tracks[0].confidence, 5);

  const struct {
    const char* name;
    DiscIds ids;
  } others[] = {
      {"another track count", {4, kDisc.accurateRip1, kDisc.accurateRip2, kDisc.freedb}},
      {"another ID 1", {3, kDisc.accurateRip1 + 1, kDisc.accurateRip2, kDisc.freedb}},
      {"another ID 2", {3, kDisc.accurateRip1, kDisc.accurateRip2 ^ 0x100, kDisc.freedb}},
      {"another freedb ID", {3, kDisc.accurateRip1, kDisc.accurateRip2, kDisc.freedb - 1}},
  };
  for (const auto& other : others) {
    const auto refused = ParseAccurateRipResponse(bytes, other.ids);
    ASSERT_FALSE(refused.ok()) << other.name;
    EXPECT_NE(refused.error().find("of another disc"), std::string::npos) << refused.error();
  }
  for (std::size_t cut : {std::size_t{0}, std::size_t{5}, bytes.size() - 1, bytes.size() / 2 + 3}) {
    const auto refused = ParseAccurateRipResponse(std::span(bytes).first(cut), kDisc);
    EXPECT_FALSE(refused.ok()) << cut;
  }
}

TEST(CheckTrack, GivesEachVerdict) {
  using Kind = AccurateRipVerdict::Kind;
  const AccurateRipLookup have{AccurateRipLookup::State::kHave, TwoSubmissions(), "file x"};
  const AccurateRipLookup absent{AccurateRipLookup::State::kNotInDatabase, {}, "fetched"};
  const struct {
    const char* name;
    const AccurateRipLookup* lookup;
    std::size_t position;
    std::optional<console::AccurateRipSums> sums;
    const char* verdict;
  } cases[] = {
      {"v1 in the first", &have, 0, console::AccurateRipSums{0x11111111, 0x99999999}, "accurate (v1, confidence 3)"},
      {"v2 in the second, preferred", &have, 0, console::AccurateRipSums{0x11111111, 0xaaaaaaa1}, "accurate (v2, confidence 5)"},
      {"both submissions agree", &have, 1, console::AccurateRipSums{0x22222222, 0}, "accurate (v1, confidence 5)"},
      {"no match", &have, 1, console::AccurateRipSums{0x33333333, 0x44444444}, "not accurate"},
      {"confidence 0 only", &have, 2, console::AccurateRipSums{0, 0}, "not in database"},
      {"no response", &absent, 0, console::AccurateRipSums{1, 2}, "not in database"},
      {"no sums", &have, 0, std::nullopt, "not checked"},
      {"not asked", nullptr, 0, console::AccurateRipSums{0x11111111, 0}, "not checked"},
  };
  const AccurateRipLookup notAsked;
  for (const auto& c : cases)
    EXPECT_EQ(DescribeVerdict(CheckTrack(c.lookup ? *c.lookup : notAsked, c.position, c.sums)), c.verdict) << c.name;
  EXPECT_EQ(CheckTrack(have, 0, console::AccurateRipSums{0x11111111, 0}).kind, Kind::kAccurate);
}

}  // namespace
