// Discs through libcdio, opened by path: a generated image reads back exactly the generator's
// bytes, reads off the disc fail with "sector not found", sheets with missing or short data are
// refused, and no one-byte change of a public NRG image crashes libcdio.
#include "platform/disc/disc_factory.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "platform/disc/drive_model.h"
#include "tests/support/scratch_folder.h"
#include "tests/test_disc.h"

namespace disc {
namespace {

namespace fs = std::filesystem;

class LibcdioDiscTest : public ::testing::Test {
 protected:
  void SetUp() override { original_ = fs::current_path(); }
  void TearDown() override { fs::current_path(original_); }

  std::unique_ptr<Disc> Open(const fs::path& path) {
    platform::Result<std::unique_ptr<Disc>> disc = OpenDiscPath(path.string());
    EXPECT_TRUE(disc.ok()) << path << ": " << disc.error();
    return disc.ok() ? std::move(disc).value() : nullptr;
  }

  // Every read of `ranges` returns the generator's bytes.
  void ExpectReadsMatch(Disc& disc, const test_disc::DiscPlan& plan,
                        std::initializer_list<std::pair<std::int32_t, std::uint32_t>> ranges) {
    for (auto [first, count] : ranges) {
      std::vector<std::uint8_t> got(count * kRawSectorBytes), want(got.size());
      ASSERT_EQ(disc.ReadSectors(first, count, got), DriveStatus::Ok()) << first;
      test_disc::FillSectors(plan, first, count, want);
      EXPECT_TRUE(got == want) << "sectors " << first << "+" << count;
    }
  }

