// Fuzz target: an arbitrary TRACKS word of sondrift-disc's command line ("3", "1,4-6"), parsed
// and checked against a disc of a data track and four audio tracks, as a run chooses its tracks.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "ripper/album.h"
#include "ripper/track_choice.h"
#include "tests/support/fuzz_target.h"

namespace {

Album MixedModeAlbum() {
  Album album;
  for (int n = 1; n <= 5; ++n) album.tracks.push_back(AlbumTrack{n, (n - 1) * 1000, 1000, n != 1, 0, -1, {}, ""});
  album.leadOut = 5000;
  return album;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) { return sondrift_tests::StartFuzzTarget(); }

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const Album album = MixedModeAlbum();
  const std::string word(reinterpret_cast<const char*>(data), size);
  const bool isList = IsTrackListWord(word);
  const platform::Result<std::set<int>> listed = ParseTrackList(word);
  // Only a TRACKS word lists tracks, each of them 1 to 99.
  if (listed.ok() && (!isList || listed->empty() || *listed->begin() < 1 || *listed->rbegin() > 99)) std::abort();
  const platform::Result<std::vector<std::size_t>> chosen = ChosenTracks(album, word);
  if (chosen.ok())
    for (const std::size_t i : *chosen)
      if (i >= album.tracks.size() || !album.tracks[i].audio) std::abort();
  return 0;
}
