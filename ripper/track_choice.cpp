/*
 * Turns the TRACKS word into indexes of album.tracks. ChosenTracks starts from all audio tracks;
 * when a word is given, it parses it into a set of track numbers, checks that set against the
 * album, then drops the indexes whose number is not listed. Numbers and indexes are different
 * things here: the set holds numbers, the results hold indexes.
 */
#include "ripper/track_choice.h"

#include <algorithm>
#include <charconv>
#include <optional>

namespace {

std::optional<int> TrackNumber(const std::string& text) {
  int n = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), n);
  // from_chars stops at the first character it cannot use, so the end check rejects "4x"; "03" is
  // accepted as 3, "003" is too long.
  if (text.empty() || text.size() > 2 || error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  if (n < 1 || n > 99) return std::nullopt;
  return n;
}

}  // namespace

bool IsTrackListWord(const std::string& word) {
  // Only the characters are looked at: "1,,2" passes here and is refused by ParseTrackList.
  return !word.empty() && word.find_first_not_of("0123456789,-") == std::string::npos;
}

platform::Result<std::set<int>> ParseTrackList(const std::string& word) {
  std::set<int> tracks;
  const platform::Failure malformed{"not a list of tracks (such as 3 or 1,4-6; tracks 1 to 99): " + word};
  std::size_t at = 0;
  // The <= lets an empty last item be seen: for "3," the second pass starts at 2, the word's size,
  // and finds "", which is malformed. For "3" alone, at becomes 2, past the size of 1, and the
  // loop ends.
  while (at <= word.size()) {
    const std::size_t comma = std::min(word.find(',', at), word.size());
    const std::string item = word.substr(at, comma - at);
    const std::size_t dash = item.find('-');
    const std::optional<int> first = TrackNumber(item.substr(0, dash));
    // Only the first dash splits the item, so "1-2-3" leaves "2-3", which is no number.
    const std::optional<int> last = dash == std::string::npos ? first : TrackNumber(item.substr(dash + 1));
    if (!first || !last || *first > *last) return malformed;
    for (int n = *first; n <= *last; ++n) tracks.insert(n);
    at = comma + 1;
  }
  return tracks;
}

platform::Status CheckTrackChoice(const Album& album, const std::set<int>& chosen) {
  // The set iterates in ascending order, so the lowest number that fails is the one reported,
  // whatever order the word had.
  for (int n : chosen) {
    const auto track = std::find_if(album.tracks.begin(), album.tracks.end(),
                                    [n](const AlbumTrack& t) { return t.number == n; });
    const std::string name = "track " + std::to_string(n);
    if (track == album.tracks.end()) {
      const std::string has = album.tracks.size() == 1
                                  ? "track " + std::to_string(album.tracks.front().number)
                                  : "tracks " + std::to_string(album.tracks.front().number) + " to " +
                                        std::to_string(album.tracks.back().number);
      return platform::Failure{name + ": the disc has no such track (it has " + has + ")"};
    }
    if (!track->audio) return platform::Failure{name + ": it is a data track, which sondrift-disc does not rip"};
  }
  return platform::Status::Ok();
}

std::vector<std::size_t> AudioTracks(const Album& album) {
  std::vector<std::size_t> audio;
  for (std::size_t i = 0; i < album.tracks.size(); ++i)
    if (album.tracks[i].audio) audio.push_back(i);
  return audio;
}

platform::Result<std::vector<std::size_t>> ChosenTracks(const Album& album, const std::string& tracks) {
  std::vector<std::size_t> audio = AudioTracks(album);
  if (tracks.empty()) return audio;
  const platform::Result<std::set<int>> listed = ParseTrackList(tracks);
  if (!listed.ok()) return listed.failure();
  if (const platform::Status has = CheckTrackChoice(album, *listed); !has.ok()) return has.failure();
  std::erase_if(audio, [&](std::size_t i) { return !listed->contains(album.tracks[i].number); });
  return audio;
}