  const sondrift_tests::ScratchFolder dir_{"sondrift-libcdio"};
  fs::path original_;
};

const test_disc::DiscPlan kPlan{{{400, 0}, {300, 75}, {250, 10}}, "0761234567890", {{450, 20}}, 7};

TEST_F(LibcdioDiscTest, ReadsTheGeneratorsBytesAndItsTableOfContents) {
  test_disc::WriteImage(kPlan, (dir_ / "disc.cue").string());
  std::unique_ptr<Disc> disc = Open(dir_ / "disc.cue");
  ASSERT_TRUE(disc);

  TableOfContents toc;
  ASSERT_EQ(disc->ReadToc(toc), DriveStatus::Ok());
  const test_disc::Layout layout = test_disc::LayoutOf(kPlan);
  EXPECT_EQ(toc.firstTrack, 1);
  EXPECT_EQ(toc.lastTrack, 3);
  ASSERT_EQ(toc.tracks.size(), 3u);
  for (std::size_t t = 0; t < 3; ++t) EXPECT_EQ(toc.tracks[t].start, layout.trackStarts[t]);
  EXPECT_EQ(toc.leadOut, layout.leadOut);
  EXPECT_EQ(disc->MediaCatalogNumber(), "0761234567890");
  EXPECT_EQ(disc->DeviceParameters(), 0x0214u);

  ExpectReadsMatch(*disc, kPlan, {{0, 1}, {390, 222}, {445, 30}, {layout.leadOut - 1, 1}, {0, 1035}});
}

TEST_F(LibcdioDiscTest, AnImageOfTwoSessionsIsTheDiscADriveReads) {
  // An enhanced CD's image: the sheet's REM SESSION lines. The file holds the sessions one after
  // the other; on the disc the audio session ends at the data track's pregap, and its lead-out
  // (6750 sectors) and the data session's lead-in (4500) follow, where nothing reads.
  test_disc::DiscPlan plan{{{400, 0}, {300, 75}, {250, 150, true, true}}, "", {}, 3};
  test_disc::WriteImage(plan, (dir_ / "enhanced.cue").string());
  std::unique_ptr<Disc> disc = Open(dir_ / "enhanced.cue");
  ASSERT_TRUE(disc);
  TableOfContents toc;
  ASSERT_EQ(disc->ReadToc(toc), DriveStatus::Ok());
  const test_disc::Layout layout = test_disc::LayoutOf(plan);
  constexpr std::int32_t kGap = 6750 + 4500;
  const std::int32_t audioEnd = layout.pregapStarts[2];
  ASSERT_EQ(toc.tracks.size(), 3u);
  EXPECT_EQ(toc.tracks[1].session, 1);
  EXPECT_EQ(toc.tracks[2].session, 2);
  EXPECT_EQ(toc.tracks[2].control & 0x04, 0x04);
  EXPECT_EQ(toc.tracks[1].start, layout.trackStarts[1]);
  EXPECT_EQ(toc.tracks[2].start, layout.trackStarts[2] + kGap);
  EXPECT_EQ(toc.tracks[2].start - audioEnd, 11400);
  EXPECT_EQ(disc->PregapStart(3), layout.pregapStarts[2] + kGap);
  EXPECT_EQ(toc.leadOut, layout.leadOut + kGap);
  EXPECT_EQ(toc.sessionLeadOuts, (std::vector<std::int32_t>{audioEnd, toc.leadOut}));
  EXPECT_EQ(SessionLeadOut(toc, layout.trackStarts[1]), audioEnd);
  EXPECT_EQ(SessionLeadOut(toc, toc.tracks[2].start), toc.leadOut);
  // Each session reads the file's sectors; none between them, nor a read across the gap.
  std::vector<std::uint8_t> got(2 * kRawSectorBytes), want(2 * kRawSectorBytes);
  ASSERT_EQ(disc->ReadSectors(audioEnd - 2, 2, got), DriveStatus::Ok());
  test_disc::FillSectors(plan, audioEnd - 2, 2, want);
  EXPECT_TRUE(got == want);
  ASSERT_EQ(disc->ReadSectors(audioEnd + kGap, 2, got), DriveStatus::Ok());
  test_disc::FillSectors(plan, audioEnd, 2, want);
  EXPECT_TRUE(got == want);
  for (const std::int32_t first : {audioEnd - 1, audioEnd, audioEnd + kGap - 1, toc.leadOut - 1})
    EXPECT_EQ(disc->ReadSectors(first, 2, got), DriveError::kSectorNotFound) << first;
  EXPECT_EQ(disc->PlayAudio(audioEnd - 1, 2), DriveError::kSectorNotFound);

  // One session: none listed, the disc's lead-out for every sector.
  test_disc::WriteImage(kPlan, (dir_ / "disc.cue").string());
  std::unique_ptr<Disc> plain = Open(dir_ / "disc.cue");
  ASSERT_TRUE(plain);
  ASSERT_EQ(plain->ReadToc(toc), DriveStatus::Ok());
  EXPECT_TRUE(toc.sessionLeadOuts.empty());
  EXPECT_EQ(SessionLeadOut(toc, 0), toc.leadOut);
}

TEST_F(LibcdioDiscTest, ReadsOffTheDiscAreSectorNotFound) {
  test_disc::WriteImage(kPlan, (dir_ / "disc.cue").string());
  std::unique_ptr<Disc> disc = Open(dir_ / "disc.cue");
  ASSERT_TRUE(disc);
  const std::int32_t end = test_disc::LayoutOf(kPlan).leadOut;
  std::vector<std::uint8_t> buf(4 * kRawSectorBytes);
  for (auto [first, count] : {std::pair<std::int32_t, std::uint32_t>{end, 1}, {end - 3, 4}, {-1, 1},
                              {-150, 2}, {INT32_MAX, 1}, {0, 0xFFFFFFFFu}})
    EXPECT_EQ(disc->ReadSectors(first, count, buf), DriveError::kSectorNotFound) << first << "+" << count;
  EXPECT_EQ(disc->PlayAudio(0, static_cast<std::uint32_t>(end)), DriveStatus::Ok());
  EXPECT_EQ(disc->PlayAudio(end - 1, 2), DriveError::kSectorNotFound);
}

TEST_F(LibcdioDiscTest, ABinCutShortEndsTheDiscWhereItsDataEnds) {
  test_disc::WriteImage(kPlan, (dir_ / "disc.cue").string());
  // Into the last track, and mid-sector: the disc ends after the last whole sector.
  fs::resize_file(dir_ / "disc.bin", 900 * kRawSectorBytes + 1000);
  std::unique_ptr<Disc> disc = Open(dir_ / "disc.cue");
  ASSERT_TRUE(disc);
  TableOfContents toc;
  ASSERT_EQ(disc->ReadToc(toc), DriveStatus::Ok());
  EXPECT_EQ(toc.leadOut, 900);
  ExpectReadsMatch(*disc, kPlan, {{899, 1}});
  std::vector<std::uint8_t> buf(2 * kRawSectorBytes);
  EXPECT_EQ(disc->ReadSectors(899, 2, buf), DriveError::kSectorNotFound);

  // Before the last track's start: the sheet claims more than there is.
  fs::resize_file(dir_ / "disc.bin", 700 * kRawSectorBytes);
  const platform::Result<std::unique_ptr<Disc>> refused = OpenDiscPath((dir_ / "disc.cue").string());
  ASSERT_FALSE(refused.ok());
  EXPECT_NE(refused.error().find("shorter than the sheet says"), std::string::npos) << refused.error();
}

TEST_F(LibcdioDiscTest, AnImageNamesTheFilesItIsReadFrom) {
  test_disc::WriteImage(kPlan, (dir_ / "disc.cue").string());
  // A BIN opens through its sheet of the same name, which may name another data file.
  fs::copy_file(dir_ / "disc.cue", dir_ / "other.cue");
  std::ofstream(dir_ / "other.bin") << "not the data";
  std::ofstream(dir_ / "disc.toc") << "CD_DA\nTRACK AUDIO\nFILE \"disc.bin\" 0\n";
  const struct Case {
    const char* image;
    std::vector<const char*> files;
  } cases[] = {
      {"disc.cue", {"disc.cue", "disc.bin"}},
      {"other.bin", {"other.cue", "disc.bin", "other.bin"}},
      {"disc.toc", {"disc.toc", "disc.bin"}},
  };
  for (const Case& c : cases) {
    std::unique_ptr<Disc> disc = Open(dir_ / c.image);
    ASSERT_TRUE(disc) << c.image;
    const std::vector<std::string> files = disc->FilesReadFrom();
    ASSERT_EQ(files.size(), c.files.size()) << c.image;
    for (std::size_t i = 0; i < files.size(); ++i)
      EXPECT_TRUE(fs::equivalent(files[i], dir_ / c.files[i])) << c.image << ": " << files[i];
  }
}

// The image as a disc that can only read whole sectors, so that readers copy.
class WholeSectorsOnly final : public Disc {
 public:
  explicit WholeSectorsOnly(Disc& disc) : disc_(disc) {}
  DriveStatus ReadToc(TableOfContents& toc) override { return disc_.ReadToc(toc); }
  std::string MediaCatalogNumber() override { return disc_.MediaCatalogNumber(); }
  std::uint32_t DeviceParameters() override { return disc_.DeviceParameters(); }
  DriveStatus ReadSectors(std::int32_t first, std::uint32_t count, std::span<std::uint8_t> out) override {
    return disc_.ReadSectors(first, count, out);
  }
  DriveStatus PlayAudio(std::int32_t first, std::uint32_t count) override { return disc_.PlayAudio(first, count); }

