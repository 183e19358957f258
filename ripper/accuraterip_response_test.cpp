// Responses: every submission read, another disc's or a cut-short file refused, the verdict
// on each track (v2 before v1, confidences of agreeing submissions summed, confidence 0 as
// absent), and a real mixed-mode disc's response read by disc track, its data track first.
#include <gtest/gtest.h>

#include "ripper/accuraterip_response.h"

namespace {

const DiscIds kDisc{3, 0x000013a1, 0x0000402a, 0x0f001f03};

// Track 0 has a different checksum in each submission, track 1 the same one in both, and track 2
// only entries of confidence 0.
std::vector<AccurateRipSubmission> TwoSubmissions() {
  return {{kDisc, {{3, 0x11111111, 1}, {3, 0x22222222, 2}, {0, 0, 0}}},
          {kDisc, {{5, 0xaaaaaaa1, 1}, {2, 0x22222222, 2}, {0, 0, 0}}}};
}

TEST(ParseAccurateRipResponse, ReadsBackWhatWasWrittenAndRefusesOtherDiscs) {
  const std::vector<std::uint8_t> bytes = AccurateRipResponseBytes(TwoSubmissions());
  // Two submissions of a 13-byte header and three 9-byte entries: 80 bytes.
  ASSERT_EQ(bytes.size(), 2u * (13 + 3 * 9));
  EXPECT_EQ(bytes[0], 3);
  EXPECT_EQ(bytes[1], 0xa1);  // little-endian
  const auto parsed = ParseAccurateRipResponse(bytes, kDisc);
  ASSERT_TRUE(parsed.ok()) << parsed.error();
  ASSERT_EQ(parsed->size(), 2u);
  EXPECT_EQ((*parsed)[1].tracks[0].checksum, 0xaaaaaaa1u);
  EXPECT_EQ((*parsed)[1].tracks[0].confidence, 5);

  // Each case changes a single field of the IDs, so a comparison that left one out would let its
  // case through.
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
  // The cuts leave nothing, part of the first header, all but the last byte (79), and 43 bytes: a
  // whole first submission of 40 and 3 bytes of the next header. The last two show that
  // submissions already read do not save a cut response.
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



namespace mixed_mode {

// "Heroes of Might and Magic II" (Poland, 2001), a mixed-mode CD: a data track, then 42 audio
// tracks. Its table of contents is MusicBrainz disc j2wJHXA1xXZj7Wkh_tKm4vLjqBk- (Red Book
// LBAs, lead-out 333596), and its AccurateRip response's entries are those ARver's test suite
// reads from the database's file (github.com/arcctgx/ARver, tests/data/discs/ and
// tests/data/responses/dBAR-042-00b15696-110290c9-b6115d2b.json): one submission whose entries
// at confidence 1 are listed here by their place in the response, every other one at
// confidence 0. That reading leaves out the frame-450 sums; they are 0 here.
const std::vector<std::int32_t> kLbas{
    150,    123375, 131930, 140961, 149299, 168189, 177170, 188023, 199274, 208755, 218170,
    227172, 236945, 245838, 255523, 266774, 275152, 284303, 294203, 296001, 296616, 297372,
    301823, 302764, 306951, 307551, 308151, 308751, 313729, 314380, 314980, 315610, 316243,
    316979, 317579, 318179, 318844, 319444, 320064, 320707, 321307, 321907, 327904};
constexpr std::int32_t kLeadOutLba = 333596;
const std::vector<std::pair<unsigned, std::uint32_t>> kHeld{
    {2, 1316541532},  {3, 3857593444},  {4, 1458466614},  {5, 1197449468},  {6, 1276998763},
    {7, 2756109372},  {8, 4118715829},  {9, 2821774472},  {10, 3433797188}, {11, 2155638123},
    {12, 3417073421}, {13, 1954315826}, {14, 2990527351}, {15, 1115272046}, {16, 2044955904},
    {17, 809693221},  {18, 1503437234}, {19, 47665362},   {21, 4165608959}, {22, 4077996722},
    {23, 264381082},  {24, 693203123},  {28, 375760227},  {42, 2239180780}};

DiscIds Ids() {
  std::vector<TocTrack> tracks;
  for (std::size_t i = 0; i < kLbas.size(); ++i) tracks.push_back({kLbas[i] - 150, i != 0});
  return ComputeDiscIds(tracks, kLeadOutLba - 150);
}

std::vector<std::uint8_t> Response() {
  AccurateRipSubmission submission{Ids(), std::vector<AccurateRipEntry>(42)};
  for (const auto& [place, sum] : kHeld) submission.tracks[place - 1] = {1, sum, 0};
  return AccurateRipResponseBytes({submission});
}

TEST(CheckTrack, AMixedModeDiscsResponseIsKeptByDiscTrackTheDataTrackFirst) {
  ASSERT_EQ(AccurateRipFileName(Ids()), "dBAR-042-00b15696-110290c9-b6115d2b.bin");
  const auto parsed = ParseAccurateRipResponse(Response(), Ids());
  ASSERT_TRUE(parsed.ok()) << parsed.error();
  const AccurateRipLookup lookup{AccurateRipLookup::State::kHave, *parsed, "file"};
  const struct {
    int track;  // on the disc: 1 is the data track, 2 to 43 audio
    console::AccurateRipSums sums;
    const char* verdict;
  } cases[] = {
      {2, {1316541532, 0x0badf00d}, "accurate (v1, confidence 1)"},
      {3, {0x0badf00d, 3857593444}, "accurate (v2, confidence 1)"},
      {20, {0x0badf00d, 47665362}, "not in database"},   // too short to be summed: its entry is 0
      {21, {4165608959, 0}, "accurate (v1, confidence 1)"},
      {22, {4165608959, 264381082}, "not accurate"},     // its neighbours' sums
      {42, {2239180780, 0}, "accurate (v1, confidence 1)"},
      {43, {2239180780, 0}, "not in database"},          // the last audio track has no entry
  };
  for (const auto& c : cases)
    EXPECT_EQ(DescribeVerdict(CheckTrack(lookup, static_cast<std::size_t>(c.track - 1), c.sums)), c.verdict)
        << "track " << c.track;
}

}  // namespace mixed_mode
}  // namespace
