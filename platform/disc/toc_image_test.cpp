// cdrdao TOC files as discs, judged by cdrdao itself: for each TOC, its `show-toc` (where each
// track's pregap, index 1 and end lie, the catalog, ISRCs and flags) and its `show-data` (every
// sample of the audio) agree with the disc's table of contents and sector bytes. The TOCs use
// SILENCE and START as `cdrdao read-toc` writes them, START on the last track, PREGAP, SWAP,
// a byte offset, sample positions, a WAVE file, DATAFILE in an audio track, a data track, and
// several data files in one track and across tracks.
#include "platform/disc/toc_image.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <regex>
#include <sstream>

#include "tests/support/program_lookup.h"
#include "tests/support/run_program.h"
#include "tests/support/scratch_folder.h"

namespace disc {
namespace {

namespace fs = std::filesystem;
using sondrift_tests::ProgramOptions;
using sondrift_tests::ProgramRun;
using sondrift_tests::RunProgram;

// Bytes that never repeat in a way a misplaced read could match.
std::string Noise(std::size_t bytes, std::uint32_t seed) {
  std::string out(bytes, '\0');
  for (char& c : out) {
    seed = seed * 1103515245u + 12345u;
    c = static_cast<char>(seed >> 16);
  }
  return out;
}

void Put32(std::string& s, std::uint32_t v) {
  for (int k = 0; k < 4; ++k) s += static_cast<char>(v >> (8 * k));
}

// A WAVE file of `audio`, with a chunk before its data chunk that is not audio.
std::string Wave(const std::string& audio) {
  std::string fmt = "fmt ";
  Put32(fmt, 16);
  fmt += std::string("\x01\x00\x02\x00", 4);
  Put32(fmt, 44100);
  Put32(fmt, 44100 * 4);
  fmt += std::string("\x04\x00\x10\x00", 4);
  std::string list = "LIST";
  Put32(list, 5);
  list += "INFOx";
  list += '\0';  // padding to an even length
  std::string data = "data";
  Put32(data, static_cast<std::uint32_t>(audio.size()));
  std::string riff = "RIFF";
  Put32(riff, static_cast<std::uint32_t>(4 + fmt.size() + list.size() + data.size() + audio.size()));
  return riff + "WAVE" + fmt + list + data + audio;
}

struct Track {
  std::int32_t pregapStart = -1, start = -1, end = -1;
  bool copy = false, preEmphasis = false;
  std::string isrc, mode;
  bool operator==(const Track&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Track& t) {
  return out << t.mode << " " << t.pregapStart << "/" << t.start << "-" << t.end << (t.copy ? " copy" : "")
             << (t.preEmphasis ? " pre" : "") << " isrc " << t.isrc;
}

struct Contents {
  std::string catalog;
  std::vector<Track> tracks;
  bool operator==(const Contents&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Contents& c) {
  out << "catalog " << c.catalog << "\n";
  for (const Track& t : c.tracks) out << "  " << t << "\n";
  return out;
}

// cdrdao show-toc's account of a TOC.
Contents ShowToc(const std::string& cdrdao, const fs::path& toc) {
  ProgramOptions options;
  options.args = {"show-toc", toc.string()};
  options.workingDirectory = toc.parent_path().string();  // cdrdao looks for data files there
  const ProgramRun run = RunProgram(cdrdao, options);
  EXPECT_EQ(run.exitStatus, 0) << run.err;
  Contents contents;
  static const std::regex at(R"(^ *(PREGAP|START|END\*?) +[0-9:]+\( *(\d+)\))");
  std::int32_t pregap = 0;  // of the track read, until its START
  std::istringstream in(run.out);
  for (std::string line; std::getline(in, line);) {
    std::smatch m;
    if (line.starts_with("CATALOG NUMBER: ")) contents.catalog = line.substr(16);
    if (line.starts_with("TRACK ")) {
      contents.tracks.push_back({});
      contents.tracks.back().mode = line.substr(line.find("Mode ") + 5, line.find(':') - line.find("Mode ") - 5);
    }
    if (contents.tracks.empty()) continue;
    Track& t = contents.tracks.back();
    if (line.find("COPY PERMITTED") != std::string::npos && line.find("NOT") == std::string::npos) t.copy = true;
    if (line.find(" PRE-EMPHASIS") != std::string::npos && line.find("NO PRE") == std::string::npos) t.preEmphasis = true;
    if (const std::size_t isrc = line.find("ISRC "); isrc != std::string::npos)
      for (char c : line.substr(isrc + 5))
        if (c != ' ') t.isrc += c;
    if (std::regex_search(line, m, at)) {
      const std::int32_t sector = std::stoi(m[2]);
      if (m[1] == "PREGAP") pregap = sector;
      else if (m[1] == "START") t.start = sector, t.pregapStart = sector - std::exchange(pregap, 0);
      else t.end = sector;
    }
  }
  return contents;
}

// The disc's account of itself, in the same terms.
Contents Own(Disc& disc) {
  TableOfContents toc;
  EXPECT_EQ(disc.ReadToc(toc), DriveStatus::Ok());
  const DiscText text = disc.ReadText();
  Contents contents{disc.MediaCatalogNumber(), {}};
  for (std::size_t i = 0; i < toc.tracks.size(); ++i) {
    const TrackInfo& info = toc.tracks[i];
    Track t;
    t.pregapStart = disc.PregapStart(info.number);
    t.start = info.start;
    t.end = i + 1 < toc.tracks.size() ? disc.PregapStart(toc.tracks[i + 1].number) : toc.leadOut;
    t.copy = (info.control & 2) != 0;
    t.preEmphasis = (info.control & 1) != 0;
    t.isrc = i < text.tracks.size() ? text.tracks[i].isrc : "";
    t.mode = (info.control & 4) ? "data" : "AUDIO";
    contents.tracks.push_back(t);
  }
  return contents;
}

// cdrdao show-data's samples: left and right of each, from the disc's first.
std::vector<std::pair<int, int>> ShowData(const std::string& cdrdao, const fs::path& toc) {
  ProgramOptions options;
  options.args = {"show-data", "--force", toc.string()};
  options.workingDirectory = toc.parent_path().string();
  const ProgramRun run = RunProgram(cdrdao, options);
  EXPECT_EQ(run.exitStatus, 0) << run.err;
  std::vector<std::pair<int, int>> samples;
  std::istringstream in(run.out);
  for (std::string line; std::getline(in, line);) {
    long n = 0;
    int l = 0, r = 0;
    if (std::sscanf(line.c_str(), "%ld:%d %d", &n, &l, &r) == 3) samples.emplace_back(l, r);
  }
  return samples;
}

class TocImageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    cdrdao_ = sondrift_tests::FindOnPath("cdrdao");
    if (cdrdao_.empty()) GTEST_SKIP() << "cdrdao is not installed";
    std::ofstream(dir_ / "a.raw", std::ios::binary) << Noise(300 * kRawSectorBytes + 100, 1);
    std::ofstream(dir_ / "b.raw", std::ios::binary) << Noise(200 * kRawSectorBytes + 7, 2);
    std::ofstream(dir_ / "c.wav", std::ios::binary) << Wave(Noise(100 * kRawSectorBytes + 40, 3));
    std::ofstream(dir_ / "d.iso", std::ios::binary) << Noise(50 * 2048 + 1000, 4);
  }

