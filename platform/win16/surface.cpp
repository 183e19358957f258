/*
 * Puts off the pixel work of drawings and skips what later drawing hides. Draw compares a drawing
 * with those kept in pending_: a repeat is only counted, anything else goes through Apply, which
 * records the characters at once and queues the pixels with Defer. Defer drops the kept drawings
 * that are now covered and flushes a queue grown too long; FlushKept runs the rest in order.
 * Counted repeats are owed work, so they must be settled by CatchUp before the queue or the
 * characters change.
 */
#include "platform/win16/surface.h"

#include <algorithm>
#include <iterator>
#include <string_view>
#include <utility>
#include <vector>

namespace win16 {
namespace {

bool SameBox(const PixelBox& a, const PixelBox& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

// The bounds are half-open, so boxes that only share an edge do not meet: [0, 4) and [4, 8) have
// no pixel in common.
bool Meet(const PixelBox& a, const PixelBox& b) {
  return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

// Whether e may be covered only now that `last` came: one of its boxes meets last's covers, or
// it touches no pixel at all (an empty box is covered by anything). It was not covered before.
bool MayBeCoveredNow(const Surface::Deferred& e, const Surface::Deferred& last) {
  bool touchesNothing = true;
  // The step k == nBoxes stands for the text box, which is looked at after the filled boxes.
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
bool CoveredBy(const Surface::Deferred& e, const PixelBox* pFirst, const PixelBox* pEnd) {
  for (int k = 0; k < e.nBoxes; ++k)
    if (!Covered(e.boxes[k], pFirst, pEnd)) return false;
  return Covered(e.textBox, pFirst, pEnd);
}

}  // namespace

// Cuts the first cover that meets the box out of it and asks the same of the pieces with the
// covers left. For [0, 10) x [0, 10) and a cover [0, 6) x [0, 10), three pieces are empty and
// count as covered; [6, 10) x [0, 10) must be covered by later boxes.
bool Covered(PixelBox box, const PixelBox* pFirst, const PixelBox* pEnd) {
  if (box.Empty()) return true;
  for (; pFirst != pEnd; ++pFirst) {
    const PixelBox& c = *pFirst;
    // A cover that misses the box also misses every piece of it, so it need not be tried again
    // further down.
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

// With A, B, C kept, drawing B sets repeatFrom_ to 1 and repeated_ to 1; C then completes the
// repeat and the count returns to 0. If D comes instead of C, B is applied first and then D. While
// repeated_ is above 0, repeatFrom_ + repeated_ stays below the queue's size.
void Surface::Draw(const Deferred& d) {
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
      // A match with the newest drawing is already a complete repeat, so there is nothing to
      // count.
      if (j + 1 < n) {
        repeatFrom_ = j;
        repeated_ = 1;
      }
      return;
    }
  }
  Apply(d);
}

void Surface::KeepGlyphs(const Deferred& d, std::string_view text) {
  CatchUp();
  plain_ = false;
  for (int k = 0; k < d.nBoxes; ++k) {
    const PixelBox& b = d.boxes[k];
    // A character goes when a box covers the centre of its cell, even if parts of the cell lie
    // outside the box.
    std::erase_if(glyphs_, [&](const Glyph& g) { return b.Contains(g.x + kFontWidth / 2, g.y + kFontHeight / 2); });
  }
  for (std::size_t i = 0; i < text.size(); ++i) {
    const int gx = d.left + static_cast<int>(i) * kFontWidth;
    if (!d.clip.Contains(gx + kFontWidth / 2, d.top + kFontHeight / 2)) continue;
    // Text without a fill removes nothing above, so a character in the very same cell is replaced
    // here instead of piling up.
    std::erase_if(glyphs_, [&](const Glyph& g) { return g.x == gx && g.y == d.top; });
    glyphs_.push_back({gx, d.top, text[i], d.textColour});
  }
}

void Surface::Defer(const Deferred& d) {
  CatchUp();
  plain_ = false;
  // One more than the limit, because a drawing is added before the size is checked.
  if (pending_.capacity() == 0) pending_.reserve(kMostDeferred + 1);
  pending_.push_back(d);
  if (d.nBoxes > 0) DropCovered();
  if (pending_.size() > kMostDeferred) Flush();
}

void Surface::FlushKept() const {
  CatchUp();
  if (pending_.empty() || flushing_) return;
  // The draw functions set pixels through calls that flush first; this flag makes those inner
  // calls return instead of running the queue again.
  flushing_ = true;
  for (const Deferred& d : pending_) d.draw(const_cast<Surface&>(*this), d);
  pending_.clear();
  flushing_ = false;
}

bool Surface::SameDrawing(const Deferred& a, const Deferred& b) {
  if (a.draw != b.draw || a.nBoxes != b.nBoxes || !SameBox(a.textBox, b.textBox) || !SameBox(a.clip, b.clip) ||
      a.left != b.left || a.top != b.top || a.textColour != b.textColour || a.nText != b.nText)
    return false;
  // Only the boxes in use are compared, and below only the first nText characters, since the rest
  // of the text is never set.
  for (int k = 0; k < a.nBoxes; ++k)
    if (!SameBox(a.boxes[k], b.boxes[k]) || a.colours[k] != b.colours[k]) return false;
  return std::equal(a.text, a.text + a.nText, b.text);
}

void Surface::Apply(const Deferred& d) {
  KeepGlyphs(d, std::string_view(d.text, d.nText));
  Defer(d);
}

void Surface::CatchUpNow() const {
  const auto first = pending_.begin() + static_cast<std::ptrdiff_t>(repeatFrom_);
  // Copied, because Apply adds to, thins out or empties pending_. The count is zeroed before the
  // first Apply, whose own CatchUp would otherwise start this over.
  const std::vector<Deferred> owed(first, first + static_cast<std::ptrdiff_t>(std::exchange(repeated_, 0)));
  Surface& self = const_cast<Surface&>(*this);
  for (const Deferred& d : owed) self.Apply(d);
}

// (The covers of a dropped drawing lie inside those after it: they are not looked at again.)
void Surface::DropCovered() {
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
  // The loop above starts below the newest drawing, so its entry is set here before it is read.
  dropped[n - 1] = false;
  std::size_t kept = 0;
  for (std::size_t i = 0; i < n; ++i)
    if (!dropped[i]) {
      // Kept entries move down in place and in order, as the order decides which pixels end on
      // top.
      if (kept != i) pending_[kept] = pending_[i];
      ++kept;
    }
  pending_.resize(kept);
}

}  // namespace win16
