/*
 * Draws the Windows 3.1 way, through contexts and objects named by handles, onto the surfaces of
 * windows. A context comes from GetDC, lasts until ReleaseDC and holds only handles and settings.
 * Rectangle and ExtTextOut look up the window afresh, gather filled boxes and characters in a
 * Surface::Deferred and pass it to DrawLater. There the boxes are clipped and the drawing is kept
 * until the surface is looked at, when DrawDeferred paints it; a text too long to keep is painted
 * at once. Both handle tables live in one Gdi object that the calls share.
 */
#include "platform/win16/gdi.h"

#include <algorithm>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/win16/font.h"

namespace {

// null marks a pen or brush that draws nothing, its colour then unused; stock marks one that
// DeleteObject leaves in place.
struct GdiObject {
  enum class Kind { Pen, Brush } kind = Kind::Brush;
  bool null = false;
  COLORREF colour = 0;
  bool stock = false;
};

// Window, pen and brush are kept as handles, not pointers, so one deleted in the meantime is
// looked up and not found at the next drawing. The defaults are black text on an opaque white
// background, placed by its top left corner.
struct DisplayContext {
  HWND hwnd = 0;
  HPEN pen = 0;
  HBRUSH brush = 0;
  COLORREF textColour = win16::kBlack;
  COLORREF bkColour = win16::kWhite;
  int bkMode = OPAQUE;
  UINT align = TA_LEFT | TA_TOP;
};

constexpr HGDIOBJ kStockBase = 0x0100;

// Records by handle in a sorted array: a brush or context made and deleted for each drawing (a
// progress bar's) reuses the array's room rather than asking the heap.
// The record found last is kept at hand: a drawing makes a dozen calls on one context.
template <typename T>
class HandleTable {
 public:
  // The pointer is good until the next Set or Erase on the same table. last_ is tested first
  // because lastHandle_ starts at 0 and means nothing before a record was found. A failed lookup
  // leaves the kept record alone.
  T* Find(WORD h) {
    if (last_ != nullptr && lastHandle_ == h) return last_;
    const auto it = Lower(h);
    if (it == entries_.end() || it->first != h) return nullptr;
    lastHandle_ = h;
    last_ = &it->second;
    return last_;
  }
  bool Contains(WORD h) { return Find(h) != nullptr; }
  void Set(WORD h, const T& value) {
    last_ = nullptr;  // the array may move
    const auto it = Lower(h);
    if (it != entries_.end() && it->first == h)
      it->second = value;
    else
      entries_.insert(it, {h, value});
  }
  // Erasing moves the later records down, so the kept pointer has to go even when it is another
  // handle's. An unknown handle changes no record.
  void Erase(WORD h) {
    last_ = nullptr;
    const auto it = Lower(h);
    if (it != entries_.end() && it->first == h) entries_.erase(it);
  }

 private:
  // Finds the first record whose handle is not below h: the match, or the place where h belongs.
  // Set inserts there, which keeps the array sorted as this search needs.
  typename std::vector<std::pair<WORD, T>>::iterator Lower(WORD h) {
    return std::lower_bound(entries_.begin(), entries_.end(), h, [](const auto& e, WORD k) { return e.first < k; });
  }
  std::vector<std::pair<WORD, T>> entries_;
  WORD lastHandle_ = 0;
  T* last_ = nullptr;
};

struct Gdi {
  HandleTable<GdiObject> objects;
  HandleTable<DisplayContext> contexts;
  HGDIOBJ nextObject = 0x4000;
  HDC nextDc = 0x6000;

