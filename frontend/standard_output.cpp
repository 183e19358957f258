/*
 * Formats printf-style output and flushes it, so unfinished prompt lines appear immediately.
 */
#include "frontend/standard_output.h"

#include <cstdarg>
#include <cstdio>

void Print(const char* lpszFormat, ...) {
  va_list args;
  va_start(args, lpszFormat);
  std::vfprintf(stdout, lpszFormat, args);
  va_end(args);
  std::fflush(stdout);
}
