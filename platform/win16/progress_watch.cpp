#include "platform/win16/progress_watch.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <limits>
#include <string>
#include <string_view>
#include <utility>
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

bool g_stale = false;  // windows changed since the numbers were last read

// The watch with the numbers as the windows show them now.
Watch& CurrentWatch() {
  if (g_stale) WatchProgress();
  return TheWatch();
}

// A whole decimal number with blanks around it, as "%6ld" and "%3ld%%" leave it.
std::optional<long long> ParseNumber(std::string_view text) {
  const std::size_t first = text.find_first_not_of(' ');
  const std::size_t last = text.find_last_not_of(' ');
  if (first == std::string_view::npos) return std::nullopt;
  text = text.substr(first, last - first + 1);
  const std::size_t sign = text[0] == '-' ? 1 : 0;
  if (text.size() == sign || text.size() > 19 ||
      !std::all_of(text.begin() + static_cast<std::ptrdiff_t>(sign), text.end(),
                   [](char c) { return c >= '0' && c <= '9'; }))
    return std::nullopt;
  long long value = 0;
  if (std::from_chars(text.data(), text.data() + text.size(), value).ec == std::errc::result_out_of_range)
    return sign != 0 ? std::numeric_limits<long long>::min() : std::numeric_limits<long long>::max();
  return value;
}

// The control that follows the label "read", or nullptr.
const Window* CountControl(const Window& d) {
  for (std::size_t i = 0; i + 1 < d.childRecords.size(); ++i) {
    const Window* w = d.childRecords[i];
    if (w->text == "read" && w->className == "STATIC") return d.childRecords[i + 1];
  }
  return nullptr;
}

// The count control of hDlg when it is a progress dialog, else nullptr.
const Window* ProgressCountControl(HWND hDlg) {
  const Window* d = FindWindowRecord(hDlg);
  return d != nullptr && d->className == "DIALOG" ? CountControl(*d) : nullptr;
}

// The percentage drawn on a control: its characters left to right read "NN%".
std::optional<long long> DrawnPercentage(const Window& d) {
  for (const Window* w : d.childRecords) {
    if (!w->drawnOn || w->surface.Glyphs().empty()) continue;
    std::vector<Glyph> glyphs = w->surface.Glyphs();
    std::sort(glyphs.begin(), glyphs.end(), [](const Glyph& a, const Glyph& b) { return a.x < b.x; });
    if (glyphs.back().ch != '%') continue;
    // The characters before the sign, read as a control's text is.
    std::string text;
    for (std::size_t i = 0; i + 1 < glyphs.size(); ++i) text += glyphs[i].ch;
    return ParseNumber(text);
  }
  return std::nullopt;
}

// The numbers shown with count as its count control.
std::optional<ShownProgress> ShownBy(const Window& d, const Window& count) {
  const std::optional<long long> read = ParseNumber(count.text);
  const std::optional<long long> percent = DrawnPercentage(d);
  if (!read || !percent) return std::nullopt;
  return ShownProgress{*percent, *read};
}

// The topmost progress dialog and its count control, or 0 and nullptr.
std::pair<HWND, const Window*> TopmostProgressDialog() {
  const std::vector<HWND>& top = TopLevelWindows();
  for (auto it = top.rbegin(); it != top.rend(); ++it)
    if (const Window* count = ProgressCountControl(*it)) return {*it, count};
  return {0, nullptr};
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

bool IsProgressDialog(HWND hDlg) { return ProgressCountControl(hDlg) != nullptr; }

std::optional<ShownProgress> ReadShownProgress(HWND hDlg) {
  const Window* count = ProgressCountControl(hDlg);
  if (count == nullptr) return std::nullopt;
  return ShownBy(*FindWindowRecord(hDlg), *count);
}

void WatchProgress() {
  g_stale = false;
  Watch& w = TheWatch();
  const auto [hDlg, count] = TopmostProgressDialog();
  if (hDlg != w.hDlg) {
    LogSeen(w);  // the numbers a dialog that is gone showed last
    w = Watch{};
    w.hDlg = hDlg;
    w.created = Clock::now();
    w.stoppedBefore = terminal::SecondsStopped();
  }
  if (hDlg == 0) return;
  if (std::optional<ShownProgress> shown = ShownBy(*FindWindowRecord(hDlg), *count); shown && shown != w.seen) {
    if (shown->sectorsRead > (w.seen ? w.seen->sectorsRead : 0)) ++w.chunks;
    w.seen = shown;
    w.seenAt = Clock::now();
  }
}

void NoteChange() { g_stale = true; }

void CatchUpWatch() { CurrentWatch(); }

bool HeldBack(HWND hDlg) {
  CurrentWatch();
  return HeldBackWhenLastRead(hDlg);
}

bool HeldBackWhenLastRead(HWND hDlg) {
  const Watch& w = TheWatch();
  if (w.hDlg == hDlg && w.seen) return false;  // the watched dialog has shown its numbers
  return IsProgressDialog(hDlg);
}

std::optional<terminal::Picture> TimeLinePicture(HWND hDlg, int width, bool withPercent) {
  const Watch& w = CurrentWatch();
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
  const Watch& w = CurrentWatch();
  return terminal::CurrentProgressLog() != terminal::ProgressLog::None && w.hDlg != 0 && w.seen &&
         w.seen != w.logged;
}

void LogShownProgress() {
  Watch& w = CurrentWatch();
  if (w.hDlg != 0) LogSeen(w);
}

}  // namespace win16
