// READCD on a machine with a test disc: buffer sizing, whole chunks, the progress commands, every
// way a run can end, the file it leaves, and that everything taken is given back.
#include "library/extraction/read_cd.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "library/extraction/progress_dialog.h"
#include "library/extraction/resample.h"
#include "library/kelp.h"
#include "platform/disc/testing/fake_disc.h"
#include "common/exit_status.h"
#include "platform/console/run_report.h"
#include "platform/machine.h"
#include "platform/win16/windows.h"
#include "tests/support/fake_disc_stream.h"
#include "tests/support/reference_audio.h"
#include "tests/support/scratch_folder.h"
#include "tests/support/wav_file.h"

namespace {

namespace fs = std::filesystem;
using disc::testing::FakeDisc;
using disc::testing::FakeSectorByte;
using sondrift_tests::FakeStreamByte;

constexpr std::int32_t kLeadOut = 40000;
constexpr std::uint32_t kSector = 2352;
// Conventional memory beyond the read buffer, for the request blocks.
constexpr std::uint32_t kRequestRoom = 1024;

// A disc that turns unreadable in a way no displacement can mend: from sector `from` on, every
// read delivers the bytes of sectors far away.
class ShiftingDisc final : public disc::Disc {
 public:
  explicit ShiftingDisc(std::int32_t from) : from_(from), inner_(FakeDisc::WithTracks({0}, kLeadOut)) {}
  disc::DriveStatus ReadToc(disc::TableOfContents& toc) override { return inner_->ReadToc(toc); }
  std::string MediaCatalogNumber() override { return ""; }
  std::uint32_t DeviceParameters() override { return 0x0214; }
  disc::DriveStatus ReadSectors(std::int32_t first, std::uint32_t count, std::span<std::uint8_t> out) override {
    return inner_->ReadSectors(first >= from_ ? first + 5000 : first, count, out);
  }
  disc::DriveStatus PlayAudio(std::int32_t, std::uint32_t) override { return disc::DriveStatus::Ok(); }

 private:
  std::int32_t from_;
  std::unique_ptr<FakeDisc> inner_;
};

// A drive whose first read lands where it was asked and every later one e bytes early (e > 0)
// or late: the second chunk needs displacement d and offset to join, every later one neither.
class DisplacedAfterFirstDisc final : public disc::Disc {
 public:
  explicit DisplacedAfterFirstDisc(std::int64_t e) : e_(e), inner_(FakeDisc::WithTracks({0}, kLeadOut)) {}
  disc::DriveStatus ReadToc(disc::TableOfContents& toc) override { return inner_->ReadToc(toc); }
  std::string MediaCatalogNumber() override { return ""; }
  std::uint32_t DeviceParameters() override { return 0x0214; }
  disc::DriveStatus ReadSectors(std::int32_t first, std::uint32_t count, std::span<std::uint8_t> out) override {
    const std::int64_t from = std::int64_t{first} * kSector - (reads++ == 0 ? 0 : e_);
    for (std::size_t k = 0; k < std::size_t{count} * kSector; ++k)
      out[k] = FakeStreamByte(from + static_cast<std::int64_t>(k), kLeadOut);
    return disc::DriveStatus::Ok();
  }
  disc::DriveStatus PlayAudio(std::int32_t, std::uint32_t) override { return disc::DriveStatus::Ok(); }

  int reads = 0;

