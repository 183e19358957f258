// The progress dialog: its template, the texts of its commands and the pixels of its bar.
#include "library/extraction/progress_dialog.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "library/device/bridge.h"
#include "library/kelp.h"
#include "library/kelp_rc.h"
#include "platform/terminal/tty.h"
#include "platform/win16/display.h"
#include "platform/win16/font.h"
#include "platform/win16/progress_watch.h"
#include "platform/win16/windows.h"

namespace {

// COLORREF keeps red in its low byte and blue in its third, so 0x00FF0000 is pure blue. The values
// are repeated here because the dialog's own constants are local to its source file.
constexpr COLORREF kBlue = 0x00FF0000;
constexpr COLORREF kWhite = 0x00FFFFFF;
constexpr COLORREF kBlack = 0x00000000;

// Gives each test a fresh dialog and sends it commands as the run does, by calling PROGRESSBAR
// directly. Results are then read back from the control texts or from the bar's pixels, so nothing
// here depends on a message loop.
class ProgressDialog : public ::testing::Test {
 protected:
  void SetUp() override {
    terminal::SetTerminalEnabled(false);
    hDlg = CreateDialog(hKelpInstance, kProgressTemplate, GetTopWindow(0),
                        MakeProcInstance(PROGRESSBAR, hKelpInstance));
    // A fatal failure in SetUp skips the test body, so no test runs on a null dialog handle;
    // TearDown still runs.
    ASSERT_NE(hDlg, 0);
  }
  void TearDown() override { DestroyWindow(hDlg); }

  std::int16_t Command(WORD wId, LONG lValue) { return PROGRESSBAR(hDlg, WM_COMMAND, wId, lValue); }
  std::string Text(int nId) {
    char sz[128];
    GetDlgItemText(hDlg, nId, sz, sizeof sz);
    return sz;
  }
  // 12 is the control's id here; as a wParam the same number is the clear command. The reference
  // is to the window's own surface, so it must not be used once the dialog is destroyed.
  const win16::Surface& Bar() { return win16::FindWindowRecord(GetDlgItem(hDlg, 12))->surface; }

