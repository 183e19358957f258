// A rip as a person watches it in a terminal (a tmux pane), on a slow drive: the percentage
// readable at every value it shows, the time line under the dialog, and a resize or a Ctrl-Z /
// fg during the run leaving a clean screen and a sane terminal.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/case_name.h"
#include "tests/support/run_program.h"
#include "tests/support/scratch_folder.h"
#include "tests/support/text_lines.h"
#include "tests/support/tmux_pane.h"

namespace sondrift_tests {
namespace {

namespace fs = std::filesystem;

// One cell of a captured line: its character and colours as colour numbers (0 to 15, -1 for
// the terminal's default), reverse video applied.
struct PaneCell {
  std::string ch;
  int fg = -1, bg = -1;
};

// Applies one SGR sequence's parameters to the current colours.
void ApplySgr(const std::string& params, int& fg, int& bg, bool& reverse) {
  std::vector<int> p;
  std::stringstream in(params);
  for (std::string item; std::getline(in, item, ';');) p.push_back(item.empty() ? 0 : std::stoi(item));
  if (p.empty()) p.push_back(0);
  for (std::size_t i = 0; i < p.size(); ++i) {
    const int v = p[i];
    if (v == 0) fg = bg = -1, reverse = false;
    else if (v == 7) reverse = true;
    else if (v == 27) reverse = false;
    else if (v >= 30 && v <= 37) fg = v - 30;
    else if (v >= 90 && v <= 97) fg = v - 90 + 8;
    else if (v == 39) fg = -1;
    else if (v >= 40 && v <= 47) bg = v - 40;
    else if (v >= 100 && v <= 107) bg = v - 100 + 8;
    else if (v == 49) bg = -1;
    else if ((v == 38 || v == 48) && i + 2 < p.size() && p[i + 1] == 5) (v == 38 ? fg : bg) = p[i + 2], i += 2;
  }
}

std::vector<PaneCell> Cells(const std::string& line) {
  std::vector<PaneCell> cells;
  int fg = -1, bg = -1;
  bool reverse = false;
  for (std::size_t i = 0; i < line.size();) {
    if (line[i] == '\x1b' && i + 1 < line.size() && line[i + 1] == '[') {
      std::size_t end = i + 2;
      while (end < line.size() && !(line[end] >= 0x40 && line[end] <= 0x7E)) ++end;
      if (end < line.size() && line[end] == 'm') ApplySgr(line.substr(i + 2, end - i - 2), fg, bg, reverse);
      i = end + 1;
      continue;
    }
    std::size_t n = 1;
    while (i + n < line.size() && (static_cast<unsigned char>(line[i + n]) & 0xC0) == 0x80) ++n;
    cells.push_back({line.substr(i, n), reverse ? bg : fg, reverse ? fg : bg});
    i += n;
  }
  return cells;
}

// A coloured capture's characters alone.
std::string Plain(const std::string& coloured) {
  std::string plain;
  for (const std::string& line : Lines(coloured)) {
    for (const PaneCell& c : Cells(line)) plain += c.ch;
    plain += "\n";
  }
  return plain;
}

// The percentage the bar shows in a coloured capture, or -1; every character of it must read:
// its own colour on a different, explicit one.
int ReadablePercentage(const std::string& coloured) {
  for (const std::string& line : Lines(coloured)) {
    const std::vector<PaneCell> cells = Cells(line);
    for (std::size_t i = 0; i < cells.size(); ++i) {
      if (cells[i].ch != "%") continue;
      std::size_t first = i;
      while (first > 0 && cells[first - 1].ch >= "0" && cells[first - 1].ch <= "9") --first;
      if (first == i) continue;
      std::string digits;
      for (std::size_t k = first; k <= i; ++k) {
        const PaneCell& c = cells[k];
        EXPECT_TRUE(c.fg >= 0 && c.bg >= 0 && c.fg != c.bg)
            << "'" << c.ch << "' in colour " << c.fg << " on " << c.bg << ":\n" << line;
        if (k < i) digits += c.ch;
      }
      return std::stoi(digits);
    }
  }
  return -1;
}

class ProgressOnTerminal : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!HaveTmux()) GTEST_SKIP() << "tmux is not installed";
  }

  // The shell command of a rip on the demo disc through a drive of the given model, and the
  // line "exit=" with its status.
  std::string Rip(const std::string& answers, const std::string& model, const std::string& memory = "",
                  const std::string& locale = "C.UTF-8") {
    return Job(answers, model, memory, locale) + "; echo exit=$?";
  }
  // The rip alone, one job for a shell's job control, in the locale given (LANG, the others unset).
  std::string Job(const std::string& answers, const std::string& model, const std::string& memory = "",
                  const std::string& locale = "C.UTF-8") {
    return "cd " + Quoted(dir_.path().string()) + " && printf " + Quoted(answers + "\n") +
           " | env -u SONDRIFT_TERMINAL -u SONDRIFT_PROGRESS -u LC_ALL -u LC_CTYPE LANG=" + locale +
           " SONDRIFT_DRIVE=demo SONDRIFT_DRIVE_MODEL=" + model +
           (memory.empty() ? "" : " SONDRIFT_DOS_MEMORY=" + memory) + " " + Quoted(SondriftPath());
  }

  const ScratchFolder dir_{"sondrift-progress-terminal"};
};

