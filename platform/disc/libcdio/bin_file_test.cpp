// Direct reads of a BIN data file give exactly the bytes libcdio's own audio reads give, sector
// by sector and in long runs, on generated images (pregaps, a data file cut mid-sector) and on
// the public images.
#include "platform/disc/libcdio/bin_file.h"

#include <cdio/cdio.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/scratch_folder.h"
#include "tests/test_disc.h"

namespace disc {
namespace {

namespace fs = std::filesystem;

struct CdioCloser {
  void operator()(CdIo_t* p) const { cdio_destroy(p); }
};

// Every sector of the sheet's disc, one at a time and all at once, read both ways.
void ExpectSameAsLibcdio(const fs::path& cue) {
  SCOPED_TRACE(cue.string());
  std::unique_ptr<CdIo_t, CdioCloser> cdio(cdio_open(cue.c_str(), DRIVER_BINCUE));
  ASSERT_TRUE(cdio);
  const lsn_t end = cdio_get_track_lsn(cdio.get(), CDIO_CDROM_LEADOUT_TRACK);
  ASSERT_GT(end, 0);
  BinFile bin;
  ASSERT_TRUE(bin.Open(fs::path(cue).replace_extension(".bin").string()));

  std::vector<std::uint8_t> want(kRawSectorBytes), got(kRawSectorBytes, 0xAA);
  for (lsn_t s = 0; s < end; ++s) {
    ASSERT_EQ(cdio_read_audio_sectors(cdio.get(), want.data(), s, 1), DRIVER_OP_SUCCESS) << s;
    ASSERT_EQ(bin.Read(s, 1, got), DriveStatus::Ok()) << s;
    ASSERT_TRUE(got == want) << "sector " << s;
  }
  const std::size_t all = static_cast<std::size_t>(end) * kRawSectorBytes;
  want.assign(all, 0);
  got.assign(all, 0x55);
  ASSERT_EQ(cdio_read_audio_sectors(cdio.get(), want.data(), 0, static_cast<unsigned>(end)), DRIVER_OP_SUCCESS);
  ASSERT_EQ(bin.Read(0, static_cast<std::uint32_t>(end), got), DriveStatus::Ok());
  EXPECT_TRUE(got == want);
}

class BinFileTest : public ::testing::Test {
 protected:
  const sondrift_tests::ScratchFolder dir_{"sondrift-binfile"};
};

TEST_F(BinFileTest, GeneratedImagesReadAsLibcdioReadsThem) {
  const test_disc::DiscPlan plan{{{400, 150}, {300, 75}, {250, 10}}, "", {{450, 20}}, 3};
  test_disc::WriteImage(plan, (dir_ / "gaps.cue").string());
  ExpectSameAsLibcdio(dir_ / "gaps.cue");
  // Cut inside the last sector: the disc ends after the last whole one.
  test_disc::WriteImage(plan, (dir_ / "short.cue").string());
  fs::resize_file(dir_ / "short.bin", 1000 * kRawSectorBytes + 1000);
  ExpectSameAsLibcdio(dir_ / "short.cue");
}

TEST_F(BinFileTest, PublicImagesReadAsLibcdioReadsThem) {
  const fs::path data = SONDRIFT_TESTDATA;
  if (!fs::is_directory(data)) GTEST_SKIP() << "no test data folder";
  for (const char* sheet : {"libcdio/cdda.cue", "libcdio/cdda_4_5.cue", "libcdio/isofs-m1.cue", "libcdio/p1.cue",
                            "paranoia/cd-extra.cue", "paranoia/hidden-track.cue", "paranoia/mixed-mode-cd.cue"}) {
    if (!fs::exists(data / sheet)) continue;
    // libcdio reads the BIN named after the sheet; the copy makes the name's case match.
    const fs::path cue = dir_ / fs::path(sheet).filename();
    fs::copy_file(data / sheet, cue, fs::copy_options::overwrite_existing);
    fs::copy_file(fs::path(data / sheet).replace_extension(".bin"), fs::path(cue).replace_extension(".bin"),
                  fs::copy_options::overwrite_existing);
    ExpectSameAsLibcdio(cue);
  }
}

TEST_F(BinFileTest, PastTheEndReadsZerosAndNothingAtAllIsAFault) {
  const test_disc::DiscPlan plan{{{10, 0}}, "", {}, 5};
  test_disc::WriteImage(plan, (dir_ / "d.cue").string());
  BinFile bin;
  std::vector<std::uint8_t> got(3 * kRawSectorBytes, 0xAA), want(3 * kRawSectorBytes, 0);
  EXPECT_EQ(bin.Read(0, 1, got), DriveError::kReadFault);  // not open
  ASSERT_TRUE(bin.Open((dir_ / "d.bin").string()));
  test_disc::FillSectors(plan, 8, 2, want);
  ASSERT_EQ(bin.Read(8, 3, got), DriveStatus::Ok());
  EXPECT_TRUE(got == want);
  EXPECT_EQ(bin.Read(10, 1, got), DriveError::kReadFault);
  EXPECT_FALSE(BinFile().Open((dir_ / "absent.bin").string()));
}

// A file that must hold its sectors: every byte read when it does, a fault (never zeros) once it
// has shrunk below them, for whole reads and for reads of part of the sectors.
TEST_F(BinFileTest, AFileThatShrankBelowTheSectorsIsAFaultForWholeReads) {
  const test_disc::DiscPlan plan{{{10, 0}}, "", {}, 5};
  test_disc::WriteImage(plan, (dir_ / "d.cue").string());
  BinFile bin;
  ASSERT_TRUE(bin.Open((dir_ / "d.bin").string()));
  std::vector<std::uint8_t> got(3 * kRawSectorBytes, 0xAA), want(3 * kRawSectorBytes, 0);
  test_disc::FillSectors(plan, 7, 3, want);
  ASSERT_EQ(bin.ReadWhole(7, 3, 0, got), DriveStatus::Ok());
  EXPECT_TRUE(got == want);
  std::vector<std::uint8_t> part(100);
  ASSERT_EQ(bin.ReadWhole(7, 3, 50, part), DriveStatus::Ok());
  EXPECT_TRUE(std::equal(part.begin(), part.end(), want.begin() + 50));

  fs::resize_file(dir_ / "d.bin", 9 * kRawSectorBytes + 1);
  EXPECT_EQ(bin.ReadWhole(7, 3, 0, got), DriveError::kReadFault);
  EXPECT_EQ(bin.ReadWhole(7, 3, 50, part), DriveError::kReadFault) << "the part read is there, the sectors are not";
  EXPECT_EQ(bin.ReadWhole(7, 2, 0, std::span(got).first(2 * kRawSectorBytes)), DriveStatus::Ok());
}

// Reads of 5 sectors, each from the last sector of the one before, as a run with a buffer of 5
// sectors reads: the bytes of the file, and where the file was cut before the reads, a fault at
// the first read it does not hold whole.
TEST_F(BinFileTest, ReadsInSmallChunksGiveTheFilesBytesAndFaultsWhereTheyAre) {
  const test_disc::DiscPlan plan{{{400, 0}}, "", {}, 9};
  for (const std::uintmax_t cut : {std::uintmax_t{0}, std::uintmax_t{250 * kRawSectorBytes + 7},
                                   std::uintmax_t{113 * kRawSectorBytes}, std::uintmax_t{3}}) {
    SCOPED_TRACE("cut to " + std::to_string(cut) + " bytes (0: whole)");
    test_disc::WriteImage(plan, (dir_ / "d.cue").string());
    if (cut > 0) fs::resize_file(dir_ / "d.bin", cut);
    const std::uintmax_t size = fs::file_size(dir_ / "d.bin");
    BinFile bin;
    ASSERT_TRUE(bin.Open((dir_ / "d.bin").string()));
    std::vector<std::uint8_t> got(5 * kRawSectorBytes), want(got.size());
    for (std::int32_t first = 0; first + 5 <= 400; first += 4) {
      const bool held = (static_cast<std::uintmax_t>(first) + 5) * kRawSectorBytes <= size;
      const DriveStatus status = bin.ReadWhole(first, 5, 0, got);
      ASSERT_EQ(status, held ? DriveStatus::Ok() : DriveStatus(DriveError::kReadFault)) << "sectors from " << first;
      if (!held) break;
      test_disc::FillSectors(plan, first, 5, want);
      ASSERT_TRUE(got == want) << "sectors from " << first;
      // Part of the sectors, as the alignment reads them: the same bytes.
      std::vector<std::uint8_t> part(got.size() - 100);
      ASSERT_EQ(bin.ReadWhole(first, 5, 100, part), DriveStatus::Ok());
      ASSERT_TRUE(std::equal(part.begin(), part.end(), want.begin() + 100)) << "part from " << first;
    }
  }
}

}  // namespace
}  // namespace disc