 private:
  std::int64_t e_;
  std::unique_ptr<FakeDisc> inner_;
};

struct Box {
  std::string caption, text;
  bool operator==(const Box&) const = default;
};

std::vector<std::pair<WORD, DWORD>> g_progress;
int g_cancelAfterChunk = -1;  // posts Cancel while this chunk's progress is shown (1 = first)

std::function<void()> g_duringFirstChunk;  // runs once, while the first chunk's progress is shown

void RecordProgress(WORD wCommand, DWORD dwValue) {
  g_progress.emplace_back(wCommand, dwValue);
  if (wCommand == IDC_PROGRESS_DRAW && g_cancelAfterChunk > 0 && --g_cancelAfterChunk == 0)
    PostMessage(GetTopWindow(0), WM_COMMAND, IDCANCEL, 0);
  if (wCommand == IDC_PROGRESS_DRAW && g_duringFirstChunk) std::exchange(g_duringFirstChunk, nullptr)();
}

class ReadCdTest : public ::testing::Test {
 protected:
  void SetUp() override {
    file_ = (dir_ / "out.wav").string();
    g_progress.clear();
    g_cancelAfterChunk = -1;
    g_duringFirstChunk = nullptr;
    kelp_testing::ObserveProgress(RecordProgress);
    kelp_testing::LimitReadAhead(~DWORD{0});  // the fake's reads are fast, however busy the machine
    win16::SetMessageBoxHook([this](HWND, std::string_view text, std::string_view caption, UINT wStyle) {
      EXPECT_EQ(wStyle, MB_ICONHAND);
      boxes_.push_back({std::string(caption), std::string(text)});
      return IDOK;
    });
    Boot(222);
  }
  void TearDown() override {
    kelp_testing::ObserveProgress(nullptr);
    kelp_testing::LimitReadAhead(50);
    win16::SetMessageBoxHook(nullptr);
    win16::LimitFileWrites(-1);
    win16::LimitFileRoom(-1);
    win16::FailGlobalAllocAfter(-1);
  }

  // A machine with conventional memory for a read buffer of `sectors` sectors and `extraBytes`
  // more (room for the request blocks), and `disc`.
  void Boot(std::uint32_t sectors, std::unique_ptr<disc::Disc> disc = nullptr,
            std::uint32_t extraBytes = kRequestRoom) {
    if (!disc) {
      auto fake = FakeDisc::WithTracks({0}, kLeadOut);
      fake_ = fake.get();
      disc = std::move(fake);
    } else {
      fake_ = nullptr;
    }
    platform::Settings settings;
    settings.drive = "test";
    settings.dosMemory = sectors * kSector + extraBytes;
    platform::BootMachine(settings, std::move(disc));
    freeBefore_ = platform::TheMachine().conventional.FreeBytes();
  }

  WORD Run(std::int32_t lStart, std::uint32_t dwCount) {
    stats_ = {1, 1, 1, 1};
    const WORD wResult = READCD('D', file_.c_str(), lStart, dwCount, &stats_);
    // Whatever happened, everything the run took is back.
    EXPECT_EQ(platform::TheMachine().conventional.FreeBytes(), freeBefore_);
    EXPECT_EQ(win16::GlobalBlockCount(), 0u);
    EXPECT_EQ(GetTopWindow(0), 0);
    EXPECT_EQ(nSrcFrame, nullptr);
    return wResult;
  }

  // The WAV an exact drive gives for `sectors` sectors from lStart with a buffer of n.
  static std::vector<std::uint8_t> ExpectedData(std::int32_t lStart, std::uint32_t sectors, int n = 222) {
    return ExactDriveRangeAudio(
        [](std::int32_t first, std::uint32_t count, std::span<std::uint8_t> out) {
          for (std::size_t at = 0; at < std::size_t{count} * kSector; ++at)
            out[at] = FakeSectorByte(first + static_cast<std::int32_t>(at / kSector), at % kSector);
        },
        lStart, sectors, n);
  }

  WavFile Wav() const { return ReadWavFile(file_); }

  // The values of one progress command, in the order sent.
  static std::vector<DWORD> Values(WORD wCommand) {
    std::vector<DWORD> values;
    for (const auto& [command, value] : g_progress)
      if (command == wCommand) values.push_back(value);
    return values;
  }

