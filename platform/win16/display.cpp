#include "platform/win16/display.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <string>

#include "platform/console/notes.h"
#include "platform/terminal/signals.h"
#include "platform/terminal/tty.h"
#include "platform/win16/font.h"
#include "platform/win16/message_queue.h"
#include "platform/win16/messages.h"
#include "platform/win16/progress_watch.h"
#include "platform/win16/styles.h"
#include "platform/win16/window.h"

namespace win16 {
namespace {

constexpr int kCellWidth = 8;    // pixels
constexpr int kCellHeight = 16;  // pixels

std::optional<terminal::Picture>& Modal() {
  static std::optional<terminal::Picture> modal;
  return modal;
}

int CellColumn(int px) { return (px + kCellWidth / 2) / kCellWidth; }
int CellRow(int px) { return px / kCellHeight; }

terminal::Colour ColourOf(COLORREF c) {
  const int r = static_cast<int>(c & 0xFF), g = static_cast<int>(c >> 8 & 0xFF), b = static_cast<int>(c >> 16 & 0xFF);
  if (b > 127 && r < 128 && g < 128) return terminal::Colour::Blue;
  return r + g + b >= 384 ? terminal::Colour::White : terminal::Colour::Black;
}

// The colour most of the glyph's box has besides the glyph's own: what the character was
// drawn on.
terminal::Colour ColourBeneath(const Surface& s, const Glyph& g, terminal::Colour ink) {
  int counts[4] = {};
  for (int py = std::max(g.y, 0); py < std::min(g.y + kFontHeight, s.Height()); ++py)
    for (int px = std::max(g.x, 0); px < std::min(g.x + kFontWidth, s.Width()); ++px)
      ++counts[static_cast<int>(ColourOf(s.At(px, py)))];
  counts[static_cast<int>(ink)] = 0;
  const int most = static_cast<int>(std::max_element(counts, counts + 4) - counts);
  if (counts[most] > 0) return static_cast<terminal::Colour>(most);
  return ink == terminal::Colour::White ? terminal::Colour::Blue : terminal::Colour::White;
}

// What GDI drew: each cell takes the colour most of its pixels have (so the ink of a character
// does not colour its cell), and the characters drawn stand in the cells their centres fall in.
// A character's cell takes its colours as a pair, the ink and what it was drawn on, so that it
// reads also where the cell's pixels are mostly of the ink's colour (at the bar's edge).
void DrawSurface(terminal::Picture& pic, const Window& w, int col0, int row0, int cols, int rows) {
  const Surface& s = w.surface;
  if (cols <= 0 || rows <= 0 || s.Width() == 0 || s.Height() == 0) return;
  for (int j = 0; j < rows; ++j)
    for (int i = 0; i < cols; ++i)
      if (terminal::Cell* c = pic.At(col0 + i, row0 + j)) {
        int counts[4] = {};
        for (int py = j * s.Height() / rows; py < (j + 1) * s.Height() / rows; ++py)
          for (int px = i * s.Width() / cols; px < (i + 1) * s.Width() / cols; ++px)
            ++counts[static_cast<int>(ColourOf(s.At(px, py)))];
        *c = terminal::Cell{};
        c->bg = static_cast<terminal::Colour>(std::max_element(counts, counts + 4) - counts);
      }
  for (const Glyph& g : s.Glyphs()) {
    const int cx = g.x + kFontWidth / 2, cy = g.y + kFontHeight / 2;
    if (cx < 0 || cy < 0 || cx >= s.Width() || cy >= s.Height()) continue;
    if (terminal::Cell* c = pic.At(col0 + cx * cols / s.Width(), row0 + cy * rows / s.Height())) {
      c->ch = std::string(1, g.ch);
      c->fg = ColourOf(g.colour);
      c->bg = ColourBeneath(s, g, c->fg);
    }
  }
}

// A static's text in its cells, aligned as its style says; blanks leave what is beneath.
void DrawStatic(terminal::Picture& pic, const Window& w, int col0, int cols, int row0) {
  const int n = static_cast<int>(w.text.size());
  int start = col0;
  switch (w.style & SS_TYPEMASK) {
    case SS_CENTER: start = col0 + (cols - n) / 2; break;
    case SS_RIGHT: start = col0 + cols - n; break;
    default: break;
  }
  for (int i = 0; i < n; ++i)
    if (w.text[static_cast<std::size_t>(i)] != ' ')
      pic.Text(start + i, row0, std::string(1, w.text[static_cast<std::size_t>(i)]));
}

void DrawButton(terminal::Picture& pic, const Window& w, int col0, int cols, int row0, bool focused) {
  const std::string label = "[ " + w.text + " ]";
  terminal::Cell style;
  style.reverse = focused;
  pic.Text(col0 + (cols - static_cast<int>(label.size())) / 2, row0, label, style);
}

bool g_catching = false;

using Clock = std::chrono::steady_clock;
constexpr Clock::duration kFrameInterval = std::chrono::milliseconds(50);

// When the last frame was drawn, and whether a change waits for the next.
struct Frames {
  Clock::time_point last;
  bool pending = false;
};

Frames& TheFrames() {
  static Frames frames;
  return frames;
}

bool FrameDue() { return Clock::now() - TheFrames().last >= kFrameInterval; }

}  // namespace

HWND TopmostDialog() {
  const std::vector<HWND>& top = TopLevelWindows();
  for (auto it = top.rbegin(); it != top.rend(); ++it) {
    const Window* w = FindWindowRecord(*it);
    if (w != nullptr && w->className == "DIALOG") return *it;
  }
  return 0;
}

terminal::Picture DialogPicture(HWND hDlg) {
  const Window* d = FindWindowRecord(hDlg);
  if (d == nullptr) return terminal::Picture(0, 0);
  const int cols = CellColumn(d->width), rows = CellRow(d->height);
  terminal::Picture pic(cols + 2, rows + 2);
  pic.Frame(d->text);
  // The client area lies inside the frame: control cells are offset by one.
  for (HWND h : d->children) {
    const Window* w = FindWindowRecord(h);
    if (w == nullptr || (w->style & WS_VISIBLE) == 0) continue;
    const int c0 = CellColumn(w->x) + 1, c1 = CellColumn(w->x + w->width) + 1;
    const int r0 = CellRow(w->y) + 1, r1 = std::max(CellRow(w->y + w->height) + 1, r0 + 1);
    if (w->drawnOn)
      DrawSurface(pic, *w, c0, r0, c1 - c0, r1 - r0);
    else if (w->className == "BUTTON")
      DrawButton(pic, *w, c0, c1 - c0, r0, h == d->focus);
    else
      DrawStatic(pic, *w, c0, c1 - c0, r0);
  }
  // Nothing may spill over the frame.
  terminal::Picture framed(pic.Width(), pic.Height());
  framed.Frame(d->text);
  for (int y = 1; y < pic.Height() - 1; ++y)
    for (int x = 1; x < pic.Width() - 1; ++x) *framed.At(x, y) = *pic.At(x, y);
  return framed;
}

void SetModalPicture(std::optional<terminal::Picture> picture) {
  Modal() = std::move(picture);
  RefreshDisplay();
}

// Draws the top-level windows; returns whether anything is on the terminal now.
//
// A dialog the terminal cannot hold whole, with the line under it, is left out rather than cut
// (a Cancel button cut to "[ Canc" would mislead); its time line, shortened to the width, then
// leads with the percentage. While a message box is shown the run waits, and the time line
// under its dialog goes.
static bool DrawTopLevelWindows() {
  terminal::Tty* tty = terminal::Controlling();
  if (tty == nullptr) return false;
  const int columns = tty->UsableColumns(), rows = tty->Rows();
  const int below = Modal() ? Modal()->Height() : TimeLineRows();  // the lines drawn under the dialog
  std::vector<terminal::Picture> pictures;
  for (HWND h : TopLevelWindows()) {
    const Window* w = FindWindowRecord(h);
    if (w == nullptr || w->className != "DIALOG" || (w->style & WS_VISIBLE) == 0 || HeldBack(h)) continue;
    terminal::Picture dialog = DialogPicture(h);
    const bool fits = dialog.Width() <= columns && dialog.Height() + below <= rows;
    const int width = fits ? dialog.Width() : columns;
    if (fits) pictures.push_back(std::move(dialog));
    if (Modal()) continue;
    if (std::optional<terminal::Picture> line = TimeLinePicture(h, width, !fits)) pictures.push_back(std::move(*line));
  }
  if (Modal()) pictures.push_back(*Modal());
  if (pictures.empty())
    tty->Clear();
  else
    tty->Show(pictures);
  return !pictures.empty();
}

void ShowChange() {
  const HWND hDlg = TopmostDialog();
  // The first numbers are drawn at once; later changes at the drain that follows them, so that
  // a frame shows all of a chunk's numbers. The numbers are read for the time line and the log,
  // drawn or not: at once here, else at that drain (or whatever asks for them first).
  if (hDlg != 0 && HeldBackWhenLastRead(hDlg)) {
    RefreshDisplay();
  } else {
    NoteChange();
    TheFrames().pending = true;
  }
}

void FlushDisplay() {
  if (TheFrames().pending) RefreshDisplay();
}

void RefreshDisplay() {
  TheFrames() = Frames{Clock::now(), false};
  // Ctrl-C is caught before a dialog is drawn, and an ending it held back comes only after the
  // drawing is erased and the notes kept meanwhile are out.
  const bool dialogs = TopmostDialog() != 0;
  if (dialogs && !g_catching) {
    terminal::CatchInterrupts(true);
    g_catching = true;
  }
  WatchProgress();
  console::HoldNotes(DrawTopLevelWindows());
  if (!dialogs && g_catching) {
    g_catching = false;
    terminal::CatchInterrupts(false);
  }
}

void CollectInput() {
  CatchUpWatch();  // each chunk's numbers, drawn or not (the time line counts the chunks)
  if (TheFrames().pending && FrameDue()) RefreshDisplay();
  if (ProgressToLog()) {
    // On the terminal the dialog is drawn on, the log's line goes above it, not through it.
    terminal::Tty* tty = terminal::Controlling();
    const bool shared = tty != nullptr && isatty(STDERR_FILENO) != 0;
    if (shared) tty->Clear();
    LogShownProgress();
    if (shared) RefreshDisplay();
  }
  const HWND hDlg = TopmostDialog();
  if (hDlg == 0) return;
  const auto click = [&](int id) {
    PostMessage(hDlg, WM_COMMAND, static_cast<WPARAM>(id), static_cast<LPARAM>(MAKELONG(GetDlgItem(hDlg, id), BN_CLICKED)));
  };
  if (terminal::TakeInterrupt()) click(IDCANCEL);
  terminal::Tty* tty = terminal::Controlling();
  if (tty == nullptr) return;
  const std::string keys = tty->ReadInput();
  for (std::size_t i = 0; i < keys.size(); ++i) {
    const char k = keys[i];
    if (k == '\x1b' && i + 1 < keys.size() && (keys[i + 1] == '[' || keys[i + 1] == 'O')) {
      // An escape sequence (arrow keys and the like), not the Esc key.
      i += 2;
      if (keys[i - 1] == '[')
        while (i < keys.size() && !(keys[i] >= 0x40 && keys[i] <= 0x7E)) ++i;
      continue;
    }
    if (k == '\x1b' || k == 'c' || k == 'C' || k == '\x03') {
      click(IDCANCEL);
    } else if (k == '\r' || k == '\n' || k == ' ') {
      const Window* d = FindWindowRecord(hDlg);
      const Window* f = d == nullptr ? nullptr : FindWindowRecord(d->focus);
      if (f != nullptr && f->className == "BUTTON") click(f->id);
    }
  }
}

}  // namespace win16
