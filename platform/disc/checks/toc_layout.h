// Where a cdrdao TOC's tracks and bytes lie on the disc, as cdrdao lays them out (its show-toc and
// show-data): tracks one after the other from sector 0, each its pieces joined in order (an audio
// track's at sample precision), padded with zeros to a whole sector, with its pregap (START,
// PREGAP) at its beginning. Raw audio files hold big-endian samples and WAVE files little-endian
// ones, each the other way round with SWAP; the disc's sectors hold little-endian samples, as a
// drive delivers them.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/disc/checks/toc_sheet.h"
#include "platform/result.h"

namespace disc {

// What a data file holds as its data: all of a raw file, a WAVE file's data chunk.
struct TocFileData {
  bool wav = false;            // little-endian samples; a raw file's are big-endian
  std::int64_t dataStart = 0;  // byte of the file where the data begins
  std::int64_t dataBytes = 0;
};

// A run of a track's bytes: from a data file, or zeros.
struct TocRun {
  std::int64_t bytes = 0;
  bool zeros = true;
  std::size_t file = 0;         // in TocLayout::files
  std::int64_t fileByte = 0;    // where the run begins in it
  bool swapPairs = false;       // each byte pair swapped gives little-endian samples
};

struct TocLayoutTrack {
  std::uint8_t number = 0;
  bool audio = true;
  std::string mode;
  std::uint32_t blockBytes = 2352;  // a sector's bytes in the runs (sub-channel data included)
  bool subChannel = false;
  std::uint8_t control = 0;
  std::int32_t begin = 0;     // the disc's sector where the track (its pregap) begins
  std::int32_t start = 0;     // where index 1 begins
  std::int32_t sectors = 0;   // from begin to the next track
  std::vector<TocRun> runs;   // its bytes, in order: the first sector's first
  std::string isrc, title, performer;
};

struct TocLayout {
  std::string catalog, title, performer;
  std::vector<std::string> files;  // as the TOC names them, each once
  std::vector<TocLayoutTrack> tracks;
  std::int32_t leadOut = 0;
};

// The layout of `sheet`, with `dataOf` telling what a named file holds (or why it cannot be
// read). Fails with a one-line reason, naming the line, where cdrdao refuses the TOC: a start or
// length past the end of its file's data, a track of no data, a START at or past the track's
// end, an INDEX at or past it, a disc longer than 99:59:74.
platform::Result<TocLayout> LayOutToc(const TocSheet& sheet,
                                      const std::function<platform::Result<TocFileData>(const std::string&)>& dataOf);

}  // namespace disc
