// A window's pixel surface: what GDI draws on, one COLORREF per pixel, and the characters drawn
// on it, so that a display that shows text rather than pixels (the terminal) can show them.
// The pixels of drawing may be deferred (Defer): they are drawn when the pixels are next looked
// at, and not at all where later drawing covers them first, so a control redrawn after every
// chunk of a run costs only as often as something shows it. Characters are kept at once.
#pragma once

#include <algorithm>
#include <cstddef>
#include <functional>
#include <utility>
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

// A rectangle [left, right) x [top, bottom) of pixels.
struct PixelBox {
  int left = 0, top = 0, right = 0, bottom = 0;
  bool Empty() const { return left >= right || top >= bottom; }
  bool Contains(int x, int y) const { return x >= left && x < right && y >= top && y < bottom; }
};

// Whether the boxes cover every pixel of box.
bool Covered(PixelBox box, const PixelBox* pFirst, const PixelBox* pEnd);

class Surface {
 public:
  // Pixels drawn later: how, the pixels it may change and those it sets whatever was there.
  struct Deferred {
    std::function<void(Surface&)> draw;
    std::vector<PixelBox> touched;
    std::vector<PixelBox> covers;
  };

  Surface() = default;
  Surface(int width, int height, COLORREF fill) : width_(width), height_(height),
      pixels_(static_cast<std::size_t>(width > 0 && height > 0 ? width * height : 0), fill) {}

  int Width() const { return width_; }
  int Height() const { return height_; }
  // The pixel at (x, y); the caller keeps inside the surface.
  COLORREF At(int x, int y) const {
    Flush();
    return pixels_[static_cast<std::size_t>(y * width_ + x)];
  }
  bool Contains(int x, int y) const { return x >= 0 && y >= 0 && x < width_ && y < height_; }
  // Sets a pixel; points outside the surface are dropped.
  void Set(int x, int y, COLORREF c) {
    Flush();
    if (Contains(x, y)) pixels_[static_cast<std::size_t>(y * width_ + x)] = c;
  }
  // Sets every pixel of the rectangle [left, right) x [top, bottom), clipped to the surface.
  void FillBox(int left, int top, int right, int bottom, COLORREF c) {
    Flush();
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
    pending_.clear();  // all of it is covered
    pixels_.assign(pixels_.size(), c);
    glyphs_.clear();
  }

  // Characters still visible: a fill that covers a character's centre removes it.
  // (Kept at once: only pixels are drawn late.)
  const std::vector<Glyph>& Glyphs() const { return glyphs_; }
  std::vector<Glyph>& Glyphs() { return glyphs_; }

  // Keeps pixels to draw later. Drawing kept before whose pixels the covers of what came after
  // it (this one's included) set again is dropped; more than kMostDeferred are drawn at once.
  void Defer(Deferred d) {
    pending_.push_back(std::move(d));
    std::vector<PixelBox> later;
    for (std::size_t i = pending_.size(); i-- > 0;) {
      const Deferred& e = pending_[i];
      const bool covered = i + 1 < pending_.size() && std::all_of(e.touched.begin(), e.touched.end(), [&](PixelBox b) {
        return Covered(b, later.data(), later.data() + later.size());
      });
      later.insert(later.end(), e.covers.begin(), e.covers.end());
      if (covered) pending_.erase(pending_.begin() + static_cast<std::ptrdiff_t>(i));
    }
    if (pending_.size() > kMostDeferred) Flush();
  }
  // Does the drawing kept for later, in its order.
  void Flush() const {
    if (pending_.empty()) return;
    std::vector<Deferred> pending = std::exchange(pending_, {});
    for (const Deferred& d : pending) d.draw(const_cast<Surface&>(*this));
  }

 private:
  static constexpr std::size_t kMostDeferred = 16;

  int width_ = 0, height_ = 0;
  std::vector<COLORREF> pixels_;
  std::vector<Glyph> glyphs_;
  mutable std::vector<Deferred> pending_;
};

inline bool Covered(PixelBox box, const PixelBox* pFirst, const PixelBox* pEnd) {
  if (box.Empty()) return true;
  for (; pFirst != pEnd; ++pFirst) {
    const PixelBox& c = *pFirst;
    if (c.right <= box.left || c.left >= box.right || c.bottom <= box.top || c.top >= box.bottom) continue;
    // What of box lies outside c, in up to four pieces, each covered by the boxes after c.
    const PixelBox pieces[4] = {{box.left, box.top, box.right, c.top},
                                {box.left, c.bottom, box.right, box.bottom},
                                {box.left, std::max(box.top, c.top), c.left, std::min(box.bottom, c.bottom)},
                                {c.right, std::max(box.top, c.top), box.right, std::min(box.bottom, c.bottom)}};
    return std::all_of(pieces, pieces + 4, [&](PixelBox p) { return Covered(p, pFirst + 1, pEnd); });
  }
  return false;
}

}  // namespace win16