  const sondrift_tests::ScratchFolder dir_{"sondrift-read-cd"};
  std::string file_;
  FakeDisc* fake_ = nullptr;
  std::uint32_t freeBefore_ = 0;
  ReadStats stats_{};
  std::vector<Box> boxes_;
};

TEST_F(ReadCdTest, EverySectorOfTheRangeWithAShortLastChunk) {
  EXPECT_EQ(Run(1000, 2300), 222);
  // 10 chunks of 221 sectors, then one of the last 90.
  const WavFile wav = Wav();
  ASSERT_TRUE(wav.bValid) << wav.problem;
  EXPECT_EQ(wav.wFormat, 1);
  EXPECT_EQ(wav.wChannels, 2);
  EXPECT_EQ(wav.dwSampleRate, 32000u);
  EXPECT_EQ(wav.wBitsPerSample, 16);
  EXPECT_EQ(wav.data, ExpectedData(1000, 2300));
  EXPECT_EQ(stats_.nOffMin, 0);
  EXPECT_EQ(stats_.nOffMax, 0);
  EXPECT_EQ(stats_.nRepMin, 0);
  EXPECT_EQ(stats_.nRepMax, 0);
  EXPECT_TRUE(boxes_.empty());
  // The first read asks for n - 1 sectors, every later one for n from one sector back, the last
  // for its 90 sectors and the overlap sector.
  ASSERT_EQ(fake_->reads.size(), 11u);
  EXPECT_EQ(fake_->reads[0].first, 1000);
  EXPECT_EQ(fake_->reads[0].count, 221u);
  EXPECT_EQ(fake_->reads[1].first, 1220);
  EXPECT_EQ(fake_->reads[1].count, 222u);
  EXPECT_EQ(fake_->reads[10].first, 1000 + 2210 - 1);
  EXPECT_EQ(fake_->reads[10].count, 91u);
}

TEST_F(ReadCdTest, ProgressCommandsEndAtTheRangesEnd) {
  Run(1000, 2300);
  ASSERT_GE(g_progress.size(), 2u);
  EXPECT_EQ(g_progress[0], std::make_pair(WORD{14}, DWORD{222}));
  EXPECT_EQ(g_progress[1], std::make_pair(WORD{12}, DWORD{0}));
  const std::vector<DWORD> sectors = Values(10), read = Values(11), percent = Values(13);
  ASSERT_EQ(read.size(), 11u);
  EXPECT_EQ(sectors.front(), 1000u + 222);
  EXPECT_EQ(read.front(), 222u);
  EXPECT_EQ(percent.front(), 9u);
  EXPECT_EQ(sectors[9], 1000u + 2211);
  EXPECT_EQ(read[9], 2211u);
  EXPECT_EQ(percent[9], 96u);
  EXPECT_EQ(sectors.back(), 1000u + 2300);
  EXPECT_EQ(read.back(), 2300u);
  EXPECT_EQ(percent.back(), 100u);

  // Four sectors of buffer, count 10: 4 and 40, 7 and 70, 10 and 100, then the last sector.
  g_progress.clear();
  Boot(4);
  EXPECT_EQ(Run(0, 10), 4);
  EXPECT_EQ(Values(14), std::vector<DWORD>{4});
  EXPECT_EQ(Values(11), (std::vector<DWORD>{4, 7, 10, 10}));
  EXPECT_EQ(Values(13), (std::vector<DWORD>{40, 70, 100, 100}));
  EXPECT_EQ(Wav().data, ExpectedData(0, 10, 4));
  ASSERT_EQ(fake_->reads.size(), 4u);
  EXPECT_EQ(fake_->reads[0].count, 3u);
  EXPECT_EQ(fake_->reads[1].count, 4u);
  EXPECT_EQ(fake_->reads[3].first, 8);
  EXPECT_EQ(fake_->reads[3].count, 2u);  // one new sector after the overlap sector
}

TEST_F(ReadCdTest, RangesOfAnyLengthAreReadWhole) {
  struct Case { const char* name; std::int32_t start; std::uint32_t count; std::uint32_t sectors; std::size_t reads; } cases[] = {
      {"an empty range", 0, 0, 0, 0},
      {"a range shorter than a chunk", 0, 100, 100, 1},
      {"exactly n - 1 sectors", 0, 221, 221, 1},
      {"n sectors", 0, 222, 222, 2},
      {"twice n - 1", 0, 442, 442, 2},
      {"a count past the disc ends at the lead-out", kLeadOut - 500, 0xFFFFFFFFu - 50, 500, 3},
      {"a count of 2^32 - 1 from the start of the last chunk", kLeadOut - 10, 0xFFFFFFFFu, 10, 1},
  };
  for (const Case& c : cases) {
    g_progress.clear();
    Boot(222);
    EXPECT_EQ(Run(c.start, c.count), 222) << c.name;
    EXPECT_TRUE(boxes_.empty()) << c.name;
    const WavFile wav = Wav();
    ASSERT_TRUE(wav.bValid) << c.name << ": " << wav.problem;
    EXPECT_EQ(wav.dwRiffSize, 36u + wav.dwDataSize);
    EXPECT_EQ(wav.data, ExpectedData(c.start, c.sectors)) << c.name;
    EXPECT_EQ(fake_->reads.size(), c.reads) << c.name;
    EXPECT_EQ(stats_.nOffMin, 0);
    EXPECT_EQ(stats_.nRepMax, 0);
    const std::vector<DWORD> percent = Values(13);
    if (c.sectors > 0) {
      EXPECT_EQ(percent.back(), 100u) << c.name;
    }
  }
}

TEST_F(ReadCdTest, ARangeOffTheDiscFailsAtItsFirstRead) {
  for (const std::int32_t lStart : {kLeadOut, kLeadOut + 100, -5, -2000000000}) {
    boxes_.clear();
    EXPECT_EQ(Run(lStart, 50), 222) << lStart;
    EXPECT_EQ(boxes_, (std::vector<Box>{{"Device error", "Sector not found."}})) << lStart;
    const WavFile wav = Wav();
    ASSERT_TRUE(wav.bValid) << wav.problem;
    EXPECT_TRUE(wav.data.empty());
  }
}

TEST_F(ReadCdTest, TooLittleConventionalMemory) {
  struct Case { std::uint32_t sectors, extraBytes; } cases[] = {
      {0, kRequestRoom}, {1, kRequestRoom}, {3, kRequestRoom},
      // A buffer of 4 sectors that leaves no room for its own read requests is no buffer.
      {4, 0}, {4, 16},
  };
  for (const Case& c : cases) {
    boxes_.clear();
    g_progress.clear();
    Boot(c.sectors, nullptr, c.extraBytes);
    EXPECT_EQ(Run(0, 1000), 0) << c.sectors << " + " << c.extraBytes;
    EXPECT_EQ(boxes_, (std::vector<Box>{{"Memory Fault", "Not enough real memory.\nClose some applications and try again."}}));
    EXPECT_FALSE(fs::exists(file_));
    EXPECT_TRUE(fake_->reads.empty());
    EXPECT_TRUE(g_progress.empty());
    EXPECT_EQ(stats_.nOffMin, 0);
    EXPECT_EQ(stats_.nOffMax, 0);
    EXPECT_EQ(stats_.nRepMin, 0);
    EXPECT_EQ(stats_.nRepMax, 0);
  }
}

TEST_F(ReadCdTest, FourSectorsAndRoomForARequestMakeAWorkingBuffer) {
  Boot(4, nullptr, 32);  // a READ LONG request block takes two paragraphs
  EXPECT_EQ(Run(0, 20), 4);
  EXPECT_TRUE(boxes_.empty());
  EXPECT_EQ(Wav().data, ExpectedData(0, 20, 4));
}

TEST_F(ReadCdTest, NoMovableMemoryForTheCarryWindowOrTables) {
  // The set-up's order: the three rate tables, then the dialog and its first two commands, then
  // the carry window, then the file.
  for (int nGood : {0, 1, 2, 3}) {
    boxes_.clear();
    g_progress.clear();
    win16::FailGlobalAllocAfter(nGood);
    EXPECT_EQ(Run(0, 1000), 0) << nGood;
    win16::FailGlobalAllocAfter(-1);
    ASSERT_EQ(boxes_.size(), 1u);
    EXPECT_EQ(boxes_[0].caption, "Memory Fault");
    EXPECT_FALSE(fs::exists(file_));
    EXPECT_TRUE(fake_->reads.empty());
    using Commands = std::vector<std::pair<WORD, DWORD>>;
    const Commands opened = {{IDC_PROGRESS_MEMORY, 222}, {IDC_PROGRESS_CLEAR, 0}};
    EXPECT_EQ(g_progress, nGood < 3 ? Commands{} : opened) << nGood;
  }
}

TEST_F(ReadCdTest, DeviceErrors) {
  // On the very first read: a header-only file.
  fake_->failRead = [](std::int32_t, std::uint32_t) -> disc::DriveStatus { return disc::DriveError::kReadFault; };
  EXPECT_EQ(Run(0, 2000), 222);
  EXPECT_EQ(boxes_, (std::vector<Box>{{"Device error", "Read fault."}}));
  EXPECT_EQ(Wav().data, ExpectedData(0, 0));
  EXPECT_TRUE(Wav().bValid);
  EXPECT_EQ(fake_->reads.size(), 4u);  // the transport's four sends

  // In mid-run: the chunks before stay, nothing of the failed chunk; no further displacement.
  boxes_.clear();
  fs::remove(file_);  // (over an earlier file the run's audio would go beside it)
  Boot(222);
  fake_->failRead = [](std::int32_t first, std::uint32_t) -> disc::DriveStatus {
    if (first >= 600) return disc::DriveError::kSeekError;
    return disc::DriveStatus::Ok();
  };
  EXPECT_EQ(Run(0, 2000), 222);
  EXPECT_EQ(boxes_, (std::vector<Box>{{"Device error", "Seek error."}}));
  const WavFile wav = Wav();
  ASSERT_TRUE(wav.bValid) << wav.problem;
  EXPECT_EQ(wav.data, ExpectedData(0, 663));  // chunks at 0, 221, 442; the one at 663 fails
  EXPECT_EQ(Values(11).size(), 3u);
}

TEST_F(ReadCdTest, LostSynchronisationKeepsTheChunksBefore) {
  Boot(222, std::make_unique<ShiftingDisc>(600));
  EXPECT_EQ(Run(0, 2000), 0);
  EXPECT_EQ(boxes_, (std::vector<Box>{{"Syncronization Fault", "Data synchronization lost .\nTry again."}}));
  const WavFile wav = Wav();
  ASSERT_TRUE(wav.bValid) << wav.problem;
  EXPECT_EQ(wav.data, ExpectedData(0, 663));
}

TEST_F(ReadCdTest, CancelTakesEffectOneChunkLate) {
  // With the next chunk read while one is written, and without: the same file, and no chunk is
  // read once Cancel was served.
  for (const DWORD dwReadAhead : {~DWORD{0}, DWORD{0}}) {
    SCOPED_TRACE(dwReadAhead);
    Boot(222);
    g_progress.clear();
    kelp_testing::LimitReadAhead(dwReadAhead);
    g_cancelAfterChunk = 2;
    EXPECT_EQ(Run(0, 5000), 222);
    // Chunk 3 is still read, converted and written; no progress command follows it.
    EXPECT_EQ(Wav().data, ExpectedData(0, 663));
    EXPECT_EQ(Values(11).size(), 2u);
    EXPECT_EQ(fake_->reads.size(), 3u);
    EXPECT_TRUE(boxes_.empty());
    EXPECT_EQ(bContinue, 0);
  }
}

TEST_F(ReadCdTest, ACancelServedBeforeTheLastChunkStillLeavesAWholeFile) {
  // 663 sectors: three chunks of 221, the third the last. A Cancel served after the second
  // chunk is found after the last one, which ends the range anyway; one served after the last
  // chunk comes too late to stop anything. Both runs are complete.
  for (const int nChunk : {2, 3}) {
    g_cancelAfterChunk = nChunk;
    g_progress.clear();
    fs::remove(file_);
    console::ForgetRuns();
    EXPECT_EQ(Run(0, 663), 222);
    EXPECT_EQ(Wav().data, ExpectedData(0, 663)) << nChunk;
    EXPECT_EQ(console::ExitStatusAfter(0), exit_status::kComplete) << nChunk;
    EXPECT_EQ(Values(11).size(), nChunk == 2 ? 2u : 3u);
  }
  // One chunk earlier there is a chunk left to stop: cancelled.
  g_cancelAfterChunk = 1;
  fs::remove(file_);
  console::ForgetRuns();
  Run(0, 663);
  EXPECT_EQ(Wav().data, ExpectedData(0, 442));
  EXPECT_EQ(console::ExitStatusAfter(0), exit_status::kCancelled);
}

TEST_F(ReadCdTest, ADriveDisplacedByAConstantJoinsOnceAndMovesTheChunkPosition) {
  struct Case {
    std::int64_t e;        // bytes every read after the first lands early
    std::int16_t d, offset;  // what the second chunk needs to join
    int attempts;          // its reads: d's place in the order 0, -1, +1, +2, -2, -3, +3, +4
  } cases[] = {
      {8, 0, 8, 1},        {-2228, -1, 124, 2}, {-2352, -1, 0, 2},
      {2480, 1, 128, 3},   {-7056, -3, 0, 6},   {9600, 4, 192, 8},
  };
  const std::int32_t lStart = 3000;
  const std::int64_t llEnd = lStart + 1000;
  for (const Case& c : cases) {
    auto disc = std::make_unique<DisplacedAfterFirstDisc>(c.e);
    DisplacedAfterFirstDisc* raw = disc.get();
    Boot(222, std::move(disc));
    g_progress.clear();
    EXPECT_EQ(Run(lStart, 1000), 222) << c.e;
    EXPECT_TRUE(boxes_.empty()) << c.e;
    EXPECT_EQ(stats_.nOffMin, std::min<std::int16_t>(0, c.offset)) << c.e;
    EXPECT_EQ(stats_.nOffMax, std::max<std::int16_t>(0, c.offset)) << c.e;
    EXPECT_EQ(stats_.nRepMin, std::min<std::int16_t>(0, c.d)) << c.e;
    EXPECT_EQ(stats_.nRepMax, std::max<std::int16_t>(0, c.d)) << c.e;

    // The stream joined without gap or repeat: the first chunk as asked, the second up to where
    // its displaced read ended, every later one a read of its own from the moved position.
    std::vector<std::pair<std::int64_t, std::int64_t>> chunks = {
        {std::int64_t{lStart} * kSector, (std::int64_t{lStart} + 221) * kSector}};
    std::int64_t llPosition = lStart + 221 + c.d;
    chunks.push_back({chunks.back().second, (llPosition + 221) * kSector - c.e});
    std::vector<DWORD> sectorsShown = {static_cast<DWORD>(lStart + 222), static_cast<DWORD>(llPosition + 222)};
    for (llPosition += 221; llPosition < llEnd;) {
      const std::int64_t nNew = std::min<std::int64_t>(221, llEnd - llPosition);
      chunks.push_back({chunks.back().second, (llPosition + nNew) * kSector - c.e});
      sectorsShown.push_back(static_cast<DWORD>(llPosition + (nNew == 221 && llPosition + nNew < llEnd ? 222 : nNew)));
      llPosition += nNew;
    }
    std::vector<std::uint8_t> expected;
    for (const auto& [from, to] : chunks) {
      std::vector<std::uint8_t> raw(static_cast<std::size_t>(to - from));
      for (std::size_t k = 0; k < raw.size(); ++k)
        raw[k] = FakeStreamByte(from + static_cast<std::int64_t>(k), kLeadOut);
      const std::vector<std::uint8_t> converted = ReferenceResample(raw);
      expected.insert(expected.end(), converted.begin(), converted.end());
    }
    EXPECT_EQ(Wav().data, expected) << c.e;
    EXPECT_EQ(raw->reads, static_cast<int>(chunks.size()) - 1 + c.attempts) << c.e;
    EXPECT_EQ(Values(10), sectorsShown) << c.e;
  }
}

TEST_F(ReadCdTest, AFileThatCannotBeCreatedReadsNothing) {
  file_ = (dir_ / "no-such-folder" / "x.wav").string();
  EXPECT_EQ(Run(0, 2000), 222);
  ASSERT_EQ(boxes_.size(), 1u);
  EXPECT_EQ(boxes_[0].caption, "File error");
  EXPECT_NE(boxes_[0].text.find(file_), std::string::npos) << boxes_[0].text;
  EXPECT_NE(boxes_[0].text.find("No such file or directory"), std::string::npos) << boxes_[0].text;
  EXPECT_TRUE(fake_->reads.empty());
}

TEST_F(ReadCdTest, AFolderRemovedInMidRunLeavesNoFileAndSaysWhy) {
  // The temporary file goes with its folder; the name cannot be taken, and nothing claims it was.
  const fs::path folder = dir_ / "gone";
  fs::create_directories(folder);
  file_ = (folder / "x.wav").string();
  g_duringFirstChunk = [&] { fs::remove_all(folder); };
  console::ForgetRuns();
  EXPECT_EQ(Run(0, 1000), 222);
  ASSERT_EQ(boxes_.size(), 1u);
  EXPECT_EQ(boxes_[0].caption, "File error");
  EXPECT_EQ(boxes_[0].text, "Cannot finish " + file_ + ".\nNo such file or directory");
  EXPECT_FALSE(fs::exists(folder));
  EXPECT_EQ(console::ExitStatusAfter(0), exit_status::kFault);
}

TEST_F(ReadCdTest, AFullDiskEndsTheRunWithAnHonestHeader) {
  const std::size_t chunkBytes = ExpectedData(0, 221).size();
  // With the next chunk read while one is written, and without: the same box, file and header.
  for (const DWORD dwReadAhead : {~DWORD{0}, DWORD{0}}) {
    SCOPED_TRACE(dwReadAhead);
    Boot(222);
    boxes_.clear();
    g_progress.clear();
    kelp_testing::LimitReadAhead(dwReadAhead);
    // Room for the header, two chunks and part of the third.
    win16::LimitFileWrites(static_cast<LONG>(44 + 2 * chunkBytes + 1000));
    EXPECT_EQ(Run(0, 5000), 222);
    ASSERT_EQ(boxes_.size(), 1u);
    EXPECT_EQ(boxes_[0].caption, "File error");
    EXPECT_NE(boxes_[0].text.find("No space left on device"), std::string::npos) << boxes_[0].text;
    const WavFile wav = Wav();
    ASSERT_TRUE(wav.bValid) << wav.problem;
    const std::vector<std::uint8_t> expected = ExpectedData(0, 663);
    EXPECT_EQ(wav.dwDataSize % 4, 0u);
    EXPECT_GE(wav.dwDataSize, 2 * chunkBytes);
    EXPECT_LE(wav.dwDataSize, 2 * chunkBytes + 1000);
    EXPECT_TRUE(std::equal(wav.data.begin(), wav.data.end(), expected.begin()));
    // No chunk is read after the failed write was known; with read-ahead the one after it was
    // read meanwhile, and dropped.
    EXPECT_EQ(fake_->reads.size(), dwReadAhead == 0 ? 3u : 4u);
    EXPECT_EQ(Values(11).size(), 2u) << "no progress for the chunk that was not written whole";
  }
}

// The room for the whole range is asked for before the first read: a disk with less stops the
// run there, with the File error box naming the bytes needed, and an existing file stays.
TEST_F(ReadCdTest, ADiskTooSmallForTheRangeStopsBeforeTheFirstRead) {
  { std::ofstream(file_) << "earlier"; }
  const std::size_t needed = 44 + 5000 * 588 * 320 / 441 * 4;
  win16::LimitFileRoom(static_cast<std::int64_t>(needed - 45));
  EXPECT_EQ(Run(0, 5000), 222);
  ASSERT_EQ(boxes_.size(), 1u);
  EXPECT_EQ(boxes_[0].caption, "File error");
  EXPECT_NE(boxes_[0].text.find("Cannot write " + file_ + "."), std::string::npos) << boxes_[0].text;
  EXPECT_NE(boxes_[0].text.find("No space left on device (" + std::to_string(needed) + " bytes needed)"),
            std::string::npos)
      << boxes_[0].text;
  EXPECT_TRUE(fake_->reads.empty());
  std::ifstream in(file_);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "earlier");

