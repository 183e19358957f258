// The platform's libcdio drive in this process, on the emulated drive (the test re-runs itself
// with the emulator preloaded): the device parameters the drive's state gives, PLAY AUDIO on the
// drive, a disc changed under it, a drive's read offset, errors and transfer limits; and what the
// emulated drive itself answers to a program's own ioctls: the sense data of packet commands, the
// SCSI generic ioctls, and READ CD's sub-channel and C2 data.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/cdrom.h>
#include <scsi/sg.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <span>
#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <sstream>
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
    EXPECT_TRUE(out == test_disc::SectorBytes(PlanB(), 1000, 10)) << what;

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
           Case{"a read offset of +30 samples", ",offset=30", 3000, 30, DriveStatus::Ok(), -120},
           Case{"a read offset of -667 samples", ",offset=-667", 3000, 30, DriveStatus::Ok(), 2668},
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
    std::vector<std::uint8_t> around = test_disc::SectorBytes(PlanA(), c.first - 2, c.count + 4);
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

// An SG_IO command as a program sends it: the ioctl's result and errno, and the header after it.
struct SgResult {
  int result = 0;
  int error = 0;
  sg_io_hdr io{};
  std::uint8_t sense[32] = {};
};

SgResult SendSg(int fd, std::vector<std::uint8_t> cdb, std::span<std::uint8_t> data) {
  SgResult r;
  r.io.interface_id = 'S';
  r.io.dxfer_direction = data.empty() ? SG_DXFER_NONE : SG_DXFER_FROM_DEV;
  r.io.cmd_len = static_cast<unsigned char>(cdb.size());
  r.io.cmdp = cdb.data();
  r.io.dxferp = data.data();
  r.io.dxfer_len = static_cast<unsigned>(data.size());
  r.io.sbp = r.sense;
  r.io.mx_sb_len = sizeof r.sense;
  errno = 0;
  r.result = ioctl(fd, SG_IO, &r.io);
  r.error = errno;
  r.io.cmdp = nullptr;
  return r;
}

std::vector<std::uint8_t> ReadCdCdb(std::int32_t lba, std::uint32_t count, std::uint8_t byte9, std::uint8_t byte10) {
  return {0xBE, 0x00, static_cast<std::uint8_t>(lba >> 24), static_cast<std::uint8_t>(lba >> 16),
          static_cast<std::uint8_t>(lba >> 8), static_cast<std::uint8_t>(lba), static_cast<std::uint8_t>(count >> 16),
          static_cast<std::uint8_t>(count >> 8), static_cast<std::uint8_t>(count), byte9, byte10, 0};
}

int Ioctl(int fd, unsigned long request, int value, int& out) {
  out = value;
  errno = 0;
  return ioctl(fd, request, &out);
}

