// A picture of character cells, each with its colours, and its rendering as terminal output.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace terminal {

enum class Colour : std::uint8_t { Default, Black, Blue, White };

struct Cell {
  std::string ch = " ";  // one character, UTF-8
  Colour fg = Colour::Default;
  Colour bg = Colour::Default;
  bool bold = false;
  bool reverse = false;
};

class Picture {
 public:
  Picture(int width, int height);

  int Width() const { return width_; }
  int Height() const { return height_; }
  // The cell at (x, y); nullptr outside the picture.
  Cell* At(int x, int y);
  const Cell* At(int x, int y) const;
  // Writes UTF-8 text from (x, y) rightwards, one character per cell, in the given style; cells
  // outside are dropped.
  void Text(int x, int y, std::string_view text, const Cell& style = {});
  // A single-line frame around the whole picture, with a title centred in its top edge.
  void Frame(std::string_view title);

  // Row y as terminal output: colour and attribute changes as SGR sequences, reset at the end,
  // at most maxColumns cells. With ascii (a terminal whose locale is not UTF-8) the line drawing
  // becomes + - | and the middle dot -, any other character outside ASCII ?.
  std::string RenderRow(int y, int maxColumns, bool ascii = false) const;
  // Row y as plain characters (tests).
  std::string PlainRow(int y) const;

 private:
  int width_, height_;
  std::vector<Cell> cells_;
};

}  // namespace terminal
