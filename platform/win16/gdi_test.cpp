// GDI on a window's surface: rectangles with pens and brushes, text placement and clipping.
#include "platform/win16/gdi.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <random>
#include <tuple>
#include <vector>

#include "platform/terminal/tty.h"
#include "platform/win16/windows.h"

namespace {

constexpr COLORREF kRed = 0x000000FF;

class Gdi : public ::testing::Test {
 protected:
  void SetUp() override {
    terminal::SetTerminalEnabled(false);
    const HINSTANCE h = RegisterModule("GDITEST", R"(
      Canvas DIALOG 0, 0, 40, 20
      BEGIN
        CONTROL "", 1, "STATIC", WS_CHILD, 0, 0, 20, 10
      END)");
    hDlg = CreateDialog(h, "Canvas", 0, nullptr);
    hWnd = GetDlgItem(hDlg, 1);
    hDC = GetDC(hWnd);
    ASSERT_NE(hDC, 0);
  }
  void TearDown() override {
    ReleaseDC(hWnd, hDC);
    DestroyWindow(hDlg);
  }
  const win16::Surface& S() { return win16::FindWindowRecord(hWnd)->surface; }
  HWND hDlg = 0, hWnd = 0;
  HDC hDC = 0;
};

TEST_F(Gdi, RectangleFramesWithThePenAndFillsWithTheBrush) {
  EXPECT_EQ(S().Width(), 40);
  EXPECT_EQ(S().Height(), 20);
  Rectangle(hDC, 2, 3, 6, 8);  // x 2..5, y 3..7
  EXPECT_EQ(S().At(2, 3), win16::kBlack);
  EXPECT_EQ(S().At(5, 7), win16::kBlack);
  EXPECT_EQ(S().At(3, 4), win16::kWhite);
  EXPECT_EQ(S().At(6, 8), win16::kWhite) << "right and bottom are exclusive";

  const HGDIOBJ hOldPen = SelectObject(hDC, GetStockObject(NULL_PEN));
  EXPECT_EQ(hOldPen, GetStockObject(BLACK_PEN));
  const HBRUSH hRed = CreateSolidBrush(kRed);
  const HGDIOBJ hOldBrush = SelectObject(hDC, hRed);
  EXPECT_EQ(hOldBrush, GetStockObject(WHITE_BRUSH));
  Rectangle(hDC, 2, 3, 6, 8);
  EXPECT_EQ(S().At(2, 3), kRed) << "with the null pen the brush fills it all";
  EXPECT_EQ(S().At(5, 7), kRed);
  Rectangle(hDC, 10, 3, 10, 8);  // empty
  Rectangle(hDC, 12, 3, 11, 8);  // inverted
  EXPECT_EQ(S().At(10, 3), win16::kWhite);
  EXPECT_EQ(S().At(11, 3), win16::kWhite);
  Rectangle(hDC, -100, -100, 1000, 1000);  // clipped to the surface
  EXPECT_EQ(S().At(39, 19), kRed);
  EXPECT_EQ(SelectObject(hDC, hOldBrush), hRed);
  EXPECT_TRUE(DeleteObject(hRed));
  EXPECT_FALSE(DeleteObject(hRed));
  EXPECT_TRUE(DeleteObject(GetStockObject(NULL_PEN))) << "stock objects stay";
  EXPECT_EQ(SelectObject(hDC, GetStockObject(NULL_PEN)), GetStockObject(NULL_PEN));
  EXPECT_EQ(SelectObject(hDC, hRed), 0) << "a deleted brush cannot be selected";
}

TEST_F(Gdi, TextIsPlacedByItsAlignmentAndClipped) {
  // Centred on x = 20, bottom at y = 18: the two cells span x 12..27, y 2..17.
  SetBkMode(hDC, TRANSPARENT);
  EXPECT_EQ(SetTextAlign(hDC, TA_CENTER | TA_BOTTOM), TA_LEFT | TA_TOP);
  EXPECT_EQ(SetTextColor(hDC, kRed), win16::kBlack);
  const RECT clip{0, 0, 20, 20};
  ExtTextOut(hDC, 20, 18, ETO_CLIPPED, &clip, "88", 2, nullptr);
  int inkLeft = 0, inkRight = 0, inkOutside = 0;
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 40; ++x)
      if (S().At(x, y) == kRed) {
        if (x >= 12 && x < 20 && y >= 2 && y < 18) ++inkLeft;
        else if (x >= 20) ++inkRight;
        else ++inkOutside;
      }
  EXPECT_GT(inkLeft, 0);
  EXPECT_EQ(inkRight, 0) << "the second cell lies outside the clip";
  EXPECT_EQ(inkOutside, 0);
  ASSERT_EQ(S().Glyphs().size(), 1u);
  EXPECT_EQ(S().Glyphs()[0].x, 12);
  EXPECT_EQ(S().Glyphs()[0].y, 2);
  // A fill over the character's centre takes it away.
  Rectangle(hDC, 0, 0, 40, 20);
  EXPECT_TRUE(S().Glyphs().empty());
  // Opaque mode paints the cell's background; a null string draws nothing.
  SetBkMode(hDC, OPAQUE);
  SetBkColor(hDC, kRed);
  SetTextAlign(hDC, TA_LEFT | TA_TOP);
  ExtTextOut(hDC, 0, 0, 0, nullptr, " ", 1, nullptr);
  EXPECT_EQ(S().At(7, 15), kRed);
  EXPECT_EQ(S().At(8, 15), win16::kWhite);
  EXPECT_TRUE(ExtTextOut(hDC, 0, 0, 0, nullptr, nullptr, 5, nullptr));
}

