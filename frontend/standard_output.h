// SONDRIFT's standard output (the report, prompts, result and statistics lines): every line is
// flushed at its line end and prompts before input is awaited, so nothing overtakes anything else.
#pragma once

// printf-style; flushes standard output afterwards.
void Print(const char* lpszFormat, ...) __attribute__((format(printf, 1, 2)));
