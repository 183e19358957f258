// The read offset correction: every sector delivers the disc's stream from sample s x 588 + N,
// zeros outside the disc, and the setting takes -5880 to +5880 samples only.
#include "platform/disc/read_offset.h"

#include <gtest/gtest.h>

#include <memory>
#include <span>
#include <vector>

#include "platform/disc/disc_wrapper.h"
#include "platform/disc/testing/fake_disc.h"
#include "tests/support/fake_disc_stream.h"

namespace disc {
namespace {

using testing::FakeDisc;
using sondrift_tests::FakeStreamByte;

constexpr std::int32_t kLeadOut = 1000;
constexpr std::int64_t kSector = kRawSectorBytes;

TEST(ReadOffsetDisc, EverySectorStartsNSamplesOn) {
  // 667 samples are one sector and 79 samples, so those reads start inside a sector, while 588 is
  // exactly one. At sector 990 with 5880 the shifted read starts at sector 1000, the lead-out, so
  // nothing but zeros is expected; -5880 at sector 0 covers sectors -10 to -1 likewise.
  struct Case {
    std::int32_t samples, first;
    std::uint32_t count;
  } cases[] = {
      {6, 100, 3},     {-6, 100, 3},       {667, 500, 25},    {-667, 500, 25},  {588, 10, 1},
      {-588, 10, 1},   {5880, 300, 222},   {-5880, 300, 222}, {667, 0, 4},      {-667, 0, 4},    // the start
      {667, 996, 4},   {-667, 996, 4},     {5880, 990, 10},   {-5880, 0, 10},                    // the end
  };
  for (const Case& c : cases) {
    ReadOffsetDisc disc(FakeDisc::WithTracks({0}, kLeadOut), c.samples);
    std::vector<std::uint8_t> out(c.count * kSector);
    ASSERT_TRUE(disc.ReadSectors(c.first, c.count, out).ok()) << c.samples << " at " << c.first;
    // Four bytes per stereo sample: for 667 at sector 500 this is 500 x 2352 + 2668 = 1178668.
    const std::int64_t from = c.first * kSector + 4 * static_cast<std::int64_t>(c.samples);
    std::vector<std::uint8_t> expected(out.size());
    for (std::size_t k = 0; k < expected.size(); ++k)
      expected[k] = FakeStreamByte(from + static_cast<std::int64_t>(k), kLeadOut);
    EXPECT_TRUE(out == expected) << c.samples << " at " << c.first;
  }
}

// A drive whose C2 pointers flag every stream byte at a multiple of 1001.
class FlaggingDisc final : public DiscWrapper {
 public:
  explicit FlaggingDisc(std::unique_ptr<Disc> disc) : DiscWrapper(std::move(disc)) {}
  DriveStatus ReadSectors(std::int32_t first, std::uint32_t count, std::span<std::uint8_t> out) override {
    // One bit per byte, 294 pointer bytes a sector, most significant bit first. In a read from
    // sector 100 the first flagged byte is stream byte 235235, k = 35, which sets 0x10 in pointer
    // byte 4.
    pointers_.assign(std::size_t{count} * kRawSectorBytes / 8, 0);
    for (std::size_t k = 0; k < std::size_t{count} * kRawSectorBytes; ++k)
      if (Flagged(first * kSector + static_cast<std::int64_t>(k))) pointers_[k / 8] |= static_cast<std::uint8_t>(0x80 >> (k % 8));
    return wrapped().ReadSectors(first, count, out);
  }
  std::span<const std::uint8_t> LastC2Pointers() const override { return pointers_; }
  // 1001 leaves 1 when divided by 8, so each flag falls one bit further along its pointer byte
  // than the last, and successive flags cycle through the eight bit positions.
  static bool Flagged(std::int64_t at) { return at % 1001 == 0; }

