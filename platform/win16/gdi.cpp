/*
 * Draws rectangles and text into windows' pixel surfaces for callers that hold only numeric
 * handles. A single Gdi record, built on first use, holds the object and context tables. GetDC
 * adds a context, the Select and Set calls change it, and Rectangle and ExtTextOut look it up
 * again on each call, reaching the window through Target. Beside its pixels a surface keeps a list
 * of the characters visible on it: text adds to the list and fills remove from it, so the two must
 * change together. ReleaseDC drops the context and reports the window as changed.
 */
#include "platform/win16/gdi.h"

#include <algorithm>
#include <map>
#include <utility>

#include "platform/win16/font.h"

namespace {

struct GdiObject {
  enum class Kind { Pen, Brush } kind = Kind::Brush;
  // Set for NULL_PEN and NULL_BRUSH. Rectangle tests it before reading colour, so their colour of
  // 0 is not painted as black.
  bool null = false;
  COLORREF colour = 0;
  bool stock = false;
};

// The pen and brush are kept as handles, not pointers, so an object deleted while selected is
// found missing at the next Rectangle instead of leaving a dangling pointer.
struct DisplayContext {
  HWND hwnd = 0;
  HPEN pen = 0;
  HBRUSH brush = 0;
  COLORREF textColour = win16::kBlack;
  COLORREF bkColour = win16::kWhite;
  int bkMode = OPAQUE;
  UINT align = TA_LEFT | TA_TOP;
};

// Stock handles are this base plus the index, 0x0100 to 0x0108. They stay clear of created
// handles, which count up from 0x4000, and of 0, which means failure.
constexpr HGDIOBJ kStockBase = 0x0100;

struct Gdi {
  std::map<HGDIOBJ, GdiObject> objects;
  std::map<HDC, DisplayContext> contexts;
  HGDIOBJ nextObject = 0x4000;
  HDC nextDc = 0x6000;

  Gdi() {
    using K = GdiObject::Kind;
    objects[kStockBase + WHITE_BRUSH] = {K::Brush, false, win16::kWhite, true};
    objects[kStockBase + LTGRAY_BRUSH] = {K::Brush, false, RGB(192, 192, 192), true};
    objects[kStockBase + GRAY_BRUSH] = {K::Brush, false, RGB(128, 128, 128), true};
    objects[kStockBase + DKGRAY_BRUSH] = {K::Brush, false, RGB(64, 64, 64), true};
    objects[kStockBase + BLACK_BRUSH] = {K::Brush, false, win16::kBlack, true};
    objects[kStockBase + NULL_BRUSH] = {K::Brush, true, 0, true};
    objects[kStockBase + WHITE_PEN] = {K::Pen, false, win16::kWhite, true};
    objects[kStockBase + BLACK_PEN] = {K::Pen, false, win16::kBlack, true};
    objects[kStockBase + NULL_PEN] = {K::Pen, true, 0, true};
  }
};

Gdi& TheGdi() {
  static Gdi gdi;
  return gdi;
}

DisplayContext* Context(HDC hDC) {
  const auto it = TheGdi().contexts.find(hDC);
  return it == TheGdi().contexts.end() ? nullptr : &it->second;
}

// The pointer stays valid while other objects are added, because std::map does not move its
// entries, but not after this one is erased.
const GdiObject* Object(HGDIOBJ h) {
  const auto it = TheGdi().objects.find(h);
  return it == TheGdi().objects.end() ? nullptr : &it->second;
}

// The surface a context draws on, and marks it drawn; nullptr when its window is gone.
win16::Window* Target(const DisplayContext& dc) {
  win16::Window* w = win16::FindWindowRecord(dc.hwnd);
  if (w != nullptr) w->drawnOn = true;
  return w;
}

struct Box {
  int left, top, right, bottom;  // right and bottom exclusive
  bool Contains(int x, int y) const { return x >= left && x < right && y >= top && y < bottom; }
};

// Boxes that do not overlap give an inverted result, for which Contains is false at every point.
Box Intersect(Box a, Box b) {
  return {std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
          std::min(a.bottom, b.bottom)};
}

// Removes the recorded characters whose centre the fill covers, as their pixels are painted over.
// A glyph at (12, 2) has its centre at (16, 10), so a fill that only touches the cell's edge
// leaves it on the list.
void FillBox(win16::Surface& s, Box b, COLORREF c) {
  b = Intersect(b, {0, 0, s.Width(), s.Height()});
  s.FillBox(b.left, b.top, b.right, b.bottom, c);
  std::erase_if(s.Glyphs(), [&](const win16::Glyph& g) {
    return b.Contains(g.x + win16::kFontWidth / 2, g.y + win16::kFontHeight / 2);
  });
}

}  // namespace

