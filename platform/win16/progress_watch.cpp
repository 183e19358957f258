#include "platform/win16/progress_watch.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/terminal/disc_clock.h"
#include "platform/terminal/job_control.h"
#include "platform/terminal/progress_clock.h"
#include "platform/terminal/progress_log.h"
#include "platform/win16/window.h"

namespace win16 {
namespace {

using Clock = std::chrono::steady_clock;

struct Watch {
  HWND hDlg = 0;
  Clock::time_point created;
  double stoppedBefore = 0;  // time the process was stopped before the dialog came
  std::optional<ShownProgress> seen;  // the numbers shown last
  Clock::time_point seenAt;
  int chunks = 0;  // the times the count of sectors read rose
  std::optional<ShownProgress> logged;  // the numbers of the last record
};

Watch& TheWatch() {
  static Watch watch;
  return watch;
}

// A whole decimal number with blanks around it, as "%6ld" and "%3ld%%" leave it.
std::optional<long long> ParseNumber(std::string text) {
  const std::size_t first = text.find_first_not_of(' ');
  const std::size_t last = text.find_last_not_of(' ');
  if (first == std::string::npos) return std::nullopt;
  text = text.substr(first, last - first + 1);
  const std::size_t sign = text[0] == '-' ? 1 : 0;
  if (text.size() == sign || text.size() > 19 ||
      !std::all_of(text.begin() + static_cast<std::ptrdiff_t>(sign), text.end(),
                   [](char c) { return c >= '0' && c <= '9'; }))
    return std::nullopt;
  return std::strtoll(text.c_str(), nullptr, 10);
}

// The control that follows the label "read", or nullptr.
const Window* CountControl(const Window& d) {
  for (std::size_t i = 0; i + 1 < d.children.size(); ++i) {
    const Window* w = FindWindowRecord(d.children[i]);
    if (w != nullptr && w->className == "STATIC" && w->text == "read") return FindWindowRecord(d.children[i + 1]);
  }
  return nullptr;
}

// The percentage drawn on a control: its characters left to right read "NN%".
std::optional<long long> DrawnPercentage(const Window& d) {
  for (HWND h : d.children) {
    const Window* w = FindWindowRecord(h);
    if (w == nullptr || !w->drawnOn || w->surface.Glyphs().empty()) continue;
    std::vector<Glyph> glyphs = w->surface.Glyphs();
    std::sort(glyphs.begin(), glyphs.end(), [](const Glyph& a, const Glyph& b) { return a.x < b.x; });
    std::string text;
    for (const Glyph& g : glyphs) text += g.ch;
    if (text.back() == '%') return ParseNumber(text.substr(0, text.size() - 1));
  }
  return std::nullopt;
}

HWND TopmostProgressDialog() {
  const std::vector<HWND>& top = TopLevelWindows();
  for (auto it = top.rbegin(); it != top.rend(); ++it)
    if (IsProgressDialog(*it)) return *it;
  return 0;
}

// The numbers with the time the dialog has been there at `at`, stops by Ctrl-Z left out.
terminal::ProgressReading Reading(const Watch& w, const ShownProgress& p, Clock::time_point at) {
  const double stopped = terminal::SecondsStopped() - w.stoppedBefore;
  return {p.percent, p.sectorsRead, std::chrono::duration<double>(at - w.created).count() - stopped, w.chunks};
}

void LogSeen(Watch& w) {
  if (!w.seen || w.seen == w.logged) return;
  w.logged = w.seen;
  const terminal::ProgressReading r = Reading(w, *w.seen, w.seenAt);
  std::string record = terminal::ProgressRecord(r, terminal::Estimate(r));
  if (const std::optional<terminal::DiscReading>& disc = terminal::CurrentDiscProgress())
    record += terminal::DiscRecordFields(terminal::EstimateDisc(*disc, r.sectorsRead, r.elapsedSeconds));
  terminal::LogProgress(record);
}

}  // namespace

bool IsProgressDialog(HWND hDlg) {
  const Window* d = FindWindowRecord(hDlg);
  return d != nullptr && d->className == "DIALOG" && CountControl(*d) != nullptr;
}

std::optional<ShownProgress> ReadShownProgress(HWND hDlg) {
  const Window* d = FindWindowRecord(hDlg);
  const Window* count = d == nullptr || d->className != "DIALOG" ? nullptr : CountControl(*d);
  if (count == nullptr) return std::nullopt;
  const std::optional<long long> read = ParseNumber(count->text);
  const std::optional<long long> percent = DrawnPercentage(*d);
  if (!read || !percent) return std::nullopt;
  return ShownProgress{*percent, *read};
}

void WatchProgress() {
  Watch& w = TheWatch();
  const HWND hDlg = TopmostProgressDialog();
  if (hDlg != w.hDlg) {
    LogSeen(w);  // the numbers a dialog that is gone showed last
    w = Watch{};
    w.hDlg = hDlg;
    w.created = Clock::now();
    w.stoppedBefore = terminal::SecondsStopped();
  }
  if (hDlg == 0) return;
  if (std::optional<ShownProgress> shown = ReadShownProgress(hDlg); shown && shown != w.seen) {
    if (shown->sectorsRead > (w.seen ? w.seen->sectorsRead : 0)) ++w.chunks;
    w.seen = shown;
    w.seenAt = Clock::now();
  }
}

bool HeldBack(HWND hDlg) {
  const Watch& w = TheWatch();
  if (w.hDlg == hDlg && w.seen) return false;  // the watched dialog has shown its numbers
  return IsProgressDialog(hDlg);
}

std::optional<terminal::Picture> TimeLinePicture(HWND hDlg, int width, bool withPercent) {
  const Watch& w = TheWatch();
  if (hDlg == 0 || w.hDlg != hDlg || !w.seen) return std::nullopt;
  const terminal::ProgressReading r = Reading(w, *w.seen, Clock::now());
  std::vector<std::string> lines{terminal::TimeLine(
      terminal::Estimate(r), width, withPercent ? std::optional<long long>(w.seen->percent) : std::nullopt)};
  if (const std::optional<terminal::DiscReading>& disc = terminal::CurrentDiscProgress())
    lines.push_back(terminal::DiscLine(*disc, terminal::EstimateDisc(*disc, r.sectorsRead, r.elapsedSeconds), width));
  terminal::Picture pic(width, static_cast<int>(lines.size()));
  for (std::size_t y = 0; y < lines.size(); ++y) {
    // Cells: every character but UTF-8 continuation bytes.
    const int cells = static_cast<int>(std::count_if(
        lines[y].begin(), lines[y].end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
    pic.Text(std::max((width - cells) / 2, 0), static_cast<int>(y), lines[y]);
  }
  return pic;
}

int TimeLineRows() { return terminal::CurrentDiscProgress() ? 2 : 1; }

bool ProgressToLog() {
  const Watch& w = TheWatch();
  return terminal::CurrentProgressLog() != terminal::ProgressLog::None && w.hDlg != 0 && w.seen &&
         w.seen != w.logged;
}

void LogShownProgress() {
  Watch& w = TheWatch();
  if (w.hDlg != 0) LogSeen(w);
}

}  // namespace win16
