// The tracks' parts of a whole-disc image (sondrift-disc --image), summed from the image as it
// decodes: for each track what a rip of that track alone would claim of it, the CRC-32 of its
// audio (its read CRC), the AccurateRip v1/v2 sums and the CUETools database's CRC (with the
// first- and last-track rules of the disc) and its peak. The image is the audio as read, so each
// part's bytes are the bytes that track's read CRC covers.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "platform/console/run_record.h"
#include "platform/files/audio_file_scan.h"
#include "platform/result.h"

// One part of the image: its samples from `first` (counted from the image's start).
struct ImagePiece {
  std::uint64_t first = 0;
  std::uint64_t samples = 0;
  bool summed = true;       // a track of the disc's table (the hidden track has no sums)
  bool firstTrack = false;  // the disc's first audio track
  bool lastTrack = false;   // the disc's last audio track
};

struct PieceSums {
  std::uint64_t bytes = 0;       // of the piece the image holds
  std::uint32_t crc = 0;
  console::AccurateRipSums accurateRip;
  std::uint32_t ctdbCrc = 0;
  std::uint32_t peakSample = 0;  // 0 to 32768
};

struct ImageSums {
  files::AudioFileFacts facts;    // of the whole image
  std::vector<PieceSums> pieces;  // as `pieces` lists them
};

// The sums of `pieces` (in order, not overlapping) of the image file at `path` (FLAC or WAV), on
// a disc of `discSamples` samples of audio (for the CUETools database's last-track rule); the
// reason when the file does not decode whole.
platform::Result<ImageSums> SumImagePieces(const std::string& path, std::span<const ImagePiece> pieces,
                                           std::uint64_t discSamples);