  Gdi() {
    using K = GdiObject::Kind;
    objects.Set(kStockBase + WHITE_BRUSH, {K::Brush, false, win16::kWhite, true});
    objects.Set(kStockBase + LTGRAY_BRUSH, {K::Brush, false, RGB(192, 192, 192), true});
    objects.Set(kStockBase + GRAY_BRUSH, {K::Brush, false, RGB(128, 128, 128), true});
    objects.Set(kStockBase + DKGRAY_BRUSH, {K::Brush, false, RGB(64, 64, 64), true});
    objects.Set(kStockBase + BLACK_BRUSH, {K::Brush, false, win16::kBlack, true});
    objects.Set(kStockBase + NULL_BRUSH, {K::Brush, true, 0, true});
    objects.Set(kStockBase + WHITE_PEN, {K::Pen, false, win16::kWhite, true});
    objects.Set(kStockBase + BLACK_PEN, {K::Pen, false, win16::kBlack, true});
    objects.Set(kStockBase + NULL_PEN, {K::Pen, true, 0, true});
  }
};

Gdi& TheGdi() {
  static Gdi gdi;
  return gdi;
}

DisplayContext* Context(HDC hDC) { return TheGdi().contexts.Find(hDC); }

// The surface a context draws on, and marks it drawn; nullptr when its window is gone.
win16::Window* Target(const DisplayContext& dc) {
  win16::Window* w = win16::FindWindowRecord(dc.hwnd);
  if (w != nullptr) w->drawnOn = true;
  return w;
}

using Box = win16::PixelBox;  // right and bottom exclusive

// Boxes that do not meet give an inverted one, not zeros: 0 to 10 and 20 to 30 give left 20 and
// right 10.
Box Intersect(Box a, Box b) {
  return {std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
          std::min(a.bottom, b.bottom)};
}

Box OnSurface(const win16::Surface& s, Box b) { return Intersect(b, {0, 0, s.Width(), s.Height()}); }

// The characters' pixels of a drawing of `text`, inside its clip.
void DrawTextPixels(win16::Surface& s, const win16::Surface::Deferred& d, std::string_view text) {
  // Character i starts 8 * i pixels right of d.left. Clear bits of a glyph leave what is there, so
  // a background has to be drawn before, as a box.
  for (std::size_t i = 0; i < text.size(); ++i) {
    const int gx = d.left + static_cast<int>(i) * win16::kFontWidth;
    const win16::GlyphRows& rows = win16::GlyphOf(text[i]);
    for (int r = 0; r < win16::kFontHeight; ++r)
      for (int c = 0; c < win16::kFontWidth; ++c)
        if ((rows[static_cast<std::size_t>(r)] & (0x80 >> c)) != 0 && d.clip.Contains(gx + c, d.top + r))
          s.Set(gx + c, d.top + r, d.textColour);
  }
}

void DrawBoxes(win16::Surface& s, const win16::Surface::Deferred& d) {
  // The order counts, as a later box covers an earlier one: Rectangle relies on it for its inside.
  for (int k = 0; k < d.nBoxes; ++k)
    s.FillBox(d.boxes[k].left, d.boxes[k].top, d.boxes[k].right, d.boxes[k].bottom, d.colours[k]);
}

// Draws a kept drawing: its boxes in their colours, then its characters.
void DrawDeferred(win16::Surface& s, const win16::Surface::Deferred& d) {
  DrawBoxes(s, d);
  DrawTextPixels(s, d, std::string_view(d.text, d.nText));
}

// A drawing of boxes (clipped to the surface here) and the characters of text (see
// Surface::Draw). The pixels come when the surface is next looked at; those of a text too long
// to keep are drawn now (after what is kept, so in the same order).
void DrawLater(win16::Surface& s, win16::Surface::Deferred d, std::string_view text = {}) {
  for (int k = 0; k < d.nBoxes; ++k) d.boxes[k] = OnSurface(s, d.boxes[k]);
  d.draw = DrawDeferred;
  if (text.size() > win16::Surface::kDeferredText) {
    s.KeepGlyphs(d, text);
    s.Flush();
    DrawBoxes(s, d);
    DrawTextPixels(s, d, text);
    return;
  }
  // The characters are copied into the record, since the caller's string may be gone by the time
  // the pixels are drawn.
  d.nText = text.size();
  std::copy(text.begin(), text.end(), d.text);
  s.Draw(d);
}

}  // namespace

