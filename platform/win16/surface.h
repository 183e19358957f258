// A window's pixel surface: what GDI draws on, one COLORREF per pixel, and the characters drawn
// on it, so that a display that shows text rather than pixels (the terminal) can show them.
#pragma once

#include <algorithm>
#include <cstddef>
#include <vector>

#include "platform/win16/types.h"

namespace win16 {

constexpr COLORREF kWhite = 0x00FFFFFFu;
constexpr COLORREF kBlack = 0x00000000u;

// One character cell drawn by ExtTextOut: its top-left pixel, the character and its colour.
struct Glyph {
  int x = 0, y = 0;
  char ch = ' ';
  COLORREF colour = kBlack;
};

class Surface {
 public:
  Surface() = default;
  Surface(int width, int height, COLORREF fill) : width_(width), height_(height),
      pixels_(static_cast<std::size_t>(width > 0 && height > 0 ? width * height : 0), fill) {}

  int Width() const { return width_; }
  int Height() const { return height_; }
  // The pixel at (x, y); the caller keeps inside the surface.
  COLORREF At(int x, int y) const { return pixels_[static_cast<std::size_t>(y * width_ + x)]; }
  bool Contains(int x, int y) const { return x >= 0 && y >= 0 && x < width_ && y < height_; }
  // Sets a pixel; points outside the surface are dropped.
  void Set(int x, int y, COLORREF c) {
    if (Contains(x, y)) pixels_[static_cast<std::size_t>(y * width_ + x)] = c;
  }
  // Sets every pixel of the rectangle [left, right) x [top, bottom), clipped to the surface.
  void FillBox(int left, int top, int right, int bottom, COLORREF c) {
    left = std::max(left, 0);
    top = std::max(top, 0);
    right = std::min(right, width_);
    bottom = std::min(bottom, height_);
    if (left >= right) return;
    for (int y = top; y < bottom; ++y) {
      const auto row = pixels_.begin() + static_cast<std::ptrdiff_t>(y) * width_;
      std::fill(row + left, row + right, c);
    }
  }
  void Fill(COLORREF c) {
    pixels_.assign(pixels_.size(), c);
    glyphs_.clear();
  }

  // Characters still visible: a fill that covers a character's centre removes it.
  const std::vector<Glyph>& Glyphs() const { return glyphs_; }
  std::vector<Glyph>& Glyphs() { return glyphs_; }

 private:
  int width_ = 0, height_ = 0;
  std::vector<COLORREF> pixels_;
  std::vector<Glyph> glyphs_;
};

}  // namespace win16
