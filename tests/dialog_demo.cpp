// Drives KELP's progress dialog as an extraction run does, for the terminal tests: prints a
// report line, sets bContinue, creates the dialog, sends commands 14 and 12, then every 20 ms
// commands 10, 11 and 13 (fixed values) and a drain of the message queue, until Cancel or 30 s.
// Then destroys the dialog and prints "bContinue=N"; exits 0 when cancelled, 1 otherwise.
//   --announce  prints "looping" once the loop runs (for runs without a terminal)
//   --linger    after the dialog is gone prints "closed" and waits 30 s more
//   --message   shows a message box over the open dialog after its first numbers, as a run that
//               loses synchronisation does
#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>

#include "library/device/bridge.h"
#include "library/extraction/progress_dialog.h"
#include "library/kelp.h"
#include "platform/machine.h"
#include "platform/win16/windows.h"

int main(int argc, char** argv) {
  bool announce = false, linger = false, message = false;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--announce") == 0) announce = true;
    if (std::strcmp(argv[i], "--linger") == 0) linger = true;
    if (std::strcmp(argv[i], "--message") == 0) message = true;
  }
  // The machine boots from the settings (the terminal's among them) as at a run's first request.
  platform::TheMachine();
  std::printf("report line above the dialog\n");
  std::fflush(stdout);

  bContinue = 1;
  const HWND hDlg = CreateDialog(hKelpInstance, kProgressTemplate, GetTopWindow(0),
                                 MakeProcInstance(PROGRESSBAR, hKelpInstance));
  PROGRESSBAR(hDlg, WM_COMMAND, 14, 222);
  PROGRESSBAR(hDlg, WM_COMMAND, 12, 0);
  const auto sendNumbers = [&] {
    PROGRESSBAR(hDlg, WM_COMMAND, 10, 123456);
    PROGRESSBAR(hDlg, WM_COMMAND, 11, 4321);
    PROGRESSBAR(hDlg, WM_COMMAND, 13, 42);
  };
  if (message) {
    sendNumbers();
    MessageBox(GetTopWindow(0), "Data synchronization lost .\nTry again.", "Syncronization Fault", MB_ICONHAND);
  }
  for (int i = 0; i < 1500 && bContinue != 0; ++i) {
    sendNumbers();
    MSG msg;
    while (PeekMessage(&msg, 0, 0, 0, PM_REMOVE)) {
      TranslateMessage(&msg);
      DispatchMessage(&msg);
    }
    if (announce && i == 0) {
      std::printf("looping\n");
      std::fflush(stdout);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  DestroyWindow(hDlg);
  std::printf("bContinue=%d\n", bContinue);
  std::fflush(stdout);
  if (linger) {
    std::printf("closed\n");
    std::fflush(stdout);
    std::this_thread::sleep_for(std::chrono::seconds(30));
  }
  return bContinue == 0 ? 0 : 1;
}