HDC GetDC(HWND hWnd) {
  if (win16::FindWindowRecord(hWnd) == nullptr) return 0;
  Gdi& gdi = TheGdi();
  while (gdi.nextDc == 0 || gdi.contexts.Contains(gdi.nextDc)) gdi.nextDc = static_cast<HDC>(gdi.nextDc + 1);
  // The loop has passed over 0, which means failure, and over handles still in use.
  const HDC h = gdi.nextDc++;
  DisplayContext dc;
  dc.hwnd = hWnd;
  dc.pen = kStockBase + BLACK_PEN;
  dc.brush = kStockBase + WHITE_BRUSH;
  gdi.contexts.Set(h, dc);
  return h;
}

int ReleaseDC(HWND hWnd, HDC hDC) {
  Gdi& gdi = TheGdi();
  const DisplayContext* dc = gdi.contexts.Find(hDC);
  if (dc == nullptr || dc->hwnd != hWnd) return 0;
  // dc points into the table and is no longer good after this.
  gdi.contexts.Erase(hDC);
  win16::WindowChanged(hWnd);
  return 1;
}

// Device and logical units are the same here, so the points are left as they are and only the
// context is checked.
BOOL DPtoLP(HDC hDC, LPPOINT, int) { return Context(hDC) != nullptr ? TRUE : FALSE; }

HGDIOBJ GetStockObject(int nIndex) {
  // The stock indexes run without a gap from WHITE_BRUSH (0) to NULL_PEN (8), so an index that
  // passes has its record from the Gdi constructor.
  if (nIndex < WHITE_BRUSH || nIndex > NULL_PEN) return 0;
  return static_cast<HGDIOBJ>(kStockBase + nIndex);
}

HBRUSH CreateSolidBrush(COLORREF crColour) {
  Gdi& gdi = TheGdi();
  while (gdi.nextObject == 0 || gdi.objects.Contains(gdi.nextObject))
    gdi.nextObject = static_cast<HGDIOBJ>(gdi.nextObject + 1);
  const HGDIOBJ h = gdi.nextObject++;
  gdi.objects.Set(h, {GdiObject::Kind::Brush, false, crColour & 0x00FFFFFFu, false});
  return h;
}

HGDIOBJ SelectObject(HDC hDC, HGDIOBJ hObject) {
  Gdi& gdi = TheGdi();
  DisplayContext* dc = gdi.contexts.Find(hDC);
  const GdiObject* o = gdi.objects.Find(hObject);
  if (dc == nullptr || o == nullptr) return 0;
  // The object's kind picks the slot, so selecting a brush leaves the pen alone. The old handle is
  // returned for the caller to select back later.
  HGDIOBJ& slot = o->kind == GdiObject::Kind::Pen ? dc->pen : dc->brush;
  const HGDIOBJ previous = slot;
  slot = hObject;
  return previous;
}

BOOL DeleteObject(HGDIOBJ hObject) {
  Gdi& gdi = TheGdi();
  const GdiObject* o = gdi.objects.Find(hObject);
  if (o == nullptr) return FALSE;
  // A stock object stays, yet the call succeeds. A context may still hold the handle of an erased
  // brush; Rectangle then finds no record and leaves the brush out.
  if (!o->stock) gdi.objects.Erase(hObject);
  return TRUE;
}

BOOL Rectangle(HDC hDC, int nLeft, int nTop, int nRight, int nBottom) {
  const DisplayContext* dc = Context(hDC);
  if (dc == nullptr) return FALSE;
  win16::Window* w = Target(*dc);
  if (w == nullptr) return FALSE;
  if (nRight <= nLeft || nBottom <= nTop) return TRUE;
  // A pen or brush deleted while selected draws nothing.
  Gdi& gdi = TheGdi();
  const GdiObject* pen = gdi.objects.Find(dc->pen);
  const GdiObject* brush = gdi.objects.Find(dc->brush);
  const bool framed = pen != nullptr && !pen->null;
  win16::Surface::Deferred d;
  const auto fill = [&](Box box, COLORREF colour) {
    d.boxes[d.nBoxes] = box;
    d.colours[d.nBoxes++] = colour;
  };
  // With a pen and a visible brush, two boxes make the frame: for 0, 0, 10, 10 the pen's colour
  // fills pixels 0 to 9, then the brush covers 1 to 8, which leaves a border one pixel wide.
  if (framed) {
    fill({nLeft, nTop, nRight, nBottom}, pen->colour);
    if (brush != nullptr && !brush->null) fill({nLeft + 1, nTop + 1, nRight - 1, nBottom - 1}, brush->colour);
  } else if (brush != nullptr && !brush->null) {
    fill({nLeft, nTop, nRight, nBottom}, brush->colour);
  }
  if (d.nBoxes > 0) DrawLater(w->surface, d);
  return TRUE;
}

