// A cdrdao TOC file's statements as cdrdao reads them, before any data file is looked at: the
// catalog, the disc's and each track's CD-TEXT (its first language block: title, performer), and
// per track its mode, flags, ISRC and the pieces its data is made of, in order, with where its
// pregap ends (START, PREGAP) and its later indexes (INDEX).
//
// Units as cdrdao has them: positions and lengths in an audio track are samples (a number) or
// frames (MM:SS:FF, 588 samples each); in a data track bytes or frames of the mode's block
// (MODE1 2048 bytes, MODE1_RAW 2352, MODE2 2336, MODE2_FORM1 2048, MODE2_FORM2 2324,
// MODE2_FORM_MIX 2336, MODE2_RAW 2352; 96 more with RW or RW_RAW sub-channel data). They are
// kept here in the track's units: samples for audio, bytes for data.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/result.h"

namespace disc {

// Data from a file, or zeros (SILENCE, ZERO, PREGAP).
struct TocPiece {
  bool zeros = true;
  std::string file;          // as the TOC names it
  bool swap = false;         // SWAP: the other byte order than the file's kind has
  std::int64_t skipBytes = 0;  // #n: bytes of the file before its data
  std::int64_t start = 0;    // in the track's units, from the file's data
  std::int64_t length = -1;  // in the track's units; -1: to the end of the file's data
  int line = 0;
};

struct TocSheetTrack {
  std::string mode;               // AUDIO, MODE1, ...
  bool audio = true;
  std::uint32_t blockBytes = 2352;  // of the file's data, sub-channel data included
  bool subChannel = false;          // RW or RW_RAW: 96 bytes of sub-channel data after each block
  std::uint8_t control = 0;         // 1 pre-emphasis, 2 copy permitted, 4 data, 8 four channels
  std::string isrc;
  std::string title, performer;
  std::vector<TocPiece> pieces;
  std::int64_t pregap = 0;          // START's or PREGAP's position, in the track's units
  int pregapAfterPieces = -1;       // START without a time: after this many pieces (their length)
  std::vector<std::int64_t> indexes;  // INDEX, frames after the track's start
  bool audioPieces = false;         // FILE, AUDIOFILE, SILENCE or PREGAP in an audio track
  bool dataPieces = false;          // DATAFILE, ZERO, or PREGAP in a data track
  int line = 0;                     // of its TRACK
};

struct TocSheet {
  std::string catalog;  // 13 digits, or empty
  int firstTrack = 1;   // FIRST_TRACK_NO: the first track's number
  std::string title, performer;
  std::vector<TocSheetTrack> tracks;
};

// The statements of a TOC's text, or a one-line reason with the line: words out of order or of
// no statement, a catalog that is not 13 digits, an ISRC not of the form CCOOOYYSSSSS, a track
// mode or sub-channel mode cdrdao does not know, FILE in a data track, FILE, AUDIOFILE or
// SILENCE beside DATAFILE or ZERO in one track, PREGAP after data or beside START, a second
// START, a FIFO (not an image's), no track, a track number past 99.
platform::Result<TocSheet> ReadTocSheet(const std::string& text);

}  // namespace disc
