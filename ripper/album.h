// What sondrift-disc rips: the disc's tracks as SONDRIFT picks them with "t<number>" (from a
// track's start to the next track's start, the lead-out after the last), with the catalog
// number, CD-TEXT and ISRCs the disc carries, and the file each audio track goes to.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/disc/disc.h"
#include "platform/result.h"

struct AlbumTrack {
  int number = 0;
  std::int32_t start = 0;       // logical sector
  std::uint32_t sectors = 0;   // up to the next track's start
  bool audio = true;
  std::uint8_t control = 0;      // the Q-channel control nibble (pre-emphasis 1, copy 2, data 4, four channels 8)
  std::int32_t pregapStart = -1; // logical sector of index 0, when the disc tells it
  disc::TrackText text;
  std::string fileName;          // the file the sheet, the playlist and the log name (below); empty for a data track
  // The files of the track (ripper/track_files.h): sondrift's own 32 kHz WAV, TRACKnn.wav (its
  // 8-character name), kept in the folder or written where the run alone sees it and dropped;
  // and the exact copy (.flac or a 44.1 kHz .wav) when one is asked for. fileName is the copy,
  // when there is one, else the WAV.
  std::string wavName{};
  bool keepWav = true;
  std::string copyName{};
  int session = 1;               // the session the disc puts the track in
};

struct Album {
  std::string catalog;           // 13 digits, or empty
  std::string title;
  std::string performer;
  std::vector<AlbumTrack> tracks;
  // Audio hidden before track 1 (in its pregap, from sector 0): track number 0, TRACK00.wav.
  std::optional<AlbumTrack> hidden;
  std::int32_t leadOut = 0;      // logical sector
  // Each session's lead-out in order, the last one leadOut, when the disc reports several
  // sessions (an enhanced CD); empty for a disc of one.
  std::vector<std::int32_t> sessionLeadOuts;
  disc::DriveIdentity drive;     // the drive's INQUIRY names; empty for an image
  std::string deviceNode;        // the drive's device node; empty for an image or the built-in disc
  std::string image;             // the image file the disc is read from; empty for a drive
};

// The album on `disc`; a one-line reason when the drive holds no readable disc.
platform::Result<Album> ReadAlbum(disc::Disc& disc);

