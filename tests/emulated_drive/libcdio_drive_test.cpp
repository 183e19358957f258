// The platform's libcdio drive in this process, on the emulated drive (the test re-runs itself
// with the emulator preloaded): the device parameters the drive's state gives, PLAY AUDIO on the
// drive, a disc changed under it, a drive's read offset, errors and transfer limits.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/cdrom/libcdio_drive.h"
#include "tests/test_disc.h"

namespace {

namespace fs = std::filesystem;
using cdrom::DriveError;
using cdrom::DriveStatus;

test_disc::DiscPlan PlanA() {
  test_disc::DiscPlan p;
  p.tracks = {{3000, 150}, {2000, 75}, {1500, 0}};  // starts 150, 3225, 5225; lead-out 6725
  p.catalog = "0761234567890";
  return p;
}

test_disc::DiscPlan PlanB() {
  test_disc::DiscPlan p;
  p.tracks = {{1200, 0}, {800, 0}};  // starts 0, 1200; lead-out 2000
  p.seed = 9;
  return p;
}

std::vector<std::uint8_t> Stream(const test_disc::DiscPlan& plan, std::int32_t first, std::uint32_t count) {
  std::vector<std::uint8_t> bytes(count * test_disc::kSectorBytes);
  test_disc::FillSectors(plan, first, count, bytes);
  return bytes;
}

class LibcdioDriveTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/sondrift-libcdio-drive-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
    test_disc::WriteImage(PlanA(), (dir_ / "a.cue").string());
    test_disc::WriteImage(PlanB(), (dir_ / "b.cue").string());
  }
  void TearDown() override {
    unsetenv("EMULATED_DRIVE");
    if (!dir_.empty()) fs::remove_all(dir_);
  }

  std::string Node() const { return (dir_ / "sr0").string(); }
  // Sets the emulated drive up; `knobs` as EMULATED_DRIVE takes them, the node and log added.
  void SetDrive(const std::string& knobs) const {
    const std::string value = knobs + ",node=" + Node() + ",log=" + (dir_ / "drive.log").string();
    setenv("EMULATED_DRIVE", value.c_str(), 1);
  }
  std::string Image(const char* name) const { return "image=" + (dir_ / name).string(); }
  std::unique_ptr<cdrom::Disc> Open() const {
    cdrom::Result<std::unique_ptr<cdrom::Disc>> drive = cdrom::OpenLibcdioDrive(Node());
    EXPECT_TRUE(drive.ok()) << (drive.ok() ? "" : drive.error());
    return drive.ok() ? std::move(drive).value() : nullptr;
  }
  std::string LogText() const {
    std::ifstream in(dir_ / "drive.log");
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }

  fs::path dir_;
};

TEST_F(LibcdioDriveTest, DeviceParametersFollowTheDrivesState) {
  // Raw reading, audio play and both addressing modes from the drive's capabilities; the door and
  // the disc from its media state.
  struct Case {
    const char* what;
    std::string knobs;
    std::uint32_t parameters;
  };
  for (const Case& c : {Case{"a disc, tray closed", Image("a.cue"), 0x0214},
                        Case{"no disc, tray closed", "nodisc", 0x0A14},
                        Case{"tray open", Image("a.cue") + ",tray=open", 0x0A15}}) {
    SetDrive(c.knobs);
    std::unique_ptr<cdrom::Disc> drive = Open();
    ASSERT_TRUE(drive) << c.what;
    EXPECT_EQ(drive->DeviceParameters(), c.parameters) << c.what;
  }
}

TEST_F(LibcdioDriveTest, PlayAudioReachesTheDrive) {
  SetDrive(Image("a.cue"));
  std::unique_ptr<cdrom::Disc> drive = Open();
  ASSERT_TRUE(drive);
  EXPECT_EQ(drive->PlayAudio(3225, 2000), DriveStatus::Ok());  // track 2, 00:45:00 to 01:11:50
  EXPECT_NE(LogText().find("PLAY AUDIO MSF 00:45:00 01:11:50: good\nioctl CDROMPLAYMSF\n"), std::string::npos)
      << LogText();
  // Outside the disc nothing is sent; with the tray open the drive is not ready.
  EXPECT_EQ(drive->PlayAudio(6000, 1000), DriveStatus(DriveError::kSectorNotFound));
  SetDrive(Image("a.cue") + ",tray=open");
  EXPECT_EQ(drive->PlayAudio(3225, 2000), DriveStatus(DriveError::kNotReady));
  std::size_t plays = 0;
  for (std::size_t at = 0; (at = LogText().find("PLAY AUDIO MSF", at)) != std::string::npos; ++at) ++plays;
  EXPECT_EQ(plays, 1u);
}

