// An image's CUESHEET block against the log's table of contents, for the changes metaflac cannot
// make to a block (its lead-out, a track's type or pre-emphasis, a track more or fewer) and for
// the log's rules of what the block holds: track 1 from the image's start, INDEX 00 where a
// pregap is logged, no ISRC where the logged one is not well formed, the lead-out at the audio's
// end before a data track.
#include "ripper/image_cue_check.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/files/exact_copy.h"
#include "platform/files/flac_tags.h"
#include "tests/support/file_bytes.h"
#include "tests/support/scratch_folder.h"

namespace {

constexpr std::uint64_t kSector = 588;

// The log's disc: track 1 from sector 2 after its pregap, track 2 with pre-emphasis and an ISRC,
// track 3 with a pregap from sector 13 and an ISRC no disc holds, then a data track.
const char kDisc[] =
    "\ndisc:\n  catalog: \"0761234567890\"\n  lead-out: 30\n  tracks:\n"
    "    - number: 1\n      start: 2\n      sectors: 8\n      pregap: 2\n      flags: [audio, copy permitted]\n      ISRC: \"\"\n"
    "    - number: 2\n      start: 10\n      sectors: 5\n      pregap: null\n      flags: [audio, pre-emphasis]\n"
    "      ISRC: \"USABC1234567\"\n"
    "    - number: 3\n      start: 15\n      sectors: 5\n      pregap: 2\n      flags: [audio]\n      ISRC: \"US-ABC\"\n"
    "    - number: 4\n      start: 20\n      sectors: 10\n      pregap: null\n      flags: [data]\n      ISRC: \"\"\n";
const char kImage[] = "  - file: \"disc.flac\"\n    start: 0\n    sectors: 20\n";

// The block the rip writes for kDisc.
files::FlacCueSheet WrittenSheet() {
  files::FlacCueSheet sheet;
  sheet.catalog = "0761234567890";
  sheet.tracks = {{0, 1, "", true, false, {{0, 0}, {2 * kSector, 1}}},
                  {10 * kSector, 2, "USABC1234567", true, true, {{0, 1}}},
                  {13 * kSector, 3, "", true, false, {{0, 0}, {2 * kSector, 1}}}};
  sheet.leadOut = 20 * kSector;
  return sheet;
}

// A FLAC file of 20 sectors of silence.
void WriteImage(const std::string& path) {
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  ASSERT_GE(fd, 0);
  const std::unique_ptr<files::CopyEncoder> encoder = files::MakeFlacEncoder(fd);
  const std::vector<std::uint8_t> audio(20 * 2352);
  EXPECT_TRUE(encoder->Start() && encoder->Encode(audio) && encoder->Finish());
  close(fd);
}

TEST(CheckCueSheet, HoldsTheBlockAgainstTheLogsTable) {
  const sondrift_tests::ScratchFolder scratch("sondrift-cue-check");
  const std::string path = (scratch.path() / "disc.flac").string();
  const struct {
    const char* what;
    std::function<void(files::FlacCueSheet&)> change;
    std::string found;  // the one problem, or what holds
  } cases[] = {
      {"as written", [](files::FlacCueSheet&) {},
       "its CUESHEET block is the log's table of contents (3 tracks, INDEX 00 and 01, the lead-out, the catalog and ISRCs)"},
      {"the lead-out a sector short", [](files::FlacCueSheet& s) { s.leadOut -= kSector; },
       "its CUESHEET block's lead-out at sector 19, the log says sector 20"},
      {"the lead-out at the data track's end", [](files::FlacCueSheet& s) { s.leadOut = 30 * kSector; },
       "its CUESHEET block's lead-out at sector 30, the log says sector 20"},
      {"pre-emphasis lost", [](files::FlacCueSheet& s) { s.tracks[1].preEmphasis = false; },
       "its CUESHEET block's track 02 (INDEX 01 at sector 10, ISRC USABC1234567), the log says track 02 (INDEX 01 at "
       "sector 10, ISRC USABC1234567, pre-emphasis)"},
      {"a data track", [](files::FlacCueSheet& s) { s.tracks[2].audio = false; },
       "its CUESHEET block's track 03 (INDEX 00 at sector 13, INDEX 01 at sector 15, data), the log says track 03 (INDEX 00 "
       "at sector 13, INDEX 01 at sector 15)"},
      {"the ISRC no disc holds", [](files::FlacCueSheet& s) { s.tracks[2].isrc = "USABC0000000"; },
       "its CUESHEET block's track 03 (INDEX 00 at sector 13, INDEX 01 at sector 15, ISRC USABC0000000), the log says track 03 "
       "(INDEX 00 at sector 13, INDEX 01 at sector 15)"},
      {"track 1 from its INDEX 01", [](files::FlacCueSheet& s) { s.tracks[0] = {2 * kSector, 1, "", true, false, {{0, 1}}}; },
       "its CUESHEET block's track 01 (INDEX 01 at sector 2), the log says track 01 (INDEX 00 at sector 0, INDEX 01 at sector 2)"},
      {"a track fewer", [](files::FlacCueSheet& s) { s.tracks.pop_back(); },
       "its CUESHEET block's end, the log says track 03 (INDEX 00 at sector 13, INDEX 01 at sector 15)"},
      {"a track more", [](files::FlacCueSheet& s) { s.tracks.push_back({18 * kSector, 4, "", true, false, {{0, 1}}}); },
       "its CUESHEET block's track 04 (INDEX 01 at sector 18), the log says no more tracks"},
      {"no catalog", [](files::FlacCueSheet& s) { s.catalog.clear(); },
       "its CUESHEET block's catalog \"\", the log says \"0761234567890\""},
  };
  for (const auto& c : cases) {
    WriteImage(path);
    files::FlacCueSheet sheet = WrittenSheet();
    c.change(sheet);
    ASSERT_TRUE(files::WriteFlacTags(path, {}, &sheet).ok()) << c.what;
    const CueSheetFindings findings = CheckCueSheet(kDisc, kImage, path);
    const bool holds = std::string(c.what) == "as written";
    ASSERT_EQ(findings.problems.size(), holds ? 0u : 1u) << c.what << ": " << (findings.problems.empty() ? "" : findings.problems[0]);
    EXPECT_EQ(holds ? findings.held : findings.problems[0], c.found) << c.what;
  }
  // A file that is no FLAC, and one without a block.
  sondrift_tests::WriteFileBytes(path, "RIFF....WAVE");
  const CueSheetFindings notFlac = CheckCueSheet(kDisc, kImage, path);
  ASSERT_EQ(notFlac.problems.size(), 1u);
  EXPECT_TRUE(notFlac.problems[0].starts_with("its CUESHEET block cannot be read: ")) << notFlac.problems[0];
  WriteImage(path);
  const CueSheetFindings none = CheckCueSheet(kDisc, kImage, path);
  ASSERT_EQ(none.problems.size(), 1u);
  EXPECT_EQ(none.problems[0], "it has no CUESHEET block: the log's table of contents is not in the image");
}

}  // namespace
