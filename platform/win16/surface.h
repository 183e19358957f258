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
  void Draw(const Deferred& d) {
    const std::size_t n = pending_.size();
    if (repeated_ > 0) {
      if (SameDrawing(pending_[repeatFrom_ + repeated_], d)) {
        if (repeatFrom_ + ++repeated_ == n) repeated_ = 0;
        return;
      }
      CatchUp();
    } else {
      for (std::size_t j = n; j-- > 0;) {
        if (!SameDrawing(pending_[j], d)) continue;
        if (j + 1 < n) {
          repeatFrom_ = j;
          repeated_ = 1;
        }
        return;
      }
    }
    Apply(d);
  }
  // The characters of a drawing of d's boxes and of `text`, at once (the pixels are the
  // caller's).
  void KeepGlyphs(const Deferred& d, std::string_view text) {
    CatchUp();
    plain_ = false;
    for (int k = 0; k < d.nBoxes; ++k) {
      const PixelBox& b = d.boxes[k];
      std::erase_if(glyphs_, [&](const Glyph& g) { return b.Contains(g.x + kFontWidth / 2, g.y + kFontHeight / 2); });
    }
    for (std::size_t i = 0; i < text.size(); ++i) {
      const int gx = d.left + static_cast<int>(i) * kFontWidth;
      if (!d.clip.Contains(gx + kFontWidth / 2, d.top + kFontHeight / 2)) continue;
      std::erase_if(glyphs_, [&](const Glyph& g) { return g.x == gx && g.y == d.top; });
      glyphs_.push_back({gx, d.top, text[i], d.textColour});
    }
  }

  // Keeps pixels to draw later. Drawing kept before whose pixels the covers of what came after
  // it (this one's included) set again is dropped; more than kMostDeferred are drawn at once.
  //
  // What is kept was not covered by what came after it; so only the new drawing's covers can
  // drop something, and only what they meet: a drawing that covers nothing (a transparent text)
  // drops nothing, and what lies clear of the new covers stays.
  void Defer(const Deferred& d) {
    CatchUp();
    plain_ = false;
    if (pending_.capacity() == 0) pending_.reserve(kMostDeferred + 1);
    pending_.push_back(d);
    if (d.nBoxes > 0) DropCovered();
    if (pending_.size() > kMostDeferred) Flush();
  }
  // Does the drawing kept for later, in its order (the drawing's own pixel calls do not flush).
  void Flush() const {
    CatchUp();
    if (pending_.empty() || flushing_) return;
    flushing_ = true;
    for (const Deferred& d : pending_) d.draw(const_cast<Surface&>(*this), d);
    pending_.clear();
    flushing_ = false;
  }

 private:
  static constexpr std::size_t kMostDeferred = 16;

  static bool SameBox(const PixelBox& a, const PixelBox& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
  }
  static bool SameDrawing(const Deferred& a, const Deferred& b) {
    if (a.draw != b.draw || a.nBoxes != b.nBoxes || !SameBox(a.textBox, b.textBox) || !SameBox(a.clip, b.clip) ||
        a.left != b.left || a.top != b.top || a.textColour != b.textColour || a.nText != b.nText)
      return false;
    for (int k = 0; k < a.nBoxes; ++k)
      if (!SameBox(a.boxes[k], b.boxes[k]) || a.colours[k] != b.colours[k]) return false;
    return std::equal(a.text, a.text + a.nText, b.text);
  }

  void Apply(const Deferred& d) {
    KeepGlyphs(d, std::string_view(d.text, d.nText));
    Defer(d);
  }

  // Does the drawings counted as repeating what is kept.
  void CatchUp() const {
    if (repeated_ == 0) return;
    const auto first = pending_.begin() + static_cast<std::ptrdiff_t>(repeatFrom_);
    const std::vector<Deferred> owed(first, first + static_cast<std::ptrdiff_t>(std::exchange(repeated_, 0)));
    Surface& self = const_cast<Surface&>(*this);
    for (const Deferred& d : owed) self.Apply(d);
  }

  static bool Meet(const PixelBox& a, const PixelBox& b) {
    return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
  }

  // Drops the kept drawings whose pixels the covers of what came after them set again. (The
  // covers of a dropped drawing lie inside those after it: they are not looked at again.)
  void DropCovered() {
    const std::size_t n = pending_.size();
    const Deferred& last = pending_[n - 1];
    std::size_t nLater = 0;  // later_[0, nLater): the covers of what came after entry i
    for (int k = 0; k < last.nBoxes; ++k) later_[nLater++] = last.boxes[k];
    bool dropped[kMostDeferred + 1];
    bool anyDropped = false;
    for (std::size_t i = n - 1; i-- > 0;) {
      const Deferred& e = pending_[i];
      dropped[i] = MayBeCoveredNow(e, last) && CoveredBy(e, later_, later_ + nLater);
      anyDropped = anyDropped || dropped[i];
      if (!dropped[i])
        for (int k = 0; k < e.nBoxes; ++k) later_[nLater++] = e.boxes[k];
    }
    if (!anyDropped) return;
    dropped[n - 1] = false;
    std::size_t kept = 0;
    for (std::size_t i = 0; i < n; ++i)
      if (!dropped[i]) {
        if (kept != i) pending_[kept] = pending_[i];
        ++kept;
      }
    pending_.resize(kept);
  }

  // Whether e may be covered only now that `last` came: one of its boxes meets last's covers, or
  // it touches no pixel at all (an empty box is covered by anything). It was not covered before.
  static bool MayBeCoveredNow(const Deferred& e, const Deferred& last) {
    bool touchesNothing = true;
    for (int k = 0; k <= e.nBoxes; ++k) {
      const PixelBox& box = k < e.nBoxes ? e.boxes[k] : e.textBox;
      if (box.Empty()) continue;
      touchesNothing = false;
      for (int j = 0; j < last.nBoxes; ++j)
        if (Meet(box, last.boxes[j])) return true;
    }
    return touchesNothing;
  }

  // Whether the boxes cover every pixel e may change.
  static bool CoveredBy(const Deferred& e, const PixelBox* pFirst, const PixelBox* pEnd) {
    for (int k = 0; k < e.nBoxes; ++k)
      if (!Covered(e.boxes[k], pFirst, pEnd)) return false;
    return Covered(e.textBox, pFirst, pEnd);
  }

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