TEST_F(LibcdioDriveTest, ADiscChangedUnderTheDriveFailsReadsUntilItsTocIsRead) {
  SetDrive(Image("a.cue"));
  std::unique_ptr<cdrom::Disc> drive = Open();
  ASSERT_TRUE(drive);
  cdrom::TableOfContents toc;
  ASSERT_EQ(drive->ReadToc(toc), DriveStatus::Ok());
  EXPECT_EQ(toc.leadOut, 6725);
  std::vector<std::uint8_t> out(10 * test_disc::kSectorBytes);
  ASSERT_EQ(drive->ReadSectors(1000, 10, out), DriveStatus::Ok());

  SetDrive(Image("b.cue"));  // another disc
  EXPECT_EQ(drive->ReadSectors(1000, 10, out), DriveStatus(DriveError::kInvalidDiskChange));
  EXPECT_EQ(drive->ReadSectors(1000, 10, out), DriveStatus(DriveError::kInvalidDiskChange));
  ASSERT_EQ(drive->ReadToc(toc), DriveStatus::Ok());
  EXPECT_EQ(toc.leadOut, 2000);
  ASSERT_EQ(toc.tracks.size(), 2u);
  EXPECT_EQ(toc.tracks[1].start, 1200);
  ASSERT_EQ(drive->ReadSectors(1000, 10, out), DriveStatus::Ok());
  EXPECT_TRUE(out == Stream(PlanB(), 1000, 10));

  SetDrive("nodisc");  // taken out
  EXPECT_EQ(drive->ReadSectors(1000, 10, out), DriveStatus(DriveError::kNotReady));
  EXPECT_EQ(drive->ReadToc(toc), DriveStatus(DriveError::kNotReady));
  EXPECT_EQ(drive->MediaCatalogNumber(), "");
}

TEST_F(LibcdioDriveTest, ReadsComeAsTheDriveDeliversThem) {
  // Exact reads of any length (split to the drive's 25 or to a bridge's 16 a command), a drive's
  // read offset in samples, and sense data worded through the device error table.
  struct Case {
    const char* what;
    std::string knobs;
    std::int32_t first;
    std::uint32_t count;
    DriveStatus status;
    std::int64_t shiftBytes;  // where the data starts, from the asked sector's first byte
  };
  for (const Case& c : {
           Case{"one sector", "", 150, 1, DriveStatus::Ok(), 0},
           Case{"222 sectors", "", 3000, 222, DriveStatus::Ok(), 0},
           Case{"222 sectors, 16 a command", ",max=16", 3000, 222, DriveStatus::Ok(), 0},
           Case{"222 sectors, 1 a command", ",max=1", 3000, 222, DriveStatus::Ok(), 0},
           Case{"a read offset of +30 samples", ",offset=30", 3000, 30, DriveStatus::Ok(), 120},
           Case{"a read offset of -667 samples", ",offset=-667", 3000, 30, DriveStatus::Ok(), -2668},
           Case{"a medium error", ",error=3100", 3000, 222, DriveStatus(DriveError::kReadFault), 0},
           Case{"a medium error, 16 a command", ",max=16,error=3220-3221", 3000, 222,
                DriveStatus(DriveError::kReadFault), 0},
           Case{"past the lead-out", "", 6700, 26, DriveStatus(DriveError::kSectorNotFound), 0},
       }) {
    SetDrive(Image("a.cue") + c.knobs);
    std::unique_ptr<cdrom::Disc> drive = Open();
    ASSERT_TRUE(drive) << c.what;
    std::vector<std::uint8_t> out(c.count * test_disc::kSectorBytes);
    EXPECT_EQ(drive->ReadSectors(c.first, c.count, out), c.status) << c.what;
    if (!c.status.ok()) continue;
    // The stream from the shifted byte: the sectors around it, cut.
    std::vector<std::uint8_t> around = Stream(PlanA(), c.first - 2, c.count + 4);
    const std::size_t from = static_cast<std::size_t>(2 * test_disc::kSectorBytes + c.shiftBytes);
    EXPECT_TRUE(std::equal(out.begin(), out.end(), around.begin() + static_cast<std::ptrdiff_t>(from))) << c.what;
  }
}

}  // namespace

// Runs the tests with the emulated drive preloaded: this process starts itself again with it.
int main(int argc, char** argv) {
  if (!std::getenv("EMULATED_DRIVE_PRELOADED")) {
    setenv("EMULATED_DRIVE_PRELOADED", "1", 1);
    setenv("LD_PRELOAD", EMULATED_DRIVE_LIBRARY, 1);
    const char* asan = std::getenv("ASAN_OPTIONS");
    const std::string options = std::string(asan ? asan : "") + ":verify_asan_link_order=0";
    setenv("ASAN_OPTIONS", options.c_str(), 1);
    execv("/proc/self/exe", argv);
    std::perror("execv /proc/self/exe");
    return 1;
  }
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