  HWND hDlg = 0;
};

TEST(ProgressTemplate, HoldsTheDialogAndItsTenControlsInOrder) {
  const platform::Result<std::vector<win16::DialogTemplate>> parsed = win16::ParseResourceScript(kKelpResourceScript);
  ASSERT_TRUE(parsed.ok()) << parsed.error();
  const std::vector<win16::DialogTemplate>& dialogs = *parsed;
  ASSERT_EQ(dialogs.size(), 1u);
  const win16::DialogTemplate& d = dialogs[0];
  // The parsed name is in capitals while kProgressTemplate is "ProgressBar", so CreateDialog has
  // to find templates without regard to case.
  EXPECT_EQ(d.name, "PROGRESSBAR");
  EXPECT_EQ((std::vector<int>{d.x, d.y, d.cx, d.cy}), (std::vector<int>{0, 0, 186, 66}));
  EXPECT_EQ(d.caption, "reading and converting from CD-DA");
  EXPECT_EQ(d.style, WS_VISIBLE | WS_CAPTION | DS_MODALFRAME | DS_NOIDLEMSG);
  EXPECT_EQ(d.style & WS_SYSMENU, 0u) << "no system menu, so no close box";

  struct Row {
    int id;
    const char* cls;
    const char* text;  // nullptr: ours to word
    DWORD kind;
    int x, y, cx, cy;
  };
  // Positions and sizes are in dialog units, two pixels each in both directions here: the bar's
  // 170 x 16 become a client area of 340 x 32. Control 13 lies within the bar's area, but command
  // 13 draws on control 12. The rows must keep the template's order, since they are compared by
  // index.
  const Row rows[] = {
      {2, "BUTTON", "Cancel", BS_PUSHBUTTON | WS_TABSTOP, 122, 45, 50, 14},
      {-1, "STATIC", "sector", SS_LEFT | WS_GROUP, 40, 32, 23, 8},
      {10, "STATIC", " ", SS_RIGHT | WS_GROUP, 66, 32, 22, 8},
      {-1, "STATIC", "read", SS_LEFT | WS_GROUP, 109, 32, 15, 8},
      {11, "STATIC", " ", SS_RIGHT | WS_GROUP, 125, 32, 21, 8},
      {12, "STATIC", " ", SS_CENTER | WS_GROUP, 7, 14, 170, 16},
      {13, "STATIC", " ", SS_CENTER | WS_GROUP, 26, 17, 133, 8},
      {14, "STATIC", "", SS_CENTER | WS_GROUP, 26, 3, 133, 7},
      {-1, "STATIC", nullptr, SS_LEFT | WS_GROUP, 8, 44, 48, 8},
      {-1, "STATIC", nullptr, SS_LEFT | WS_GROUP, 8, 51, 68, 8},
  };
  // Fatal, because the loop below indexes d.controls by the row number and would read past a
  // shorter list.
  ASSERT_EQ(d.controls.size(), std::size(rows));
  for (std::size_t i = 0; i < std::size(rows); ++i) {
    SCOPED_TRACE("control " + std::to_string(i));
    const win16::ControlTemplate& c = d.controls[i];
    EXPECT_EQ(c.id, rows[i].id);
    EXPECT_EQ(c.className, rows[i].cls);
    if (rows[i].text != nullptr) EXPECT_EQ(c.text, rows[i].text);
    else EXPECT_FALSE(c.text.empty());
    EXPECT_EQ(c.style, WS_CHILD | WS_VISIBLE | rows[i].kind);
    EXPECT_EQ((std::vector<int>{c.x, c.y, c.cx, c.cy}),
              (std::vector<int>{rows[i].x, rows[i].y, rows[i].cx, rows[i].cy}));
  }
}

TEST(ProgressBarWithoutDialog, CommandsOnAMissingDialogDrawNothingAndReturnAsUsual) {
  terminal::SetTerminalEnabled(false);
  for (const WORD id : {10, 11, 12, 13, 14}) EXPECT_EQ(PROGRESSBAR(0, WM_COMMAND, id, 50), FALSE) << id;
  // A handle with no window behind it. OpenBar leaves the rectangle empty, so the width factor is
  // 0 - 4 = -4; the product with 2000000000 wraps to 589934592, and the procedure must still
  // return normally.
  EXPECT_EQ(PROGRESSBAR(0x7777, WM_COMMAND, 13, 2000000000), FALSE);
}

TEST_F(ProgressDialog, ControlsStandWhereTheTemplatePutsThem) {
  RECT rc{};
  ASSERT_TRUE(GetClientRect(GetDlgItem(hDlg, 12), &rc));
  EXPECT_EQ((std::vector<int>{rc.left, rc.top, rc.right, rc.bottom}), (std::vector<int>{0, 0, 340, 32}));
  EXPECT_EQ(Text(2), "Cancel");
  EXPECT_EQ(Text(14), "");
  // Found by the name the run uses, whatever its case.
  const HWND hOther = CreateDialog(hKelpInstance, "progressbar", 0, PROGRESSBAR);
  EXPECT_NE(hOther, 0);
  DestroyWindow(hOther);
  EXPECT_EQ(CreateDialog(hKelpInstance, "NoSuchDialog", 0, PROGRESSBAR), 0);
}

// The number commands use their own number as the control id, so one id serves both to send and to
// read back. %6ld pads to six characters but never cuts: -5 gets four blanks, and 2147483647 keeps
// all ten digits.
TEST_F(ProgressDialog, NumberCommandsSetTheirTexts) {
  struct Case {
    WORD id;
    LONG value;
    const char* text;
  } cases[] = {
      {10, 42, "    42"},
      {10, 1234567, "1234567"},
      {10, -5, "    -5"},
      {11, 222, "   222"},
      {11, 2147483647, "2147483647"},
      {14, 222, "memory allocated for 222 sectors"},
      {14, 4, "memory allocated for 4 sectors"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Command(c.id, c.value), FALSE);
    EXPECT_EQ(Text(c.id), c.text) << "command " << c.id << " with " << c.value;
  }
}

TEST_F(ProgressDialog, CancelClearsTheFlagAndLeavesTheDialogOpen) {
  // bContinue is shared by the whole library, so the test sets it before and restores it
  // afterwards; left at 0 it would look like a pressed Cancel to later code in the same process.
  bContinue = 1;
  EXPECT_EQ(Command(IDCANCEL, 0), FALSE);
  EXPECT_EQ(bContinue, 0);
  EXPECT_TRUE(IsWindow(hDlg));
  EXPECT_EQ(Command(IDCANCEL, 0), FALSE);
  EXPECT_EQ(bContinue, 0);
  bContinue = 1;
}

TEST_F(ProgressDialog, OtherCommandsAndMessagesChangeNothing) {
  Command(10, 7);
  Command(14, 9);
  bContinue = 1;
  // Leaves out 2 (IDCANCEL) and 10 to 14, the commands the procedure handles. Handled commands
  // return FALSE and unknown ones TRUE.
  for (const WORD id : {0, 1, 3, 4, 5, 6, 7, 8, 9, 15, 100, 0xFFFF})
    EXPECT_EQ(Command(id, 12345), TRUE) << "command " << id;
  EXPECT_EQ(PROGRESSBAR(hDlg, WM_INITDIALOG, 0, 0), TRUE);
  // wParam is IDCANCEL on purpose: the procedure must look at the message first, so that only
  // WM_COMMAND can clear the flag.
  for (const UINT msg : {WM_NULL, WM_PAINT, WM_CLOSE, WM_CHAR, WM_USER})
    EXPECT_EQ(PROGRESSBAR(hDlg, msg, IDCANCEL, 13), FALSE) << "message " << msg;
  EXPECT_EQ(bContinue, 1);
  EXPECT_EQ(Text(10), "     7");
  EXPECT_EQ(Text(14), "memory allocated for 9 sectors");
}

// The bar as the drawing steps describe it, pixel for pixel, for percentage p on a 340 x 32
// client rectangle: cleared first (frame and white), then the two parts and the text.
COLORREF ExpectedBarPixel(LONG p, const std::string& text, int x, int y) {
  const int right = 340, bottom = 32;
  // The same formula as DrawBar's but without its 32-bit wrap, so it holds for small percentages
  // only. For p = 42: 336 * 42 / 100 = 141, plus 2 gives 143, the first column that is not blue.
  const int fRight = static_cast<int>(static_cast<LONG>(right - 4) * p / 100 + 2);
  const bool inner = y >= 2 && y < bottom - 2;
  const bool inF = inner && x >= 2 && x < fRight;
  const bool inR = inner && x >= fRight && x < right - 2;
  // DrawBar centres the text on x = 338 / 2 = 169 and puts its bottom at y = 30 - 10 = 20. Four
  // characters of 8 x 16 pixels therefore start at x = 169 - 16 = 153 and y = 4.
  const int left = (right - 2) / 2 - static_cast<int>(text.size()) * 8 / 2, top = bottom - 12 - 16;
  // Division truncates toward zero, so the seven columns left of the text also give 0; the test x
  // >= left below is what keeps them out of the first glyph.
  const int i = (x - left) / 8;
  const bool ink = x >= left && y >= top && y < top + 16 && i < static_cast<int>(text.size()) &&
                   (win16::GlyphOf(text[static_cast<std::size_t>(i)])[static_cast<std::size_t>(y - top)] &
                    (0x80 >> ((x - left) % 8))) != 0;
  if (inF) return ink ? kWhite : kBlue;
  if (inR) return ink ? kBlue : kWhite;
  const bool frame = x == 0 || y == 0 || x == right - 1 || y == bottom - 1;
  return frame ? kBlack : kWhite;
}

TEST_F(ProgressDialog, ClearingDrawsAFramedWhiteBar) {
  EXPECT_EQ(Command(12, 0), FALSE);
  const win16::Surface& s = Bar();
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 340; ++x) {
      const bool frame = x == 0 || y == 0 || x == 339 || y == 31;
      ASSERT_EQ(s.At(x, y), frame ? kBlack : kWhite) << x << "," << y;
    }
}

