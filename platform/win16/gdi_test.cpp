// GDI on a window's surface: rectangles with pens and brushes, text placement and clipping.
#include "platform/win16/gdi.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/terminal/tty.h"
#include "platform/win16/windows.h"

namespace {

constexpr COLORREF kRed = 0x000000FF;

// Gives each test a fresh 40 x 20 pixel control, made from 20 x 10 dialog units, and a context on
// it with default settings.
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
    // A fatal failure here makes GoogleTest skip the test body, so no test draws with a null
    // context.
    ASSERT_NE(hDC, 0);
  }
  void TearDown() override {
    // The context is released while its window still exists, since ReleaseDC reports a change to
    // that window.
    ReleaseDC(hWnd, hDC);
    DestroyWindow(hDlg);
  }
  // Looks the window up on each call and dereferences the result, so it may be used only while the
  // control exists.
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
  // The first pixel inside the frame, painted by the default white brush.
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
  // x = 11 lies between the inverted edges, so it would turn red if Rectangle swapped them.
  EXPECT_EQ(S().At(11, 3), win16::kWhite);
  Rectangle(hDC, -100, -100, 1000, 1000);  // clipped to the surface
  EXPECT_EQ(S().At(39, 19), kRed);
  // Putting the old brush back returns the red one, which is then no longer selected when it is
  // deleted.
  EXPECT_EQ(SelectObject(hDC, hOldBrush), hRed);
  EXPECT_TRUE(DeleteObject(hRed));
  EXPECT_FALSE(DeleteObject(hRed));
  EXPECT_TRUE(DeleteObject(GetStockObject(NULL_PEN))) << "stock objects stay";
  // The null pen has been selected since the start of the test. Getting its handle back, not 0,
  // shows that deleting it left the stock object in place.
  EXPECT_EQ(SelectObject(hDC, GetStockObject(NULL_PEN)), GetStockObject(NULL_PEN));
  EXPECT_EQ(SelectObject(hDC, hRed), 0) << "a deleted brush cannot be selected";
}

TEST_F(Gdi, TextIsPlacedByItsAlignmentAndClipped) {
  // Centred on x = 20, bottom at y = 18: the two cells span x 12..27, y 2..17.
  SetBkMode(hDC, TRANSPARENT);
  EXPECT_EQ(SetTextAlign(hDC, TA_CENTER | TA_BOTTOM), TA_LEFT | TA_TOP);
  EXPECT_EQ(SetTextColor(hDC, kRed), win16::kBlack);
  // The clip ends at x = 20, exactly between the two cells, so the second cell's centre at x = 24
  // falls outside and its character is not recorded.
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
  // Without some ink in the first cell, the two zero counts below would prove nothing.
  EXPECT_GT(inkLeft, 0);
  EXPECT_EQ(inkRight, 0) << "the second cell lies outside the clip";
  EXPECT_EQ(inkOutside, 0);
  ASSERT_EQ(S().Glyphs().size(), 1u);
  EXPECT_EQ(S().Glyphs()[0].x, 12);
  EXPECT_EQ(S().Glyphs()[0].y, 2);
  // A fill over the character's centre takes it away.
  Rectangle(hDC, 0, 0, 40, 20);
  // The fill covers the character's centre at (16, 10). Its white brush also clears the red ink,
  // so the colour checks below start from a white interior.
  EXPECT_TRUE(S().Glyphs().empty());
  // Opaque mode paints the cell's background; a null string draws nothing.
  SetBkMode(hDC, OPAQUE);
  SetBkColor(hDC, kRed);
  SetTextAlign(hDC, TA_LEFT | TA_TOP);
  ExtTextOut(hDC, 0, 0, 0, nullptr, " ", 1, nullptr);
  // The last pixel of the 8 x 16 cell at the origin; its right neighbour at x = 8 must stay
  // unpainted.
  EXPECT_EQ(S().At(7, 15), kRed);
  EXPECT_EQ(S().At(8, 15), win16::kWhite);
  // The count of 5 is ignored for a null string, so the call succeeds without reading through the
  // pointer.
  EXPECT_TRUE(ExtTextOut(hDC, 0, 0, 0, nullptr, nullptr, 5, nullptr));
}

// A long text that starts off the surface draws as its visible part alone does.
TEST_F(Gdi, ALongTextDrawsAsItsVisiblePartAlone) {
  auto pixels = [&] {
    std::vector<COLORREF> p;
    for (int y = 0; y < S().Height(); ++y)
      for (int x = 0; x < S().Width(); ++x) p.push_back(S().At(x, y));
    return p;
  };
  SetTextColor(hDC, kRed);
  // The background differs from both the red ink and the white surface, so the comparison notices
  // a misplaced cell as well as misplaced ink.
  SetBkColor(hDC, 0x00FF0000);
  const std::string longText(40, '8');  // cells at x = -296, -288, ..., 16: the last three show
  ExtTextOut(hDC, -296, 2, 0, nullptr, longText.c_str(), static_cast<UINT>(longText.size()), nullptr);
  // The pixels and the glyph count are saved now, because the next Rectangle wipes both.
  const std::vector<COLORREF> drawnLong = pixels();
  const std::size_t glyphsLong = S().Glyphs().size();
  // The box reaches past every edge so that the black pen frame falls off the surface. A frame on
  // the visible border would make the two pictures differ.
  Rectangle(hDC, -1, -1, 100, 100);  // white again
  ExtTextOut(hDC, 0, 2, 0, nullptr, "888", 3, nullptr);
  EXPECT_EQ(drawnLong, pixels());
  // Of the 40 characters, only those at x = 0, 8 and 16 have their centres on the surface.
  EXPECT_EQ(glyphsLong, 3u);
  // Two pictures without ink would also compare equal, so some red must be present.
  EXPECT_NE(std::count(drawnLong.begin(), drawnLong.end(), kRed), 0);
}

TEST_F(Gdi, UnknownHandlesAreRefused) {
  EXPECT_EQ(GetDC(0x7777), 0);
  // The window is real here and only the context is unknown.
  EXPECT_EQ(ReleaseDC(hWnd, 0x7777), 0);
  EXPECT_FALSE(Rectangle(0x7777, 0, 0, 1, 1));
  EXPECT_EQ(GetStockObject(99), 0);
  RECT rc{1, 2, 3, 4};
  EXPECT_FALSE(GetClientRect(0x7777, &rc));
  // The refused call must leave the caller's rectangle as it was.
  EXPECT_EQ(rc.right, 3);
  // The RECT is passed as two points, (left, top) and (right, bottom), hence the count of 2.
  EXPECT_TRUE(DPtoLP(hDC, reinterpret_cast<LPPOINT>(&rc), 2));
  EXPECT_EQ(rc.left, 1) << "MM_TEXT leaves points as they are";
}

}  // namespace