// No piece of a dialog or its time line is left on the screen.
void ExpectNoDialog(const std::string& pane) {
  for (const char* piece : {"┌", "┐", "└", "┘", "│", "─", "CD-DA", "elapsed", "Cancel"})
    EXPECT_EQ(pane.find(piece), std::string::npos) << "'" << piece << "' left:\n" << pane;
}

// The terminal's modes as stty -a lists them, typed at the pane's shell.
std::set<std::string> SttyFlags(TmuxPane& pane, const std::string& marker) {
  pane.Type("stty -a; echo " + marker + "-$((6*7))");
  pane.Keys("Enter");
  const std::string shown = pane.WaitFor(marker + "-42");
  std::set<std::string> flags;
  std::stringstream in(shown.substr(shown.rfind("echo " + marker)));
  for (std::string word; in >> word;) flags.insert(word);
  return flags;
}

void ExpectSaneModes(TmuxPane& pane, const std::string& marker) {
  const std::set<std::string> flags = SttyFlags(pane, marker);
  EXPECT_TRUE(flags.contains("icanon") && flags.contains("echo")) << "canonical mode and echo";
  EXPECT_FALSE(flags.contains("-icanon") || flags.contains("-echo"));
  EXPECT_EQ(pane.Format("#{cursor_flag}"), "1") << "the cursor is shown";
}

