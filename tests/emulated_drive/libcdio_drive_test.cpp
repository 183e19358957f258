// The platform's libcdio drive in this process, on the emulated drive (the test re-runs itself
// with the emulator preloaded): the device parameters the drive's state gives, PLAY AUDIO on the
// drive, a disc changed under it, a drive's read offset, errors and transfer limits; and the
// sense data the emulated drive itself gives for packet commands.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/cdrom.h>
#include <scsi/sg.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/disc/libcdio/drive.h"
#include "tests/support/file_bytes.h"
#include "tests/support/scratch_folder.h"
#include "tests/test_disc.h"

namespace {

namespace fs = std::filesystem;
using disc::DriveError;
using disc::DriveStatus;
using sondrift_tests::FileBytes;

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
    test_disc::WriteImage(PlanA(), (dir_ / "a.cue").string());
    test_disc::WriteImage(PlanB(), (dir_ / "b.cue").string());
  }
  void TearDown() override {
    unsetenv("EMULATED_DRIVE");
  }

  std::string Node() const { return (dir_ / "sr0").string(); }
  // Sets the emulated drive up; `knobs` as EMULATED_DRIVE takes them, the node and log added.
  void SetDrive(const std::string& knobs) const {
    const std::string value = knobs + ",node=" + Node() + ",log=" + (dir_ / "drive.log").string();
    setenv("EMULATED_DRIVE", value.c_str(), 1);
  }
  std::string Image(const char* name) const { return "image=" + (dir_ / name).string(); }
  std::unique_ptr<disc::Disc> Open() const {
    platform::Result<std::unique_ptr<disc::Disc>> drive = disc::OpenLibcdioDrive(Node());
    EXPECT_TRUE(drive.ok()) << (drive.ok() ? "" : drive.error());
    return drive.ok() ? std::move(drive).value() : nullptr;
  }
  std::string LogText() const { return FileBytes(dir_ / "drive.log"); }

  const sondrift_tests::ScratchFolder dir_{"sondrift-libcdio-drive"};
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
    std::unique_ptr<disc::Disc> drive = Open();
    ASSERT_TRUE(drive) << c.what;
    EXPECT_EQ(drive->DeviceParameters(), c.parameters) << c.what;
  }
}

