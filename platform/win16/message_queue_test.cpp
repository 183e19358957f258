// Dialogs, the message queue and Ctrl-C: what reaches a dialog procedure, and when.
#include "platform/win16/message_queue.h"

#include <gtest/gtest.h>

#include <csignal>
#include <vector>

#include "platform/terminal/tty.h"
#include "platform/win16/windows.h"

namespace {

struct Received {
  HWND hwnd;
  UINT msg;
  WPARAM wParam;
  LPARAM lParam;
};
// Global because Recorder is a plain function and cannot carry a pointer to the test.
std::vector<Received> g_received;

// The 7 is an unusual value, so a test can tell that DispatchMessage passes on the procedure's own
// result.
BOOL Recorder(HWND hWnd, UINT wMsg, WPARAM wParam, LPARAM lParam) {
  g_received.push_back({hWnd, wMsg, wParam, lParam});
  return wMsg == WM_INITDIALOG ? TRUE : 7;
}

constexpr char kScript[] = R"(
  Probe DIALOG 0, 0, 100, 40
  STYLE WS_VISIBLE | WS_CAPTION
  CAPTION "probe"
  BEGIN
    CONTROL "text", 12, "STATIC", WS_CHILD | WS_VISIBLE, 0, 0, 50, 8
    CONTROL "Cancel", 2, "BUTTON", WS_CHILD | WS_VISIBLE | WS_TABSTOP, 50, 20, 40, 14
  END)";

class Queue : public ::testing::Test {
 protected:
  void SetUp() override {
    terminal::SetTerminalEnabled(false);
    // Cleared before the dialog is created, so that what creation sends is entry 0.
    g_received.clear();
    hInst = RegisterModule("QUEUETEST", kScript);
    // The script spells the name Probe, so this also relies on a lookup that ignores case.
    hDlg = CreateDialog(hInst, "probe", 0, Recorder);
    ASSERT_NE(hDlg, 0);
  }
  // The queue is shared by the whole process, so leftovers are removed before the next test. A
  // test may already have destroyed the dialog; DestroyWindow then just returns FALSE.
  void TearDown() override {
    DestroyWindow(hDlg);
    MSG m;
    while (PeekMessage(&m, 0, 0, 0, PM_REMOVE)) {
    }
  }
  // Runs the usual message loop until the queue is empty and returns how many messages it handled.
  int Drain() {
    int n = 0;
    MSG m;
    while (PeekMessage(&m, 0, 0, 0, PM_REMOVE)) {
      TranslateMessage(&m);
      DispatchMessage(&m);
      ++n;
    }
    return n;
  }
  HINSTANCE hInst = 0;
  HWND hDlg = 0;
};

TEST_F(Queue, CreationSendsInitDialogWithTheFocusedButton) {
  ASSERT_EQ(g_received.size(), 1u);
  EXPECT_EQ(g_received[0].msg, WM_INITDIALOG);
  EXPECT_EQ(g_received[0].wParam, GetDlgItem(hDlg, 2));
  EXPECT_EQ(GetTopWindow(0), hDlg);
  EXPECT_EQ(MakeProcInstance(Recorder, hInst), &Recorder);
}

TEST_F(Queue, MessagesComeInOrderThroughTheFilters) {
  const HWND hText = GetDlgItem(hDlg, 12);
  PostMessage(hDlg, WM_USER, 1, 10);
  PostMessage(hText, WM_USER + 1, 2, 20);
  PostMessage(hDlg, WM_COMMAND, 3, 30);
  EXPECT_FALSE(PostMessage(0x7777, WM_USER, 0, 0));

  MSG m{};
  // WM_COMMAND lies outside this range. The message found stays queued, and is the one taken last
  // below.
  EXPECT_TRUE(PeekMessage(&m, 0, WM_USER, WM_USER + 1, PM_NOREMOVE));
  EXPECT_EQ(m.wParam, 1);
  // The dialog's first message is ahead in the queue but is passed over, as a child's filter does
  // not take in its parent.
  EXPECT_TRUE(PeekMessage(&m, hText, 0, 0, PM_REMOVE));
  EXPECT_EQ(m.wParam, 2);
  EXPECT_TRUE(PeekMessage(&m, 0, WM_COMMAND, WM_COMMAND, PM_REMOVE));
  EXPECT_EQ(m.lParam, 30);
  EXPECT_EQ(DispatchMessage(&m), 7) << "the procedure's result";
  EXPECT_TRUE(PeekMessage(&m, hDlg, 0, 0, PM_REMOVE)) << "a dialog's filter takes in its children";
  EXPECT_EQ(m.wParam, 1);
  EXPECT_FALSE(PeekMessage(&m, 0, 0, 0, PM_REMOVE));
  EXPECT_EQ(g_received.back().msg, WM_COMMAND);
}

TEST_F(Queue, DestroyingAWindowDropsItsMessages) {
  PostMessage(hDlg, WM_USER, 0, 0);
  EXPECT_TRUE(DestroyWindow(hDlg));
  // Nothing has been dispatched, so WM_DESTROY reached the procedure directly and the posted
  // WM_USER never did.
  EXPECT_EQ(g_received.back().msg, WM_DESTROY);
  EXPECT_FALSE(IsWindow(hDlg));
  EXPECT_EQ(GetDlgItem(hDlg, 12), 0);
  MSG m;
  EXPECT_FALSE(PeekMessage(&m, 0, 0, 0, PM_REMOVE));
  EXPECT_FALSE(DestroyWindow(hDlg));
  EXPECT_EQ(GetTopWindow(0), 0);
}

TEST_F(Queue, CtrlCWhileADialogExistsIsItsCancelButton) {
  // Drops the WM_INITDIALOG from SetUp, so entry 0 below is the click.
  g_received.clear();
  std::raise(SIGINT);  // caught: the process goes on
  EXPECT_EQ(g_received.size(), 0u) << "nothing happens until the queue is drained";
  // The signal becomes a message only when PeekMessage collects input, inside Drain.
  EXPECT_EQ(Drain(), 1);
  ASSERT_EQ(g_received.size(), 1u);
  EXPECT_EQ(g_received[0].msg, WM_COMMAND);
  EXPECT_EQ(g_received[0].wParam, IDCANCEL);
  // The low word is the Cancel button's window, the high word the notification.
  EXPECT_EQ(g_received[0].lParam, static_cast<LPARAM>(MAKELONG(GetDlgItem(hDlg, IDCANCEL), BN_CLICKED)));
  EXPECT_EQ(Drain(), 0) << "one Ctrl-C, one Cancel";
}

// Uses no fixture, so no dialog exists. EXPECT_EXIT raises the signal in a child process, and the
// test run itself survives.
TEST(QueueDeath, CtrlCWithoutADialogEndsTheProgram) {
  terminal::SetTerminalEnabled(false);
  EXPECT_EXIT(std::raise(SIGINT), ::testing::KilledBySignal(SIGINT), "");
}

}  // namespace
