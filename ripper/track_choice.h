// The tracks a sondrift-disc run rips: all, or those a TRACKS word lists ("3", "1,4-6"). A word
// of digits, commas and dashes only is a TRACKS word; any other word names the disc.
#pragma once

#include <cstddef>
#include <set>
#include <string>
#include <vector>

#include "platform/result.h"
#include "platform/status.h"
#include "ripper/album.h"

// Whether `word` is a TRACKS word (and not a disc's path).
bool IsTrackListWord(const std::string& word);

// The track numbers a TRACKS word lists (1 to 99; a range FIRST-LAST with FIRST <= LAST); a
// one-line reason for a word that lists none or is malformed ("1,,2", "5-3", "0", "100").
platform::Result<std::set<int>> ParseTrackList(const std::string& word);

// Ok when the album has every listed track and each is an audio track; else a one-line reason
// naming the first that it lacks or cannot rip.
platform::Status CheckTrackChoice(const Album& album, const std::set<int>& chosen);

// The indexes of the album's audio tracks, in order.
std::vector<std::size_t> AudioTracks(const Album& album);

// The indexes of the tracks to rip: the audio tracks the TRACKS word `tracks` lists, or all of
// them when it is empty; the one-line reason of ParseTrackList or CheckTrackChoice.
platform::Result<std::vector<std::size_t>> ChosenTracks(const Album& album, const std::string& tracks);