TEST_F(ProgressDialog, DrawingFillsTheBarAndWritesThePercentageInTheOtherColour) {
  struct Case {
    LONG p;
    const char* text;
    int filledRight;
  } cases[] = {{0, "  0%", 2}, {42, " 42%", 143}, {50, " 50%", 170}, {100, "100%", 338}, {150, "150%", 506}};
  for (const Case& c : cases) {
    SCOPED_TRACE("p = " + std::to_string(c.p));
    // Drawing fills only the inside of the bar; the frame and the white line within it come from
    // the clear command, so each case needs it first.
    Command(12, 0);
    EXPECT_EQ(Command(13, c.p), FALSE);
    const win16::Surface& s = Bar();
    int mismatches = 0;
    for (int y = 0; y < 32; ++y)
      for (int x = 0; x < 340; ++x) {
        COLORREF want = ExpectedBarPixel(c.p, c.text, x, y);
        // Above 100 the filled part runs on over the frame's right edge.
        if (c.filledRight > 340 && x >= 338 && y >= 2 && y < 30) want = s.At(x, y) == kWhite ? kWhite : kBlue;
        // The counter rises on each mismatch, but only the first five are reported one by one; the
        // total is checked after the loops.
        if (s.At(x, y) != want && mismatches++ < 5) ADD_FAILURE() << "pixel " << x << "," << y;
      }
    EXPECT_EQ(mismatches, 0);
    // Each character is shown in the colour of the text drawn where its centre lies.
    std::vector<win16::Glyph> glyphs = s.Glyphs();
    // Sorted from left to right, so that the characters can be joined and compared as a text
    // whatever order the surface lists them in.
    std::sort(glyphs.begin(), glyphs.end(), [](const auto& a, const auto& b) { return a.x < b.x; });
    std::string shown;
    for (const win16::Glyph& g : glyphs) {
      shown += g.ch;
      // A glyph is 8 pixels wide, so x + 4 is its centre. At 50 % the centres are 157, 165, 173
      // and 181 against an edge at 170: the blank and the 5 are white, the 0 and the % blue.
      EXPECT_EQ(g.colour, g.x + 4 < c.filledRight ? kWhite : kBlue) << "'" << g.ch << "'";
    }
    // The text is drawn twice, once clipped to each part, yet each character must be listed once.
    EXPECT_EQ(shown, c.text);
  }
  EXPECT_EQ(Bar().At(339, 16), kBlue) << "p = 150 is not clamped";
  // The filled part starts at y = 2, so even when it runs over the right edge the frame's top row
  // stays black.
  EXPECT_EQ(Bar().At(339, 0), kBlack);
}

