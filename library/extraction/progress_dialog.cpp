// The progress dialog's procedure: texts of the buffer size, sector and sectors read, and the
// bar, drawn straight onto the bar control at each command. It keeps no state of its own.
#include "library/extraction/progress_dialog.h"

#include <cstring>

#include "library/kelp.h"
#include "platform/win16/windows.h"

BOOL bContinue = 1;

namespace {

constexpr COLORREF kBlue = 0x00FF0000;
constexpr COLORREF kWhite = 0x00FFFFFF;

void ShowNumber(HWND hDlg, int nId, LPCSTR lpszFormat, LONG lValue) {
  char szText[64];
  wsprintf(szText, lpszFormat, lValue);
  SetDlgItemText(hDlg, nId, szText);
}

// The bar's display context and client rectangle.
HDC OpenBar(HWND hDlg, HWND& hBar, RECT& rc) {
  rc = RECT{0, 0, 0, 0};  // stays empty when there is no bar
  hBar = GetDlgItem(hDlg, IDC_PROGRESS_BAR);
  const HDC hDC = GetDC(hBar);
  GetClientRect(hBar, &rc);
  DPtoLP(hDC, reinterpret_cast<LPPOINT>(&rc), 2);
  return hDC;
}

// A one-pixel black frame around a white interior: the context's default pen and brush.
void ClearBar(HWND hDlg) {
  HWND hBar;
  RECT rc;
  const HDC hDC = OpenBar(hDlg, hBar, rc);
  Rectangle(hDC, rc.left, rc.top, rc.right, rc.bottom);
  ReleaseDC(hBar, hDC);
}

// The filled part in blue from the left, the rest white, and the percentage over both: white
// where it lies on blue, blue where it lies on white.
void DrawBar(HWND hDlg, LONG lPercent) {
  char szText[16];
  const int nLength = wsprintf(szText, "%3ld%%", lPercent);

  HWND hBar;
  RECT rc;
  const HDC hDC = OpenBar(hDlg, hBar, rc);

  // Signed 32-bit product (wrapping, as 32-bit arithmetic does), quotient truncated toward
  // zero; not clamped above 100.
  const LONG lProduct = static_cast<LONG>(static_cast<DWORD>(rc.right - 4) * static_cast<DWORD>(lPercent));
  const LONG lFilledRight = lProduct / 100 + 2;
  RECT rcFilled{static_cast<std::int16_t>(rc.left + 2), static_cast<std::int16_t>(rc.top + 2),
                static_cast<std::int16_t>(lFilledRight), static_cast<std::int16_t>(rc.bottom - 2)};
  RECT rcRest{rcFilled.right, static_cast<std::int16_t>(rc.top + 2), static_cast<std::int16_t>(rc.right - 2),
              static_cast<std::int16_t>(rc.bottom - 2)};

  const HGDIOBJ hOldPen = SelectObject(hDC, GetStockObject(NULL_PEN));
  Rectangle(hDC, rcRest.left, rcRest.top, rcRest.right, rcRest.bottom);
  const HBRUSH hBlue = CreateSolidBrush(kBlue);
  const HGDIOBJ hOldBrush = SelectObject(hDC, hBlue);
  Rectangle(hDC, rcFilled.left, rcFilled.top, rcFilled.right, rcFilled.bottom);
  SelectObject(hDC, hOldBrush);
  DeleteObject(hBlue);
  SelectObject(hDC, hOldPen);

  SetBkMode(hDC, TRANSPARENT);
  SetTextAlign(hDC, TA_CENTER | TA_BOTTOM);
  const int x = rcRest.right / 2;
  const int y = rcRest.bottom - 10;
  SetTextColor(hDC, kBlue);
  ExtTextOut(hDC, x, y, ETO_CLIPPED, &rcRest, szText, static_cast<UINT>(nLength), nullptr);
  SetTextColor(hDC, kWhite);
  ExtTextOut(hDC, x, y, ETO_CLIPPED, &rcFilled, szText, static_cast<UINT>(nLength), nullptr);
  ReleaseDC(hBar, hDC);
}

}  // namespace

std::int16_t PROGRESSBAR(std::uint16_t hDlg, std::uint16_t wMsg, std::uint16_t wParam, std::int32_t lParam) {
  if (wMsg == WM_INITDIALOG) return TRUE;
  if (wMsg != WM_COMMAND) return FALSE;
  switch (wParam) {
    case IDCANCEL:
      bContinue = 0;
      return FALSE;
    case IDC_PROGRESS_SECTOR:
      ShowNumber(hDlg, IDC_PROGRESS_SECTOR, "%6ld", lParam);
      return FALSE;
    case IDC_PROGRESS_READ:
      ShowNumber(hDlg, IDC_PROGRESS_READ, "%6ld", lParam);
      return FALSE;
    case IDC_PROGRESS_CLEAR:
      ClearBar(hDlg);
      return FALSE;
    case IDC_PROGRESS_DRAW:
      DrawBar(hDlg, lParam);
      return FALSE;
    case IDC_PROGRESS_MEMORY:
      ShowNumber(hDlg, IDC_PROGRESS_MEMORY, "memory allocated for %ld sectors", lParam);
      return FALSE;
    default:
      return TRUE;
  }
}
