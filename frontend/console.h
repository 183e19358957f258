// SONDRIFT's console output: every line is flushed at its line end and prompts before input is
// awaited, so nothing overtakes anything else on the screen.
#pragma once

// printf-style; flushes standard output afterwards.
void Print(const char* lpszFormat, ...) __attribute__((format(printf, 1, 2)));
