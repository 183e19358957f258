/*
 * Holds a grid of styled character cells and turns its rows into terminal output. Text and Frame
 * write into the cells through At, which does the bounds check, and later writes replace earlier
 * ones. RenderRow then walks one row and emits a colour sequence where the style changes, while
 * PlainRow joins the characters alone. Nothing is written to the terminal here; the caller gets
 * strings.
 */
#include "platform/terminal/picture.h"

#include <algorithm>

namespace terminal {

// A negative size becomes 0, which leaves no cells and makes At return nullptr everywhere. The
// cell count uses the clamped members, so width_ and height_ must stay declared before cells_.
Picture::Picture(int width, int height)
    : width_(std::max(width, 0)), height_(std::max(height, 0)),
      cells_(static_cast<std::size_t>(width_ * height_)) {}

Cell* Picture::At(int x, int y) {
  if (x < 0 || y < 0 || x >= width_ || y >= height_) return nullptr;
  return &cells_[static_cast<std::size_t>(y * width_ + x)];
}

const Cell* Picture::At(int x, int y) const { return const_cast<Picture*>(this)->At(x, y); }

// x moves on for dropped characters too, so text that starts left of the picture keeps its place:
// "abc" at x = -2 shows just "c", in column 0.
void Picture::Text(int x, int y, std::string_view text, const Cell& style) {
  for (std::size_t i = 0; i < text.size(); ++x) {
    // One character per cell: a UTF-8 lead byte with its continuation bytes.
    std::size_t n = 1;
    while (i + n < text.size() && (static_cast<unsigned char>(text[i + n]) & 0xC0) == 0x80) ++n;
    if (Cell* c = At(x, y)) {
      *c = style;
      c->ch = std::string(text.substr(i, n));
    }
    i += n;
  }
}

void Picture::Frame(std::string_view title) {
  // Below two cells either way the corners would fall on each other or outside, and the pointers
  // from At are used unchecked below.
  if (width_ < 2 || height_ < 2) return;
  for (int x = 1; x < width_ - 1; ++x) At(x, 0)->ch = At(x, height_ - 1)->ch = "─";
  for (int y = 1; y < height_ - 1; ++y) At(0, y)->ch = At(width_ - 1, y)->ch = "│";
  At(0, 0)->ch = "┌";
  At(width_ - 1, 0)->ch = "┐";
  At(0, height_ - 1)->ch = "└";
  At(width_ - 1, height_ - 1)->ch = "┘";
  if (title.empty()) return;
  std::string padded(1, ' ');
  padded.append(title).push_back(' ');
  // In a width of 20 the title "Rip" is padded to 5 and starts at column (20 - 5) / 2 = 7. A title
  // too long starts at 1, which spares the left corner; the loop's bound spares the right one.
  const int start = std::max(1, (width_ - static_cast<int>(padded.size())) / 2);
  Cell style;
  style.bold = true;
  for (std::size_t i = 0; i < padded.size() && start + static_cast<int>(i) < width_ - 1; ++i) {
    Cell* c = At(start + static_cast<int>(i), 0);
    *c = style;
    c->ch = std::string(1, padded[i]);
  }
}

namespace {

int ForegroundCode(Colour c) {
  switch (c) {
    case Colour::Black: return 30;
    case Colour::Blue: return 34;
    case Colour::White: return 97;
    default: return 39;
  }
}

int BackgroundCode(Colour c) {
  switch (c) {
    case Colour::Black: return 40;
    case Colour::Blue: return 44;
    case Colour::White: return 107;
    default: return 49;
  }
}

// Each sequence starts with a reset and so holds the whole style, whatever came before: bold blue
// on white is "\x1b[0;1;34;107m".
std::string Sgr(const Cell& c) {
  std::string s = "\x1b[0";
  if (c.bold) s += ";1";
  if (c.reverse) s += ";7";
  if (c.fg != Colour::Default) s.append(";").append(std::to_string(ForegroundCode(c.fg)));
  if (c.bg != Colour::Default) s.append(";").append(std::to_string(BackgroundCode(c.bg)));
  return s + "m";
}

// A cell's character as a terminal without UTF-8 shows it.
std::string_view AsciiOf(std::string_view ch) {
  if (ch.size() == 1 && static_cast<unsigned char>(ch[0]) < 0x80) return ch;
  if (ch == "┌" || ch == "┐" || ch == "└" || ch == "┘") return "+";
  if (ch == "─" || ch == "·") return "-";
  if (ch == "│") return "|";
  return "?";
}

}  // namespace

// y must be a row of the picture, since the cell is used without a check.
std::string Picture::RenderRow(int y, int maxColumns, bool ascii) const {
  std::string out;
  // Equal to what Sgr gives for a default cell, so a row that begins with default cells starts
  // without a sequence.
  std::string current = "\x1b[0m";
  const int n = std::min(width_, maxColumns);
  for (int x = 0; x < n; ++x) {
    const Cell& c = *At(x, y);
    const std::string sgr = Sgr(c);
    if (sgr != current) {
      out += sgr;
      current = sgr;
    }
    out += ascii ? AsciiOf(c.ch) : std::string_view(c.ch);
  }
  return out + "\x1b[0m";
}

std::string Picture::PlainRow(int y) const {
  std::string out;
  for (int x = 0; x < width_; ++x) out += At(x, y)->ch;
  return out;
}

}  // namespace terminal