// A text longer than a drawing kept for later is drawn at once, as its visible part alone is.
TEST_F(Gdi, ALongTextDrawsAsItsVisiblePartAlone) {
  auto pixels = [&] {
    std::vector<COLORREF> p;
    for (int y = 0; y < S().Height(); ++y)
      for (int x = 0; x < S().Width(); ++x) p.push_back(S().At(x, y));
    return p;
  };
  SetTextColor(hDC, kRed);
  SetBkColor(hDC, 0x00FF0000);
  const std::string longText(40, '8');  // cells at x = -296, -288, ..., 16: the last three show
  ExtTextOut(hDC, -296, 2, 0, nullptr, longText.c_str(), static_cast<UINT>(longText.size()), nullptr);
  const std::vector<COLORREF> drawnLong = pixels();
  const std::size_t glyphsLong = S().Glyphs().size();
  Rectangle(hDC, -1, -1, 100, 100);  // white again
  ExtTextOut(hDC, 0, 2, 0, nullptr, "888", 3, nullptr);
  EXPECT_EQ(drawnLong, pixels());
  EXPECT_EQ(glyphsLong, 3u);
  EXPECT_NE(std::count(drawnLong.begin(), drawnLong.end(), kRed), 0);
}

// Drawing is done only when the surface is looked at, and drawing covered by later drawing not
// at all: random rectangles and texts (some too long to keep for later), looked at only at the
// end, leave the same pixels and characters as when looked at after each.
TEST_F(Gdi, DrawingLookedAtLateLeavesWhatDrawingLookedAtAtOnceLeaves) {
  struct Look {
    std::vector<COLORREF> pixels;
    std::vector<std::tuple<int, int, char, COLORREF>> glyphs;
    bool operator==(const Look&) const = default;
  };
  auto look = [&] {
    Look l;
    for (int y = 0; y < S().Height(); ++y)
      for (int x = 0; x < S().Width(); ++x) l.pixels.push_back(S().At(x, y));
    for (const win16::Glyph& g : S().Glyphs()) l.glyphs.emplace_back(g.x, g.y, g.ch, g.colour);
    return l;
  };
  const HBRUSH hBlue = CreateSolidBrush(0x00FF0000);
  auto draw = [&](unsigned seed, bool lookAfterEach) {
    std::mt19937 rng(seed);
    auto any = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    SelectObject(hDC, GetStockObject(BLACK_PEN));
    SelectObject(hDC, GetStockObject(WHITE_BRUSH));
    Rectangle(hDC, 0, 0, 40, 20);  // white inside a black frame, no characters
    for (int k = any(1, 12); k > 0; --k) {
      const int x = any(-4, 40), y = any(-4, 20);
      if (any(0, 2) == 0) {
        SelectObject(hDC, any(0, 1) ? GetStockObject(NULL_PEN) : GetStockObject(BLACK_PEN));
        SelectObject(hDC, any(0, 1) ? hBlue : GetStockObject(WHITE_BRUSH));
        Rectangle(hDC, x, y, x + any(0, 44), y + any(0, 24));
      } else {
        SetBkMode(hDC, any(0, 1) ? OPAQUE : TRANSPARENT);
        SetTextColor(hDC, any(0, 1) ? kRed : win16::kWhite);
        const RECT clip{static_cast<std::int16_t>(any(0, 20)), static_cast<std::int16_t>(any(0, 10)),
                        static_cast<std::int16_t>(any(10, 40)), static_cast<std::int16_t>(any(5, 20))};
        // Texts short enough to keep for later, and one longer than a kept drawing holds.
        const char* const texts[] = {" 42%", "100%", "1234567890 1234567890 1234567890 1234567890"};
        const char* text = texts[any(0, 2)];
        ExtTextOut(hDC, x - (text == texts[2] ? any(0, 300) : 0), y,
                   static_cast<UINT>(any(0, 1) * ETO_CLIPPED | any(0, 1) * ETO_OPAQUE), &clip, text,
                   static_cast<UINT>(any(0, static_cast<int>(std::strlen(text)))), nullptr);
      }
      if (lookAfterEach) look();
    }
    return look();
  };
  for (unsigned seed = 0; seed < 300; ++seed) EXPECT_EQ(draw(seed, false), draw(seed, true)) << seed;
  DeleteObject(hBlue);
}

