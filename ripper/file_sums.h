// A kept track file's audio summed again as the rip summed the audio it read: the file decoded
// (FLAC or WAV, platform/files/audio_file_scan.h) with its CRC-32, and the AccurateRip v1 and v2
// sums of its samples under the disc's rules for its first and last audio tracks (the first
// leaves out its first 5 x 588 - 1 samples, the last its last 5 x 588).
#pragma once

#include <string>

#include "platform/console/run_record.h"
#include "platform/files/audio_file_scan.h"
#include "platform/result.h"

struct FileSums {
  files::AudioFileFacts facts;          // format, rate, CRC-32 and length of the decoded audio
  console::AccurateRipSums accurateRip;  // of the decoded audio as 44.1 kHz stereo samples
};

// The sums of the file at `path`, the disc's first and/or last audio track or neither; the
// reason when it does not decode (audio_file_scan.h). `also`, when given, takes the decoded
// audio too, in order.
platform::Result<FileSums> SumAudioFile(const std::string& path, bool firstTrack, bool lastTrack,
                                        const files::AudioReceiver& also = {});