 private:
  std::vector<std::uint8_t> pointers_;
};

TEST(ReadOffsetDisc, TheDrivesC2PointersMoveWithTheBytesTheyFlag) {
  // Each flag stands at the byte it flagged on the disc, whether the offset moves the bytes by
  // whole pointer bytes (an even number of samples) or by half of one; near the disc's ends,
  // where the bytes come from several reads, there are none.
  struct Case {
    std::int32_t samples, first;
    std::uint32_t count;
    bool pointers;
  } cases[] = {{6, 100, 3, true}, {-6, 100, 3, true}, {667, 500, 25, true}, {-667, 500, 25, true}, {1, 300, 222, true},
               {-667, 0, 4, false}};
  for (const Case& c : cases) {
    ReadOffsetDisc disc(std::make_unique<FlaggingDisc>(FakeDisc::WithTracks({0}, kLeadOut)), c.samples);
    std::vector<std::uint8_t> out(c.count * kSector);
    ASSERT_TRUE(disc.ReadSectors(c.first, c.count, out).ok()) << c.samples << " at " << c.first;
    const std::span<const std::uint8_t> pointers = disc.LastC2Pointers();
    if (!c.pointers) {
      // Empty, not all clear: a caller can tell a read without pointers from one with nothing
      // flagged.
      EXPECT_TRUE(pointers.empty()) << c.samples << " at " << c.first;
      continue;
    }
    ASSERT_EQ(pointers.size(), out.size() / 8) << c.samples << " at " << c.first;
    const std::int64_t from = c.first * kSector + 4 * static_cast<std::int64_t>(c.samples);
    // Counts missing and stray flags alike, and reports one total for a case instead of a failure
    // for each byte.
    std::size_t wrong = 0;
    for (std::size_t k = 0; k < out.size(); ++k)
      wrong += ((pointers[k / 8] >> (7 - k % 8)) & 1) != FlaggingDisc::Flagged(from + static_cast<std::int64_t>(k));
    EXPECT_EQ(wrong, 0u) << c.samples << " at " << c.first;
  }
}

TEST(ReadOffsetDisc, SectorsOffTheDiscFailAsWithoutIt) {
  // The asked sectors decide, not the shifted ones: -1 with 667 samples starts about 0.13 sectors
  // into the disc, and 999 with -667 ends before the lead-out, yet both must fail.
  for (std::int32_t samples : {667, -667}) {
    ReadOffsetDisc disc(FakeDisc::WithTracks({0}, kLeadOut), samples);
    std::vector<std::uint8_t> out(4 * kSector);
    EXPECT_EQ(disc.ReadSectors(-1, 2, out), DriveError::kSectorNotFound) << samples;
    EXPECT_EQ(disc.ReadSectors(kLeadOut - 1, 2, out), DriveError::kSectorNotFound) << samples;
  }
  // A drive's own failure is the read's.
  auto failing = FakeDisc::WithTracks({0}, kLeadOut);
  failing->failRead = [](std::int32_t, std::uint32_t) { return DriveStatus(DriveError::kReadFault); };
  ReadOffsetDisc disc(std::move(failing), 30);
  std::vector<std::uint8_t> out(kSector);
  EXPECT_EQ(disc.ReadSectors(5, 1, out), DriveError::kReadFault);
}

TEST(ReadOffsetDisc, NoCorrectionIsTheDiscItself) {
  auto fake = FakeDisc::WithTracks({0}, kLeadOut);
  const Disc* raw = fake.get();
  EXPECT_EQ(WrapInReadOffset(std::move(fake), 0).get(), raw);
  // The smallest nonzero offset is enough to add the layer. The temporary owner lives until the
  // full expression ends, so the cast sees a living disc.
  EXPECT_NE(dynamic_cast<ReadOffsetDisc*>(WrapInReadOffset(FakeDisc::WithTracks({0}, kLeadOut), -1).get()), nullptr);
}

TEST(ParseReadOffset, TakesWholeSamplesWithinTenSectors) {
  // Both limits are taken and the next number past each is refused. At most one sign may stand
  // before the digits, and the last entry is too large for 32 bits.
  struct Case {
    const char* text;
    std::int32_t samples;  // ignored when refused
    bool ok;
  } cases[] = {
      {"0", 0, true},        {"6", 6, true},           {"+667", 667, true},   {"-667", -667, true},
      {"5880", 5880, true},  {"-5880", -5880, true},   {"5881", 0, false},    {"-5881", 0, false},
      {"", 0, false},        {"+", 0, false},          {"++6", 0, false},     {"+-6", 0, false},
      {"6 ", 0, false},      {" 6", 0, false},         {"6.0", 0, false},     {"0x10", 0, false},
      {"abc", 0, false},     {"99999999999999999999999", 0, false},
  };
  for (const Case& c : cases) {
    const platform::Result<std::int32_t> parsed = ParseReadOffset(c.text);
    EXPECT_EQ(parsed.ok(), c.ok) << "'" << c.text << "'";
    // The value is compared only when both sides say success: a disagreement has been reported
    // just above, and a refused setting has no value to compare.
    if (parsed.ok() && c.ok) {
      EXPECT_EQ(*parsed, c.samples) << c.text;
    }
    if (!parsed.ok()) {
      // The reason must quote the refused text in single quotes, so that even an empty setting
      // shows, as ''.
      EXPECT_NE(parsed.error().find(std::string("'") + c.text + "'"), std::string::npos) << parsed.error();
    }
  }
}

}  // namespace
}  // namespace disc