TEST_F(LibcdioDriveTest, TheScsiGenericIoctlsAnswerAsAnSrDeviceDoes) {
  // A program's set-up of the sg interface (cdrdao's and icedax's): the version, a timeout it
  // reads back, a reserved buffer clamped to the host's transfer limit, an emulated host.
  struct Case {
    const char* what;
    std::string knobs;
    int asked;     // SG_SET_RESERVED_SIZE
    int reserved;  // SG_GET_RESERVED_SIZE after it
    int limit;     // the host's transfer limit
  };
  for (const Case& c : {Case{"64 KiB", "", 65536, 65536, 1280 << 10},
                        Case{"past the kernel's 1280 KiB", "", 4 << 20, 1280 << 10, 1280 << 10},
                        Case{"past a bridge's 16 sectors", ",max=16", 65536, 16 * 2352, 16 * 2352}}) {
    SetDrive(Image("a.cue") + c.knobs);
    const int fd = open(Node().c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(fd, 0) << c.what;
    int value = 0;
    EXPECT_EQ(Ioctl(fd, SG_GET_VERSION_NUM, 0, value), 0) << c.what;
    EXPECT_GE(value, 30000) << c.what;
    EXPECT_EQ(Ioctl(fd, SG_SET_TIMEOUT, 3050, value), 0) << c.what;
    EXPECT_EQ(ioctl(fd, SG_GET_TIMEOUT, nullptr), 3050) << c.what;  // the timeout is the result
    EXPECT_EQ(Ioctl(fd, SG_SET_RESERVED_SIZE, c.asked, value), 0) << c.what;
    EXPECT_EQ(Ioctl(fd, SG_GET_RESERVED_SIZE, 0, value), 0) << c.what;
    EXPECT_EQ(value, c.reserved) << c.what;
    EXPECT_EQ(Ioctl(fd, SG_SET_RESERVED_SIZE, -1, value), -1) << c.what;
    EXPECT_EQ(errno, EINVAL) << c.what;
    EXPECT_EQ(Ioctl(fd, SG_EMULATED_HOST, 0, value), 0) << c.what;
    EXPECT_EQ(value, 1) << c.what;

    // SG_IO: the residual count of a short reply; a header the kernel refuses.
    std::vector<std::uint8_t> inquiry(96);
    SgResult r = SendSg(fd, {0x12, 0, 0, 0, 96, 0}, inquiry);
    EXPECT_EQ(r.result, 0) << c.what;
    EXPECT_EQ(r.io.resid, 60) << c.what;
    EXPECT_EQ(r.io.info & SG_INFO_OK_MASK, SG_INFO_OK) << c.what;
    std::vector<std::uint8_t> big(static_cast<std::size_t>(c.limit) + 2352);
    r = SendSg(fd, ReadCdCdb(1000, static_cast<std::uint32_t>(big.size() / 2352), 0x10, 0), big);
    EXPECT_EQ(r.result, -1) << c.what;
    EXPECT_EQ(r.error, EIO) << c.what << ": a transfer past the host's limit";
    sg_io_hdr bad{};
    bad.interface_id = 'Q';
    errno = 0;
    EXPECT_EQ(ioctl(fd, SG_IO, &bad), -1) << c.what;
    EXPECT_EQ(errno, EINVAL) << c.what;
    close(fd);
  }
}

TEST_F(LibcdioDriveTest, ModeSenseGivesTheErrorRecoveryAndCapabilitiesPages) {
  SetDrive(Image("a.cue"));
  const int fd = open(Node().c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(fd, 0);
  struct Case {
    std::uint8_t page;
    std::vector<std::uint8_t> pages;  // the codes of the pages in the reply
  };
  for (const Case& c : {Case{0x01, {0x01}}, Case{0x2A, {0x2A}}, Case{0x3F, {0x01, 0x2A}}}) {
    std::vector<std::uint8_t> reply(255);
    const SgResult r = SendSg(fd, {0x5A, 0x08, c.page, 0, 0, 0, 0, 0, 255, 0}, reply);
    ASSERT_EQ(r.result, 0);
    ASSERT_EQ(r.io.status, 0) << int(c.page);
    std::vector<std::uint8_t> pages;
    const std::size_t end = 2 + (reply[0] << 8 | reply[1]);
    for (std::size_t at = 8; at + 2 <= end; at += 2 + reply[at + 1]) pages.push_back(reply[at] & 0x3F);
    EXPECT_EQ(pages, c.pages) << int(c.page);
    if (c.page == 0x01) {
      EXPECT_EQ(reply[9], 10);  // the page's length
    }
  }
  close(fd);
}

// The Q frame's BCD fields as numbers.
int FromBcd(std::uint8_t b) { return (b >> 4) * 10 + (b & 0x0F); }

std::uint16_t Crc16(const std::uint8_t* bytes, std::size_t n) {
  std::uint16_t crc = 0;
  for (std::size_t i = 0; i < n; ++i) {
    crc ^= static_cast<std::uint16_t>(bytes[i] << 8);
    for (int bit = 0; bit < 8; ++bit) crc = static_cast<std::uint16_t>(crc & 0x8000 ? (crc << 1) ^ 0x1021 : crc << 1);
  }
  return crc;
}

TEST_F(LibcdioDriveTest, ReadCdGivesTheSubChannelsAndC2PointersAskedFor) {
  // PlanA with ISRCs on tracks 1 and 3: every sector's formatted Q frame carries a good CRC; its
  // position frames name the track and index (0 in a pregap, counting down to INDEX 01), the
  // time in the track and on the disc; one frame in a hundred the catalog, one the track's ISRC.
  // Raw P-W carries the same Q bits and P in the pregaps; R-W is empty; C2 pointers are zeros.
  {
    std::string sheet = test_disc::CueSheet(PlanA(), "a.bin");
    for (const auto& [track, isrc] : {std::pair{"TRACK 01 AUDIO\n", "GBAYE0000351"}, {"TRACK 03 AUDIO\n", "USRC17607839"}}) {
      const std::size_t at = sheet.find(track) + std::strlen(track);
      sheet.insert(at, std::string("    ISRC ") + isrc + "\n");
    }
    std::ofstream(dir_ / "isrc.cue") << sheet;
  }
  SetDrive(Image("isrc.cue"));
  const int fd = open(Node().c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(fd, 0);
  const test_disc::Layout layout = test_disc::LayoutOf(PlanA());
  const char* isrcs[] = {"GBAYE0000351", "", "USRC17607839"};
  int catalogs = 0, isrcFrames = 0;
  constexpr std::uint32_t kChunk = 20;
  for (std::int32_t first = 0; first < layout.leadOut; first += kChunk) {
    const std::uint32_t n = std::min<std::uint32_t>(kChunk, static_cast<std::uint32_t>(layout.leadOut - first));
    std::vector<std::uint8_t> q(n * (2352 + 16)), pw(n * (2352 + 96)), rw(n * 96), c2(n * (2352 + 296));
    ASSERT_EQ(SendSg(fd, ReadCdCdb(first, n, 0x10, 0x02), q).io.status, 0) << first;
    ASSERT_EQ(SendSg(fd, ReadCdCdb(first, n, 0x10, 0x01), pw).io.status, 0) << first;
    ASSERT_EQ(SendSg(fd, ReadCdCdb(first, n, 0x00, 0x04), rw).io.status, 0) << first;
    ASSERT_EQ(SendSg(fd, ReadCdCdb(first, n, 0x14, 0x00), c2).io.status, 0) << first;
    const std::vector<std::uint8_t> audio = test_disc::SectorBytes(PlanA(), first, n);
    for (std::uint32_t i = 0; i < n; ++i) {
      const std::int32_t lsn = first + static_cast<std::int32_t>(i);
      const std::uint8_t* f = &q[i * 2368 + 2352];
      const std::uint8_t* raw = &pw[i * 2448 + 2352];
      ASSERT_TRUE(std::equal(&q[i * 2368], &q[i * 2368 + 2352], &audio[i * 2352])) << lsn;
      ASSERT_EQ(static_cast<std::uint16_t>(f[10] << 8 | f[11]), static_cast<std::uint16_t>(~Crc16(f, 10))) << lsn;
      std::size_t t = 0;  // the track whose pregap or body holds lsn
      while (t + 1 < layout.trackStarts.size() && lsn >= layout.pregapStarts[t + 1]) ++t;
      const bool pregap = lsn < layout.trackStarts[t];
      const int adr = f[0] & 0x0F;
      if (adr == 1) {
        ASSERT_EQ(FromBcd(f[1]), static_cast<int>(t + 1)) << lsn;
        ASSERT_EQ(FromBcd(f[2]), pregap ? 0 : 1) << lsn;
        const int relative = (FromBcd(f[3]) * 60 + FromBcd(f[4])) * 75 + FromBcd(f[5]);
        ASSERT_EQ(relative, std::abs(lsn - layout.trackStarts[t])) << lsn;
        ASSERT_EQ((FromBcd(f[7]) * 60 + FromBcd(f[8])) * 75 + FromBcd(f[9]), lsn + 150) << lsn;
      } else if (adr == 2) {
        ++catalogs;
        std::string digits;
        for (int d = 0; d < 13; ++d) digits += static_cast<char>('0' + ((f[1 + d / 2] >> (d % 2 ? 0 : 4)) & 0x0F));
        ASSERT_EQ(digits, "0761234567890") << lsn;
      } else {
        ASSERT_EQ(adr, 3) << lsn;
        ++isrcFrames;
        ASSERT_FALSE(pregap) << lsn;
        const std::uint32_t bits = static_cast<std::uint32_t>(f[1]) << 24 | f[2] << 16 | f[3] << 8 | f[4];
        std::string isrc;
        for (int c = 0; c < 5; ++c) {
          const int code = static_cast<int>(bits >> (26 - 6 * c) & 0x3F);
          isrc += static_cast<char>(code < 10 ? '0' + code : 'A' + code - 17);
        }
        for (int d = 0; d < 7; ++d) isrc += static_cast<char>('0' + ((f[5 + d / 2] >> (d % 2 ? 0 : 4)) & 0x0F));
        ASSERT_EQ(isrc, isrcs[t]) << lsn;
      }
      ASSERT_EQ(f[15], pregap ? 0x80 : 0x00) << lsn;
      for (int b = 0; b < 96; ++b) {
        ASSERT_EQ(raw[b] >> 7, pregap ? 1 : 0) << lsn << " P bit " << b;
        ASSERT_EQ(raw[b] >> 6 & 1, f[b / 8] >> (7 - b % 8) & 1) << lsn << " Q bit " << b;
        ASSERT_EQ(raw[b] & 0x3F, 0) << lsn << " R-W bit " << b;
      }
      ASSERT_TRUE(std::all_of(&rw[i * 96], &rw[i * 96 + 96], [](std::uint8_t b) { return b == 0; })) << lsn;
      ASSERT_TRUE(std::equal(&c2[i * 2648], &c2[i * 2648 + 2352], &audio[i * 2352])) << lsn;
      ASSERT_TRUE(std::all_of(&c2[i * 2648 + 2352], &c2[i * 2648 + 2648], [](std::uint8_t b) { return b == 0; })) << lsn;
    }
  }
  EXPECT_GE(catalogs, layout.leadOut / 100);
  EXPECT_GE(isrcFrames, (3000 + 1500) / 100);
  // The C2 field's reserved value is refused.
  std::vector<std::uint8_t> one(2352 + 296);
  const SgResult reserved = SendSg(fd, ReadCdCdb(200, 1, 0x16, 0x00), one);
  EXPECT_EQ(reserved.io.status, 0x02);
  EXPECT_EQ(reserved.sense[12], 0x24);
  close(fd);
}

TEST_F(LibcdioDriveTest, ADiscOfTwoSessionsAnswersAsADriveDoes) {
  // An enhanced CD: audio tracks 1 and 2 in session 1 (its lead-out at 5075), the data track 3
  // in session 2, 11,400 sectors after that lead-out, as on a pressed disc.
  test_disc::DiscPlan plan = PlanA();
  plan.tracks = {{3000, 0}, {2000, 75}, {1500, 150, true, true}};
  test_disc::WriteImage(plan, (dir_ / "enhanced.cue").string());
  SetDrive(Image("enhanced.cue"));
  constexpr std::int32_t kSessionLeadOut = 5075, kDataStart = kSessionLeadOut + 11400, kLeadOut = kDataStart + 1500;

  // The platform's drive reads both sessions from the full table of contents.
  {
    std::unique_ptr<disc::Disc> drive = Open();
    ASSERT_TRUE(drive);
    disc::TableOfContents toc;
    ASSERT_EQ(drive->ReadToc(toc), DriveStatus::Ok());
    ASSERT_EQ(toc.tracks.size(), 3u);
    EXPECT_EQ(toc.tracks[2].start, kDataStart);
    EXPECT_EQ(toc.leadOut, kLeadOut);
    EXPECT_EQ(toc.tracks[1].session, 1);
    EXPECT_EQ(toc.tracks[2].session, 2);
    EXPECT_EQ(toc.sessionLeadOuts, (std::vector<std::int32_t>{kSessionLeadOut, kLeadOut}));
    EXPECT_EQ(disc::SessionLeadOut(toc, 3075), kSessionLeadOut);
    std::vector<std::uint8_t> out(10 * test_disc::kSectorBytes);
    EXPECT_EQ(drive->ReadSectors(kSessionLeadOut - 5, 10, out), DriveStatus(DriveError::kSectorNotFound));
    ASSERT_EQ(drive->ReadSectors(kSessionLeadOut - 10, 10, out), DriveStatus::Ok());
    EXPECT_TRUE(out == test_disc::SectorBytes(plan, kSessionLeadOut - 10, 10));
  }

  const int fd = open(Node().c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(fd, 0);
  std::vector<std::uint8_t> reply(2048);
  auto toc = [&](std::uint8_t format, std::uint8_t session) {
    std::fill(reply.begin(), reply.end(), 0);
    return SendSg(fd, {0x43, 0x02, format, 0, 0, 0, session, 0x08, 0x00, 0}, reply).io.status;
  };
  // Format 1: sessions 1 to 2, the last one's first track and its start.
  ASSERT_EQ(toc(1, 0), 0);
  EXPECT_EQ(reply[2], 1);
  EXPECT_EQ(reply[3], 2);
  EXPECT_EQ(reply[6], 3);
  EXPECT_EQ((reply[9] * 60 + reply[10]) * 75 + reply[11] - 150, kDataStart);
  // Format 2: each session's A0, A1, A2 and tracks, B0 (ADR 5) in the first pointing at the
  // second's program area; from session 2 on, the second's alone.
  struct Point {
    int session, adr, point, sector;
  };
  auto points = [&] {
    std::vector<Point> list;
    const std::size_t end = 2 + (reply[0] << 8 | reply[1]);
    for (std::size_t at = 4; at + 11 <= end; at += 11) {
      const int sector = (reply[at + (reply[at + 3] == 0xB0 ? 4 : 8)] * 60 + reply[at + (reply[at + 3] == 0xB0 ? 5 : 9)]) * 75 +
                         reply[at + (reply[at + 3] == 0xB0 ? 6 : 10)] - 150;
      list.push_back({reply[at], reply[at + 1] >> 4, reply[at + 3], reply[at + 3] == 0xA0 || reply[at + 3] == 0xA1 ? reply[at + 8] : sector});
    }
    return list;
  };
  auto find = [](const std::vector<Point>& list, int session, int point) {
    for (const Point& p : list)
      if (p.session == session && p.point == point) return p.sector;
    return -1;
  };
  ASSERT_EQ(toc(2, 1), 0);
  std::vector<Point> all = points();
  EXPECT_EQ(find(all, 1, 0xA0), 1);
  EXPECT_EQ(find(all, 1, 0xA1), 2);
  EXPECT_EQ(find(all, 1, 0xA2), kSessionLeadOut);
  EXPECT_EQ(find(all, 1, 2), 3075);
  EXPECT_EQ(find(all, 1, 0xB0), kDataStart - 150);
  EXPECT_EQ(find(all, 2, 0xA0), 3);
  EXPECT_EQ(find(all, 2, 0xA2), kLeadOut);
  EXPECT_EQ(find(all, 2, 3), kDataStart);
  EXPECT_EQ(find(all, 2, 0xB0), -1);
  ASSERT_EQ(toc(2, 2), 0);
  for (const Point& p : points()) EXPECT_EQ(p.session, 2) << p.point;
  // READ DISC INFORMATION: two sessions, track 3 the last one's first and last.
  ASSERT_EQ(SendSg(fd, {0x51, 0, 0, 0, 0, 0, 0, 0, 34, 0}, std::span(reply).first(34)).io.status, 0);
  EXPECT_EQ(reply[4], 2);
  EXPECT_EQ(reply[5], 3);
  EXPECT_EQ(reply[6], 3);
  // The kernel's multisession ioctl: an XA (data) last session from track 3.
  cdrom_multisession ms{};
  ms.addr_format = CDROM_LBA;
  ASSERT_EQ(ioctl(fd, CDROMMULTISESSION, &ms), 0);
  EXPECT_EQ(ms.addr.lba, kDataStart);
  EXPECT_EQ(ms.xa_flag, 1);
  // The gap holds nothing READ CD reaches; the data track's sectors are the file's after it.
  std::vector<std::uint8_t> sectors(4 * 2352);
  const SgResult gap = SendSg(fd, ReadCdCdb(kSessionLeadOut + 100, 4, 0xF8, 0), sectors);
  EXPECT_EQ(gap.io.status, 0x02);
  EXPECT_EQ(gap.sense[2] & 0x0F, 5);
  EXPECT_EQ(gap.sense[12], 0x21);
  ASSERT_EQ(SendSg(fd, ReadCdCdb(kDataStart, 4, 0xF8, 0), sectors).io.status, 0);
  EXPECT_TRUE(sectors == test_disc::SectorBytes(plan, 5225, 4));
  close(fd);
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

namespace {

// One READ CD of `count` sectors from `first` with main data and, with `c2`, the C2 pointers
// (294 bytes a sector after the 2352): the SG_IO result.
struct ReadCdResult {
  SgResult sg;
  std::vector<std::uint8_t> bytes;
};
ReadCdResult ReadCd(int fd, std::int32_t first, std::uint32_t count, bool c2 = false) {
  ReadCdResult r;
  r.bytes.resize(count * (2352 + (c2 ? 294 : 0)));
  r.sg = SendSg(fd, ReadCdCdb(first, count, c2 ? 0x12 : 0x10, 0x00), r.bytes);
  return r;
}

// The displacement in bytes at which `got` (the data of a read from sector `first`) lies in the
// disc's stream, searched within +-`reach` bytes; nullopt when it lies nowhere there.
std::optional<std::int64_t> ShiftOf(const std::vector<std::uint8_t>& got, std::int32_t first, std::int64_t reach) {
  const std::int32_t margin = static_cast<std::int32_t>(reach / 2352 + 1);
  const std::vector<std::uint8_t> around =
      test_disc::SectorBytes(PlanA(), first - margin, static_cast<std::uint32_t>(got.size() / 2352 + 2 * margin));
  for (std::int64_t shift = -reach; shift <= reach; shift += 4) {
    const std::size_t at = static_cast<std::size_t>(margin * 2352 + shift);
    if (std::equal(got.begin(), got.end(), around.begin() + static_cast<std::ptrdiff_t>(at))) return shift;
  }
  return std::nullopt;
}

}  // namespace

TEST_F(LibcdioDriveTest, JitterAndSlipsDisplaceEachCommandFromTheSeed) {
  // Every READ CD lands at its own place: within +-8 samples with jitter=8 (and not always the
  // same), 1 to 3 whole sectors off when every command slips; the same seed, the same places.
  struct Case {
    const char* what;
    std::string knobs;
    std::int64_t reach;  // the farthest a command may land, in bytes
    bool wholeSectors;
  };
  for (const Case& c : {Case{"jitter=8", ",jitter=8", 32, false}, Case{"slip everywhere", ",slip=1000000", 3 * 2352, true},
                        Case{"both", ",jitter=250,slip=500000", 3 * 2352 + 1000, false}}) {
    std::vector<std::int64_t> shifts[2];
    for (std::vector<std::int64_t>& run : shifts) {
      // The second run's text differs (a knob that changes nothing), so the drive starts afresh.
      SetDrive(Image("a.cue") + c.knobs + ",seed=5" + (&run == &shifts[1] ? ",delay=0" : ""));
      const int fd = open(Node().c_str(), O_RDONLY | O_NONBLOCK);
      ASSERT_GE(fd, 0);
      for (int i = 0; i < 40; ++i) {
        const ReadCdResult r = ReadCd(fd, 3000, 3);
        ASSERT_EQ(r.sg.io.status, 0) << c.what;
        const std::optional<std::int64_t> shift = ShiftOf(r.bytes, 3000, c.reach);
        ASSERT_TRUE(shift) << c.what << ": read " << i << " lies farther than " << c.reach << " bytes";
        if (c.wholeSectors) {
          EXPECT_TRUE(*shift != 0 && *shift % 2352 == 0) << c.what << ": " << *shift;
        }
        run.push_back(*shift);
      }
      close(fd);
    }
    EXPECT_EQ(shifts[0], shifts[1]) << c.what;
    EXPECT_GT(std::set<std::int64_t>(shifts[0].begin(), shifts[0].end()).size(), 2u) << c.what;
  }
}

TEST_F(LibcdioDriveTest, FailingSectorsFailTheirFirstReadsAndTheCacheAnswersForWhatItRead) {
  // error=F-L:N fails each of those sectors' first N reads, naming the sector, then reads it;
  // without :N it never reads. With a cache, a re-read of a sector read lately gives what the
  // first read gave, a failure too, until enough other sectors were read.
  struct Case {
    const char* what;
    std::string knobs;
    std::vector<int> outcomes;  // per read of 3099-3101: 0 good, else the failing sector
    std::uint32_t otherReadsBefore;  // sectors read elsewhere before the last read
  };
  // (The seeds change nothing but the drive's text: each case starts a drive afresh.)
  for (const Case& c : {Case{"two failures", ",error=3100-3101:2", {3100, 3100, 3101, 3101, 0}, 0},
                        Case{"never reads", ",error=3100", {3100, 3100, 3100, 3100, 3100}, 0},
                        Case{"a cache keeps the failure", ",error=3100:1,cache=20,seed=2", {3100, 3100, 3100}, 0},
                        Case{"until it is gone from it", ",error=3100:1,cache=20,seed=3", {3100, 0}, 20},
                        Case{"not yet gone", ",error=3100:1,cache=20,seed=4", {3100, 3100}, 18}}) {
    SetDrive(Image("a.cue") + c.knobs);
    const int fd = open(Node().c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(fd, 0);
    for (std::size_t i = 0; i < c.outcomes.size(); ++i) {
      if (i + 1 == c.outcomes.size() && c.otherReadsBefore > 0) {
        ASSERT_EQ(ReadCd(fd, 200, c.otherReadsBefore).sg.io.status, 0) << c.what;
      }
      const ReadCdResult r = ReadCd(fd, 3099, 3);
      if (c.outcomes[i] == 0) {
        EXPECT_EQ(r.sg.io.status, 0) << c.what << ", read " << i;
        EXPECT_EQ(r.bytes, test_disc::SectorBytes(PlanA(), 3099, 3)) << c.what << ", read " << i;
        continue;
      }
      ASSERT_EQ(r.sg.io.status, 0x02) << c.what << ", read " << i;
      EXPECT_EQ(r.sg.sense[2] & 0x0F, 0x03) << c.what;
      EXPECT_EQ(r.sg.sense[3] << 24 | r.sg.sense[4] << 16 | r.sg.sense[5] << 8 | r.sg.sense[6], c.outcomes[i])
          << c.what << ", read " << i;
    }
    close(fd);
  }
}

TEST_F(LibcdioDriveTest, GarbledSectorsDifferReadToReadWithTheC2PointersTheKnobSays) {
  // garble= changes bytes anew on each read; honest C2 pointers flag exactly the bytes that
  // differ from the disc, wrong ones as many others; c2=none refuses a READ CD that asks for
  // them. A cache gives a re-read the same garbled bytes.
  struct Case {
    const char* what;
    std::string c2;
  };
  const std::vector<std::uint8_t> disc = test_disc::SectorBytes(PlanA(), 3100, 2);
  for (const Case& c : {Case{"honest", "honest"}, Case{"wrong", "wrong"}, Case{"none", "none"}}) {
    SetDrive(Image("a.cue") + ",garble=3101,c2=" + c.c2);
    const int fd = open(Node().c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(fd, 0);
    if (c.c2 == "none") {
      const ReadCdResult r = ReadCd(fd, 3100, 2, true);
      EXPECT_EQ(r.sg.io.status, 0x02) << c.what;
      EXPECT_EQ(r.sg.sense[12], 0x24) << c.what;
      EXPECT_EQ(ReadCd(fd, 3100, 2).sg.io.status, 0) << c.what;
      close(fd);
      continue;
    }
    // Each read's bytes as a string: GCC 12 warns falsely of an over-read (-Wstringop-overread)
    // where a std::set orders byte vectors.
    std::vector<std::string> reads;
    for (int i = 0; i < 4; ++i) {
      const ReadCdResult r = ReadCd(fd, 3100, 2, true);
      ASSERT_EQ(r.sg.io.status, 0) << c.what;
      std::string data;
      for (std::size_t s = 0; s < 2; ++s) {
        const std::uint8_t* block = &r.bytes[s * (2352 + 294)];
        std::size_t wrong = 0, flaggedWrong = 0, flagged = 0;
        for (std::size_t b = 0; b < 2352; ++b) {
          const bool differs = block[b] != disc[s * 2352 + b];
          const bool flag = block[2352 + b / 8] & (0x80 >> (b % 8));
          wrong += differs;
          flagged += flag;
          flaggedWrong += differs && flag;
        }
        EXPECT_EQ(wrong > 0, s == 1) << c.what;
        EXPECT_EQ(flagged, wrong) << c.what;
        EXPECT_EQ(flaggedWrong, c.c2 == "honest" ? wrong : 0) << c.what;
        data.append(reinterpret_cast<const char*>(block), 2352);
      }
      reads.push_back(data);
    }
    EXPECT_EQ(std::set(reads.begin(), reads.end()).size(), reads.size()) << c.what << ": a read repeated";
    close(fd);
  }
  SetDrive(Image("a.cue") + ",garble=3101,cache=4");
  const int fd = open(Node().c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(fd, 0);
  const ReadCdResult first = ReadCd(fd, 3100, 2);
  EXPECT_NE(first.bytes, disc);
  EXPECT_EQ(ReadCd(fd, 3101, 1).bytes, std::vector(first.bytes.begin() + 2352, first.bytes.end()));
  ASSERT_EQ(ReadCd(fd, 500, 4).sg.io.status, 0);
  EXPECT_NE(ReadCd(fd, 3101, 1).bytes, std::vector(first.bytes.begin() + 2352, first.bytes.end()));
  close(fd);
}

TEST_F(LibcdioDriveTest, ReadsHandUpTheC2PointersOfTheirBytesOrNoneOnceTheDriveRefusesThem) {
  // Sector 3101 garbled. The platform's drive asks READ CD for C2 pointers: its read's pointers
  // flag every byte that is not the disc's, and only bytes of that sector, one command or
  // several joined across jitter. A drive without pointers refuses the first READ CD that asks,
  // once: that read and the later ones come without, and exact.
  struct Case {
    const char* knobs;
    std::int64_t reach;  // bytes the read may lie off the asked place
  };
  for (const Case& c : {Case{"", 0}, Case{",max=16,jitter=8", 32}, Case{",jitter=250", 1000}}) {
    SetDrive(Image("a.cue") + ",garble=3101" + c.knobs);
    std::unique_ptr<disc::Disc> drive = Open();
    ASSERT_TRUE(drive) << c.knobs;
    std::vector<std::uint8_t> out(222 * 2352);
    ASSERT_EQ(drive->ReadSectors(3000, 222, out), DriveStatus::Ok()) << c.knobs;
    const std::span<const std::uint8_t> c2 = drive->LastC2Pointers();
    ASSERT_EQ(c2.size(), 222u * 294) << c.knobs;
    // Where the read lies: the disc's bytes everywhere but around the garbled sector.
    const std::vector<std::uint8_t> around = test_disc::SectorBytes(PlanA(), 2999, 224);
    constexpr std::size_t kFrom = 101 * 2352 - 1024, kTo = 102 * 2352 + 1024;
    std::optional<std::int64_t> shift;
    for (std::int64_t s = -c.reach; s <= c.reach && !shift; s += 4) {
      const auto want = around.begin() + 2352 + s;
      if (std::equal(out.begin(), out.begin() + kFrom, want) && std::equal(out.begin() + kTo, out.end(), want + kTo)) shift = s;
    }
    ASSERT_TRUE(shift) << c.knobs << ": the read is not the disc's";
    std::size_t wrong = 0;
    for (std::size_t b = 0; b < out.size(); ++b) {
      const bool differs = out[b] != around[static_cast<std::size_t>(2352 + *shift + static_cast<std::int64_t>(b))];
      const bool flagged = c2[b / 8] & (0x80 >> (b % 8));
      wrong += differs;
      EXPECT_TRUE(flagged || !differs) << c.knobs << ": byte " << b << " is wrong and not flagged";
      // Flagged bytes are the garbled sector's, where the drive's displaced read delivers them.
      const std::int64_t at = static_cast<std::int64_t>(b) + *shift;
      EXPECT_TRUE(!flagged || (at >= 101 * 2352 && at < 102 * 2352)) << c.knobs << ": byte " << b << " flagged";
    }
    EXPECT_GT(wrong, 0u) << c.knobs;
  }
  SetDrive(Image("a.cue") + ",c2=none");
  std::unique_ptr<disc::Disc> drive = Open();
  ASSERT_TRUE(drive);
  for (const std::int32_t first : {3000, 4000}) {
    std::vector<std::uint8_t> out(100 * 2352);
    ASSERT_EQ(drive->ReadSectors(first, 100, out), DriveStatus::Ok()) << first;
    EXPECT_EQ(out, test_disc::SectorBytes(PlanA(), first, 100)) << first;
    EXPECT_TRUE(drive->LastC2Pointers().empty()) << first;
  }
  const std::string log = LogText();
  std::size_t refused = 0;
  for (std::size_t at = 0; (at = log.find(": sense 5/24/00\n", at)) != std::string::npos; ++at) ++refused;
  EXPECT_EQ(refused, 1u) << log;
}

TEST_F(LibcdioDriveTest, AJitteryDrivesReadsAreTheStreamFromAProvenStart) {
  // A ramp disc (each stereo frame holds its own number): each read of the platform's drive is
  // the frames of its sectors, one READ CD a read or joined commands (max=16): a read that
  // starts a range starts where the drive's reads are centred (the disc's start included), one
  // that continues the read before it is not proven again.
  test_disc::DiscPlan ramp = PlanB();
  ramp.ramp = true;
  test_disc::WriteImage(ramp, (dir_ / "ramp.cue").string());
  for (const char* knobs : {"", ",jitter=8", ",jitter=250", ",max=16,jitter=250", ",slip=100000", ",max=16,slip=100000,jitter=8"}) {
    SetDrive(Image("ramp.cue") + knobs);
    std::unique_ptr<disc::Disc> drive = Open();
    ASSERT_TRUE(drive) << knobs;
    for (const auto& [first, count] : {std::pair{300, 221u}, {520, 222u}, {1500, 100u}, {0, 50u}}) {
      std::vector<std::uint8_t> out(count * 2352);
      ASSERT_EQ(drive->ReadSectors(first, count, out), DriveStatus::Ok()) << knobs;
      const auto frame = [&](std::size_t i) {
        const std::uint8_t* f = &out[i * 4];
        return static_cast<std::int64_t>(f[0] | f[1] << 8 | f[2] << 16 | static_cast<std::uint32_t>(f[3]) << 24);
      };
      std::size_t wrong = 0;
      for (std::size_t i = 0; i < count * 588; ++i) wrong += frame(i) != std::int64_t{first} * 588 + static_cast<std::int64_t>(i);
      EXPECT_EQ(wrong, 0u) << knobs << " at " << first << ": starts at frame " << frame(0);
    }
  }
}

namespace {

TEST_F(LibcdioDriveTest, PregapsComeFromTheQChannelInAFewReadsEachAskedForOnce) {
  // Plan A's index 0 is at 0, 3150 and (no pregap) 5225. A sector of the search that fails its
  // first read, or a jittery drive's displaced main data, change nothing: the Q channel is read
  // again, and it is the asked sectors'. The search runs once, at the first question.
  const auto countQReads = [this] {
    std::size_t reads = 0;
    const std::string log = LogText();
    for (std::size_t at = 0; (at = log.find(" sub 2", at)) != std::string::npos; ++at) ++reads;
    return reads;
  };
  for (const char* knobs : {"", ",error=3149-3150:1", ",jitter=600,seed=5"}) {
    SetDrive(Image("a.cue") + knobs);
    const std::size_t before = countQReads();  // the log goes on from the case before
    std::unique_ptr<disc::Disc> drive = Open();
    ASSERT_TRUE(drive);
    disc::TableOfContents toc;
    ASSERT_TRUE(drive->ReadToc(toc).ok());
    EXPECT_EQ(countQReads(), before) << knobs << ": the table of contents needs no Q";
    EXPECT_EQ(drive->PregapStart(1), 0) << knobs;
    EXPECT_EQ(drive->PregapStart(2), 3150) << knobs;
    EXPECT_EQ(drive->PregapStart(3), 5225) << knobs;
    EXPECT_EQ(drive->PregapStart(4), -1) << knobs;  // no such track
    const std::size_t reads = countQReads() - before;
    EXPECT_GT(reads, 0u) << knobs;
    EXPECT_LE(reads, 3u * 20u) << knobs;
    EXPECT_EQ(drive->PregapStart(2), 3150) << knobs;
    EXPECT_EQ(countQReads() - before, reads) << knobs;
    // A read after the search has its start proven as any first read has, and reads the disc.
    std::vector<std::uint8_t> sectors(4 * disc::kRawSectorBytes);
    ASSERT_TRUE(drive->ReadSectors(3148, 4, sectors).ok()) << knobs;
    if (*knobs == '\0') {
      EXPECT_EQ(sectors, test_disc::SectorBytes(PlanA(), 3148, 4));
    }
  }
}

TEST_F(LibcdioDriveTest, ReadAsSentIsAReadCdOfItsOwnEachTime) {
  // A garbled sector read as sent twice reads differently each time: every call is a READ CD of
  // the sectors asked, joined to nothing and with no proof of its start read elsewhere; a host
  // that takes fewer sectors a command gets READ CDs of what it takes, one after the other.
  struct Case {
    const char* what;
    std::string knobs;
    std::vector<std::string> commands;  // the READ CD lines of the two reads
  };
  const Case cases[] = {
      {"one command each", "", {"READ CD 3100 8: good", "READ CD 3100 8: good"}},
      {"a host of 3 sectors",
       ",max=3",
       {"READ CD 3100 8: refused", "READ CD 3100 4: refused", "READ CD 3100 2: good", "READ CD 3102 2: good",
        "READ CD 3104 2: good", "READ CD 3106 2: good", "READ CD 3100 2: good", "READ CD 3102 2: good",
        "READ CD 3104 2: good", "READ CD 3106 2: good"}},
  };
  const std::vector<std::uint8_t> disc = test_disc::SectorBytes(PlanA(), 3100, 8);
  for (const Case& c : cases) {
    SetDrive(Image("a.cue") + ",garble=3101" + c.knobs);
    const std::unique_ptr<disc::Disc> drive = Open();
    ASSERT_TRUE(drive);
    disc::TableOfContents toc;
    ASSERT_TRUE(drive->ReadToc(toc).ok()) << c.what;
    const std::size_t logged = LogText().size();  // the log before the two reads
    std::vector<std::uint8_t> a(8 * 2352), b(8 * 2352);
    ASSERT_TRUE(drive->ReadAsSent(3100, 8, a).ok()) << c.what;
    ASSERT_TRUE(drive->ReadAsSent(3100, 8, b).ok()) << c.what;
    EXPECT_NE(a, b) << c.what;
    for (const std::vector<std::uint8_t>* read : {&a, &b}) {
      // The sectors around the garbled one are the disc's.
      EXPECT_TRUE(std::equal(read->begin(), read->begin() + 2352, disc.begin())) << c.what;
      EXPECT_TRUE(std::equal(read->begin() + 2 * 2352, read->end(), disc.begin() + 2 * 2352)) << c.what;
    }
    std::vector<std::string> commands;
    std::istringstream log(LogText().substr(logged));
    for (std::string line; std::getline(log, line);)
      if (line.starts_with("READ CD ")) commands.push_back(line);
    EXPECT_EQ(commands, c.commands) << c.what;
  }
}

}  // namespace
