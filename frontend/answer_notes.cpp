/*
 * Puts remarks on standard error about answers that were taken differently from how they were
 * typed. Each function compares the typed word or the resulting range with the outcome and prints
 * through Note, which flushes at once. Nothing here changes the answer or the state.
 * NoteTrackChoice parses the word again by the same 8-bit arithmetic as ParseStartWord, so the two
 * must change together.
 */
#include "frontend/answer_notes.h"

#include <cstdio>
#include <cstring>
#include <string>


namespace {

constexpr std::size_t kNameCharacters = 8;
constexpr std::uint8_t kDataTrack = 0x40;  // control bit of a track that holds data, not audio

void Note(const std::string& text) {
  std::fprintf(stderr, "sondrift: %s\n", text.c_str());
  std::fflush(stderr);
}

}  // namespace

void NoteFileName(const char* lpszWord, const char* lpszName) {
  const std::string word(lpszWord);
  if (word.size() > kNameCharacters) {
    const std::string dropped = word.substr(kNameCharacters);
    const std::string kept = word.substr(0, kNameCharacters);
    if (dropped.find('/') != std::string::npos) {
      // When the kept part has no slash, rfind gives npos, and adding 1 wraps it to 0, so the
      // folder comes out empty. "music/cd/song" keeps "music/cd": the folder is "music/" and the
      // file is cd.wav.
      const std::string folder = kept.substr(0, kept.rfind('/') + 1);
      Note("names are cut to eight characters, and this cut reached into a folder: \"" + word + "\" writes " +
           lpszName + (folder.empty() ? std::string() : ", in the folder " + folder));
    } else {
      Note("names are cut to eight characters: \"" + word + "\" writes " + lpszName);
    }
  }
  // "song.wav" has exactly eight characters, so nothing is cut and the file becomes song.wav.wav.
  // Longer words already had their note above.
  if (word.size() >= 4 && word.compare(word.size() - 4, 4, ".wav") == 0 && word.size() <= kNameCharacters)
    Note(std::string(".wav is always added: \"") + lpszWord + "\" writes " + lpszName);
}

void NoteTrackChoice(const char* lpszWord, const ProgramState& state) {
  if (!state.trackTable.Has(state.nFirstTrack) || state.nLastTrack == 0) {
    Note("the disc lists no tracks to take");
    return;
  }
  const char* p = lpszWord + 1;
  if (*p < '0' || *p > '9') {
    Note(std::string("\"") + lpszWord + "\" has no number after its t: taking track " +
         std::to_string(state.nFirstTrack) + ", the first");
    return;
  }
  // The number as typed (saturating) beside the 8-bit one the dialogue takes.
  unsigned long lTyped = 0;
  std::uint8_t nTrack = 0;
  for (; *p >= '0' && *p <= '9'; ++p) {
    // Growth stops once the value reaches 1000000, so it cannot wrap round and match the 8-bit
    // number by chance. For "t258" this holds 258 while nTrack holds 2.
    if (lTyped < 1000000) lTyped = lTyped * 10 + static_cast<unsigned long>(*p - '0');
    nTrack = static_cast<std::uint8_t>(nTrack * 10 + (*p - '0'));
  }
  if (lTyped != nTrack)
    Note(std::string("track numbers wrap at 256: \"") + lpszWord + "\" is track " + std::to_string(nTrack));
  // The wrapped number is what gets compared, so one word can earn two notes: "t256" becomes 0,
  // which is also below a first track of 1.
  if (nTrack < state.nFirstTrack)
    Note("the disc has no track " + std::to_string(nTrack) + ": taking track " +
         std::to_string(state.nFirstTrack) + ", the first");
  else if (nTrack > state.nLastTrack)
    Note("the disc has no track " + std::to_string(nTrack) + ": taking track " +
         std::to_string(state.nLastTrack) + ", the last");
}

void NoteRange(std::int32_t lStart, std::uint32_t dwCount, const ProgramState& state) {
  if (dwCount == 0) {
    Note("the range is empty: nothing will be read");
    return;
  }
  for (int t = state.nFirstTrack; t <= state.nLastTrack; ++t) {
    // The entry after a track marks its end, so a track without one cannot be tested.
    if (!state.trackTable.Has(t) || !state.trackTable.Has(t + 1)) break;
    const std::int32_t lTrackStart = state.trackSector[static_cast<std::size_t>(t)];
    const std::int32_t lNextStart = state.trackSector[static_cast<std::size_t>(t + 1)];
    // The end is exclusive: a start equal to the next track's first sector belongs to that next
    // track.
    if (lStart >= lTrackStart && lStart < lNextStart && (state.trackControl[static_cast<std::size_t>(t)] & kDataTrack)) {
      Note("sector " + std::to_string(lStart) + " lies in track " + std::to_string(t) +
           ", a data track: it will be ripped as noise");
      return;
    }
  }
}