TEST_F(ProgressDialog, HalfwayBarSplitsAtPixel170) {
  Command(12, 0);
  Command(13, 50);
  // 336 * 50 / 100 + 2 = 170, so column 169 is the last blue one. Row 3 is above the text, which
  // starts at y = 4, so no glyph can disturb these pixels.
  EXPECT_EQ(Bar().At(169, 3), kBlue);
  EXPECT_EQ(Bar().At(170, 3), kWhite);
  EXPECT_EQ(Bar().At(337, 3), kWhite);
  EXPECT_EQ(Bar().At(338, 3), kWhite);
}

// With the 340-pixel bar, 2000000000 wraps to a product of 1985101824, and the right edge, cut to
// 16 bits, becomes -6388. 6391321 is the first percentage whose product passes the signed limit
// (336 * 6391321 = 2147483856). -1 puts the edge at -1, left of where the filled part starts.
TEST_F(ProgressDialog, HugePercentagesWrapIn32BitsWithoutHarm) {
  // 336 x 2000000000 wraps in 32 bits; whatever part results, nothing is drawn off the bar.
  for (const LONG p : {LONG{2000000000}, LONG{-2000000000}, LONG{6391321}, LONG{-1}}) {
    Command(12, 0);
    EXPECT_EQ(Command(13, p), FALSE) << p;
  }
  EXPECT_EQ(Bar().Width(), 340);
}

TEST_F(ProgressDialog, SettingTheBarTextWipesTheDrawing) {
  Command(12, 0);
  Command(13, 50);
  SetDlgItemText(hDlg, 12, " ");
  // This pixel was blue before, being left of both the edge at 170 and the text at 153. Setting
  // the text drops the pixels and the recorded glyphs, so the bar has to be drawn again
  // afterwards.
  EXPECT_EQ(Bar().At(100, 16), kWhite);
  EXPECT_TRUE(Bar().Glyphs().empty());
}

TEST_F(ProgressDialog, TerminalPictureShowsTheTextsTheBarAndCancel) {
  Command(14, 222);
  Command(12, 0);
  Command(10, 123456);
  Command(11, 4321);
  Command(13, 50);
  const terminal::Picture pic = win16::DialogPicture(hDlg);
  std::string all;
  for (int y = 0; y < pic.Height(); ++y) all += pic.PlainRow(y) + "\n";
  SCOPED_TRACE(all);
  EXPECT_EQ(pic.Width(), 49);
  EXPECT_EQ(pic.Height(), 10);
  EXPECT_NE(pic.PlainRow(0).find(" reading and converting from CD-DA "), std::string::npos);
  EXPECT_NE(pic.PlainRow(1).find("memory allocated for 222 sectors"), std::string::npos);
  EXPECT_NE(pic.PlainRow(2).find(" 50%"), std::string::npos);
  // The six digits fill the whole %6ld field, so no blank separates them from the label; 4321
  // below keeps two.
  EXPECT_NE(pic.PlainRow(5).find("sector123456"), std::string::npos);
  EXPECT_NE(pic.PlainRow(5).find("read  4321"), std::string::npos);
  EXPECT_NE(pic.PlainRow(6).find("[ Cancel ]"), std::string::npos);
  // The bar: blue from its left end, white to its right end, digits in the other colour.
  EXPECT_EQ(pic.At(3, 3)->bg, terminal::Colour::Blue);
  EXPECT_EQ(pic.At(43, 3)->bg, terminal::Colour::White);
  int five = 0;
  while (five < pic.Width() && pic.At(five, 2)->ch != "5") ++five;
  EXPECT_EQ(pic.At(five, 2)->fg, terminal::Colour::White);
  EXPECT_EQ(pic.At(five, 2)->bg, terminal::Colour::Blue);
  // The 0 between them is not checked for colour, because it covers pixels 169 to 176 and so
  // straddles the edge at 170.
  EXPECT_EQ(pic.At(five + 2, 2)->ch, "%");
  EXPECT_EQ(pic.At(five + 2, 2)->fg, terminal::Colour::Blue);
  EXPECT_EQ(pic.At(five + 2, 2)->bg, terminal::Colour::White);
}

