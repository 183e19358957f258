/*
 * Holds all windows' messages in one queue, in order of arrival. PostMessage appends, PeekMessage
 * scans from the front for the first match, and DispatchMessage calls the window's procedure with
 * a message the caller has taken out.
 */
#include "platform/win16/message_queue.h"

#include <chrono>
#include <deque>

#include "platform/win16/display.h"

namespace {

std::deque<MSG>& Queue() {
  static std::deque<MSG> queue;
  return queue;
}

DWORD Ticks() {
  using namespace std::chrono;
  return static_cast<DWORD>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

// Climbs the parent links from hWnd, so deeper descendants match too; a window without a record
// ends the climb.
bool IsSelfOrChild(HWND hWnd, HWND hFilter) {
  for (HWND h = hWnd; h != 0;) {
    if (h == hFilter) return true;
    const win16::Window* w = win16::FindWindowRecord(h);
    h = w == nullptr ? 0 : w->parent;
  }
  return false;
}

}  // namespace

BOOL PostMessage(HWND hWnd, UINT wMsg, WPARAM wParam, LPARAM lParam) {
  if (win16::FindWindowRecord(hWnd) == nullptr) return FALSE;
  Queue().push_back(MSG{hWnd, wMsg, wParam, lParam, Ticks(), POINT{0, 0}});
  return TRUE;
}

BOOL PeekMessage(LPMSG lpMsg, HWND hWnd, UINT wMsgFilterMin, UINT wMsgFilterMax, UINT wRemoveMsg) {
  win16::CollectInput();
  std::deque<MSG>& q = Queue();
  for (auto it = q.begin(); it != q.end(); ++it) {
    if (hWnd != 0 && !IsSelfOrChild(it->hwnd, hWnd)) continue;
    // One non-zero bound is enough to filter: 0 to 5 lets only messages 0 to 5 through.
    if ((wMsgFilterMin != 0 || wMsgFilterMax != 0) &&
        (it->message < wMsgFilterMin || it->message > wMsgFilterMax))
      continue;
    if (lpMsg != nullptr) *lpMsg = *it;
    // Erasing invalidates the iterator, so the copy comes before it and the return right after.
    if ((wRemoveMsg & PM_REMOVE) != 0) q.erase(it);
    return TRUE;
  }
  return FALSE;
}

BOOL TranslateMessage(const MSG*) { return FALSE; }

LONG DispatchMessage(const MSG* lpMsg) {
  if (lpMsg == nullptr) return 0;
  // Looked up again here because the window may have been destroyed since the message was taken
  // out.
  const win16::Window* w = win16::FindWindowRecord(lpMsg->hwnd);
  if (w == nullptr || w->proc == nullptr) return 0;
  return w->proc(lpMsg->hwnd, lpMsg->message, lpMsg->wParam, lpMsg->lParam);
}

namespace win16 {
void DropMessagesFor(HWND hWnd) {
  std::erase_if(Queue(), [&](const MSG& m) { return m.hwnd == hWnd; });
}
}  // namespace win16