int SetBkMode(HDC hDC, int nMode) {
  DisplayContext* dc = Context(hDC);
  if (dc == nullptr) return 0;
  return std::exchange(dc->bkMode, nMode);
}

UINT SetTextAlign(HDC hDC, UINT wFlags) {
  DisplayContext* dc = Context(hDC);
  if (dc == nullptr) return 0;
  return std::exchange(dc->align, wFlags);
}

COLORREF SetTextColor(HDC hDC, COLORREF crColour) {
  DisplayContext* dc = Context(hDC);
  if (dc == nullptr) return 0;
  return std::exchange(dc->textColour, crColour & 0x00FFFFFFu);
}

COLORREF SetBkColor(HDC hDC, COLORREF crColour) {
  DisplayContext* dc = Context(hDC);
  if (dc == nullptr) return 0;
  return std::exchange(dc->bkColour, crColour & 0x00FFFFFFu);
}

BOOL ExtTextOut(HDC hDC, int x, int y, UINT wOptions, const RECT* lpRect, LPCSTR lpszString,
                UINT nCount, const int*) {
  const DisplayContext* dc = Context(hDC);
  if (dc == nullptr) return FALSE;
  win16::Window* w = Target(*dc);
  if (w == nullptr) return FALSE;
  win16::Surface& s = w->surface;
  if (lpszString == nullptr) nCount = 0;

  win16::Surface::Deferred t;
  // The clip is narrowed before a box is made from it, so the backgrounds and the characters all
  // stay inside it.
  t.clip = {0, 0, s.Width(), s.Height()};
  t.left = x;
  t.top = y;
  t.textColour = dc->textColour;
  if (lpRect != nullptr && (wOptions & ETO_CLIPPED) != 0)
    t.clip = Intersect(t.clip, {lpRect->left, lpRect->top, lpRect->right, lpRect->bottom});
  const auto background = [&](Box box) {
    t.boxes[t.nBoxes] = box;
    t.colours[t.nBoxes++] = dc->bkColour;
  };
  if (lpRect != nullptr && (wOptions & ETO_OPAQUE) != 0)
    background(Intersect(t.clip, {lpRect->left, lpRect->top, lpRect->right, lpRect->bottom}));

  const int width = static_cast<int>(nCount) * win16::kFontWidth;
  // TA_CENTER includes the bit of TA_RIGHT, so the whole field is compared, not one bit. "100%" is
  // 32 pixels wide: centred on x = 50 it starts at 34, right aligned at 18.
  if ((dc->align & TA_CENTER) == TA_CENTER)
    t.left -= width / 2;
  else if ((dc->align & TA_CENTER) == TA_RIGHT)
    t.left -= width;
  // TA_BASELINE likewise includes the bit of TA_BOTTOM. With y = 20 the top row is 8 for the
  // baseline and 4 for the bottom.
  if ((dc->align & TA_BASELINE) == TA_BASELINE)
    t.top -= win16::kFontAscent;
  else if ((dc->align & TA_BASELINE) == TA_BOTTOM)
    t.top -= win16::kFontHeight;
  t.textBox = Intersect(t.clip, {t.left, t.top, t.left + width, t.top + win16::kFontHeight});
  if (dc->bkMode == OPAQUE) background(t.textBox);
  DrawLater(s, t, std::string_view(lpszString != nullptr ? lpszString : "", nCount));
  return TRUE;
}
