// wsprintf: formatted text into a caller's buffer, as Windows 3.1's user library formats it.
//
// Conversions: %d %i (16-bit int), %u (16-bit unsigned), %x %X (16-bit hex), %c, %s, each with
// the 'l' size prefix for 32-bit values (%ld, %lu, %lx: pass a LONG or DWORD); flags '-' (left-justify) and '0'
// (zero-pad); a width; a precision for %s; %% for the sign itself. The output is bounded: at
// most 1024 characters, the NUL included, as on the original platform. Returns the number of
// characters stored, not counting the NUL.
#pragma once

#include <cstdarg>
#include <cstddef>

#include "platform/win16/types.h"

constexpr int kWsprintfLimit = 1024;

int wsprintf(LPSTR lpOut, LPCSTR lpFmt, ...);
int wvsprintf(LPSTR lpOut, LPCSTR lpFmt, std::va_list args);

namespace win16 {
// The same formatting into a buffer of nSize bytes (at most kWsprintfLimit are used).
int FormatBounded(LPSTR lpOut, std::size_t nSize, LPCSTR lpFmt, std::va_list args);
}  // namespace win16