// The terminal shows the dialog from its first numbers on, with the time line under it.
TEST_F(ProgressDialog, TheScreenWaitsForTheFirstNumbersAndThenAddsTheTimeLine) {
  // The commands of a run's start with a 222-sector buffer. Each chunk brings 221 new sectors but
  // shows 222 more than where it began, so the second one shows 221 + 222 = 443. The dialog is
  // held back until the first command 13 and stays shown from then on.
  struct Step {
    WORD id;
    LONG value;
    bool heldBack;
  } steps[] = {{14, 222, true}, {12, 0, true}, {10, 222, true}, {11, 222, true}, {13, 9, false},
               {10, 443, false}, {11, 443, false}, {13, 19, false}};
  EXPECT_TRUE(win16::HeldBack(hDlg)) << "as created";
  EXPECT_FALSE(win16::TimeLinePicture(hDlg, 49));
  for (const Step& s : steps) {
    Command(s.id, s.value);
    EXPECT_EQ(win16::HeldBack(hDlg), s.heldBack) << "after command " << s.id << " with " << s.value;
  }
  EXPECT_EQ(win16::ReadShownProgress(hDlg), (win16::ShownProgress{19, 443}));
  const std::optional<terminal::Picture> line = win16::TimeLinePicture(hDlg, 49);
  ASSERT_TRUE(line);
  EXPECT_EQ(line->Width(), 49);
  // Only the fixed words are matched, since the estimate after them depends on the clock.
  EXPECT_NE(line->PlainRow(0).find("0:00 elapsed · about "), std::string::npos) << line->PlainRow(0);
  // A repaint of the bar leaves the dialog shown.
  SetDlgItemText(hDlg, 12, " ");
  EXPECT_FALSE(win16::HeldBack(hDlg));
}

// Every character the terminal shows of the dialog reads at every percentage: the terminal's
// own colours, or its own colour on a different one (where the bar's edge crosses the text too).
TEST_F(ProgressDialog, EveryPercentageReadsOnTheTerminal) {
  Command(14, 222);
  Command(10, 123456);
  Command(11, 4321);
  for (LONG p = 0; p <= 100; ++p) {
    Command(12, 0);
    Command(13, p);
    const terminal::Picture pic = win16::DialogPicture(hDlg);
    std::string bar;
    for (int y = 0; y < pic.Height(); ++y)
      for (int x = 0; x < pic.Width(); ++x) {
        const terminal::Cell& c = *pic.At(x, y);
        if (c.ch == " ") continue;
        const bool ownColours = c.fg == terminal::Colour::Default && c.bg == terminal::Colour::Default;
        const bool contrast = c.fg != terminal::Colour::Default && c.bg != terminal::Colour::Default && c.fg != c.bg;
        EXPECT_TRUE(ownColours || contrast) << "p = " << p << ": '" << c.ch << "' at " << x << "," << y << " in "
                                            << static_cast<int>(c.fg) << " on " << static_cast<int>(c.bg);
        // Row 2 carries the percentage. Blanks were skipped above, so the padding of "  7%" is
        // gone and the digits follow the frame directly.
        if (y == 2) bar += c.ch;
      }
    // find_first_not_of works on single bytes, so it skips the whole multi-byte frame character.
    // For p = 7 the next two characters must be "7%", which also shows that no digit is lost where
    // the edge crosses the text.
    EXPECT_EQ(bar.substr(bar.find_first_not_of("│")).substr(0, std::to_string(p).size() + 1), std::to_string(p) + "%")
        << "p = " << p;
  }
}

}  // namespace