  // Room for all of it, and the run goes on.
  boxes_.clear();
  win16::LimitFileRoom(static_cast<std::int64_t>(needed));
  EXPECT_EQ(Run(0, 5000), 222);
  EXPECT_TRUE(boxes_.empty());
  const WavFile wav = Wav();
  ASSERT_TRUE(wav.bValid) << wav.problem;
  EXPECT_LE(wav.dwDataSize + 44, needed);
  EXPECT_EQ(fs::file_size(file_), wav.dwDataSize + 44) << "nothing reserved is left past the end";
}

TEST_F(ReadCdTest, ARangeEndsAtTheLeadOutOfTheSessionItStartsIn) {
  // A disc of two sessions (the first's lead-out at 20000, the second from track 2 at 31400 to
  // 40000): a count that runs past a session's lead-out stops there.
  struct Case { const char* name; std::int32_t start; std::uint32_t count; std::uint32_t sectors; } cases[] = {
      {"from the first session on past its lead-out", 19500, 5000, 500},
      {"within the first session", 19000, 300, 300},
      {"from the second session past the disc", 39800, 1000, 200},
  };
  for (const Case& c : cases) {
    auto fake = FakeDisc::WithTracks({0, 31400}, kLeadOut);
    fake->toc.tracks[1].session = 2;
    fake->toc.sessionLeadOuts = {20000, kLeadOut};
    Boot(222, std::move(fake));
    EXPECT_EQ(Run(c.start, c.count), 222) << c.name;
    EXPECT_TRUE(boxes_.empty()) << c.name;
    const WavFile wav = Wav();
    ASSERT_TRUE(wav.bValid) << c.name << ": " << wav.problem;
    EXPECT_EQ(wav.data, ExpectedData(c.start, c.sectors)) << c.name;
  }
}

}  // namespace