HDC GetDC(HWND hWnd) {
  if (win16::FindWindowRecord(hWnd) == nullptr) return 0;
  // The counter skips 0, which callers read as failure, and handles still in use, whose context
  // would otherwise be overwritten.
  Gdi& gdi = TheGdi();
  while (gdi.nextDc == 0 || gdi.contexts.contains(gdi.nextDc)) gdi.nextDc = static_cast<HDC>(gdi.nextDc + 1);
  const HDC h = gdi.nextDc++;
  DisplayContext dc;
  dc.hwnd = hWnd;
  dc.pen = kStockBase + BLACK_PEN;
  dc.brush = kStockBase + WHITE_BRUSH;
  gdi.contexts[h] = dc;
  return h;
}

int ReleaseDC(HWND hWnd, HDC hDC) {
  const DisplayContext* dc = Context(hDC);
  // The context must belong to the window named; a mismatch releases nothing.
  if (dc == nullptr || dc->hwnd != hWnd) return 0;
  TheGdi().contexts.erase(hDC);
  win16::WindowChanged(hWnd);
  return 1;
}

BOOL DPtoLP(HDC hDC, LPPOINT, int) { return Context(hDC) != nullptr ? TRUE : FALSE; }

HGDIOBJ GetStockObject(int nIndex) {
  if (nIndex < WHITE_BRUSH || nIndex > NULL_PEN) return 0;
  return static_cast<HGDIOBJ>(kStockBase + nIndex);
}

HBRUSH CreateSolidBrush(COLORREF crColour) {
  Gdi& gdi = TheGdi();
  while (gdi.nextObject == 0 || gdi.objects.contains(gdi.nextObject))
    gdi.nextObject = static_cast<HGDIOBJ>(gdi.nextObject + 1);
  const HGDIOBJ h = gdi.nextObject++;
  gdi.objects[h] = {GdiObject::Kind::Brush, false, crColour & 0x00FFFFFFu, false};
  return h;
}

HGDIOBJ SelectObject(HDC hDC, HGDIOBJ hObject) {
  DisplayContext* dc = Context(hDC);
  const GdiObject* o = Object(hObject);
  if (dc == nullptr || o == nullptr) return 0;
  // The object's kind picks the slot, so selecting a brush leaves the pen alone. Both lookups come
  // first, so a failed call changes nothing.
  HGDIOBJ& slot = o->kind == GdiObject::Kind::Pen ? dc->pen : dc->brush;
  const HGDIOBJ previous = slot;
  slot = hObject;
  return previous;
}

BOOL DeleteObject(HGDIOBJ hObject) {
  const GdiObject* o = Object(hObject);
  if (o == nullptr) return FALSE;
  if (!o->stock) TheGdi().objects.erase(hObject);
  return TRUE;
}

