// Reading dialog templates from resource scripts, and finding them by module and name.
#include "platform/win16/resources.h"

#include <gtest/gtest.h>

#include "platform/win16/styles.h"

namespace {

// Covers the less obvious spellings in one script: doubled quotes inside a caption, a class name
// in mixed case, a hexadecimal size, negative numbers, and both braces and BEGIN/END around the
// controls.
TEST(ResourceScript, ReadsDialogsControlsAndStyles) {
  const platform::Result<std::vector<win16::DialogTemplate>> parsed = win16::ParseResourceScript(R"(
    /* two dialogs */
    First DIALOG DISCARDABLE 10, 20, 100, 50   // trailing comment
    STYLE WS_POPUP | WS_CAPTION | 0x0004
    CAPTION "Say ""hi"""
    FONT 8, "Helv"
    {
      CONTROL "OK", 1, "button", BS_DEFPUSHBUTTON | WS_CHILD, 5, 6, 40, 0x0E
      CONTROL "", -1, "Static", SS_RIGHT, -3, 0, 1, 2
    }
    second DIALOG 0, 0, 1, 1
    BEGIN
    END
  )");
  ASSERT_TRUE(parsed.ok()) << parsed.error();
  const std::vector<win16::DialogTemplate>& dialogs = *parsed;
  ASSERT_EQ(dialogs.size(), 2u);
  const win16::DialogTemplate& d = dialogs[0];
  EXPECT_EQ(d.name, "First");
  EXPECT_EQ((std::vector<int>{d.x, d.y, d.cx, d.cy}), (std::vector<int>{10, 20, 100, 50}));
  // The plain number joins the named styles bit by bit, so a style without a name in the table can
  // still be given.
  EXPECT_EQ(d.style, WS_POPUP | WS_CAPTION | 0x0004u);
  EXPECT_EQ(d.caption, "Say \"hi\"");
  ASSERT_EQ(d.controls.size(), 2u);
  EXPECT_EQ(d.controls[0].className, "BUTTON");
  EXPECT_EQ(d.controls[0].style, BS_DEFPUSHBUTTON | WS_CHILD);
  // Written as 0x0E in the script.
  EXPECT_EQ(d.controls[0].cy, 14);
  EXPECT_EQ(d.controls[1].id, -1);
  EXPECT_EQ(d.controls[1].x, -3);
  EXPECT_TRUE(dialogs[1].controls.empty());
}

// Each script has one fault, met at a different point of the parse. In the short control, 0 is
// taken as the style and 1, 2, 3 as x, y and cx, so END stands where the comma before cy is due.
TEST(ResourceScript, RejectsWhatItCannotRead) {
  for (const char* bad : {
           "X DIALOG 0, 0, 1",                                     // short of a size
           "X MENU BEGIN END",                                     // not a dialog
           "X DIALOG 0,0,1,1 STYLE WS_NOSUCH BEGIN END",           // unknown style
           "X DIALOG 0,0,1,1 CAPTION \"open BEGIN END",            // unterminated text
           "X DIALOG 0,0,1,1 BEGIN CONTROL \"a\", 1, \"STATIC\", 0, 1, 2, 3 END",  // short control
           "X DIALOG 0,0,1,1 BEGIN LTEXT \"a\", 1, 1, 2, 3, 4 END",  // not a CONTROL line
           "X DIALOG 0,0,99999,1 BEGIN END",                       // out of range
           "X DIALOG 0,0,1,1 /* open",                             // unterminated comment
       }) {
    EXPECT_FALSE(win16::ParseResourceScript(bad).ok()) << bad;
  }
}

// The module registered here stays in the table for the rest of the test process.
TEST(ResourceScript, TemplatesAreFoundByModuleAndNameInAnyCase) {
  const HINSTANCE hInst = RegisterModule("RESTEST", "Box DIALOG 0,0,8,8 BEGIN END");
  ASSERT_NE(hInst, 0);
  ASSERT_NE(win16::FindDialogTemplate(hInst, "BOX"), nullptr);
  EXPECT_EQ(win16::FindDialogTemplate(hInst, "box")->name, "Box");
  // The whole name must match; a shared beginning is not enough.
  EXPECT_EQ(win16::FindDialogTemplate(hInst, "Boxes"), nullptr);
  EXPECT_EQ(win16::FindDialogTemplate(static_cast<HINSTANCE>(hInst + 1), "Box"), nullptr);
  EXPECT_EQ(win16::FindDialogTemplate(hInst, nullptr), nullptr);
  // "junk" is taken as a resource name, and the text ends where DIALOG is due. This also prints
  // one line on standard error, which is expected in the test's output.
  EXPECT_EQ(RegisterModule("RESTEST2", "junk"), 0);
}

}  // namespace
