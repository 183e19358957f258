// The second half of SONDRIFT's run: asks for the file name and the range (a start sector and a
// count, or a track picked with "t<number>"), hands it to READCD and prints the buffer size and
// the alignment statistics. Releases the track table at the end.
#pragma once

#include <cstdint>

#include "frontend/program_state.h"
#include "frontend/word_reader.h"

// The file name READCD gets: the first eight characters of the typed word over eight blanks,
// then ".wav"; the blanks the word did not cover are dropped ("ab" gives "ab.wav").
void BuildFileName(const char* lpszWord, char (&achName)[13]);

// The range a start word picks: a track ("t" and digits, clamped to the disc) or a start sector
// (leading decimal digits, modulo 2^32). Returns true for a track choice, which sets *pdwCount.
bool ParseStartWord(const char* lpszWord, const ProgramState& state, std::int32_t* plStart,
                    std::uint32_t* pdwCount);

// Runs the dialogue on the answers of `reader`. Returns the exit status: 0 after a run, 1 when
// READCD returned 0 or the input ended at a prompt (nothing is extracted then).
int RunExtractionDialogue(ProgramState& state, WordReader& reader);