BOOL Rectangle(HDC hDC, int nLeft, int nTop, int nRight, int nBottom) {
  const DisplayContext* dc = Context(hDC);
  if (dc == nullptr) return FALSE;
  win16::Window* w = Target(*dc);
  if (w == nullptr) return FALSE;
  // An empty or inverted rectangle still succeeds, and Target has already marked the window as
  // drawn on.
  if (nRight <= nLeft || nBottom <= nTop) return TRUE;
  win16::Surface& s = w->surface;
  // A pen or brush deleted while selected draws nothing.
  const GdiObject* pen = Object(dc->pen);
  const GdiObject* brush = Object(dc->brush);
  const bool framed = pen != nullptr && !pen->null;
  const Box whole{nLeft, nTop, nRight, nBottom};
  if (framed) {
    FillBox(s, whole, pen->colour);
    // The brush goes over the pen's fill and leaves a one-pixel border. For (2, 3, 6, 8) the inner
    // box is x 3..4, y 4..6.
    if (brush != nullptr && !brush->null)
      FillBox(s, {nLeft + 1, nTop + 1, nRight - 1, nBottom - 1}, brush->colour);
  } else if (brush != nullptr && !brush->null) {
    FillBox(s, whole, brush->colour);
  }
  return TRUE;
}

// The mode is stored as given; ExtTextOut compares it with OPAQUE alone, so any other value leaves
// the background unpainted.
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
  // With no characters the string is never read, yet an ETO_OPAQUE fill below still happens.
  if (lpszString == nullptr) nCount = 0;

  // Starting from the whole surface keeps each pixel written below within bounds, whatever
  // rectangle or position the caller passes.
  Box clip{0, 0, s.Width(), s.Height()};
  if (lpRect != nullptr && (wOptions & ETO_CLIPPED) != 0)
    clip = Intersect(clip, {lpRect->left, lpRect->top, lpRect->right, lpRect->bottom});
  if (lpRect != nullptr && (wOptions & ETO_OPAQUE) != 0)
    FillBox(s, Intersect(clip, {lpRect->left, lpRect->top, lpRect->right, lpRect->bottom}), dc->bkColour);

  const int width = static_cast<int>(nCount) * win16::kFontWidth;
  int left = x;
  // TA_CENTER (6) contains the bit of TA_RIGHT (2), so the masked value is compared whole; testing
  // that bit alone would take centred text for right-aligned. Two characters centred on x = 20 are
  // 16 pixels wide and start at 12.
  if ((dc->align & TA_CENTER) == TA_CENTER)
    left -= width / 2;
  else if ((dc->align & TA_CENTER) == TA_RIGHT)
    left -= width;
  int top = y;
  // TA_BASELINE (24) likewise contains TA_BOTTOM (8). For y = 18, baseline text starts at 6 and
  // bottom-aligned text at 2.
  if ((dc->align & TA_BASELINE) == TA_BASELINE)
    top -= win16::kFontAscent;
  else if ((dc->align & TA_BASELINE) == TA_BOTTOM)
    top -= win16::kFontHeight;

  // This must come before the characters are drawn: it would paint over their pixels and take them
  // off the glyph list.
  if (dc->bkMode == OPAQUE)
    FillBox(s, Intersect(clip, {left, top, left + width, top + win16::kFontHeight}), dc->bkColour);
  for (UINT i = 0; i < nCount; ++i) {
    const int gx = left + static_cast<int>(i) * win16::kFontWidth;
    const win16::GlyphRows& rows = win16::GlyphOf(lpszString[i]);
    for (int r = 0; r < win16::kFontHeight; ++r)
      for (int c = 0; c < win16::kFontWidth; ++c)
        if ((rows[static_cast<std::size_t>(r)] & (0x80 >> c)) != 0 && clip.Contains(gx + c, top + r))
          s.Set(gx + c, top + r, dc->textColour);
    // The character counts as shown where its centre falls inside the clip.
    const int cx = gx + win16::kFontWidth / 2, cy = top + win16::kFontHeight / 2;
    if (clip.Contains(cx, cy)) {
      // Redrawing at the same place replaces the record. In transparent mode no fill has removed
      // the old one, and a reader of the list would see the character twice.
      std::erase_if(s.Glyphs(), [&](const win16::Glyph& g) { return g.x == gx && g.y == top; });
      s.Glyphs().push_back({gx, top, lpszString[i], dc->textColour});
    }
  }
  return TRUE;
}