  std::string cdrdao_;
  const sondrift_tests::ScratchFolder dir_{"sondrift-toc"};
};

TEST_F(TocImageTest, TheDiscIsWhatCdrdaoShowsOfTheToc) {
  const struct Case {
    const char* name;
    const char* toc;
  } cases[] = {
      {"silence and start as cdrdao read-toc writes them", R"(CD_DA
CATALOG "0761234567890"
// Track 1
TRACK AUDIO
NO COPY
NO PRE_EMPHASIS
TWO_CHANNEL_AUDIO
ISRC "USABC9900001"
SILENCE 00:00:40
FILE "a.raw" 0 00:01:00
START 00:00:40
// Track 2
TRACK AUDIO
COPY
PRE_EMPHASIS
FILE "a.raw" 00:01:00 00:01:20
START 00:00:05
// Track 3, its pregap not added to the lead-out again
TRACK AUDIO
FILE "a.raw" 00:02:20 00:00:30
START 00:00:10
)"},
      {"pregap, silence, swap, a byte offset and sample positions in two files", R"(CD_DA
TRACK AUDIO
FILE "b.raw" SWAP 0 0:00:20
TRACK AUDIO
PREGAP 0:00:07
FILE "a.raw" 1001 2000
FILE "b.raw" #6 0:00:20 3333
SILENCE 77
INDEX 0:00:02
TRACK AUDIO
SILENCE 0:00:03
FILE "b.raw" 0:01:00
)"},
      {"a WAVE file, swapped, and DATAFILE in an audio track", R"(CD_DA
TRACK AUDIO
FILE "c.wav" 0
START 0:00:05
TRACK AUDIO
AUDIOFILE "c.wav" SWAP 0:00:10 0:00:15
TRACK AUDIO
DATAFILE "a.raw" #200 0:00:25
)"},
      {"the last track to the end of its file, with START", R"(CD_DA
TRACK AUDIO
FILE "b.raw" 0 0:01:00
TRACK AUDIO
FILE "b.raw" 0:01:00
START 0:00:30
)"},
      {"a data track first, with its post-gap", R"(CD_ROM
TRACK MODE1
DATAFILE "d.iso"
ZERO 00:00:10
TRACK AUDIO
SILENCE 00:00:20
START
FILE "a.raw" 0 0:00:30
)"},
  };
  for (const Case& c : cases) {
    const fs::path toc = dir_ / "disc.toc";
    std::ofstream(toc) << c.toc;
    platform::Result<std::unique_ptr<Disc>> disc = OpenTocImage(toc.string());
    ASSERT_TRUE(disc.ok()) << c.name << ": " << disc.error();
    Contents theirs = ShowToc(cdrdao_, toc);
    for (Track& t : theirs.tracks)
      if (t.mode != "AUDIO") t.mode = "data";
    const Contents own = Own(**disc);
    EXPECT_EQ(own, theirs) << c.name;
    // Every sample of the audio tracks (show-data's samples of a data track are no data).
    const std::vector<std::pair<int, int>> samples = ShowData(cdrdao_, toc);
    TableOfContents contents;
    ASSERT_EQ((*disc)->ReadToc(contents), DriveStatus::Ok());
    ASSERT_EQ(samples.size(), static_cast<std::size_t>(contents.leadOut) * 588) << c.name;
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(contents.leadOut) * kRawSectorBytes);
    ASSERT_EQ((*disc)->ReadSectors(0, static_cast<std::uint32_t>(contents.leadOut), bytes), DriveStatus::Ok());
    std::size_t wrong = 0, first = 0;
    for (std::size_t t = 0; t < contents.tracks.size(); ++t) {
      if (contents.tracks[t].control & 4) continue;
      const std::size_t from = static_cast<std::size_t>(own.tracks[t].pregapStart) * 588;
      const std::size_t to = static_cast<std::size_t>(own.tracks[t].end) * 588;
      for (std::size_t s = from; s < to; ++s) {
        const auto l = static_cast<std::int16_t>(bytes[4 * s] | bytes[4 * s + 1] << 8);
        const auto r = static_cast<std::int16_t>(bytes[4 * s + 2] | bytes[4 * s + 3] << 8);
        if (samples[s] != std::pair<int, int>(l, r) && wrong++ == 0) first = s;
      }
    }
    EXPECT_EQ(wrong, 0u) << c.name << ": first at sample " << first;
  }
}

TEST_F(TocImageTest, ADataTracksSectorsCarryTheirSyncHeaderAndData) {
  // show-data tells nothing of a data track: its sectors as a drive reads them raw instead, with
  // the sync pattern, the address (00:02:00 for sector 0) and mode, then the block's bytes.
  std::ofstream(dir_ / "disc.toc") << "CD_ROM\nTRACK MODE1\nDATAFILE \"d.iso\"\nTRACK MODE2_FORM1\nDATAFILE \"d.iso\" 4096\n";
  platform::Result<std::unique_ptr<Disc>> disc = OpenTocImage((dir_ / "disc.toc").string());
  ASSERT_TRUE(disc.ok()) << disc.error();
  TableOfContents toc;
  ASSERT_EQ((*disc)->ReadToc(toc), DriveStatus::Ok());
  ASSERT_EQ(toc.tracks.size(), 2u);
  EXPECT_EQ(toc.tracks[0].control, 4);
  EXPECT_EQ(toc.tracks[1].start, 51);  // 50 blocks and 1000 bytes of 2048
  EXPECT_EQ(toc.leadOut, 53);
  const std::string iso = Noise(50 * 2048 + 1000, 4);
  std::vector<std::uint8_t> sector(kRawSectorBytes);
  const auto expect = [&](std::int32_t s, std::uint8_t second, std::uint8_t frame, std::uint8_t mode,
                          std::size_t at, std::size_t from, std::size_t bytes) {
    ASSERT_EQ((*disc)->ReadSectors(s, 1, sector), DriveStatus::Ok()) << s;
    const std::vector<std::uint8_t> sync{0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0};
    EXPECT_TRUE(std::equal(sync.begin(), sync.end(), sector.begin())) << s;
    EXPECT_EQ(sector[12], 0) << s;
    EXPECT_EQ(sector[13], second) << s;
    EXPECT_EQ(sector[14], frame) << s;
    EXPECT_EQ(sector[15], mode) << s;
    EXPECT_EQ(std::string(sector.begin() + static_cast<std::ptrdiff_t>(at),
                          sector.begin() + static_cast<std::ptrdiff_t>(at + bytes)),
              iso.substr(from, bytes)) << s;
  };
  expect(0, 0x02, 0x00, 1, 16, 0, 2048);
  expect(50, 0x02, 0x50, 1, 16, 50 * 2048, 1000);  // BCD; the file's last bytes, zeros after
  EXPECT_EQ(sector[16 + 1000], 0);
  expect(52, 0x02, 0x52, 2, 24, 2048, 2048);        // form 1: the sub-header, then the data
}

}  // namespace
}  // namespace disc
