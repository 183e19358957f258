// Notes on standard error, before a run, where an answer was taken in a way the user may not
// have meant: a name cut to eight characters, a track number that was missing, out of range or
// wrapped, an empty range, a range that starts in a data track. Standard output is not touched,
// and nothing here calls KELP: the notes read what the report and the dialogue already hold, so
// that the program's calls into the library stay those of its fixed order.
#pragma once

#include <cstdint>

#include "frontend/program_state.h"

// lpszWord as typed; lpszName the file name it became.
void NoteFileName(const char* lpszWord, const char* lpszName);

// A start word that picked a track ("t" and digits).
void NoteTrackChoice(const char* lpszWord, const ProgramState& state);

// The range the answers gave.
void NoteRange(std::int32_t lStart, std::uint32_t dwCount, const ProgramState& state);
