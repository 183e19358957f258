// The extraction dialogue's parsing and its calls into KELP, against a stand-in for KELP.
#include "frontend/extraction_dialogue.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "frontend/disc_report.h"
#include "frontend/fake_kelp.h"

namespace {

struct FileCloser {
  void operator()(std::FILE* p) const { std::fclose(p); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

File InputOf(std::string& text) { return File(fmemopen(text.data(), text.size(), "r")); }

// A disc of tracks 1..12; track t starts at minute t, the lead-out at minute 13.
void TwelveTrackDisc() {
  g_fakeDisc = {};
  g_fakeDisc.nFirst = 1;
  g_fakeDisc.nLast = 12;
  g_fakeDisc.dwLeadOut = 13u << 16;
  for (int t = 1; t <= 12; ++t) g_fakeDisc.starts[t] = static_cast<std::uint32_t>(t) << 16;
}

// Runs the report and the dialogue on `answers`; returns what the dialogue printed.
std::string Dialogue(std::string answers, int* pExit = nullptr) {
  ProgramState state;
  ::testing::internal::CaptureStdout();
  ReportDisc(state);
  std::string report = ::testing::internal::GetCapturedStdout();
  File input = InputOf(answers);
  WordReader reader(input.get());
  ::testing::internal::CaptureStdout();
  const int nExit = RunExtractionDialogue(state, reader);
  if (pExit) *pExit = nExit;
  return ::testing::internal::GetCapturedStdout();
}

std::int32_t SectorOfMinute(int m) { return m * 4500 - 150; }

TEST(ExtractionDialogue, FileNames) {
  struct Case { const char* word; const char* name; } cases[] = {
      {"ab", "ab.wav"},
      {"abcdefghij", "abcdefgh.wav"},
      {"song.wav", "song.wav.wav"},
      {"ABCDEFGH", "ABCDEFGH.wav"},
  };
  for (const Case& c : cases) {
    char achName[13];
    BuildFileName(c.word, achName);
    EXPECT_STREQ(achName, c.name) << c.word;
  }
}

TEST(ExtractionDialogue, TrackChoices) {
  TwelveTrackDisc();
  struct Case { const char* word; int track; } cases[] = {
      {"t", 1}, {"t0", 1}, {"t3", 3}, {"t03x", 3}, {"t12", 12}, {"t99", 12},
      {"t260", 4},  // 260 modulo 256
      {"t512", 1},  // 0 after the wrap, then moved up to the first track
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Dialogue(std::string("song ") + c.word),
              "Name of file to create (no ext) :      Start sector : reading... \n"
              "Memory allocated for 222 sectors.\n"
              "       nOffMin : -8\n       nOffMax : 12\n"
              "       nRepMin : -1\n       nRepMax : 2\n")
        << c.word;
    EXPECT_EQ(g_fakeDisc.lStart, SectorOfMinute(c.track)) << c.word;
    EXPECT_EQ(g_fakeDisc.dwCount, 4500u) << c.word;
    EXPECT_EQ(g_fakeDisc.name, "song.wav");
  }
}

TEST(ExtractionDialogue, StartSectorsAndCounts) {
  TwelveTrackDisc();
  struct Case { const char* answers; std::int32_t start; std::uint32_t count; } cases[] = {
      {"x 150abc 10", 150, 10},
      {"x -5 10", 0, 10},
      {"x T3 10", 0, 10},
      {"x 4294967297 1", 1, 1},  // the start wraps modulo 2^32
      {"x 0 0x20", 0, 32},
      {"x 0 0X1f", 0, 31},
      {"x 0 010", 0, 8},
      {"x 0 abc", 0, 0},
      {"x 0 -1", 0, 4294967295u},
      {"x 0 +7", 0, 7},
      {"x 0 99999999999", 0, 4294967295u},
      {"x 0 -99999999999", 0, 4294967295u},
      {"x 0 0xg", 0, 0},
      {"x 0 12abc", 0, 12},
      {"x 0 09", 0, 0},  // octal: the 9 cannot continue the number
      {"x 0 0x01", 0, 1},  // hexadecimal digits that begin with 0
      {"x 0 0x0a", 0, 10},
      {"x 0 4294967295", 0, 4294967295u},  // the largest 32-bit count, not past it
      {"x 0 -4294967295", 0, 1},           // negated modulo 2^32
      {"x 0 4294967296", 0, 4294967295u},
  };
  for (const Case& c : cases) {
    const std::string out = Dialogue(c.answers);
    EXPECT_EQ(out.rfind("Name of file to create (no ext) :      Start sector : "
                        "Number of sectors : reading... \n", 0), 0u)
        << c.answers;
    EXPECT_EQ(g_fakeDisc.lStart, c.start) << c.answers;
    EXPECT_EQ(g_fakeDisc.dwCount, c.count) << c.answers;
  }
}

TEST(ExtractionDialogue, CallsIntoKelpInTheFixedOrder) {
  // The report's calls, RED2SIERRA twice for each directory line (start and end), and for a
  // track choice twice more; the notes on the answers ask KELP nothing.
  struct Case { const char* answers; bool track; } cases[] = {
      {"song t3", true}, {"song t99", true}, {"song 100 30", false}, {"song 0 0", false}, {"song 5", false},
  };
  for (const std::uint8_t cDrive : {std::uint8_t{'D'}, std::uint8_t{0}}) {
    for (const Case& c : cases) {
      TwelveTrackDisc();
      g_fakeDisc.cDrive = cDrive;
      Dialogue(c.answers);
      const std::string d = " " + std::to_string(cDrive);
      std::vector<std::string> expected = {"CHECKMSCDEX", "READUPC" + d, "GETDISKINFO" + d};
      for (int t = 1; t <= 12; ++t) expected.push_back("GETTRACKINFO" + d);
      for (int t = 1; t <= 12; ++t) expected.insert(expected.end(), {"RED2SIERRA", "RED2SIERRA"});
      expected.insert(expected.end(), {"READSTATUS" + d, "SECTORSIZE" + d});
      if (c.track) expected.insert(expected.end(), {"RED2SIERRA", "RED2SIERRA"});
      if (std::string(c.answers) != "song 5") expected.push_back("READCD" + d);  // "song 5": input ended
      EXPECT_EQ(g_fakeDisc.calls, expected) << c.answers << " drive " << int{cDrive};
    }
  }
}

TEST(ExtractionDialogue, LongWordsAreCutAndTheirRestDropped) {
  TwelveTrackDisc();
  const std::string longName(100, 'n');
  const std::string longStart = "123" + std::string(100, '4');
  Dialogue(longName + " " + longStart + " 5");
  EXPECT_EQ(g_fakeDisc.name, "nnnnnnnn.wav");
  EXPECT_EQ(g_fakeDisc.dwCount, 5u);  // the start word's rest did not answer the count
}

TEST(ExtractionDialogue, EndOfInputAtEachPromptExtractsNothing) {
  TwelveTrackDisc();
  for (const char* answers : {"", "   \n\t", "song", "song 100", "song 100 \n"}) {
    int nExit = 0;
    Dialogue(answers, &nExit);
    EXPECT_EQ(nExit, 1) << answers;
    EXPECT_EQ(g_fakeDisc.nReadCalls, 0) << answers;
  }
}

TEST(ExtractionDialogue, AnAnswerPastTheBoundEndsTheInput) {
  TwelveTrackDisc();
  const std::string endless(WordReader::kMaxAnswerChars + 10, 'x');
  for (const std::string& answers : {endless, std::string(WordReader::kMaxAnswerChars + 10, ' '),
                                     "song 100 " + std::string(WordReader::kMaxAnswerChars + 10, '1')}) {
    int nExit = 0;
    Dialogue(answers, &nExit);
    EXPECT_EQ(nExit, 1) << answers.substr(0, 12);
    EXPECT_EQ(g_fakeDisc.nReadCalls, 0) << answers.substr(0, 12);
  }
  // Just within the bound it is a word like any other.
  Dialogue(std::string(WordReader::kMaxAnswerChars - 10, 'n') + " 0 5");
  EXPECT_EQ(g_fakeDisc.name, "nnnnnnnn.wav");
  EXPECT_EQ(g_fakeDisc.dwCount, 5u);
}

TEST(ExtractionDialogue, ExitStatusFollowsTheResult) {
  TwelveTrackDisc();
  int nExit = -1;
  Dialogue("a t1", &nExit);
  EXPECT_EQ(nExit, 0);
  g_fakeDisc.wResult = 0;
  const std::string out = Dialogue("a t1", &nExit);
  EXPECT_EQ(nExit, 1);
  EXPECT_NE(out.find("Memory allocated for 0 sectors.\n       nOffMin : -8\n"), std::string::npos);
}

TEST(ExtractionDialogue, DegenerateDiscs) {
  // First track above the last: the table holds the lead-out alone, a track choice reads nothing.
  g_fakeDisc = {};
  g_fakeDisc.nFirst = 5;
  g_fakeDisc.nLast = 4;
  g_fakeDisc.dwLeadOut = 0x000200;
  Dialogue("a t5");
  EXPECT_EQ(g_fakeDisc.nReadCalls, 1);
  EXPECT_EQ(g_fakeDisc.dwCount, 0u);
  // No drive: first and last 0, all addresses 0; track 0 runs from -150 to -150.
  g_fakeDisc = {};
  g_fakeDisc.cDrive = 0;
  g_fakeDisc.nFirst = g_fakeDisc.nLast = 0;
  Dialogue("a t");
  EXPECT_EQ(g_fakeDisc.lStart, -150);
  EXPECT_EQ(g_fakeDisc.dwCount, 0u);
}

}  // namespace