// Drawings that repeat what was drawn before, as a progress bar drawn again at the same
// percentage does, leave the surface as drawing them again does: whole repeats, repeats cut short
// by another drawing, and repeats looked at half way.
TEST_F(Gdi, DrawingRepeatedLeavesWhatDrawingItAgainLeaves) {
  auto look = [&] {  // the characters first: looking at them alone must see the drawing done
    std::vector<COLORREF> l;
    for (const win16::Glyph& g : S().Glyphs())
      l.insert(l.end(), {COLORREF(g.x), COLORREF(g.y), COLORREF(g.ch), g.colour});
    for (int y = 0; y < S().Height(); ++y)
      for (int x = 0; x < S().Width(); ++x) l.push_back(S().At(x, y));
    return l;
  };
  const HBRUSH hBlue = CreateSolidBrush(0x00FF0000);
  struct Drawing {
    bool text;
    int x, y, w, h;
    bool nullPen, blue, opaque;
    COLORREF colour;
    RECT clip;
    UINT options, count;
  };
  auto drawOne = [&](const Drawing& d) {
    if (!d.text) {
      SelectObject(hDC, d.nullPen ? GetStockObject(NULL_PEN) : GetStockObject(BLACK_PEN));
      SelectObject(hDC, d.blue ? hBlue : GetStockObject(WHITE_BRUSH));
      Rectangle(hDC, d.x, d.y, d.x + d.w, d.y + d.h);
    } else {
      SetBkMode(hDC, d.opaque ? OPAQUE : TRANSPARENT);
      SetTextColor(hDC, d.colour);
      ExtTextOut(hDC, d.x, d.y, d.options, &d.clip, " 42%", d.count, nullptr);
    }
  };
  auto run = [&](unsigned seed, bool lookAfterEach) {
    std::mt19937 rng(seed);
    auto any = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    auto anyDrawing = [&] {
      Drawing d{any(0, 1) == 1, any(-4, 40), any(-4, 20), any(0, 44), any(0, 24), any(0, 1) == 1, any(0, 1) == 1,
                any(0, 1) == 1, any(0, 1) ? kRed : win16::kWhite,
                RECT{static_cast<std::int16_t>(any(0, 20)), static_cast<std::int16_t>(any(0, 10)),
                     static_cast<std::int16_t>(any(10, 40)), static_cast<std::int16_t>(any(5, 20))},
                static_cast<UINT>(any(0, 1) * ETO_CLIPPED | any(0, 1) * ETO_OPAQUE), static_cast<UINT>(any(0, 4))};
      if (any(0, 3) == 0) d = Drawing{false, 0, 0, 40, 20, any(0, 1) == 1, any(0, 1) == 1, false, 0, {}, 0, 0};
      return d;
    };
    std::vector<std::vector<COLORREF>> looks;
    auto after = [&] {
      if (lookAfterEach) looks.push_back(look());
    };
    SelectObject(hDC, GetStockObject(BLACK_PEN));
    SelectObject(hDC, GetStockObject(WHITE_BRUSH));
    Rectangle(hDC, 0, 0, 40, 20);
    std::vector<Drawing> frame(static_cast<std::size_t>(any(1, 6)));
    for (Drawing& d : frame) d = anyDrawing();
    for (int r = any(1, 4); r > 0; --r) {
      const std::size_t cut = any(0, 3) == 0 ? static_cast<std::size_t>(any(0, static_cast<int>(frame.size()))) : frame.size();
      for (std::size_t i = 0; i < cut; ++i) {
        drawOne(frame[i]);
        after();
        if (any(0, 7) == 0 && !lookAfterEach) looks.push_back(look());  // a look half way
      }
      if (cut < frame.size()) {
        drawOne(anyDrawing());
        after();
      }
    }
    looks.push_back(look());
    return looks.back();
  };
  for (unsigned seed = 0; seed < 400; ++seed) EXPECT_EQ(run(seed, false), run(seed, true)) << seed;
  DeleteObject(hBlue);
}

TEST_F(Gdi, UnknownHandlesAreRefused) {
  EXPECT_EQ(GetDC(0x7777), 0);
  EXPECT_EQ(ReleaseDC(hWnd, 0x7777), 0);
  EXPECT_FALSE(Rectangle(0x7777, 0, 0, 1, 1));
  EXPECT_EQ(GetStockObject(99), 0);
  RECT rc{1, 2, 3, 4};
  EXPECT_FALSE(GetClientRect(0x7777, &rc));
  EXPECT_EQ(rc.right, 3);
  EXPECT_TRUE(DPtoLP(hDC, reinterpret_cast<LPPOINT>(&rc), 2));
  EXPECT_EQ(rc.left, 1) << "MM_TEXT leaves points as they are";
}

}  // namespace