TEST_F(ProgressOnTerminal, EveryPercentageShownReadsAndTheTimeLineComesAndGoes) {
  // A 12-sector buffer on a 2x drive: a chunk of 11 sectors every 73 ms, one percent each.
  TmuxPane pane(Rip("song 0 1100", "speed=2", std::to_string(12 * 2352 + 1024)) + "; sleep 60");
  std::set<int> seen;
  bool timeLine = false;
  std::string pane_text;
  for (int i = 0; i < 2000; ++i) {
    const std::string coloured = pane.Capture(true);
    pane_text = Plain(coloured);  // the same moment as the colours
    if (pane_text.find("exit=") != std::string::npos) break;
    const int percent = ReadablePercentage(coloured);
    if (pane_text.find("memory allocated") != std::string::npos) {
      // Every frame, the first too, has numbers.
      EXPECT_GE(percent, 0) << pane_text;
      EXPECT_TRUE(std::regex_search(pane_text, std::regex("sector +[0-9]+ +read +[0-9]+"))) << pane_text;
    }
    if (percent >= 0) {
      seen.insert(percent);
      // The frame's last line, then the time line.
      const std::size_t bottom = pane_text.find("┘\n");
      ASSERT_NE(bottom, std::string::npos) << pane_text;
      const std::string next = pane_text.substr(bottom + 4, pane_text.find('\n', bottom + 4) - bottom - 4);
      if (next.find(" elapsed") != std::string::npos) timeLine = true;
      // The first chunk (11 sectors) is no ground for an estimate; from the second on there is
      // one. (The count is what the line was worked out from: both are drawn from one reading.)
      std::smatch read;
      const long count = std::regex_search(pane_text, read, std::regex("read +([0-9]+)")) ? std::stol(read[1]) : -1;
      if (count > 0 && count <= 12) {
        EXPECT_EQ(next.find(" left"), std::string::npos) << next;
      } else if (count >= 24 && percent > 0) {
        EXPECT_NE(next.find(" left · "), std::string::npos) << next;
      }
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  SCOPED_TRACE("pane at the end:\n" + pane_text);
  EXPECT_TRUE(timeLine);
  EXPECT_GE(seen.size(), 20u) << "percentages seen during the run";
  EXPECT_GE(*seen.rbegin(), 90);
  EXPECT_NE(pane_text.find("nRepMax : 0\nexit=0"), std::string::npos);
  ExpectNoDialog(pane_text);
}

TEST_F(ProgressOnTerminal, ResizesDuringTheRunLeaveNothingBehind) {
  // 24 chunks, about 18 s: long enough to outlast the two resizes on a busy machine.
  TmuxPane pane(Rip("song 0 5200", "speed=4") + "; sleep 60", 100, 40);
  ASSERT_NE(pane.WaitFor(" elapsed", 60000).find(" elapsed"), std::string::npos) << pane.Capture();
  // How far the run shows itself: the time line's percentage when the pane is too narrow for the
  // dialog, else the dialog's count of sectors read; "" when it shows neither.
  const auto progress = [](const std::string& text) {
    std::smatch shown;
    if (std::regex_search(text, shown, std::regex("([0-9]+)% · "))) return "percent " + shown[1].str();
    if (std::regex_search(text, shown, std::regex("read +([0-9]+)"))) return "read " + shown[1].str();
    return std::string();
  };
  // The pane once the run has drawn a chunk in the pane's new size: its progress moved from
  // `before`'s, and then once more (a chunk takes about 0.74 s); or once it ended. Waited for as
  // the pane shows it, whatever the machine's load, for a minute at most.
  const auto afterNextChunk = [&](const std::string& before) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    std::string last = progress(before), now = pane.Capture();
    for (int moves = 0; moves < 2 && std::chrono::steady_clock::now() < deadline; now = pane.Capture()) {
      if (now.find("exit=") != std::string::npos) break;
      const std::string shown = progress(now);
      if (!shown.empty() && shown != last) {
        last = shown;
        if (++moves == 2) break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return now;
  };

  const std::string beforeNarrow = pane.Capture();
  pane.Resize(40, 40);
  // What the resize rewrapped is erased as soon as the run hears of it.
  std::string atOnce = pane.Capture();
  for (const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
       Count(atOnce, "┐") + Count(atOnce, "┘") != 0 && std::chrono::steady_clock::now() < deadline;
       atOnce = pane.Capture())
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(Count(atOnce, "┐") + Count(atOnce, "┘"), 0u) << "nothing rewrapped stays:\n" << atOnce;
  const std::string narrow = afterNextChunk(beforeNarrow);
  SCOPED_TRACE("narrow:\n" + narrow);
  // Too narrow for the dialog: the time line alone, once, with the percentage; no piece of the
  // dialog, from before or now.
  EXPECT_EQ(Count(narrow, "memory allocated"), 0u);
  EXPECT_EQ(Count(narrow, "┐") + Count(narrow, "┘") + Count(narrow, "┌") + Count(narrow, "Canc"), 0u);
  EXPECT_EQ(Count(narrow, "% · "), 1u);
  EXPECT_EQ(Count(narrow, " elapsed"), 1u);

  pane.Resize(100, 40);
  const std::string wide = afterNextChunk(narrow);
  SCOPED_TRACE("wide again:\n" + wide);
  EXPECT_EQ(Count(wide, "┌"), 1u);
  EXPECT_EQ(Count(wide, "┘"), 1u);
  EXPECT_EQ(Count(wide, " elapsed"), 1u);

  const std::string done = pane.WaitFor("exit=", 120000);
  EXPECT_NE(done.find("Total time : "), std::string::npos) << done;
  EXPECT_NE(done.find("nRepMax : 0\nexit=0"), std::string::npos) << done;
  ExpectNoDialog(done);
}

// The lines of a pane's capture that hold `text`.
std::vector<std::string> LinesWith(const std::string& pane, const std::string& text) {
  std::vector<std::string> found;
  for (const std::string& line : Lines(pane))
    if (line.find(text) != std::string::npos) found.push_back(line);
  return found;
}

// The dialog takes 49 columns and 10 lines, and its time line one more.
struct PaneSize {
  int columns, rows;
};

std::string SizeName(const ::testing::TestParamInfo<PaneSize>& info) {
  return std::to_string(info.param.columns) + "x" + std::to_string(info.param.rows);
}

void PrintTo(const PaneSize& size, std::ostream* os) { *os << size.columns << "x" << size.rows; }

class ATerminalTooSmallForTheDialog : public ProgressOnTerminal, public ::testing::WithParamInterface<PaneSize> {};

TEST_P(ATerminalTooSmallForTheDialog, ShowsAWholeTimeLineWithThePercentage) {
  const PaneSize size = GetParam();
  const std::string label = ::testing::PrintToString(size);
  TmuxPane pane(Rip("song 0 2600", "speed=4") + "; sleep 60", size.columns, size.rows);
  const std::string shown = pane.WaitFor(" left");
  SCOPED_TRACE(label + ":\n" + shown);
  for (const char* piece : {"┌", "┐", "└", "┘", "│", "CD-DA", "memory allocated", "Canc", "[ "})
    EXPECT_EQ(Count(shown, piece), 0u) << "'" << piece << "' of the dialog";
  // One line, none of its parts cut: the percentage, then whole parts of the line.
  const std::vector<std::string> line = LinesWith(shown, "% · ");
  ASSERT_EQ(line.size(), 1u);
  EXPECT_TRUE(std::regex_match(line[0], std::regex(" *[0-9]+% · [0-9]+:[0-9]{2}( elapsed)?"
                                                   "( · (about )?[0-9]+:[0-9]{2} left)?( · [0-9.]+x)? *")))
      << "'" << line[0] << "'";
  const std::string done = pane.WaitFor("exit=", 60000);
  EXPECT_NE(done.find("nRepMax : 0\nexit=0"), std::string::npos) << done;
  EXPECT_EQ(Count(done, "% · "), 0u) << done;
}

INSTANTIATE_TEST_SUITE_P(ProgressOnTerminal, ATerminalTooSmallForTheDialog,
                         ::testing::Values(PaneSize{40, 30}, PaneSize{30, 30}, PaneSize{100, 10}), SizeName);

class ALocaleWithoutUtf8 : public ProgressOnTerminal, public ::testing::WithParamInterface<const char*> {};

TEST_P(ALocaleWithoutUtf8, DrawsTheDialogAndItsTimeLineInAscii) {
  const char* locale = GetParam();
  TmuxPane pane(Rip("song 0 2600", "speed=4", "", locale) + "; sleep 60", 100, 30);
  const std::string shown = pane.WaitFor(" left");
  SCOPED_TRACE(std::string(locale) + ":\n" + shown);
  EXPECT_NE(shown.find("+------ reading and converting from CD-DA ------+"), std::string::npos);
  EXPECT_NE(shown.find("|       memory allocated for 222 sectors        |"), std::string::npos);
  EXPECT_NE(shown.find("[ Cancel ]     |"), std::string::npos);
  EXPECT_NE(shown.find("\n+-----------------------------------------------+\n"), std::string::npos);
  EXPECT_TRUE(std::regex_search(shown, std::regex("[0-9]:[0-9]{2} elapsed - about [0-9]+:[0-9]{2} left - [0-9.]+x")));
  EXPECT_TRUE(std::all_of(shown.begin(), shown.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; }))
      << "only ASCII on the terminal";
  const std::string done = pane.WaitFor("exit=", 60000);
  EXPECT_NE(done.find("nRepMax : 0\nexit=0"), std::string::npos) << done;
  for (const char* piece : {"+-", "-+", "|", "CD-DA", "elapsed", "Cancel"})
    EXPECT_EQ(done.find(piece), std::string::npos) << "'" << piece << "' left:\n" << done;
}

INSTANTIATE_TEST_SUITE_P(ProgressOnTerminal, ALocaleWithoutUtf8, ::testing::Values("C", "POSIX", "en_US.ISO-8859-1"),
                         [](const ::testing::TestParamInfo<const char*>& info) { return CaseName(info.param); });

TEST_F(ProgressOnTerminal, CtrlZRestoresTheTerminalAndFgDrawsTheDialogBelowTheJobMessages) {
  TmuxPane pane("env -u TMUX PS1='$ ' bash --norc --noprofile -i", 100, 40);
  pane.WaitFor("$ ");
  pane.Type(Job("song 0 3000", "speed=4"));
  pane.Keys("Enter");
  ASSERT_NE(pane.WaitFor(" elapsed").find(" elapsed"), std::string::npos) << pane.Capture();

  pane.Keys("C-z");
  const std::string stopped = pane.WaitFor("Stopped");
  SCOPED_TRACE("stopped:\n" + stopped);
  ASSERT_NE(stopped.find("Stopped"), std::string::npos);
  ExpectNoDialog(stopped);
  ExpectSaneModes(pane, "stopped");

  pane.Type("fg");
  pane.Keys("Enter");
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  const std::string resumed = pane.WaitFor(" elapsed");
  SCOPED_TRACE("resumed:\n" + resumed);
  const std::size_t fg = resumed.find("\n$ fg\n");
  ASSERT_NE(fg, std::string::npos);
  EXPECT_NE(resumed.find("Stopped"), std::string::npos) << "the job message stays";
  EXPECT_EQ(Count(resumed, "┌"), 1u);
  EXPECT_GT(resumed.find("┌"), fg) << "drawn below the shell's lines";

  const std::string done = pane.WaitFor("nRepMax : 0\n$", 60000);  // then the prompt
  SCOPED_TRACE("done:\n" + done);
  EXPECT_NE(done.find("nRepMax : 0\n$"), std::string::npos);
  ExpectNoDialog(done);
  ExpectSaneModes(pane, "done");
}

}  // namespace
}  // namespace sondrift_tests
