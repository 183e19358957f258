// Disc IDs against discs whose IDs other rippers computed and the AccurateRip database knows
// (an enhanced CD with its data track last, a mixed-mode CD with its data track first), and the
// freedb ID against libdiscid's for plain audio discs.
#include <discid/discid.h>
#include <gtest/gtest.h>

#include "ripper/disc_ids.h"

namespace {

// Start sectors given as Red Book LBAs (00:02.00 is 150), as published tables list them.
std::vector<TocTrack> FromLba(const std::vector<std::int32_t>& lbas, std::vector<bool> audio = {}) {
  std::vector<TocTrack> tracks;
  for (std::size_t i = 0; i < lbas.size(); ++i) tracks.push_back({lbas[i] - 150, audio.empty() || audio[i]});
  return tracks;
}

TEST(DiscIds, KnownDiscsWithDataTracksGiveTheirPublishedIds) {
  // "Liquid" (Recoil): ten audio tracks, then a data track in a second session.
  std::vector<TocTrack> enhanced = FromLba({150, 12767, 40487, 63225, 93410, 118115, 151865, 184340, 215260, 247455});
  enhanced.push_back({281585, false});
  // "Mortal Kombat Trilogy": a data track first, then 28 audio tracks.
  const std::vector<std::int32_t> mixedLba{150,    66728,  76502,  85963,  93760,  104048, 116066, 124743,
                                           134206, 142916, 151852, 160720, 169425, 178731, 188459, 196711,
                                           206354, 214845, 223686, 225746, 226384, 232668, 239447, 239931,
                                           244989, 254264, 260066, 261222, 261674};
  std::vector<bool> mixedAudio(mixedLba.size(), true);
  mixedAudio[0] = false;
  const struct {
    const char* name;
    std::vector<TocTrack> tracks;
    std::int32_t leadOut;
    const char* file;
  } cases[] = {
      {"enhanced CD", enhanced, 333651, "dBAR-010-00164419-00b9f6e2-9e11600b.bin"},
      {"mixed-mode CD", FromLba(mixedLba, mixedAudio), 261976 - 150, "dBAR-028-00517a54-05a845d2-af0da31d.bin"},
  };
  for (const auto& c : cases) EXPECT_EQ(AccurateRipFileName(ComputeDiscIds(c.tracks, c.leadOut)), c.file) << c.name;
}

TEST(DiscIds, TheServerPathIsNamedByTheLastThreeDigitsOfDiscIdOne) {
  const DiscIds ids{3, 0x0012a3bc, 0x01020304, 0x0f001f03};
  EXPECT_EQ(AccurateRipServerPath(ids), "c/b/3/dBAR-003-0012a3bc-01020304-0f001f03.bin");
}

TEST(DiscIds, TheFreedbIdIsLibdiscidsForAudioDiscs) {
  const struct {
    std::vector<std::int32_t> starts;  // logical sectors
    std::int32_t leadOut;
  } cases[] = {
      {{0}, 300},
      {{0, 975, 1725}, 2325},
      {{32, 20000, 41000, 90000, 150000, 240000}, 330000},
      {{0, 4000, 9000, 12000, 20000, 21000, 30000, 40000, 50000, 60000, 70000, 80000}, 359000},
  };
  for (const auto& c : cases) {
    std::vector<TocTrack> tracks;
    std::vector<int> offsets{c.leadOut + 150};
    for (std::int32_t start : c.starts) {
      tracks.push_back({start, true});
      offsets.push_back(start + 150);
    }
    DiscId* disc = discid_new();
    ASSERT_TRUE(discid_put(disc, 1, static_cast<int>(c.starts.size()), offsets.data()));
    const std::string expected = discid_get_freedb_id(disc);
    discid_free(disc);
    EXPECT_EQ(HexId(ComputeDiscIds(tracks, c.leadOut).freedb), expected) << c.leadOut;
  }
}

TEST(DiscIds, AccurateRipIdsOfASmallDiscByHand) {
  // Starts 0, 975, 1725, lead-out 2325: ID 1 = 0 + 975 + 1725 + 2325; ID 2 = 1x1 + 975x2 +
  // 1725x3 + 2325x4 (a start of 0 counts as 1).
  const DiscIds ids = ComputeDiscIds({{0, true}, {975, true}, {1725, true}}, 2325);
  EXPECT_EQ(ids.audioTracks, 3u);
  EXPECT_EQ(ids.accurateRip1, 0u + 975 + 1725 + 2325);
  EXPECT_EQ(ids.accurateRip2, 1u + 975 * 2 + 1725 * 3 + 2325 * 4);
}

}  // namespace
