// GDI on windows' pixel surfaces: display contexts, pens, brushes, rectangles and text.
//
// Coordinates are the window's client pixels (the mapping mode is MM_TEXT, so logical and
// device points are the same). Rectangles take right and bottom as exclusive. A rectangle drawn
// with a pen gets a one-pixel frame in the pen's colour on its outermost pixels and the brush
// inside; with the null pen the brush fills it all. A rectangle whose right is not above its left
// (or bottom not below top) draws nothing. Nothing is drawn outside the surface.
#pragma once

#include "platform/win16/types.h"
#include "platform/win16/window.h"

constexpr int WHITE_BRUSH = 0;
constexpr int LTGRAY_BRUSH = 1;
constexpr int GRAY_BRUSH = 2;
constexpr int DKGRAY_BRUSH = 3;
constexpr int BLACK_BRUSH = 4;
constexpr int NULL_BRUSH = 5;
constexpr int WHITE_PEN = 6;
constexpr int BLACK_PEN = 7;
constexpr int NULL_PEN = 8;

constexpr int TRANSPARENT = 1;
constexpr int OPAQUE = 2;

constexpr UINT TA_LEFT = 0;
constexpr UINT TA_RIGHT = 2;
constexpr UINT TA_CENTER = 6;
constexpr UINT TA_TOP = 0;
constexpr UINT TA_BOTTOM = 8;
constexpr UINT TA_BASELINE = 24;

constexpr UINT ETO_OPAQUE = 0x0002;
constexpr UINT ETO_CLIPPED = 0x0004;

constexpr COLORREF RGB(BYTE r, BYTE g, BYTE b) {
  return static_cast<COLORREF>(r) | static_cast<COLORREF>(g) << 8 | static_cast<COLORREF>(b) << 16;
}

// A display context for hWnd's client area: black pen, white brush, black text, opaque white
// background, text aligned left and top. 0 when hWnd names no window.
HDC GetDC(HWND hWnd);
// Releases a context from GetDC; the window is shown anew. Returns 1, or 0 for an unknown one.
int ReleaseDC(HWND hWnd, HDC hDC);

// Converts device points to logical ones: with MM_TEXT the points stay as they are.
BOOL DPtoLP(HDC hDC, LPPOINT lpPoints, int nCount);

HGDIOBJ GetStockObject(int nIndex);
HBRUSH CreateSolidBrush(COLORREF crColour);
// Selects a pen or brush into the context; returns the one it replaces, 0 on failure.
HGDIOBJ SelectObject(HDC hDC, HGDIOBJ hObject);
// Deletes a created pen or brush (stock objects stay). FALSE for an unknown handle.
BOOL DeleteObject(HGDIOBJ hObject);

BOOL Rectangle(HDC hDC, int nLeft, int nTop, int nRight, int nBottom);

// Each returns the previous setting.
int SetBkMode(HDC hDC, int nMode);
UINT SetTextAlign(HDC hDC, UINT wFlags);
COLORREF SetTextColor(HDC hDC, COLORREF crColour);
COLORREF SetBkColor(HDC hDC, COLORREF crColour);

// Draws nCount characters of lpszString in the system font (8 x 16 pixels a character) at the
// reference point (x, y) placed by the text alignment. ETO_CLIPPED limits the drawing to
// *lpRect; ETO_OPAQUE fills *lpRect with the background colour first. In OPAQUE background
// mode the characters' cells are filled with the background colour. lpDx is not supported
// (pass nullptr).
BOOL ExtTextOut(HDC hDC, int x, int y, UINT wOptions, const RECT* lpRect, LPCSTR lpszString,
                UINT nCount, const int* lpDx);
