/*
 * Asks for a file name and a range, has the library copy that range and prints the figures it
 * hands back. A start word beginning with t settles the whole range from the track table;
 * otherwise the number of sectors is asked for as well. The notes on doubtful answers are written
 * before the copy starts. If input ends at a prompt, the run stops there and READCD is not called.
 */
#include "frontend/extraction_dialogue.h"

#include <cstdio>
#include <cstring>

#include "common/exit_status.h"
#include "frontend/answer_notes.h"
#include "frontend/standard_output.h"
#include "library/kelp.h"

namespace {

constexpr std::size_t kNameWordBytes = 40;   // 39 characters and the terminator
constexpr std::size_t kStartWordBytes = 20;  // 19 characters and the terminator

// A reason from the reader means that reading stopped on a problem; without one the input simply
// ended. Both give the fault status.
int EndOfInput(const WordReader& reader, const char* lpszWhat) {
  if (const char* lpszWhy = reader.StopReason())
    std::fprintf(stderr, "sondrift: no answer for %s could be read: %s; nothing extracted\n", lpszWhat, lpszWhy);
  else
    std::fprintf(stderr, "sondrift: input ended before %s was given; nothing extracted\n", lpszWhat);
  return exit_status::kFault;
}

}  // namespace

// "song" is padded to "song    .wav" and then closed up to "song.wav". Eight characters, the
// extension and the terminator fill the 13 bytes exactly, so the limit of 8 cannot grow alone. An
// empty word gives ".wav".
void BuildFileName(const char* lpszWord, char (&achName)[13]) {
  char achPadded[13] = "        .wav";
  for (int i = 0; i < 8 && lpszWord[i] != '\0'; ++i) achPadded[i] = lpszWord[i];
  // Blanks are significant here, unlike in the 8.3 directory entries the name was made for.
  int n = 0;
  for (int i = 0; i < 8; ++i)
    if (achPadded[i] != ' ') achName[n++] = achPadded[i];
  std::memcpy(achName + n, ".wav", 5);
}

// Returns true when the word settled both start and count. On false the count is left untouched
// and the caller must ask for it.
bool ParseStartWord(const char* lpszWord, const ProgramState& state, std::int32_t* plStart,
                    std::uint32_t* pdwCount) {
  if (lpszWord[0] == 't') {
    std::uint8_t nTrack = 0;
    for (const char* p = lpszWord + 1; *p >= '0' && *p <= '9'; ++p)
      nTrack = static_cast<std::uint8_t>(nTrack * 10 + (*p - '0'));
    // The upper limit is applied second, so it wins if the first track lies above the last. A bare
    // "t" counts as 0 and is raised to the first track.
    if (nTrack < state.nFirstTrack) nTrack = state.nFirstTrack;
    if (nTrack > state.nLastTrack) nTrack = state.nLastTrack;
    // A table without the track's entries (a disc whose last track lies below the first) gives
    // an empty range rather than a read outside it.
    if (!state.trackTable.Has(nTrack) || !state.trackTable.Has(nTrack + 1)) {
      *plStart = 0;
      *pdwCount = 0;
      // Still true, so no count is asked for, and NoteRange then reports the empty range.
      return true;
    }
    *plStart = RED2SIERRA(state.trackTable[nTrack]);
    *pdwCount = static_cast<std::uint32_t>(RED2SIERRA(state.trackTable[nTrack + 1])) -
                static_cast<std::uint32_t>(*plStart);
    return true;
  }
  // Digits wrap modulo 2^32 and the result is read as signed, so 4294967146 means sector -150. A
  // word without leading digits gives 0.
  std::uint32_t dwStart = 0;
  for (const char* p = lpszWord; *p >= '0' && *p <= '9'; ++p)
    dwStart = dwStart * 10u + static_cast<std::uint32_t>(*p - '0');
  *plStart = static_cast<std::int32_t>(dwStart);
  return false;
}

int RunExtractionDialogue(ProgramState& state, WordReader& reader) {
  char achNameWord[kNameWordBytes] = "";
  char achStartWord[kStartWordBytes] = "";
  std::int32_t lStart = 0;
  std::uint32_t dwCount = 0;

  Print("Name of file to create (no ext) : ");
  if (!reader.ReadWord(achNameWord, sizeof achNameWord)) return EndOfInput(reader, "the file name");
  char achName[13];
  BuildFileName(achNameWord, achName);
  NoteFileName(achNameWord, achName);

  Print("     Start sector : ");
  if (!reader.ReadWord(achStartWord, sizeof achStartWord)) return EndOfInput(reader, "the start sector");
  if (ParseStartWord(achStartWord, state, &lStart, &dwCount)) {
    NoteTrackChoice(achStartWord, state);
  } else {
    Print("Number of sectors : ");
    if (!reader.ReadCount(&dwCount)) return EndOfInput(reader, "the number of sectors");
  }
  // Comes before READCD so that the user sees the note before the reading begins.
  NoteRange(lStart, dwCount, state);

  Print("reading... \n");
  ReadStats stats{};
  const std::uint16_t wBuffer = READCD(state.cDrive, achName, lStart, dwCount, &stats);
  Print("Memory allocated for %u sectors.\n", static_cast<unsigned>(wBuffer));
  Print("       nOffMin : %d\n", stats.nOffMin);
  Print("       nOffMax : %d\n", stats.nOffMax);
  Print("       nRepMin : %d\n", stats.nRepMin);
  Print("       nRepMax : %d\n", stats.nRepMax);
  // The table is released only here because parsing the start word and both range notes read it.
  state.trackTable.Release();
  // How the run ended is the console run time's to tell; READCD's 0 is a fault in any case.
  return wBuffer == 0 ? exit_status::kFault : exit_status::kComplete;
}