TEST_F(LibcdioDriveTest, PlayAudioReachesTheDrive) {
  SetDrive(Image("a.cue"));
  std::unique_ptr<disc::Disc> drive = Open();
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
  // Told by the kernel's media-changed report, or by the drive alone (its unit attention) when it
  // cannot report changes to the kernel.
  for (const std::string reports : {"", ",nochangecheck"}) {
    const std::string what = reports.empty() ? "reported changes" : "unreported changes";
    SetDrive(Image("a.cue") + reports);
    std::unique_ptr<disc::Disc> drive = Open();
    ASSERT_TRUE(drive) << what;
    disc::TableOfContents toc;
    ASSERT_EQ(drive->ReadToc(toc), DriveStatus::Ok()) << what;
    EXPECT_EQ(toc.leadOut, 6725) << what;
    std::vector<std::uint8_t> out(10 * test_disc::kSectorBytes);
    ASSERT_EQ(drive->ReadSectors(1000, 10, out), DriveStatus::Ok()) << what;
    ASSERT_EQ(drive->ReadSectors(1000, 10, out), DriveStatus::Ok()) << what;

    SetDrive(Image("b.cue") + reports);  // another disc
    EXPECT_EQ(drive->ReadSectors(1000, 10, out), DriveStatus(DriveError::kInvalidDiskChange)) << what;
    EXPECT_EQ(drive->ReadSectors(1000, 10, out), DriveStatus(DriveError::kInvalidDiskChange)) << what;
    ASSERT_EQ(drive->ReadToc(toc), DriveStatus::Ok()) << what;
    EXPECT_EQ(toc.leadOut, 2000) << what;
    ASSERT_EQ(toc.tracks.size(), 2u) << what;
    EXPECT_EQ(toc.tracks[1].start, 1200) << what;
    ASSERT_EQ(drive->ReadSectors(1000, 10, out), DriveStatus::Ok()) << what;
    EXPECT_TRUE(out == Stream(PlanB(), 1000, 10)) << what;

    SetDrive("nodisc" + reports);  // taken out
    EXPECT_EQ(drive->ReadSectors(1000, 10, out), DriveStatus(DriveError::kNotReady)) << what;
    EXPECT_EQ(drive->ReadToc(toc), DriveStatus(DriveError::kNotReady)) << what;
    EXPECT_EQ(drive->MediaCatalogNumber(), "") << what;
  }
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
    std::unique_ptr<disc::Disc> drive = Open();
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

TEST_F(LibcdioDriveTest, PacketCommandsFailWithTheSenseDataADriveGives) {
  // The two ways a program sends MMC commands, CDROM_SEND_PACKET and SG_IO: a good INQUIRY, a
  // medium error with its sense (key 3, 11h, the failing sector), a transfer the host refuses.
  SetDrive(Image("a.cue") + ",error=1000-1002,max=16");
  const int fd = open(Node().c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(fd, 0);
  struct stat st;
  ASSERT_EQ(fstat(fd, &st), 0);
  EXPECT_TRUE(S_ISBLK(st.st_mode));
  auto readCd = [](std::int32_t lba, std::uint8_t count) {
    return std::array<std::uint8_t, 12>{0xBE, 0x04, static_cast<std::uint8_t>(lba >> 24), static_cast<std::uint8_t>(lba >> 16),
                                        static_cast<std::uint8_t>(lba >> 8), static_cast<std::uint8_t>(lba), 0, 0, count,
                                        0x10, 0, 0};
  };
  struct Case {
    const char* what;
    std::array<std::uint8_t, 12> cdb;
    unsigned length;
    int result, error;  // of the ioctl
    std::uint8_t key, asc;
    std::uint32_t information;
  };
  for (const Case& c : {Case{"INQUIRY", {0x12, 0, 0, 0, 36, 0}, 36, 0, 0, 0, 0, 0},
                        Case{"READ CD into the error", readCd(998, 4), 4 * 2352, -1, EIO, 3, 0x11, 1000},
                        Case{"READ CD of 17 sectors", readCd(0, 17), 17 * 2352, -1, EINVAL, 0, 0, 0},
                        Case{"READ CD off the disc", readCd(6720, 10), 10 * 2352, -1, EIO, 5, 0x21, 0}}) {
    std::vector<std::uint8_t> data(c.length);
    std::uint8_t sense[64] = {};
    cdrom_generic_command cgc{};
    std::copy(c.cdb.begin(), c.cdb.end(), cgc.cmd);
    cgc.buffer = data.data();
    cgc.buflen = c.length;
    cgc.sense = reinterpret_cast<request_sense*>(sense);
    cgc.data_direction = CGC_DATA_READ;
    errno = 0;
    EXPECT_EQ(ioctl(fd, CDROM_SEND_PACKET, &cgc), c.result) << c.what;
    EXPECT_EQ(errno, c.result < 0 ? c.error : 0) << c.what;
    EXPECT_EQ(sense[2] & 0x0F, c.key) << c.what;
    EXPECT_EQ(sense[12], c.asc) << c.what;
    if (c.information) {
      EXPECT_EQ(sense[3] << 24 | sense[4] << 16 | sense[5] << 8 | sense[6], static_cast<int>(c.information)) << c.what;
    }
    if (c.result == 0) {
      EXPECT_EQ(std::string(reinterpret_cast<char*>(&data[8]), 8), "EMULATED") << c.what;
    }

    std::uint8_t sgSense[32] = {};
    sg_io_hdr io{};
    io.interface_id = 'S';
    io.dxfer_direction = SG_DXFER_FROM_DEV;
    io.cmd_len = 12;
    io.cmdp = const_cast<std::uint8_t*>(c.cdb.data());
    io.dxferp = data.data();
    io.dxfer_len = c.length;
    io.sbp = sgSense;
    io.mx_sb_len = sizeof sgSense;
    const bool refused = c.error == EINVAL;
    EXPECT_EQ(ioctl(fd, SG_IO, &io), refused ? -1 : 0) << c.what;  // SG_IO reports a CHECK CONDITION in its header
    if (refused) continue;
    EXPECT_EQ(io.status, c.key ? 0x02 : 0x00) << c.what;
    EXPECT_EQ(io.sb_len_wr, c.key ? 18 : 0) << c.what;
    EXPECT_EQ(sgSense[2] & 0x0F, c.key) << c.what;
    EXPECT_EQ(sgSense[12], c.asc) << c.what;
  }
  EXPECT_EQ(close(fd), 0);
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
