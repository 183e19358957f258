// A window's pixel surface: what GDI draws on, one COLORREF per pixel, and the characters drawn
// on it, so that a display that shows text rather than pixels (the terminal) can show them.
// The pixels of drawing may be deferred (Defer): they are drawn when the pixels are next looked
// at, and not at all where later drawing covers them first, so a control redrawn after every
// chunk of a run costs only as often as something shows it. Characters are kept at once.
#pragma once

#include <algorithm>
#include <cstddef>
#include <utility>
#include <string_view>
#include <vector>

#include "platform/win16/font.h"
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
  // Pixels drawn later, as plain values: boxes filled in their colours, then the characters of a
  // text of up to kDeferredText. `draw` does the drawing; the boxes are the pixels it sets
  // whatever was there, they and textBox those it may change.
  static constexpr std::size_t kDeferredText = 32;
  struct Deferred {
    void (*draw)(Surface&, const Deferred&) = nullptr;
    PixelBox boxes[2] = {};
    COLORREF colours[2] = {};
    int nBoxes = 0;
    PixelBox textBox = {};  // empty: no characters
    PixelBox clip = {};     // the characters' pixels are drawn inside it only
    int left = 0, top = 0;  // the first character's cell
    COLORREF textColour = 0;
    std::size_t nText = 0;
    char text[kDeferredText];  // the first nText are set
  };

  Surface() = default;
  Surface(int width, int height, COLORREF fill) : width_(width), height_(height),
      pixels_(static_cast<std::size_t>(width > 0 && height > 0 ? width * height : 0), fill), plain_(true),
      plainColour_(fill) {}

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
    plain_ = false;
    if (Contains(x, y)) pixels_[static_cast<std::size_t>(y * width_ + x)] = c;
  }
  // Sets every pixel of the rectangle [left, right) x [top, bottom), clipped to the surface.
  void FillBox(int left, int top, int right, int bottom, COLORREF c) {
    Flush();
    plain_ = false;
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
    repeated_ = 0;  // all of it is covered, the drawings counted as repeated too
    if (plain_ && plainColour_ == c) return;  // a control's text set again on a blank surface
    pending_.clear();
    pixels_.assign(pixels_.size(), c);
    glyphs_.clear();
    plain_ = true;
    plainColour_ = c;
  }

  // Characters still visible: a fill that covers a character's centre removes it.
  // (Kept at once: only pixels are drawn late.)
  const std::vector<Glyph>& Glyphs() const {
    CatchUp();
    return glyphs_;
  }
  std::vector<Glyph>& Glyphs() {
    CatchUp();
    plain_ = false;
    return glyphs_;
  }

  // A drawing of d's boxes (inside the surface) and of its text, kept for later (see Defer), its
  // characters at once: the fills take away those whose centres they cover, and the text's
  // stand where their centres fall inside the clip.
  //
  // Drawings that repeat the last ones kept, in their order, are only counted: once they have
  // repeated them to the last, the surface is as it was (each drawing sets its pixels and
  // characters whatever was there before, and what is kept is what the last drawings left), so
  // a progress bar drawn again unchanged costs nothing. Whatever else comes, or looks, first
  // does the drawings counted.
  void Draw(const Deferred& d);
  // The characters of a drawing of d's boxes and of `text`, at once (the pixels are the
  // caller's).
  void KeepGlyphs(const Deferred& d, std::string_view text);

  // Keeps pixels to draw later. Drawing kept before whose pixels the covers of what came after
  // it (this one's included) set again is dropped; more than kMostDeferred are drawn at once.
  //
  // What is kept was not covered by what came after it; so only the new drawing's covers can
  // drop something, and only what they meet: a drawing that covers nothing (a transparent text)
  // drops nothing, and what lies clear of the new covers stays.
  void Defer(const Deferred& d);
  // Does the drawing kept for later, in its order (the drawing's own pixel calls do not flush).
  void Flush() const {
    if (repeated_ > 0 || !pending_.empty()) FlushKept();
  }

 private:
  static constexpr std::size_t kMostDeferred = 16;

  static bool SameDrawing(const Deferred& a, const Deferred& b);
  void Apply(const Deferred& d);
  // Does the drawings counted as repeating what is kept.
  void CatchUp() const {
    if (repeated_ > 0) CatchUpNow();
  }
  void CatchUpNow() const;
  void FlushKept() const;
  // Drops the kept drawings whose pixels the covers of what came after them set again.
  void DropCovered();

  int width_ = 0, height_ = 0;
  std::vector<COLORREF> pixels_;
  std::vector<Glyph> glyphs_;
  mutable std::vector<Deferred> pending_;
  mutable bool flushing_ = false;
  // Draw's count: the kept drawings from repeatFrom_ on that the drawings since repeated.
  mutable std::size_t repeatFrom_ = 0;
  mutable std::size_t repeated_ = 0;
  bool plain_ = false;  // every pixel plainColour_, no characters, nothing kept for later
  COLORREF plainColour_ = 0;
  PixelBox later_[(kMostDeferred + 1) * 2];  // Defer's scratch: set before it is read
};

}  // namespace win16