 private:
  Disc& disc_;
};

TEST_F(LibcdioDiscTest, PartsOfSectorsReadInPlaceAsTheWholeSectorsHoldThem) {
  test_disc::WriteImage(kPlan, (dir_ / "disc.cue").string());
  std::unique_ptr<Disc> disc = Open(dir_ / "disc.cue");
  ASSERT_TRUE(disc);
  const std::int32_t end = test_disc::LayoutOf(kPlan).leadOut;
  const struct Case {
    std::int32_t first;
    std::uint32_t count, skip, bytes;
    DriveStatus status;
  } cases[] = {
      {0, 1, 0, kRawSectorBytes, DriveStatus::Ok()},        {10, 3, 100, 2 * kRawSectorBytes, DriveStatus::Ok()},
      {20, 223, 2348, 222 * kRawSectorBytes, DriveStatus::Ok()}, {end - 2, 2, 4, 4000, DriveStatus::Ok()},
      {end - 1, 2, 0, 4, DriveError::kSectorNotFound}, {-1, 2, 0, 4, DriveError::kSectorNotFound},
  };
  for (const Case& c : cases) {
    std::vector<std::uint8_t> whole(c.count * kRawSectorBytes), part(c.bytes, 0xAA);
    const std::optional<DriveStatus> status = disc->ReadSectorBytes(c.first, c.count, c.skip, part);
    ASSERT_TRUE(status) << c.first;
    EXPECT_EQ(*status, c.status) << c.first;
    if (!c.status.ok()) continue;
    ASSERT_EQ(disc->ReadSectors(c.first, c.count, whole), DriveStatus::Ok());
    EXPECT_TRUE(std::equal(part.begin(), part.end(), whole.begin() + c.skip)) << c.first;
  }

  // A jittery, slipping drive over the image reads the same, request for request, as over a disc
  // that copies whole sectors; near the disc's ends too.
  std::unique_ptr<Disc> image = Open(dir_ / "disc.cue");
  for (std::uint64_t seed = 1; seed <= 4; ++seed) {
    const DriveModelSettings model = *ParseDriveModel("jitter=3000,slip=10,seed=" + std::to_string(seed));
    auto inPlace = std::move(DriveModel::Create(Open(dir_ / "disc.cue"), model)).value();
    auto copied = std::move(DriveModel::Create(std::make_unique<WholeSectorsOnly>(*image), model)).value();
    for (std::int32_t first : {0, 1, 200, 500, end - 300, end - 223, end - 2}) {
      std::vector<std::uint8_t> a(222 * kRawSectorBytes, 1), b(a.size(), 2);
      const std::uint32_t count = static_cast<std::uint32_t>(std::min(222, end - first));
      EXPECT_EQ(inPlace->ReadSectors(first, count, a), copied->ReadSectors(first, count, b)) << first;
      EXPECT_TRUE(std::equal(a.begin(), a.begin() + count * kRawSectorBytes, b.begin())) << seed << " " << first;
    }
  }
}

TEST_F(LibcdioDiscTest, ABinThatShrinksAfterOpeningFailsReadsOfWhatIsGone) {
  // libcdio reads a shortened file as silence; what the file no longer holds is a read fault.
  // The sheet named after its BIN, and another sheet of the same BIN (read through a staged copy).
  test_disc::WriteImage(kPlan, (dir_ / "disc.cue").string());
  std::ofstream(dir_ / "other.cue") << "FILE \"disc.bin\" BINARY\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n";
  for (const char* sheet : {"disc.cue", "other.cue"}) {
    std::unique_ptr<Disc> disc = Open(dir_ / sheet);
    ASSERT_TRUE(disc);
    ExpectReadsMatch(*disc, kPlan, {{0, 4}, {800, 4}});
    fs::resize_file(dir_ / "disc.bin", 600 * kRawSectorBytes + 1000);
    ExpectReadsMatch(*disc, kPlan, {{596, 4}});
    std::vector<std::uint8_t> buf(4 * kRawSectorBytes);
    for (const std::int32_t first : {597, 600, 800})
      EXPECT_EQ(disc->ReadSectors(first, 4, buf), DriveError::kReadFault) << sheet << " " << first;
    test_disc::WriteImage(kPlan, (dir_ / "disc.cue").string());  // whole again for the next sheet
  }
}

TEST_F(LibcdioDiscTest, ImagesOpenFromAnyFolderAndFindDataBesideTheSheet) {
  test_disc::WriteImage(kPlan, (dir_ / "sheet.cue").string(), "data.bin");
  fs::create_directory(dir_ / "sub");
  fs::current_path(dir_ / "sub");
  // A temporary folder of this test's own, so that other tests' staging cannot show up in it.
  const char* tmpBefore = std::getenv("TMPDIR");
  const std::string savedTmp = tmpBefore ? tmpBefore : "";
  fs::create_directory(dir_ / "tmp");
  setenv("TMPDIR", (dir_ / "tmp").c_str(), 1);
  std::unique_ptr<Disc> disc = Open("../sheet.cue");
  if (tmpBefore) setenv("TMPDIR", savedTmp.c_str(), 1);
  else unsetenv("TMPDIR");
  ASSERT_TRUE(disc);
  ExpectReadsMatch(*disc, kPlan, {{0, 5}, {800, 150}});
  // The staged copy libcdio read it through is gone already.
  EXPECT_TRUE(fs::is_empty(dir_ / "tmp"));

  // A cdrdao TOC naming the same data relative to itself (a BIN's samples are little-endian: SWAP,
  // as cdrdao takes raw files for big-endian).
  std::ofstream(dir_ / "disc.toc") << "CD_DA\nCATALOG \"0761234567890\"\nTRACK AUDIO\n"
                                      "FILE \"data.bin\" SWAP 0 // the whole file\n";
  std::unique_ptr<Disc> toc = Open("../disc.toc");
  ASSERT_TRUE(toc);
  TableOfContents t;
  ASSERT_EQ(toc->ReadToc(t), DriveStatus::Ok());
  EXPECT_EQ(t.tracks.at(0).start, 0);
  EXPECT_EQ(t.leadOut, test_disc::LayoutOf(kPlan).leadOut);
  EXPECT_EQ(toc->MediaCatalogNumber(), "0761234567890");
  ExpectReadsMatch(*toc, kPlan, {{0, 3}, {1030, 5}});
}

TEST_F(LibcdioDiscTest, UnusableImagesAreRefusedWithOneLineReasons) {
  test_disc::WriteImage(kPlan, (dir_ / "nobin.cue").string());
  fs::remove(dir_ / "nobin.bin");
  test_disc::WriteImage(kPlan, (dir_ / "good.cue").string());
  std::ofstream(dir_ / "wave.cue") << "FILE \"good.bin\" WAVE\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n";
  std::ofstream(dir_ / "two.cue") << "FILE \"good.bin\" BINARY\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n"
                                     "FILE \"other.bin\" BINARY\n  TRACK 02 AUDIO\n    INDEX 01 00:00:00\n";
  std::ofstream(dir_ / "nofile.cue") << "TRACK 01 AUDIO\n";
  {
    std::ofstream many(dir_ / "many.cue");
    many << "FILE \"good.bin\" BINARY\n";
    for (int t = 0; t < 100; ++t) many << "  TRACK " << (t % 9 + 1) << " AUDIO\n    INDEX 01 00:00:00\n";
  }
  std::ofstream(dir_ / "long.cue") << "FILE \"good.bin\" BINARY\nREM " << std::string(4100, 'x')
                                   << "TRACK 70 AUDIO\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n";
  std::ofstream(dir_ / "missing.toc") << "TRACK AUDIO\nFILE \"gone.bin\" 0\n";
  std::ofstream(dir_ / "disc.iso") << "data";
  std::ofstream(dir_ / "lonely.bin") << "data";

  const struct Case {
    const char* name;
    const char* cause;
  } cases[] = {
      {"absent.cue", "No such file"},   {"nobin.cue", "does not exist"}, {"wave.cue", "WAVE"},
      {"two.cue", "second data file"},  {"nofile.cue", "no FILE line"},  {"missing.toc", "gone.bin"},
      {"disc.iso", "not a disc image"}, {"lonely.bin", "cue sheet"},   {"long.cue", "longer than 4095"},
      {"many.cue", "line 200 starts a track beyond the 99"},
  };
  for (const Case& c : cases) {
    const platform::Result<std::unique_ptr<Disc>> refused = OpenDiscPath((dir_ / c.name).string());
    ASSERT_FALSE(refused.ok()) << c.name;
    EXPECT_NE(refused.error().find(c.cause), std::string::npos) << c.name << ": " << refused.error();
    EXPECT_EQ(refused.error().find('\n'), std::string::npos) << refused.error();
  }
}

// libcdio 2.1 misplaces a track length (before its track table when the first track number is
// above the number of tracks) unless a sheet's tracks are numbered from 1; such sheets are handed
// over renumbered, and the disc keeps the sheet's own numbers.
TEST_F(LibcdioDiscTest, SheetsStartingAboveTrackOneKeepTheirNumbers) {
  test_disc::WriteImage(kPlan, (dir_ / "good.cue").string());
  const struct Case {
    const char* sheet;
    int first;
    std::vector<std::int32_t> starts;
  } cases[] = {
      {"  TRACK 99 AUDIO\n    INDEX 01 00:00:00\n", 99, {0}},
      {"  TRACK 70y AUDIO\n    INDEX 01 00:00:00\n  TRACK 71 AUDIO\n    INDEX 01 00:05:00\n", 70, {0, 375}},
      {"  TRACK 03 AUDIO\n    INDEX 01 00:00:00\n  TRACK 04 AUDIO\n    INDEX 01 00:05:00\n"
       "  TRACK 05 AUDIO\n    INDEX 01 00:08:00\n", 3, {0, 375, 600}},
      {"  TRACK 04 AUDIO\n    INDEX 01 00:00:00\n  TRACK 02 AUDIO\n    INDEX 01 00:05:00\n", 4, {0, 375}},
      {"  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n", 1, {0}},
  };
  for (const Case& c : cases) {
    std::ofstream(dir_ / "sheet.cue", std::ios::trunc) << "FILE \"good.bin\" BINARY\n" << c.sheet;
    std::unique_ptr<Disc> disc = Open(dir_ / "sheet.cue");
    ASSERT_TRUE(disc) << c.sheet;
    TableOfContents toc;
    ASSERT_EQ(disc->ReadToc(toc), DriveStatus::Ok());
    EXPECT_EQ(toc.firstTrack, c.first) << c.sheet;
    EXPECT_EQ(toc.lastTrack, c.first + static_cast<int>(c.starts.size()) - 1) << c.sheet;
    ASSERT_EQ(toc.tracks.size(), c.starts.size()) << c.sheet;
    for (std::size_t t = 0; t < c.starts.size(); ++t) {
      EXPECT_EQ(toc.tracks[t].number, c.first + static_cast<int>(t)) << c.sheet;
      EXPECT_EQ(toc.tracks[t].start, c.starts[t]) << c.sheet;
    }
    EXPECT_EQ(toc.leadOut, test_disc::LayoutOf(kPlan).leadOut) << c.sheet;
    ExpectReadsMatch(*disc, kPlan, {{0, 2}});
  }
}

TEST_F(LibcdioDiscTest, PublicImagesWithOddNamesOpen) {
  const char* data = SONDRIFT_TESTDATA;
  if (!data || !fs::is_directory(fs::path(data) / "libcdio")) GTEST_SKIP() << "no test data folder";
  fs::current_path(dir_.path());
  // cdda.cue names CDDA.BIN, p1.cue names BOING.BIN: found in another case, and by the sheet's name.
  for (const char* sheet : {"cdda.cue", "p1.cue"}) {
    std::unique_ptr<Disc> disc = Open(fs::path(data) / "libcdio" / sheet);
    ASSERT_TRUE(disc);
    std::vector<std::uint8_t> a(kRawSectorBytes);
    EXPECT_EQ(disc->ReadSectors(301, 1, a), DriveStatus::Ok()) << sheet;
  }
}

// Every byte of the public image's chunk list, changed three ways: the image opens (and its
// tracks read) or is refused with one line; libcdio never sees what it cannot read safely.
TEST(NrgCheck, EveryOneByteChangeOfAPublicImageOpensOrIsRefused) {
  const fs::path p1 = fs::path(SONDRIFT_TESTDATA) / "libcdio" / "p1.nrg";
  if (!fs::exists(p1)) GTEST_SKIP() << "no test data folder";
  const sondrift_tests::ScratchFolder scratch("sondrift-nrg");
  const fs::path copy = scratch / "p1.img";
  fs::copy_file(p1, copy);
  fs::permissions(copy, fs::perms::owner_read | fs::perms::owner_write);  // the data folder's are read-only
  const std::uint64_t size = fs::file_size(copy);
  const std::uint64_t listAt = 0x1038c0;
  const int fd = open(copy.c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  int opened = 0, refused = 0;
  for (std::uint64_t at = listAt; at < size; ++at) {
    std::uint8_t original = 0;
    ASSERT_EQ(pread(fd, &original, 1, static_cast<off_t>(at)), 1);
    for (const std::uint8_t value : {std::uint8_t{0}, std::uint8_t{0xff}, static_cast<std::uint8_t>(original ^ 1)}) {
      if (value == original) continue;
      ASSERT_EQ(pwrite(fd, &value, 1, static_cast<off_t>(at)), 1);
      const platform::Result<std::unique_ptr<Disc>> disc = OpenDiscPath(copy.string());
      if (disc.ok()) {
        ++opened;
        TableOfContents toc;
        ASSERT_TRUE((*disc)->ReadToc(toc).ok()) << at;
        std::vector<std::uint8_t> sector(kRawSectorBytes);
        for (const TrackInfo& t : toc.tracks) (void)(*disc)->ReadSectors(t.start, 1, sector);
      } else {
        ++refused;
        EXPECT_EQ(disc.error().find('\n'), std::string::npos) << at;
      }
    }
    ASSERT_EQ(pwrite(fd, &original, 1, static_cast<off_t>(at)), 1);
  }
  close(fd);
  EXPECT_GT(opened, 0);
  EXPECT_GT(refused, 0);
}

}  // namespace
}  // namespace disc
