// The Windows 3.1 base types and constants that KELP is written against, rebuilt for a flat
// 64-bit host. Widths are the 16-bit platform's: WORD and handles are 16 bits, DWORD and LONG 32.
// Far pointers are plain host pointers; a segment:offset pair is only meaningful in real-mode
// memory (platform/dos).
#pragma once

#include <cstdint>

using BYTE = std::uint8_t;
using WORD = std::uint16_t;
using DWORD = std::uint32_t;
using UINT = std::uint16_t;
using BOOL = std::int16_t;
using LONG = std::int32_t;
using LPSTR = char*;
using LPCSTR = const char*;
using LPVOID = void*;

// Handles are 16-bit values, as on the original platform; 0 is never a valid handle.
using HANDLE = WORD;
using HINSTANCE = WORD;
using HWND = WORD;
using HGLOBAL = WORD;
using HDC = WORD;
using HGDIOBJ = WORD;
using HBRUSH = WORD;
using HPEN = WORD;
using HFILE = std::int16_t;

using WPARAM = WORD;
using LPARAM = LONG;
using COLORREF = DWORD;

constexpr BOOL TRUE = 1;
constexpr BOOL FALSE = 0;
constexpr HFILE HFILE_ERROR = -1;

constexpr WORD LOWORD(DWORD dw) { return static_cast<WORD>(dw & 0xFFFFu); }
constexpr WORD HIWORD(DWORD dw) { return static_cast<WORD>(dw >> 16); }
constexpr BYTE LOBYTE(WORD w) { return static_cast<BYTE>(w & 0xFFu); }
constexpr BYTE HIBYTE(WORD w) { return static_cast<BYTE>(w >> 8); }
constexpr DWORD MAKELONG(WORD low, WORD high) { return static_cast<DWORD>(high) << 16 | low; }
